// safearray.h — SAFEARRAY: a counted, bounded array of fixed-size elements.
//
// Element types: the numeric VARTYPEs, VT_BOOL, VT_BSTR (elements owned: freed on destroy,
// copied on get/put), VT_VARIANT (cleared on destroy, copied on get/put) and VT_UNKNOWN
// (released on destroy, AddRef on get/put). Indexes are given per dimension, in the order of the
// dimensions as created. Errors: E_INVALIDARG, DISP_E_BADINDEX (index outside the bounds),
// DISP_E_ARRAYISLOCKED (destroying an array that is still locked or accessed).
#pragma once
#include "platform/com/variant.h"

inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHr(0x8002000Du);

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  VARTYPE vt;                   // element type (kept here rather than before the header)
  SAFEARRAYBOUND rgsabound[1];  // cDims entries; the first dimension varies slowest
};
using LPSAFEARRAY = SAFEARRAY*;

// Null when the type is not handled, the dimension count is 0 or allocation fails.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// dim is 1-based.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// `value` receives a copy (a new BSTR, an added reference, a copied VARIANT).
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
// `value` is the BSTR or interface itself for VT_BSTR / VT_UNKNOWN (null allowed), otherwise the
// address of the value; the array stores a copy.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
// A deep copy of the array (owned elements copied).
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
