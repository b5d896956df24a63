// safearray.cpp — SAFEARRAY over one header block and one element block.
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Gives the stored size of one element; 0 marks a type that SafeArrayCreate refuses.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// Total element count, or false on overflow.
bool ElementCount(const SAFEARRAY* a, std::size_t& count) {
  count = 1;
  for (USHORT d = 0; d < a->cDims; ++d) {
    const std::size_t n = a->rgsabound[d].cElements;
    // Tested by division before multiplying, since the product itself would wrap; a zero bound
    // skips the division and makes the count 0.
    if (n != 0 && count > std::numeric_limits<std::size_t>::max() / n) return false;
    count *= n;
  }
  return true;
}

// Linear offset of the element at `indices` (the last dimension varies fastest).
bool Offset(const SAFEARRAY* a, const LONG* indices, std::size_t& offset) {
  offset = 0;
  for (USHORT d = 0; d < a->cDims; ++d) {
    // Widened to 64 bits because an index minus a negative lower bound may not fit a LONG.
    const long long rel = static_cast<long long>(indices[d]) - a->rgsabound[d].lLbound;
    if (rel < 0 || rel >= static_cast<long long>(a->rgsabound[d].cElements)) return false;
    // For bounds of 2 and 3 elements with lower bounds 0 and 1, indices {1, 3} give 1, then 1 * 3
    // + 2 = 5.
    offset = offset * a->rgsabound[d].cElements + static_cast<std::size_t>(rel);
  }
  return true;
}

// Gives up what each element owns but leaves the stale pointers in place, so the element block
// must be freed right after.
void ReleaseElements(SAFEARRAY* a) {
  std::size_t count;
  if (a->pvData == nullptr || !ElementCount(a, count)) return;
  for (std::size_t i = 0; i < count; ++i) {
    char* p = static_cast<char*>(a->pvData) + i * a->cbElements;
    if (a->vt == VT_BSTR) {
      SysFreeString(*reinterpret_cast<BSTR*>(p));
    } else if (a->vt == VT_VARIANT) {
      VariantClear(reinterpret_cast<VARIANT*>(p));
    } else if (a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
      if (auto* u = *reinterpret_cast<IUnknown**>(p)) u->Release();
    }
  }
}

