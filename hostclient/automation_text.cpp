/*
 * Replaces literal text and turns automation variants into strings; both functions return their
 * result as a string and leave their arguments unchanged.
 */
#include "hostclient/automation_text.h"

#include <string>

#include "foundation/xqor.h"

Qor::String ReplaceAll(const Qor::String& text, const Qor::String& pattern,
                       const Qor::String& replacement) {
  std::u16string_view source = text.View();
  std::u16string_view from = pattern.View();
  // An empty pattern would match at start without moving it forward, and the loop would never end.
  if (from.empty()) return text;
  std::u16string out;
  size_t start = 0;
  for (size_t hit = source.find(from); hit != std::u16string_view::npos;
       hit = source.find(from, start)) {
    out.append(source.substr(start, hit - start));
    out.append(replacement.View());
    // Replacing "aa" by "b" in "aaa" matches at 0, resumes at 2 and gives "ba".
    start = hit + from.size();
  }
  out.append(source.substr(start));
  return Qor::String(std::u16string_view(out));
}

Qor::String VariantToString(const VARIANT& value) {
  constexpr LCID kEnglishUs = 1033;
  if (value.vt == VT_BSTR) {
    // The length comes from the BSTR itself, so embedded null characters are kept.
    return value.bstrVal != nullptr
               ? Qor::String(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)))
               : Qor::String();
  }
  VARIANT text;
  VariantInit(&text);
  HRESULT hr = VariantChangeTypeEx(&text, &value, kEnglishUs, 0, VT_BSTR);
  if (FAILED(hr)) throw XQor(hr);
  // The string is built before VariantClear frees the BSTR that the view points into.
  Qor::String out = text.bstrVal != nullptr
                        ? Qor::String(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)))
                        : Qor::String();
  VariantClear(&text);
  return out;
}
