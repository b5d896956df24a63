// Numbers in edit boxes (reading and writing in the process's stream locale) and prefix factors.
#include "document/edit_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "foundation/locale_info.h"
#include "hostclient/nearly_equal.h"
#include "platform/win/kernel/locale_record.h"

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
constexpr std::uint64_t kEmptyBits = 0x7FF8700000000000ull;
constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;

std::u16string Text(double v) { return std::u16string(Cardyx::FormatDoubleForEdit(v).View()); }

TEST(ParseDoubleTextTest, TrimsAndReadsTheWholeText) {
  EXPECT_EQ(Cardyx::ParseDoubleText(u" 3.5 "), 3.5);
  // Blanks only: a tab or a line end around the number is no blank.
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"\t-0.25\r\n")), kInvalidBits);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"1\t")), kInvalidBits);
  // Text after the number makes the whole text no number, never its leading part.
  for (const char16_t* text : {u"12abc", u"100 mmHg", u"1e2x", u"1,5", u"10abc ", u"3.5.", u"1 2"})
    EXPECT_EQ(Bits(Cardyx::ParseDoubleText(text)), kInvalidBits)
        << std::string(text, text + std::char_traits<char16_t>::length(text));
  EXPECT_EQ(Cardyx::ParseDoubleText(u"1e-3"), 0.001);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"")), kEmptyBits);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"   ")), kEmptyBits);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"abc")), kInvalidBits);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"- 3")), kInvalidBits);
}

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

// Long texts (a box holds up to 32,766 characters and is read on every keystroke): plain decimal
// numbers, numbers beyond the largest double (1.8e308), and long texts that are no plain number.
TEST(ParseDoubleTextTest, ReadsLongTexts) {
  struct Case {
    std::u16string text;
    double value;  // NaN: InvalidNumber
  };
  const double invalid = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {Repeat(u'1', 400), invalid},
      {u"-" + Repeat(u'1', 400), invalid},
      {Repeat(u'9', 32766), invalid},
      {u"1" + Repeat(u'0', 308), 1e308},
      {u"1" + Repeat(u'0', 309), invalid},
      {u"-1" + Repeat(u'0', 308), -1e308},
      {Repeat(u'0', 400) + u"1", 1.0},  // leading zeros are not significant
      {Repeat(u'0', 100) + u"12.5", 12.5},
      {u"-" + Repeat(u'0', 100) + u"7", -7.0},
      {u"+" + Repeat(u'0', 80) + u".25", 0.25},
      {u"0." + Repeat(u'0', 98) + u"5", 5e-99},
      {u"3" + Repeat(u'0', 80) + u".", 3e80},
      {u" 2" + Repeat(u'0', 80) + u" ", 2e80},
      {u" 2" + Repeat(u'0', 80) + u"\t", invalid},
      // Not plain: the stream's reading, of the whole text.
      {u"5" + Repeat(u'0', 69) + u"abc", invalid},
      {u"1" + Repeat(u'0', 79) + u"e-70", 1e9},
      {u"1" + Repeat(u'0', 70) + u".5.5", invalid},
      {u"1" + Repeat(u'0', 400) + u"e-400", 1.0},
      {Repeat(u'.', 100), invalid},
      {u"x" + Repeat(u'1', 100), invalid},
  };
  for (const Case& c : cases) {
    const double read = Cardyx::ParseDoubleText(c.text);
    if (std::isnan(c.value))
      EXPECT_EQ(Bits(read), kInvalidBits) << c.text.size() << " units";
    else
      EXPECT_EQ(read, c.value) << c.text.size() << " units";
  }
}

// A long text of ones with one unit that is no digit at some place is no number (the ones before
// it are not taken); taken for a digit, the unit would make a plain number of every unit (beyond
// the largest double for 400 units, about 1.1e69 for 70). The units lie just outside the
// digits or hold a digit in their low byte, at each place of the first two groups of eight and of
// the last units, which the check takes four and one at a time.
TEST(ParseDoubleTextTest, LongTextsStopAtTheFirstUnitThatIsNoDigit) {
  const char16_t others[] = {u'/', u':', char16_t{0x0130}, char16_t{0x8039}, char16_t{0xFF10}};
  for (const std::size_t length : {std::size_t{400}, std::size_t{70}})
    for (std::size_t place = 1; place + 1 < length; ++place) {
      if (place > 15 && (length != 70 || place < 60)) continue;
      for (const char16_t other : others) {
        const std::u16string text =
            Repeat(u'1', place) + other + Repeat(u'1', length - place - 1);
        EXPECT_EQ(Bits(Cardyx::ParseDoubleText(text)), kInvalidBits)
            << "unit " << static_cast<int>(other) << " at " << place << " of " << length;
      }
    }
}

