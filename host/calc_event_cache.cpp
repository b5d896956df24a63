// calc_event_cache.cpp — the kept events of calculation calls and their readers.
#include "host/calc_event_cache.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/formula/host_enums.h"
#include "host/host_views.h"

namespace Kiv {

// The events of one call on one record, as far as its producer has delivered them.
struct CalcEventCache::Events {
  LONG eventSize = 0;
  LONG eventTypeId = 0;
  CalcTimeBase timeBase;
  std::int32_t recordLength = 0;
  // The events, eventSize bytes each, in tick order, in blocks of 2, 4, 8, ... and then
  // kBlockEvents (a block is never moved, so the kept events are never copied as they grow; a
  // record of a few events allocates room for a few, and the first block of the largest events,
  // the loops' 280 bytes, is one the heap keeps ready on its thread).
  static constexpr std::size_t kFirstBlockEvents = 2;
  static constexpr std::size_t kBlockEvents = 256;
  static constexpr std::size_t kGrowingBlocks = 7;  // 2 to 128 events
  // A last block with less room than this left over keeps it when the record ends.
  static constexpr std::size_t kTrimBytes = 1024;
  static constexpr std::size_t kGrowingEvents = kFirstBlockEvents * ((1u << kGrowingBlocks) - 1);
  static constexpr std::size_t BlockCapacity(std::size_t b) {
    return b < kGrowingBlocks ? kFirstBlockEvents << b : kBlockEvents;
  }
  static constexpr std::size_t BlockStart(std::size_t b) {
    return b < kGrowingBlocks ? kFirstBlockEvents * ((std::size_t{1} << b) - 1)
                              : kGrowingEvents + (b - kGrowingBlocks) * kBlockEvents;
  }
  static constexpr std::size_t BlockOf(std::size_t i) {
    return i < kGrowingEvents
               ? static_cast<std::size_t>(std::bit_width(i / kFirstBlockEvents + 1)) - 1
               : kGrowingBlocks + (i - kGrowingEvents) / kBlockEvents;
  }
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::vector<LONG> ticks;           // the tick of each event
  IEnumEventEx* producer = nullptr;  // one reference until the end of the record
  LONG examined = 0;                 // the producer's next unexamined tick
  bool complete = false;
  // The record is being sampled: the producer's events end where the samples so far end, and it
  // makes more as samples arrive (S_FALSE does not end it; the end of the record does).
  bool live = false;

  // Ahead: a worker thread runs the producer on to the record's end while the readers read; a
  // reader that needs more waits for it. The producer is then touched only by the worker (and
  // released by the destructor, after the worker has stopped), the fields above only under
  // `mutex`. A producer that stops making progress before the end leaves the worker idle.
  std::mutex mutex;
  std::condition_variable changed;
  std::thread worker;
  bool ahead = false;
  bool stop = false;
  bool idle = false;

  ~Events() {
    if (worker.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      worker.join();
    }
    if (producer) producer->Release();
  }
  std::unique_lock<std::mutex> Lock() {
    return ahead ? std::unique_lock<std::mutex>(mutex) : std::unique_lock<std::mutex>();
  }
  std::size_t Count() const { return ticks.size(); }
  const std::uint8_t* Event(std::size_t i) const {
    const std::size_t b = BlockOf(i);
    return blocks[b].get() + (i - BlockStart(b)) * static_cast<std::size_t>(eventSize);
  }

