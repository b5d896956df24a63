// derivative.h — the smoothing differentiator the fits use, and the holder that keeps it.
//
// In the host the filter is the host's own derivative-filter calculation, created through the
// host services and driven with the settings text "<window>\t<order>\t2" over the samples padded
// by window / 2 copies of the first and the last sample. Here the filter is an interface so
// that any implementation with that contract can serve: SavitzkyGolayFilter computes such
// numbers locally, and HostDerivativeFilter drives the host's calculation; either plugs in
// through the holder's factory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ExtLib {

// A smoothing differentiator over a sliding window.
class DerivativeFilter {
 public:
  virtual ~DerivativeFilter() = default;

  // Smooths (order 0) or differentiates (order 1 or 2) samples taken sampleInterval seconds
  // apart over a window of `window` samples centred on each sample, the sequence extended at
  // both ends by repeating its first and last sample. output receives one value per sample, in
  // the samples' unit per second^order. Returns false when the filter cannot run (the output is
  // then unspecified).
  virtual bool Apply(int window, int order, double sampleInterval, std::span<const float> samples,
                     std::vector<float>& output) = 0;

  // Apply for the outputs first … first + count − 1 only (first + count <= samples.size()):
  // output receives one value per sample, those in the range the ones Apply gives, the others
  // unspecified. The default runs Apply over every sample.
  virtual bool ApplyRange(int window, int order, double sampleInterval,
                          std::span<const float> samples, std::size_t first, std::size_t count,
                          std::vector<float>& output) {
    (void)first;
    (void)count;
    return Apply(window, order, sampleInterval, samples, output);
  }
};

// Creates a filter, or returns null when none is available.
using DerivativeFilterFactory = std::function<std::shared_ptr<DerivativeFilter>()>;

// Keeps the filter of a calculation: created by the factory on first use and then reused.
// Copies share the filter (each keeps its own scratch buffer). A holder without a factory (or
// whose factory gives null) has no filter, as when the host offers none.
class DerivativeFilterHolder {
 public:
  DerivativeFilterHolder() = default;
  explicit DerivativeFilterHolder(DerivativeFilterFactory factory) : factory_(std::move(factory)) {}

  // The filter, created on first call; null when it cannot be created.
  DerivativeFilter* Get();
  bool Empty() const { return !filter_; }
  // A buffer Derivative fills before handing it over, so that repeated calls reuse memory.
  std::vector<float>& Scratch() { return scratch_; }

 private:
  DerivativeFilterFactory factory_;
  std::shared_ptr<DerivativeFilter> filter_;
  std::vector<float> scratch_;
};

// Runs the holder's filter (creating it on first use) over samples with the given window (odd,
// in samples) and order (0, 1 or 2): output receives samples.size() values.
// Returns false, output untouched, when the holder has no filter or the filter fails.
bool Derivative(int window, int order, double sampleInterval, std::span<const float> samples,
                std::vector<float>& output, DerivativeFilterHolder& holder);
// Derivative for the outputs first … first + count − 1 only (the filter's ApplyRange): the values
// there are Derivative's, the others unspecified. False, output untouched, also when the range
// does not lie within the samples.
bool DerivativeRange(int window, int order, double sampleInterval, std::span<const float> samples,
                     std::size_t first, std::size_t count, std::vector<float>& output,
                     DerivativeFilterHolder& holder);

}  // namespace ExtLib
