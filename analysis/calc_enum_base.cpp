// calc_enum_base.cpp — identity, aggregation and the shared operations of the enumerator bases.
#include "analysis/calc_enum_base.h"

#include "analysis/calc_guard.h"

namespace Qor {

// Implements identity, cloning and the fixed answers shared by the sampled-value and event
// enumerators. Interface faces go through the Face methods of CalcEnumCommon, which pass to the
// outer object when there is one, while the inner unknown works on the enumerator's own count and
// answers IUnknown with itself. Clone calls the derived class's CopySelf, whose result starts with
// count 1, and gives that reference to the caller. Type id questions are passed on to the creating
// class object, which is held without a count.
HRESULT NonDelegatingUnknown::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    owner_->OwnAddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return owner_->OwnQueryInterface(riid, ppv);
}

ULONG NonDelegatingUnknown::AddRef() { return owner_->OwnAddRef(); }
// The inner unknown is a member of the enumerator, so the release that reaches 0 destroys it too;
// nothing may touch it afterwards.
ULONG NonDelegatingUnknown::Release() { return owner_->OwnRelease(); }

}  // namespace Qor

namespace CalcEnums {

// The copy's creation reference passes to the caller, so neither branch calls AddRef. The caller
// must have checked result for null.
HRESULT CalcEnumCommon::HandOutClone(CalcEnumCommon* copy, ICalcEnum* copyFace, IUnknown* outer,
                                     IUnknown** result) {
  if (outer) {
    *result = copy->Aggregate(outer);
  } else {
    *result = copyFace;
  }
  return S_OK;
}

// ---- CalcEnumBase2 ---------------------------------------------------------------------------

CalcEnumBase2::~CalcEnumBase2() {
  // Gives back the reference that SetCalcVariables took.
  if (calcVariables_) calcVariables_->Release();
}

// IUnknown is answered with the ICalcEnum face every time, because the object has several IUnknown
// bases and callers compare that pointer to test identity.
HRESULT CalcEnumBase2::OwnQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_ICalcEnum) {
    *ppv = static_cast<ICalcEnum*>(this);
  } else if (riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
  } else if (riid == IID_IQorSetCalcVariables) {
    *ppv = static_cast<IQorSetCalcVariables*>(this);
  } else if (calcVariables_) {
    // Returned directly, as the other object counts its own reference; falling through would also
    // count one on this enumerator.
    return calcVariables_->QueryInterface(riid, ppv);
  } else {
    return E_NOINTERFACE;
  }
  OwnAddRef();
  return S_OK;
}

HRESULT CalcEnumBase2::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  if (!class_) {
    *typeId = 0;
    return E_FAIL;
  }
  return class_->GetTypeId(typeId);
}

HRESULT CalcEnumBase2::GetClass(ICalcEnumClass2** classObject) {
  // The pointer is handed out uncounted, which suits class objects whose AddRef and Release do
  // nothing. It may be null although the call reports S_OK.
  if (classObject) *classObject = class_;
  return S_OK;
}

HRESULT CalcEnumBase2::Clone(IUnknown* outer, IUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  // CopySelf may throw, so result was cleared first and stays null on failure. The copy starts
  // without a calculation-variables object.
  return CalcGuard([&] {
    CalcEnumBase2* copy = CopySelf();
    return HandOutClone(copy, static_cast<ICalcEnum*>(copy), outer, result);
  });
}

// The copy is never aggregated, even if this enumerator is.
HRESULT CalcEnumBase2::Clone(IEnumFloatEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return CalcGuard([&] {
    *copy = static_cast<IEnumFloatEx*>(CopySelf());
    return S_OK;
  });
}

HRESULT CalcEnumBase2::GetBlockHint(LONG* hint) {
  if (!hint) return E_POINTER;
  *hint = 0x20008000;
  return S_OK;
}

HRESULT CalcEnumBase2::GetKind(DWORD* kind) {
  if (!kind) return E_POINTER;
  *kind = 0x801b0001u;
  return S_OK;
}

HRESULT CalcEnumBase2::SetCalcVariables(IUnknown* variables) {
  // AddRef comes before Release so that setting the same object again cannot destroy it: a count
  // of 1 goes to 2 and back to 1. Null just clears the held object.
  if (variables) variables->AddRef();
  if (calcVariables_) calcVariables_->Release();
  calcVariables_ = variables;
  return S_OK;
}

// ---- CalcEnumEventBase -----------------------------------------------------------------------

HRESULT CalcEnumEventBase::OwnQueryInterface(REFIID riid, void** ppv) {
  // Unlike the sampled-value base, there is no calculation-variables object to try next, and
  // IID_IEnumExBase is not answered.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_ICalcEnum) {
    *ppv = static_cast<ICalcEnum*>(this);
  } else if (riid == IID_IEnumEventEx) {
    *ppv = static_cast<IEnumEventEx*>(this);
  } else {
    return E_NOINTERFACE;
  }
  OwnAddRef();
  return S_OK;
}

HRESULT CalcEnumEventBase::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  // Without a class object the id is set to 0 and the call fails, so the output is defined either
  // way.
  if (!class_) {
    *typeId = 0;
    return E_FAIL;
  }
  return class_->GetTypeId(typeId);
}

HRESULT CalcEnumEventBase::GetClass(ICalcEnumClass2** classObject) {
  if (classObject) *classObject = class_;
  return S_OK;
}

HRESULT CalcEnumEventBase::Clone(IUnknown* outer, IUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return CalcGuard([&] {
    CalcEnumEventBase* copy = CopySelf();
    return HandOutClone(copy, static_cast<ICalcEnum*>(copy), outer, result);
  });
}

// Has the same ownership as the other Clone but returns the IEnumEventEx face and takes no outer
// object.
HRESULT CalcEnumEventBase::Clone(IEnumEventEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return CalcGuard([&] {
    *copy = static_cast<IEnumEventEx*>(CopySelf());
    return S_OK;
  });
}

HRESULT CalcEnumEventBase::GetBlockHint(LONG* hint) {
  if (!hint) return E_POINTER;
  *hint = 0x8000;
  return S_OK;
}

// Differs from the sampled-value base, which reports 0x801b0001, only in the lowest digit.
HRESULT CalcEnumEventBase::GetKind(DWORD* kind) {
  if (!kind) return E_POINTER;
  *kind = 0x801b0002u;
  return S_OK;
}

HRESULT CalcEnumEventBase::Unsupported1(LONG* value) {
  // The output is cleared even though the call fails, so a caller that ignores the result reads 0.
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT CalcEnumEventBase::Unsupported2(LONG* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

}  // namespace CalcEnums
