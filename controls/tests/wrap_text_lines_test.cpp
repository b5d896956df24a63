// WrapTextLines: a table of texts with their exact re-flowed output.
#include "controls/wrap_text_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QorControls::WrapTextLines;

std::u16string Run(char16_t c, size_t n) { return std::u16string(n, c); }
const std::u16string kEnd = u"\r\n";

struct WrapCase {
  const char* name;
  std::u16string text, expected;
};

class WrapTextLinesTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextLinesTest, GivesTheExpectedLines) {
  EXPECT_EQ(WrapTextLines(GetParam().text), GetParam().expected);
}

// GCC 12 at -O3 warns falsely of overlapping copies inside the cases' string concatenations
// (GCC bug 105329, fixed in GCC 13); the texts read best as written.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTextLinesTest,
    ::testing::Values(
        WrapCase{"EmptyGivesBlankAndLineFeed", u"", u" \n"},
        WrapCase{"OneBlankGivesBlankAndLineFeed", u" ", u" \n"},
        WrapCase{"FiftySevenCharactersAreOneLine", Run(u'a', 57), Run(u'a', 57) + kEnd},
        WrapCase{"BreakAfterTheBlankAtIndexForty", Run(u'a', 40) + u" " + Run(u'b', 17),
                 Run(u'a', 40) + u" " + kEnd + Run(u'b', 17) + kEnd},
        WrapCase{"RunOfBlanksAtABreakBecomesOne", Run(u'a', 40) + u"    " + Run(u'b', 20),
                 Run(u'a', 40) + u" " + kEnd + Run(u'b', 20) + kEnd},
        WrapCase{"RunOfBlanksInsideAShortLineBecomesOne", u"end   systolic", u"end systolic\r\n"},
        WrapCase{"LeadingBlanksAreDropped", u"  \tvolume", u"volume\r\n"},
        WrapCase{"BreakAfterTheLastComma", Run(u'a', 30) + u"," + Run(u'b', 10) + u"," + Run(u'c', 30),
                 Run(u'a', 30) + u"," + Run(u'b', 10) + u"," + kEnd + Run(u'c', 30) + kEnd},
        // The blank at 5 is the only place to break: the comma lies inside quotes.
        WrapCase{"CommaInsideQuotesIsNoBreak",
                 Run(u'a', 5) + u" \"" + Run(u'b', 20) + u"," + Run(u'c', 40) + u"\"",
                 Run(u'a', 5) + u" " + kEnd + u"\"" + Run(u'b', 20) + u"," + Run(u'c', 36) +
                     kEnd + Run(u'c', 4) + u"\"" + kEnd},
        // The first line ends inside quotes, so the blank after the b's is no break either.
        WrapCase{"LineBrokenInsideQuotesContinuesInsideQuotes",
                 u"\"" + Run(u'a', 57) + Run(u'b', 10) + u" " + Run(u'c', 50) + u"\" " +
                     Run(u'd', 5),
                 u"\"" + Run(u'a', 57) + kEnd + Run(u'b', 10) + u" " + Run(u'c', 47) + kEnd +
                     Run(u'c', 3) + u"\" " + Run(u'd', 5) + kEnd},
        WrapCase{"CarriageReturnLineFeedAndBothEndLines", u"ab\rcd\nef\r\ngh",
                 u"ab\r\ncd\r\nef\r\ngh\r\n"},
        WrapCase{"EmptyLineInTheMiddleIsKept", u"a\n\nb", u"a\r\n\r\nb\r\n"},
        WrapCase{"SeventyCharacterWordSplitsAfterFiftyEight", Run(u'w', 70),
                 Run(u'w', 58) + kEnd + Run(u'w', 12) + kEnd}),
    [](const auto& info) { return std::string(info.param.name); });
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

}  // namespace
