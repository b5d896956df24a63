// eeh3_enumerator.cpp — settings-text conversion and the output unit of the engine.
#include "analysis/eeh3_enumerator.h"

#include "foundation/prefixed_unit.h"

namespace EEH3 {

std::string SettingsTextToAscii(const Qor::String* text) {
  std::string s;
  if (!text) return s;
  const std::u16string_view v = text->View();
  s.reserve(v.size());
  for (char16_t c : v) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

Qor::String AsciiToSettingsText(const std::string& text) {
  std::u16string w;
  w.reserve(text.size());
  for (char c : text) w.push_back(static_cast<unsigned char>(c));
  return Qor::String(std::u16string_view(w));
}

IUnknown* EnumeratorBase::CreateUnitName() {
  IUnitName* name = nullptr;
  PrefixedUnit(u"?", 0).CreateUnitName(&name);
  // The host's unit name is an IUnknown-derived interface with a single base.
  return static_cast<IUnknown*>(static_cast<void*>(name));
}

}  // namespace EEH3
