// variant.cpp — VARIANT lifetime and the conversions of VariantChangeTypeEx.
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/com/safearray.h"

namespace {

// Manages the lifetime of tagged values and converts them between numbers, booleans and texts. A
// conversion reads the source into a Number, from the tagged field or by parsing a text, and then
// range-checks it into the target type or prints it. Results are built in a local variant, and the
// destination is cleared and overwritten once nothing can fail any more. That order leaves the
// destination unchanged on failure and lets source and destination be the same variant. Whatever
// the destination owned is released by VariantClear, which the copy and conversion paths share.
bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsNumericType(VARTYPE vt) { return IsIntegerType(vt) || vt == VT_R4 || vt == VT_R8; }

// Range of each integer type, as long double so that 64-bit limits are exact.
void IntegerRange(VARTYPE vt, long double& lo, long double& hi) {
  switch (vt) {
    case VT_I1:
      lo = -128.0L;
      hi = 127.0L;
      break;
    case VT_UI1:
      lo = 0;
      hi = 255.0L;
      break;
    case VT_I2:
      lo = -32768.0L;
      hi = 32767.0L;
      break;
    case VT_UI2:
      lo = 0;
      hi = 65535.0L;
      break;
    case VT_I4:
    case VT_INT:
      lo = -2147483648.0L;
      hi = 2147483647.0L;
      break;
    case VT_UI4:
    case VT_UINT:
      lo = 0;
      hi = 4294967295.0L;
      break;
    case VT_I8:
      lo = -9223372036854775808.0L;
      hi = 9223372036854775807.0L;
      break;
    // Types not listed above also land here, so a caller has to deal with floats and VT_BOOL
    // first, as StoreNumber does.
    default:
      lo = 0;
      hi = 18446744073709551615.0L;
      break;  // VT_UI8
  }
}

// A numeric value held exactly: integers as 64-bit (signed or unsigned), floats as double.
struct Number {
  // The kind tells which of s, u and d holds the value; the code that fills a Number sets the
  // other two to 0.
  enum Kind { kSigned, kUnsigned, kFloat } kind;
  long long s = 0;
  unsigned long long u = 0;
  double d = 0;
};

// Switches on the whole vt, so a type carrying VT_ARRAY or VT_BYREF bits is refused, as are texts.
// On false, n is left as it was.
bool ReadNumber(const VARIANT& v, Number& n) {
  switch (v.vt) {
    // An empty variant counts as the number 0.
    case VT_EMPTY:
      n = {Number::kSigned, 0, 0, 0};
      return true;
    case VT_I1:
      n = {Number::kSigned, v.cVal, 0, 0};
      return true;
    case VT_UI1:
      n = {Number::kUnsigned, 0, v.bVal, 0};
      return true;
    case VT_I2:
      n = {Number::kSigned, v.iVal, 0, 0};
      return true;
    case VT_UI2:
      n = {Number::kUnsigned, 0, v.uiVal, 0};
      return true;
    case VT_I4:
      n = {Number::kSigned, v.lVal, 0, 0};
      return true;
    case VT_INT:
      n = {Number::kSigned, v.intVal, 0, 0};
      return true;
    case VT_UI4:
      n = {Number::kUnsigned, 0, v.ulVal, 0};
      return true;
    case VT_UINT:
      n = {Number::kUnsigned, 0, v.uintVal, 0};
      return true;
    case VT_I8:
      n = {Number::kSigned, v.llVal, 0, 0};
      return true;
    case VT_UI8:
      n = {Number::kUnsigned, 0, v.ullVal, 0};
      return true;
    case VT_R4:
      n = {Number::kFloat, 0, 0, v.fltVal};
      return true;
    case VT_R8:
      n = {Number::kFloat, 0, 0, v.dblVal};
      return true;
    case VT_BOOL:
      // True becomes -1, not 1, so converting it to an unsigned type such as VT_UI1 ends in
      // DISP_E_OVERFLOW: -1 is below the lower limit 0.
      n = {Number::kSigned, v.boolVal ? -1 : 0, 0, 0};
      return true;
    default:
      return false;
  }
}

// Stores n as type vt in out (only the value; the caller sets vt).
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT& out) {
  if (vt == VT_R8 || vt == VT_R4) {
    double d = n.kind == Number::kFloat    ? n.d
               : n.kind == Number::kSigned ? static_cast<double>(n.s)
                                           : static_cast<double>(n.u);
    if (vt == VT_R8) {
      out.dblVal = d;
    } else {
      // Finite values beyond the float range are refused, for example 1e39. Infinities and NaN
      // pass through, since a float can hold them.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(d);
    }
    return S_OK;
  }
  if (vt == VT_BOOL) {
    bool nonzero = n.kind == Number::kFloat    ? n.d != 0
                   : n.kind == Number::kSigned ? n.s != 0
                                               : n.u != 0;
    out.boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  long double lo, hi;
  IntegerRange(vt, lo, hi);
  long double value;
  if (n.kind == Number::kFloat) {
    // NaN compares false with both limits and would slip through the range check below, so it is
    // turned away here.
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    // Rounding comes before the range check. For VT_UI1, 255.4 becomes 255 and fits, while 255.5
    // becomes 256 and overflows; 2.5 becomes 2 and 3.5 becomes 4.
    value = std::nearbyint(static_cast<long double>(n.d));  // default mode: half to even
  } else if (n.kind == Number::kSigned) {
    value = static_cast<long double>(n.s);
  } else {
    value = static_cast<long double>(n.u);
  }
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  // No single 64-bit type spans both ranges, so negative values go through sv and the others
  // through uv, which reaches the top of VT_UI8. The range check above has already ensured that
  // the narrowing casts below lose nothing.
  const bool negative = value < 0;
  const long long sv = negative ? static_cast<long long>(value) : 0;
  const unsigned long long uv = negative ? 0 : static_cast<unsigned long long>(value);
  switch (vt) {
    case VT_I1:
      out.cVal = static_cast<CHAR>(negative ? sv : static_cast<long long>(uv));
      break;
    case VT_UI1:
      out.bVal = static_cast<BYTE>(uv);
      break;
    case VT_I2:
      out.iVal = static_cast<SHORT>(negative ? sv : static_cast<long long>(uv));
      break;
    case VT_UI2:
      out.uiVal = static_cast<USHORT>(uv);
      break;
    case VT_I4:
      out.lVal = static_cast<LONG>(negative ? sv : static_cast<long long>(uv));
      break;
    case VT_INT:
      out.intVal = static_cast<INT>(negative ? sv : static_cast<long long>(uv));
      break;
    case VT_UI4:
      out.ulVal = static_cast<ULONG>(uv);
      break;
    case VT_UINT:
      out.uintVal = static_cast<UINT>(uv);
      break;
    case VT_I8:
      out.llVal = negative ? sv : static_cast<long long>(uv);
      break;
    default:
      out.ullVal = uv;
      break;
  }
  return S_OK;
}

// Copies char by char without decoding, which is enough for the ASCII digits, signs and letters
// that NumberText produces.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string NumberText(const Number& n, VARTYPE sourceType) {
  char buf[64];
  if (n.kind == Number::kSigned) {
    std::snprintf(buf, sizeof buf, "%lld", n.s);
  } else if (n.kind == Number::kUnsigned) {
    std::snprintf(buf, sizeof buf, "%llu", n.u);
  } else {
    // A float widened to double shows digits it never really had: 0.1f would print as
    // 0.100000001490116 with 15 digits, but prints as 0.1 with 7. That is why the source type is
    // passed in along with the number.
    std::snprintf(buf, sizeof buf, sourceType == VT_R4 ? "%.7G" : "%.15G", n.d);
  }
  return buf;
}

