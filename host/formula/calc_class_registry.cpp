// calc_class_registry.cpp — name and alias matching of calculation classes.
#include "host/formula/calc_class_registry.h"

#include "foundation/qor_string.h"

namespace HostFormula {

namespace {
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool CalcClassRegistry::Register(ICalcEnumClass2* classObject) {
  if (!classObject) return false;
  Entry e{classObject, {}};
  Qor::String name;
  if (FAILED(classObject->GetName(&name)) || name.IsEmpty()) return false;
  e.names.push_back(name.ToStdString());
  ICalcNumericParamsFuncClass* params = nullptr;
  if (SUCCEEDED(classObject->QueryInterface(IID_ICalcNumericParamsFuncClass,
                                            reinterpret_cast<void**>(&params))) &&
      params) {
    LONG count = 0;
    params->GetAliasCount(&count);
    for (LONG i = 0; i < count; ++i) {
      Qor::String alias;
      if (SUCCEEDED(params->GetAlias(i, &alias)) && !alias.IsEmpty()) {
        e.names.push_back(alias.ToStdString());
      }
    }
    params->Release();
  }
  entries_.push_back(std::move(e));
  return true;
}

ICalcEnumClass2* CalcClassRegistry::FindCalcClass(std::u16string_view name) {
  for (const Entry& e : entries_) {
    for (const auto& n : e.names) {
      if (NamesEqual(n, name)) return e.classObject;
    }
  }
  return nullptr;
}

}  // namespace HostFormula
