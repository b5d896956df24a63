// ReplaceAll and VariantToString.
#include "hostclient/automation_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/xqor.h"
#include "platform/com/bstr.h"

namespace {

TEST(ReplaceAll, ReplacesLeftToRightAndResumesAfterEachMatch) {
  struct {
    const char16_t* text;
    const char16_t* pattern;
    const char16_t* replacement;
    const char16_t* expected;
  } cases[] = {
      {u"a\"\"b", u"\"", u"\\\"", u"a\\\"\\\"b"},  // two adjacent one-character patterns
      {u"x\"y\"z", u"\"", u"''", u"x''y''z"},      // the text between matches is kept
      {u"no quotes", u"\"", u"''", u"no quotes"},
      {u"aaa", u"aa", u"b", u"ba"},  // no overlapping second match
      {u"ab", u"b", u"bb", u"abb"},  // a replacement is not searched again
      {u"", u"x", u"y", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement).ToStdString(), c.expected)
        << std::u16string(c.text).size();
}

TEST(VariantToString, TextPassesAndNumbersUseTheEnglishLocale) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"1,5");
  EXPECT_EQ(VariantToString(v).ToStdString(), u"1,5");
  VariantClear(&v);

  v.vt = VT_R8;
  v.dblVal = 2.5;
  EXPECT_EQ(VariantToString(v).ToStdString(), u"2.5");
  v.vt = VT_I4;
  v.lVal = -17;
  EXPECT_EQ(VariantToString(v).ToStdString(), u"-17");
}

TEST(VariantToString, FailedConversionThrowsItsCode) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = nullptr;
  try {
    VariantToString(v);
    FAIL() << "no exception";
  } catch (const XQor& e) {
    EXPECT_TRUE(FAILED(e.Code()));
  }
}

}  // namespace
