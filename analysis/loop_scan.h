// loop_scan.h — the per-sample scans of a loop's computation, several samples at a time: the
// indices of a loop's extremes, its stroke-work and pressure sums, and backward differences.
//
// Every result is the one a plain loop over the samples in order gives: an extreme's index is
// that of its first occurrence (a later equal value, +0 after -0 included, does not replace
// it), NaN is never chosen, each value is computed with the same operations (a quotient or
// product of two floats in double, a difference in float scaled in double), and each sum adds
// its terms in sample order. Where the processor has AVX2, lanes of samples are looked at side by
// side (the lanes' first occurrences merged by value, then by index) while the sums' chains of
// additions run alongside, one sample after the other; elsewhere the plain loops run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Cardyx::LoopScan {

// The first index of the largest (or smallest) value: -1 when no value is larger than -inf
// (smaller than +inf) or there are none; `seen` whether any value is not NaN.
struct Extreme {
  std::int32_t index = -1;
  bool seen = false;
};

// Over p[0 … n) and v[0 … n): the largest and smallest p and v and, when `withRatio`, the
// largest p/v (each quotient double(p[i]) / double(v[i])). `seen` is kept for v only. `area` is
// the shoelace sum of the samples relative to the first, Σ (p_i − p_0)(v_{i−1} − v_0) −
// (v_i − v_0)(p_{i−1} − p_0) with the terms of sample 0 from zeros (twice the stroke work), and
// `sum` the sum of double(p_i), both added in sample order from +0.
struct SampleScan {
  Extreme pmax, pmin, vmax, vmin, ratio;
  double area = 0.0, sum = 0.0;
};
SampleScan ScanSamples(const float* p, const float* v, std::size_t n, bool withRatio);

// Over dp[0 … n), dv[0 … n) and p[0 … n): the largest and smallest dp, the largest and smallest
// dv and the largest power double(p[i]) · double(dv[i]). `seen` is kept for the smallest dv and
// for the power only.
struct DerivativeIndices {
  Extreme dpMax, dpMin, dvMax, dvMin, power;
};
DerivativeIndices ScanDerivativeExtremes(const float* p, const float* dp, const float* dv,
                                         std::size_t n);

// y[i] = float(double(x[i] − x[i − 1]) · scale) for i = 1 … n − 1 (the difference in float);
// y[0] is left as it is.
void ScaledBackwardDifferences(const float* x, std::size_t n, double scale, float* y);

// The first index of the smallest of x[0 … n) (NaN never chosen); -1 when none is smaller than
// +inf.
std::int32_t FirstSmallest(const float* x, std::size_t n);

// The slopes of the chords from (−offset, ref) to the samples, s_k = (double(x[k]) − ref) /
// double(k + offset) for k = 0 … n − 1 (the difference and quotient in double): the largest one
// above `floor` (the smallest one below `ceiling`), the earliest of equal ones; `floor`
// (`ceiling`) when none is, or n is 0. As the plain loop `if (s_k > best) best = s_k` from
// best = floor (`<` from ceiling) gives.
double LargestChordSlope(const float* x, std::size_t n, double ref, std::int32_t offset,
                         double floor);
double SmallestChordSlope(const float* x, std::size_t n, double ref, std::int32_t offset,
                          double ceiling);

// For tests: true runs the plain loops even where the processor has AVX2.
void UsePlainLoops(bool plain);

}  // namespace Cardyx::LoopScan
