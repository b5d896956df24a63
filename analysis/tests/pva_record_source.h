// pva_record_source.h — a host-like event enumerator over records of any size (loop events, PVA
// events), and the rectangular loop the PVA tests draw.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "analysis/loop_event.h"
#include "hostclient/calc_interfaces.h"

namespace pva_test {

// IEnumEventEx over a vector of T (each beginning with a QorEventBase). Counts the bytes asked
// for by each Next call.
template <class T>
class RecordSource final : public IEnumEventEx {
 public:
  explicit RecordSource(std::vector<T> events) : events_(std::move(events)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumEventEx) {
      *ppv = static_cast<IEnumEventEx*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    askedBytes.push_back(bytes);
    const LONG cap = bytes / static_cast<LONG>(sizeof(T));
    LONG n = 0;
    auto* out = static_cast<T*>(buffer);
    while (n < cap && index_ < events_.size() && Tick(index_) < endTick) {
      out[n++] = events_[index_++];
    }
    *count = n;
    position_ = index_ >= events_.size() ? kRecordEndOffset : std::min<LONG>(Tick(index_), endTick);
    *nextTick = position_;
    return position_ == kRecordEndOffset ? S_FALSE : S_OK;
  }
  HRESULT Find(LONG, LONG from, LONG, LONG) override {
    findFrom = from;
    return S_FALSE;
  }
  HRESULT GetPosition(LONG* tick) override {
    *tick = position_;
    return S_OK;
  }
  HRESULT Unsupported1(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    *copy = new RecordSource(events_);
    return S_OK;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    *bytes = sizeof(T);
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
    *tb = CalcTimeBase{7, 3, 0};
    return S_OK;
  }

  std::vector<LONG> askedBytes;
  LONG findFrom = -1;

 private:
  LONG Tick(std::size_t i) const {
    QorEventBase b;
    std::memcpy(&b, &events_[i], sizeof b);
    return b.tick;
  }
  std::vector<T> events_;
  std::size_t index_ = 0;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

// A rectangular loop of 20 samples run anticlockwise in the (V, P) plane from its bottom-right
// corner (end-diastole, index 0) up to the top-right (5), left to the top-left (10, end-systole),
// down to the bottom-left (15) and right again. Appends the samples to p and v.
inline void AppendRectangle(std::vector<float>& p, std::vector<float>& v, float vmin, float vmax,
                            float pmin, float pmax) {
  const float w = vmax - vmin, h = pmax - pmin;
  for (int i = 0; i < 20; ++i) {
    const int side = i / 5, step = i % 5;
    float vi = 0, pi = 0;
    switch (side) {
      case 0:
        vi = vmax;
        pi = pmin + h * step / 5;
        break;
      case 1:
        vi = vmax - w * step / 5;
        pi = pmax;
        break;
      case 2:
        vi = vmin;
        pi = pmax - h * step / 5;
        break;
      default:
        vi = vmin + w * step / 5;
        pi = pmin;
        break;
    }
    v.push_back(vi);
    p.push_back(pi);
  }
}

// The loop event of such a rectangle starting at `first`.
inline Cardyx::CardyxEvent RectangleEvent(std::int32_t first, float vmin, float vmax, float pmin,
                                          float pmax, double sw, std::int32_t status = 0) {
  Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
  e.base.tick = first;
  e.base.fraction = 0.0f;
  e.base.value = pmin;
  e.firstSample = first;
  e.endSample = first + 20;
  e.startIndex = 0;
  e.endSystolicSample = first + 10;
  e.endSystolicIndex = 10;
  e.status = status;
  e.sw = sw;
  e.ved = vmax;
  e.ped = pmin;
  e.ves = vmin;
  e.pes = pmax;
  e.vmax = vmax;
  e.vmin = vmin;
  e.pmax = pmax;
  e.pmin = pmin;
  e.sv = vmax - vmin;
  return e;
}

}  // namespace pva_test
