// Tests of SI prefixes, prefixed units and rationals.
#include "foundation/prefixed_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// Checks the SI prefix functions, the PrefixedUnit class built on prefix letters, and the
// conversion of numbers to reduced fractions. Scale and factor run in opposite directions:
// SiPrefixScale of milli is 1000, the count of milliunits in one unit, while PrefixFactor of milli
// is 0.001. An unknown letter gives scale 0 but exponent 0 and factor 1. The rational tests cover
// exact reduction first, then approximation within 32-bit limits.
TEST(SiPrefixTest, ExponentsOfLettersOutsideTheTableAreZero) {
  for (char16_t c : {u'K', u'h', u'd', u'c', u'\0'}) EXPECT_EQ(SiPrefixExponent(c), 0) << int(c);
  EXPECT_EQ(SiPrefixExponent(u'\u00B5'), -6);
  EXPECT_EQ(SiPrefixExponent(u'u'), -6);
  EXPECT_EQ(SiPrefixExponent(u'G'), 9);
}

TEST(SiPrefixTest, ScalesAreExactDecimalConstants) {
  EXPECT_EQ(SiPrefixScale(0), 1.0);
  // A no-break space counts as "no prefix", like 0, and scales by 1. An ordinary space is an
  // unknown letter and gives 0.
  EXPECT_EQ(SiPrefixScale(u'\u00A0'), 1.0);
  EXPECT_EQ(SiPrefixScale(u'K'), 0.0);
  EXPECT_EQ(SiPrefixScale(u'7'), 0.0);
  EXPECT_EQ(SiPrefixScale(u' '), 0.0);
  EXPECT_EQ(SiPrefixScale(u'm'), 1000.0);
  EXPECT_EQ(SiPrefixScale(u'n'), 1e9);
  EXPECT_EQ(SiPrefixScale(u'k'), 1e-3);
  EXPECT_EQ(SiPrefixScale(u'E'), 1e-18);
}

TEST(PrefixedUnitTest, MilliLitre) {
  PrefixedUnit ml(u"L", u'm');
  EXPECT_EQ(ml.ToString(), u"mL");
  EXPECT_DOUBLE_EQ(ml.PrefixFactor(), 0.001);
  EXPECT_EQ(ml.PrefixCode(), 7);
  // Code 6 is one step below milli and stores the micro sign U+00B5, not the letter u.
  ml.SetPrefixFromCode(6);
  EXPECT_EQ(ml.ToString(), u"\u00B5L");
  // Equality compares the prefix letters themselves, so the two spellings of micro differ although
  // both have exponent -6.
  EXPECT_FALSE(ml == PrefixedUnit(u"L", u'u'));
  EXPECT_TRUE(ml == PrefixedUnit(u"L", u'\u00B5'));
}

TEST(PrefixedUnitTest, CodesOutsideTheTableClearThePrefix) {
  for (int code : {1, 8, 12, 0}) {
    PrefixedUnit u(u"S", u'k');
    u.SetPrefixFromCode(code);
    EXPECT_EQ(u.Prefix(), 0) << code;
    // Code 1 means "no prefix". The value 0 checked below is different: it is given for T, P and
    // E, which are valid prefixes without a code.
    EXPECT_EQ(u.PrefixCode(), 1);
    EXPECT_EQ(u.ToString(), u"S");
  }
  for (char16_t c : {u'T', u'P', u'E'}) EXPECT_EQ(PrefixedUnit(u"V", c).PrefixCode(), 0);
  EXPECT_EQ(PrefixedUnit(u"V", u'K').PrefixFactor(), 1.0);
}

// The factor of every prefix is the decimal constant 10^exponent itself, not a quotient that can
// miss it by a unit in the last place (1 / 1e-9 is not 1e9).
TEST(PrefixedUnitTest, PrefixFactorsAreExactPowersOfTen) {
  const std::pair<char16_t, double> factors[] = {
      {u'E', 1e18},  {u'P', 1e15},  {u'T', 1e12},  {u'G', 1e9},       {u'M', 1e6},
      {u'k', 1e3},   {u'm', 1e-3},  {u'u', 1e-6},  {u'\u00B5', 1e-6}, {u'n', 1e-9},
      {u'p', 1e-12}, {u'f', 1e-15}, {u'a', 1e-18}, {0, 1.0}};
  for (const auto& [letter, factor] : factors) {
    EXPECT_EQ(PrefixedUnit(u"V", letter).PrefixFactor(), factor) << static_cast<int>(letter);
    EXPECT_EQ(SiPrefixExponent(letter) == 0 ? 1.0 : std::pow(10.0, SiPrefixExponent(letter)),
              factor)
        << static_cast<int>(letter);
  }
}