TEST(FormatDoubleForEditTest, NotationAndPrecisionByMagnitude) {
  struct Case {
    double value;
    const char16_t* text;
  };
  const Case cases[] = {
      {0.5, u"0.5"},         {12.3456, u"12.346"},  {12345.6, u"12346"},
      {123456, u"1.235e5"},  {0.001234, u"1.234e-3"}, {1e-40, u"0"},
      {-1e-40, u"0"},        {0, u"0"},             {9999.96, u"10000"},
      {99999.4, u"99999"},   {100000, u"1e5"},      {-2.5, u"-2.5"},
      {0.01, u"0.01"},       {10, u"10"},           {1.5e10, u"1.5e10"},
      {2.346e12, u"2.35e12"}, {3.21e150, u"3.2e150"},
      {std::numeric_limits<double>::infinity(), u"inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.value;
}

// The user's locale with a decimal comma, installed as the process's stream locale for one test.
class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocaleRecord comma;
    comma.decimalSeparator = u",";
    comma.thousandsSeparator = u".";
    comma.listSeparator = u";";
    scoped_.emplace(comma);
    previous_ = std::locale::global(std::locale::classic());
    info_.emplace(true);  // installs the user's punctuation as the stream locale
    ASSERT_TRUE(info_->LocaleInstalled());
  }
  void TearDown() override {
    info_.reset();
    std::locale::global(previous_);
    scoped_.reset();
  }
  std::optional<ScopedLocaleRecord> scoped_;
  std::optional<Qor::LocaleInfo> info_;
  std::locale previous_;
};

TEST_F(CommaLocaleTest, ReadsAndWritesTheDecimalComma) {
  EXPECT_EQ(Cardyx::ParseDoubleText(u"1,5"), 1.5);
  EXPECT_EQ(Cardyx::ParseDoubleText(u" 2,25 "), 2.25);
  // Long texts: the comma is the point; a point makes the text no number.
  EXPECT_EQ(Cardyx::ParseDoubleText(u"1" + std::u16string(70, u'0') + u",5"), 1e70);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"2" + std::u16string(70, u'0') + u".5")), kInvalidBits);
  EXPECT_EQ(Bits(Cardyx::ParseDoubleText(u"1.5")), kInvalidBits);
  EXPECT_EQ(Cardyx::ParseDoubleText(u"0," + std::u16string(70, u'0') + u"25"), 2.5e-71);
  EXPECT_EQ(Text(1.5), u"1,5");
  EXPECT_EQ(Text(0.001234), u"1,234e-3");
  EXPECT_EQ(Text(123456), u"1,235e5");
}

TEST(PrefixFactorTest, HostCodes) {
  const struct {
    int code;
    double factor;
  } rows[] = {{2, 1e-18}, {3, 1e-15}, {4, 1e-12}, {5, 1e-9}, {6, 1e-6}, {7, 1e-3},
              {9, 1e3},   {10, 1e6},  {11, 1e9},  {8, 1},    {1, 1},    {0, 1},
              {12, 1},    {-1, 1}};
  for (const auto& r : rows)
    EXPECT_TRUE(NearlyEqual(Cardyx::GetUnitPrefixFactor(r.code), r.factor)) << r.code;
  EXPECT_EQ(Cardyx::GetUnitPrefixFactor(8), 1.0);
  EXPECT_EQ(Cardyx::GetUnitPrefixFactor(1), 1.0);
  EXPECT_EQ(Cardyx::GetUnitPrefixFactor(0), 1.0);
}

TEST(PrefixFactorTest, PrefixedValuesAndRatios) {
  // 0.005 S in base units shown in µS: 5000.
  const Cardyx::PrefixedValue shown = Cardyx::ConvertPrefixedRatio({0.005, 1, 1}, 6, 8);
  EXPECT_TRUE(NearlyEqual(shown.value, 5000)) << shown.value;
  EXPECT_TRUE(NearlyEqual(shown.numeratorFactor, 1e-6));
  EXPECT_EQ(shown.denominatorFactor, 1.0);
  // mmHg per mL (numerator factor 1, denominator 1e-3) into mmHg per µL: 2 mmHg/mL = 0.002.
  const Cardyx::PrefixedValue ratio = Cardyx::MakePrefixedValue(
      2.0, PrefixedUnit(u"mmHg", 0), PrefixedUnit(u"L", u'm'));
  EXPECT_EQ(ratio.numeratorFactor, 1.0);
  EXPECT_TRUE(NearlyEqual(ratio.denominatorFactor, 1e-3));
  EXPECT_TRUE(NearlyEqual(Cardyx::ConvertPrefixedRatio(ratio, 1, 6).value, 0.002));
  // NaNs pass through bit for bit.
  for (std::uint64_t bits : {kEmptyBits, kInvalidBits}) {
    const Cardyx::PrefixedValue nan =
        Cardyx::ConvertPrefixedRatio({std::bit_cast<double>(bits), 1e-3, 1e-6}, 6, 7);
    EXPECT_EQ(Bits(nan.value), bits);
    EXPECT_TRUE(NearlyEqual(nan.numeratorFactor, 1e-6));
  }
}

}  // namespace
