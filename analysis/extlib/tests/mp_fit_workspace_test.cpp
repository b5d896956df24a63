// A reused fitting workspace must give every fit its own answer, whatever came before it: fits of
// other sizes, a fit stopped by its residual function, a fit that ends on a limit. The limited
// fits also exercise MpConfig::unboundedFirst falling back to the limited run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/extlib/mp_fit.h"
#include "analysis/extlib/savitzky_golay_filter.h"
#include "analysis/extlib/sine_fit.h"

namespace {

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

// r_i = y_i − (a + b x_i), both derivatives analytic; a negative status at call stopAt.
struct Line {
  std::vector<double> x, y;
  int calls = 0;
  int stopAt = -1;
};

int LineResiduals(int m, int, const double* p, double* f, double** d, void* data) {
  auto* line = static_cast<Line*>(data);
  if (++line->calls == line->stopAt) return -5;
  for (int i = 0; i < m; ++i) {
    f[i] = line->y[i] - (p[0] + p[1] * line->x[i]);
    if (d && d[0]) d[0][i] = -1.0;
    if (d && d[1]) d[1][i] = -line->x[i];
  }
  return 0;
}

TEST(MpFitWorkspace, EachFitOfAReusedWorkspaceGetsItsOwnAnswer) {
  ExtLib::MpFitWorkspace workspace;
  const double w = 2 * M_PI / 80;
  const std::vector<double> xa = Indices(60), ya = Sine(xa, 60, 50, w, -0.9);
  auto fitWaveA = [&] {
    std::vector<double> p;
    ASSERT_TRUE(ExtLib::SineFitCmpfit(ya, xa, std::vector<double>{55, 45, 0.9 * w, -0.8}, p, {},
                                      workspace));
    EXPECT_NEAR(p[0], 60, 1e-6);
    EXPECT_NEAR(p[1], 50, 1e-6);
    EXPECT_NEAR(p[2], w, 1e-9);
    EXPECT_NEAR(p[3], -0.9, 1e-7);
  };
  fitWaveA();

  // A line whose free slope 1.1 lies below the limit 2, tried unlimited first: the slope ends on
  // the limit and the intercept is ȳ − 2 x̄ = 2.75 − 3 = −0.25.
  ExtLib::MpPar pars[2];
  for (auto& par : pars) par.side = ExtLib::kMpSideAnalytic;
  pars[1].limited[0] = true;
  pars[1].limits[0] = 2.0;
  ExtLib::MpConfig config;
  config.unboundedFirst = true;
  Line line{{0, 1, 2, 3}, {1, 3, 2, 5}};
  double p[2] = {0, 3};
  ExtLib::MpResult result;
  ASSERT_GT(ExtLib::MpFit(&LineResiduals, 4, 2, p, pars, config, &line, result, workspace), 0);
  EXPECT_NEAR(p[1], 2.0, 1e-9);
  EXPECT_NEAR(p[0], -0.25, 1e-7);

  // Without a limit in the way the unlimited run is the fit: a = b = 1.1.
  pars[1].limits[0] = -10.0;
  double q[2] = {0, 3};
  line.calls = 0;
  ASSERT_GT(ExtLib::MpFit(&LineResiduals, 4, 2, q, pars, config, &line, result, workspace), 0);
  EXPECT_NEAR(q[0], 1.1, 1e-7);
  EXPECT_NEAR(q[1], 1.1, 1e-7);

  // Stopped by the residual function in the middle of the fit: the status, x unchanged.
  line.calls = 0;
  line.stopAt = 3;
  double r[2] = {0, 3};
  EXPECT_EQ(
      ExtLib::MpFit(&LineResiduals, 4, 2, r, nullptr, ExtLib::MpConfig{}, &line, result, workspace),
      -5);
  EXPECT_EQ(r[1], 3.0);

  // A wave of another size whose frequency (2 × start) lies beyond the limit 1.5 × start.
  const std::vector<double> xb = Indices(50), yb = Sine(xb, 0, 1, 0.2, 0);
  std::vector<double> pb;
  ExtLib::SineFitCmpfit(yb, xb, std::vector<double>{0, 1, 0.1, 0}, pb, {}, workspace);
  ASSERT_EQ(pb.size(), 4u);
  EXPECT_NEAR(pb[2], 0.15, 1e-9);

  fitWaveA();

  // A copy starts empty and fits on its own.
  ExtLib::MpFitWorkspace copy = workspace;
  std::vector<double> pc;
  ASSERT_TRUE(
      ExtLib::SineFitCmpfit(ya, xa, std::vector<double>{55, 45, 0.9 * w, -0.8}, pc, {}, copy));
  EXPECT_NEAR(pc[1], 50, 1e-6);
}

// y = a·exp(−b·t) + c·t. The function gives the analytic columns it is asked for; with `quotients`
// it also forms the difference columns itself, as the documented one-sided or two-sided quotients
// with each parameter's step, so that a fit taking every column from it sees the same Jacobian.
struct Decay {
  std::vector<double> t, y;
  const ExtLib::MpPar* pars = nullptr;
  bool quotients = false;
  int nanAtCall = -1;  // a NaN residual from this call on
  int calls = 0;
};

void DecayValues(const Decay& d, const double* p, double* f) {
  for (std::size_t i = 0; i < d.t.size(); ++i)
    f[i] = d.y[i] - (p[0] * std::exp(-p[1] * d.t[i]) + p[2] * d.t[i]);
}

int DecayResiduals(int m, int n, const double* p, double* f, double** dvec, void* data) {
  auto* d = static_cast<Decay*>(data);
  DecayValues(*d, p, f);
  if (++d->calls >= d->nanAtCall && d->nanAtCall > 0) f[m / 2] = NAN;
  if (!dvec) return 0;
  std::vector<double> moved(p, p + n), plus(m), minus(m);
  for (int j = 0; j < n; ++j) {
    if (!dvec[j]) continue;
    const int side = d->quotients ? d->pars[j].side : ExtLib::kMpSideAnalytic;
    const double h = d->pars[j].step;
    for (int i = 0; i < m && side == ExtLib::kMpSideAnalytic; ++i) {
      const double e = std::exp(-p[1] * d->t[static_cast<std::size_t>(i)]);
      const double ti = d->t[static_cast<std::size_t>(i)];
      dvec[j][i] = j == 0 ? -e : j == 1 ? p[0] * ti * e : -ti;
    }
    if (side == ExtLib::kMpSideAnalytic) continue;
    moved[j] = p[j] + (side == ExtLib::kMpSideBackward ? -h : h);
    DecayValues(*d, moved.data(), plus.data());
    if (side == ExtLib::kMpSideBoth) {
      moved[j] = p[j] - h;
      DecayValues(*d, moved.data(), minus.data());
      for (int i = 0; i < m; ++i) dvec[j][i] = (plus[i] - minus[i]) / (2.0 * h);
    } else {
      const double step = side == ExtLib::kMpSideBackward ? -h : h;
      for (int i = 0; i < m; ++i) dvec[j][i] = (plus[i] - f[i]) / step;
    }
    moved[j] = p[j];
  }
  return 0;
}

// Difference columns, whichever way the fit forms them, are the quotients of the residuals at the
// stepped parameters: a fit that takes them from the function itself runs the same path to the
// same doubles. Also: a residual that turns NaN on a difference step stops the fit.
TEST(MpFitDifferences, AreTheQuotientsOfTheSteppedResiduals) {
  using ExtLib::MpPar;
  constexpr int F = ExtLib::kMpSideForward, B = ExtLib::kMpSideBackward, T = ExtLib::kMpSideBoth,
                A = ExtLib::kMpSideAnalytic;
  const struct {
    int sides[3];
    bool fixLast;
  } cases[] = {{{A, F, A}, false}, {{F, B, A}, false}, {{T, A, F}, false},
               {{A, T, A}, false}, {{F, A, A}, true},  {{B, F, F}, false}};
  Decay decay;
  // An odd count: the quotients' last one is formed on its own, after the pairs.
  for (int i = 0; i < 301; ++i) {
    const double ti = 0.01 * i;
    decay.t.push_back(ti);
    decay.y.push_back(4.0 * std::exp(-1.7 * ti) + 0.3 * ti + 0.01 * std::sin(7.0 * i));
  }
  const int m = static_cast<int>(decay.t.size());
  for (const auto& c : cases) {
    MpPar pars[3], analytic[3];
    for (int j = 0; j < 3; ++j) {
      pars[j].side = c.sides[j];
      pars[j].step = 1e-6 * (j + 1);
      analytic[j] = pars[j];
      analytic[j].side = A;
    }
    pars[2].fixed = analytic[2].fixed = c.fixLast;
    const std::string where = std::to_string(c.sides[0]) + std::to_string(c.sides[1]) +
                              std::to_string(c.sides[2]) + (c.fixLast ? " fixed" : "");
    double x[3] = {2.0, 1.0, 0.0}, y[3] = {2.0, 1.0, 0.0};
    ExtLib::MpResult differenced, quoted;
    decay.pars = pars;
    decay.quotients = false;
    ASSERT_GT(
        ExtLib::MpFit(&DecayResiduals, m, 3, x, pars, ExtLib::MpConfig{}, &decay, differenced), 0)
        << where;
    decay.quotients = true;
    ASSERT_GT(ExtLib::MpFit(&DecayResiduals, m, 3, y, analytic, ExtLib::MpConfig{}, &decay, quoted),
              0)
        << where;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(std::memcmp(&x[j], &y[j], sizeof x[j]), 0) << where;
    EXPECT_EQ(std::memcmp(&differenced.bestnorm, &quoted.bestnorm, sizeof(double)), 0) << where;
    EXPECT_EQ(differenced.niter, quoted.niter) << where;
    EXPECT_GT(differenced.niter, 2) << where;
    if (!c.fixLast) {
      EXPECT_NEAR(x[1], 1.7, 0.05) << where;
    }

    // A NaN from the fourth evaluation on (a difference step or a trial point): the fit stops,
    // x as it was.
    decay.quotients = false;
    decay.calls = 0;
    decay.nanAtCall = 4;
    double z[3] = {2.0, 1.0, 0.0};
    EXPECT_EQ(ExtLib::MpFit(&DecayResiduals, m, 3, z, pars, ExtLib::MpConfig{}, &decay, quoted),
              ExtLib::kMpErrNan)
        << where;
    EXPECT_EQ(z[1], 1.0) << where;
    decay.nanAtCall = -1;
  }
}

// One value that is not finite, at any place among the residuals (the check takes them two at a
// time, then an odd last one on its own) and of any kind, stops the fit at its first evaluation with
// x as it was.
TEST(MpFitNonFinite, AnyOneResidualAnywhereStopsTheFit) {
  struct Line {
    int bad = -1;
    double value = 0;
    int calls = 0;
  };
  const auto residuals = [](int m, int, const double* p, double* f, double**, void* data) {
    auto* line = static_cast<Line*>(data);
    ++line->calls;
    for (int i = 0; i < m; ++i) f[i] = 2.0 + 0.5 * i - (p[0] + p[1] * i);
    if (line->bad >= 0) f[line->bad] = line->value;
    return 0;
  };
  constexpr int m = 11;
  for (const double value : {HUGE_VAL, -HUGE_VAL, static_cast<double>(NAN)}) {
    for (int bad = 0; bad < m; ++bad) {
      Line line{bad, value};
      double x[2] = {1.0, 1.0};
      ExtLib::MpResult result;
      EXPECT_EQ(ExtLib::MpFit(residuals, m, 2, x, nullptr, ExtLib::MpConfig{}, &line, result),
                ExtLib::kMpErrNan)
          << "value " << value << " at " << bad;
      EXPECT_EQ(line.calls, 1) << "value " << value << " at " << bad;
      EXPECT_EQ(x[0], 1.0);
      EXPECT_EQ(x[1], 1.0);
    }
  }
  // Every residual finite: the line is found.
  Line clean;
  double x[2] = {1.0, 1.0};
  ExtLib::MpResult result;
  ASSERT_GT(ExtLib::MpFit(residuals, m, 2, x, nullptr, ExtLib::MpConfig{}, &clean, result), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-9);
  EXPECT_NEAR(x[1], 0.5, 1e-9);
}

// One filter object serving several windows and orders in turn keeps each one's weights apart:
// on p(t) = 3 + 2 t + 5 t² every result away from the ends is the closed-form value.
TEST(SavitzkyGolayFilter, AlternatingWindowsAndOrdersKeepTheirOwnWeights) {
  const double dt = 0.01;
  std::vector<float> p;
  for (int i = 0; i < 41; ++i) {
    const double t = i * dt;
    p.push_back(static_cast<float>(3 + 2 * t + 5 * t * t));
  }
  struct Case {
    int window, order;
  };
  const Case cases[] = {{9, 1}, {5, 2},  {11, 0}, {9, 2}, {5, 1}, {3, 0}, {13, 1},
                        {7, 2}, {15, 0}, {3, 1},  {9, 1}, {5, 2}, {11, 0}};
  ExtLib::SavitzkyGolayFilter filter;
  std::vector<float> out;
  for (const Case& c : cases) {
    ASSERT_TRUE(filter.Apply(c.window, c.order, dt, p, out));
    const int h = c.window / 2;
    for (int i = h; i < 41 - h; ++i) {
      const double t = i * dt;
      const double expected = c.order == 0 ? 3 + 2 * t + 5 * t * t : c.order == 1 ? 2 + 10 * t : 10;
      const double tolerance = c.order == 0 ? 1e-5 : c.order == 1 ? 2e-4 : 0.2;
      EXPECT_NEAR(out[i], expected, tolerance)
          << "window " << c.window << " order " << c.order << " sample " << i;
    }
  }
  // A window wider than the data: every sample sees the repeated end samples. A constant stays.
  const std::vector<float> flat(5, 2.5f);
  ASSERT_TRUE(filter.Apply(21, 0, dt, flat, out));
  for (float v : out) EXPECT_FLOAT_EQ(v, 2.5f);
}

}  // namespace
