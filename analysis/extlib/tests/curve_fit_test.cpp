#include "analysis/extlib/curve_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/extlib/lm_min.h"

namespace {

using ExtLib::FitModel;
using ExtLib::FunctionBase;

// Fitted parameters of exact synthetic data agree with the generating ones to well below the
// convergence tolerance (ftol = xtol = 1e-8 relative); 1e-6 relative leaves room for the
// forward-difference Jacobian.
constexpr double kFitTolerance = 1e-6;

struct ExactCase {
  const char* name;
  std::shared_ptr<FunctionBase> model;
  std::vector<double> truth;
  std::vector<double> x;
  std::vector<double> start;  // empty: the model's own estimate
};

class ExactDataTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactDataTest, RecoversTheGeneratingParameters) {
  const ExactCase& c = GetParam();
  std::vector<double> y;
  for (double x : c.x) y.push_back(c.model->Value(x, c.truth));
  std::vector<double> params;
  double r2 = 0.0;
  ASSERT_TRUE(FitModel(*c.model, c.model->GetParamCount(), y, c.x, params, &r2, c.start));
  ASSERT_EQ(params.size(), c.truth.size());
  for (std::size_t k = 0; k < params.size(); ++k) {
    EXPECT_NEAR(params[k], c.truth[k], kFitTolerance * std::abs(c.truth[k])) << "parameter " << k;
  }
  EXPECT_NEAR(r2, 1.0, 1e-10);
}

