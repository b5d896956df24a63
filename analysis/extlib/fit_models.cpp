/*
 * Evaluates the curve models, their partial derivatives and their starting estimates, for one
 * point or a whole array. The array code of the three exponential models takes its exponentials
 * from ExpOfScaled, which multiplies along an even grid instead of calling exp at each point, and
 * then finishes the points in place. Partials are laid out as one block per parameter, each as
 * long as x, and a null partials pointer asks for values only. The sine model has only per-point
 * code here.
 */
#include "analysis/extlib/fit_models.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hostclient/nearly_equal.h"

namespace ExtLib {

double OrderOneScale(std::span<const double> values) {
  double largest = 0.0;
  for (const double v : values) {
    if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
  }
  // Empty, all-zero or entirely non-finite input gets 1, so the result can always be divided by.
  if (!(largest > 0.0)) return 1.0;
  int exponent = 0;
  const double f = std::frexp(largest, &exponent);  // largest = f · 2^exponent, f in [0.5, 1)
  // Into (0.5, 1]: values already of that size (a largest magnitude of 1 among them) stay as
  // they are.
  return std::ldexp(1.0, f == 0.5 ? exponent - 1 : exponent);
}


namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// Points between re-seeds of the exponential recurrence (each product adds one rounding).
constexpr std::size_t kReseedInterval = 32;

// Writes exp(k · x[i]) into e, which needs room for x.size() values. On the grid set by the first
// two points, each value is the previous one times exp(k · step). Example: k = 2 and x = 0, 0.5,
// 1.0, 1.7 give a ratio of 2.718; the values 1, 2.718 and 7.389 are one call and two products,
// while 1.7 is off the grid and takes exp(3.4) directly.
void ExpOfScaled(std::span<const double> x, double k, double* e) {
  const std::size_t m = x.size();
  if (m == 0) return;
  const double x0 = x[0];
  const double step = m > 1 ? x[1] - x0 : 0.0;
  const double ratio = std::exp(k * step);
  // A ratio or a previous value outside the normal range (overflow, underflow, subnormal
  // precision) is not advanced from: exp is taken directly.
  // (Exponentials are positive, so normal means within [DBL_MIN, DBL_MAX]; NaN is neither.)
  const auto normal = [](double v) {
    return v >= std::numeric_limits<double>::min() && v <= std::numeric_limits<double>::max();
  };
  const bool ratioUsable = normal(ratio);
  // The last value is kept in a register: the chain of products is then one multiplication per
  // point (it was read back from e through memory).
  double previous = 0.0;
  std::size_t sinceSeed = kReseedInterval;
  bool previousOnGrid = false;
  bool previousNormal = false;  // previous may be advanced from
  for (std::size_t i = 0; i < m; ++i) {
    // The test is exact, so a point one rounding away counts as off the grid. The previous point
    // must be on the grid too, otherwise a single step would not lead from it to this one.
    const bool onGrid = x[i] == x0 + static_cast<double>(i) * step;
    if (previousNormal && onGrid && previousOnGrid && sinceSeed < kReseedInterval) {
      const double next = previous * ratio;
      if (normal(next)) {
        e[i] = previous = next;
        ++sinceSeed;
        continue;  // previousOnGrid and previousNormal stay true
      }
    }
    previousOnGrid = onGrid;
    e[i] = previous = std::exp(k * x[i]);
    // The seed counts as the first of the interval, so at most 31 products follow before exp is
    // called again.
    sinceSeed = 1;
    previousNormal = ratioUsable && normal(previous);
  }
}

void FunctionBase::Values(std::span<const double> x, std::span<const double> params,
                          double* values) const {
  for (std::size_t i = 0; i < x.size(); ++i) values[i] = Value(x[i], params);
}

// Spreads the per-point gradient over the parameter blocks: with m = 3, parameter k = 1 at point i
// = 2 lands in partials[5]. The caller provides room for m values per parameter.
void FunctionBase::ValuesAndPartials(std::span<const double> x, std::span<const double> params,
                                     double* values, double* partials) const {
  Values(x, params, values);
  if (!partials) return;
  const std::size_t m = x.size();
  std::vector<double> g;
  for (std::size_t i = 0; i < m; ++i) {
    Partials(x[i], params, g);
    for (std::size_t k = 0; k < g.size(); ++k) partials[k * m + i] = g[k];
  }
}

// ---- ExponFunc ----

void ExponFunc::InitialEstimate(std::span<const double> x, std::span<const double> y,
                                std::vector<double>& params) const {
  params.assign(2, 1.0);
  double xSmall = std::numeric_limits<double>::max();
  double ySmall = std::numeric_limits<double>::max();
  double xLarge = -1.0;
  double yLarge = -1.0;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Written as "not negative" so that a NaN passes the filter; it then never wins a comparison.
    if (x[i] < 0.0 || y[i] < 0.0) continue;
    if (x[i] < xSmall) {
      xSmall = x[i];
      ySmall = y[i];
    }
    if (x[i] > xLarge) {
      xLarge = x[i];
      yLarge = y[i];
    }
  }
  // Accepted pairs are never negative, so xLarge and yLarge still at -1 mean that none got
  // through. The start then stays at 1, 1, as it does when both end points nearly coincide and no
  // slope can be taken.
  const bool noPair = xSmall == -1.0 || ySmall == -1.0 || xLarge == -1.0 || yLarge == -1.0;
  if (noPair || (NearlyEqual(xSmall, xLarge) && NearlyEqual(ySmall, yLarge))) return;
  // Passes the curve exactly through the pairs with the smallest and largest x. Example: (1, 2)
  // and (3, 8) give k = (ln 2 - ln 8) / (1 - 3) = 0.693 and a factor of exp(-0.693) · 2 = 1.
  const double k = (std::log(ySmall) - std::log(yLarge)) / (xSmall - xLarge);
  params[0] = k;
  params[1] = std::exp(-k * xSmall) * ySmall;
}

