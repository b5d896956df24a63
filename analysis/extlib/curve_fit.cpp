#include "analysis/extlib/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/extlib/fit_statistics.h"
#include "analysis/extlib/tiny_fit.h"

namespace ExtLib {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTauStepTolerance = 1e-6;

// The pairs whose x and y are both finite: x and y themselves (to their common length) when
// every pair is, else copies of those pairs in xs and ys.
struct PairViews {
  std::span<const double> x, y;
};
PairViews FinitePairs(std::span<const double> x, std::span<const double> y, std::vector<double>& xs,
                      std::vector<double>& ys) {
  const std::size_t n = std::min(x.size(), y.size());
  std::size_t i = 0;
  while (i < n && std::isfinite(x[i]) && std::isfinite(y[i])) ++i;
  if (i == n) return {x.first(n), y.first(n)};
  xs.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(i));
  ys.assign(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(i));
  for (; i < n; ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  }
  return {xs, ys};
}

// LMFit, optionally trying the fast unbounded pass (TinyModelFit, exact derivatives) first; the
// forward-difference run over cminpack follows from the same start when that pass reports no fit.
bool LMFitFrom(std::span<const double> x, std::span<const double> y, std::vector<double>& params,
               const FunctionBase& model, std::span<const double> start, bool fastFirst) {
  try {
    const int p = model.GetParamCount();
    std::vector<double> xs, ys;
    const PairViews pairs = FinitePairs(x, y, xs, ys);
    if (!start.empty()) {
      if (static_cast<int>(start.size()) != p) return false;
      params.assign(start.begin(), start.end());
    } else {
      model.InitialEstimate(pairs.x, pairs.y, params);
      params.resize(p, kNaN);
    }
    if (!std::all_of(params.begin(), params.end(), [](double v) { return std::isfinite(v); })) {
      return false;
    }
    const int m = static_cast<int>(pairs.x.size());
    if (m < p) return false;

    // A model with parameters proportional to its values is fitted on the ordinates mapped to
    // order one (divided by a power of two: no rounding), those parameters with them, and scaled
    // back: the steps and the stopping tests, which compare the parameters with each other, then
    // see the same numbers whatever the data's unit.
    bool mapped = false;
    for (int k = 0; k < p; ++k) mapped = mapped || model.ScalesWithValues(k);
    const double scale = mapped ? OrderOneScale(pairs.y) : 1.0;
    thread_local std::vector<double> scaledY;
    std::span<const double> fitY = pairs.y;
    if (scale != 1.0) {
      scaledY.resize(pairs.y.size());
      for (std::size_t i = 0; i < pairs.y.size(); ++i) scaledY[i] = pairs.y[i] / scale;
      fitY = scaledY;
      for (int k = 0; k < p; ++k) {
        if (model.ScalesWithValues(k)) params[static_cast<std::size_t>(k)] /= scale;
      }
    }
    const auto scaleBack = [&]() {
      if (scale == 1.0) return;
      for (int k = 0; k < p; ++k) {
        if (model.ScalesWithValues(k)) params[static_cast<std::size_t>(k)] *= scale;
      }
    };

    if (fastFirst) {
      // The relaxation fits of Tau stop on a step below 1e-6 of the parameters (the pass's
      // default is 1e-9). The pass converges linearly, each step about a tenth of the one
      // before, so Tau then lies within about 1e-6 relative of where the tighter tests stop
      // (measured on generated recordings, noisy and clean: 1.0e-6 at most), far below what a
      // relaxation time can mean, and the pass takes 11 evaluations where 1e-9 takes 19.
      TinyFitOptions options;
      options.parameterTolerance = kTauStepTolerance;
      std::vector<double> fast = params;
      if (TinyModelFit(model, pairs.x, fitY, fast, options)) {
        params = std::move(fast);
        scaleBack();
        return true;
      }
    }
    TPlugin plugin(pairs.x, fitY, model);
    LmStatus status;
    LmMin(p, params.data(), m, plugin, LmControl{}, status);
    scaleBack();
    return LmSucceeded(status.outcome);
  } catch (...) {
    return false;
  }
}

// What a fit's result asks of its statistics: nothing, or that the parameters' standard errors
// exist, with (kCoefficient) or without (kErrorsExist) the coefficient of determination.
enum class Statistics { kNone, kErrorsExist, kCoefficient };

