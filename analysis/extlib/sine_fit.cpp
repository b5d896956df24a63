#include "analysis/extlib/sine_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/extlib/tiny_fit.h"

namespace ExtLib {

namespace {

// Points between re-seeds of the angle-addition recurrence: each rotation adds about one
// rounding error, so the phases stay within a few 1e-15 of sin and cos taken directly.
constexpr int kReseedInterval = 32;

// sin and cos of w · x_i + phi for every point. Runs of evenly spaced x (the fit points are
// runs of consecutive sample indices) advance by rotation through the angle w · step; each run
// is re-seeded from sin and cos taken directly every kReseedInterval points.
void SinCosOfPhases(const double* x, int m, double w, double phi, double* s, double* c) {
  double rotationStep = std::numeric_limits<double>::quiet_NaN();
  double rotationSin = 0.0, rotationCos = 1.0;
  int i = 0;
  while (i < m) {
    const double phase = w * x[i] + phi;
    s[i] = std::sin(phase);
    c[i] = std::cos(phase);
    if (i + 1 >= m) break;
    const double step = x[i + 1] - x[i];
    if (!(step == rotationStep)) {
      rotationStep = step;
      rotationSin = std::sin(w * step);
      rotationCos = std::cos(w * step);
    }
    const int end = std::min(m, i + kReseedInterval);
    // The last sin and cos stay in registers (read back through memory they would add a store
    // and a load to every step of the recurrence).
    double sj = s[i], cj = c[i];
    int j = i + 1;
    for (; j < end && x[j] - x[j - 1] == step; ++j) {
      const double sNext = sj * rotationCos + cj * rotationSin;
      const double cNext = cj * rotationCos - sj * rotationSin;
      s[j] = sj = sNext;
      c[j] = cj = cNext;
    }
    i = j;
  }
}

struct SineData {
  std::span<const double> x, y, errors;
  // sin and cos of the phases at the last (a2, a3) evaluated: the solver asks for the
  // Jacobian at the point whose residuals it has just taken, so they are computed once.
  std::vector<double> s, c;
  double a2 = 0.0, a3 = 0.0;
  bool phasesValid = false;
};

// The phases' sin and cos at (a[2], a[3]), computed when they changed.
void UpdatePhases(SineData& d, int m, const double* a) {
  if (!d.phasesValid || a[2] != d.a2 || a[3] != d.a3 || static_cast<int>(d.s.size()) != m) {
    d.s.resize(m);
    d.c.resize(m);
    SinCosOfPhases(d.x.data(), m, a[2], a[3], d.s.data(), d.c.data());
    d.a2 = a[2];
    d.a3 = a[3];
    d.phasesValid = true;
  }
}

// Residuals and, when asked, the analytic Jacobian.
int SineResiduals(int m, int, const double* a, double* fvec, double** dvec, void* data) {
  auto* d = static_cast<SineData*>(data);
  UpdatePhases(*d, m, a);
  const double* x = d->x.data();
  const double* y = d->y.data();
  const double* s = d->s.data();
  const double* c = d->c.data();
  if (d->errors.empty()) {
    for (int i = 0; i < m; ++i) fvec[i] = y[i] - (a[1] * s[i] + a[0]);
    if (!dvec) return 0;
    if (dvec[0]) std::fill(dvec[0], dvec[0] + m, -1.0);
    if (dvec[1]) {
      for (int i = 0; i < m; ++i) dvec[1][i] = -s[i];
    }
    if (dvec[2]) {
      for (int i = 0; i < m; ++i) dvec[2][i] = -(c[i] * x[i] * a[1]);
    }
    if (dvec[3]) {
      for (int i = 0; i < m; ++i) dvec[3][i] = -(c[i] * a[1]);
    }
    return 0;
  }
  const double* errors = d->errors.data();
  for (int i = 0; i < m; ++i) fvec[i] = (y[i] - (a[1] * s[i] + a[0])) / errors[i];
  if (!dvec) return 0;
  for (int i = 0; i < m; ++i) {
    if (dvec[0]) dvec[0][i] = -1.0 / errors[i];
    if (dvec[1]) dvec[1][i] = -s[i] / errors[i];
    if (dvec[2]) dvec[2][i] = -(c[i] * x[i] * a[1]) / errors[i];
    if (dvec[3]) dvec[3][i] = -(c[i] * a[1]) / errors[i];
  }
  return 0;
}

// The fast unbounded pass's problem: the residuals of SineResiduals with the opposite sign,
// divided by the ordinates' largest magnitude (so that the pass's tests do not depend on the
// pressure unit), and their exact Jacobian. A point beyond the frequency's upper limit is
// refused: the bounded fit then runs instead, as when the unlimited run leaves the limits.
class SineProblem final : public TinyProblem {
 public:
  SineProblem(SineData& data, double upperA2, double scale)
      : data_(data), upperA2_(upperA2), inverseScale_(1.0 / scale) {}

