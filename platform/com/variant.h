// variant.h — VARIANT: a tagged value (numbers, booleans, BSTR texts, interfaces, arrays).
//
// A VARIANT owns what it holds: VariantClear frees a BSTR, releases an interface and destroys an
// array; VariantCopy makes deep copies (new BSTR, AddRef, copied array). VT_BYREF values are never
// owned. Functions return S_OK or: DISP_E_BADVARTYPE (a type these functions do not handle),
// DISP_E_TYPEMISMATCH (no conversion), DISP_E_OVERFLOW (out of the target's range),
// E_INVALIDARG (null argument), E_OUTOFMEMORY.
#pragma once
#include "platform/base/windef.h"
#include "platform/base/winerror.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
using DATE = double;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// Flags of VariantChangeType(Ex).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;  // VT_BOOL <-> "True"/"False" instead of "-1"/"0"
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

struct SAFEARRAY;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IUnknown* pdispVal;  // no IDispatch on this platform; held as IUnknown
    SAFEARRAY* parray;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    VARIANT* pvarVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// Automation arguments as a caller hands them over: the positional arguments in reverse order
// (the last argument first), then the dispatch ids of the named ones.
using DISPID = LONG;
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

#define V_VT(X) ((X)->vt)
#define V_BSTR(X) ((X)->bstrVal)
#define V_I4(X) ((X)->lVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_UNKNOWN(X) ((X)->punkVal)

inline constexpr LCID LOCALE_USER_DEFAULT_LCID = 0x0400;

// Sets the type to VT_EMPTY; does not free what the variant held.
void VariantInit(VARIANTARG* v);
// Frees what the variant owns and sets it to VT_EMPTY.
HRESULT VariantClear(VARIANTARG* v);
// Clears dest, then deep-copies src into it. dest == src is allowed and does nothing.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Converts src to type vt into dest (dest may be src). The texts follow LCID 1033 (US English:
// "." decimal point, "," thousands separator accepted on input) whatever lcid is given. Numeric
// types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8;
// also VT_BOOL, VT_BSTR and VT_EMPTY as source. Floating values become integers by rounding half to
// even; out-of-range values give DISP_E_OVERFLOW, as does a number text beyond the double range. Booleans are -1 / 0 as numbers, "True"/"False"
// texts with VARIANT_ALPHABOOL, else "-1"/"0"; any non-zero number is VARIANT_TRUE. Doubles are
// written with up to 15 significant digits, floats with up to 7. On failure dest is unchanged.
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt);
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);
