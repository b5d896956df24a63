#include "analysis/extlib/fit_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ExtLib::ExponFunc;
using ExtLib::FunctionBase;
using ExtLib::GlantzFunc;
using ExtLib::LogisticFunc;
using ExtLib::SineFunc;

struct ModelCase {
  const char* name;
  std::shared_ptr<FunctionBase> model;
  std::vector<double> params;
  double x;
  double expectedValue;  // by hand from the closed form
};

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, ValueMatchesClosedForm) {
  const ModelCase& c = GetParam();
  EXPECT_NEAR(c.model->Value(c.x, c.params), c.expectedValue, 1e-12 * std::abs(c.expectedValue));
}

// The analytic partials must agree with central differences of Value.
TEST_P(ModelTest, PartialsMatchNumericalDerivatives) {
  const ModelCase& c = GetParam();
  std::vector<double> gradient;
  c.model->Partials(c.x, c.params, gradient);
  ASSERT_EQ(gradient.size(), c.params.size());
  for (std::size_t k = 0; k < c.params.size(); ++k) {
    const double h = 1e-6 * std::max(1.0, std::abs(c.params[k]));
    std::vector<double> up = c.params, down = c.params;
    up[k] += h;
    down[k] -= h;
    const double numeric = (c.model->Value(c.x, up) - c.model->Value(c.x, down)) / (2 * h);
    EXPECT_NEAR(gradient[k], numeric, 1e-6 * std::max(1.0, std::abs(numeric))) << "parameter " << k;
  }
}

// Values over evenly spaced abscissae (the Tau window's i · Δt, longer than one re-seed interval
// of the exponential recurrence) and a few off-grid points must equal Value at every point.
TEST_P(ModelTest, ValuesOverAGridMatchValueAtEachPoint) {
  const ModelCase& c = GetParam();
  std::vector<double> x;
  for (int i = 0; i < 90; ++i) x.push_back(c.x + i * 0.0005);
  x.push_back(c.x + 0.1234);  // off the grid
  x.push_back(c.x - 0.01);
  x.push_back(c.x + 0.0455);  // back on it
  std::vector<double> values(x.size());
  c.model->Values(x, c.params, values.data());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double expected = c.model->Value(x[i], c.params);
    EXPECT_NEAR(values[i], expected, 1e-13 * std::abs(expected)) << "point " << i;
  }
}

