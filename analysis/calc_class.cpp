// calc_class.cpp — class-object operations of the module's calculations.
#include "analysis/calc_class.h"

#include <atomic>

#include "analysis/calc_enum_base.h"
#include "analysis/calc_guard.h"
#include "foundation/qor_string.h"
#include "hostclient/runtime_ids.h"

namespace CalcEnums {

namespace {
// Answers questions about a calculation class and makes its enumerators. The descriptive calls
// read from the constant CalcClassSpec bound at construction, while CreateEnum and CreateInstance
// go through the virtual NewEnumerator. The one value written back is the type id: ResolveTypeId
// asks the installed resolver for an index and stores the result in the descriptor, so a
// replacement resolver has to be set before the first id request. Calls that build Qor strings,
// resolve ids or create objects run inside CalcGuard, because exceptions must not leave an
// interface call.
std::uint16_t RegistryIndex(const GUID& guid) { return RegisterGuidIndex(guid); }
std::atomic<TypeIndexResolver> g_resolver{&RegistryIndex};
}  // namespace

// The pointer is atomic, so a concurrent ResolveTypeId uses either the old or the new function.
// Ids already cached in descriptors are kept.
void SetTypeIndexResolver(TypeIndexResolver resolver) {
  g_resolver.store(resolver ? resolver : &RegistryIndex);
}

// An index of 5 with sub-number 2 gives 5 * 65536 + 2 = 327682. Because 0 marks an empty cache, an
// id that comes out as 0 is resolved again on the next call.
std::int32_t ResolveTypeId(CalcDescriptor& descriptor) {
  if (descriptor.cachedTypeId != 0) return descriptor.cachedTypeId;
  // With no GUID to look up, the sub-number alone is the id, and nothing is cached.
  if (!descriptor.classGuid) return descriptor.subNumber;
  const std::uint16_t index = g_resolver.load()(*descriptor.classGuid);
  // Every writer writes the same value, so the cache needs no lock.
  descriptor.cachedTypeId = static_cast<std::int32_t>(index) * 65536 + descriptor.subNumber;
  return descriptor.cachedTypeId;
}

// Pointers go out without AddRef because the count of a class object is fixed at 1. IUnknown is
// answered with the ICalcEnumClass2 face, the same one PrimaryInterface returns, so the object
// keeps a single identity. The extended face is refused unless the spec sets extended, although
// the class implements it either way.
HRESULT CalcEnumClassBase2::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_ICalcEnumClass2 || riid == IID_IKivClassObject) {
    *ppv = static_cast<ICalcEnumClass2*>(this);
  } else if (riid == IID_ICalcNumericParamsFuncClass) {
    *ppv = static_cast<ICalcNumericParamsFuncClass*>(this);
  } else if (riid == IID_ICalcNumericParamsFuncClassEx && spec_.extended) {
    *ppv = static_cast<ICalcNumericParamsFuncClassEx*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT CalcEnumClassBase2::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  return CalcGuard([&] {
    *typeId = ResolveTypeId(*spec_.descriptor);
    return S_OK;
  });
}

HRESULT CalcEnumClassBase2::GetCategory(const GUID** category) {
  if (!category) return E_POINTER;
  *category = &CATID_CalcEnumClasses;
  return S_OK;
}

