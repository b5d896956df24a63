#include "analysis/extlib/host_derivative_filter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/enum_ex_on_iterable.h"
#include "foundation/qor_string.h"

namespace ExtLib {

namespace {

// "<window>\t<order>\t2" in plain decimal digits.
std::u16string SettingsText(int window, int order) {
  std::u16string text;
  for (const std::string& part : {std::to_string(window), std::to_string(order)}) {
    text.append(part.begin(), part.end());
    text += u'\t';
  }
  text += u'2';
  return text;
}

}  // namespace

HostDerivativeFilter::~HostDerivativeFilter() {
  if (filter_) filter_->Release();
}

bool HostDerivativeFilter::Apply(int window, int order, double sampleInterval,
                                 std::span<const float> samples, std::vector<float>& output) {
  if (!filter_ || window < 0) return false;
  const Qor::String text(SettingsText(window, order));
  DWORD flags = 0;
  if (FAILED(filter_->SetSettingsText(&text, &flags))) return false;

  const std::int32_t half = window / 2;
  const std::int32_t n = static_cast<std::int32_t>(samples.size());
  Qor::EnumExOnIterable<std::span<const float>> source(&samples, half, half,
                                                       std::min(half, n + 2 * half));
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(&source)};
  if (FAILED(filter_->SetSources(0, 1, sources, nullptr, sampleInterval, 0))) return false;

  bool ok = SUCCEEDED(filter_->SetPosition(half));
  IEnumFloatEx* values = nullptr;
  if (ok) {
    ok = SUCCEEDED(filter_->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values))) &&
         values;
  }
  // The values go into a buffer kept from call to call; output takes it only on success (and
  // hands its old room back for the next call).
  values_.resize(samples.size());
  if (ok) {
    LONG delivered = 0;
    ok = SUCCEEDED(values->Next(n, values_.data(), &delivered)) && delivered == n;
  }
  if (values) values->Release();
  // The source lives on this stack frame: the filter lets go of it before it goes away.
  filter_->ReleaseSources();
  if (ok) output.swap(values_);
  return ok;
}

DerivativeFilterFactory HostDerivativeFilter::FromClass(ICalcEnumClass2* classObject) {
  return [classObject]() -> std::shared_ptr<DerivativeFilter> {
    if (!classObject) return nullptr;
    ICalcEnum* created = nullptr;
    if (FAILED(classObject->CreateEnum(nullptr, &created)) || !created) return nullptr;
    return std::make_shared<HostDerivativeFilter>(created);
  };
}

}  // namespace ExtLib