TEST(PrefixedUnitTest, CreateUnitNameWithoutTheHostGivesNull) {
  IUnitName* name = nullptr;
  // S_FALSE passes a SUCCEEDED test, so a caller has to check the pointer as well before using it.
  EXPECT_EQ(PrefixedUnit(u"L", u'm').CreateUnitName(&name), S_FALSE);
  EXPECT_EQ(name, nullptr);
}

TEST(RationalTest, MakeRationalReducesAndNormalisesTheSign) {
  // The common divisor 2 reduces 6/-4 to 3/-2, and the sign then moves to the numerator, giving
  // -3/2. Denominators stay positive, and zero becomes 0/1.
  const Qor::Rational r = MakeRational(6, -4);
  EXPECT_EQ(r.numerator, -3);
  EXPECT_EQ(r.denominator, 2);
  const Qor::Rational zero = MakeRational(0, -5);
  EXPECT_EQ(zero.numerator, 0);
  EXPECT_EQ(zero.denominator, 1);
  try {
    MakeRational(1, 0);
    FAIL();
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "bad rational: zero denominator");
  }
}

struct ApproxCase {
  const char* name;
  double x;
  std::int32_t numerator, denominator;
};

class ApproximateRationalTest : public ::testing::TestWithParam<ApproxCase> {};

TEST_P(ApproximateRationalTest, GivesTheConvergent) {
  std::int32_t n = 0, d = 0;
  ApproximateRational(GetParam().x, &n, &d);
  EXPECT_EQ(n, GetParam().numerator);
  EXPECT_EQ(d, GetParam().denominator);
}

// The double nearest to one third is not exactly 1/3, yet the result is 1/3: the expansion stops
// once the remainder is negligible.
INSTANTIATE_TEST_SUITE_P(Cases, ApproximateRationalTest,
                         ::testing::Values(ApproxCase{"Half", 0.5, 1, 2},
                                           ApproxCase{"NegativeNineQuarters", -2.25, -9, 4},
                                           ApproxCase{"Integer", 3, 3, 1},
                                           ApproxCase{"Zero", 0, 0, 1},
                                           ApproxCase{"OneThird", 1.0 / 3.0, 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApproximateRationalTest, PiStaysWithinBoundsAndIsClose) {
  std::int32_t n = 0, d = 0;
  ApproximateRational(std::numbers::pi, &n, &d);
  EXPECT_GT(d, 0);
  EXPECT_LT(n, 0x7ffffffe);
  EXPECT_LT(d, 0x7ffffffe);
  // Adjacent doubles near pi are about 4.4e-16 apart, so the fraction may be off by only about two
  // of them.
  EXPECT_NEAR(static_cast<double>(n) / d, std::numbers::pi, 1e-15);
  // Beyond the limit the integer part is held at the largest numerator allowed.
  for (double x : {3e9, -3e9, 2147483646.0, 2147483647.5, 1e300, -1e300,
                   std::numeric_limits<double>::infinity()}) {
    ApproximateRational(x, &n, &d);
    // Both parts stay below 0x7ffffffe, which is 2147483646, so 2147483645 is the largest
    // numerator. The input 2147483646.0 is therefore already held back.
    EXPECT_EQ(n, x > 0 ? 2147483645 : -2147483645) << x;
    EXPECT_EQ(d, 1) << x;
  }
  // NaN gives 0/1, so the denominator remains usable for division.
  ApproximateRational(std::numeric_limits<double>::quiet_NaN(), &n, &d);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d, 1);
  // Inputs at the edges: 2147483645.5 has the largest allowed integer part and leaves no room for
  // its fraction, and 5e-324 is so small that its reciprocal overflows to infinity.
  for (double x : {1e9, 2.0e9, 2147483645.5, 1e-9, 5e-324, 123456.789, 0.999999999}) {
    ApproximateRational(x, &n, &d);
    // Widened first, because the absolute value of the lowest 32-bit integer does not fit in 32
    // bits.
    EXPECT_LT(std::abs(static_cast<long long>(n)), 0x7ffffffe) << x;
    EXPECT_LT(d, 0x7ffffffe) << x;
    EXPECT_GT(d, 0) << x;
  }
}

}  // namespace