// Folds A to Z only, on both sides, and independently of any locale.
bool EqualsNoCase(const std::u16string& a, const char* b) {
  std::size_t i = 0;
  for (; b[i] != 0; ++i) {
    if (i >= a.size()) return false;
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    char d = b[i];
    if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
    if (c != static_cast<char16_t>(d)) return false;
  }
  // The text must end where b ends, so "trueish" does not match "true".
  return i == a.size();
}

// Parses a US-English number text: blanks around it, a sign, digits with "," group separators,
// an optional "." fraction and exponent. Integers without fraction or exponent stay exact.
// DISP_E_TYPEMISMATCH for a text that is no number, DISP_E_OVERFLOW for one beyond the double range.
HRESULT ParseNumberText(BSTR text, Number& n) {
  // The length comes from the BSTR and not from a terminator, so an embedded NUL stays in the
  // string and is rejected below as a foreign character. A null text gives an empty string, which
  // fails for lack of a digit.
  std::u16string s(text ? text : u"", SysStringLen(text));
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  std::string ascii;
  bool sawDigit = false, isInteger = true;
  for (std::size_t i = b; i < e; ++i) {
    char16_t c = s[i];
    if (c == u',') {
      // A separator needs a digit somewhere before it and may not follow a point or exponent.
      // Group sizes are not checked: "1,234" and "12,34" both become "1234".
      if (!sawDigit || !isInteger) return DISP_E_TYPEMISMATCH;
      continue;
    }
    if (c >= u'0' && c <= u'9')
      sawDigit = true;
    else if (c == u'.' || c == u'e' || c == u'E')
      isInteger = false;
    else if (!(c == u'+' || c == u'-'))
      return DISP_E_TYPEMISMATCH;
    ascii.push_back(static_cast<char>(c));
  }
  // Also ensures that ascii is not empty before its first character is looked at below.
  if (!sawDigit) return DISP_E_TYPEMISMATCH;
  errno = 0;
  char* end = nullptr;
  if (isInteger) {
    // strtoull would accept a minus sign and wrap the value round, so negative texts take the
    // signed route. All others are read as unsigned, which covers the whole VT_UI8 range.
    if (ascii[0] == '-') {
      long long v = std::strtoll(ascii.c_str(), &end, 10);
      if (*end == 0 && errno == 0) {
        n = {Number::kSigned, v, 0, 0};
        return S_OK;
      }
    } else {
      unsigned long long v = std::strtoull(ascii.c_str(), &end, 10);
      if (*end == 0 && errno == 0) {
        n = {Number::kUnsigned, 0, v, 0};
        return S_OK;
      }
    }
    // Two kinds of text get here: integers beyond 64 bits, such as "99999999999999999999", which
    // go on as doubles, and misplaced signs such as "1-2", which strtod also stops at and which
    // then fail as a type mismatch.
    errno = 0;
  }
  double d = std::strtod(ascii.c_str(), &end);
  if (*end != 0) return DISP_E_TYPEMISMATCH;
  if (std::isinf(d)) return DISP_E_OVERFLOW;
  n = {Number::kFloat, 0, 0, d};
  return S_OK;
}

}  // namespace

