#include "analysis/extlib/isovolumic_sine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Cardyx {

int FirstDerivativeWindow(std::size_t n) {
  return 2 * static_cast<int>(std::floor(static_cast<double>(n) * 0.25 * 0.5)) + 1;
}

int SecondDerivativeWindow(int iMax, int iMin) {
  return 2 * static_cast<int>(std::floor(static_cast<double>(iMin - iMax) * 0.25 * 0.5)) + 1;
}

bool FindFirstDerivativeExtremes(std::span<const float> d1, int& iMax, int& iMin) {
  iMax = 0;
  iMin = 0;
  if (d1.empty()) return false;
  float largest = d1[0], smallest = d1[0];
  for (std::size_t i = 1; i < d1.size(); ++i) {
    if (d1[i] >= largest || std::isnan(largest)) {  // the last of equals
      largest = d1[i];
      iMax = static_cast<int>(i);
    }
    if (d1[i] < smallest || std::isnan(smallest)) {  // the first of equals
      smallest = d1[i];
      iMin = static_cast<int>(i);
    }
  }
  return iMin - iMax > 0;
}

bool FindIsovolumicSegments(std::span<const float> p, std::span<const float> d1,
                            std::span<const float> d2, int iMax, int iMin,
                            int firstContractionEndCandidate, IsovolumicSegments& s) {
  const int n = static_cast<int>(p.size());
  if (d1.size() != p.size() || d2.size() != p.size() || iMax < 0 || iMin >= n || iMin <= iMax) {
    return false;
  }
  s = IsovolumicSegments{};
  s.iMax = iMax;
  s.iMin = iMin;
  const float dpMax = d1[iMax];
  const float dpMin = d1[iMin];

  // End of contraction: the first rise of d²P/dt² after the dP/dt maximum.
  s.contractionEnd = iMax;
  for (int i = std::max(firstContractionEndCandidate, 1); i < iMin; ++i) {
    if (d2[i] > d2[i - 1]) {
      s.contractionEnd = i;
      break;
    }
  }
  // Start of contraction: going back from the maximum, dP/dt down to 20 % of it.
  s.contractionStart = 0;
  for (int j = iMax - 1; j >= 0; --j) {
    if (d1[j] <= 0.2f * dpMax) {
      s.contractionStart = j;
      break;
    }
  }
  // The most negative d²P/dt² while dP/dt stays negative before its minimum.
  s.relaxationPeak = iMin;
  float peak = d2[iMin];
  for (int k = iMin - 1; k >= 0 && d1[k] < 0.0f; --k) {
    if (d2[k] < peak) {
      peak = d2[k];
      s.relaxationPeak = k;
    }
  }
  // End of relaxation: dP/dt back above 20 % of its minimum.
  s.relaxationEnd = (iMin + n) / 2;
  for (int j = iMin; j < n; ++j) {
    if (d1[j] >= 0.2f * dpMin) {
      s.relaxationEnd = j;
      break;
    }
  }
  // Start of relaxation: pressure back at the contraction end's level, at the latest iMin.
  s.relaxationStart = s.relaxationPeak;
  for (int i = s.relaxationPeak; i < s.relaxationEnd; ++i) {
    if (i == iMin) {
      s.relaxationStart = iMin;
      break;
    }
    if (p[i] <= p[s.contractionEnd]) {
      s.relaxationStart = i;
      break;
    }
  }
  const int half = std::max(
      std::min(s.relaxationEnd - s.relaxationStart, s.contractionEnd - s.contractionStart) / 4, 1);
  s.fitStart2 = std::max(s.relaxationStart, iMin - half);
  s.fitEnd2 = std::min(iMin + half, s.relaxationEnd);
  return s.PointCount() >= 1;
}

void SecondDerivativeSpan(std::span<const float> d1, int iMax, int iMin,
                          int firstContractionEndCandidate, int& first, int& last) {
  const int n = static_cast<int>(d1.size());
  first = 0;
  last = n - 1;
  if (iMax < 0 || iMin >= n || iMin <= iMax) return;
  last = iMin;
  // The relaxation peak's search: iMin and back while dP/dt stays negative.
  first = iMin;
  for (int k = iMin - 1; k >= 0 && d1[k] < 0.0f; --k) first = k;
  // The contraction end's scan: i and i − 1 for i from the first candidate up to iMin − 1.
  const int scanStart = std::max(firstContractionEndCandidate, 1);
  if (scanStart < iMin) first = std::min(first, scanStart - 1);
}

void IsovolumicFitPoints(std::span<const float> p, const IsovolumicSegments& s,
                         std::vector<double>& x, std::vector<double>& y) {
  x.clear();
  y.clear();
  auto add = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      x.push_back(i);
      y.push_back(p[i]);
    }
  };
  add(s.contractionStart, s.contractionEnd);
  add(s.fitStart2, s.fitEnd2);
}

std::array<double, 4> IsovolumicSineStart(std::span<const float> p, const IsovolumicSegments& s) {
  float pMax = p.empty() ? 0.0f : p[0];
  for (float v : p) {
    if (v > pMax) pMax = v;  // the first of equals
  }
  const double a = 0.75 * pMax;
  return {a, a, 1.6 * std::numbers::pi / (s.fitEnd2 + 1 - s.contractionStart),
          -0.4 * std::numbers::pi};
}

}  // namespace Cardyx
