// eeh3_enumerator.h — the event-detector engine: one event enumerator per algorithm class.
//
// Every event calculation of the module that works beat by beat is an EEH3Enumerator over an
// algorithm class TAlg, which supplies:
//   TAlg::Params  derived from EEH3::ParamsBase: reads/writes its settings items, binds readers;
//   TAlg::State   derived from EEH3::StateBase, constructible from a start tick, copyable;
//   TAlg::Event   a trivially copyable record that begins with a QorEventBase;
//   static bool TAlg::Step(State&, Params&, Event& out): at most one event per call; leaves in the
//     state the next tick, reads the sources only through the readers, produces nothing at or
//     after the state's step limit, and depends only on the state and the readers' data;
//   static LONG TAlg::EventTypeId(): the run-time type id of the event.
//
// The engine adds the analysis limits, the settings-text framing (one word and one integer before
// the algorithm's items), the record range test, saving and restoring the readers around every
// step, a pending event handed from Find to Next, and a checkpoint cache that keeps a copy of the
// algorithm state at every 100000-tick boundary of every record, so that any tick range can be
// asked for, forwards or backwards, without replaying the record from its start.
//
// Ticks are 32-bit sample indices within one record; kRecordEndOffset (2147483647) is the end.
// Exceptions (allocation failure, errors of a step) never leave an interface call: they become
// the HRESULT they carry (calc_guard.h).
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/calc_enum_base.h"
#include "analysis/calc_guard.h"
#include "analysis/eeh3_params.h"
#include "foundation/qor_string.h"

namespace EEH3 {

inline constexpr std::int32_t kCheckpointTicks = 100000;
// Value bits of an event that is never delivered.
inline constexpr std::uint64_t kDropValueBits = 0x7FF8500000000000ull;

// The settings text as 8-bit text for the classic-locale reader (UTF-8; settings texts are numbers
// and ASCII words); empty for a null text.
std::string SettingsTextToAscii(const Qor::String* text);
// The written settings text as UTF-16.
Qor::String AsciiToSettingsText(const std::string& text);

// A classic-locale stream over a settings text, as a new std::istringstream imbued with the
// classic locale reads it. Each thread keeps one such stream and reuses it (building a stream and
// imbuing its locale cost more than reading a short text, and a calculation's calls read theirs on
// every record); a reader made while that one is in use gets a stream of its own.
class SettingsTextReader {
 public:
  explicit SettingsTextReader(const Qor::String* text);
  ~SettingsTextReader();
  SettingsTextReader(const SettingsTextReader&) = delete;
  SettingsTextReader& operator=(const SettingsTextReader&) = delete;
  std::istream& Stream() { return *stream_; }

 private:
  std::unique_ptr<std::istringstream> own_;
  std::istringstream* stream_ = nullptr;
  bool* busy_ = nullptr;  // the thread's stream's flag, while this reader holds it
};

// The engine's face that creates the output unit name: "?" without prefix. Null when the host's
// unit-name service is not available.
class EnumeratorBase {
 public:
  virtual ~EnumeratorBase() = default;
  virtual IUnknown* CreateUnitName();
};

// The checkpoints of one record: slot k holds the state taken when a search reached tick
// (k + 1) x 100000, except a fresh slot 0.
template <class TState>
struct RecordCache {
  // Most records are shorter than one checkpoint's stretch: their one slot is held in place.
  boost::container::small_vector<std::unique_ptr<TState>, 1> slots;
  std::int32_t firstBlock = 0;

  // Index of the checkpoint to start from for a search from tick (see the engine's contract).
  std::int32_t FindSnapshot(std::int32_t tick, bool create) {
    const std::int32_t n = static_cast<std::int32_t>(slots.size());
    if (n == 0) return -1;
    const std::int32_t i = std::min(tick / kCheckpointTicks, n) - 1;
    if (i < 0) {
      if (create && slots[0] && tick < slots[0]->NextTick()) {
        const std::size_t sources = slots[0]->saved.size();
        auto fresh = std::make_unique<TState>(0);
        fresh->saved.assign(sources, SavedSource{0, 0});
        slots[0] = std::move(fresh);
      }
      return 0;
    }
    for (std::int32_t k = i; k >= 0; --k) {
      if (slots[static_cast<std::size_t>(k)]) return k;
    }
    return 0;
  }
};

template <class TAlg, int N>
class EEH3Enumerator : public CalcEnums::CalcEnumEventBase, public EnumeratorBase {
 public:
  using Params = typename TAlg::Params;
  using State = typename TAlg::State;
  using Event = typename TAlg::Event;
  static_assert(std::is_trivially_copyable_v<Event> && sizeof(Event) >= sizeof(QorEventBase),
                "events are plain records that begin with a QorEventBase");
  static_assert(std::is_base_of_v<ParamsBase, Params> && std::is_base_of_v<StateBase, State>);

