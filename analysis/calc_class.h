// calc_class.h — the static class objects of the module's calculations.
//
// Each calculation class is described by a constant CalcClassSpec: its descriptor record (name,
// description, class integer, class GUID, sub-number, cached run-time type id), its parameter
// table (names ended by "PNEND", aliases ended by "ALEND", one {lower, upper} pair per parameter
// ended by {-1, -1}), the counts, the info words and the kind word of each parameter and source
// position. The class object answers ICalcEnumClass2, ICalcNumericParamsFuncClass and, for the
// extended form, ICalcNumericParamsFuncClassEx. It is a static of the module: AddRef and Release
// return 1 and never delete it.
//
// The run-time type id is (id-registry index of the class GUID) x 65536 + sub-number, computed on
// the first request through the id registry and then cached in the descriptor.
//
// The list node is the host's class-object base: the module's start-up (module/module_init.cpp)
// pushes every calculation class object on the calculation class-object list that
// DllRegisterClassObjects walks.
#pragma once
#include <cstdint>
#include <mutex>

#include "hostclient/calc_interfaces.h"
#include "hostclient/startup_lists.h"

namespace CalcEnums {

class CalcEnumCommon;

struct CalcDescriptor {
  const WCHAR* name;
  const WCHAR* description;
  std::int32_t classInteger;
  const GUID* classGuid;
  std::uint16_t subNumber;
  std::int32_t cachedTypeId;  // 0 until first asked
};

struct CalcParamTable {
  const WCHAR* const* paramNames;  // paramCount names, then u"PNEND"
  const WCHAR* const* aliases;     // aliasCount aliases, then u"ALEND"
  const double (*limits)[2];       // {lower, upper} per parameter, then {-1, -1}
};

struct CalcClassSpec {
  CalcDescriptor* descriptor;
  const CalcParamTable* table;
  std::int32_t aliasCount;
  std::int32_t paramCount;
  std::int32_t sourceCount;
  DWORD classFlags;
  DWORD outputKind;
  const DWORD* paramKinds;   // paramCount kind words
  const DWORD* sourceKinds;  // sourceCount required bits (kCalcKindSampled or kCalcKindEvents)
  bool extended;             // answers ICalcNumericParamsFuncClassEx
};

// Maps a class GUID to its 16-bit id-registry index. The default registers the GUID with the host's
// id registry (RegisterGuidIndex); tests install their own. Null restores the default.
using TypeIndexResolver = std::uint16_t (*)(const GUID& guid);
void SetTypeIndexResolver(TypeIndexResolver resolver);

// Computes or returns the cached run-time type id of a descriptor.
std::int32_t ResolveTypeId(CalcDescriptor& descriptor);

class CalcEnumClassBase2 : public ICalcEnumClass2,
                           public KivClassObjectListNode,
                           public ICalcNumericParamsFuncClass,
                           public ICalcNumericParamsFuncClassEx {
 public:
  explicit CalcEnumClassBase2(const CalcClassSpec& spec) : spec_(spec) {}
  virtual ~CalcEnumClassBase2() = default;
  CalcEnumClassBase2(const CalcEnumClassBase2&) = delete;
  CalcEnumClassBase2& operator=(const CalcEnumClassBase2&) = delete;

  const CalcClassSpec& Spec() const { return spec_; }
  // The list node's first operation: the class object's ICalcEnumClass2 face.
  IUnknown* PrimaryInterface() override { return static_cast<ICalcEnumClass2*>(this); }

  // IUnknown (all faces)
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // IKivClassObject
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetCategory(const GUID** category) override;
  HRESULT GetName(BSTR* name) override;
  HRESULT IsCategory(const GUID* category) override;
  // ICalcEnumClass2
  HRESULT GetName(Qor::String* name) override;
  HRESULT GetDescription(Qor::String* description) override;
  HRESULT GetClassInteger(LONG* value) override;
  HRESULT GetHostValue(LONG* value) override;
  HRESULT CreateEnum(void* context, ICalcEnum** result) override;
  HRESULT CreateInstance(IUnknown* outer, void* context, IUnknown** result) override;
  // ICalcNumericParamsFuncClass
  HRESULT GetAliasCount(LONG* count) override;
  HRESULT GetAlias(LONG index, Qor::String* alias) override;
  HRESULT GetInfo(Qor::String* name, LONG* typeId, LONG* paramCount, LONG* sourceCount,
                  DWORD* classFlags, DWORD* outputKind) override;
  HRESULT GetParamInfo(LONG index, double* upper, double* lower, DWORD* kind,
                       Qor::String* name) override;
  HRESULT CheckSourceKind(LONG position, DWORD kind) override;
  // ICalcNumericParamsFuncClassEx
  HRESULT GetInfoEx(DWORD reserved, Qor::String* name, LONG* typeId, LONG* paramCount,
                    LONG* sourceCount, DWORD* classFlags, LONG* sourceCountAgain,
                    DWORD* outputKind) override;

 protected:
  // A new enumerator of the class with count 1 (not aggregated). May throw.
  virtual CalcEnumCommon* NewEnumerator(void* context) = 0;

 private:
  const CalcClassSpec& spec_;
  std::recursive_mutex lock_;  // the class object's critical section; never entered
};

// The class object of enumerator class TEnum, constructed as TEnum(classObject, context).
template <class TEnum>
class CalcEnumNumericParamsClass final : public CalcEnumClassBase2 {
 public:
  using CalcEnumClassBase2::CalcEnumClassBase2;
  ~CalcEnumNumericParamsClass() override = default;

 protected:
  CalcEnumCommon* NewEnumerator(void* context) override {
    return new TEnum(static_cast<ICalcEnumClass2*>(this), context);
  }
};

// The static class object of a calculation: a function-local static of its accessor
// (`PSineFitClassObject()` and the like), constructed on first use.
template <class TEnum>
class StaticCalcClass final : public CalcEnumClassBase2 {
 public:
  explicit StaticCalcClass(const CalcClassSpec& spec) : CalcEnumClassBase2(spec) {}
  ~StaticCalcClass() override = default;

 protected:
  CalcEnumCommon* NewEnumerator(void* context) override {
    return new TEnum(static_cast<ICalcEnumClass2*>(this), context);
  }
};

// The list node of a calculation class object of the module (every one is a CalcEnumClassBase2).
inline KivClassObjectListNode* ListNodeOf(ICalcEnumClass2* classObject) {
  return static_cast<CalcEnumClassBase2*>(classObject);
}

}  // namespace CalcEnums
