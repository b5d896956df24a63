// host_data_document_parts.h — what the source files of the host's data document share
// (host_data_document.cpp and the files of its interface groups): the QueryInterface answer, BSTR
// and name helpers, and the units objects the components hand out.
#pragma once
#include <string>
#include <string_view>

#include "host/host_data_document.h"
#include "platform/com/bstr.h"

namespace Kiv::data_document_parts {

template <class Face, class Self>
HRESULT Answer(Self* self, void** out) {
  *out = static_cast<Face*>(self);
  self->AddRef();
  return S_OK;
}

inline BSTR NewBstr(const std::u16string& text) { return SysAllocString(text.c_str()); }

inline bool IsIdentifierChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

inline char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

inline bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

inline bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualIgnoringCase(text.substr(i, part.size()), part)) return true;
  return false;
}

// A units object (IHostUnits) of a conversion (host_data_units.cpp).
IHostUnits* MakeUnits(const HostDataDocument::Conversion& c);
// The units bearer of a channel in a block, or S_FALSE (host_data_units.cpp).
HRESULT UnitsBearerAt(const HostDataDocument& doc, LONG channel, LONG block,
                      IHostUnitsBearer** units);

}  // namespace Kiv::data_document_parts
