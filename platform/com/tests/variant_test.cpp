// Tests of BSTR, VARIANT lifetime and VariantChangeTypeEx conversions for LCID 1033.
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/safearray.h"

namespace {

// Takes the length from the BSTR, so embedded nulls survive, and reads a null BSTR as empty text.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(BstrTest, LengthPrefixAndTerminator) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  // The byte length leaves out the terminator: 3 characters of 2 bytes each.
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
  // The explicit length keeps the character after the embedded null; a scan for the terminator
  // would stop at 1.
  BSTR withNul = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(withNul), 3u);
  SysFreeString(withNul);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

// Sets the type but no value, so the caller has to fill in the matching member before it is read.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

// The result owns its string and has to be passed to VariantClear, unless a conversion in place
// has already replaced the text.
VARIANT Bstr(const char16_t* text) {
  VARIANT v = Make(VT_BSTR);
  v.bstrVal = SysAllocString(text);
  return v;
}

// The cases hold integers, doubles, booleans or nothing. None of these owns memory, so the values
// can be copied with the struct and are not cleared.
struct ToTextCase {
  const char* name;
  VARIANT value;
  USHORT flags;
  const char16_t* expected;
};

class ChangeToTextTest : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(ChangeToTextTest, WritesUsEnglishText) {
  const ToTextCase& c = GetParam();
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeTypeEx(&out, &c.value, 1033, c.flags, VT_BSTR), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(Text(out.bstrVal), c.expected);
  VariantClear(&out);
}

VARIANT I4(LONG v) {
  VARIANT x = Make(VT_I4);
  x.lVal = v;
  return x;
}
VARIANT R8(double v) {
  VARIANT x = Make(VT_R8);
  x.dblVal = v;
  return x;
}
VARIANT Bool(bool v) {
  VARIANT x = Make(VT_BOOL);
  // VARIANT_TRUE is -1, not 1, which is why a true value converts to -1 as text and as a number.
  x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}

