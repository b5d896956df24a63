#include "analysis/extlib/fit_statistics.h"

#include <specialfunctions.h>

#include <algorithm>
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
  std::vector<double> xs, ys;
  const std::size_t count = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  }
  const int n = static_cast<int>(xs.size());
  dof = n - p;

  double mean = 0.0;
  for (double v : ys) mean += v;
  mean = n > 0 ? mean / n : kNaN;
  sse = 0.0;
  double sst = 0.0;
  for (int i = 0; i < n; ++i) {
    const double r = ys[i] - model.Value(xs[i], params);
    sse += r * r;
    sst += (ys[i] - mean) * (ys[i] - mean);
  }
  rSquared = sst > 0.0 ? 1.0 - sse / sst : kNaN;
  s = dof > 0 ? std::sqrt(sse / dof) : kNaN;
  if (p >= n) return false;

  try {
    Matrix m(p, std::vector<double>(p, 0.0));
    std::vector<double> g;
    for (int i = 0; i < n; ++i) {
      model.Partials(xs[i], params, g);
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) m[r][c] += g[r] * g[c];
      }
    }
    InvertMatrix(m);
    std::vector<double> err(p);
    for (int k = 0; k < p; ++k) {
      if (!(m[k][k] >= 0.0)) return false;  // negative or NaN
      err[k] = s * std::sqrt(m[k][k]);
    }
    stdErr = std::move(err);
    return true;
  } catch (...) {
    // A singular moment matrix (a parameter without influence on any point) or any other
    // failure: no intervals.
    return false;
  }
}

}  // namespace ExtLib
