#include "analysis/extlib/fit_statistics.h"

#include <specialfunctions.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/extlib/matrix_inverse.h"

namespace ExtLib {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 1 − 0.95 as the double arithmetic gives it: the two tails together.
constexpr double kTwoTails = 0.050000000000000044;
}  // namespace

double StudentT975(double nu) {
  if (!(nu > 0.0)) return kNaN;
  try {
    const double z = alglib::invincompletebeta(nu / 2.0, 0.5, kTwoTails);
    if (nu > z * 1e300) return 1e300;
    return std::sqrt(nu / z - nu);
  } catch (...) {
    return kNaN;
  }
}

bool FitConfidenceIntervals(std::span<const double> x, std::span<const double> y,
                            std::span<const double> params, std::vector<double>& stdErr,
                            std::vector<double>& lower, std::vector<double>& upper, double& sse,
                            double& rSquared, double& s, int& dof, const FunctionBase& model) {
  const int p = model.GetParamCount();
  lower.assign(p, kNaN);
  upper.assign(p, kNaN);
  if (!FitStandardErrors(x, y, params, stdErr, sse, rSquared, s, dof, model)) return false;
  try {
    const double t = StudentT975(dof);
    for (int k = 0; k < p; ++k) {
      lower[k] = params[k] - t * stdErr[k];
      upper[k] = params[k] + t * stdErr[k];
    }
    return true;
  } catch (...) {
    std::fill(stdErr.begin(), stdErr.end(), kNaN);
    return false;
  }
}

namespace {

bool Finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// The moment matrix M = Σ g_i g_iᵀ (g_i the model's gradient at x_i, over the pairs whose x and y
// are both finite) inverted into a; false when it is singular or any step fails. Rows stores an
// order-p matrix indexed a[r][c], zero on entry; invert inverts it in place.
template <class Rows, class Invert>
bool InvertedMoments(std::span<const double> x, std::span<const double> y,
                     std::span<const double> params, const FunctionBase& model, int p, Rows& a,
                     Invert invert) {
  try {
    // The gradient's room is kept per thread: a fit's statistics allocate nothing for it.
    thread_local std::vector<double> g;
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (!Finite(x[i], y[i])) continue;
      model.Partials(x[i], params, g);
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) a[r][c] += g[r] * g[c];
      }
    }
    invert(a);
    return true;
  } catch (...) {
    // A singular moment matrix (a parameter without influence on any point) or any other
    // failure: no intervals.
    return false;
  }
}

// The standard errors' factors: sqrt((M⁻¹)_kk) for every parameter into factor (p values);
// false when M is singular or a diagonal element of its inverse is negative or NaN.
bool StandardErrorFactors(std::span<const double> x, std::span<const double> y,
                          std::span<const double> params, const FunctionBase& model, int p,
                          double* factor) {
  const auto factors = [&](const auto& inverse) {
    for (int k = 0; k < p; ++k) {
      if (!(inverse[k][k] >= 0.0)) return false;  // negative or NaN
      factor[k] = std::sqrt(inverse[k][k]);
    }
    return true;
  };
  if (p <= static_cast<int>(kSmallMatrixOrder)) {
    SmallMatrix m{};
    return InvertedMoments(
               x, y, params, model, p, m,
               [p](SmallMatrix& a) { InvertSmallMatrix(a, static_cast<std::size_t>(p)); }) &&
           factors(m);
  }
  Matrix m(p, std::vector<double>(p, 0.0));
  return InvertedMoments(x, y, params, model, p, m, [](Matrix& a) { InvertMatrix(a); }) &&
         factors(m);
}

// The number of pairs whose x and y are both finite.
int FinitePairCount(std::span<const double> x, std::span<const double> y) {
  int n = 0;
  const std::size_t count = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < count; ++i) n += Finite(x[i], y[i]) ? 1 : 0;
  return n;
}

}  // namespace

bool FitStandardErrors(std::span<const double> x, std::span<const double> y,
                       std::span<const double> params, std::vector<double>& stdErr, double& sse,
                       double& rSquared, double& s, int& dof, const FunctionBase& model) {
  const int p = model.GetParamCount();
  stdErr.assign(p, kNaN);

  if (static_cast<int>(params.size()) < p) {
    sse = rSquared = s = kNaN;
    dof = 0;
    return false;
  }
  const int n = FinitePairCount(x, y);
  dof = n - p;

  double mean = 0.0;
  const std::size_t count = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (Finite(x[i], y[i])) mean += y[i];
  }
  mean = n > 0 ? mean / n : kNaN;
  sse = 0.0;
  double sst = 0.0, scale = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!Finite(x[i], y[i])) continue;
    const double r = y[i] - model.Value(x[i], params);
    sse += r * r;
    sst += (y[i] - mean) * (y[i] - mean);
    scale = std::max(scale, std::abs(y[i]));
  }
  // y values that do not spread beyond rounding at their own scale (identical points leave the
  // residue of the mean's rounding in sst) explain nothing: no r squared. A fit worse than the
  // mean reports 0.
  const double unit = 2.220446049250313e-16 * scale;
  rSquared = sst > n * unit * unit ? std::clamp(1.0 - sse / sst, 0.0, 1.0) : kNaN;
  s = dof > 0 ? std::sqrt(sse / dof) : kNaN;
  if (p >= n) return false;

  std::vector<double> factor(p);
  if (!StandardErrorFactors(x, y, params, model, p, factor.data())) return false;
  for (int k = 0; k < p; ++k) stdErr[k] = s * factor[k];
  return true;
}

bool StandardErrorsExist(std::span<const double> x, std::span<const double> y,
                         std::span<const double> params, const FunctionBase& model) {
  const int p = model.GetParamCount();
  if (static_cast<int>(params.size()) < p || p >= FinitePairCount(x, y)) return false;
  std::array<double, kSmallMatrixOrder> small{};
  std::vector<double> large;
  double* factor = small.data();
  if (p > static_cast<int>(kSmallMatrixOrder)) {
    large.resize(p);
    factor = large.data();
  }
  return StandardErrorFactors(x, y, params, model, p, factor);
}

}  // namespace ExtLib