  // One read of the producer, with ticks below `endTick`: it writes its answers straight into
  // the free room of the last block (a new block once that is full), so each event is copied
  // once, by its producer (the first two of small events twice, see below); their ticks are
  // taken and `examined` moves on. `unlocked` (held) is released while the producer works.
  // Returns the producer's result; `count` and `before` tell what it brought.
  HRESULT ReadProducer(LONG endTick, std::unique_lock<std::mutex>* unlocked, LONG& count,
                       LONG& before) {
    const auto size = static_cast<std::size_t>(eventSize);
    // The first read of small events goes to the stack: a record without events (thousands of
    // short records have none) then takes no block at all.
    constexpr std::size_t kStackBytes = 1024;
    alignas(std::max_align_t) std::uint8_t stack[kStackBytes];
    const bool onStack = blocks.empty() && kFirstBlockEvents * size <= kStackBytes;
    if (!onStack && BlockStart(blocks.size()) == ticks.size()) {
      blocks.push_back(
          std::make_unique_for_overwrite<std::uint8_t[]>(BlockCapacity(blocks.size()) * size));
    }
    const std::size_t used = onStack ? 0 : ticks.size() - BlockStart(blocks.size() - 1);
    const std::size_t capacity = onStack ? kFirstBlockEvents : BlockCapacity(blocks.size() - 1);
    const auto room = static_cast<LONG>(capacity - used);
    std::uint8_t* free = onStack ? stack : blocks.back().get() + used * size;
    before = examined;
    LONG next = examined;
    count = 0;
    if (unlocked != nullptr) unlocked->unlock();
    const HRESULT hr = producer->Next(eventSize * room, endTick, free, &count, &next);
    if (unlocked != nullptr) unlocked->lock();
    count = std::clamp<LONG>(count, 0, room);
    if (onStack && count > 0) {
      blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kFirstBlockEvents * size));
      std::memcpy(blocks.back().get(), stack, static_cast<std::size_t>(count) * size);
      free = blocks.back().get();
    }
    for (LONG k = 0; k < count; ++k) {
      LONG tick = 0;
      std::memcpy(&tick, free + static_cast<std::size_t>(k) * size, sizeof tick);
      ticks.push_back(tick);
    }
    examined = next;
    return hr;
  }

  // The record's events are all known: the last block keeps only the events it holds (unless
  // what it would give back is small: a record of a few events copies nothing). Under the lock
  // when produced ahead.
  void Complete() {
    complete = true;
    examined = kRecordEndOffset;
    if (blocks.empty()) return;
    const std::size_t used = ticks.size() - BlockStart(blocks.size() - 1);
    if (used == 0) {
      blocks.pop_back();
      return;
    }
    const std::size_t unused = BlockCapacity(blocks.size() - 1) - used;
    if (unused * static_cast<std::size_t>(eventSize) < kTrimBytes) return;
    const std::size_t bytes = used * static_cast<std::size_t>(eventSize);
    auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    std::memcpy(kept.get(), blocks.back().get(), bytes);
    blocks.back() = std::move(kept);
  }

  // Reads the producer on, in order, with ticks below `endTick`; false when that brought nothing
  // new (no event, no progress). Produced ahead, waits for the worker to bring something new.
  bool Produce(LONG endTick, std::unique_lock<std::mutex>& lock) {
    if (complete) return false;
    if (ahead) {
      const std::size_t known = ticks.size();
      const LONG before = examined;
      changed.wait(lock,
                   [&] { return complete || idle || ticks.size() != known || examined != before; });
      return ticks.size() != known || examined != before;
    }
    LONG count = 0, before = 0;
    const HRESULT hr = ReadProducer(endTick, nullptr, count, before);
    if (live && SUCCEEDED(hr) && examined != kRecordEndOffset)
      return count > 0 || examined != before;
    if (hr != S_OK || examined == kRecordEndOffset) {
      // The end of the record (or a producer that fails): what was delivered is all there is.
      Complete();
      producer->Release();
      producer = nullptr;
      return count > 0 || before != kRecordEndOffset;
    }
    return count > 0 || examined != before;
  }

  // The worker of an entry produced ahead: the producer's events become visible to the readers
  // with their ticks. The producer is released by the destructor.
  void RunAhead() {
    std::unique_lock<std::mutex> lock(mutex);
    try {
      while (!complete && !idle && !stop) {
        LONG count = 0, before = 0;
        const HRESULT hr = ReadProducer(kRecordEndOffset, &lock, count, before);
        if (hr != S_OK || examined == kRecordEndOffset) {
          Complete();
        } else if (count == 0 && examined == before) {
          idle = true;
        }
        changed.notify_all();
      }
    } catch (...) {
      // Out of memory: what was delivered is all there is (noted: a verdict on these events is
      // none).
      HostFormula::NoteMemoryRefused();
      if (!lock.owns_lock()) lock.lock();
      complete = true;
      examined = kRecordEndOffset;
      changed.notify_all();
    }
  }

  // Makes every event below `tick` known.
  void ProduceBelow(LONG tick, std::unique_lock<std::mutex>& lock) {
    while (!complete && examined < tick)
      if (!Produce(tick, lock)) break;
  }
  // Makes the first event at or after `tick` known, when there is one.
  void ProduceFrom(LONG tick, std::unique_lock<std::mutex>& lock) {
    while (!complete && (ticks.empty() || ticks.back() < tick))
      if (!Produce(kRecordEndOffset, lock)) break;
  }
  std::size_t FirstAtOrAfter(LONG tick) const {
    return static_cast<std::size_t>(std::lower_bound(ticks.begin(), ticks.end(), tick) -
                                    ticks.begin());
  }
};

