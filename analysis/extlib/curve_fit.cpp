#include "analysis/extlib/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/extlib/fit_statistics.h"
#include "analysis/extlib/tiny_fit.h"

namespace ExtLib {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTauStepTolerance = 1e-7;

void FinitePairs(std::span<const double> x, std::span<const double> y, std::vector<double>& xs,
                 std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  const std::size_t n = std::min(x.size(), y.size());
  xs.reserve(n);
  ys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  }
}

// LMFit, optionally trying the fast unbounded pass (TinyModelFit, exact derivatives) first; the
// forward-difference run over cminpack follows from the same start when that pass reports no fit.
bool LMFitFrom(std::span<const double> x, std::span<const double> y, std::vector<double>& params,
               const FunctionBase& model, std::span<const double> start, bool fastFirst) {
  try {
    const int p = model.GetParamCount();
    std::vector<double> xs, ys;
    FinitePairs(x, y, xs, ys);
    if (!start.empty()) {
      if (static_cast<int>(start.size()) != p) return false;
      params.assign(start.begin(), start.end());
    } else {
      model.InitialEstimate(xs, ys, params);
      params.resize(p, kNaN);
    }
    if (!std::all_of(params.begin(), params.end(), [](double v) { return std::isfinite(v); })) {
      return false;
    }
    const int m = static_cast<int>(xs.size());
    if (m < p) return false;

    if (fastFirst) {
      // The relaxation fits of Tau stop on a step below 1e-7 of the parameters (the pass's
      // default is 1e-9): Tau then lies within about 1e-7 relative of where the tighter test
      // stops (measured on generated recordings, noisy and clean), far below what a relaxation
      // time can mean, and the pass takes about a third fewer evaluations.
      TinyFitOptions options;
      options.parameterTolerance = kTauStepTolerance;
      std::vector<double> fast = params;
      if (TinyModelFit(model, xs, ys, fast, options)) {
        params = std::move(fast);
        return true;
      }
    }
    TPlugin plugin(xs, ys, model);
    LmStatus status;
    LmMin(p, params.data(), m, plugin, LmControl{}, status);
    return LmSucceeded(status.outcome);
  } catch (...) {
    return false;
  }
}

// FitModel with the fast pass first when fastFirst is set (the relaxation fits of Tau).
bool FitModelFrom(const FunctionBase& model, int paramCount, std::span<const double> y,
                  std::span<const double> x, std::vector<double>& params, double* rSquared,
                  std::span<const double> start, bool fastFirst) {
  try {
    if (paramCount != model.GetParamCount()) return false;
    std::vector<double> xs, ys;
    FinitePairs(x, y, xs, ys);
    if (static_cast<int>(xs.size()) < paramCount) {
      if (rSquared) *rSquared = kNaN;
      return false;
    }
    std::vector<double> fitted;
    bool ok = LMFitFrom(xs, ys, fitted, model, start, fastFirst);
    if (ok && rSquared) {
      // The fit counts when its standard errors exist; the t bounds are not needed for that.
      std::vector<double> stdErr;
      double sse = 0.0, r2 = kNaN, s = 0.0;
      int dof = 0;
      ok = FitStandardErrors(xs, ys, fitted, stdErr, sse, r2, s, dof, model) || dof == 0;
      *rSquared = ok ? r2 : kNaN;
    } else if (rSquared) {
      *rSquared = kNaN;
    }
    params = std::move(fitted);
    return ok;
  } catch (...) {
    if (rSquared) *rSquared = kNaN;
    return false;
  }
}

bool FitIndexed(const FunctionBase& model, std::span<const double> y,
                const AbscissaOfIndex& xOfIndex, std::vector<double>& params, double* rSquared) {
  try {
    std::vector<double> x(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) x[i] = xOfIndex(i);
    return FitModelFrom(model, model.GetParamCount(), y, x, params, rSquared, {}, true);
  } catch (...) {
    if (rSquared) *rSquared = kNaN;
    return false;
  }
}

}  // namespace

void TPlugin::Evaluate(const double* par, int m, double* residuals) {
  const std::span<const double> params(par, static_cast<std::size_t>(model_.GetParamCount()));
  model_.Values(x_.first(static_cast<std::size_t>(m)), params, residuals);
  for (int i = 0; i < m; ++i) residuals[i] = y_[i] - residuals[i];
}

bool LMFit(std::span<const double> x, std::span<const double> y, std::vector<double>& params,
           const FunctionBase& model, std::span<const double> start) {
  return LMFitFrom(x, y, params, model, start, false);
}

bool FitModel(const FunctionBase& model, int paramCount, std::span<const double> y,
              std::span<const double> x, std::vector<double>& params, double* rSquared,
              std::span<const double> start) {
  return FitModelFrom(model, paramCount, y, x, params, rSquared, start, false);
}

bool FitExponFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                  std::vector<double>& params, double* rSquared) {
  return FitIndexed(ExponFunc{}, y, xOfIndex, params, rSquared);
}

bool FitGlantzFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                   std::vector<double>& params, double* rSquared) {
  return FitIndexed(GlantzFunc{}, y, xOfIndex, params, rSquared);
}

bool FitLogisticFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                     std::vector<double>& params, double* rSquared) {
  return FitIndexed(LogisticFunc{}, y, xOfIndex, params, rSquared);
}

}  // namespace ExtLib
