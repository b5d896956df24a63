// Outside text in the command's messages, by one rule (host/message_text.h): escaped, with the
// characters that reorder or hide text shown by their codes, cut to a bounded length; and counts
// with their nouns.
#include <gtest/gtest.h>

#include <string>

#include "host/message_text.h"

namespace message_text_test {

namespace {

using Vireonix::Counted;
using Vireonix::EscapedControls;
using Vireonix::EscapedOption;
using Vireonix::EscapedText;
using Vireonix::QuotedText;

TEST(MessageText, CharactersThatReorderOrHideTextAreShownByTheirCodes) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"abc", "abc"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"a\nb\rc\td\x01" "e\x7F", "a\\nb\\rc\\td\\u0001e\\u007F"},
      {"\xC2\x85", "\\u0085"},  // a C1 control
      {"\xFF", "\\xFF"},        // no UTF-8
      {"\xC2\xB5L", "\xC2\xB5L"},  // µL stays
      // Right-to-left override, isolates, marks: they reorder what follows on the screen.
      {"file\xE2\x80\xAEtxt.exe", "file\\u202Etxt.exe"},
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},
      {"\xE2\x80\x8F", "\\u200F"},
      {"\xD8\x9C", "\\u061C"},
      // Invisible characters: zero-width space and joiner, word joiner, soft hyphen, a
      // byte-order mark (a doubled one is seen as such), a tag character.
      {"a\xE2\x80\x8B" "b\xE2\x80\x8D" "c", "a\\u200Bb\\u200Dc"},
      {"\xE2\x81\xA0\xC2\xAD", "\\u2060\\u00AD"},
      {"\xEF\xBB\xBFTime [s]", "\\uFEFFTime [s]"},
      {"\xF3\xA0\x80\x81", "\\U000E0001"},
      // Deprecated format characters and musical beam controls show nothing either.
      {"x\xE2\x81\xAA\xE2\x81\xAF" "y\xF0\x9D\x85\xB3", "x\\u206A\\u206Fy\\U0001D173"},
      // A line separator breaks some terminals' lines.
      {"a\xE2\x80\xA8" "b", "a\\u2028b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapedText(c.text), c.shown);
    EXPECT_EQ(QuotedText(c.text), "\"" + std::string(c.shown) + "\"");
  }
  // EscapedControls leaves quotes and backslashes, nothing else.
  EXPECT_EQ(EscapedControls("\"a\\\"\xE2\x80\xAE\n"), "\"a\\\"\\u202E\\n");
  // Escaping what was escaped changes nothing further in EscapedControls.
  const std::string once = EscapedText("x\xE2\x80\xAEy\n");
  EXPECT_EQ(EscapedControls(once), once);
}

// What else a reader cannot see or that changes what is around it: the invisible characters
// beyond the zero-width ones (variation selectors, prepended concatenation marks, shorthand
// format controls), every space that is no ASCII space, and a combining mark with nothing of the
// text to sit on: first in the text (it would sit on the quote mark) or after an escape. A mark
// on a character of the text stays, as the text reads.
TEST(MessageText, SpacesInvisibleCharactersAndMarksWithoutABaseAreShownByTheirCodes) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"m\xEF\xB8\x8FL", "m\\uFE0FL"},                      // U+FE0F variation selector 16
      {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4\\uFE0F"},  // after a heart
      {"x\xF3\xA0\x84\x80", "x\\U000E0100"},                // variation selector 17
      {"\xD8\x80"
       "1",
       "\\u06001"},                           // U+0600 number sign
      {"a\xF0\x9B\xB2\xA0", "a\\U0001BCA0"},  // shorthand format control
      {"\xF0\x93\x90\xB0", "\\U00013430"},    // hieroglyph joiner
      {"m\xC2\xA0L", "m\\u00A0L"},            // no-break space
      {"a\xE2\x80\x80"
       "b\xE2\x80\x8A"
       "c",
       "a\\u2000b\\u200Ac"},  // en quad, hair space
      {"1\xE2\x80\xAF"
       "000\xE2\x81\x9F\xE3\x80\x80",
       "1\\u202F000\\u205F\\u3000"},
      {"\xE1\x9A\x80", "\\u1680"},  // ogham space mark
      {"\xCC\x81"
       "a",
       "\\u0301a"},                                               // a mark first
      {"a\xCC\x81", "a\xCC\x81"},                                 // a mark on its letter stays
      {"\n\xCC\x81", "\\n\\u0301"},                               // after an escape
      {"\"\xCC\x81", "\\\"\\u0301"},                              // after the escaped quote mark
      {"\xE2\x80\x8B\xCC\x81\xCC\x82", "\\u200B\\u0301\\u0302"},  // marks after marks
      {"\xFF\xD2\x89", "\\xFF\\u0489"},                           // after a byte of no UTF-8
      {"\xC2\xA0\xE2\x83\x9D", "\\u00A0\\u20DD"},                 // after an escaped space
      {"e\xCC\x81\xCC\x82", "e\xCC\x81\xCC\x82"},                 // two marks on a letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapedText(c.text), c.shown);
    EXPECT_EQ(QuotedText(c.text), "\"" + std::string(c.shown) + "\"");
  }
  // Whole messages and paths: the same, but for the quote and the backslash, which are text a
  // mark sits on.
  EXPECT_EQ(EscapedControls("\xCC\x81"
                            "a\xC2\xA0\"\xCC\x81"),
            "\\u0301a\\u00A0\"\xCC\x81");
}