  EEH3Enumerator(ICalcEnumClass2* classObject, void* context)
      : CalcEnumEventBase(classObject, context) {
    params_.context = context;
  }
  EEH3Enumerator(const EEH3Enumerator& other)
      : CalcEnumEventBase(other),
        EnumeratorBase(),
        position_(other.position_),
        sampleInterval_(other.sampleInterval_),
        online_(other.online_),
        params_(other.params_),
        fresh_(false),
        pending_(other.pending_) {}

  // ---- ICalcEnum ----
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override {
    return CalcEnums::CalcGuard([&] {
      if (flags) *flags = kCalcKindEvents;
      const bool fresh = fresh_;
      fresh_ = false;
      // A fresh enumerator given the text that the last fresh one of its class on this thread
      // read takes that one's settings: a calculation's calls are opened again on every record
      // with the same texts, and reading their numbers costs more than a short record.
      SettingsMemo& memo = Memo();
      const std::u16string_view given = text ? text->View() : std::u16string_view();
      // The memo holds a counted copy of the text it read: while it does, that text cannot
      // change in place, so the same text object needs no comparing.
      const bool sameText = given.data() == memo.text.View().data() || memo.text.View() == given;
      if (fresh && memo.params && memo.context == params_.context && sameText) {
        AdoptSettings(*memo.params);
        position_ = 0;
        return S_OK;
      }
      params_.startTick = 0;
      params_.startRecord = 0;
      params_.endTick = kRecordEndOffset;
      params_.endRecord = kRecordEndOffset;
      SettingsTextReader reader(text);
      std::istream& in = reader.Stream();
      std::string word;
      in >> word;
      std::int32_t integer = 0;
      if (in >> integer) params_.integer = integer;
      params_.ReadText(in);
      if (params_.startRecord < 0) params_.startRecord = 0;
      if (params_.startTick < 0) params_.startTick = 0;
      if (params_.endRecord < 0) params_.endRecord = kRecordEndOffset;
      if (params_.endTick < 0) params_.endTick = kRecordEndOffset;
      position_ = 0;
      if (fresh) {
        memo.params.reset();
        memo.text = text ? *text : Qor::String();
        memo.context = params_.context;
        memo.params = std::make_unique<Params>(params_);
      }
      return S_OK;
    });
  }

  HRESULT GetSettingsText(Qor::String* text) override {
    if (!text) return E_POINTER;
    return CalcEnums::CalcGuard([&] {
      std::ostringstream out;
      out.imbue(std::locale::classic());
      params_.WriteText(out);
      *text = AsciiToSettingsText(out.str());
      return S_OK;
    });
  }

  HRESULT SetSources(LONG recordIndex, LONG count, IUnknown* const* sources,
                     IUnknown* const* timeInfoHolder, double sampleInterval, DWORD flags) override {
    return CalcEnums::CalcGuard([&] {
      fresh_ = false;
      online_ = (flags & 0x80000000u) != 0;
      params_.sourceCount = count;
      position_ = 0;
      sampleInterval_ = sampleInterval;
      params_.sampleInterval = sampleInterval;
      // Readers of an earlier binding and a state of an earlier record must not survive: the
      // algorithm indexes its readers from 0, and the state belongs to its record.
      params_.readers.clear();
      current_.reset();
      params_.BindSources(count, sources, timeInfoHolder);
      params_.recordIndex = recordIndex;
      return S_OK;
    });
  }

  HRESULT SetPosition(LONG tick) override {
    return CalcEnums::CalcGuard([&] {
      current_.reset();
      if (params_.recordIndex == params_.startRecord && tick < params_.startTick) {
        tick = params_.startTick;
      }
      position_ = tick;
      for (auto& r : params_.readers) r->SetHostPosition(tick);
      return S_OK;
    });
  }

  HRESULT ReleaseSources() override {
    params_.readers.clear();
    return S_OK;
  }

  HRESULT GetOutputFlags(DWORD inputFlags, DWORD* flags) override {
    if (!flags) return E_POINTER;
    *flags = inputFlags ? kCalcKindEvents : 0;
    return S_OK;
  }

