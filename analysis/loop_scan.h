// loop_scan.h — the per-sample scans of a loop's computation, several samples at a time: the
// indices of a loop's extremes and its backward differences.
//
// Every result is the one a plain loop over the samples in order gives: an extreme's index is
// that of its first occurrence (a later equal value, +0 after -0 included, does not replace
// it), NaN is never chosen, and each value is computed with the same operations (a quotient or
// product of two floats in double, a difference in float scaled in double). Vector instructions
// (AVX2 where the processor has it) look at lanes of samples side by side; the lanes' first
// occurrences are merged by value, then by index.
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
// largest p/v (each quotient double(p[i]) / double(v[i])). `seen` is kept for v only.
struct SampleIndices {
  Extreme pmax, pmin, vmax, vmin, ratio;
};
SampleIndices ScanSampleExtremes(const float* p, const float* v, std::size_t n, bool withRatio);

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

}  // namespace Cardyx::LoopScan
