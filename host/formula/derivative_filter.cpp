// derivative_filter.cpp — Savitzky–Golay weights, the filter enumerator and its class object.
#include "host/formula/derivative_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>

#include "foundation/qor_string.h"
#include "foundation/window_sums.h"
#include "host/formula/host_enums.h"
#include "platform/base/utf.h"

namespace HostFormula {

std::vector<double> SavitzkyGolayWeights(int h, int order) {
  // Least squares y = a0 + a1 k + a2 k^2 over k = -h..h. With the symmetric sums
  // S0 = 2h+1, S2 = sum k^2, S4 = sum k^4, the basis {1, k, k^2 - S2/S0} is orthogonal, so
  // a1 = sum k y / S2, a2 = sum (k^2 - mu) y / sum (k^2 - mu)^2 and a0 = mean(y) - a2 mu.
  const double n = 2.0 * h + 1;
  double s2 = 0, s4 = 0;
  for (int k = -h; k <= h; ++k) {
    s2 += static_cast<double>(k) * k;
    s4 += static_cast<double>(k) * k * k * k;
  }
  const double mu = s2 / n;
  const double q = s4 - 2 * mu * s2 + mu * mu * n;  // sum (k^2 - mu)^2
  std::vector<double> w(static_cast<std::size_t>(2 * h + 1));
  for (int k = -h; k <= h; ++k) {
    const double c = static_cast<double>(k) * k - mu;
    double v;
    if (order == 1) {
      v = s2 > 0 ? k / s2 : 0.0;
    } else if (order == 2) {
      v = q > 0 ? 2 * c / q : 0.0;
    } else {
      v = 1 / n - (q > 0 ? mu * c / q : 0.0);
    }
    w[static_cast<std::size_t>(k + h)] = v;
  }
  return w;
}

DerivativeFilter::DerivativeFilter(const DerivativeFilter& o)
    : ICalcEnum(),
      IEnumFloatEx(),
      class_(o.class_),
      halfWindow_(o.halfWindow_),
      order_(o.order_),
      weights_(o.weights_),
      headSums_(o.headSums_),
      tailSums_(o.tailSums_),
      settingsText_(o.settingsText_),
      settingsSet_(o.settingsSet_),
      sampleInterval_(o.sampleInterval_),
      data_(o.data_),
      base_(o.base_),
      ended_(o.ended_),
      position_(o.position_) {
  if (o.source_) o.source_->Clone(&source_);
}

DerivativeFilter::~DerivativeFilter() {
  if (source_) source_->Release();
}

HRESULT DerivativeFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_ICalcEnum) {
    *ppv = static_cast<ICalcEnum*>(this);
  } else if (riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG DerivativeFilter::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT DerivativeFilter::GetTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  *typeId = 0;
  return S_OK;
}

HRESULT DerivativeFilter::GetClass(ICalcEnumClass2** classObject) {
  if (classObject) *classObject = class_;
  return S_OK;
}

HRESULT DerivativeFilter::SetSettingsText(const Qor::String* text, DWORD* flags) {
  return HostGuard([&] { return DoSetSettingsText(text, flags); });
}

HRESULT DerivativeFilter::DoSetSettingsText(const Qor::String* text, DWORD* flags) {
  if (flags) *flags = 0x20000000;
  // The same text again sets the same window, order and weights: nothing to read.
  const std::u16string_view view = text ? text->View() : std::u16string_view();
  if (settingsSet_ && view == settingsText_) return S_OK;
  std::istringstream in(text ? Utf16ToUtf8(view) : std::string());
  in.imbue(std::locale::classic());
  int window = 3, order = 0;
  in >> window >> order;
  if (window < 3) window = 3;
  if (window % 2 == 0) ++window;
  order_ = std::clamp(order, 0, 2);
  halfWindow_ = std::min(window / 2, 100000);
  SetWeights();
  settingsText_ = view;
  settingsSet_ = true;
  return S_OK;
}

HRESULT DerivativeFilter::GetSettingsText(Qor::String* text) {
  if (!text) return E_POINTER;
  std::u16string s;
  for (char c : std::to_string(2 * halfWindow_ + 1) + "\t" + std::to_string(order_) + "\t2") {
    s.push_back(static_cast<char16_t>(c));
  }
  *text = Qor::String(std::u16string_view(s));
  return S_OK;
}

HRESULT DerivativeFilter::Clone(IUnknown* outer, IUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return HostGuard([&] {
    *result = static_cast<ICalcEnum*>(new DerivativeFilter(*this));
    return S_OK;
  });
}

HRESULT DerivativeFilter::Clone(IEnumFloatEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return HostGuard([&] {
    *copy = new DerivativeFilter(*this);
    return S_OK;
  });
}