  HRESULT GetTiming(double* sampleInterval, IUnknown** unitName) override {
    if (sampleInterval) *sampleInterval = sampleInterval_;
    if (unitName) *unitName = CreateUnitName();
    return S_OK;
  }

  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    if (!timeBase) return E_POINTER;
    *timeBase = CalcTimeBase{};
    if (params_.sourceCount != 0 && !params_.readers.empty()) {
      *timeBase = params_.readers[0]->GetTimeBase();
    }
    return S_OK;
  }

  // ---- IEnumEventEx ----
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    if (count) *count = 0;
    return CalcEnums::CalcGuard(
        [&] { return DoNext(bufferBytes, endTick, buffer, count, nextTick); });
  }

  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    return CalcEnums::CalcGuard([&] { return DoFind(direction, from, start, end); });
  }

  HRESULT GetPosition(LONG* tick) override {
    if (!tick) return E_POINTER;
    *tick = position_;
    return S_OK;
  }

  HRESULT GetEventSize(LONG* bytes) override {
    if (!bytes) return E_POINTER;
    *bytes = static_cast<LONG>(sizeof(Event));
    return S_OK;
  }

  HRESULT GetEventTypeId(LONG* typeId) override {
    if (!typeId) return E_POINTER;
    *typeId = TAlg::EventTypeId();
    return S_OK;
  }

  // ---- for the algorithm and for tests ----
  const Params& GetParams() const { return params_; }
  // Number of checkpoint slots of a record (0 when the record has no cache yet).
  std::size_t CheckpointSlots(std::int32_t record) const {
    const RecordCache<State>* cache = FindRecordCache(record);
    return cache != nullptr ? cache->slots.size() : 0;
  }
  bool HasCheckpoint(std::int32_t record, std::size_t slot) const {
    return slot < CheckpointSlots(record) && FindRecordCache(record)->slots[slot] != nullptr;
  }
  // Number of algorithm steps run so far (to observe replays).
  std::int64_t StepCount() const { return steps_; }

 protected:
  CalcEnumEventBase* CopySelf() const override { return new EEH3Enumerator(*this); }

 private:
  struct CurrentState {
    State state;
    std::int32_t blockTick = -1;
  };

  // The settings the last fresh enumerator of this class on this thread read from `text`, with
  // the creation context it had (a copy of its parameters, without readers).
  struct SettingsMemo {
    Qor::String text;
    void* context = nullptr;
    std::unique_ptr<Params> params;
  };
  static SettingsMemo& Memo() {
    thread_local SettingsMemo memo;
    return memo;
  }
  // The parameters become a copy of `read` (what a fresh enumerator read from the same text):
  // the copy takes every member but the readers, which a fresh enumerator has none of.
  void AdoptSettings(const Params& read) {
    void* const context = params_.context;
    std::destroy_at(&params_);
    try {
      std::construct_at(&params_, read);
    } catch (...) {
      // Out of memory copying: fresh parameters again, and the error is the call's result.
      std::construct_at(&params_);
      params_.context = context;
      throw;
    }
  }

  static const QorEventBase& Base(const Event& e) {
    return *reinterpret_cast<const QorEventBase*>(&e);
  }
  static QorEventBase& Base(Event& e) { return *reinterpret_cast<QorEventBase*>(&e); }
  static std::uint64_t ValueBits(const Event& e) {
    std::uint64_t bits;
    std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(&e) + 8, sizeof bits);
    return bits;
  }
  bool InRange(std::int32_t tick) const {
    return params_.RangeLow() <= tick && tick < params_.RangeHigh();
  }
  void UpdateBlockTick() {
    if (current_ && (params_.recordIndex > params_.startRecord || position_ >= params_.startTick)) {
      current_->blockTick = position_;
    }
  }

  HRESULT DoNext(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) {
    const LONG capacity = bufferBytes / static_cast<LONG>(sizeof(Event));
    LONG n = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (capacity > 0 && position_ < endTick) {
      Event ev{};
      if (pending_) {
        ev = *pending_;
        pending_.reset();
        // Without a search state (a clone, or after SetPosition) the next search restarts from a
        // checkpoint; it must begin after the event just taken, or it would deliver it twice.
        if (!current_ && Base(ev).tick >= position_) position_ = Base(ev).tick + 1;
      } else {
        bool found = false;
        if (params_.recordIndex == params_.endRecord && params_.endTick <= position_) {
          position_ = kRecordEndOffset;
        } else {
          std::int32_t next = 0;
          found = NextEvent(position_, endTick, ev, next, nullptr);
          position_ = found ? Base(ev).tick : next;
        }
        UpdateBlockTick();
        if (!found) break;
      }
      std::memcpy(out + static_cast<std::size_t>(n) * sizeof(Event), &ev, sizeof(Event));
      ++n;
      if (n >= capacity) break;
    }
    if (position_ < kRecordEndOffset && position_ > endTick) position_ = endTick;
    if (count) *count = n;
    if (nextTick) *nextTick = position_;
    return position_ == kRecordEndOffset ? S_FALSE : S_OK;
  }

  HRESULT DoFind(LONG direction, LONG from, LONG start, LONG end) {
    current_.reset();
    const bool forwards = direction == 0;
    if (!forwards && from == 0) {
      position_ = start;
      return S_FALSE;
    }
    if (end == 0 || start == end) {
      position_ = end;
      return S_FALSE;
    }
    const std::int32_t fromP = std::min(std::max(from, start), end - 1);
    Event ev{};
    bool found = false;
    const std::int32_t low = forwards ? fromP : start;
    if (params_.recordIndex == params_.endRecord && params_.endTick <= low) {
      position_ = kRecordEndOffset;
    } else {
      std::int32_t next = 0;
      found =
          forwards ? NextEvent(fromP, end, ev, next, nullptr) : PrevEvent(fromP, start, ev, next);
      position_ = found ? Base(ev).tick : next;
      UpdateBlockTick();
    }
    if (!found && ((forwards && position_ < fromP) || (!forwards && position_ >= fromP))) {
      position_ = fromP;
    }
    pending_.reset();
    // An event at tick 0 is an event like any other: kept as pending and reported as found.
    if (found && Base(ev).tick >= start && Base(ev).tick < end) {
      pending_ = std::make_shared<const Event>(ev);
      position_ = Base(ev).tick;
    }
    return found ? S_OK : S_FALSE;
  }

  // The last event in [start, fromP), replaying from checkpoints and going back block by block.
  bool PrevEvent(std::int32_t fromP, std::int32_t start, Event& out, std::int32_t& next) {
    out = Event{};
    bool copied = false;
    NextEvent(fromP, fromP, out, next, &copied);
    std::int32_t back = fromP;
    while (!copied && back >= 0 && back / kCheckpointTicks > 0) {
      current_.reset();
      const std::int32_t a = (back / kCheckpointTicks) * kCheckpointTicks - 1;
      NextEvent(a, fromP, out, next, &copied);
      back = a;
    }
    return copied && Base(out).tick >= start && Base(out).tick < fromP;
  }

  // The record's checkpoints, made on its first use: only the records read have any (an
  // enumerator opened on record r of many costs that record, not r of them). The first record
  // read keeps them in the enumerator itself: most enumerators read one record (the document
  // opens one per record), and thousands of short records would otherwise each pay a map node
  // and a block of their own.
  RecordCache<State>& RecordCacheFor(std::int32_t record) {
    if (record == firstRecord_) return firstRecordCache_;
    RecordCache<State>* cache = nullptr;
    if (firstRecord_ == kNoRecord) {
      firstRecord_ = record;
      cache = &firstRecordCache_;
    } else {
      std::unique_ptr<RecordCache<State>>& other = records_[record];
      if (other) return *other;
      other = std::make_unique<RecordCache<State>>();
      cache = other.get();
    }
    cache->firstBlock = params_.startTick / kCheckpointTicks;
    auto first = std::make_unique<State>(params_.startTick);
    first->saved.assign(params_.readers.size(), SavedSource{params_.startTick, 0});
    cache->slots.push_back(std::move(first));
    return *cache;
  }
  const RecordCache<State>* FindRecordCache(std::int32_t record) const {
    if (record == firstRecord_) return &firstRecordCache_;
    const auto found = records_.find(record);
    return found != records_.end() ? found->second.get() : nullptr;
  }

  void RestoreSources(State& state, std::int32_t limit, std::int32_t high) {
    for (std::size_t i = 0; i < params_.readers.size(); ++i) {
      eeh_SourceEnum& r = *params_.readers[i];
      if (i < state.saved.size()) {
        const SavedSource& s = state.saved[i];
        r.Seek(s.position);
        if (r.horizon < s.position) r.horizon = std::min(r.endTick, std::max(s.horizon, limit));
      }
      r.endTick = high;
    }
    state.stepLimit = limit;
  }

  void SaveSources(State& state) {
    state.saved.clear();
    for (auto& r : params_.readers) {
      const std::int32_t h =
          r->horizon == kRecordEndOffset ? kRecordEndOffset : std::min(r->horizon, state.stepLimit);
      state.saved.push_back(SavedSource{r->Position(), h});
    }
  }

  bool RunStep(State& state, Event& buffer, std::int32_t limit, std::int32_t high) {
    RestoreSources(state, limit, high);
    state.online = online_;
    QorEventBase& b = Base(buffer);
    b.tick = 0;
    b.fraction = 0;
    b.value = 0;
    ++steps_;
    const bool produced = TAlg::Step(state, params_, buffer);
    SaveSources(state);
    return produced;
  }

  bool WaitedSourceFinished(const State& state) const {
    const std::int32_t w = state.waitingSource;
    if (w >= 0 && static_cast<std::size_t>(w) < params_.readers.size()) {
      return params_.readers[static_cast<std::size_t>(w)]->finished;
    }
    for (const auto& r : params_.readers) {
      if (!r->finished) return false;
    }
    return true;
  }

  // The first event in [from, to) of the current record; see the engine's contract. On return
  // nextTick is the next unexamined tick; copied (when given) tells whether any event was
  // copied to out (events passed over stay in out, the last one wins).
  bool NextEvent(std::int32_t from, std::int32_t to, Event& out, std::int32_t& nextTick,
                 bool* copied) {
    const std::int32_t record = params_.recordIndex;
    const std::int32_t high = params_.RangeHigh();
    const std::int64_t to64 = to < 0 ? kRecordEndOffset : to;
    RecordCache<State>& cache = RecordCacheFor(record);
    std::int64_t block;
    if (!current_) {
      const std::int32_t k = cache.FindSnapshot(from, true);
      current_.emplace(CurrentState{*cache.slots[static_cast<std::size_t>(k)], -1});
      block = k == 0 ? cache.firstBlock : k;
      current_->blockTick = static_cast<std::int32_t>(block * kCheckpointTicks);
    } else {
      block = current_->blockTick / kCheckpointTicks;
    }
    finishedMarked_ = false;
    State& state = current_->state;
    Event buffer{};
    std::int32_t next = from;
    for (;;) {
      const std::int64_t blockEnd = (block + 1) * kCheckpointTicks;
      const std::int32_t limit =
          static_cast<std::int32_t>(std::min<std::int64_t>(std::min(to64, blockEnd), high));
      for (;;) {
        const std::int32_t t = state.NextTick();
        next = t == kRecordEndOffset ? kRecordEndOffset : std::min(t, limit);
        bool produced = false;
        if (t < limit) {
          const bool markedBefore = finishedMarked_;
          produced = RunStep(state, buffer, limit, high);
          std::int32_t a = state.NextTick();
          if (a != kRecordEndOffset) a = std::min(a, limit);
          if (!produced && a < limit && WaitedSourceFinished(state)) {
            state.MarkFinished();
            finishedMarked_ = true;
            produced = RunStep(state, buffer, limit, high);
            a = state.NextTick();
          }
          if (state.NextTick() == kRecordEndOffset && !markedBefore && !finishedMarked_) {
            state.MarkFinished();
            finishedMarked_ = true;
          }
          if (!online_ && !produced && a < limit) a = limit;
          next = a;
        } else if (t >= high) {
          next = kRecordEndOffset;
        }
        if (next == blockEnd && block >= 0) {
          auto& slots = cache.slots;
          if (slots.size() <= static_cast<std::size_t>(block))
            slots.resize(static_cast<std::size_t>(block) + 1);
          slots[static_cast<std::size_t>(block)] = std::make_unique<State>(state);
        }
        if (!produced) break;
        const std::int32_t tick = Base(buffer).tick;
        if (!InRange(tick) || ValueBits(buffer) == kDropValueBits) break;  // dropped
        out = buffer;
        if (copied) *copied = true;
        if (from <= tick && tick < limit) {
          nextTick = next;
          return true;
        }
        // Passed over (before from, or beyond the limit): go on in the same block.
      }
      if ((online_ && next < limit) || next >= to64 || next == high) {
        nextTick = next;
        return false;
      }
      ++block;
    }
  }

  std::int32_t position_ = -1;
  double sampleInterval_ = 0.0;
  bool online_ = false;
  Params params_;
  bool fresh_ = true;  // no settings text or sources given yet
  static constexpr std::int32_t kNoRecord = std::numeric_limits<std::int32_t>::min();
  std::int32_t firstRecord_ = kNoRecord;
  RecordCache<State> firstRecordCache_;
  std::map<std::int32_t, std::unique_ptr<RecordCache<State>>> records_;  // the others
  // The state of the search under way, held in place (no block of its own for each search).
  std::optional<CurrentState> current_;
  bool finishedMarked_ = false;
  std::shared_ptr<const Event> pending_;
  std::int64_t steps_ = 0;
};

}  // namespace EEH3
