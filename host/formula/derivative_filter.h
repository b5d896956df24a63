// derivative_filter.h — the host's derivative filter: a quadratic Savitzky–Golay smoother and
// differentiator, as a calculation (ICalcEnum + IEnumFloatEx) and its class object.
//
// Settings text: "window\torder\t2" — an odd window of samples (an even one is widened by one;
// below 3 counts as 3), the derivative order 0 (smoothing), 1 or 2, and the polynomial degree,
// which is always 2. Results are per second: order 1 in units per second, order 2 per second
// squared (the sample interval given to SetSources).
//
// One source (IEnumFloatEx). The output at tick q is the fitted value or derivative at q of the
// quadratic least-squares fit over the source ticks q - h .. q + h (h = window / 2); ticks beyond
// the source's data repeat its first or last value. Callers that want exact edges pad the source
// themselves (the module does, with h copies of the first and last sample) and position it at h.
// Outputs start at the source's position when SetSources is called and end with the source's data;
// while the source fills and a window is incomplete, Next delivers fewer values with S_OK.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace HostFormula {

// Savitzky–Golay weights w[k + h], k = -h..h, for the quadratic fit's value (order 0) or its
// first or second derivative (orders 1, 2) at the centre, per tick (not yet divided by dt^order).
std::vector<double> SavitzkyGolayWeights(int halfWindow, int order);

class DerivativeFilter final : public ICalcEnum, public IEnumFloatEx {
 public:
  explicit DerivativeFilter(ICalcEnumClass2* classObject) : class_(classObject) {}
  ~DerivativeFilter();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  // ICalcEnum
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetClass(ICalcEnumClass2** classObject) override;
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override;
  HRESULT GetSettingsText(Qor::String* text) override;
  HRESULT Clone(IUnknown* outer, IUnknown** result) override;
  HRESULT SetSources(LONG recordIndex, LONG count, IUnknown* const* sources,
                     IUnknown* const* timeInfoHolder, double sampleInterval, DWORD flags) override;
  HRESULT SetPosition(LONG tick) override;
  HRESULT ReleaseSources() override;
  HRESULT GetOutputFlags(DWORD inputFlags, DWORD* flags) override;
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetTiming(double* sampleInterval, IUnknown** timeInfo) override;
  HRESULT GetBlockHint(LONG* hint) override;
  HRESULT GetKind(DWORD* kind) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  // IEnumFloatEx
  HRESULT Clone(IEnumFloatEx** copy) override;
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

 private:
  DerivativeFilter(const DerivativeFilter& other);
  HRESULT DoNext(LONG count, float* buffer, LONG* delivered);
  HRESULT DoSetSettingsText(const Qor::String* text, DWORD* flags);
  void Pull(LONG upTo);
  // The weights for the current window and order (their edge sums made again when next needed).
  void SetWeights();
  // headSums_ and tailSums_ of the current weights.
  void MakeEdgeSums();

  ICalcEnumClass2* class_;
  int halfWindow_ = 1;
  int order_ = 0;
  std::vector<double> weights_;
  // headSums_[i]: the weights before index i added in order; tailSums_[i]: those from index i on
  // added from the last back (2h + 2 each; empty until an output first needs them). An output
  // whose window reaches beyond the data takes the weights of the ticks outside, which all repeat
  // one value, as one sum; a padded source (the module's) never needs them.
  std::vector<double> headSums_, tailSums_;
  std::u16string settingsText_;  // the text the window, order and weights were last set from,
                                 // if settingsSet_
  bool settingsSet_ = false;
  double sampleInterval_ = 1.0;
  IEnumFloatEx* source_ = nullptr;
  std::vector<float> data_;  // source values from tick base_
  LONG base_ = 0;
  bool ended_ = false;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

// The class object of the derivative filter ("Derivative", alias "SGDerivative"; one sampled
// source; settings as above). A static of the host; AddRef and Release return 1.
ICalcEnumClass2* DerivativeFilterClass();

}  // namespace HostFormula