std::vector<double> Range(double from, double step, int count) {
  std::vector<double> v;
  for (int i = 0; i < count; ++i) v.push_back(from + step * i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Models, ExactDataTest,
    ::testing::Values(ExactCase{"TwoExpMinusHalfX",
                                std::make_shared<ExtLib::ExponFunc>(),
                                {-0.5, 2.0},
                                Range(0, 1, 10),
                                {}},
                      // Relaxation to 5 mmHg with a 25 ms time constant, 1 kHz over 60 ms.
                      ExactCase{"Glantz",
                                std::make_shared<ExtLib::GlantzFunc>(),
                                {-40.0, 80.0, 5.0},
                                Range(0, 0.001, 60),
                                {}},
                      ExactCase{"Logistic",
                                std::make_shared<ExtLib::LogisticFunc>(),
                                {60.0, 150.0, 3.0},
                                Range(0, 0.001, 60),
                                {}},
                      // The sine needs a start near the answer; its own estimate is a fixed guess.
                      ExactCase{"Sine",
                                std::make_shared<ExtLib::SineFunc>(),
                                {10.0, 3.0, 0.5, 0.3},
                                Range(0, 0.5, 40),
                                {9.0, 2.5, 0.45, 0.2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitModel, NonFinitePairsAreLeftOut) {
  std::vector<double> x = Range(0, 1, 10), y;
  for (double v : x) y.push_back(2.0 * std::exp(-0.5 * v));
  x[3] = NAN;
  y[6] = INFINITY;
  std::vector<double> params;
  double r2 = 0.0;
  ASSERT_TRUE(FitModel(ExtLib::ExponFunc(), 2, y, x, params, &r2));
  EXPECT_NEAR(params[0], -0.5, 0.5 * kFitTolerance);
  EXPECT_NEAR(params[1], 2.0, 2.0 * kFitTolerance);
  EXPECT_NEAR(r2, 1.0, 1e-10);
}

TEST(FitModel, FewerFinitePairsThanParametersLeavesParametersUntouched) {
  const std::vector<double> x{0, 1, NAN}, y{1, 2, 3};
  std::vector<double> params{7.0, 8.0, 9.0};
  EXPECT_FALSE(FitModel(ExtLib::GlantzFunc(), 3, y, x, params));
  EXPECT_EQ(params, (std::vector<double>{7.0, 8.0, 9.0}));
}

TEST(FitModel, ThreePointsForThreeParametersSucceedWithTheCoefficient) {
  // ν = 0: no intervals, yet the fit with r² requested counts as a success.
  const ExtLib::GlantzFunc model;
  const std::vector<double> truth{-20.0, 50.0, 10.0}, x{0.0, 0.01, 0.02};
  std::vector<double> y;
  for (double v : x) y.push_back(model.Value(v, truth));
  std::vector<double> params;
  double r2 = 0.0;
  ASSERT_TRUE(FitModel(model, 3, y, x, params, &r2));
  EXPECT_NEAR(r2, 1.0, 1e-10);
}

TEST(FitModel, ConstantDataGivesNaNCoefficientNeverInfinity) {
  const std::vector<double> x = Range(0, 1, 6), y(6, 4.0);
  std::vector<double> params;
  double r2 = 0.0;
  FitModel(ExtLib::ExponFunc(), 2, y, x, params, &r2);
  EXPECT_TRUE(std::isnan(r2));
}

TEST(FitModel, ZeroAmplitudeSineFailsInsteadOfThrowing) {
  // The data are fitted exactly by amplitude 0, which leaves frequency and phase without
  // influence: the statistics matrix is singular.
  const std::vector<double> x = Range(0, 1, 8), y(8, 5.0);
  std::vector<double> params;
  double r2 = 0.0;
  bool ok = true;
  EXPECT_NO_THROW(ok = FitModel(ExtLib::SineFunc(), 4, y, x, params, &r2,
                                std::vector<double>{5.0, 0.0, 1.0, 0.0}));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::isnan(r2));
  // Without the statistics the same fit is a success: it found zero residual.
  EXPECT_TRUE(FitModel(ExtLib::SineFunc(), 4, y, x, params, nullptr,
                       std::vector<double>{5.0, 0.0, 1.0, 0.0}));
}

TEST(FitModel, NonFiniteStartEstimateFails) {
  // Glantz estimate with the first two abscissae equal: ln(y1/y0) / 0.
  const std::vector<double> x{0.0, 0.0, 1.0, 2.0}, y{3.0, 2.0, 1.0, 0.5};
  std::vector<double> params;
  EXPECT_FALSE(FitModel(ExtLib::GlantzFunc(), 3, y, x, params));
}

TEST(FitModel, ParameterCountMustMatchTheModel) {
  const std::vector<double> x = Range(0, 1, 5), y = Range(1, 1, 5);
  std::vector<double> params;
  EXPECT_FALSE(FitModel(ExtLib::ExponFunc(), 3, y, x, params));
}

TEST(IndexedFits, AbscissaComesFromTheIndexFunction) {
  // 100 · exp(−t / 0.04) sampled every 2 ms: k = −25 per second.
  std::vector<double> y;
  for (int i = 0; i < 30; ++i) y.push_back(100.0 * std::exp(-0.002 * i / 0.04));
  std::vector<double> params;
  ASSERT_TRUE(ExtLib::FitExponFunc(
      y, [](std::size_t i) { return 0.002 * i; }, params));
  EXPECT_NEAR(params[0], -25.0, 25.0 * kFitTolerance);
  EXPECT_NEAR(params[1], 100.0, 100.0 * kFitTolerance);
}

// FitWithStandardErrors gives the parameters and the result of the indexed fits with r² asked
// for, bit for bit, where the statistics succeed, where no degree of freedom is left, where they
// fail and where the fit itself fails.
TEST(IndexedFits, WithStandardErrorsMatchesTheFitWithTheCoefficient) {
  using Fit = bool (*)(std::span<const double>, const ExtLib::AbscissaOfIndex&,
                       std::vector<double>&, double*);
  const auto relaxation = [](double a, double k, double b, int count) {
    std::vector<double> y;
    for (int i = 0; i < count; ++i) y.push_back(a * std::exp(k * 0.001 * i) + b);
    return y;
  };
  std::vector<double> noisy = relaxation(70.0, -250.0, 4.0, 20);
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += (i % 3 == 0 ? 0.4 : -0.2);
  const struct {
    const char* name;
    std::shared_ptr<FunctionBase> model;
    Fit fit;
    std::vector<double> y;
    bool ok;  // known from the case's construction
  } cases[] = {
      {"WeissExact", std::make_shared<ExtLib::ExponFunc>(), &ExtLib::FitExponFunc,
       relaxation(90.0, -300.0, 0.0, 25), true},
      {"GlantzNoisy", std::make_shared<ExtLib::GlantzFunc>(), &ExtLib::FitGlantzFunc, noisy, true},
      {"LogisticExact", std::make_shared<ExtLib::LogisticFunc>(), &ExtLib::FitLogisticFunc,
       std::vector<double>{100, 80, 62, 47, 35, 26, 19, 14, 10}, true},
      // Three points for three parameters: no degree of freedom left, still a success.
      {"GlantzThreePoints", std::make_shared<ExtLib::GlantzFunc>(), &ExtLib::FitGlantzFunc,
       relaxation(50.0, -20.0, 10.0, 3), true},
      // Two points for three parameters: no fit.
      {"GlantzTwoPoints", std::make_shared<ExtLib::GlantzFunc>(), &ExtLib::FitGlantzFunc,
       std::vector<double>{50, 40}, false},
      // Constant data: nothing relaxes (the fit or its statistics fail).
      {"GlantzConstant", std::make_shared<ExtLib::GlantzFunc>(), &ExtLib::FitGlantzFunc,
       std::vector<double>(8, 5.0), false},
  };
  const auto time = [](std::size_t i) { return 0.001 * static_cast<double>(i); };
  for (const auto& c : cases) {
    std::vector<double> withCoefficient, withErrors;
    double r2 = 0.0;
    const bool expected = c.fit(c.y, time, withCoefficient, &r2);
    EXPECT_EQ(expected, c.ok) << c.name;
    EXPECT_EQ(ExtLib::FitWithStandardErrors(*c.model, c.y, time, withErrors), c.ok) << c.name;
    ASSERT_EQ(withErrors.size(), withCoefficient.size()) << c.name;
    for (std::size_t k = 0; k < withErrors.size(); ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(withErrors[k]),
                std::bit_cast<std::uint64_t>(withCoefficient[k]))
          << c.name << " parameter " << k;
    }
  }
}

// LmMin on a plug-in whose residuals vanish at a known point.
class Quadratic final : public ExtLib::LmPlugin {
 public:
  void Evaluate(const double* p, int, double* r) override {
    r[0] = p[0] - 3.0;
    r[1] = 10.0 * (p[1] - p[0] * p[0]);
    r[2] = p[0] * p[1] - 27.0;
  }
};

TEST(LmMin, ConvergesAndReportsTheOutcome) {
  Quadratic plugin;
  double par[2] = {1.0, 1.0};
  ExtLib::LmStatus status;
  ExtLib::LmMin(2, par, 3, plugin, ExtLib::LmControl{}, status);
  EXPECT_TRUE(ExtLib::LmSucceeded(status.outcome)) << status.outcome;
  EXPECT_NEAR(par[0], 3.0, 1e-6);
  EXPECT_NEAR(par[1], 9.0, 1e-6);
}

TEST(LmMin, ExactStartIsFoundZeroAndBadInputIsRejected) {
  Quadratic plugin;
  double par[2] = {3.0, 9.0};
  ExtLib::LmStatus status;
  ExtLib::LmMin(2, par, 3, plugin, ExtLib::LmControl{}, status);
  EXPECT_EQ(status.outcome, ExtLib::kLmFoundZero);
  EXPECT_TRUE(ExtLib::LmSucceeded(status.outcome));

  ExtLib::LmMin(2, par, 1, plugin, ExtLib::LmControl{}, status);  // fewer residuals than unknowns
  EXPECT_EQ(status.outcome, ExtLib::kLmInvalidInput);
  EXPECT_FALSE(ExtLib::LmSucceeded(status.outcome));
}

TEST(LmMin, AnExceptionOfTheResidualFunctionStopsTheFit) {
  struct Throwing final : ExtLib::LmPlugin {
    int calls = 0;
    void Evaluate(const double* p, int m, double* r) override {
      if (++calls == 3) throw std::runtime_error("model failure");
      for (int i = 0; i < m; ++i) r[i] = p[0] - i;
    }
  } plugin;
  double par[1] = {10.0};
  ExtLib::LmStatus status;
  EXPECT_NO_THROW(ExtLib::LmMin(1, par, 2, plugin, ExtLib::LmControl{}, status));
  EXPECT_EQ(status.outcome, ExtLib::kLmStopped);
}

TEST(LmMin, EvaluationLimitEndsTheFitAsExhausted) {
  Quadratic plugin;
  double par[2] = {-50.0, 400.0};
  ExtLib::LmControl control;
  control.patience = 1;  // at most 3 evaluations
  ExtLib::LmStatus status;
  ExtLib::LmMin(2, par, 3, plugin, control, status);
  EXPECT_EQ(status.outcome, ExtLib::kLmExhausted);
  EXPECT_FALSE(ExtLib::LmSucceeded(status.outcome));
}

}  // namespace
