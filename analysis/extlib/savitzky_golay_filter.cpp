#include "analysis/extlib/savitzky_golay_filter.h"

#include <algorithm>
#include <cmath>

namespace ExtLib {

std::shared_ptr<DerivativeFilter> SavitzkyGolayFilter::Create() {
  return std::make_shared<SavitzkyGolayFilter>();
}

bool SavitzkyGolayFilter::Apply(int window, int order, double sampleInterval,
                                std::span<const float> samples, std::vector<float>& output) {
  if (order < 0 || order > 2 || !(sampleInterval > 0.0) || !std::isfinite(sampleInterval)) {
    return false;
  }
  const long n = static_cast<long>(samples.size());
  output.assign(samples.size(), 0.0f);
  if (n == 0) return true;
  long h = std::max(window, 0) / 2;
  if (order == 0 && h == 0) {
    std::copy(samples.begin(), samples.end(), output.begin());
    return true;
  }
  h = std::max(h, 1L);

  const std::vector<double>& weights = Weights(h, order);
  const double unit = std::pow(sampleInterval, order);
  const double* w = weights.data();
  const float* x = samples.data();
  // Sample i sees the samples i − h … i + h; only the first and last h samples reach past an end
  // and take the clamped (repeated) end samples. Each sum runs over k in the same order.
  auto clamped = [&](long i) {
    double sum = 0.0;
    for (long k = -h; k <= h; ++k) {
      const long j = std::clamp(i + k, 0L, n - 1);
      sum += w[k + h] * x[j];
    }
    output[i] = static_cast<float>(sum / unit);
  };
  const long interiorBegin = std::min(h, n);
  const long interiorEnd = std::max(interiorBegin, n - h);
  for (long i = 0; i < interiorBegin; ++i) clamped(i);
  // Interior samples four at a time: four independent sums share each weight, and every sum
  // still adds its terms in the order k = −h … h (the result of one sum at a time).
  long i = interiorBegin;
  for (; i + 4 <= interiorEnd; i += 4) {
    const float* c = x + i;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (long k = -h; k <= h; ++k) {
      const double wk = w[k + h];
      s0 += wk * c[k];
      s1 += wk * c[k + 1];
      s2 += wk * c[k + 2];
      s3 += wk * c[k + 3];
    }
    output[i] = static_cast<float>(s0 / unit);
    output[i + 1] = static_cast<float>(s1 / unit);
    output[i + 2] = static_cast<float>(s2 / unit);
    output[i + 3] = static_cast<float>(s3 / unit);
  }
  for (; i < interiorEnd; ++i) {
    const float* c = x + i;
    double sum = 0.0;
    for (long k = -h; k <= h; ++k) sum += w[k + h] * c[k];
    output[i] = static_cast<float>(sum / unit);
  }
  for (long i = interiorEnd; i < n; ++i) clamped(i);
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
