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
    // The filter writes into the holder's scratch buffer; on success it trades places with
    // output, whose old buffer becomes the next scratch.
    std::vector<float>& result = holder.Scratch();
    if (!filter->Apply(window, order, sampleInterval, samples, result)) return false;
    if (result.size() != samples.size()) return false;
    output.swap(result);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
