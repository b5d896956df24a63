// vector_sources.h — host-like enumerators over vectors, as the engine's tests feed it.
//
// VectorFloatSource: IEnumFloatEx over a float vector. `available` limits how much of it exists
// yet (a live source while sampling): Next past it delivers nothing and answers S_OK while
// `filling`, S_FALSE once the data is complete. VectorEventSource: IEnumEventEx over QorEventBase
// records. Both count references and delete themselves.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace calc_test {

// Plays the host's side of the enumerator interfaces from memory: one class hands out float
// samples, the other 16-byte event records, each from its own vector and cursor. Next copies from
// the cursor on and moves it, Skip and Find place it without delivering anything, and GetPosition
// reports it. The result code has to be read together with the count, since S_FALSE may come with
// data. Objects must be created with new, because the Release that drops the last reference
// deletes them.
class VectorFloatSource final : public IEnumFloatEx {
 public:
  explicit VectorFloatSource(std::vector<float> data) : data_(std::move(data)) {
    available = static_cast<LONG>(data_.size());
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
      *ppv = static_cast<IEnumFloatEx*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Clone(IEnumFloatEx** copy) override {
    // The copy starts with a reference count of one, which belongs to the caller, and with its own
    // nextCalls at zero.
    auto* c = new VectorFloatSource(data_);
    c->position_ = position_;
    c->available = available;
    c->filling = filling;
    *copy = c;
    return S_OK;
  }
  HRESULT Skip(LONG count, LONG* skipped) override {
    // Clamped to the whole vector, not to `available`, so the cursor may stand beyond what exists
    // yet. With 100 samples and the cursor at 90, a skip of 20 moves 10 and answers S_FALSE.
    const LONG target = std::clamp<LONG>(position_ + count, 0, Size());
    if (skipped) *skipped = target - position_;
    const bool clipped = target != position_ + count;
    position_ = target;
    return clipped ? S_FALSE : S_OK;
  }
  HRESULT GetPosition(LONG* tick) override {
    *tick = position_;
    return S_OK;
  }
  HRESULT IsFilling(SHORT* f) override {
    *f = filling ? -1 : 0;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = timeBase;
    return S_OK;
  }
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    ++nextCalls;
    // The outer max turns a cursor past `available` into an empty delivery instead of a negative
    // count. With available 50, cursor 40 and count 16, 10 samples go out. `available` must not
    // exceed Size().
    const LONG n = std::max<LONG>(0, std::min<LONG>(count, available - position_));
    std::copy_n(data_.begin() + position_, n, buffer);
    position_ += n;
    if (delivered) *delivered = n;
    if (n == count) return S_OK;
    return filling ? S_OK : S_FALSE;
  }

  LONG Size() const { return static_cast<LONG>(data_.size()); }
  LONG available = 0;
  bool filling = false;
  CalcTimeBase timeBase{};
  int nextCalls = 0;

 private:
  std::vector<float> data_;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

class VectorEventSource final : public IEnumEventEx {
 public:
  explicit VectorEventSource(std::vector<QorEventBase> events) : events_(std::move(events)) {}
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
    ++nextCalls;
    const LONG cap = bytes / 16;
    LONG n = 0;
    auto* out = static_cast<QorEventBase*>(buffer);
    while (n < cap && index_ < events_.size() && events_[index_].tick < endTick) {
      out[n++] = events_[index_++];
    }
    *count = n;
    // The end is reported by the same call that delivers the last event. With events at 10, 50 and
    // 120 and room for all, a call up to tick 100 delivers two and gives next tick 100 with S_OK;
    // one up to 200 then delivers the third and gives kRecordEndOffset with S_FALSE.
    if (index_ >= events_.size()) {
      position_ = kRecordEndOffset;
    } else {
      position_ = std::min<LONG>(events_[index_].tick, endTick);
    }
    *nextTick = position_;
    return position_ == kRecordEndOffset ? S_FALSE : S_OK;
  }
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    ++findCalls;
    if (direction == 0) {
      index_ = 0;
      while (index_ < events_.size() && events_[index_].tick < std::max(from, start)) ++index_;
      if (index_ < events_.size() && events_[index_].tick < end) {
        position_ = events_[index_].tick;
        return S_OK;
      }
      position_ = index_ < events_.size() ? end : kRecordEndOffset;
      return S_FALSE;
    }
    // A nonzero direction looks backwards for the last event strictly before `from` and not before
    // `start`; `end` plays no part. With events at 10, 50 and 120, from 50 and start 0 finds the
    // event at 10.
    std::size_t i = events_.size();
    while (i > 0 && events_[i - 1].tick >= from) --i;
    if (i > 0 && events_[i - 1].tick >= start) {
      index_ = i - 1;
      position_ = events_[index_].tick;
      return S_OK;
    }
    index_ = i;
    position_ = start;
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
    auto* c = new VectorEventSource(events_);
    c->index_ = index_;
    c->position_ = position_;
    *copy = c;
    return S_OK;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    *bytes = 16;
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

  int nextCalls = 0;
  int findCalls = 0;

 private:
  std::vector<QorEventBase> events_;
  std::size_t index_ = 0;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace calc_test
