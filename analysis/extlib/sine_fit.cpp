#include "analysis/extlib/sine_fit.h"

#include <cmath>

namespace ExtLib {

namespace {

struct SineData {
  std::span<const double> x, y, errors;
};

// Residuals and, when asked, the analytic Jacobian. sin and cos of a point's phase are taken
// once and shared by the residual and its partials; the cosine is needed only for derivatives.
int SineResiduals(int m, int, const double* a, double* fvec, double** dvec, void* data) {
  const auto* d = static_cast<const SineData*>(data);
  const double* x = d->x.data();
  const double* y = d->y.data();
  const double* errors = d->errors.empty() ? nullptr : d->errors.data();
  if (!dvec) {
    for (int i = 0; i < m; ++i) {
      const double error = errors ? errors[i] : 1.0;
      const double s = std::sin(a[2] * x[i] + a[3]);
      fvec[i] = (y[i] - (a[1] * s + a[0])) / error;
    }
    return 0;
  }
  for (int i = 0; i < m; ++i) {
    const double error = errors ? errors[i] : 1.0;
    const double phase = a[2] * x[i] + a[3];
    const double s = std::sin(phase);
    const double c = std::cos(phase);
    fvec[i] = (y[i] - (a[1] * s + a[0])) / error;
    if (dvec[0]) dvec[0][i] = -1.0 / error;
    if (dvec[1]) dvec[1][i] = -s / error;
    if (dvec[2]) dvec[2][i] = -(c * x[i] * a[1]) / error;
    if (dvec[3]) dvec[3][i] = -(c * a[1]) / error;
  }
  return 0;
}

}  // namespace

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
    MpPar pars[4];
    for (MpPar& p : pars) p.side = kMpSideAnalytic;
    pars[2].limited[1] = true;
    pars[2].limits[1] = 1.5 * start[2];
    SineData data{x, y, errors};
    MpResult result;
    MpConfig config;
    config.unboundedFirst = true;  // the frequency limit is rarely reached
    const int status = MpFit(&SineResiduals, static_cast<int>(x.size()), 4, params.data(), pars,
                             config, &data, result, workspace);
    return status > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
