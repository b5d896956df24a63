// Time values, their text and the tick spacing, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/kernel/locale_record.h"
#include "tracedraw/time_axis.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace time_axis_test {

namespace {

using namespace TrellDraw;

// A US English locale with a 12-hour clock, read privately (the process locale stays alone).
struct Locales : ::testing::Test {
  Qor::LocaleInfo Make(bool clock24) {
    LocaleRecord record;
    record.clock24 = clock24 ? 1 : 0;
    record.pmDesignator = u"PM";
    ScopedLocaleRecord scoped(record);
    return Qor::LocaleInfo(false);
  }
};

TEST_F(Locales, RoundingIntoTheNextMinuteKeepsTheCarry) {
  const Qor::LocaleInfo locale = Make(true);
  TimeValue v;
  v.Set(kTimeSinceRecordStart, {}, 59.9999996, false, locale);
  EXPECT_EQ(v.minutes, 1);
  EXPECT_EQ(v.hours, 0);
  EXPECT_EQ(v.seconds, 0.0);
  EXPECT_NEAR(v.carry, 0.0000004, 1e-12);
  EXPECT_NEAR(v.Total(), 59.9999996, 1e-12);
  // A later value that does not round clears the carry, so the total is exact again.
  v.Normalise(30.0);
  EXPECT_EQ(v.carry, 0.0);
  EXPECT_EQ(v.Total(), 30.0);
  // Adding takes the carry out first.
  v.Normalise(59.9999996);
  v.Add(0.5);
  EXPECT_NEAR(v.Total(), 60.4999996, 1e-9);
  EXPECT_EQ(v.minutes, 1);
  EXPECT_EQ(v.carry, 0.0);
  // A negative value crosses zero.
  v.Normalise(-1.5);
  EXPECT_TRUE(v.negative);
  v.Add(3.0);
  EXPECT_FALSE(v.negative);
  EXPECT_DOUBLE_EQ(v.Total(), 1.5);
}

TEST_F(Locales, TimeOfDayAndElapsedTexts) {
  const Qor::LocaleInfo twelve = Make(false);
  TimeValue day;
  day.Set(kTimeOfDay, {0, 13 * 3600 + 5 * 60, 0}, 7.5, false, twelve);
  EXPECT_EQ(day.formatFlags, kFormat12Hour);
  EXPECT_TRUE(TimeValueText(day, twelve) == u"1:05:07.5 PM");
  TimeValue elapsed;
  elapsed.Set(kTimeSinceRecordStart, {}, 13 * 3600 + 5 * 60 + 7.5, false, twelve);
  EXPECT_TRUE(TimeValueText(elapsed, twelve) == u"13:05:07.5");
  // Midnight on a 12-hour clock reads 12; the morning designator is AM.
  day.Set(kTimeOfDay, {0, 0, 0}, 30.0, false, twelve);
  EXPECT_TRUE(TimeValueText(day, twelve) == u"12:00:30 AM");
}

TEST_F(Locales, ElapsedTextsDropWhatIsZero) {
  const Qor::LocaleInfo locale = Make(true);
  struct Case {
    double seconds;
    std::uint32_t extra;
    const char16_t* text;
  };
  const Case cases[] = {
      {7.0, 0, u"7"},
      {67.5, 0, u"1:07.5"},
      {67.5, kFormatUnitLetters, u"1m07.5s"},
      {3600 + 62.25, kFormatUnitLetters, u"1h01m02.25s"},
      {7.0, kFormatUnitSuffix, u"7 s"},
      {67.5, kFormatUnitSuffix, u"1:07.5"},
      {7.25, kFormatKeepZeros, u"7.250000"},
      {67.5, kFormatFixed, u"0:01:07.5"},
  };
  for (const Case& c : cases) {
    TimeValue v;
    v.Set(kTimeSinceRecordStart, {}, c.seconds, false, locale);
    const std::u16string text = FormatTimeText(v, v.formatFlags | c.extra, locale);
    EXPECT_TRUE(text == c.text) << c.seconds << " " << std::string(text.begin(), text.end());
  }
}

TEST_F(Locales, MillisecondsSecondsOnlyAndUniversalSuffixes) {
  const Qor::LocaleInfo locale = Make(true);
  TimeValue ms;
  ms.Set(kTimeSinceRecordStart | kTimeMilliseconds, {}, 0.0125, false, locale);
  EXPECT_TRUE(FormatTimeText(ms, ms.formatFlags | kFormatUnitSuffix, locale) == u"12.5 ms");
  TimeValue only;
  only.Set(kTimeSinceRecordStart | kTimeSecondsOnly, {}, 125.5, false, locale);
  EXPECT_TRUE(FormatTimeText(only, only.formatFlags | kFormatUnitSuffix, locale) == u"125.5 s");
  TimeValue ut;
  ut.Set(kTimeOfDay | kTimeUniversal, {0, 3600, 86400}, 0.0, false, locale);
  EXPECT_EQ(ut.formatFlags, 0u);  // no 12-hour clock for universal time
  EXPECT_TRUE(FormatTimeText(ut, kFormatHoursMod24 | kFormatUtSuffix, locale) == u"1:00:00 UT");
  // Since the first record: the record's offset is added.
  TimeValue first;
  first.Set(kTimeSinceFirstRecord, {100.0, 0, 0}, 2.0, false, locale);
  EXPECT_DOUBLE_EQ(first.Total(), 102.0);
  EXPECT_DOUBLE_EQ(first.ReferenceTime({100.0, 0, 0}), 100.0);
}

TEST(TickSpacing, MajorsAndMinorsFromTheSecondsPerPixel) {
  struct Case {
    double p;
    double majorSeconds;
    int minors;
    double minorPixels;
  };
  const Case cases[] = {
      {0.001, 0.05, 5, 10.0},
      {0.1, 5.0, 5, 10.0},
      {10.0, 300.0, 5, 6.0},
      {100.0, 3600.0, 6, 6.0},
  };
  for (const Case& c : cases) {
    TickLayout layout;
    ComputeTickSpacing(c.p, 1.0, 0, &layout);
    EXPECT_EQ(layout.minorsPerMajor, c.minors) << c.p;
    EXPECT_NEAR(layout.pixelsPerMinor, c.minorPixels, 1e-9) << c.p;
    EXPECT_EQ(layout.majorsPerLabel, 1) << c.p;
    EXPECT_NEAR(layout.labelInterval, c.majorSeconds, 1e-9) << c.p;
  }
  // A label 120 px wide over majors of 50 px needs three majors per label.
  TickLayout wide;
  ComputeTickSpacing(0.001, 1.0, 120, &wide);
  EXPECT_EQ(wide.majorsPerLabel, 3);
  EXPECT_NEAR(wide.labelInterval, 0.15, 1e-12);
}

TEST_F(Locales, LabelsFallOnMultiplesOfTheInterval) {
  const Qor::LocaleInfo locale = Make(true);
  TickLayout layout;
  ComputeTickSpacing(0.001, 1.0, 0, &layout);  // majors 0.05 s = 50 px, minors 10 px
  // The left edge 0.012 s into the record: the first label at 0.05 s, x 50; 4 minors before it.
  LayOutLabels(&layout, 0.012, {}, 0.001, 1, locale);
  EXPECT_NEAR(layout.firstLabelTime, 0.05, 1e-12);
  EXPECT_NEAR(layout.firstLabelX, 50.0, 1e-9);
  EXPECT_EQ(layout.minorsBeforeLabel, 4);
  EXPECT_NEAR(layout.firstMinorX, 10.0, 1e-9);
  // Ticks from the left edge: minors at 10, 20, 30, 40, the labelled major at 50, then a
  // labelled major every 50 px.
  std::vector<std::u16string> labels;
  int majors = 0;
  for (int i = 0; i < 11; ++i) {
    bool major = false;
    const std::u16string text = NextTick(&layout, &major, locale);
    if (major) ++majors;
    if (!text.empty()) labels.push_back(text);
    EXPECT_EQ(major, i == 4 || i == 9) << i;
  }
  EXPECT_EQ(majors, 2);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(labels[0] == u"0.05");
  EXPECT_TRUE(labels[1] == u"0.1");
}

// Labels of n characters 6 px wide each: the interval is the smallest grouping of majors at which
// the widest label of the whole record, with the room asked for, fits between two labels.
TEST_F(Locales, TheLabelIntervalFitsTheWidestLabelOfTheRecord) {
  const Qor::LocaleInfo locale = Make(true);
  const auto sixEach = [](const std::u16string& text) { return 6.0 * text.size(); };
  struct Case {
    const char* name;
    double p;        // seconds per pixel: the majors of ComputeTickSpacing
    double seconds;  // the record's length
    double room;
    int majors;
  };
  const Case cases[] = {
      // Majors 5 s = 20 px. "30" 12 px + 6: one major.
      {"30 s, room 6", 0.25, 30, 6, 1},
      // "3:20" 24 px + 6 = 30 > 20: every second major (10 s = 40 px), though "0" and "5" fit.
      {"200 s, room 6", 0.25, 200, 6, 2},
      {"200 s, room 12", 0.25, 200, 12, 2},
      // "1:59:55" 42 px + 12 = 54: 5 s majors group by 4 (20 s = 80 px), not by 5.
      {"2 h", 0.25, 7200, 12, 4},
      // Shorter than one major: one label at most, whatever its width.
      {"4 s", 0.25, 4, 100, 1},
      // Majors 0.05 s = 50 px. "2.95" 24 + 12 fits; "1:00.95" 42 + 12 does not, although the
      // record's last label "1:01" would (its widest lie before its end).
      {"3 s in 0.05 s", 0.001, 3, 12, 1},
      {"61 s in 0.05 s", 0.001, 61, 12, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickLayout layout;
    ComputeTickSpacing(c.p, 1.0, 0, &layout);
    EXPECT_EQ(LabelMajors(layout, {}, c.seconds, sixEach, c.room, locale), c.majors);
  }
  // Laid out with two majors per label: labels every 10 s from the first multiple on.
  TickLayout layout;
  ComputeTickSpacing(0.25, 1.0, 0, &layout);
  LayOutLabels(&layout, 63.0, {}, 0.25, 2, locale);
  EXPECT_NEAR(layout.labelInterval, 10.0, 1e-12);
  EXPECT_NEAR(layout.firstLabelTime, 70.0, 1e-12);
  EXPECT_NEAR(layout.firstLabelX, 280.0, 1e-9);
  EXPECT_EQ(layout.minorsBeforeLabel, 7);  // 7 s at 1 s a minor
}

// The widest label of a record: at its end for elapsed times; a time of day on a 12-hour clock
// is widest in the middle of a record from 8 a.m. to 2 p.m. ("12:59:55 PM").
TEST_F(Locales, TheWidestLabelIsLookedForOverTheWholeRecord) {
  const auto sixEach = [](const std::u16string& text) { return 6.0 * text.size(); };
  const Qor::LocaleInfo twentyFour = Make(true);
  EXPECT_DOUBLE_EQ(WidestLabel(kTimeSinceRecordStart, {}, 200, 5, sixEach, twentyFour), 24.0);
  // Since the first record: a record starting 3595 s after it reads "59:55" to "1:03:15".
  EXPECT_DOUBLE_EQ(WidestLabel(kTimeSinceFirstRecord, {3595, 0, 0}, 200, 5, sixEach, twentyFour),
                   42.0);
  const Qor::LocaleInfo twelve = Make(false);
  const double eightToTwo =
      WidestLabel(kTimeOfDay, {0, 8 * 3600.0, 0}, 6 * 3600.0, 5, sixEach, twelve);
  EXPECT_DOUBLE_EQ(eightToTwo, 6.0 * (std::u16string(u"12:59:55 ").size() + 2));
  // Times past 2^53 s (a stored offset read as 1e17 s): the labels' indexes no longer step by
  // one; the search still ends, with a width.
  EXPECT_GT(WidestLabel(kTimeSinceFirstRecord, {1e17, 0, 0}, 100, 1, sixEach, twentyFour), 0.0);
  // On a 24-hour clock the same record is widest at its end ("14:00:00").
  EXPECT_DOUBLE_EQ(WidestLabel(kTimeOfDay, {0, 8 * 3600.0, 0}, 6 * 3600.0, 5, sixEach, twentyFour),
                   48.0);
}

}  // namespace

}  // namespace time_axis_test
