// Tests of code-page conversion.
#include "platform/win/kernel/code_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Converts in two calls: the first, with no buffer, returns the number of UTF-16 units, and the
// second fills a string of exactly that size. The length is passed explicitly, so no terminator is
// counted.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n =
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  // A count of 0 means failure or empty input; skipping the second call leaves the last error of
  // the first one in place.
  if (n)
    MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// Uses the same measure-then-fill steps as ToWide. Only the filling call receives usedDefault, so
// the flag reflects the real conversion.
std::string ToNarrow(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      usedDefault);
  return out;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Checks both directions with the same pair, so each case must be well-formed UTF-8 that survives
// the round trip.
TEST_P(Utf8Test, DecodesAndEncodesBack) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.text);
  EXPECT_EQ(ToWide(CP_ACP, c.bytes), c.text);  // the ANSI page is UTF-8 here
  EXPECT_EQ(ToNarrow(CP_UTF8, c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Test,
                         ::testing::Values(Utf8Case{"Ascii", "abc", u"abc"},
                                           Utf8Case{"TwoBytes", "\xC2\xB5L", u"\u00B5L"},
                                           Utf8Case{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                                           Utf8Case{"SurrogatePair", "\xF0\x9F\x98\x80",
                                                    u"\U0001F600"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePagesTest, MalformedUtf8BecomesReplacementOrFailsWhenStrict) {
  EXPECT_EQ(ToWide(CP_UTF8, "a\xC3"), u"a\uFFFD");                    // truncated sequence
  EXPECT_EQ(ToWide(CP_UTF8, "\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(ToWide(CP_UTF8, "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  const char bad[] = "a\xC3";
  // The strict flag turns the replacement seen above into a failure, even when only the size is
  // asked for.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePagesTest, Windows1252) {
  EXPECT_EQ(ToWide(1252, "\x80\xE9"), u"\u20AC\u00E9");
  BOOL usedDefault = FALSE;
  // U+4E00 has no place in code page 1252, so it becomes '?' and sets the flag; the other two
  // characters map to one byte each.
  EXPECT_EQ(ToNarrow(1252, u"\u20AC\u00E9\u4E00", &usedDefault), "\x80\xE9?");
  EXPECT_TRUE(usedDefault);
}

TEST(CodePagesTest, TerminatedSourceAndBufferSizes) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);  // NUL included
  char16_t small[2];
  // The text needs 3 units with its terminator, so a buffer of 2 fails rather than receiving a cut
  // result.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An unknown code page is reported as a bad parameter, not as a translation error.
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "ab", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
