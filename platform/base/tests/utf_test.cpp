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
      {u"\u00B5L mmHg \u00A0 \u2027\u202F\u200A\u2070\uFFFC\U0001D172\U0001D17B"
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
      {u"a\U000E0080", K::kInvisible, 0xE0080, 1},
      {u"a\U000E1000", K::kNone, 0, 0},
      {u"m\uFE0FL", K::kInvisible, 0xFE0F, 1},
      {u"\u0600", K::kInvisible, 0x0600, 0},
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

// The invisible characters are every format character (general category Cf) and every other
// default ignorable code point, checked against a list made by hand from the character tables:
// the ends of each group and the characters beside them, which show (or are no character yet).
TEST(UtfTest, InvisibleCharactersAreEveryFormatCharacterAndEveryDefaultIgnorable) {
  const char32_t invisible[] = {
      0x00AD,                                               // soft hyphen
      0x034F,                                               // combining grapheme joiner
      0x0600,  0x0605,  0x06DD,  0x070F,  0x0890,  0x0891,  // prepended concatenation marks
      0x08E2,  0x110BD, 0x110CD,                            // (more of them)
      0x115F,  0x1160,  0x3164,  0xFFA0,                    // Hangul fillers
      0x17B4,  0x17B5,                                      // Khmer inherent vowels
      0x180B,  0x180D,  0x180E,  0x180F,                    // Mongolian selectors and separator
      0x200B,  0x200C,  0x200D,  0x2060,  0x2064,  0x2065,  // zero-width characters, reserved
      0x206A,  0x206F,                                      // deprecated format characters
      0xFE00,  0xFE0F,                                      // variation selectors
      0xFEFF,                                               // byte-order mark
      0xFFF0,  0xFFF8,  0xFFF9,  0xFFFB,                    // reserved, annotation marks
      0x13430, 0x13438, 0x13439, 0x1343F,                   // hieroglyph format controls
      0x1BCA0, 0x1BCA3,                                     // shorthand format controls
      0x1D173, 0x1D17A,                                     // musical symbol beams
      0xE0000, 0xE0001, 0xE0020, 0xE007F, 0xE0080,          // tags and reserved
      0xE0100, 0xE01EF, 0xE01F0, 0xE0FFF,                   // variation selectors 17-256, reserved
  };
  for (const char32_t c : invisible)
    EXPECT_TRUE(IsInvisibleCharacter(c)) << std::hex << static_cast<unsigned>(c);
  const char32_t shown[] = {
      0x0000,  0x0020,  0x0041,  0x007F,  0x00A0,  0x00AC,  0x00AE,   0x034E,  0x0350,
      0x05FF,  0x0606,  0x06DC,  0x06DE,  0x070E,  0x0710,  0x088F,   0x0892,  0x08E1,
      0x08E3,  0x115E,  0x1161,  0x17B3,  0x17B6,  0x180A,  0x1810,   0x200A,  0x2010,
      0x205F,  0x2070,  0x3163,  0x3165,  0xFDFF,  0xFE10,  0xFEFE,   0xFF00,  0xFF9F,
      0xFFA1,  0xFFEF,  0xFFFC,  0xFFFD,  0x110BC, 0x110BE, 0x110CC,  0x110CE, 0x1342F,
      0x13440, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xE1000, 0x10FFFF,
  };
  for (const char32_t c : shown)
    EXPECT_FALSE(IsInvisibleCharacter(c)) << std::hex << static_cast<unsigned>(c);
  // The bidirectional controls are format characters too; FirstDisruptiveCharacter names them
  // by their own kind.
  for (const char32_t c : {0x061C, 0x200E, 0x200F, 0x202A, 0x202E, 0x2066, 0x2069}) {
    EXPECT_TRUE(IsInvisibleCharacter(c)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(FirstDisruptiveCharacter(std::u16string(1, static_cast<char16_t>(c))).kind,
              DisruptiveCharacter::kBidi);
  }
}

// The spaces that are no ASCII space, and the combining marks, by hand from the character
// tables: each group's ends and the characters beside them.
TEST(UtfTest, NonAsciiSpacesAndCombiningMarks) {
  for (const char32_t c : {0x00A0, 0x1680, 0x2000, 0x2007, 0x200A, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(IsNonAsciiSpace(c)) << std::hex << static_cast<unsigned>(c);
  for (const char32_t c : {0x0020, 0x0009, 0x009F, 0x00A1, 0x167F, 0x1681, 0x1FFF, 0x200B, 0x202E,
                           0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF})
    EXPECT_FALSE(IsNonAsciiSpace(c)) << std::hex << static_cast<unsigned>(c);
  const char32_t marks[] = {0x0300, 0x0301, 0x036F,  0x0483,  0x0489,  0x0591,  0x093F,
                            0x0E31, 0x1AB0, 0x1DFF,  0x20D0,  0x20DD,  0x20F0,  0x302A,
                            0xFE20, 0xFE2F, 0x101FD, 0x1D165, 0x1E94A, 0xE0100, 0xE01EF};
  for (const char32_t c : marks)
    EXPECT_TRUE(IsCombiningMark(c)) << std::hex << static_cast<unsigned>(c);
  const char32_t others[] = {0x0000, 0x0041, 0x00B4, 0x02FF, 0x0370, 0x0482,  0x048A,  0x0590,
                             0x1AAF, 0x20CF, 0x20F1, 0xFE1F, 0xFE30, 0x1D164, 0xE00FF, 0xE01F0};
  for (const char32_t c : others)
    EXPECT_FALSE(IsCombiningMark(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