void VariantInit(VARIANTARG* v) {
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  // llVal spans the union's numbers and pointers, so pointer members read as null afterwards.
  v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (v == nullptr) return E_INVALIDARG;
  // A by-reference variant points at storage that belongs to someone else, so nothing is freed and
  // just the tag and value are reset.
  if ((v->vt & VT_BYREF) == 0) {
    // Tested as a bit before the exact comparisons, because an array's vt also carries its element
    // type: an array of BSTR is 0x2008, which does not equal VT_BSTR.
    if (v->vt & VT_ARRAY) {
      SafeArrayDestroy(v->parray);
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal != nullptr) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // The bitwise copy is complete for plain numbers and by-reference values; owned contents are
  // replaced by their own copy or reference below.
  VARIANT copy = *src;
  if ((src->vt & VT_BYREF) == 0) {
    if (src->vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (src->parray != nullptr) {
        HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal != nullptr) {
      // The reference is added before dest is cleared. Were dest holding the last reference to the
      // same object, the reverse order would destroy it too early.
      src->punkVal->AddRef();
    }
  }
  // The steps that can fail lie above this line, so an error return leaves dest as it was.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID /*lcid*/, USHORT flags,
                            VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // Equal types are copied without looking at the type, so this succeeds even for types the
  // conversions below do not handle, such as VT_UNKNOWN.
  if (src->vt == vt) {
    if (dest == src) return S_OK;
    return VariantCopy(dest, src);
  }
  VARIANT out;
  VariantInit(&out);
  // The tag may be set early because out owns nothing until its BSTR is allocated, so the error
  // returns below have nothing to free.
  out.vt = vt;
  if (vt == VT_EMPTY) {
    // Anything converts to empty.
  } else if (IsNumericType(vt) || vt == VT_BOOL) {
    Number n;
    if (src->vt == VT_BSTR) {
      std::u16string s(src->bstrVal ? src->bstrVal : u"", SysStringLen(src->bstrVal));
      std::size_t b = 0, e = s.size();
      while (b < e && s[b] == u' ') ++b;
      while (e > b && s[e - 1] == u' ') --e;
      s = s.substr(b, e - b);
      // The words are accepted whatever the flags say, and for numeric targets too: "True"
      // converts to VT_I4 as -1.
      if (EqualsNoCase(s, "true")) {
        n = {Number::kSigned, -1, 0, 0};
      } else if (EqualsNoCase(s, "false")) {
        n = {Number::kSigned, 0, 0, 0};
      } else if (HRESULT parsed = ParseNumberText(src->bstrVal, n); FAILED(parsed)) {
        return parsed;
      }
    } else if (!ReadNumber(*src, n)) {
      // The mask strips the array and by-reference bits. An array of VT_I4 therefore reports a
      // type mismatch, while an interface reports a bad type.
      return IsNumericType(src->vt & VT_TYPEMASK) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    }
    HRESULT hr = StoreNumber(n, vt, out);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_BSTR) {
    std::u16string text;
    if (src->vt == VT_BOOL) {
      if (flags & VARIANT_ALPHABOOL)
        text = src->boolVal ? u"True" : u"False";
      else
        text = src->boolVal ? u"-1" : u"0";
    } else if (src->vt == VT_EMPTY) {
      // the empty text
    } else {
      Number n;
      if (!ReadNumber(*src, n)) return DISP_E_TYPEMISMATCH;
      text = Widen(NumberText(n, src->vt));
    }
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (out.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else {
    return DISP_E_BADVARTYPE;
  }
  VariantClear(dest);  // out is complete, so src (even when it is dest) is no longer needed
  *dest = out;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  // The locale given here has no effect, since VariantChangeTypeEx ignores that parameter.
  return VariantChangeTypeEx(dest, src, 1033, flags, vt);
}