HRESULT DerivativeFilter::SetSources(LONG, LONG count, IUnknown* const* sources, IUnknown* const*,
                                     double sampleInterval, DWORD) {
  if (weights_.empty()) SetWeights();
  if (count != 1 || !sources || !sources[0]) return E_FAIL;
  IEnumFloatEx* src = nullptr;
  sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&src));
  if (!src) return E_NOINTERFACE;
  if (source_) source_->Release();
  source_ = src;
  sampleInterval_ = sampleInterval > 0 ? sampleInterval : 1.0;
  LONG p = 0;
  source_->GetPosition(&p);
  return SetPosition(p);
}

HRESULT DerivativeFilter::SetPosition(LONG tick) {
  if (!source_) return E_FAIL;
  position_ = std::max<LONG>(0, tick);
  base_ = std::max<LONG>(0, position_ - halfWindow_);
  data_.clear();
  ended_ = false;
  LONG p = 0, skipped = 0;
  source_->GetPosition(&p);
  source_->Skip(base_ - p, &skipped);
  base_ = p + skipped;  // where the source really is
  return S_OK;
}

HRESULT DerivativeFilter::ReleaseSources() {
  if (source_) source_->Release();
  source_ = nullptr;
  return S_OK;
}

HRESULT DerivativeFilter::GetOutputFlags(DWORD inputFlags, DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = inputFlags & 0x30000000u;
  return S_OK;
}

HRESULT DerivativeFilter::GetTiming(double* sampleInterval, IUnknown** timeInfo) {
  if (sampleInterval) *sampleInterval = sampleInterval_;
  if (timeInfo) *timeInfo = nullptr;
  return S_OK;
}

HRESULT DerivativeFilter::GetBlockHint(LONG* hint) {
  if (!hint) return E_POINTER;
  *hint = 0x20008000;
  return S_OK;
}

HRESULT DerivativeFilter::GetKind(DWORD* kind) {
  if (!kind) return E_POINTER;
  *kind = 0x801b0001u;
  return S_OK;
}

HRESULT DerivativeFilter::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

HRESULT DerivativeFilter::Skip(LONG count, LONG* skipped) {
  const std::int64_t wanted = static_cast<std::int64_t>(position_) + count;
  const LONG target = static_cast<LONG>(std::clamp<std::int64_t>(wanted, 0, 0x7FFFFFFF));
  if (skipped) *skipped = target - position_;
  const HRESULT hr = SetPosition(target);
  if (FAILED(hr)) return hr;
  return target == wanted ? S_OK : S_FALSE;
}

HRESULT DerivativeFilter::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = position_;
  return S_OK;
}

HRESULT DerivativeFilter::IsFilling(SHORT* filling) {
  if (!filling) return E_POINTER;
  *filling = 0;
  return source_ ? source_->IsFilling(filling) : S_OK;
}

void DerivativeFilter::Pull(LONG upTo) {
  while (!ended_ && base_ + static_cast<LONG>(data_.size()) <= upTo) {
    float block[1024];
    LONG got = 0;
    const HRESULT hr = source_->Next(1024, block, &got);
    data_.insert(data_.end(), block, block + got);
    if (got < 1024) {
      if (hr != S_OK) ended_ = true;
      return;
    }
  }
}

void DerivativeFilter::SetWeights() {
  weights_ = SavitzkyGolayWeights(halfWindow_, order_);
  headSums_.clear();
  tailSums_.clear();
}

void DerivativeFilter::MakeEdgeSums() {
  const std::size_t n = weights_.size();
  headSums_.assign(n + 1, 0.0);
  tailSums_.assign(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) headSums_[i + 1] = headSums_[i] + weights_[i];
  for (std::size_t i = n; i-- > 0;) tailSums_[i] = tailSums_[i + 1] + weights_[i];
}

HRESULT DerivativeFilter::Next(LONG count, float* buffer, LONG* delivered) {
  if (delivered) *delivered = 0;
  if (!source_) return E_FAIL;
  return HostGuard([&] { return DoNext(count, buffer, delivered); });
}

HRESULT DerivativeFilter::DoNext(LONG count, float* buffer, LONG* delivered) {
  const double scale = std::pow(sampleInterval_, -order_);
  LONG n = 0;
  while (n < count) {
    const LONG q = position_ + n;
    Pull(q + halfWindow_);
    const LONG end = base_ + static_cast<LONG>(data_.size());
    if (q >= end) break;                           // no data at the output tick
    if (q + halfWindow_ >= end && !ended_) break;  // the window is still filling
    const LONG first = q - halfWindow_ - base_;
    if (first >= 0 && q + halfWindow_ < end) {
      // The outputs from q on whose whole window is in data_: the same sums, read without
      // clamping, several at a time.
      const LONG run = std::min<LONG>(count - n, end - halfWindow_ - q);
      Qor::WindowSums(data_.data() + first, run, weights_.data(), 2L * halfWindow_ + 1, scale,
                      false, buffer + n);
      n += run;
      continue;
    }
    // The window reaches beyond the data, whose first and last values stand for the ticks
    // outside: those ticks' weights as one sum each, the ticks inside one by one. An output
    // costs the data it covers, not the window (which may be far longer than the data).
    if (headSums_.empty()) MakeEdgeSums();
    const std::int64_t h = halfWindow_;
    const std::int64_t from = std::max<std::int64_t>(-h, std::int64_t{base_} - q);  // first k inside
    const std::int64_t to = std::min<std::int64_t>(h, std::int64_t{end} - 1 - q);   // last k inside
    double sum = 0;
    if (from > -h) sum += headSums_[static_cast<std::size_t>(from + h)] * data_.front();
    for (std::int64_t k = from; k <= to; ++k) {
      sum += weights_[static_cast<std::size_t>(k + h)] *
             data_[static_cast<std::size_t>(std::int64_t{q} + k - base_)];
    }
    if (to < h) sum += tailSums_[static_cast<std::size_t>(to + h + 1)] * data_.back();
    buffer[n++] = static_cast<float>(sum * scale);
  }
  position_ += n;
  if (delivered) *delivered = n;
  if (n == count) return S_OK;
  return ended_ ? S_FALSE : S_OK;
}