namespace {
// Each index lies in the block that the blocks' starts and capacities give it.
using E = CalcEventCache::Events;
static_assert(E::BlockOf(0) == 0 && E::BlockOf(1) == 0 && E::BlockOf(2) == 1 &&
              E::BlockOf(5) == 1 && E::BlockOf(6) == 2 && E::BlockOf(13) == 2 &&
              E::BlockOf(14) == 3 && E::BlockStart(7) == 254 && E::BlockCapacity(6) == 128 &&
              E::BlockOf(E::kGrowingEvents - 1) == E::kGrowingBlocks - 1 &&
              E::BlockOf(E::kGrowingEvents) == E::kGrowingBlocks &&
              E::BlockOf(E::kGrowingEvents + E::kBlockEvents) == E::kGrowingBlocks + 1);

// The shortest record whose sources are produced ahead on a thread of their own, in ticks.
constexpr std::int32_t kMinAheadTicks = 1 << 16;

// A reader of kept events.
class CachedEvents final : public HostObject<IEnumEventEx, IEnumEventSkip> {
 public:
  explicit CachedEvents(std::shared_ptr<CalcEventCache::Events> events)
      : events_(std::move(events)) {}
  CachedEvents(const CachedEvents& other)
      : HostObject<IEnumEventEx, IEnumEventSkip>(),
        events_(other.events_),
        cursor_(other.cursor_),
        position_(other.position_) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IEnumEventEx) {
      *out = static_cast<IEnumEventEx*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == IID_IEnumEventSkip) {
      *out = static_cast<IEnumEventSkip*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // IEnumEventSkip: the cursor moves over kept events (the producer goes on as far as needed).
  HRESULT Skip(LONG count, LONG* skipped) override {
    CalcEventCache::Events& e = *events_;
    std::unique_lock<std::mutex> lock = e.Lock();
    const std::size_t want = cursor_ + static_cast<std::size_t>(std::max<LONG>(count, 0));
    while (e.Count() < want && !e.complete)
      if (!e.Produce(kRecordEndOffset, lock)) break;
    const std::size_t n = std::min(want, e.Count()) - cursor_;
    cursor_ += n;
    position_ = cursor_ < e.Count() ? e.ticks[cursor_] : std::min(e.examined, kRecordEndOffset);
    if (skipped) *skipped = static_cast<LONG>(n);
    return cursor_ == want ? S_OK : S_FALSE;
  }

  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count,
               LONG* nextTick) override {
    CalcEventCache::Events& e = *events_;
    std::unique_lock<std::mutex> lock = e.Lock();
    const LONG capacity = e.eventSize > 0 ? bufferBytes / e.eventSize : 0;
    LONG n = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n < capacity) {
      if (cursor_ < e.Count()) {
        if (e.ticks[cursor_] >= endTick) break;
        std::memcpy(out + static_cast<std::size_t>(n) * e.eventSize,
                    e.Event(cursor_),
                    static_cast<std::size_t>(e.eventSize));
        ++cursor_;
        ++n;
        continue;
      }
      if (e.complete || e.examined >= endTick || !e.Produce(endTick, lock)) break;
    }
    // As the calculations report it: after a full buffer the tick of the last event delivered;
    // otherwise how far the events are known, never beyond the end tick unless the record has
    // ended.
    LONG position = 0;
    if (n > 0 && n == capacity) {
      position = e.ticks[cursor_ - 1];
    } else if (cursor_ < e.Count()) {
      position = std::min(e.ticks[cursor_], endTick);
    } else if (e.complete) {
      position = endTick >= e.recordLength ? kRecordEndOffset : endTick;
    } else {
      position = std::min(e.examined, endTick);
    }
    position_ = position;
    if (count) *count = n;
    if (nextTick) *nextTick = position;
    return position == kRecordEndOffset ? S_FALSE : S_OK;
  }

  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    CalcEventCache::Events& e = *events_;
    std::unique_lock<std::mutex> lock = e.Lock();
    if (direction != 0 && from == 0) {
      Place(start, lock);
      return S_FALSE;
    }
    if (end == 0 || start == end) {
      Place(end, lock);
      return S_FALSE;
    }
    const LONG at = std::min(std::max(from, start), end - 1);
    if (direction == 0) {
      e.ProduceFrom(at, lock);
      cursor_ = e.FirstAtOrAfter(at);
      if (cursor_ < e.Count() && e.ticks[cursor_] < end) {
        position_ = e.ticks[cursor_];
        return S_OK;
      }
      position_ = at;
      return S_FALSE;
    }
    e.ProduceBelow(at, lock);
    const std::size_t after = e.FirstAtOrAfter(at);
    if (after > 0 && e.ticks[after - 1] >= start) {
      cursor_ = after - 1;
      position_ = e.ticks[cursor_];
      return S_OK;
    }
    cursor_ = after;
    position_ = at;
    return S_FALSE;
  }

  HRESULT GetPosition(LONG* tick) override {
    if (tick == nullptr) return E_POINTER;
    *tick = position_;
    return S_OK;
  }
  HRESULT Unsupported1(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = new CachedEvents(*this);
    return S_OK;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    if (bytes == nullptr) return E_POINTER;
    *bytes = events_->eventSize;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* typeId) override {
    if (typeId == nullptr) return E_POINTER;
    *typeId = events_->eventTypeId;
    return S_OK;
  }
  HRESULT Unsupported2(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    if (timeBase == nullptr) return E_POINTER;
    *timeBase = events_->timeBase;
    return S_OK;
  }

 private:
  // At the first event at or after `tick`, reporting `tick`.
  void Place(LONG tick, std::unique_lock<std::mutex>& lock) {
    events_->ProduceFrom(tick, lock);
    cursor_ = events_->FirstAtOrAfter(tick);
    position_ = tick;
  }

  std::shared_ptr<CalcEventCache::Events> events_;
  std::size_t cursor_ = 0;
  LONG position_ = 0;
};