TEST(MessageText, OutsideTextIsCutToABoundedLengthButNeverInACharacter) {
  const std::string longText(10'000'000, 'x');
  EXPECT_EQ(EscapedText(longText), std::string(Vireonix::kMaxQuotedBytes, 'x') + "...");
  EXPECT_EQ(QuotedText(longText, 5), "\"xxxxx...\"");
  EXPECT_EQ(EscapedText(std::string(Vireonix::kMaxQuotedBytes, 'x')),
            std::string(Vireonix::kMaxQuotedBytes, 'x'));
  // A two-byte character across the bound is left out whole.
  EXPECT_EQ(EscapedText("abc\xC2\xB5", 4), "abc...");
  EXPECT_EQ(EscapedText("abc\xC2\xB5", 5), "abc\xC2\xB5");
  // A byte that starts no character counts as one.
  EXPECT_EQ(EscapedText("ab\xFF\xFF", 3), "ab\\xFF...");
  // Paths and whole messages are never cut.
  EXPECT_EQ(EscapedControls(longText).size(), longText.size());
}

// An option's echo: a mark first in any field of the option's syntax is shown by its code, as it
// is first in a quoted text; one on a character of a field stays.
TEST(MessageText, AnOptionsEchoShowsAMarkFirstInAFieldByItsCode) {
  const std::string acute = "\xCC\x81", ring = "\xCC\x8A";
  for (const char separator : std::string("=,:|^[(-")) {
    for (const auto& [mark, code] : {std::pair{acute, "\\u0301"}, std::pair{ring, "\\u030A"}}) {
      SCOPED_TRACE(std::string(1, separator) + code);
      const std::string s(1, separator);
      EXPECT_EQ(EscapedOption("5.33" + s + mark + "mL"), "5.33" + s + code + "mL");
      EXPECT_EQ(EscapedOption(mark + "x"), code + std::string("x"));
      EXPECT_EQ(EscapedOption("a" + mark + s + "b"), "a" + mark + s + "b");
      // The same text quoted whole keeps the mark on the separator: it is a character of it.
      EXPECT_EQ(EscapedText("5.33" + s + mark + "mL"), "5.33" + s + mark + "mL");
    }
  }
  EXPECT_EQ(EscapedOption("1.2=\x1B[2J"), "1.2=\\u001B[2J");
}

TEST(MessageText, CountsTakeTheirNounsSingularForOne) {
  EXPECT_EQ(Counted(0, "sample"), "0 samples");
  EXPECT_EQ(Counted(1, "sample"), "1 sample");
  EXPECT_EQ(Counted(2, "statement"), "2 statements");
  EXPECT_EQ(Counted(1, "statement"), "1 statement");
  EXPECT_EQ(Counted(-1, "loop"), "-1 loops");
  EXPECT_EQ(Counted(3, "child", "children"), "3 children");
  EXPECT_EQ(Counted(1, "child", "children"), "1 child");
}

}  // namespace

}  // namespace message_text_test
