// Tests of the string stream buffer, placeholder formatting, the fixed-text reader and
// FormatNumberText.
#include "foundation/string_streams.h"

#include <gtest/gtest.h>

#include <iomanip>

#include "foundation/wide_facets.h"

namespace {

using Qor::String;

// Formats `format` with the given text arguments.
template <typename... Args>
std::u16string Format(const char16_t* format, const Args&... args) {
  // The fold below inserts the arguments from left to right, so the first fills %1 and the second
  // %2.
  Qor::OFormatStringStream f{String(format)};
  (f << ... << args);
  return f.GetString().ToStdString();
}

TEST(FormatStreamTest, SubstitutesNumbersAndReordersArguments) {
  Qor::OFormatStringStream f{String(u"%1 of %2")};
  f << 3 << 7;
  EXPECT_EQ(f.GetString(), u"3 of 7");
  EXPECT_EQ(Format(u"%2 before %1", u"a", u"b"), u"b before a");
}

TEST(FormatStreamTest, TooFewArgumentsWriteNothing) {
  Qor::OFormatStringStream f{String(u"%1 of %2")};
  // One argument for two placeholders gives empty text, not a partial "3 of ".
  f << 3;
  EXPECT_EQ(f.GetString(), u"");
}

TEST(FormatStreamTest, SkippedNumberConsumesItsArgument) {
  // %2 is absent, yet "x" still counts as the second argument and is dropped, so %3 gets "2".
  EXPECT_EQ(Format(u"Known volume = %1 uL%3", u"5", u"x", u"2"), u"Known volume = 5 uL2");
}

TEST(FormatStreamTest, RepeatedPlaceholderGetsItsArgumentAtEveryOccurrence) {
  EXPECT_EQ(Format(u"%1 and %1", u"z"), u"z and z");
  EXPECT_EQ(Format(u"%2-%1-%2", u"a", u"b"), u"b-a-b");
}

TEST(FormatStreamTest, SurplusArgumentsAreIgnored) {
  EXPECT_EQ(Format(u"<%1>", u"a", u"b", u"c"), u"<a>");
}

struct LiteralCase {
  const char* name;
  const char16_t* format;
  const char16_t* expected;  // with the single argument "x"
};

class FormatLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(FormatLiteralTest, WritesTheExpectedText) {
  EXPECT_EQ(Format(GetParam().format, u"x"), GetParam().expected);
}

// Doubled percent signs are reduced only if the format holds a placeholder: "100%% of %1" loses
// one, "100%% done" keeps both. In the backslash case the stored text is %1\2: the backslash ends
// the number, so the 2 is plain text and not part of %12.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLiteralTest,
    ::testing::Values(LiteralCase{"EscapedPercentBeforePlaceholder", u"100%% of %1", u"100% of x"},
                      LiteralCase{"NoPlaceholderIsWrittenAsStored", u"100%% done", u"100%% done"},
                      LiteralCase{"BackslashLetsADigitFollow", u"%1\\2", u"x2"},
                      LiteralCase{"ZeroStaysLiteral", u"%0 %1", u"%0 x"},
                      LiteralCase{"PercentWithoutNumberStaysLiteral", u"% x %1", u"% x x"},
                      LiteralCase{"NumberAbove20StaysLiteral", u"%21 %1", u"%21 x"},
                      LiteralCase{"EscapesAfterLastPlaceholder", u"%1 is 50%%", u"x is 50%"},
                      LiteralCase{"BlanksBeforeTheNumberAreAccepted", u"[% 1]", u"[x]"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit of 20 counts occurrences, not distinct numbers: all 21 here are %1, and the last is
// written as it stands although its argument is known.
TEST(FormatStreamTest, TwentyFirstOccurrenceStaysLiteral) {
  std::u16string format;
  for (int i = 0; i < 21; ++i) format += u"%1.";
  std::u16string expected;
  for (int i = 0; i < 20; ++i) expected += u"a.";
  expected += u"%1.";
  EXPECT_EQ(Format(format.c_str(), u"a"), expected);
}

TEST(FormatStreamTest, ArgumentsUseTheArgumentStreamsFormatting) {
  Qor::OFormatStringStream f{String(u"%1|%2")};
  f.Args() << std::setprecision(3);
  // std::fixed uses up no placeholder, so 12 still fills %2. Precision 3 turns 2.5 into 2.500 and
  // leaves the integer alone.
  f << std::fixed << 2.5 << 12;
  EXPECT_EQ(f.GetString(), u"2.500|12");
}

TEST(StringStreamTest, TakingTheStringTwiceGivesOneContinuousText) {
  Qor::OStringStream os;
  os << u"abc";
  const String first = os.GetString();
  os << u"def" << 42;
  const String second = os.GetString();
  EXPECT_EQ(first, u"abc");
  EXPECT_EQ(second, u"abcdef42");
  // 3 + 3 + 2 characters: the first GetString() leaves no terminator between the parts.
  EXPECT_EQ(second.Length(), 8u);
}

TEST(StringStreamTest, GrowsPastManyDoublings) {
  Qor::OStringStream os;
  std::u16string expected;
  // The text reaches 3890 characters: 2890 digits and 1000 commas.
  for (int i = 0; i < 1000; ++i) {
    os << i << u',';
    expected += std::u16string(String::ToWide(std::to_string(i).c_str()).View()) + u",";
  }
  EXPECT_EQ(os.GetString().ToStdString(), expected);
}

TEST(StringStreamTest, WritesNumbersWithoutDigitGroupingInTheClassicLocale) {
  Qor::OStringStream os;
  os.imbue(Qor::ClassicLocale());
  os << 1234567 << u' ' << 0.25 << u' ' << true;
  EXPECT_EQ(os.GetString(), u"1234567 0.25 1");
}

TEST(StringStreamTest, PositionQueryAndSeekWithinTheWrittenText) {
  Qor::OStringStream os;
  os << u"hello";
  EXPECT_EQ(static_cast<long>(os.tellp()), 5);
  // Writing E at index 1 moves the put position to 2, which cuts off "llo" without any explicit
  // truncation.
  os.seekp(1);
  os << u"E";
  // The text ends at the put position.
  EXPECT_EQ(os.GetString(), u"hE");
  // The put position is 2, so the target would be -98. A seek before the start is refused with -1.
  EXPECT_EQ(static_cast<long>(os.Buffer().pubseekoff(-100, std::ios_base::cur, std::ios_base::out)),
            -1);
}

TEST(StringStreamTest, ReadsBackWhatWasWritten) {
  Qor::StringStreamBuf buf;
  std::basic_iostream<char16_t> io(&buf);
  // The standard library guarantees number facets only for char and wchar_t, so this char16_t
  // stream needs a locale that carries them before it can parse an int.
  io.imbue(Qor::ClassicLocale());
  io << u"12 34";
  int a = 0, b = 0;
  io >> a >> b;
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
}

TEST(IStrStreamTest, ReadsTheTextInPlaceAndSeeksWithinIt) {
  const char16_t* text = u"7 2.5 word";
  Qor::basic_istrstream in(text);
  int i = 0;
  double d = 0;
  in >> i >> d;
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 2.5);
  in.seekg(0, std::ios_base::end);
  // The end is at 1 + 1 + 3 + 1 + 4 = 10, the length of the text without its terminator.
  EXPECT_EQ(static_cast<long>(in.tellg()), 10);
  in.seekg(2);
  EXPECT_EQ(in.get(), u'2');
  EXPECT_TRUE(in.unget());
  // 10, the end itself, is a valid position; 11 is the first one past it and sets the fail state.
  in.seekg(11);
  EXPECT_TRUE(in.fail());
}

TEST(IStrStreamTest, NullTextReportsEndOfFile) {
  Qor::basic_istrstream in(nullptr);
  EXPECT_EQ(in.get(), std::char_traits<char16_t>::eof());
  EXPECT_TRUE(in.eof());
}

TEST(WriteNarrowTextTest, ConvertsUtf8AndIgnoresNull) {
  Qor::OStringStream os;
  // The two bytes C2 B5 are one character in UTF-8, so the result has two characters. L is no hex
  // digit, so it ends the escape before it.
  Qor::WriteNarrowText(os, "\xC2\xB5L");
  Qor::WriteNarrowText(os, nullptr);
  EXPECT_EQ(os.GetString(), u"\u00B5L");
}

struct NumberCase {
  const char* name;
  double x;
  unsigned precision;
  int flags;
  const char16_t* expected;
};

class FormatNumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumberTextTest, TrimsRedundantZeros) {
  const NumberCase& c = GetParam();
  // Starts with text so that the comparison also shows it is replaced, not appended to.
  std::u16string out = u"unchanged";
  ASSERT_TRUE(Qor::FormatNumberText(c.x, out, c.precision, c.flags));
  EXPECT_EQ(out, c.expected);
}

// Zeros are trimmed only after the decimal point: 1000.00 becomes 1000, not 1. In scientific form
// 1.500e+05 also loses the plus sign and the leading zero of the exponent, giving 1.5e5, but an
// exponent of zero stays whole, as in 1.5e+00.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNumberTextTest,
    ::testing::Values(NumberCase{"FixedHalf", 2.5, 15, 0, u"2.5"},
                      NumberCase{"FixedInteger", 100, 15, 0, u"100"},
                      NumberCase{"FixedKeepsIntegerZeros", 1000.0, 2, -2, u"1000"},
                      NumberCase{"ScientificPositiveExponent", 150000, 3, 3, u"1.5e5"},
                      NumberCase{"ScientificNegativeExponent", 0.000015, 3, 3, u"1.5e-5"},
                      NumberCase{"ScientificWholeMantissa", 2e10, 3, 3, u"2e10"},
                      NumberCase{"ScientificZeroExponentStays", 1.5, 3, 3, u"1.5e+00"},
                      NumberCase{"GeneralNotation", 0.125, 6, 1, u"0.125"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