// Copies one element value into `to` (which holds nothing owned), taking ownership as needed.
HRESULT CopyElement(VARTYPE vt, ULONG size, const void* from, void* to) {
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    // Copied by length, so NUL units inside the text survive.
    BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    if (s && !c) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = c;
  } else if (vt == VT_VARIANT) {
    auto* v = static_cast<VARIANT*>(to);
    // VariantCopy clears its destination first, so raw memory must become an empty VARIANT before
    // the call.
    VariantInit(v);
    return VariantCopy(v, static_cast<const VARIANT*>(from));
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* u = *static_cast<IUnknown* const*>(from);
    if (u) u->AddRef();
    *static_cast<IUnknown**>(to) = u;
  } else {
    std::memcpy(to, from, size);
  }
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  const ULONG size = ElementSize(vt);
  if (size == 0 || dims == 0 || dims > 0xFFFF || bounds == nullptr) return nullptr;
  // SAFEARRAY already contains one bound, so 3 dimensions need room for 2 more.
  const std::size_t header = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  auto* a = static_cast<SAFEARRAY*>(std::calloc(1, header));
  if (a == nullptr) return nullptr;
  a->cDims = static_cast<USHORT>(dims);
  a->cbElements = size;
  a->vt = vt;
  a->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0) |
                 (vt == VT_VARIANT ? FADF_VARIANT : 0) | (vt == VT_UNKNOWN ? FADF_UNKNOWN : 0);
  for (UINT d = 0; d < dims; ++d) a->rgsabound[d] = bounds[d];
  std::size_t count;
  // Both the element count and the total in bytes must fit; the bounds are copied first because
  // ElementCount reads them from the header.
  if (!ElementCount(a, count) || count > std::numeric_limits<std::size_t>::max() / size) {
    std::free(a);
    return nullptr;
  }
  // Zeroed memory makes texts and interfaces start as null, which ReleaseElements accepts. An
  // array with no elements still gets a block, so a null pvData here means failure.
  a->pvData = std::calloc(count == 0 ? 1 : count, size);
  if (a->pvData == nullptr) {
    std::free(a);
    return nullptr;
  }
  if (vt == VT_VARIANT) {
    for (std::size_t i = 0; i < count; ++i) VariantInit(static_cast<VARIANT*>(a->pvData) + i);
  }
  return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // A caller may still hold the data pointer, so nothing is freed until every lock has been
  // undone.
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(array);
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (array == nullptr || array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  // Counts as a lock: without a matching SafeArrayUnaccessData the array cannot be destroyed.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  // Dimensions are numbered from 1, so dimension 1 is rgsabound[0].
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *bound = array->rgsabound[dim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  // Lower bound 1 with 5 elements gives 5; an empty dimension gives one less than its lower bound,
  // such as -1 for 0.
  const SAFEARRAYBOUND& b = array->rgsabound[dim - 1];
  *bound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  *vt = array->vt;
  return S_OK;
}

// Gives the caller a copy of its own to free or release. The old content of `value` is overwritten
// without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
  std::size_t offset;
  if (!Offset(array, indices, offset)) return DISP_E_BADINDEX;
  return CopyElement(array->vt, array->cbElements,
                     static_cast<char*>(array->pvData) + offset * array->cbElements, value);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
  if (array == nullptr || indices == nullptr) return E_INVALIDARG;
  std::size_t offset;
  if (!Offset(array, indices, offset)) return DISP_E_BADINDEX;
  char* slot = static_cast<char*>(array->pvData) + offset * array->cbElements;
  alignas(VARIANT) char fresh[sizeof(VARIANT)];
  // Texts and interfaces are passed as themselves, other elements by address.
  const void* text = value;
  if (array->vt == VT_BSTR || array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH) {
    // CopyElement reads the pointer through an address, so it gets the address of a local holding
    // it. A null value is allowed here and stores null.
    value = &text;
  } else if (value == nullptr) {
    return E_INVALIDARG;
  }
  // The new value is copied before the old one is released: a failure leaves the slot as it was,
  // and putting back the pointer already stored cannot free it first.
  HRESULT hr = CopyElement(array->vt, array->cbElements, value, fresh);
  if (FAILED(hr)) return hr;
  if (array->vt == VT_BSTR) {
    SysFreeString(*reinterpret_cast<BSTR*>(slot));
  } else if (array->vt == VT_VARIANT) {
    VariantClear(reinterpret_cast<VARIANT*>(slot));
  } else if (array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH) {
    if (auto* u = *reinterpret_cast<IUnknown**>(slot)) u->Release();
  }
  // Moves ownership from the buffer to the slot, so the buffer must not be cleared afterwards.
  std::memcpy(slot, fresh, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (array == nullptr || copy == nullptr) return E_INVALIDARG;
  *copy = nullptr;
  SAFEARRAY* c = SafeArrayCreate(array->vt, array->cDims, array->rgsabound);
  if (c == nullptr) return E_OUTOFMEMORY;
  std::size_t count;
  // Cannot overflow, as SafeArrayCreate has just accepted the same bounds.
  ElementCount(array, count);
  for (std::size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(array->vt, array->cbElements,
                             static_cast<char*>(array->pvData) + i * array->cbElements,
                             static_cast<char*>(c->pvData) + i * c->cbElements);
    if (FAILED(hr)) {
      // Slots not yet reached are still null or empty, so this releases only the copies made so
      // far.
      SafeArrayDestroy(c);
      return hr;
    }
  }
  *copy = c;
  return S_OK;
}
