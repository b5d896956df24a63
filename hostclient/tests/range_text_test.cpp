// Tests of ReadRectText and NearlyEqual.
#include "hostclient/range_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"
#include "hostclient/nearly_equal.h"

namespace {

struct NearlyEqualCase {
  const char* name;
  double a, b;
  bool expected;
};

class NearlyEqualTest : public ::testing::TestWithParam<NearlyEqualCase> {};

// Both argument orders must give the same answer, so the tolerance cannot depend on which value
// comes first.
TEST_P(NearlyEqualTest, MatchesTheTolerance) {
  const NearlyEqualCase& c = GetParam();
  EXPECT_EQ(NearlyEqual(c.a, c.b), c.expected);
  EXPECT_EQ(NearlyEqual(c.b, c.a), c.expected);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cases bracket two limits: near zero an absolute one between 1e-40 and 1e-20, elsewhere a
// relative one between 5e-14 and 1e-12. At 1e20 the accepted difference is about 5e6. Equal
// infinities need care because their difference is NaN, which fails every tolerance test.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearlyEqualTest,
    ::testing::Values(NearlyEqualCase{"ZeroAndTiny", 0, 1e-40, true},
                      NearlyEqualCase{"ZeroAndSmallButNotTiny", 0, 1e-20, false},
                      NearlyEqualCase{"RelativeDifferenceBelowLimit", 1, 1 + 1e-14, true},
                      NearlyEqualCase{"RelativeDifferenceAboveLimit", 1, 1 + 1e-12, false},
                      NearlyEqualCase{"LargeValuesRelative", 1e20, 1e20 * (1 + 5e-14), true},
                      NearlyEqualCase{"OppositeSigns", -1, 1, false},
                      NearlyEqualCase{"TwoNaNs", kNaN, kNaN, false},
                      NearlyEqualCase{"NaNAndNumber", kNaN, 1, false},
                      NearlyEqualCase{"EqualInfinities", INFINITY, INFINITY, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
  const char* name;
  const char16_t* text;
  RangeTextRecord expected;
};

class ReadRectTextTest : public ::testing::TestWithParam<RangeCase> {};

// The text gives the record before the tick, while the First fields hold ticks and the Second
// fields records: "1 200" yields startSecond 1 and startFirst 200.
TEST_P(ReadRectTextTest, ReadsRecordThenTick) {
  const RangeCase& c = GetParam();
  Qor::basic_istrstream in(c.text);
  // Fixes the decimal point for inputs such as "0.5", whatever the global locale is.
  in.imbue(Qor::ClassicLocale());
  RangeTextRecord r;
  ReadRectText(in, r);
  EXPECT_EQ(r.startFirst, c.expected.startFirst);
  EXPECT_EQ(r.startSecond, c.expected.startSecond);
  EXPECT_EQ(r.endFirst, c.expected.endFirst);
  EXPECT_EQ(r.endSecond, c.expected.endSecond);
}

// Serves both as the open end of a range and as the ceiling for numbers too large for 32 bits.
constexpr std::int32_t kMax = 2147483647;

INSTANTIATE_TEST_SUITE_P(Cases, ReadRectTextTest,
                         ::testing::Values(
                             // start record 1, start tick 200, end record 3, end tick 4000
                             RangeCase{"FourNumbers", u"1 200 3 4000", {200, 1, 4000, 3}},
                             RangeCase{"TwoNumbersLeaveTheEndOpen", u"2 10", {10, 2, kMax, kMax}},
                             RangeCase{"NegativeNumbers", u"-1 -2 -3 -4", {0, 0, kMax, kMax}},
                             RangeCase{"RoundsHalfAwayFromZero", u"0.5 1.5 2.49 3.5", {2, 1, 4, 2}},
                             RangeCase{"Saturates", u"1e12 5e9 0 1e300", {kMax, kMax, kMax, 0}},
                             RangeCase{"MalformedTextStopsReading", u"4 x 7 8", {0, 4, kMax, kMax}},
                             RangeCase{"EmptyText", u"", {0, 0, kMax, kMax}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
