// The standard routines over an enumerator of the tests' own that keeps every rule or breaks one:
// a correct enumerator passes every routine, and each fault fails the check meant for it with its
// exact text.
#include "testsuite/unittesthelperlib/teststandardroutines.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_services.h"
#include "testsuite/test_host.h"
#include "testsuite/unittesthelperlib/tests/fixture_calculation.h"

namespace {

using Fixture::Fault;

// Enough for 19 events, at ticks 1000 to 19000.
constexpr LONG kTicks = 20000;

// A host with the fixture class registered.
struct FixtureHost {
  // As a member, the host is built before the constructor body registers the class.
  TestSuite::TestHost host;
  FixtureHost() {
    GetHostServiceProvider()->RegisterClassObject(Fixture::FixtureClass());
    // The log is shared by the whole process, so entries of an earlier test are dropped.
    Fixture::FixtureLog() = {};
  }
};

// Fault 2 with arg 4 gives the formula "StdFixture(ch1, 2, 4)". Copying char by char into UTF-16
// is right only because the text is plain ASCII.
EnumTestConfig ConfigFor(Fault fault, int arg = 0, LONG ticks = kTicks) {
  const std::string text = "StdFixture(ch1, " + std::to_string(static_cast<int>(fault)) + ", " +
                           std::to_string(arg) + ")";
  return MakeEnumTestConfig(u"sin(t)", std::u16string(text.begin(), text.end()), ticks);
}

// The failure text of a routine, or "" when it passed.
std::string FailureOf(const std::function<void()>& routine) {
  // Only a routine's own failure is turned into text; another exception passes through and fails
  // the test by itself.
  try {
    routine();
  } catch (const UnitTestException& failure) {
    return failure.what();
  }
  return "";
}

// "teststandardroutines.cpp, Line N [expression]" and ", [message]" when there is one.
std::string Failure(const std::string& expression, const std::string& message = "") {
  return "teststandardroutines.cpp, Line N [" + expression + "]" +
         (message.empty() ? "" : ", [" + message + "]");
}
std::string WithoutLine(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(, Line [0-9]+ \[)"), ", Line N [");
}

using Routine = std::function<void(const EnumTestConfig&)>;
// With false BounceTest creates an enumerator for each jump; kBounce2 keeps one for all jumps.
const Routine kBounce = [](const EnumTestConfig& c) {
  stdtests::BounceTest<QorEventBase, stdtests::QorEventBasehelper>(c, false);
};
const Routine kBounce2 = [](const EnumTestConfig& c) {
  stdtests::BounceTest<QorEventBase, stdtests::QorEventBasehelper>(c, true);
};
// 16 is the event size in bytes, from which the routine works out its buffer; it must match the
// events the fixture writes.
const Routine kOffline = [](const EnumTestConfig& c) { stdtests::TestNextOffline(c, 16); };
const Routine kOnline = [](const EnumTestConfig& c) { stdtests::TestNextOnline(c, 16); };
const Routine kCompare = [](const EnumTestConfig& c) {
  stdtests::OnlineOfflineComparison<QorEventBase, stdtests::QorEventBasehelper>(c);
};
const Routine kFind = [](const EnumTestConfig& c) {
  stdtests::TestFind<QorEventBase, stdtests::QorEventBasehelper>(c);
};
const Routine kSetSources = [](const EnumTestConfig& c) {
  stdtests::TestSetSources<QorEventBase, stdtests::QorEventBasehelper>(c);
};

TEST(StandardRoutines, ACorrectEnumeratorPassesAllSeven) {
  FixtureHost host;
  const EnumTestConfig config = ConfigFor(Fixture::kNone);
  for (const Routine& routine :
       {kBounce, kBounce2, kOffline, kOnline, kCompare, kFind, kSetSources})
    EXPECT_EQ(FailureOf([&] { routine(config); }), "");
}

TEST(StandardRoutines, TheOfflineRoutineNeedsMoreThanTwoHundredTicks) {
  FixtureHost host;
  // The limit is strict: 200 ticks are refused and 201 are accepted.
  EXPECT_EQ(WithoutLine(FailureOf([] { kOffline(ConfigFor(Fixture::kNone, 0, 200)); })),
            Failure("config.mNumSamplesToTest > 200"));
  EXPECT_EQ(WithoutLine(FailureOf([] { kOnline(ConfigFor(Fixture::kNone, 0, 200)); })),
            Failure("config.mNumSamplesToTest > 200"));
  // 201 ticks: the enumerator starts at 201 / 3 and is asked up to 10 ticks before the end.
  Fixture::FixtureLog() = {};
  EXPECT_EQ(FailureOf([] { kOffline(ConfigFor(Fixture::kNone, 0, 201)); }), "");
  ASSERT_FALSE(Fixture::FixtureLog().positions.empty());
  EXPECT_EQ(Fixture::FixtureLog().positions.back(), 67);
  ASSERT_FALSE(Fixture::FixtureLog().endTicks.empty());
  EXPECT_EQ(Fixture::FixtureLog().endTicks.front(), 191);
}

struct FaultCase {
  const char* name;
  Fault fault;
  int arg;
  Routine routine;
  std::string expected;  // the failure without its line number; "" passes
};

// One test is made per FaultCase row, so a failure names the row.
class StandardRoutineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StandardRoutineFaults, FailTheirCheckWithItsText) {
  const FaultCase& c = GetParam();
  FixtureHost host;
  EXPECT_EQ(WithoutLine(FailureOf([&] { c.routine(ConfigFor(c.fault, c.arg)); })), c.expected);
}

// Each row pairs a fault with a routine and the outcome expected of it. The two kRepeatRecordEnd
// rows bracket a limit: three answers at the record's length are let through, the fourth fails.
// 16999 is the last tick of the 17000 that TestSetSources writes, so kPositionOneShort takes
// effect there. In the ExtraEventOnline row tick 500 comes first online, where the finished record
// has 1000.
INSTANTIATE_TEST_SUITE_P(
    Faults, StandardRoutineFaults,
    ::testing::Values(
        FaultCase{"OkWithRecordEndOffline", Fixture::kOkAtEnd, 0, kOffline,
                  Failure("hr == S_FALSE",
                          "Enumerators should return S_FALSE when out of data and not filling.")},
        FaultCase{"FourAnswersAtTheRecordEnd", Fixture::kRepeatRecordEnd, 4, kOffline,
                  Failure("preventinfiniteloop<4",
                          "Enumerator isn't returning kRecordEndOffset at end of record")},
        FaultCase{"ThreeAnswersAtTheRecordEndPass", Fixture::kRepeatRecordEnd, 3, kOffline, ""},
        FaultCase{
            "BeyondTheEndTick", Fixture::kBeyondEndTick, 0, kOffline,
            Failure("nut<=endTick || nut==kRecordEndOffset", "Bad nextUnexaminedTick from Next.")},
        FaultCase{"FalseWithoutRecordEndOnline", Fixture::kFalseWithoutEnd, 0, kOnline,
                  Failure("hr==S_OK || nut==kRecordEndOffset",
                          "S_FALSE and kRecordEndOffset must go together.")},
        FaultCase{"BeyondTheTicksWrittenOnline", Fixture::kBeyondWritten, 0, kOnline,
                  Failure("nut==kRecordEndOffset || nut <= itot",
                          "NextUnusedTick returned by Next is bad.")},
        FaultCase{"ExtraEventOnline", Fixture::kExtraOnline, 0, kCompare,
                  Failure("EventHelper::same(buf[i],vec[ndx+i])",
                          "Event #0 differs between online and offline ([500, 500] vs [1000, "
                          "1000]).")},
        FaultCase{"WrongForwardFind", Fixture::kWrongForwardFind, 0, kFind,
                  Failure("nPos == pos1", "Find fails to find known event going forwards.")},
        FaultCase{"SetSourcesOneShort", Fixture::kPositionOneShort, 16999, kSetSources,
                  Failure("posok",
                          "Incorrect position after SetSources (16998 instead of 16999 "
                          "in record with 17000 ticks).")},
        FaultCase{"NoEventsBounce", Fixture::kNoEvents, 0, kBounce, Failure("nn>0")},
        FaultCase{
            "NoEventsCompare", Fixture::kNoEvents, 0, kCompare,
            Failure("vec.size()>0", "OnlineOffline Comparison needs some events to work with.")},
        FaultCase{"NoEventsFind", Fixture::kNoEvents, 0, kFind,
                  Failure("vec.size() > 2",
                          "EventEnumTestFind Comparison needs > 2 events to work with.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StandardRoutines, SkippingTheFirstEventAfterAJumpFailsTheBounceWithBothTicks) {
  FixtureHost host;
  for (const Routine& routine : {kBounce, kBounce2}) {
    const std::string text =
        WithoutLine(FailureOf([&] { routine(ConfigFor(Fixture::kSkipAfterJump)); }));
    // The jump is random, so the two ticks cannot be fixed in the expected text; the pattern
    // captures them and only their distance is checked.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        text, m,
        std::regex(
            R"(teststandardroutines\.cpp, Line N \[tp1 == tp2\], \[Bounce gave different result! Peak was at ([0-9]+), but bouncing put it at ([0-9]+)\.\])")))
        << text;
    // m[1] is the known event and m[2] the one found after the jump, which lies one period later
    // because the first was left out.
    EXPECT_EQ(std::stol(m[2]) - std::stol(m[1]), Fixture::kPeriod);
  }
}

TEST(StandardRoutines, AFormulaTheHostRefusesFailsEveryRoutineAtTheCreation) {
  FixtureHost host;
  const EnumTestConfig config = MakeEnumTestConfig(u"sin(t)", u"NoSuchFunction(ch1, 1, 2)", kTicks);
  // These six name their getter edg; TestSetSources names it edg1 and so has its own text below.
  for (const Routine& routine : {kBounce, kBounce2, kOffline, kOnline, kCompare, kFind}) {
    EXPECT_EQ(WithoutLine(FailureOf([&] { routine(config); })),
              Failure("edg.CreateEnum(config.mEnumID, config.mArithString)"));
  }
  EXPECT_EQ(WithoutLine(FailureOf([&] { kSetSources(config); })),
            Failure("edg1.CreateEnum(config.mEnumID, config.mArithString)"));
}

TEST(StandardRoutines, AFillingDocumentIsReadOnlyUpToTheTicksWritten) {
  FixtureHost host;
  EnumTestConfig config = ConfigFor(Fixture::kNone);
  config.mFilling = true;
  // Nothing is built for the SetSources test; the online routine asks each Next only up to the
  // ticks written so far (100 at a time); the offline routine skips the end-of-data rules.
  EXPECT_EQ(FailureOf([&] { kSetSources(config); }), "");
  // The log is still empty because the routine returns before it makes a document.
  EXPECT_TRUE(Fixture::FixtureLog().positions.empty());
  EXPECT_EQ(FailureOf([&] { kOnline(config); }), "");
  // This refers to the live log, so the checks on it must come before the offline runs below,
  // whose end tick of 19990 is no multiple of 100.
  const std::vector<LONG>& asked = Fixture::FixtureLog().endTicks;
  // 20000 ticks in blocks of 100 need at least 200 calls.
  ASSERT_GE(asked.size(), static_cast<size_t>(kTicks / 100));
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i] % 100, 0) << i;
  EXPECT_EQ(asked.front(), 100);
  EXPECT_GE(asked.back(), kTicks);
  // The routine reads on until a call returns no event, which may add one block more after the
  // last tick.
  EXPECT_LE(asked.back(), kTicks + 100);
  // The same fault fails on a finished record and passes once mFilling is set, which shows that
  // the rule is skipped and not just met.
  EXPECT_NE(FailureOf([&] { kOffline(ConfigFor(Fixture::kOkAtEnd)); }), "");
  config = ConfigFor(Fixture::kOkAtEnd);
  config.mFilling = true;
  EXPECT_EQ(FailureOf([&] { kOffline(config); }), "");
}

TEST(StandardRoutines, TickPositionPacksTheRecordAboveTheTick) {
  // The record fills the upper 32 bits and the tick the lower: record 2, tick 5 is 8589934597.
  EXPECT_EQ(TickPosition(2, 5), (2ull << 32) | 5u);
  // The largest tick must leave the record bits at 0.
  EXPECT_EQ(TickPosition(0, 0x7FFFFFFF), 0x7FFFFFFFull);
}

}  // namespace
