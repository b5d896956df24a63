#include "analysis/extlib/sine_fit.h"

#include <cmath>

#include "analysis/extlib/mp_fit.h"

namespace ExtLib {

namespace {

struct SineData {
  std::span<const double> x, y, errors;
};

int SineResiduals(int m, int, const double* a, double* fvec, double** dvec, void* data) {
  const auto* d = static_cast<const SineData*>(data);
  for (int i = 0; i < m; ++i) {
    const double x = d->x[i];
    const double error = d->errors.empty() ? 1.0 : d->errors[i];
    const double s = std::sin(a[2] * x + a[3]);
    const double c = std::cos(a[2] * x + a[3]);
    fvec[i] = (d->y[i] - (a[1] * s + a[0])) / error;
    if (!dvec) continue;
    if (dvec[0]) dvec[0][i] = -1.0 / error;
    if (dvec[1]) dvec[1][i] = -s / error;
    if (dvec[2]) dvec[2][i] = -(c * x * a[1]) / error;
    if (dvec[3]) dvec[3][i] = -(c * a[1]) / error;
  }
  return 0;
}

}  // namespace

bool SineFitCmpfit(std::span<const double> y, std::span<const double> x,
                   std::span<const double> start, std::vector<double>& params, int,
                   std::span<const double> errors) {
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
    const int status = MpFit(&SineResiduals, static_cast<int>(x.size()), 4, params.data(), pars,
                             MpConfig{}, &data, result);
    return status > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
