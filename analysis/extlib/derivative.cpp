#include "analysis/extlib/derivative.h"

namespace ExtLib {

DerivativeFilter* DerivativeFilterHolder::Get() {
  if (!filter_ && factory_) filter_ = factory_();
  return filter_.get();
}

bool Derivative(int window, int order, double sampleInterval, std::span<const float> samples,
                std::vector<float>& output, DerivativeFilterHolder& holder) {
  try {
    DerivativeFilter* filter = holder.Get();
    if (!filter) return false;
    std::vector<float> result;
    if (!filter->Apply(window, order, sampleInterval, samples, result)) return false;
    if (result.size() != samples.size()) return false;
    output = std::move(result);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
