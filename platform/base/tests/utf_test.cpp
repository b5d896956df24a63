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

// The first character that breaks, reorders or hides a line, by kind and at its UTF-16 index:
// the ends of each range and their neighbours, which stay, characters beyond U+FFFF whole (a pair
// before the character moves its index by two), and lone surrogates wherever they stand.
TEST(UtfTest, FirstDisruptiveCharacterNamesTheFirstByKindAndIndex) {
  using K = DisruptiveCharacter;
  const struct {
    std::u16string text;
    K kind;
    char32_t code;
    std::size_t at;
  } cases[] = {
      {u"", K::kNone, 0, 0},
      {u"\u00B5L mmHg \u00A0 \u2027\u202F\u200A\u2065\u2070\uFFFC\U0001D172\U0001D17B"
       u"\U0001F600 \u05D0",
       K::kNone, 0, 0},
      {u"\x1F\u2028", K::kControl, 0x1F, 0},
      {u"m\x7F", K::kControl, 0x7F, 1},
      {u"m\u009F", K::kControl, 0x9F, 1},
      {u"mL\u2029", K::kSeparator, 0x2029, 2},
      {u"\U0001F600\u2028", K::kSeparator, 0x2028, 2},
      {u"a\u061C", K::kBidi, 0x061C, 1},
      {u"a\u200E\u200B", K::kBidi, 0x200E, 1},
      {u"a\u202A", K::kBidi, 0x202A, 1},
      {u"a\u2069", K::kBidi, 0x2069, 1},
      {u"\u00AD", K::kInvisible, 0xAD, 0},
      {u"a\u200D", K::kInvisible, 0x200D, 1},
      {u"a\u2064", K::kInvisible, 0x2064, 1},
      {u"a\u206A", K::kInvisible, 0x206A, 1},
      {u"a\u206F", K::kInvisible, 0x206F, 1},
      {u"a\uFEFF", K::kInvisible, 0xFEFF, 1},
      {u"\U0001D173", K::kInvisible, 0x1D173, 0},
      {u"\U0001D17A", K::kInvisible, 0x1D17A, 0},
      {u"a\uFFFB", K::kInvisible, 0xFFFB, 1},
      {u"a\U000E0000", K::kInvisible, 0xE0000, 1},
      {u"a\U000E007F", K::kInvisible, 0xE007F, 1},
      {u"a\U000E0080", K::kNone, 0, 0},
      {u"a\uFFFD", K::kReplacement, 0xFFFD, 1},
      {Units({u'a', 0xD800}), K::kLoneSurrogate, 0xD800, 1},
      {Units({0xDFFF, u'a'}), K::kLoneSurrogate, 0xDFFF, 0},
      {Units({0xD83D, 0xDE00, 0xDC00}), K::kLoneSurrogate, 0xDC00, 2},
  };
  for (const auto& c : cases) {
    const DisruptiveCharacterAt found = FirstDisruptiveCharacter(c.text);
    EXPECT_EQ(found.kind, c.kind) << Utf16ToUtf8(c.text);
    if (c.kind == K::kNone) continue;
    EXPECT_EQ(found.code, c.code) << Utf16ToUtf8(c.text);
    EXPECT_EQ(found.at, c.at) << Utf16ToUtf8(c.text);
  }
}

}  // namespace