double ExponFunc::Value(double x, std::span<const double> p) const {
  return p[1] * std::exp(p[0] * x);
}

void ExponFunc::Values(std::span<const double> x, std::span<const double> p, double* values) const {
  ExpOfScaled(x, p[0], values);
  for (std::size_t i = 0; i < x.size(); ++i) values[i] = p[1] * values[i];
}

void ExponFunc::Partials(double x, std::span<const double> p, std::vector<double>& g) const {
  const double e = std::exp(p[0] * x);
  g.assign({x * p[1] * e, e});
}

void ExponFunc::ValuesAndPartials(std::span<const double> x, std::span<const double> p,
                                  double* values, double* partials) const {
  const std::size_t m = x.size();
  if (!partials) return Values(x, p, values);
  double* dk = partials;
  double* dc = partials + m;
  // The partial for p[1] is the exponential itself, so its block doubles as the work buffer and
  // needs no second pass.
  ExpOfScaled(x, p[0], dc);
  for (std::size_t i = 0; i < m; ++i) {
    values[i] = p[1] * dc[i];
    dk[i] = x[i] * values[i];
  }
}

// ---- GlantzFunc ----

void GlantzFunc::InitialEstimate(std::span<const double> x, std::span<const double> y,
                                 std::vector<double>& params) const {
  if (x.size() < 2 || y.size() < 2) {
    // Two points are needed for a slope. The NaN start makes a fit that begins from it fail rather
    // than run from invented values.
    params.assign(3, kNaN);
    return;
  }
  // Solves the model for the first two points with p[2] as 0 and x[0] taken as 0, where the
  // exponential is 1. Example: y = 100, 80 with x[1] = 0.1 give k = ln(0.8) / 0.1 = -2.23 and p[1]
  // = 100.
  params.assign({std::log(y[1] / y[0]) / x[1], y[0], 0.0});
}

double GlantzFunc::Value(double x, std::span<const double> p) const {
  return p[1] * std::exp(p[0] * x) + p[2];
}

