// Tests of LocaleInfo (settings, messages, the stream locale) and the date and time reading facet.
#include "foundation/locale_info.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iomanip>

#include "foundation/string_streams.h"
#include "foundation/tests/host_strings.h"
#include "foundation/wide_facets.h"
#include "platform/win/kernel/locale_record.h"

namespace {

using Qor::LocaleInfo;
using Qor::String;

// Checks how LocaleInfo reads regional settings, reports unusable ones and installs a stream
// locale, and how the time_get facet parses years, dates and times. The settings tests put a
// LocaleRecord in place first and then construct LocaleInfo, since the messages and the
// installation happen during construction. Messages go to a sink that records them in the globals
// below, which the fixture prepares and detaches around each test. The facet tests need no
// fixture: they parse a text directly into a cleared std::tm.
int g_shown = 0;
String g_lastText, g_lastCaption;

class LocaleInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::RegisterHostStrings();
    // Only the count is reset between tests. The last text and caption survive from earlier tests,
    // so they mean something only once g_shown has been checked.
    g_shown = 0;
    LocaleInfo::SetMessageSink([](const String& text, const String& caption) {
      ++g_shown;
      g_lastText = text;
      g_lastCaption = caption;
    });
  }
  void TearDown() override { LocaleInfo::SetMessageSink(nullptr); }
};

TEST_F(LocaleInfoTest, EnglishSettingsGiveNoMessage) {
  ScopedLocaleRecord english{LocaleRecord{}};
  const LocaleInfo info(false);
  EXPECT_EQ(std::u16string(info.DecimalSeparator()), u".");
  EXPECT_STREQ(info.DecimalSeparatorNarrow(), ".");
  EXPECT_EQ(std::u16string(info.ListSeparator()), u",");
  EXPECT_EQ(std::u16string(info.DateSeparator()), u"/");
  EXPECT_EQ(std::u16string(info.AmDesignator()), u"AM");
  EXPECT_FALSE(info.Clock24());
  EXPECT_EQ(info.TimeFormat(), u"h:mm:ss tt");
  EXPECT_EQ(info.ShortDateFormat(), u"M/d/yyyy");
  EXPECT_TRUE(info.Warning().IsEmpty());
  EXPECT_EQ(g_shown, 0);
}

TEST_F(LocaleInfoTest, ListSeparatorEqualToTheDecimalSeparatorIsReportedOnce) {
  LocaleRecord r;
  r.decimalSeparator = u",";
  r.thousandsSeparator = u".";
  r.listSeparator = u",";
  r.dateSeparator = u".";
  ScopedLocaleRecord german{r};
  const LocaleInfo info(false);
  // The decimal and list separators are both a comma, which is the clash reported. The thousands
  // and date separators are both a dot, and that pair gives no message, so the count stays at one.
  EXPECT_EQ(info.Warning(), u"The list separator equals the decimal separator.");
  EXPECT_EQ(g_shown, 1);
  // The caption is host string 20007 with its TRELL placeholder replaced.
  EXPECT_EQ(g_lastCaption, u"Vireonix regional settings");
}

TEST_F(LocaleInfoTest, TwoCharacterDecimalSeparatorNamesItsCodes) {
  LocaleRecord r;
  r.decimalSeparator = u"::";
  ScopedLocaleRecord odd{r};
  const LocaleInfo info(false);
  // The %2 part lists the separator's units in hex with a space before each: a colon is 3a, so two
  // colons give " 3a 3a" and the bracket is followed by a space.
  EXPECT_EQ(info.Warning(), u"The decimal separator '::' ( 3a 3a) is not supported.");
}

TEST_F(LocaleInfoTest, UnreadableSettingsAreReportedAndLeaveFieldsEmpty) {
  LocaleRecord r;
  r.readable = false;
  ScopedLocaleRecord broken{r};
  // Installation is requested here, yet unreadable settings prevent it: the object is still
  // constructed, with empty fields and one message.
  const LocaleInfo info(true);
  EXPECT_EQ(info.Warning(), u"The regional settings could not be read.");
  EXPECT_EQ(std::u16string(info.ListSeparator()), u"");
  EXPECT_FALSE(info.LocaleInstalled());
  EXPECT_EQ(g_shown, 1);
}

TEST_F(LocaleInfoTest, NothingIsInstalledWhenTheNumericLocaleWasChanged) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
  ScopedLocaleRecord english{LocaleRecord{}};
  const LocaleInfo info(true);
  // Puts the C numeric locale back before the checks, so that later tests start from "C" whatever
  // the outcome here.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_FALSE(info.LocaleInstalled());
  EXPECT_EQ(std::u16string(info.DecimalSeparator()), u".");
  EXPECT_EQ(g_shown, 0);
}

