/*
 * Checks the statistics worked out for a curve whose parameters are already known: the Student's t
 * quantile, standard errors, 95 % intervals, SSE, r² and degrees of freedom. The tests hand
 * parameters straight to the functions, so no fitting runs here. Straight lines give values that
 * can be worked by hand, while the sine, Glantz and quartic models bring in a singular moment
 * matrix and other parameter counts. Refused cases matter as much as successes, because several
 * outputs are still read after a call has returned false.
 */
#include "analysis/extlib/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ExtLib::FitConfidenceIntervals;
using ExtLib::StudentT975;

// A straight line f = a + b x, whose least-squares statistics have closed forms.
class LineFunc final : public ExtLib::FunctionBase {
 public:
  int GetParamCount() const override { return 2; }
  void InitialEstimate(std::span<const double>, std::span<const double>,
                       std::vector<double>& p) const override {
    p.assign({0.0, 1.0});
  }
  double Value(double x, std::span<const double> p) const override { return p[0] + p[1] * x; }
  void Partials(double x, std::span<const double>, std::vector<double>& g) const override {
    // The order follows p: ∂f/∂a = 1, then ∂f/∂b = x. Neither depends on p, so a line's moment
    // matrix is set by the abscissas alone; for x = 0..3 it is [[4, 6], [6, 14]].
    g.assign({1.0, x});
  }
};

struct QuantileCase {
  // Becomes part of the generated test name, so GoogleTest needs it unique within the suite and
  // free of spaces and punctuation.
  const char* name;
  double nu;
  double t;  // from printed tables of Student's t
};

class StudentTTest : public ::testing::TestWithParam<QuantileCase> {};

TEST_P(StudentTTest, MatchesTables) {
  const QuantileCase& c = GetParam();
  // The tolerance is relative, because the quantile grows steeply as ν falls: about 1.3e-8 is
  // allowed at ν = 1 but only 2e-9 at ν = 30.
  EXPECT_NEAR(StudentT975(c.nu), c.t, 1e-9 * c.t);
}

INSTANTIATE_TEST_SUITE_P(Quantiles, StudentTTest,
                         ::testing::Values(QuantileCase{"One", 1, 12.706204736174698},
                                           QuantileCase{"Two", 2, 4.302652729749464},
                                           QuantileCase{"Ten", 10, 2.228138851986274},
                                           QuantileCase{"Thirty", 30, 2.042272456301238}),
                         [](const auto& info) { return std::string(info.param.name); });

// With ν = 0 there is no t distribution to take a quantile from, so NaN is the answer rather than
// zero or infinity.
TEST(StudentT, NoDegreesOfFreedomIsNaN) { EXPECT_TRUE(std::isnan(StudentT975(0))); }

struct IntervalCase {
  const char* name;
  std::vector<double> x, y, params;
  // Hand-computed from the ordinary least-squares formulas (see the cases below).
  int dof;
  // The 0.975 quantile for dof leaves 2.5 % in each tail, so estimate ± t · se is a two-sided 95 %
  // interval.
  double sse, rSquared, seA, seB, t;
};

class IntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalTest, MatchHandComputedLeastSquares) {
  const IntervalCase& c = GetParam();
  std::vector<double> se, lo, hi;
  double sse = 0, r2 = 0, s = 0;
  int dof = 0;
  // An assertion rather than an expectation: the lines below index se, lo and hi, which must have
  // been filled first.
  ASSERT_TRUE(FitConfidenceIntervals(c.x, c.y, c.params, se, lo, hi, sse, r2, s, dof, LineFunc()));
  EXPECT_EQ(dof, c.dof);
  EXPECT_NEAR(sse, c.sse, 1e-12);
  EXPECT_NEAR(r2, c.rSquared, 1e-12);
  // The residual standard deviation divides by the degrees of freedom, not by the number of
  // points: sqrt(2.7 / 2) ≈ 1.162 for FourPoints.
  EXPECT_NEAR(s, std::sqrt(c.sse / c.dof), 1e-12);
  EXPECT_NEAR(se[0], c.seA, 1e-12);
  EXPECT_NEAR(se[1], c.seB, 1e-12);
  // For FourPoints the half width is 4.3027 · 0.5196 ≈ 2.2357, giving a slope interval of about
  // −1.1357 to 3.3357. The bounds get a looser tolerance than the standard errors because they
  // also carry the error of the computed quantile.
  EXPECT_NEAR(lo[1], c.params[1] - c.t * c.seB, 1e-9);
  EXPECT_NEAR(hi[1], c.params[1] + c.t * c.seB, 1e-9);
  EXPECT_NEAR(hi[0], c.params[0] + c.t * c.seA, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Lines, IntervalTest,
                         ::testing::Values(
                             // x = 0..3, y = 1 3 2 5: x̄ = 1.5, Sxx = 5, a = b = 1.1, residuals −0.1
                             // 0.8 −1.3 0.6, SSE = 2.7, SST = 8.75, s² = 1.35; se(b) =
                             // sqrt(1.35/5), se(a) = sqrt(1.35·(1/4 + 2.25/5)).
                             IntervalCase{"FourPoints",
                                          {0, 1, 2, 3},
                                          {1, 3, 2, 5},
                                          {1.1, 1.1},
                                          2,
                                          2.7,
                                          1.0 - 2.7 / 8.75,
                                          std::sqrt(1.35 * 0.7),
                                          std::sqrt(0.27),
                                          4.302652729749464},
                             // x = 0..2, y = 0 2 1: a = b = 0.5, SSE = 1.5, SST = 2, ν = 1 (t
                             // = 12.706…); se(b) = sqrt(1.5/2), se(a) = sqrt(1.5·(1/3 + 1/2)).
                             IntervalCase{"OneDegreeOfFreedom",
                                          {0, 1, 2},
                                          {0, 2, 1},
                                          {0.5, 0.5},
                                          1,
                                          1.5,
                                          0.25,
                                          std::sqrt(1.25),
                                          std::sqrt(0.75),
                                          12.706204736174698}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitConfidenceIntervals, NonFinitePairsAreLeftOut) {
  // The FourPoints line with two unusable pairs added.
  const std::vector<double> x{0, NAN, 1, 2, 3, 7}, y{1, 4, 3, 2, 5, INFINITY};
  std::vector<double> se, lo, hi;
  double sse = 0, r2 = 0, s = 0;
  int dof = 0;
  ASSERT_TRUE(FitConfidenceIntervals(x, y, std::vector<double>{1.1, 1.1}, se, lo, hi, sse, r2, s,
                                     dof, LineFunc()));
  // A pair goes as a whole when either member is not finite. Six pairs less two leave four points,
  // and 4 − 2 parameters = 2; counting the dropped pairs would give 4.
  EXPECT_EQ(dof, 2);
  EXPECT_NEAR(sse, 2.7, 1e-12);
}

TEST(FitConfidenceIntervals, AsManyParametersAsPointsGivesNoIntervals) {
  // Two points on y = 1 + 2x: ν = 0, SSE = 0, SST = 2, r² = 1.
  std::vector<double> se, lo, hi;
  // The starting values are impossible results, so the checks below prove that these outputs are
  // written even though the call returns false.
  double sse = -1, r2 = -1, s = -1;
  int dof = -1;
  EXPECT_FALSE(FitConfidenceIntervals(std::vector<double>{0, 1}, std::vector<double>{1, 3},
                                      std::vector<double>{1, 2}, se, lo, hi, sse, r2, s, dof,
                                      LineFunc()));
  EXPECT_EQ(dof, 0);
  // Exact comparison works because 1 + 2x at x = 0 and 1 is computed without rounding, so both
  // residuals are exactly zero.
  EXPECT_EQ(sse, 0.0);
  EXPECT_EQ(r2, 1.0);
  // The refusal still sizes se and marks the missing error with NaN, so a caller that reads it
  // cannot take it for a perfect zero.
  EXPECT_TRUE(std::isnan(se[0]));
}

TEST(FitConfidenceIntervals, ConstantDataHasNoCoefficientOfDetermination) {
  std::vector<double> se, lo, hi;
  double sse = 0, r2 = 0, s = 0;
  int dof = 0;
  // All y equal their mean 4 and the parameters reproduce them, so SSE and SST are both 0 and r² =
  // 1 − SSE/SST has no value.
  FitConfidenceIntervals(std::vector<double>{0, 1, 2}, std::vector<double>{4, 4, 4},
                         std::vector<double>{4, 0}, se, lo, hi, sse, r2, s, dof, LineFunc());
  EXPECT_TRUE(std::isnan(r2));
}

TEST(FitConfidenceIntervals, ASingularMomentMatrixFailsWithoutThrowing) {
  // A sine of zero amplitude: frequency and phase have no influence on any point.
  std::vector<double> se, lo, hi;
  double sse = 0, r2 = 0, s = 0;
  int dof = 0;
  // Starts true so that the check for false cannot pass unless the call really returned and
  // assigned its result.
  bool ok = true;
  EXPECT_NO_THROW(ok = FitConfidenceIntervals(std::vector<double>{0, 1, 2, 3, 4, 5},
                                              std::vector<double>{5, 5, 5, 5, 5, 6},
                                              std::vector<double>{5, 0, 1, 0}, se, lo, hi, sse, r2,
                                              s, dof, ExtLib::SineFunc()));
  EXPECT_FALSE(ok);
  // The degrees of freedom come from the counts alone, 6 points − 4 parameters, and are reported
  // even when the matrix cannot be inverted.
  EXPECT_EQ(dof, 2);
}

// A polynomial of degree four: five parameters, beyond the fixed-size moment matrix.
class QuarticFunc final : public ExtLib::FunctionBase {
 public:
  int GetParamCount() const override { return 5; }
  void InitialEstimate(std::span<const double>, std::span<const double>,
                       std::vector<double>& p) const override {
    p.assign(5, 0.0);
  }
  double Value(double x, std::span<const double> p) const override {
    // Horner's scheme, with p[0] the constant term and p[4] the coefficient of x⁴; Partials must
    // list the powers in that same order.
    return (((p[4] * x + p[3]) * x + p[2]) * x + p[1]) * x + p[0];
  }
  void Partials(double x, std::span<const double>, std::vector<double>& g) const override {
    g.assign({1.0, x, x * x, x * x * x, x * x * x * x});
  }
};

// StandardErrorsExist answers what FitStandardErrors returns, over its successes and each of its
// refusals.
TEST(StandardErrorsExist, AgreesWithFitStandardErrors) {
  // The models are held by base pointer so that one table can mix them. TooFewParameters passes
  // one value to a two-parameter line. FiveParameters is far from a good fit (the model gives 341
  // at x = 4, where y is 1), yet its errors exist: existence does not depend on how well the curve
  // fits.
  const struct {
    const char* name;
    std::shared_ptr<ExtLib::FunctionBase> model;
    std::vector<double> x, y, params;
    bool exist;  // known from the case's construction
  } cases[] = {
      {"Line", std::make_shared<LineFunc>(), {0, 1, 2, 3}, {1, 3, 2, 5}, {1.1, 1.1}, true},
      {"NonFinitePairsLeftOut",
       std::make_shared<LineFunc>(),
       {0, NAN, 1, 2, 3, 7},
       {1, 4, 3, 2, 5, INFINITY},
       {1.1, 1.1},
       true},
      {"AsManyPointsAsParameters", std::make_shared<LineFunc>(), {0, 1}, {1, 3}, {1, 2}, false},
      {"TooFewParameters", std::make_shared<LineFunc>(), {0, 1, 2}, {1, 3, 5}, {1}, false},
      // One abscissa only: the moment matrix of (1, x) has rank one, its last pivot is replaced
      // by 1e-20 and the inverse's diagonal comes out negative.
      {"AllAtOneAbscissa", std::make_shared<LineFunc>(), {2, 2, 2}, {1, 2, 3}, {2, 0}, false},
      {"ZeroAmplitudeSine",
       std::make_shared<ExtLib::SineFunc>(),
       {0, 1, 2, 3, 4, 5},
       {5, 5, 5, 5, 5, 6},
       {5, 0, 1, 0},
       false},
      {"NaNParameter",
       std::make_shared<ExtLib::SineFunc>(),
       {0, 1, 2, 3, 4, 5},
       {5, 5, 5, 5, 5, 6},
       {5, 1, NAN, 0},
       false},
      {"Glantz",
       std::make_shared<ExtLib::GlantzFunc>(),
       {0, 0.001, 0.002, 0.003, 0.004, 0.005},
       {80, 65, 53, 44, 37, 31},
       {-200, 75, 5},
       true},
      {"FiveParameters",
       std::make_shared<QuarticFunc>(),
       {-2, -1, 0, 1, 2, 3, 4},
       {1, 0, 2, 5, 3, 8, 1},
       {1, 1, 1, 1, 1},
       true},
  };
  for (const auto& c : cases) {
    std::vector<double> se;
    double sse = 0, r2 = 0, s = 0;
    int dof = 0;
    const bool full = ExtLib::FitStandardErrors(c.x, c.y, c.params, se, sse, r2, s, dof, *c.model);
    EXPECT_EQ(full, c.exist) << c.name;
    // Both functions are compared with the value known beforehand and not just with each other, so
    // a mistake they share would still show.
    EXPECT_EQ(ExtLib::StandardErrorsExist(c.x, c.y, c.params, *c.model), c.exist) << c.name;
  }
}

}  // namespace