// In FifteenDigits the sum is stored as 0.30000000000000004; written with 15 significant digits it
// becomes 0.3. A boolean gives a number unless VARIANT_ALPHABOOL asks for the word.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeToTextTest,
                         ::testing::Values(ToTextCase{"NegativeInteger", I4(-42), 0, u"-42"},
                                           ToTextCase{"Double", R8(2.5), 0, u"2.5"},
                                           ToTextCase{"FifteenDigits", R8(0.1 + 0.2), 0, u"0.3"},
                                           ToTextCase{"BoolAsNumber", Bool(true), 0, u"-1"},
                                           ToTextCase{"BoolAlpha", Bool(false), VARIANT_ALPHABOOL,
                                                      u"False"},
                                           ToTextCase{"Empty", Make(VT_EMPTY), 0, u""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VariantChangeTypeTest, TextToNumbers) {
  // Outer spaces and the thousands separator of locale 1033 are accepted when text is read as a
  // number.
  VARIANT s = Bstr(u" 1,234.5 ");
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeTypeEx(&out, &s, 1033, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 1234.5);
  ASSERT_EQ(VariantChangeTypeEx(&out, &s, 1033, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 1234);  // 1234.5 rounds half to even
  VARIANT bad = Bstr(u"12x");
  // Trailing letters make the whole text invalid; the leading 12 is not used.
  EXPECT_EQ(VariantChangeTypeEx(&out, &bad, 1033, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(out.vt, VT_I4);  // unchanged on failure
  VARIANT yes = Bstr(u"True");
  ASSERT_EQ(VariantChangeTypeEx(&out, &yes, 1033, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  VariantClear(&s);
  VariantClear(&bad);
  VariantClear(&yes);
}

TEST(VariantChangeTypeTest, NumericRangesAndRounding) {
  VARIANT out;
  VariantInit(&out);
  // 300 lies above the VT_UI1 maximum of 255, and the -1 below lies under the unsigned minimum.
  // Both must be reported as overflow and not wrapped.
  VARIANT big = R8(300.0);
  EXPECT_EQ(VariantChangeTypeEx(&out, &big, 1033, 0, VT_UI1), DISP_E_OVERFLOW);
  VARIANT neg = I4(-1);
  EXPECT_EQ(VariantChangeTypeEx(&out, &neg, 1033, 0, VT_UI4), DISP_E_OVERFLOW);
  VARIANT half = R8(2.5);
  ASSERT_EQ(VariantChangeTypeEx(&out, &half, 1033, 0, VT_I2), S_OK);
  // The tie goes to the even neighbour, so 2.5 becomes 2 and not 3.
  EXPECT_EQ(out.iVal, 2);
  VARIANT t = Bool(true);
  ASSERT_EQ(VariantChangeTypeEx(&out, &t, 1033, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, -1);
  // An interface type has no numeric reading here, which gives a different error from text that
  // fails to parse.
  VARIANT unknown = Make(VT_UNKNOWN);
  unknown.punkVal = nullptr;
  EXPECT_EQ(VariantChangeTypeEx(&out, &unknown, 1033, 0, VT_I4), DISP_E_BADVARTYPE);
}

// The texts are well formed but too large for a double, so the answer is overflow and not a type
// mismatch, even when the target is VT_I4.
TEST(VariantChangeTypeTest, TextBeyondTheDoubleRangeOverflows) {
  VARIANT out;
  VariantInit(&out);
  for (const char16_t* text : {u"1e400", u"-1e400", u"1e309"}) {
    VARIANT v = Bstr(text);
    EXPECT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_R8), DISP_E_OVERFLOW)
        << std::string(text, text + 5);
    EXPECT_EQ(VariantChangeTypeEx(&out, &v, 1033, 0, VT_I4), DISP_E_OVERFLOW);
    VariantClear(&v);
  }
  // The largest finite double must still convert, which pins the limit from the other side.
  VARIANT largest = Bstr(u"1.7976931348623157e308");
  ASSERT_EQ(VariantChangeTypeEx(&out, &largest, 1033, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 1.7976931348623157e308);
  VariantClear(&largest);
}

TEST(BstrTest, LiveCountFollowsAllocationAndFree) {
  const LONG before = SysLiveStringCount();
  BSTR a = SysAllocString(u"a");
  BSTR b = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysLiveStringCount(), before + 2);
  // Reallocation replaces one string by another and updates a, so the live count stays the same.
  SysReAllocString(&a, u"longer");
  EXPECT_EQ(SysLiveStringCount(), before + 2);
  SysFreeString(a);
  SysFreeString(b);
  SysFreeString(nullptr);
  EXPECT_EQ(SysLiveStringCount(), before);
}

TEST(VariantChangeTypeTest, InPlaceConversionFreesTheText) {
  VARIANT v = Bstr(u"17");
  // Source and destination are the same variant, so the text must be read before it is freed. The
  // result is a plain integer and needs no clearing.
  ASSERT_EQ(VariantChangeTypeEx(&v, &v, 1033, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);
}

TEST(VariantTest, CopyIsDeep) {
  VARIANT a = Bstr(u"text");
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // Separate strings let both variants be cleared without freeing one string twice.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(Text(b.bstrVal), u"text");
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(SafeArrayTest, VectorOfTextsOwnsItsElements) {
  // Lower bound 1 with 3 elements gives indexes 1 to 3 (1 + 3 - 1 = 3), so index 4 is refused
  // below.
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 1, 3);
  ASSERT_NE(a, nullptr);
  BSTR s = SysAllocString(u"two");
  LONG index = 2;
  // Put takes the BSTR itself, while get takes the address of a BSTR and hands back a new one that
  // the caller frees.
  EXPECT_EQ(SafeArrayPutElement(a, &index, s), S_OK);  // copies
  SysFreeString(s);
  BSTR got = nullptr;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &got), S_OK);
  EXPECT_EQ(Text(got), u"two");
  SysFreeString(got);
  index = 4;
  EXPECT_EQ(SafeArrayGetElement(a, &index, &got), DISP_E_BADINDEX);
  LONG lo = 0, hi = 0;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  void* data = nullptr;
  // Accessing the data locks the array, so the destroy fails and leaves it usable until the
  // matching unaccess.
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(a);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArrayTest, TwoDimensionsOfDoubles) {
  // Each pair is element count, then lower bound: 2 by 3 elements, both dimensions starting at 0.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
  SAFEARRAY* a = SafeArrayCreate(VT_R8, 2, bounds);
  ASSERT_NE(a, nullptr);
  const LONG at[2] = {1, 2};
  const double v = 6.5;
  EXPECT_EQ(SafeArrayPutElement(a, at, &v), S_OK);
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  // Index {1, 2} lands at 1 * 3 + 2 = 5, the last of the 6 doubles.
  EXPECT_EQ(static_cast<double*>(data)[1 * 3 + 2], 6.5);  // the last index varies fastest
  SafeArrayUnaccessData(a);
  VARIANT holder = Make(VT_ARRAY | VT_R8);
  holder.parray = a;
  // The variant took over the array, so there is no SafeArrayDestroy here. The unaccess above has
  // to come first, because a locked array is not destroyed.
  VariantClear(&holder);  // destroys the array
}

}  // namespace
