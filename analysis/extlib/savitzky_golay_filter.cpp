#include "analysis/extlib/savitzky_golay_filter.h"

#include <algorithm>
#include <cmath>

#include "foundation/window_sums.h"

namespace ExtLib {

std::shared_ptr<DerivativeFilter> SavitzkyGolayFilter::Create() {
  return std::make_shared<SavitzkyGolayFilter>();
}

bool SavitzkyGolayFilter::Apply(int window, int order, double sampleInterval,
                                std::span<const float> samples, std::vector<float>& output) {
  return ApplyRange(window, order, sampleInterval, samples, 0, samples.size(), output);
}

bool SavitzkyGolayFilter::ApplyRange(int window, int order, double sampleInterval,
                                     std::span<const float> samples, std::size_t first,
                                     std::size_t count, std::vector<float>& output) {
  if (order < 0 || order > 2 || !(sampleInterval > 0.0) || !std::isfinite(sampleInterval) ||
      first > samples.size() || count > samples.size() - first) {
    return false;
  }
  const long n = static_cast<long>(samples.size());
  output.assign(samples.size(), 0.0f);
  if (count == 0) return true;
  long h = std::max(window, 0) / 2;
  if (order == 0 && h == 0) {
    std::copy(samples.begin(), samples.end(), output.begin());
    return true;
  }
  h = std::max(h, 1L);
  const std::vector<double>& weights = Weights(h, order);
  const double unit = std::pow(sampleInterval, order);
  const long width = 2 * h + 1;
  // The samples extended by h copies of the first and of the last sample (what a clamped index
  // would read).
  padded_.resize(static_cast<std::size_t>(n + 2 * h));
  std::fill(padded_.begin(), padded_.begin() + h, samples.front());
  std::copy(samples.begin(), samples.end(), padded_.begin() + h);
  std::fill(padded_.begin() + h + n, padded_.end(), samples.back());
  // Output i sums the padded samples i … i + width − 1: the same sum whichever outputs are asked.
  const long from = static_cast<long>(first);
  Qor::WindowSums(padded_.data() + from, static_cast<long>(count), weights.data(), width, unit,
                  true, output.data() + from);
  return true;
}

const std::vector<double>& SavitzkyGolayFilter::Weights(long h, int order) {
  for (const Kernel& kernel : kernels_) {
    if (kernel.halfWidth == h && kernel.order == order) return kernel.weights;
  }
  std::vector<double> weights(2 * h + 1);
  // Moments of the offsets k = −h … h: N = 2h + 1, S2 = Σ k², S4 = Σ k⁴.
  const double count = 2.0 * h + 1.0;
  double s2 = 0.0, s4 = 0.0;
  for (long k = 1; k <= h; ++k) {
    const double k2 = static_cast<double>(k) * k;
    s2 += 2.0 * k2;
    s4 += 2.0 * k2 * k2;
  }
  const double det = count * s4 - s2 * s2;
  // Least-squares quadratic y ≈ a + b k + c k²: a = Σ (S4 − S2 k²) y_k / det,
  // b = Σ k y_k / S2, c = Σ (N k² − S2) y_k / det. Order 2 returns 2c.
  for (long k = -h; k <= h; ++k) {
    const double k2 = static_cast<double>(k) * k;
    double w = 0.0;
    switch (order) {
      case 0:
        w = (s4 - s2 * k2) / det;
        break;
      case 1:
        w = k / s2;
        break;
      default:
        w = 2.0 * (count * k2 - s2) / det;
        break;
    }
    weights[k + h] = w;
  }
  if (kernels_.size() < kMaxKernels) {
    kernels_.push_back(Kernel{h, order, std::move(weights)});
    return kernels_.back().weights;
  }
  Kernel& replaced = kernels_[nextReplaced_];
  nextReplaced_ = (nextReplaced_ + 1) % kMaxKernels;
  replaced = Kernel{h, order, std::move(weights)};
  return replaced.weights;
}

}  // namespace ExtLib
