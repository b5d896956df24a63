// memory_sources.h — in-memory sources for driving CardyxAnalyzer without the host: a sampled
// channel over a float vector and the end-diastolic events over a tick vector, plus a helper
// that runs the analyzer over them and collects its loop events.
// The vectors are referenced, not copied: they must outlive the sources. Reference counting is
// a no-op (the sources live on the caller's stack).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/loop_analyzer.h"
#include "hostclient/calc_interfaces.h"

namespace CardyxBench {

class Floats final : public IEnumFloatEx {
 public:
  explicit Floats(const std::vector<float>& d) : d_(d) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
      *ppv = static_cast<IEnumFloatEx*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Clone(IEnumFloatEx** c) override {
    *c = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Skip(LONG n, LONG* s) override {
    const LONG t = std::clamp<LONG>(pos_ + n, 0, static_cast<LONG>(d_.size()));
    if (s) *s = t - pos_;
    pos_ = t;
    return S_OK;
  }
  HRESULT GetPosition(LONG* t) override {
    *t = pos_;
    return S_OK;
  }
  HRESULT IsFilling(SHORT* f) override {
    *f = 0;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    const LONG n = std::max<LONG>(0, std::min<LONG>(count, static_cast<LONG>(d_.size()) - pos_));
    std::memcpy(buffer, d_.data() + pos_, static_cast<std::size_t>(n) * sizeof(float));
    pos_ += n;
    if (delivered) *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  const std::vector<float>& d_;
  LONG pos_ = 0;
};

class Ticks final : public IEnumEventEx {
 public:
  explicit Ticks(const std::vector<LONG>& t) : t_(t) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumEventEx) {
      *ppv = static_cast<IEnumEventEx*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    auto* out = static_cast<QorEventBase*>(buffer);
    LONG n = 0;
    while (n < bytes / 16 && i_ < t_.size() && t_[i_] < endTick) out[n++] = {t_[i_++], 0.f, 0.0};
    *count = n;
    *nextTick = i_ >= t_.size() ? kRecordEndOffset : std::min<LONG>(t_[i_], endTick);
    return *nextTick == kRecordEndOffset ? S_FALSE : S_OK;
  }
  HRESULT Find(LONG, LONG from, LONG start, LONG end) override {
    i_ = 0;
    while (i_ < t_.size() && t_[i_] < std::max(from, start)) ++i_;
    return i_ < t_.size() && t_[i_] < end ? S_OK : S_FALSE;
  }
  HRESULT GetPosition(LONG* t) override {
    *t = i_ < t_.size() ? t_[i_] : kRecordEndOffset;
    return S_OK;
  }
  HRESULT Unsupported1(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** c) override {
    *c = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetEventSize(LONG* b) override {
    *b = 16;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT Unsupported2(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }

 private:
  const std::vector<LONG>& t_;
  std::size_t i_ = 0;
};

// Runs CardyxAnalyzer with the settings "<tauType> <svMode> limits <esMode> <efMethod>" (limits
// off) over the pressure p and volume v sampled sampleInterval seconds apart, with the loops
// opening at the ticks edp. Pulls the events 64 at a time and hands each one, the closing one
// included, to onEvent(const CardyxEvent&); returns how many there were.
template <class OnEvent>
std::size_t RunAnalyzer(const std::vector<float>& p, const std::vector<float>& v,
                        const std::vector<LONG>& edp, double sampleInterval, int tauType,
                        int svMode, int esMode, int efMethod, OnEvent&& onEvent) {
  Floats ps(p), vs(v);
  Ticks ticks(edp);
  auto* engine = new Cardyx::LoopAnalyzerEnumerator(nullptr, nullptr);
  const std::string settings = "CardyxAnalyzer 0 " + std::to_string(tauType) + " " +
                               std::to_string(svMode) + " 0 0 2147483647 2147483647 " +
                               std::to_string(esMode) + " " + std::to_string(efMethod);
  const std::u16string wide(settings.begin(), settings.end());
  const Qor::String text(wide.c_str());
  engine->SetSettingsText(&text, nullptr);
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(&ps), static_cast<IEnumFloatEx*>(&vs),
                         static_cast<IEnumEventEx*>(&ticks)};
  engine->SetSources(0, 3, sources, nullptr, sampleInterval, 0);
  std::vector<Cardyx::CardyxEvent> buf(64);
  std::size_t count = 0;
  LONG end = 100000;
  for (;;) {
    LONG n = 0, next = 0;
    const HRESULT hr = engine->Next(static_cast<LONG>(buf.size() * sizeof(Cardyx::CardyxEvent)),
                                    end, buf.data(), &n, &next);
    for (LONG i = 0; i < n; ++i) onEvent(buf[static_cast<std::size_t>(i)]);
    count += static_cast<std::size_t>(n);
    if (hr != S_OK) break;
    if (n == 0 && next >= end)
      end = end > kRecordEndOffset - 100000 ? kRecordEndOffset : end + 100000;
  }
  static_cast<ICalcEnum*>(engine)->Release();
  return count;
}

}  // namespace CardyxBench