// The joint values and Jacobian columns the fast fit uses must agree with Value and with central
// differences of Value at every point of a grid (h = 1e-6 · max(1, |p|): the difference's
// truncation error is about h² times the third derivative, far below the 1e-7 allowed).
TEST_P(ModelTest, ValuesAndPartialsMatchValueAndCentralDifferences) {
  const ModelCase& c = GetParam();
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(c.x + i * 0.0005);
  const std::size_t m = x.size(), n = c.params.size();
  std::vector<double> values(m), partials(m * n);
  c.model->ValuesAndPartials(x, c.params, values.data(), partials.data());
  for (std::size_t i = 0; i < m; ++i) {
    const double expected = c.model->Value(x[i], c.params);
    EXPECT_NEAR(values[i], expected, 1e-13 * std::max(1.0, std::abs(expected))) << "point " << i;
    for (std::size_t k = 0; k < n; ++k) {
      const double h = 1e-6 * std::max(1.0, std::abs(c.params[k]));
      std::vector<double> up = c.params, down = c.params;
      up[k] += h;
      down[k] -= h;
      const double numeric = (c.model->Value(x[i], up) - c.model->Value(x[i], down)) / (2 * h);
      EXPECT_NEAR(partials[k * m + i], numeric, 1e-7 * std::max(1.0, std::abs(numeric)))
          << "point " << i << " parameter " << k;
    }
  }
  // Without a Jacobian only the values are written.
  std::vector<double> alone(m);
  c.model->ValuesAndPartials(x, c.params, alone.data(), nullptr);
  for (std::size_t i = 0; i < m; ++i) EXPECT_EQ(alone[i], values[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelTest,
    ::testing::Values(
        // 2 · e^(−1) = 0.7357588823428847
        ModelCase{"Expon", std::make_shared<ExponFunc>(), {-0.5, 2.0}, 2.0, 0.7357588823428847},
        // 80 · e^(−0.6) + 5 = 48.90529...; e^(−0.6) = 0.5488116360940264
        ModelCase{"Glantz",
                  std::make_shared<GlantzFunc>(),
                  {-30.0, 80.0, 5.0},
                  0.02,
                  80.0 * 0.5488116360940264 + 5.0},
        // 150 / (1 + e^(0.8)) + 2; e^0.8 = 2.225540928492468
        ModelCase{"Logistic",
                  std::make_shared<LogisticFunc>(),
                  {40.0, 150.0, 2.0},
                  0.02,
                  150.0 / 3.225540928492468 + 2.0},
        // 10 + 3 · sin(0.5 · 2 + 0.3) = 10 + 3 · sin(1.3); sin(1.3) = 0.963558185417193
        ModelCase{"Sine",
                  std::make_shared<SineFunc>(),
                  {10.0, 3.0, 0.5, 0.3},
                  2.0,
                  10.0 + 3.0 * 0.963558185417193}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExponEstimateCase {
  const char* name;
  std::vector<double> x, y;
  double k, c;  // expected estimate; NaN k means "not finite"
};

class ExponEstimateTest : public ::testing::TestWithParam<ExponEstimateCase> {};

TEST_P(ExponEstimateTest, UsesTheExtremeAbscissae) {
  const ExponEstimateCase& c = GetParam();
  std::vector<double> p;
  ExponFunc().InitialEstimate(c.x, c.y, p);
  ASSERT_EQ(p.size(), 2u);
  if (std::isnan(c.k)) {
    EXPECT_FALSE(std::isfinite(p[0]));
  } else {
    EXPECT_NEAR(p[0], c.k, 1e-12 * std::abs(c.k) + 1e-15);
    EXPECT_NEAR(p[1], c.c, 1e-12 * std::abs(c.c));
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Estimates, ExponEstimateTest,
    ::testing::Values(
        // Points (1, 2e^-0.5) and (4, 2e^-2) of 2·exp(−0.5x): k = −0.5, c = 2; the middle
        // point and the negative ones play no part.
        ExponEstimateCase{"TwoExtremes",
                          {1.0, -3.0, 2.5, 4.0},
                          {2 * std::exp(-0.5), 7.0, 123.0, 2 * std::exp(-2.0)},
                          -0.5,
                          2.0},
        ExponEstimateCase{"OnlyNegativeDataGivesOnes", {-1.0, -2.0}, {-3.0, -4.0}, 1.0, 1.0},
        ExponEstimateCase{"OnePointGivesOnes", {3.0}, {5.0}, 1.0, 1.0},
        // The first pair at the smallest x and the first at the largest: (0, 4) and (2, 1),
        // k = ln(4)/−2 = −0.6931471805599453, c = 4.
        ExponEstimateCase{"FirstOfEqualAbscissae",
                          {0.0, 0.0, 2.0, 2.0},
                          {4.0, 9.0, 1.0, 9.0},
                          -0.6931471805599453,
                          4.0},
        // A NaN abscissa never becomes an extreme.
        ExponEstimateCase{
            "NaNAbscissaIgnored", {kNaN, 0.0, 1.0}, {50.0, 1.0, std::exp(-2.0)}, -2.0, 1.0},
        // Both extremes are then the first point.
        ExponEstimateCase{"AllAbscissaeEqualGivesOnes", {1.0, 1.0}, {2.0, 3.0}, 1.0, 1.0},
        // Extremes that differ only in the 15th digit count as one point.
        ExponEstimateCase{
            "NearlyEqualExtremesGiveOnes", {1.0, 1.0 + 1e-15}, {2.0, 2.0 + 1e-15}, 1.0, 1.0},
        ExponEstimateCase{"ZeroValueNotFinite", {0.0, 1.0}, {2.0, 0.0}, kNaN, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelaxationEstimates, GlantzAndLogisticStartFromTheFirstTwoPoints) {
  // y0 = 100, y1 = 50 at x1 = 0.01.
  const std::vector<double> x{0.0, 0.01, 0.02}, y{100.0, 50.0, 30.0};
  std::vector<double> p;
  GlantzFunc().InitialEstimate(x, y, p);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], std::log(0.5) / 0.01, 1e-12);  // −69.31…
  EXPECT_EQ(p[1], 100.0);
  EXPECT_EQ(p[2], 0.0);

  LogisticFunc().InitialEstimate(x, y, p);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], std::log(3.0) / 0.01, 1e-12);  // ln(2·100/50 − 1) / 0.01
  EXPECT_EQ(p[1], 200.0);
  EXPECT_EQ(p[2], 0.0);

  std::vector<double> single{1.0};
  GlantzFunc().InitialEstimate(single, single, p);
  EXPECT_TRUE(std::isnan(p[0]));

  SineFunc().InitialEstimate(x, y, p);
  EXPECT_EQ(p, (std::vector<double>{0.0, 1.0, 1.0, 0.0}));
}

// exp(k · x_i) by recurrence on a grid, exp elsewhere: every value within a few rounding errors
// (times the condition number |k · x|) of exp itself, whatever the mix of grid and off-grid
// points, and through underflow and overflow.
TEST(ExpOfScaled, AgreesWithExpOnAndOffAGrid) {
  struct Case {
    const char* name;
    double k;
    std::vector<double> x;
  };
  std::vector<double> tauGrid, offsetGrid, broken, wide;
  for (int i = 0; i < 90; ++i) wide.push_back(i * 0.01);
  for (int i = 0; i < 100; ++i) tauGrid.push_back(i * 0.0005);         // 2 kHz, 100 samples
  for (int i = 0; i < 40; ++i) offsetGrid.push_back(0.37 + i * 0.01);  // not starting at 0
  for (int i = 0; i < 40; ++i) broken.push_back(i < 20 ? i * 0.1 : 2.05 + i * 0.1);  // a jump
  const Case cases[] = {
      {"Glantz-like decay", -300.0, tauGrid},
      {"growth", 2.0, offsetGrid},
      {"grid with a jump", -1.5, broken},
      {"uneven", 0.7, {0.0, 0.3, 0.35, 1.0, 4.0, 4.5}},
      {"one point", -2.0, {1.25}},
      // Decay through the subnormal range to 0, and growth to infinity.
      {"into underflow", -1000.0, wide},
      {"into overflow", 1000.0, wide},
  };
  for (const Case& c : cases) {
    std::vector<double> e(c.x.size());
    ExtLib::ExpOfScaled(c.x, c.k, e.data());
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      const double expected = std::exp(c.k * c.x[i]);
      if (std::isinf(expected)) {
        EXPECT_EQ(e[i], expected) << c.name << ", point " << i;
      } else {
        // exp's own condition number is |k · x|: a rounding of the exponent moves the value by
        // that many rounding errors, directly or by recurrence.
        const double ulps = 32.0 + 16.0 * std::abs(c.k * c.x[i]);
        EXPECT_NEAR(e[i], expected, ulps * 2.2e-16 * expected) << c.name << ", point " << i;
      }
    }
  }
  ExtLib::ExpOfScaled({}, 1.0, nullptr);  // nothing to do, nothing touched
}

}  // namespace
