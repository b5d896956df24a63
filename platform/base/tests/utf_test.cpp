// Tests of the platform's UTF-8 <-> UTF-16 codec.
#include "platform/base/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds UTF-16 text unit by unit, so that lone surrogates can be written.
std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct WellFormedCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class WellFormedTest : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(WellFormedTest, ConvertsExactlyBothWays) {
  const WellFormedCase& c = GetParam();
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  std::u16string wide = u">";
  EXPECT_TRUE(DecodeUtf8(c.utf8, wide));
  EXPECT_EQ(wide, u">" + c.utf16);  // appends
  std::string narrow = ">";
  EXPECT_TRUE(EncodeUtf8(c.utf16, narrow));
  EXPECT_EQ(narrow, ">" + c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WellFormedTest,
    ::testing::Values(WellFormedCase{"Empty", "", u""},
                      WellFormedCase{"Ascii", "Ped [mmHg]", u"Ped [mmHg]"},
                      WellFormedCase{"EmbeddedNul", std::string("a\0b", 3), Units({u'a', 0, u'b'})},
                      WellFormedCase{"TwoBytes", "\xC2\xB5L", u"\u00B5L"},
                      WellFormedCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                      WellFormedCase{"LastOfTheBasicPlane", "\xEF\xBF\xBF", Units({0xFFFF})},
                      WellFormedCase{"SurrogatePair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
                      WellFormedCase{"FirstOutsideTheBasicPlane", "\xF0\x90\x80\x80",
                                     Units({0xD800, 0xDC00})},
                      WellFormedCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
                      WellFormedCase{"Mixed", "V\xC2\xB5\xF0\x9F\x98\x80!",
                                     Units({u'V', 0xB5, 0xD83D, 0xDE00, u'!'})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UtfTest, EachByteOfMalformedUtf8BecomesOneReplacement) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;  // one U+FFFD per byte that does not begin a well-formed sequence
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"cut short by the end", "a\xC3", u"a\uFFFD"},
      {"three-byte form cut short", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"lead without continuation", "\xC3\x41", u"\uFFFDA"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above the last code point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"byte FF", "\xFF\x62", u"\uFFFDb"},
      {"good after bad", "\x80\xC2\xB5", u"\uFFFD\u00B5"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_FALSE(DecodeUtf8(c.utf8, out)) << c.name;
    EXPECT_TRUE(out == c.utf16 && Utf8ToUtf16(c.utf8) == c.utf16) << c.name;
  }
}

TEST(UtfTest, EachLoneSurrogateBecomesOneReplacement) {
  const struct {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"high before ASCII", Units({u'a', 0xD800, u'b'}), "a" + kReplacement + "b"},
      {"high at the end", Units({u'a', 0xDBFF}), "a" + kReplacement},
      {"low alone", Units({0xDC00}), kReplacement},
      {"low before high", Units({0xDC00, 0xD800}), kReplacement + kReplacement},
      {"high before a pair", Units({0xD800, 0xD83D, 0xDE00}), kReplacement + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(EncodeUtf8(c.utf16, out)) << c.name;
    EXPECT_EQ(out, c.utf8) << c.name;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(UtfTest, AppendWritesOneCodePoint) {
  std::u16string wide;
  AppendUtf16(U'\u00B5', wide);
  AppendUtf16(U'\U0001F600', wide);
  EXPECT_EQ(wide, Units({0xB5, 0xD83D, 0xDE00}));
  std::string narrow;
  AppendUtf8(U'\u00B5', narrow);
  AppendUtf8(U'\U0001F600', narrow);
  EXPECT_EQ(narrow, "\xC2\xB5\xF0\x9F\x98\x80");
}

}  // namespace
