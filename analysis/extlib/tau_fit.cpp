#include "analysis/extlib/tau_fit.h"

#include <cmath>
#include <cstdint>

#include "analysis/extlib/curve_fit.h"

namespace Cardyx {

void CentralDifferences(std::span<const float> x, double dt, std::vector<float>& y) {
  y.clear();
  const std::size_t n = x.size();
  if (n < 2) return;
  y.resize(n);
  y[0] = static_cast<float>(static_cast<double>(x[1] - x[0]) / dt);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    y[i] = static_cast<float>(static_cast<double>(x[i + 1] - x[i - 1]) / (2.0 * dt));
  }
  y[n - 1] = static_cast<float>(static_cast<double>(x[n - 1] - x[n - 2]) / dt);
}

double ComputeTau(int tauType, std::span<const float> p, double dt) {
  try {
    const std::size_t n = p.size();
    // Any other type (none) has no fit: nothing to take the derivative for.
    if (n == 0 || (tauType != kTauWeiss && tauType != kTauGlantz && tauType != kTauLogistic)) {
      return InvalidNumber();
    }
    // The derivative's and the window's room is kept per thread: Tau of loop after loop
    // allocates nothing for them.
    thread_local std::vector<float> d;
    thread_local std::vector<double> y;
    CentralDifferences(p, dt, d);
    if (d.size() != n) return InvalidNumber();
    std::size_t m = 0;
    float smallest = d[0];  // d[m], kept in a register
    for (std::size_t i = 1; i < n; ++i) {
      if (d[i] < smallest) {  // the first of equals
        smallest = d[i];
        m = i;
      }
    }
    std::size_t e = m;
    while (e < n && p[e] > 0.0f && d[e] < 0.0f) ++e;
    if (e - m < 3) return InvalidNumber();

    y.assign(p.begin() + static_cast<std::ptrdiff_t>(m),
             p.begin() + static_cast<std::ptrdiff_t>(e));
    const auto timeOf = [dt](std::size_t i) { return static_cast<double>(i) * dt; };
    std::vector<double> params;
    // The fit counts when its parameters' standard errors exist (the coefficient of
    // determination is not needed for that).
    bool ok = false;
    double sign = -1.0;
    switch (tauType) {
      case kTauWeiss:
        ok = ExtLib::FitWithStandardErrors(ExtLib::ExponFunc{}, y, timeOf, params);
        break;
      case kTauGlantz:
        ok = ExtLib::FitWithStandardErrors(ExtLib::GlantzFunc{}, y, timeOf, params);
        break;
      case kTauLogistic:
        ok = ExtLib::FitWithStandardErrors(ExtLib::LogisticFunc{}, y, timeOf, params);
        sign = 1.0;
        break;
      default:
        return InvalidNumber();
    }
    if (!ok || params.empty()) return InvalidNumber();
    const double tau = sign * 1000.0 / params[0];
    return std::isfinite(tau) ? tau : InvalidNumber();
  } catch (...) {
    return InvalidNumber();
  }
}

double ComputeTau(int tauType, const std::deque<float>& p, double dt) {
  try {
    const std::vector<float> copy(p.begin(), p.end());
    return ComputeTau(tauType, copy, dt);
  } catch (...) {
    return InvalidNumber();
  }
}

}  // namespace Cardyx
