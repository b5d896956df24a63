/*
 * Runs a holder's smoothing filter over a sample series and hands back a full-length result.
 * Derivative is DerivativeRange over every sample; DerivativeRange fetches the filter, lets it
 * fill the holder's scratch buffer and swaps that into output only after success. Calls through
 * one holder share that buffer, so they must not run at the same time.
 */
#include "analysis/extlib/derivative.h"

namespace ExtLib {

DerivativeFilter* DerivativeFilterHolder::Get() {
  // Only a non-null filter is kept, so a factory that gave null is asked again on the next call.
  if (!filter_ && factory_) filter_ = factory_();
  return filter_.get();
}

bool Derivative(int window, int order, double sampleInterval, std::span<const float> samples,
                std::vector<float>& output, DerivativeFilterHolder& holder) {
  return DerivativeRange(window, order, sampleInterval, samples, 0, samples.size(), output, holder);
}

bool DerivativeRange(int window, int order, double sampleInterval, std::span<const float> samples,
                     std::size_t first, std::size_t count, std::vector<float>& output,
                     DerivativeFilterHolder& holder) {
  try {
    // Comparing count with what remains after first avoids the wrap-around that first + count
    // could have.
    if (first > samples.size() || count > samples.size() - first) return false;
    DerivativeFilter* filter = holder.Get();
    if (!filter) return false;
    // The filter writes into the holder's scratch buffer; on success it trades places with
    // output, whose old buffer becomes the next scratch.
    std::vector<float>& result = holder.Scratch();
    const bool whole = first == 0 && count == samples.size();
    if (!(whole
              ? filter->Apply(window, order, sampleInterval, samples, result)
              : filter->ApplyRange(window, order, sampleInterval, samples, first, count, result))) {
      return false;
    }
    if (result.size() != samples.size()) return false;
    output.swap(result);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace ExtLib