  bool Evaluate(const double* a, int m, double* residuals, double* jacobian) override {
    if (!(a[2] <= upperA2_)) return false;
    double* columns[4] = {nullptr, nullptr, nullptr, nullptr};
    if (jacobian) {
      for (int j = 0; j < 4; ++j) columns[j] = jacobian + static_cast<std::size_t>(j) * m;
    }
    if (data_.errors.empty()) {
      // SineResiduals and the scaling in one pass: (t − y) · s equals (y − t) · (−s) exactly,
      // and so does each column, so the values are those of the two steps.
      UpdatePhases(data_, m, a);
      const double* x = data_.x.data();
      const double* y = data_.y.data();
      const double* s = data_.s.data();
      const double* c = data_.c.data();
      const double scale = inverseScale_;
      for (int i = 0; i < m; ++i) residuals[i] = ((a[1] * s[i] + a[0]) - y[i]) * scale;
      if (!jacobian) return true;
      std::fill(columns[0], columns[0] + m, scale);
      for (int i = 0; i < m; ++i) {
        columns[1][i] = s[i] * scale;
        columns[2][i] = (c[i] * x[i] * a[1]) * scale;
        columns[3][i] = (c[i] * a[1]) * scale;
      }
      return true;
    }
    SineResiduals(m, 4, a, residuals, jacobian ? columns : nullptr, &data_);
    for (int i = 0; i < m; ++i) residuals[i] *= -inverseScale_;
    if (jacobian) {
      for (std::size_t i = 0, count = static_cast<std::size_t>(m) * 4; i < count; ++i) {
        jacobian[i] *= -inverseScale_;
      }
    }
    return true;
  }

 private:
  SineData& data_;
  double upperA2_;
  double inverseScale_;
};

}  // namespace

void SineFitResiduals(std::span<const double> y, std::span<const double> x,
                      std::span<const double> errors, const double* a, double* residuals,
                      double* jacobian) {
  SineData data;
  data.x = x;
  data.y = y;
  data.errors = errors;
  const int m = static_cast<int>(x.size());
  double* columns[4] = {nullptr, nullptr, nullptr, nullptr};
  if (jacobian) {
    for (int j = 0; j < 4; ++j) columns[j] = jacobian + static_cast<std::size_t>(j) * m;
  }
  SineResiduals(m, 4, a, residuals, jacobian ? columns : nullptr, &data);
}

bool SineFitCmpfit(std::span<const double> y, std::span<const double> x,
                   std::span<const double> start, std::vector<double>& params, int,
                   std::span<const double> errors) {
  MpFitWorkspace workspace;
  return SineFitCmpfit(y, x, start, params, errors, workspace);
}

bool SineFitCmpfit(std::span<const double> y, std::span<const double> x,
                   std::span<const double> start, std::vector<double>& params,
                   std::span<const double> errors, MpFitWorkspace& workspace) {
  try {
    if (start.size() != 4) return false;
    params.assign(start.begin(), start.end());
    if (x.size() != y.size() || x.empty() || (!errors.empty() && errors.size() != x.size())) {
      return false;
    }
    // The fit runs on the ordinates mapped to order one (divided by a power of two: no
    // rounding), the offset and the amplitude with them, so that the steps and the stopping
    // tests, which compare the parameters with each other, see the same numbers whatever the
    // pressure's unit; the two are scaled back at the end.
    const double valueScale = OrderOneScale(y);
    thread_local std::vector<double> scaledY;
    if (valueScale != 1.0) {
      scaledY.resize(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) scaledY[i] = y[i] / valueScale;
      y = scaledY;
      params[0] /= valueScale;
      params[1] /= valueScale;
    }
    const auto scaleBack = [&params, valueScale]() {
      params[0] *= valueScale;
      params[1] *= valueScale;
    };
    MpPar pars[4];
    for (MpPar& p : pars) p.side = kMpSideAnalytic;
    pars[2].limited[1] = true;
    pars[2].limits[1] = 1.5 * start[2];
    SineData data;
    data.x = x;
    data.y = y;
    data.errors = errors;
    // The frequency limit is rarely reached: the fast unbounded pass first, with the exact
    // Jacobian; the bounded fit from the same start only when that pass touches the limit or
    // does not converge.
    if (std::all_of(start.begin(), start.end(), [](double v) { return std::isfinite(v); })) {
      double scale = 0.0;
      for (std::size_t i = 0; i < y.size(); ++i) {
        scale = std::max(scale, std::abs(errors.empty() ? y[i] : y[i] / errors[i]));
      }
      if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
      SineProblem problem(data, pars[2].limits[1], scale);
      std::vector<double> fast = params;
      // The pass stops on a step below 1e-8 of the parameters: Piso and the single-beat slope
      // then lie within about 1e-8 relative of where 1e-9 stops (measured on generated
      // recordings, clean and noisy), and the pass takes two of its about 19 evaluations less.
      TinyFitOptions options;
      options.parameterTolerance = 1e-8;
      if (TinyUnboundedFit(problem, static_cast<int>(x.size()), fast, options)) {
        params = std::move(fast);
        scaleBack();
        return true;
      }
      data.phasesValid = false;
    }
    MpResult result;
    MpConfig config;
    const int status = MpFit(&SineResiduals, static_cast<int>(x.size()), 4, params.data(), pars,
                             config, &data, result, workspace);
    scaleBack();
    return status > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