void GlantzFunc::Values(std::span<const double> x, std::span<const double> p,
                        double* values) const {
  ExpOfScaled(x, p[0], values);
  for (std::size_t i = 0; i < x.size(); ++i) values[i] = p[1] * values[i] + p[2];
}

void GlantzFunc::Partials(double x, std::span<const double> p, std::vector<double>& g) const {
  const double e = std::exp(p[0] * x);
  g.assign({x * p[1] * e, e, 1.0});
}

void GlantzFunc::ValuesAndPartials(std::span<const double> x, std::span<const double> p,
                                   double* values, double* partials) const {
  const std::size_t m = x.size();
  if (!partials) return Values(x, p, values);
  double* dk = partials;
  double* dA = partials + m;
  double* dB = partials + 2 * m;
  ExpOfScaled(x, p[0], dA);
  for (std::size_t i = 0; i < m; ++i) {
    const double a = p[1] * dA[i];
    values[i] = a + p[2];
    dk[i] = x[i] * a;
    dB[i] = 1.0;
  }
}

// ---- LogisticFunc ----

void LogisticFunc::InitialEstimate(std::span<const double> x, std::span<const double> y,
                                   std::vector<double>& params) const {
  if (x.size() < 2 || y.size() < 2) {
    params.assign(3, kNaN);
    return;
  }
  // At x = 0 the denominator is 2, so p[1] starts at twice y[0]; the second point then yields k.
  // Example: y = 50, 40 with x[1] = 0.1 give p[1] = 100 and k = ln(100 / 40 - 1) / 0.1 = 4.05.
  // There is no finite k when 2 · y[0] / y[1] is 1 or less.
  params.assign({std::log(2.0 * y[0] / y[1] - 1.0) / x[1], 2.0 * y[0], 0.0});
}

double LogisticFunc::Value(double x, std::span<const double> p) const {
  return p[1] / (1.0 + std::exp(p[0] * x)) + p[2];
}

void LogisticFunc::Values(std::span<const double> x, std::span<const double> p,
                          double* values) const {
  ExpOfScaled(x, p[0], values);
  for (std::size_t i = 0; i < x.size(); ++i) values[i] = p[1] / (1.0 + values[i]) + p[2];
}

void LogisticFunc::Partials(double x, std::span<const double> p, std::vector<double>& g) const {
  const double e = std::exp(p[0] * x);
  const double d = 1.0 + e;
  g.assign({-x * p[1] * e / (d * d), 1.0 / d, 1.0});
}

void LogisticFunc::ValuesAndPartials(std::span<const double> x, std::span<const double> p,
                                     double* values, double* partials) const {
  const std::size_t m = x.size();
  if (!partials) return Values(x, p, values);
  double* dk = partials;
  double* dA = partials + m;
  double* dB = partials + 2 * m;
  ExpOfScaled(x, p[0], dk);
  for (std::size_t i = 0; i < m; ++i) {
    // dk holds the exponentials until this point's partial overwrites its entry, so e must be read
    // first.
    const double e = dk[i];
    const double d = 1.0 + e;
    values[i] = p[1] / d + p[2];  // as Values computes it
    dk[i] = -x[i] * p[1] * e / (d * d);
    dA[i] = 1.0 / d;
    dB[i] = 1.0;
  }
}

// ---- SineFunc ----

void SineFunc::InitialEstimate(std::span<const double>, std::span<const double>,
                               std::vector<double>& params) const {
  // The data are not looked at. The amplitude p[1] must not start at 0, because the partials for
  // p[2] and p[3] carry it as a factor and would vanish.
  params.assign({0.0, 1.0, 1.0, 0.0});
}

double SineFunc::Value(double x, std::span<const double> p) const {
  return p[0] + p[1] * std::sin(p[2] * x + p[3]);
}

void SineFunc::Partials(double x, std::span<const double> p, std::vector<double>& g) const {
  const double s = std::sin(p[2] * x + p[3]);
  const double c = std::cos(p[2] * x + p[3]);
  g.assign({1.0, s, p[1] * x * c, p[1] * c});
}

}  // namespace ExtLib
