// calc_class_registry.h — how the formula engine finds calculation classes by name.
//
// A formula names a calculation by its class name or one of its aliases, without regard to case.
// The host's root object implements ICalcClassRegistry over the classes the module registered;
// CalcClassRegistry is a self-contained implementation that stores class objects and matches the
// names and aliases they report (ICalcEnumClass2::GetName, ICalcNumericParamsFuncClass).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace HostFormula {

class ICalcClassRegistry {
 public:
  virtual ~ICalcClassRegistry() = default;
  // The class whose name or alias equals `name` ignoring case, or null. Not counted: registered
  // classes live as long as the registry.
  virtual ICalcEnumClass2* FindCalcClass(std::u16string_view name) = 0;
};

// ASCII case-insensitive comparison of two names.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

class CalcClassRegistry final : public ICalcClassRegistry {
 public:
  // Keeps the class object (not counted; class objects are statics of their module) and the
  // names it reports now. Returns false when the class reports no name.
  bool Register(ICalcEnumClass2* classObject);
  ICalcEnumClass2* FindCalcClass(std::u16string_view name) override;

 private:
  struct Entry {
    ICalcEnumClass2* classObject;
    std::vector<std::u16string> names;
  };
  std::vector<Entry> entries_;
};

}  // namespace HostFormula
