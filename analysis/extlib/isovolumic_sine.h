// isovolumic_sine.h — landmarks of a beat's isovolumic phases, for a sinusoidal pressure fit.
//
// Method: the isovolumic contraction and relaxation of a ventricular beat lie on one sine wave
// whose peak is the pressure an isovolumic (non-ejecting) beat would reach. The contraction
// segment runs from where dP/dt first exceeds 20 % of its maximum up to the first rise of
// d²P/dt² after the dP/dt maximum; the relaxation segment is a short span centred on the dP/dt
// minimum, at most a quarter of the shorter of the two phases on each side. Only signs,
// extremes and ratios of the derivatives are used, so their units do not matter.
// Indices are sample indices within the beat (0 = its first sample).
#pragma once

#include <array>
#include <span>
#include <vector>

namespace Cardyx {

// Window (odd, in samples) of the first-derivative filter for a beat of n samples:
// 2 · floor(n / 8) + 1.
int FirstDerivativeWindow(std::size_t n);

// Window of the second-derivative filter: 2 · floor((iMin − iMax) / 8) + 1.
int SecondDerivativeWindow(int iMax, int iMin);

// iMax = the last index of the largest d1, iMin = the first index of the smallest d1 (NaN
// values never win). False when d1 is empty or iMin <= iMax (no rise followed by a fall).
bool FindFirstDerivativeExtremes(std::span<const float> d1, int& iMax, int& iMin);

struct IsovolumicSegments {
  int iMax = 0;              // dP/dt maximum
  int iMin = 0;              // dP/dt minimum
  int contractionStart = 0;  // first sample of the contraction segment
  int contractionEnd = 0;    // last sample of the contraction segment
  int relaxationPeak = 0;    // most negative d²P/dt² before the dP/dt minimum
  int relaxationEnd = 0;     // dP/dt back above 20 % of its minimum
  int relaxationStart = 0;   // pressure back down to the contraction end's pressure
  int fitStart2 = 0;         // first sample of the relaxation fit segment
  int fitEnd2 = 0;           // last sample of the relaxation fit segment

  // Points fitted: contractionStart … contractionEnd, then fitStart2 … fitEnd2.
  int PointCount() const {
    return (contractionEnd + 1 - contractionStart) + (fitEnd2 + 1 - fitStart2);
  }
};

// Landmarks from the pressure p and its first and second derivatives d1 and d2 (all of the same
// length n), given the extremes from FindFirstDerivativeExtremes. The contraction end is the
// first i >= firstContractionEndCandidate (and >= 1), i < iMin, with d2[i] > d2[i − 1], or iMax.
// False when the segments hold no point.
bool FindIsovolumicSegments(std::span<const float> p, std::span<const float> d1,
                            std::span<const float> d2, int iMax, int iMin,
                            int firstContractionEndCandidate, IsovolumicSegments& segments);

// The samples of d2 that FindIsovolumicSegments reads for these arguments, first … last
// (inclusive): those of the contraction end's scan and of the relaxation peak's search. A d2
// that holds the second derivative there gives the segments of the whole series. The whole
// series (0 … n − 1) for arguments FindIsovolumicSegments refuses.
void SecondDerivativeSpan(std::span<const float> d1, int iMax, int iMin,
                          int firstContractionEndCandidate, int& first, int& last);

// The fit points: x the sample indices, y the pressures at them.
void IsovolumicFitPoints(std::span<const float> p, const IsovolumicSegments& segments,
                         std::vector<double>& x, std::vector<double>& y);

// Start parameters [a0, a1, a2, a3] of p(i) = a0 + a1 · sin(a2 · i + a3): a0 = a1 = 0.75 · the
// largest pressure of the beat, a2 = 1.6π / (fitEnd2 + 1 − contractionStart) radians per
// sample, a3 = −0.4π.
std::array<double, 4> IsovolumicSineStart(std::span<const float> p,
                                          const IsovolumicSegments& segments);

}  // namespace Cardyx