// The events of the producer `open` makes; null when it makes none, or when its events are not
// ones to keep: `direct` is then the producer itself (one reference), the reader to use.
std::shared_ptr<CalcEventCache::Events> NewEvents(const std::function<IUnknown*()>& open,
                                                  std::int32_t recordLength, IUnknown*& direct) {
  direct = nullptr;
  IUnknown* opened = open();
  if (opened == nullptr) return nullptr;
  IEnumEventEx* producer = nullptr;
  opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&producer));
  opened->Release();
  if (producer == nullptr) return nullptr;
  auto events = std::make_shared<CalcEventCache::Events>();
  events->producer = producer;
  events->recordLength = recordLength;
  producer->GetEventSize(&events->eventSize);
  producer->GetEventTypeId(&events->eventTypeId);
  producer->GetTimeBase(&events->timeBase);
  if (events->eventSize < static_cast<LONG>(sizeof(LONG))) {
    producer->AddRef();
    direct = producer;
    return nullptr;
  }
  return events;
}

}  // namespace

CalcEventCache::CalcEventCache() = default;
CalcEventCache::~CalcEventCache() = default;

std::u16string CalcEventCache::SourceMark(std::int32_t typeId) {
  std::u16string mark = u"\x1Fvch";
  for (char c : std::to_string(typeId)) mark += static_cast<char16_t>(c);
  return mark + u"=";
}

void CalcEventCache::Entry::AddRoot(std::int32_t typeId) {
  if (HasRoot(typeId)) return;
  if (root == 0) {
    root = typeId;
  } else {
    moreRoots.push_back(typeId);
  }
}

bool CalcEventCache::Entry::HasRoot(std::int32_t typeId) const {
  return root == typeId ||
         std::find(moreRoots.begin(), moreRoots.end(), typeId) != moreRoots.end();
}

const std::u16string* CalcEventCache::Intern(const std::u16string& key) {
  auto kept = keys_.find(key);
  if (kept == keys_.end()) kept = keys_.insert(key).first;
  return &*kept;
}