// FitModel with the fast pass first when fastFirst is set (the relaxation fits of Tau).
bool FitModelFrom(const FunctionBase& model, int paramCount, std::span<const double> y,
                  std::span<const double> x, std::vector<double>& params, double* rSquared,
                  Statistics statistics, std::span<const double> start, bool fastFirst) {
  try {
    if (paramCount != model.GetParamCount()) return false;
    std::vector<double> xs, ys;
    const PairViews pairs = FinitePairs(x, y, xs, ys);
    if (static_cast<int>(pairs.x.size()) < paramCount) {
      if (rSquared) *rSquared = kNaN;
      return false;
    }
    std::vector<double> fitted;
    bool ok = LMFitFrom(pairs.x, pairs.y, fitted, model, start, fastFirst);
    // The statistics are taken where the fit ran, on the ordinates mapped to order one (see
    // LMFitFrom): whether the moment matrix inverts then does not depend on the data's unit,
    // and r² is a ratio of sums that the mapping leaves as it is.
    bool mapped = false;
    for (int k = 0; k < paramCount; ++k) mapped = mapped || model.ScalesWithValues(k);
    const double scale = mapped && statistics != Statistics::kNone ? OrderOneScale(pairs.y) : 1.0;
    thread_local std::vector<double> statY, statParams;
    std::span<const double> sy = pairs.y, sp = fitted;
    if (ok && scale != 1.0) {
      statY.assign(pairs.y.begin(), pairs.y.end());
      for (double& v : statY) v /= scale;
      statParams.assign(fitted.begin(), fitted.end());
      for (int k = 0; k < paramCount; ++k) {
        if (model.ScalesWithValues(k)) statParams[static_cast<std::size_t>(k)] /= scale;
      }
      sy = statY;
      sp = statParams;
    }
    if (ok && statistics == Statistics::kCoefficient) {
      // The fit counts when its standard errors exist; the t bounds are not needed for that.
      std::vector<double> stdErr;
      double sse = 0.0, r2 = kNaN, s = 0.0;
      int dof = 0;
      ok = FitStandardErrors(pairs.x, sy, sp, stdErr, sse, r2, s, dof, model) || dof == 0;
      if (rSquared) *rSquared = ok ? r2 : kNaN;
    } else if (ok && statistics == Statistics::kErrorsExist) {
      // The same condition without the sums of squares: the standard errors exist, or no degree
      // of freedom is left.
      ok = static_cast<int>(pairs.x.size()) == paramCount ||
           StandardErrorsExist(pairs.x, sy, sp, model);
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
                const AbscissaOfIndex& xOfIndex, std::vector<double>& params, double* rSquared,
                Statistics statistics) {
  try {
    // The abscissae's room is kept per thread (a fit of Tau per loop allocates nothing for it).
    thread_local std::vector<double> x;
    x.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) x[i] = xOfIndex(i);
    return FitModelFrom(model, model.GetParamCount(), y, x, params, rSquared, statistics, {}, true);
  } catch (...) {
    if (rSquared) *rSquared = kNaN;
    return false;
  }
}

Statistics StatisticsFor(const double* rSquared) {
  return rSquared ? Statistics::kCoefficient : Statistics::kNone;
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
  return FitModelFrom(model, paramCount, y, x, params, rSquared, StatisticsFor(rSquared), start,
                      false);
}

bool FitExponFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                  std::vector<double>& params, double* rSquared) {
  return FitIndexed(ExponFunc{}, y, xOfIndex, params, rSquared, StatisticsFor(rSquared));
}

bool FitGlantzFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                   std::vector<double>& params, double* rSquared) {
  return FitIndexed(GlantzFunc{}, y, xOfIndex, params, rSquared, StatisticsFor(rSquared));
}

bool FitLogisticFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                     std::vector<double>& params, double* rSquared) {
  return FitIndexed(LogisticFunc{}, y, xOfIndex, params, rSquared, StatisticsFor(rSquared));
}

bool FitWithStandardErrors(const FunctionBase& model, std::span<const double> y,
                           const AbscissaOfIndex& xOfIndex, std::vector<double>& params) {
  return FitIndexed(model, y, xOfIndex, params, nullptr, Statistics::kErrorsExist);
}

}  // namespace ExtLib