TEST_F(LocaleInfoTest, InstalledStreamLocaleNeverGroupsDigitsAndKeepsTheCLocale) {
  LocaleRecord r;
  r.decimalSeparator = u",";
  r.thousandsSeparator = u".";
  r.listSeparator = u";";
  ScopedLocaleRecord german{r};
  // LocaleInfo(true) replaces the process-wide stream locale, so the previous one is kept and
  // restored after the inner block has ended the LocaleInfo object.
  const std::locale previous = std::locale::global(std::locale::classic());
  {
    const LocaleInfo info(true);
    ASSERT_TRUE(info.LocaleInstalled());
    Qor::OStringStream os;  // takes the global stream locale
    os << std::fixed << std::setprecision(1) << 1234567.5 << u' ' << 2000000;
    // The decimal comma comes from the settings, but the dot set as thousands separator is not
    // inserted: 2000000 is not written as 2.000.000.
    EXPECT_EQ(os.GetString(), u"1234567,5 2000000");
    // The global C++ locale changes while the C library's numeric locale stays "C", so functions
    // such as strtod still expect a decimal point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    Qor::OStringStream neutral;
    neutral.imbue(Qor::ClassicLocale());
    neutral << 0.5;
    EXPECT_EQ(neutral.GetString(), u"0.5");
    Qor::Automation::ClassicOStringStream automation;  // classic whatever the global locale
    automation << 0.5 << u' ' << 2000000;
    EXPECT_EQ(automation.GetString(), u"0.5 2000000");
  }
  std::locale::global(previous);
}

struct YearCase {
  const char16_t* text;
  int year;  // -1: fails
};

// 0 and 34 land in the 2000s and 35 in the 1900s. 135 counts from 1900 and gives 2035, 1999 is
// taken as written, and 1850 is refused.
TEST(TimeGetTest, YearRule) {
  const Qor::time_get facet(Qor::time_get::kMonthDayYear, u'/', u'.');
  for (const YearCase& c : {YearCase{u"34", 2034}, YearCase{u"35", 1935}, YearCase{u"135", 2035},
                            YearCase{u"0", 2000}, YearCase{u"1850", -1}, YearCase{u"1999", 1999}}) {
    std::tm t{};
    const char16_t* p = c.text;
    const char16_t* end = p + std::char_traits<char16_t>::length(p);
    const bool ok = facet.GetYear(p, end, t);
    // A char16_t text cannot be streamed into the message, so a failing case is identified by the
    // length of its text.
    EXPECT_EQ(ok, c.year >= 0) << std::u16string(c.text).size();
    if (ok) {
      EXPECT_EQ(t.tm_year + 1900, c.year);
    }
  }
}

struct DateCase {
  const char* name;
  Qor::time_get::DateOrder order;
  const char16_t* text;
  int year, month, day;  // year -1: fails
};

class DateReadTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateReadTest, ReadsFieldsInTheSettingsOrder) {
  const DateCase& c = GetParam();
  // The facet is built with a dot as date separator for every case, yet slashes are accepted too,
  // while the hyphens in 2021-03-04 make the read fail.
  const Qor::time_get facet(c.order, u'.', u',');
  std::tm t{};
  const char16_t* p = c.text;
  const char16_t* end = p + std::char_traits<char16_t>::length(p);
  const bool ok = facet.GetDate(p, end, t);
  ASSERT_EQ(ok, c.year >= 0);
  if (ok) {
    EXPECT_EQ(t.tm_year + 1900, c.year);
    EXPECT_EQ(t.tm_mon + 1, c.month);
    EXPECT_EQ(t.tm_mday, c.day);
  }
}

// A month name is recognised even where the order expects another field: "March 5, 2021" is read
// under day-month-year, and "2021 Mar 5" under year-day-month.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateReadTest,
    ::testing::Values(
        DateCase{"MonthDayYear", Qor::time_get::kMonthDayYear, u"12/25/2020", 2020, 12, 25},
        DateCase{"DayMonthYearWithDots", Qor::time_get::kDayMonthYear, u"25.12.20", 2020, 12, 25},
        DateCase{"YearMonthDay", Qor::time_get::kYearMonthDay, u"2021-03-04", -1, 0, 0},
        DateCase{"YearMonthDaySlashes", Qor::time_get::kYearMonthDay, u"2021/3/4", 2021, 3, 4},
        DateCase{"MonthNameFirst", Qor::time_get::kDayMonthYear, u"March 5, 2021", 2021, 3, 5},
        DateCase{"YearDayMonthWithName", Qor::time_get::kYearDayMonth, u"2021 Mar 5", 2021, 3, 5},
        DateCase{"MonthOutOfRange", Qor::time_get::kMonthDayYear, u"13/1/2020", -1, 0, 0},
        DateCase{"MissingThirdField", Qor::time_get::kMonthDayYear, u"1/2", -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeGetTest, TimeReading) {
  const Qor::time_get facet(Qor::time_get::kMonthDayYear, u'/', u'.');
  // The day of the month is set before reading because GetTime consults it: with day 0 the hours
  // may exceed 23, as in 100:30:00, while with day 1 the same text fails.
  auto read = [&](const char16_t* text, int mday, std::tm& t) {
    t = std::tm{};
    t.tm_mday = mday;
    const char16_t* p = text;
    return facet.GetTime(p, p + std::char_traits<char16_t>::length(p), t);
  };
  std::tm t;
  ASSERT_TRUE(read(u"100:30:00", 0, t));
  EXPECT_EQ(t.tm_hour, 100);
  EXPECT_EQ(t.tm_min, 30);
  EXPECT_FALSE(read(u"100:30:00", 1, t));
  EXPECT_FALSE(read(u"24:30", 0, t));   // at the end of the text hours above 23 fail
  ASSERT_TRUE(read(u"10:30.5", 1, t));  // minutes and seconds
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_min, 10);
  EXPECT_EQ(t.tm_sec, 30);
  ASSERT_TRUE(read(u"7:05:09", 1, t));
  EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, 7 * 3600 + 5 * 60 + 9);
  EXPECT_FALSE(read(u"7:60:00", 1, t));
}

}  // namespace