HRESULT CalcEnumClassBase2::GetName(BSTR* name) {
  if (!name) return E_POINTER;
  // The argument is in-out: the old string is freed first, so the caller must pass null or a valid
  // BSTR, not an uninitialised variable.
  SysFreeString(*name);
  *name = SysAllocString(spec_.descriptor->name);
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CalcEnumClassBase2::IsCategory(const GUID* category) {
  // Matching the address that GetCategory hands out avoids comparing the GUID itself. A null
  // category ends in S_FALSE, which is a success code, so callers must compare with S_OK.
  if (category == &CATID_CalcEnumClasses) return S_OK;
  return (category && *category == CATID_CalcEnumClasses) ? S_OK : S_FALSE;
}

HRESULT CalcEnumClassBase2::GetName(Qor::String* name) {
  if (!name) return E_POINTER;
  return CalcGuard([&] {
    *name = Qor::String(spec_.descriptor->name);
    return S_OK;
  });
}

HRESULT CalcEnumClassBase2::GetDescription(Qor::String* description) {
  if (!description) return E_POINTER;
  return CalcGuard([&] {
    *description = Qor::String(spec_.descriptor->description);
    return S_OK;
  });
}

HRESULT CalcEnumClassBase2::GetClassInteger(LONG* value) {
  if (!value) return E_POINTER;
  *value = spec_.descriptor->classInteger;
  return S_OK;
}

HRESULT CalcEnumClassBase2::GetHostValue(LONG* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT CalcEnumClassBase2::CreateEnum(void* context, ICalcEnum** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return CalcGuard([&] {
    // The new enumerator starts with count 1. A successful query raises it to 2 and the release
    // below brings it to 1, owned by the caller; if the query fails, the same release deletes the
    // object.
    CalcEnumCommon* e = NewEnumerator(context);
    const HRESULT hr = e->OwnQueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(result));
    e->OwnRelease();  // the creation reference
    return hr;
  });
}

// With an outer object the result is the inner unknown, and the outer is stored without being
// counted, which avoids a reference cycle. Without one, the caller gets the enumerator's own
// IUnknown, counted as in CreateEnum.
HRESULT CalcEnumClassBase2::CreateInstance(IUnknown* outer, void* context, IUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return CalcGuard([&] {
    CalcEnumCommon* e = NewEnumerator(context);
    if (outer) {
      *result = e->Aggregate(outer);  // the creation reference becomes the inner unknown's
      return S_OK;
    }
    const HRESULT hr = e->OwnQueryInterface(IID_IUnknown, reinterpret_cast<void**>(result));
    e->OwnRelease();
    return hr;
  });
}

HRESULT CalcEnumClassBase2::GetAliasCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = spec_.aliasCount;
  return S_OK;
}

HRESULT CalcEnumClassBase2::GetAlias(LONG index, Qor::String* alias) {
  // The end marker is not part of aliasCount, so it cannot be fetched. A class with aliasCount 0
  // refuses every index.
  if (index < 0 || index >= spec_.aliasCount) return E_INVALIDARG;
  if (!alias) return E_POINTER;
  return CalcGuard([&] {
    *alias = Qor::String(spec_.table->aliases[index]);
    return S_OK;
  });
}

// Each output is optional; a null pointer skips that item.
HRESULT CalcEnumClassBase2::GetInfo(Qor::String* name, LONG* typeId, LONG* paramCount,
                                    LONG* sourceCount, DWORD* classFlags, DWORD* outputKind) {
  return CalcGuard([&] {
    if (name) *name = Qor::String(spec_.descriptor->name);
    if (typeId) *typeId = ResolveTypeId(*spec_.descriptor);
    if (paramCount) *paramCount = spec_.paramCount;
    if (sourceCount) *sourceCount = spec_.sourceCount;
    if (classFlags) *classFlags = spec_.classFlags;
    if (outputKind) *outputKind = spec_.outputKind;
    return S_OK;
  });
}

HRESULT CalcEnumClassBase2::GetParamInfo(LONG index, double* upper, double* lower, DWORD* kind,
                                         Qor::String* name) {
  if (index < 0 || index >= spec_.paramCount) return E_INVALIDARG;
  return CalcGuard([&] {
    // Each limits row is stored as {lower, upper}, but upper comes first in the argument list. For
    // PSineFit, index 2 gives upper 6 and lower 0.
    if (upper) *upper = spec_.table->limits[index][1];
    if (lower) *lower = spec_.table->limits[index][0];
    if (kind) *kind = spec_.paramKinds[index];
    if (name) *name = Qor::String(spec_.table->paramNames[index]);
    return S_OK;
  });
}

HRESULT CalcEnumClassBase2::CheckSourceKind(LONG position, DWORD kind) {
  if (position < 0 || position >= spec_.sourceCount) return E_INVALIDARG;
  // One shared bit is enough for a match; the other bits of kind are ignored.
  return (kind & spec_.sourceKinds[position]) ? S_OK : S_FALSE;
}

HRESULT CalcEnumClassBase2::GetInfoEx(DWORD /*reserved*/, Qor::String* name, LONG* typeId,
                                      LONG* paramCount, LONG* sourceCount, DWORD* classFlags,
                                      LONG* sourceCountAgain, DWORD* outputKind) {
  // Written before GetInfo runs, so it stays set even if GetInfo then fails.
  if (sourceCountAgain) *sourceCountAgain = spec_.sourceCount;
  return GetInfo(name, typeId, paramCount, sourceCount, classFlags, outputKind);
}

}  // namespace CalcEnums
