#include "analysis/extlib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "analysis/extlib/mp_fit.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace sine_fit_test {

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

// The fit points of a beat are runs of consecutive samples with gaps between them; sin and cos
// advance along each run by rotation. Runs longer than the re-seed interval, a gap, and points
// at uneven spacing must all be fitted as if every phase were taken directly.
TEST(SineFitCmpfit, RecoversAWaveSampledInRunsWithGapsAndUnevenPoints) {
  std::vector<double> x;
  for (int i = 0; i < 45; ++i) x.push_back(i);
  for (int i = 70; i < 80; ++i) x.push_back(i);
  for (double v : {90.0, 93.5, 97.0, 97.25}) x.push_back(v);
  const double w = 2 * M_PI / 120;
  const std::vector<double> y = Sine(x, 30, 70, w, -1.2);
  std::vector<double> p;
  ASSERT_TRUE(SineFitCmpfit(y, x, std::vector<double>{27, 63, 0.9 * w, -1.1}, p, 0));
  EXPECT_NEAR(p[0], 30, 1e-6);
  EXPECT_NEAR(p[1], 70, 1e-6);
  EXPECT_NEAR(p[2], w, 1e-9);
  EXPECT_NEAR(p[3], -1.2, 1e-7);
}

// r_i = y_i − (a0 + a1 sin(a2 x_i + a3)) with every phase taken by sin and cos directly.
struct WaveData {
  std::vector<double> x, y;
};

int DirectSineResiduals(int m, int, const double* a, double* f, double** d, void* data) {
  const auto* wave = static_cast<const WaveData*>(data);
  for (int i = 0; i < m; ++i) {
    const double phase = a[2] * wave->x[i] + a[3];
    f[i] = wave->y[i] - (a[0] + a[1] * std::sin(phase));
    if (!d) continue;
    if (d[0]) d[0][i] = -1.0;
    if (d[1]) d[1][i] = -std::sin(phase);
    if (d[2]) d[2][i] = -std::cos(phase) * wave->x[i] * a[1];
    if (d[3]) d[3][i] = -std::cos(phase) * a[1];
  }
  return 0;
}

// On data that no sine fits exactly (a wave plus a deterministic ripple), the shortcut through
// the unlimited run must end where the limited fit over direct sin and cos ends, to within the
// limited fit's stopping test.
TEST(SineFitCmpfit, UnlimitedRunEndsWhereTheLimitedFitEnds) {
  WaveData wave;
  for (int i = 0; i < 36; ++i) wave.x.push_back(i);
  for (int i = 60; i < 72; ++i) wave.x.push_back(i);
  const double w = 2 * M_PI / 110;
  for (double v : wave.x) {
    wave.y.push_back(25 + 80 * std::sin(w * v - 1.0) + 1.5 * std::sin(0.9 * v * v));
  }
  const std::vector<double> start{60, 60, 1.6 * M_PI / 72, -0.4 * M_PI};
  std::vector<double> shortcut;
  ASSERT_TRUE(SineFitCmpfit(wave.y, wave.x, start, shortcut, 0));

  ExtLib::MpPar pars[4];
  for (ExtLib::MpPar& par : pars) par.side = ExtLib::kMpSideAnalytic;
  pars[2].limited[1] = true;
  pars[2].limits[1] = 1.5 * start[2];
  std::vector<double> limited = start;
  ExtLib::MpResult result;
  ASSERT_GT(ExtLib::MpFit(&DirectSineResiduals, static_cast<int>(wave.x.size()), 4, limited.data(),
                          pars, ExtLib::MpConfig{}, &wave, result),
            0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(shortcut[k], limited[k], 1e-7 * std::abs(limited[k])) << "parameter " << k;
  }
}

