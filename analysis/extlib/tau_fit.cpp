#include "analysis/extlib/tau_fit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline float CentralDifferenceAt(std::span<const float> x, std::size_t i, double dt) {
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
  // The first smallest inside numerator (NaN never; +inf neither: it cannot beat the first).
  std::size_t low = 0;
  float lowest = std::numeric_limits<float>::infinity();
  std::size_t i = 1;
#if defined(__SSE2__)
  // Four lanes side by side without branches (a falling pressure moves the minima
  // unpredictably), each keeping its first smallest; merged, the smallest value wins, of equal
  // ones the lowest index.
  __m128 lanes = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128i at = _mm_setzero_si128();  // 0: none (the inside starts at 1)
  __m128i index = _mm_setr_epi32(1, 2, 3, 4);
  for (; i + 4 < n; i += 4) {
    const __m128 num = _mm_sub_ps(_mm_loadu_ps(p.data() + i + 1), _mm_loadu_ps(p.data() + i - 1));
    const __m128 lower = _mm_cmplt_ps(num, lanes);
    const __m128i mask = _mm_castps_si128(lower);
    lanes = _mm_or_ps(_mm_and_ps(lower, num), _mm_andnot_ps(lower, lanes));
    at = _mm_or_si128(_mm_and_si128(mask, index), _mm_andnot_si128(mask, at));
    index = _mm_add_epi32(index, _mm_set1_epi32(4));
  }
  alignas(16) float laneValues[4];
  alignas(16) std::int32_t laneAt[4];
  _mm_store_ps(laneValues, lanes);
  _mm_store_si128(reinterpret_cast<__m128i*>(laneAt), at);
  for (int k = 0; k < 4; ++k) {
    const auto where = static_cast<std::size_t>(laneAt[k]);
    if (where != 0 && (laneValues[k] < lowest || (laneValues[k] == lowest && where < low))) {
      lowest = laneValues[k];
      low = where;
    }
  }
#endif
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
    // A numerator two float steps above the smallest difference, scaled back, rounds higher
    // (checked): only the numerators below it are divided.
    float above = std::numeric_limits<float>::infinity();
    const float inf = std::numeric_limits<float>::infinity();
    const auto bound = static_cast<float>(
        static_cast<double>(std::nextafter(std::nextafter(inside, inf), inf)) * twice);
    if (static_cast<float>(static_cast<double>(bound) / twice) > inside) above = bound;
    for (std::size_t k = 1; k < low; ++k) {
      const float num = p[k + 1] - p[k - 1];
      if (!(num < above)) continue;
      if (CentralDifferenceAt(p, k, dt) == inside) {
        low = k;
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
  // Inside, with a positive 2 Δt, a difference is negative when its numerator is and the
  // quotient cannot round to zero: a numerator of at least 2 Δt · 2^-148 in size gives a quotient
  // of at least 2^-148, above the smallest float. Smaller ones, and the ends, are divided.
  const double twice = 2.0 * dt;
  const double certain = twice * 0x1p-148;
  const bool signs = dt > 0.0 && std::isfinite(twice) && certain >= DBL_MIN;
  const auto falls = [&](std::size_t i) {
    if (signs && i > 0 && i + 1 < n) {
      const float num = p[i + 1] - p[i - 1];
      if (!(num < 0.0f)) return false;
      if (-static_cast<double>(num) >= certain) return true;
    }
    return CentralDifferenceAt(p, i, dt) < 0.0f;
  };
  while (w.end < n && p[w.end] > 0.0f && falls(w.end)) ++w.end;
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