// ---- class object ----------------------------------------------------------------------------

namespace {

[[maybe_unused]] inline constexpr GUID kDerivativeClassGuid = {
    0x6A1C0201, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x44, 0x45, 0x52, 0x49, 0x56, 0x01}};

class DerivativeClass final : public ICalcEnumClass2, public ICalcNumericParamsFuncClass {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_ICalcEnumClass2 || riid == IID_IKivClassObject) {
      *ppv = static_cast<ICalcEnumClass2*>(this);
    } else if (riid == IID_ICalcNumericParamsFuncClass) {
      *ppv = static_cast<ICalcNumericParamsFuncClass*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeId(LONG* id) override {
    if (id) *id = 0;
    return S_OK;
  }
  HRESULT GetCategory(const GUID** c) override {
    if (c) *c = &CATID_CalcEnumClasses;
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override {
    if (!name) return E_POINTER;
    SysFreeString(*name);
    *name = SysAllocString(u"Derivative");
    return S_OK;
  }
  HRESULT IsCategory(const GUID* c) override {
    return c && *c == CATID_CalcEnumClasses ? S_OK : S_FALSE;
  }
  HRESULT GetName(Qor::String* name) override {
    if (name) *name = Qor::String(u"Derivative");
    return S_OK;
  }
  HRESULT GetDescription(Qor::String* d) override {
    if (d) *d = Qor::String(u"Savitzky-Golay smoothing and derivatives.");
    return S_OK;
  }
  HRESULT GetClassInteger(LONG* v) override {
    if (v) *v = 0;
    return S_OK;
  }
  HRESULT GetHostValue(LONG* v) override {
    if (v) *v = 0;
    return E_NOTIMPL;
  }
  HRESULT CreateEnum(void*, ICalcEnum** result) override {
    if (!result) return E_POINTER;
    *result = new (std::nothrow) DerivativeFilter(this);
    return *result ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT CreateInstance(IUnknown* outer, void*, IUnknown** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* f = new (std::nothrow) DerivativeFilter(this);
    if (!f) return E_OUTOFMEMORY;
    *result = static_cast<ICalcEnum*>(f);
    return S_OK;
  }
  HRESULT GetAliasCount(LONG* c) override {
    if (c) *c = 1;
    return S_OK;
  }
  HRESULT GetAlias(LONG index, Qor::String* alias) override {
    if (index != 0) return E_INVALIDARG;
    if (alias) *alias = Qor::String(u"SGDerivative");
    return S_OK;
  }
  HRESULT GetInfo(Qor::String* name, LONG* typeId, LONG* params, LONG* sources, DWORD* flags,
                  DWORD* output) override {
    if (name) *name = Qor::String(u"Derivative");
    if (typeId) *typeId = 0;
    if (params) *params = 3;
    if (sources) *sources = 1;
    if (flags) *flags = 0;
    if (output) *output = kCalcKindSampled;
    return S_OK;
  }
  HRESULT GetParamInfo(LONG index, double* upper, double* lower, DWORD* kind,
                       Qor::String* name) override {
    static const char16_t* const kNames[] = {u"Source", u"Window", u"Order"};
    static const double kLimits[][2] = {{0, 0}, {3, 200001}, {0, 2}};
    if (index < 0 || index > 2) return E_INVALIDARG;
    if (upper) *upper = kLimits[index][1];
    if (lower) *lower = kLimits[index][0];
    if (kind) *kind = index == 0 ? kCalcKindSampled : 0;
    if (name) *name = Qor::String(kNames[index]);
    return S_OK;
  }
  HRESULT CheckSourceKind(LONG position, DWORD kind) override {
    if (position != 0) return E_INVALIDARG;
    return (kind & kCalcKindSampled) ? S_OK : S_FALSE;
  }
};

}  // namespace

ICalcEnumClass2* DerivativeFilterClass() {
  static DerivativeClass instance;
  return &instance;
}

}  // namespace HostFormula
