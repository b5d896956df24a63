#include "analysis/extlib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/extlib/mp_fit.h"

namespace {

using ExtLib::SineFitCmpfit;

std::vector<double> Indices(int n) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = i;
  return x;
}

std::vector<double> Sine(const std::vector<double>& x, double a0, double a1, double a2, double a3) {
  std::vector<double> y;
  for (double v : x) y.push_back(a0 + a1 * std::sin(a2 * v + a3));
  return y;
}

TEST(SineFitCmpfit, RecoversAKnownWave) {
  // Offset 60, amplitude 50, period 80 samples, phase −0.9 rad; start 10 % off.
  const double w = 2 * M_PI / 80;
  const std::vector<double> x = Indices(60), y = Sine(x, 60, 50, w, -0.9);
  std::vector<double> p;
  ASSERT_TRUE(SineFitCmpfit(y, x, std::vector<double>{55, 45, 0.9 * w, -0.8}, p, 0));
  EXPECT_NEAR(p[0], 60, 1e-6);
  EXPECT_NEAR(p[1], 50, 1e-6);
  EXPECT_NEAR(p[2], w, 1e-9);
  EXPECT_NEAR(p[3], -0.9, 1e-7);
}

TEST(SineFitCmpfit, FrequencyStopsAtOneAndAHalfTimesItsStart) {
  // The data's angular frequency is 2 × the start, beyond the bound 1.5 × start.
  const double start = 0.1;
  const std::vector<double> x = Indices(50), y = Sine(x, 0, 1, 2 * start, 0);
  std::vector<double> p;
  SineFitCmpfit(y, x, std::vector<double>{0, 1, start, 0}, p, 0);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_LE(p[2], 1.5 * start);
  EXPECT_NEAR(p[2], 1.5 * start, 1e-9);
}

TEST(SineFitCmpfit, MeasurementErrorsWeighTheResiduals) {
  // One point far off the wave; with a huge error it no longer pulls the fit.
  const double w = 2 * M_PI / 40;
  const std::vector<double> x = Indices(30);
  std::vector<double> y = Sine(x, 20, 10, w, 0.2);
  y[12] += 50;
  std::vector<double> errors(x.size(), 1.0);
  errors[12] = 1e9;
  std::vector<double> p;
  ASSERT_TRUE(SineFitCmpfit(y, x, std::vector<double>{18, 9, w, 0.1}, p, 0, errors));
  EXPECT_NEAR(p[0], 20, 1e-5);
  EXPECT_NEAR(p[1], 10, 1e-5);

  std::vector<double> unweighted;
  ASSERT_TRUE(SineFitCmpfit(y, x, std::vector<double>{18, 9, w, 0.1}, unweighted, 0));
  EXPECT_GT(std::abs(unweighted[0] - 20), 0.5);
}

TEST(SineFitCmpfit, BadInputFailsCleanly) {
  const std::vector<double> x = Indices(10), y = Sine(x, 1, 1, 0.3, 0);
  std::vector<double> p;
  EXPECT_FALSE(SineFitCmpfit(y, Indices(9), std::vector<double>{1, 1, 0.3, 0}, p, 0));
  EXPECT_FALSE(SineFitCmpfit(y, x, std::vector<double>{1, 1, 0.3}, p, 0));
  std::vector<double> withNaN = y;
  withNaN[4] = NAN;
  EXPECT_FALSE(SineFitCmpfit(withNaN, x, std::vector<double>{1, 1, 0.3, 0}, p, 0));
  // A negative start frequency lies above its own bound.
  EXPECT_FALSE(SineFitCmpfit(y, x, std::vector<double>{1, 1, -0.3, 0}, p, 0));
}

// MpFit with a line r_i = y_i − (a + b x_i): the intercept's derivative analytic, the slope's
// numeric, as the tangent ESPVR fit drives it.
struct LineData {
  std::vector<double> x, y;
  int calls = 0;
  int stopAt = -1;
};

int LineResiduals(int m, int, const double* p, double* f, double** d, void* data) {
  auto* line = static_cast<LineData*>(data);
  if (++line->calls == line->stopAt) return -5;
  for (int i = 0; i < m; ++i) {
    f[i] = line->y[i] - (p[0] + p[1] * line->x[i]);
    if (d && d[0]) d[0][i] = -1.0;
    if (d && d[1]) d[1][i] = 1e300;  // must never be asked for: the slope is numeric
  }
  return 0;
}

TEST(MpFit, MixesAnalyticAndNumericDerivatives) {
  // Least squares of y = 1 3 2 5 at x = 0..3: a = b = 1.1.
  LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
  ExtLib::MpPar pars[2];
  pars[0].side = ExtLib::kMpSideAnalytic;
  double p[2] = {0, 0};
  ExtLib::MpResult result;
  const int status =
      ExtLib::MpFit(&LineResiduals, 4, 2, p, pars, ExtLib::MpConfig{}, &line, result);
  EXPECT_GT(status, 0);
  EXPECT_NEAR(p[0], 1.1, 1e-7);
  EXPECT_NEAR(p[1], 1.1, 1e-7);
  EXPECT_NEAR(result.bestnorm, 2.7, 1e-9);  // SSE by hand
  EXPECT_NEAR(result.orignorm, 1 + 9 + 4 + 25, 1e-12);
}

TEST(MpFit, LowerLimitHoldsAndStartOutsideLimitsIsRejected) {
  LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
  ExtLib::MpPar pars[2];
  pars[1].limited[0] = true;
  pars[1].limits[0] = 2.0;  // the free optimum 1.1 is below
  double p[2] = {0, 3};
  ExtLib::MpResult result;
  ASSERT_GT(ExtLib::MpFit(&LineResiduals, 4, 2, p, pars, ExtLib::MpConfig{}, &line, result), 0);
  // With b held at 2: a = ȳ − 2 x̄ = 2.75 − 3 = −0.25.
  EXPECT_NEAR(p[1], 2.0, 1e-9);
  EXPECT_NEAR(p[0], -0.25, 1e-7);

  double outside[2] = {0, 1};
  EXPECT_EQ(ExtLib::MpFit(&LineResiduals, 4, 2, outside, pars, ExtLib::MpConfig{}, &line, result),
            ExtLib::kMpErrInitBounds);
  EXPECT_EQ(outside[1], 1.0);
}

TEST(MpFit, StatusOfTheResidualFunctionEndsTheFit) {
  LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
  line.stopAt = 3;
  double p[2] = {0, 0};
  ExtLib::MpResult result;
  EXPECT_EQ(ExtLib::MpFit(&LineResiduals, 4, 2, p, nullptr, ExtLib::MpConfig{}, &line, result), -5);
  EXPECT_EQ(ExtLib::MpFit(&LineResiduals, 1, 2, p, nullptr, ExtLib::MpConfig{}, &line, result),
            ExtLib::kMpErrDof);
}

}  // namespace
