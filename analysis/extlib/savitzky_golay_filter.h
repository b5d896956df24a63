// savitzky_golay_filter.h — quadratic Savitzky–Golay smoother and differentiator.
//
// Method: at every sample a least-squares quadratic is fitted to the 2h + 1 samples centred on
// it, h = window / 2 (integer division), and its value (order 0), slope (order 1) or second
// derivative (order 2) at the centre is returned, divided by sampleInterval^order, so the
// result is in the samples' unit per second^order. Samples beyond either end are taken equal
// to the first or the last sample. A window below 3 smooths nothing (order 0 returns the
// samples) and differentiates over 3 samples, the fewest that define a quadratic.
// Assumptions: evenly spaced samples; a non-finite sample makes every output that sees it NaN.
// Fails (returns false) for an order outside 0–2, a non-positive or non-finite interval.
#pragma once

#include "analysis/extlib/derivative.h"

namespace ExtLib {

// Keeps the weights of the windows and orders it has used (a few per analysis), so a filter
// that serves beat after beat computes them once. Not shared between threads.
class SavitzkyGolayFilter final : public DerivativeFilter {
 public:
  bool Apply(int window, int order, double sampleInterval, std::span<const float> samples,
             std::vector<float>& output) override;
  // Only the outputs of the range are summed (the others are 0): each the same sum as Apply's.
  bool ApplyRange(int window, int order, double sampleInterval, std::span<const float> samples,
                  std::size_t first, std::size_t count, std::vector<float>& output) override;

  // A factory for DerivativeFilterHolder.
  static std::shared_ptr<DerivativeFilter> Create();

 private:
  // The weights of offsets −h … h for half-width h and order, computed on first use.
  const std::vector<double>& Weights(long h, int order);

  struct Kernel {
    long halfWidth;
    int order;
    std::vector<double> weights;
  };
  static constexpr std::size_t kMaxKernels = 8;  // the oldest is replaced beyond this
  std::vector<Kernel> kernels_;
  std::vector<float> padded_;  // the extended samples of the last call
  std::size_t nextReplaced_ = 0;
};

}  // namespace ExtLib
