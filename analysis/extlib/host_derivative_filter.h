// host_derivative_filter.h — DerivativeFilter over the host's derivative-filter calculation.
//
// The host's filter is a calculation enumerator (ICalcEnum with an IEnumFloatEx face). For each
// use it is given the settings text "<window>\t<order>\t2" (decimal integers), one source — the
// samples padded by window / 2 copies of the first and of the last sample (Qor::EnumExOnIterable,
// positioned at window / 2) — and the sample interval, is positioned at window / 2 and read for
// one value per sample; its sources are released afterwards. The arithmetic is the host's.
// Runs on the thread that uses the filter; the enumerator is not shared between threads.
#pragma once

#include <vector>

#include "analysis/extlib/derivative.h"
#include "hostclient/calc_interfaces.h"

namespace ExtLib {

class HostDerivativeFilter final : public DerivativeFilter {
 public:
  // Takes over one reference of filter, released on destruction; a null filter never runs.
  explicit HostDerivativeFilter(ICalcEnum* filter) : filter_(filter) {}
  ~HostDerivativeFilter() override;
  HostDerivativeFilter(const HostDerivativeFilter&) = delete;
  HostDerivativeFilter& operator=(const HostDerivativeFilter&) = delete;

  // False when there is no filter, a host call fails or the filter delivers fewer values than
  // there are samples.
  bool Apply(int window, int order, double sampleInterval, std::span<const float> samples,
             std::vector<float>& output) override;

  // A factory for DerivativeFilterHolder: an enumerator created by classObject->CreateEnum with
  // a null context, or null when classObject is null or the creation fails. classObject is not
  // owned and must outlive the factory (host class objects live for the process).
  static DerivativeFilterFactory FromClass(ICalcEnumClass2* classObject);

 private:
  ICalcEnum* filter_;
  std::vector<float> values_;  // the filter's values, before output takes them
};

}  // namespace ExtLib
