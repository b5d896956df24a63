#include "analysis/extlib/tau_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

namespace {

// The central difference at i as CentralDifferences gives it (x holds at least 2 samples).
float CentralDifferenceAt(std::span<const float> x, std::size_t i, double dt) {
  const std::size_t n = x.size();
  if (i == 0) return static_cast<float>(static_cast<double>(x[1] - x[0]) / dt);
  if (i + 1 == n) return static_cast<float>(static_cast<double>(x[n - 1] - x[n - 2]) / dt);
  return static_cast<float>(static_cast<double>(x[i + 1] - x[i - 1]) / (2.0 * dt));
}

// The first index of the smallest central difference, scanned from the first one on (a NaN
// there is never replaced; NaN elsewhere never chosen): what a scan of CentralDifferences' output
// gives. Inside, each difference is its float numerator divided by the same positive 2 Δt and
// rounded, which never reverses the numerators' order: the smallest numerator gives the smallest
// difference, and only an earlier numerator that rounds to the same difference can come first.
// So the numerators are scanned and only those few are divided.
std::size_t FirstSteepestFall(std::span<const float> p, double dt) {
  const std::size_t n = p.size();
  const float first = CentralDifferenceAt(p, 0, dt);
  if (std::isnan(first)) return 0;
  float smallest = first;
  std::size_t m = 0;
  const double twice = 2.0 * dt;
  if (!(dt > 0.0) || !std::isfinite(twice)) {
    // A sample interval that is not a positive number: every difference, in order.
    for (std::size_t i = 1; i < n; ++i) {
      const float d = CentralDifferenceAt(p, i, dt);
      if (d < smallest) {
        smallest = d;
        m = i;
      }
    }
    return m;
  }
  // The first smallest inside numerator (NaN never; +inf neither: it cannot beat the first), in
  // eight lanes side by side (one chain of comparisons each), then merged: the smallest value,
  // of equal ones the lowest index (each lane holds its own first occurrence).
  constexpr std::size_t kLanes = 8;
  float lanes[kLanes];
  std::size_t at[kLanes] = {};  // 0: none (the inside starts at 1)
  std::fill(lanes, lanes + kLanes, std::numeric_limits<float>::infinity());
  std::size_t i = 1;
  for (; i + kLanes < n; i += kLanes) {
#pragma GCC unroll 8
    for (std::size_t k = 0; k < kLanes; ++k) {
      const float num = p[i + k + 1] - p[i + k - 1];
      if (num < lanes[k]) {
        lanes[k] = num;
        at[k] = i + k;
      }
    }
  }
  std::size_t low = 0;
  float lowest = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < kLanes; ++k) {
    if (at[k] != 0 && (lanes[k] < lowest || (lanes[k] == lowest && at[k] < low))) {
      lowest = lanes[k];
      low = at[k];
    }
  }
  for (; i + 1 < n; ++i) {
    const float num = p[i + 1] - p[i - 1];
    if (num < lowest) {
      lowest = num;
      low = i;
    }
  }
  if (low != 0) {
    const float inside = CentralDifferenceAt(p, low, dt);
    // An earlier numerator below every one known to round higher may round to the same value.
    float above = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < low; ++i) {
      const float num = p[i + 1] - p[i - 1];
      if (!(num < above)) continue;
      if (CentralDifferenceAt(p, i, dt) == inside) {
        low = i;
        break;
      }
      above = num;
    }
    if (inside < smallest) {
      smallest = inside;
      m = low;
    }
  }
  if (CentralDifferenceAt(p, n - 1, dt) < smallest) m = n - 1;
  return m;
}

}  // namespace

RelaxationWindow FindRelaxationWindow(std::span<const float> p, double dt) {
  RelaxationWindow w;
  const std::size_t n = p.size();
  if (n < 2) return w;
  w.first = FirstSteepestFall(p, dt);
  w.end = w.first;
  while (w.end < n && p[w.end] > 0.0f && CentralDifferenceAt(p, w.end, dt) < 0.0f) ++w.end;
  return w;
}

double ComputeTau(int tauType, std::span<const float> p, double dt) {
  try {
    const std::size_t n = p.size();
    // Any other type (none) has no fit: nothing to take the derivative for; one sample has no
    // derivative.
    if (n < 2 || (tauType != kTauWeiss && tauType != kTauGlantz && tauType != kTauLogistic)) {
      return InvalidNumber();
    }
    // The fit's window is kept per thread: Tau of loop after loop allocates nothing for it.
    thread_local std::vector<double> y;
    const RelaxationWindow window = FindRelaxationWindow(p, dt);
    const std::size_t m = window.first, e = window.end;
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