// The exact Jacobian of the weighted residuals against central differences of the residuals,
// over runs with a gap and uneven points (where the rotation of the phases is re-seeded) and
// with and without measurement errors.
TEST(SineFitResiduals, JacobianMatchesCentralDifferences) {
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(i);
  for (double v : {55.0, 56.0, 57.0, 61.5, 62.25}) x.push_back(v);
  const std::size_t m = x.size();
  const std::vector<double> y = Sine(x, 42, 37, 0.07, -1.1);
  std::vector<double> errors(m);
  for (std::size_t i = 0; i < m; ++i) errors[i] = 0.5 + 0.01 * static_cast<double>(i);
  const double a[4] = {40.0, 35.0, 0.068, -1.05};
  for (const std::vector<double>& weights : {std::vector<double>{}, errors}) {
    std::vector<double> r(m), jacobian(4 * m), up(m), down(m);
    ExtLib::SineFitResiduals(y, x, weights, a, r.data(), jacobian.data());
    for (std::size_t i = 0; i < m; ++i) {
      const double e = weights.empty() ? 1.0 : weights[i];
      const double model = a[0] + a[1] * std::sin(a[2] * x[i] + a[3]);
      EXPECT_NEAR(r[i], (y[i] - model) / e, 1e-12 * std::max(1.0, std::abs(y[i] / e)));
    }
    for (int k = 0; k < 4; ++k) {
      const double h = 1e-6 * std::max(1.0, std::abs(a[k]));
      double ap[4] = {a[0], a[1], a[2], a[3]}, am[4] = {a[0], a[1], a[2], a[3]};
      ap[k] += h;
      am[k] -= h;
      ExtLib::SineFitResiduals(y, x, weights, ap, up.data(), nullptr);
      ExtLib::SineFitResiduals(y, x, weights, am, down.data(), nullptr);
      for (std::size_t i = 0; i < m; ++i) {
        const double numeric = (up[i] - down[i]) / (2 * h);
        EXPECT_NEAR(jacobian[k * m + i], numeric, 1e-6 * std::max(1.0, std::abs(numeric)))
            << "parameter " << k << " point " << i;
      }
    }
  }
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

// A stop asked during the unlimited first run ends the fit too; it is not retried with the
// limits (the intercept analytic and limited, the slope analytic: both runs are in play).
TEST(MpFit, StopOrExceptionOfTheResidualFunctionEndsAnUnlimitedFirstFit) {
  struct Analytic {
    static int Residuals(int m, int, const double* p, double* f, double** d, void* data) {
      auto* line = static_cast<LineData*>(data);
      if (++line->calls == line->stopAt) return -5;
      for (int i = 0; i < m; ++i) {
        f[i] = line->y[i] - (p[0] + p[1] * line->x[i]);
        if (d && d[0]) d[0][i] = -1.0;
        if (d && d[1]) d[1][i] = -line->x[i];
      }
      return 0;
    }
  };
  ExtLib::MpPar pars[2];
  for (ExtLib::MpPar& par : pars) par.side = ExtLib::kMpSideAnalytic;
  pars[0].limited[1] = true;
  pars[0].limits[1] = 100.0;
  ExtLib::MpConfig config;
  config.unboundedFirst = true;
  for (int stopAt : {2, 3, 4}) {
    LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
    line.stopAt = stopAt;
    double p[2] = {0, 0};
    ExtLib::MpResult result;
    EXPECT_EQ(ExtLib::MpFit(&Analytic::Residuals, 4, 2, p, pars, config, &line, result), -5)
        << "stop at call " << stopAt;
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 0.0);
  }
  // An exception of the residual function inside the unlimited run fails the fit without
  // escaping MpFit: out of memory is reported as such, anything else as a solver error.
  struct Throwing {
    static int Residuals(int, int, const double*, double*, double**, void* data) {
      if (++static_cast<LineData*>(data)->calls < 2) return 0;
      if (static_cast<LineData*>(data)->stopAt == 0) throw std::bad_alloc();
      throw std::runtime_error("residuals");
    }
  };
  for (int kind : {0, 1}) {
    LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
    line.stopAt = kind;
    double p[2] = {0, 0};
    ExtLib::MpResult result;
    EXPECT_EQ(ExtLib::MpFit(&Throwing::Residuals, 4, 2, p, pars, config, &line, result),
              kind == 0 ? ExtLib::kMpErrMemory : ExtLib::kMpErrInput);
    EXPECT_EQ(p[0], 0.0);
  }

  // Without a stop the same fit is the free least-squares line, a = b = 1.1.
  LineData line{{0, 1, 2, 3}, {1, 3, 2, 5}};
  double p[2] = {0, 0};
  ExtLib::MpResult result;
  ASSERT_GT(ExtLib::MpFit(&Analytic::Residuals, 4, 2, p, pars, config, &line, result), 0);
  EXPECT_NEAR(p[0], 1.1, 1e-9);
  EXPECT_NEAR(p[1], 1.1, 1e-9);
  EXPECT_NEAR(result.bestnorm, 2.7, 1e-12);
}

}  // namespace

}  // namespace sine_fit_test