IUnknown* CalcEventCache::Open(const std::u16string& key, std::int32_t record,
                               std::uint64_t version, std::int32_t recordLength,
                               std::int32_t rootOf, const std::function<IUnknown*()>& open) {
  return Open(Intern(key), record, version, recordLength, rootOf, open);
}

IUnknown* CalcEventCache::Open(const std::u16string* text, std::int32_t record,
                               std::uint64_t version, std::int32_t recordLength,
                               std::int32_t rootOf, const std::function<IUnknown*()>& open) {
  return OpenEntry(text, record, version, recordLength, rootOf, open, false);
}

// The reader of the entry of (record, text) at `version`, made afresh when it is missing or of
// another version; a live entry's events go on as the record's samples arrive.
IUnknown* CalcEventCache::OpenEntry(const std::u16string* text, std::int32_t record,
                                    std::uint64_t version, std::int32_t recordLength,
                                    std::int32_t rootOf, const std::function<IUnknown*()>& open,
                                    bool live) {
  auto it = entries_.find({record, text});
  if (it != entries_.end() && it->second.version != version) {
    entries_.erase(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    IUnknown* direct = nullptr;
    std::shared_ptr<Events> events = NewEvents(open, recordLength, direct);
    if (events || direct) ++producers_;
    if (!events) return direct;
    events->live = live;
    Entry entry;
    entry.events = std::move(events);
    entry.version = version;
    it = entries_.emplace(std::make_pair(record, text), std::move(entry)).first;
    if (live) live_.emplace_back(record, text);
  }
  if (rootOf != 0) {
    it->second.AddRoot(rootOf);
    rootsSeen_.insert(rootOf);
  }
  return static_cast<IEnumEventEx*>(new CachedEvents(it->second.events));
}

IUnknown* CalcEventCache::OpenAhead(std::int32_t recordLength,
                                    const std::function<IUnknown*()>& open) {
  IUnknown* direct = nullptr;
  std::shared_ptr<Events> events = NewEvents(open, recordLength, direct);
  if (!events) return direct;
  // A short record is produced as its readers ask: a thread of its own would cost more than
  // the record (a recording of thousands of one-sample records would start thousands).
  if (recordLength < kMinAheadTicks)
    return static_cast<IEnumEventEx*>(new CachedEvents(std::move(events)));
  events->ahead = true;
  try {
    events->worker = std::thread([e = events.get()] { e->RunAhead(); });
  } catch (const std::system_error&) {
    events->ahead = false;  // no thread to be had: produced as its readers ask
  }
  return static_cast<IEnumEventEx*>(new CachedEvents(std::move(events)));
}

IUnknown* CalcEventCache::OpenLive(const std::u16string* key, std::int32_t record,
                                   std::int32_t rootOf, const std::function<IUnknown*()>& open) {
  return OpenEntry(key, record, kLiveVersion, 0, rootOf, open, true);
}

void CalcEventCache::EndLive(std::int32_t record, std::uint64_t version,
                             std::int32_t recordLength) {
  for (auto k = live_.begin(); k != live_.end();) {
    if (k->first != record) {
      ++k;
      continue;
    }
    auto it = entries_.find(*k);
    if (it != entries_.end() && it->second.version == kLiveVersion) {
      Events& e = *it->second.events;
      e.live = false;
      e.recordLength = recordLength;
      it->second.version = version;
    }
    k = live_.erase(k);
  }
}

void CalcEventCache::DropType(std::int32_t typeId) {
  // The keys naming vchN, found once among the few keys rather than in every record's entry.
  const std::u16string mark = SourceMark(typeId);
  std::set<const std::u16string*> reading;
  for (const std::u16string& key : keys_)
    if (key.find(mark) != std::u16string::npos) reading.insert(&key);
  if (reading.empty() && rootsSeen_.count(typeId) == 0) return;
  const auto dropped = [&](const auto& entry) {
    return entry.second.HasRoot(typeId) || reading.count(entry.first.second) != 0;
  };
  // Mostly every entry goes (every record's entry of the one calculation): emptied at once
  // rather than unlinked one by one.
  if (std::all_of(entries_.begin(), entries_.end(), dropped)) {
    entries_.clear();
    return;
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (dropped(*it)) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void CalcEventCache::Clear() {
  entries_.clear();
  live_.clear();
}

}  // namespace Kiv
