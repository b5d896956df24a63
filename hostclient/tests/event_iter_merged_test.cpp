// Tests of the time-ordered merge of a record's event channels.
#include "hostclient/event_iter_merged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// An event enumerator over a list of 16-byte events.
class ListEvents final : public IEnumEventEx {
 public:
  // Keeps its own copy of the events, so each enumerator has an independent list and position.
  explicit ListEvents(std::vector<QorEventBase> e) : events_(std::move(e)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IEnumEventEx || riid == IID_IUnknown ? static_cast<IEnumEventEx*>(this)
                                                            : nullptr;
    if (*ppv) AddRef();
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Copies events that lie before endTick until the buffer is full, then reports the tick of the
  // next unread one. For ticks 5, 20, 30, 40 with 32 bytes and endTick 25 it gives n = 2, next =
  // 30 and S_OK. S_FALSE means the list is used up and can come together with events just copied,
  // so a caller has to look at n as well.
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* n, LONG* next) override {
    auto* out = static_cast<QorEventBase*>(buffer);
    *n = 0;
    // The index is checked before the tick is read, so an exhausted list is never read past its
    // end.
    while (*n < bytes / 16 && i_ < events_.size() && events_[i_].tick < endTick)
      out[(*n)++] = events_[i_++];
    *next = i_ < events_.size() ? events_[i_].tick : kRecordEndOffset;
    return *next == kRecordEndOffset ? S_FALSE : S_OK;
  }
  // Starts from the beginning each time, so it can also move backwards. It stops at the first tick
  // not below from, which relies on the events being sorted by tick.
  HRESULT Find(LONG, LONG from, LONG, LONG) override {
    i_ = 0;
    while (i_ < events_.size() && events_[i_].tick < from) ++i_;
    return S_OK;
  }
  HRESULT GetPosition(LONG* p) override {
    *p = i_ < events_.size() ? events_[i_].tick : kRecordEndOffset;
    return S_OK;
  }
  HRESULT Unsupported1(LONG*) override { return E_NOTIMPL; }
  HRESULT Clone(IEnumEventEx**) override { return E_NOTIMPL; }
  // Must agree with the 16 by which Next divides the buffer size.
  HRESULT GetEventSize(LONG* s) override {
    *s = 16;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT Unsupported2(LONG*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }

 private:
  std::vector<QorEventBase> events_;
  std::size_t i_ = 0;
  std::atomic<ULONG> refs_{1};
};

// A channel data object that is its own event source.
class Channel final : public IChannelEventSource {
 public:
  explicit Channel(std::vector<QorEventBase> e) : events_(std::move(e)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IChannelEventSource || riid == IID_IUnknown
               ? static_cast<IChannelEventSource*>(this)
               : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Constant counts: the channels live on the test's stack and are never deleted through Release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Gives a new enumerator, already placed at the first event not before start. Its count begins
  // at 1, and that reference passes to the caller.
  HRESULT CreateEventEnum(DWORD, LONG start, LONG, DWORD, IEnumEventEx** result) override {
    auto* e = new ListEvents(events_);
    e->Find(0, start, start, kRecordEndOffset);
    *result = e;
    return S_OK;
  }
  HRESULT GetTickRatio(LONGLONG*, LONGLONG*, double*) override { return E_NOTIMPL; }

 private:
  std::vector<QorEventBase> events_;
};

class Record final : public IRecordData {
 public:
  std::vector<Channel*> channels;  // index = channel number
  std::vector<RecordPropertyEntry> entries;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT EnumPropertyEntry(ULONGLONG, ULONG index, RecordPropertyEntry* entry,
                            ULONG* count) override {
    *count = static_cast<ULONG>(entries.size());
    // An index past the end answers S_FALSE, which marks the end of the entries; the count has
    // been filled in by then.
    if (index >= entries.size()) return S_FALSE;
    *entry = entries[index];
    return S_OK;
  }
  // A channel number beyond the list and a null slot are treated alike: null data and E_FAIL.
  HRESULT GetChannelData(DWORD, ULONG, ULONG channel, IUnknown** data) override {
    *data = channel < channels.size() && channels[channel] ? channels[channel] : nullptr;
    return *data ? S_OK : E_FAIL;
  }
};

std::vector<QorEventBase> At(std::initializer_list<std::pair<int, double>> e) {
  std::vector<QorEventBase> v;
  for (auto [t, x] : e) v.push_back(QorEventBase{t, 0, x});
  return v;
}

// Reads until the iterator answers something other than S_OK and keeps the tick and value of each
// event, in the order delivered.
std::vector<std::pair<int, double>> Drain(MergedEventIterator& it) {
  std::vector<std::pair<int, double>> out;
  std::shared_ptr<std::vector<std::uint8_t>> ev;
  while (MergedEventIteratorNext(it, ev) == S_OK) {
    QorEventBase b;
    // The event arrives as raw bytes, so it is copied into a typed object and not read through a
    // cast pointer.
    std::memcpy(&b, ev->data(), sizeof b);
    out.emplace_back(b.tick, b.value);
  }
  return out;
}

TEST(MergedEventIterator, MergesByTickLowerSourceFirstAndSkipsNonFiniteAndEarlyEvents) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Channel a(At({{5, 1}, {20, 2}, {30, nan}, {40, 4}}));
  Channel b(At({{1, 9}, {20, 7}, {35, std::numeric_limits<double>::infinity()}, {50, 8}}));
  Record rec;
  // Slot 1 is null, so the entry that names channel 1 finds no data object.
  rec.channels = {&a, nullptr, &b};
  rec.entries = {{2, kEventChannelEntryKind},
                 {0, kEventChannelEntryKind},
                 {1, 0x1234},
                 {1, kEventChannelEntryKind} /* no data object: left out */};
  MergedEventIterator it;
  InitMergedEventIterator(it, 7, &rec, 0, 3);
  // Four entries lead to two sources: the one of kind 0x1234 is no event channel, and channel 1
  // has no data.
  EXPECT_EQ(it.iterators.size(), 2u);
  // Source 1 is channel 2 (b), source 2 is channel 0 (a): at tick 20 b's event comes first.
  EXPECT_EQ(Drain(it),
            (std::vector<std::pair<int, double>>{{5, 1}, {20, 7}, {20, 2}, {40, 4}, {50, 8}}));
  DestroyMergedEventIterator(it);
}

TEST(MergedEventIterator, WithoutEventChannelsAnswersSFalseAtOnce) {
  Record rec;
  MergedEventIterator it;
  InitMergedEventIterator(it, 7, &rec, 0, 0);
  std::shared_ptr<std::vector<std::uint8_t>> ev;
  // The record has no entries, so the first call already reports the end and leaves the event
  // pointer null.
  EXPECT_EQ(MergedEventIteratorNext(it, ev), S_FALSE);
  EXPECT_EQ(ev, nullptr);
  // Init is paired with Destroy even when no source was found.
  DestroyMergedEventIterator(it);
}

}  // namespace
