// fake_results_host.h — an in-memory ResultsHost for the results model's tests.
//
// Calculation types are registered by name (ids 100, 101, …); events are kept per (type id,
// record) as whole records of any size and served by RecordEventSource, which counts how often
// each record is opened and how many blocks are read. Channel samples come from
// calc_test::VectorFloatSource; the derivative filter passes samples through unchanged, so a
// test controls exactly what the tangent fit sees.
#pragma once
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "analysis/results_host.h"
#include "analysis/tests/vector_sources.h"

namespace results_test {

// IEnumEventEx over fixed-size byte records; the first int32 of each record is its tick.
class RecordEventSource final : public IEnumEventEx {
 public:
  // The scan stops at the first event at or after startTick: with ticks 10, 20, 30 and a start of
  // 15, index_ becomes 1. Events must be in ascending tick order for this and for the end test in
  // Next. The vector is not copied and must outlive the source; nextCalls may be null.
  RecordEventSource(const std::vector<std::vector<std::uint8_t>>* events, LONG size, LONG startTick,
                    int* nextCalls)
      : events_(events), size_(size), nextCalls_(nextCalls) {
    while (index_ < events_->size() && Tick(index_) < startTick) ++index_;
  }
  // The pointer is cleared first so that a refused interface leaves null, and a granted one
  // carries a reference the caller must release.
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
    // The new count is kept in a local because refs_ no longer exists after delete this.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    if (nextCalls_) ++*nextCalls_;
    // Only whole records are delivered: a buffer of 600 bytes holds two records of 280.
    const LONG cap = bytes / size_;
    LONG n = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (n < cap && index_ < events_->size() && Tick(index_) < endTick) {
      std::memcpy(out + n * size_, (*events_)[index_].data(), static_cast<std::size_t>(size_));
      ++n;
      ++index_;
    }
    *count = n;
    // The end means that the vector is used up, not that endTick was reached. A read cut off by
    // endTick or a full buffer gives S_OK and the next event's tick. The read that takes the last
    // event already gives S_FALSE, with a count above zero.
    const bool end = index_ >= events_->size();
    *nextTick = end ? 0x7FFFFFFF : Tick(index_);
    return end ? S_FALSE : S_OK;
  }
  // There is no repositioning; a test host opens a new source at the wanted start tick instead.
  HRESULT Find(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetPosition(LONG* tick) override {
    *tick = index_ < events_->size() ? Tick(index_) : 0x7FFFFFFF;
    return S_OK;
  }
  HRESULT Unsupported1(LONG* v) override { return *v = 0, E_NOTIMPL; }
  HRESULT Clone(IEnumEventEx**) override { return E_NOTIMPL; }
  HRESULT GetEventSize(LONG* bytes) override { return *bytes = size_, S_OK; }
  HRESULT GetEventTypeId(LONG* id) override { return *id = 0, S_OK; }
  HRESULT Unsupported2(LONG* v) override { return *v = 0, E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase* tb) override { return *tb = CalcTimeBase{}, S_OK; }

 private:
  // The tick is copied out because a byte buffer may not be read through an int32 pointer. Each
  // record therefore needs at least four bytes.
  std::int32_t Tick(std::size_t i) const {
    std::int32_t t;
    std::memcpy(&t, (*events_)[i].data(), sizeof t);
    return t;
  }
  // Borrowed from the creator. Reads go by index, so events appended while the source is open are
  // seen by later reads.
  const std::vector<std::vector<std::uint8_t>>* events_;
  LONG size_;
  std::size_t index_ = 0;
  int* nextCalls_;
  // Starts at 1: the creator owns the first reference.
  std::atomic<ULONG> refs_{1};
};

class PassThroughFilter final : public ExtLib::DerivativeFilter {
 public:
  // The three settings have no effect, and the output has the length of the input.
  bool Apply(int, int, double, std::span<const float> samples, std::vector<float>& out) override {
    out.assign(samples.begin(), samples.end());
    ++calls;
    return true;
  }
  int calls = 0;
};

class FakeResultsHost final : public Cardyx::ResultsHost {
 public:
  struct Key {
    std::int32_t type, record;
    // The defaulted comparison orders by type and then by record, which lets Key serve as a map
    // key.
    auto operator<=>(const Key&) const = default;
  };

  // Ids only go up: registering a name again gives a new id and replaces the old one in types.
  std::int32_t RegisterCalcType(const std::u16string& name) override {
    const std::int32_t id = nextId++;
    types[name] = id;
    return id;
  }
  void SetCalcTypeProperties(std::int32_t id, std::int32_t value,
                             const std::u16string& name) override {
    properties[id] = {value, name};
  }
  // The id is only noted; types and properties keep their entries, so a test can still inspect
  // them afterwards.
  void UnregisterCalcType(std::int32_t id) override { unregistered.push_back(id); }
  // The text is stored even when acceptFormulas is false, so a refused formula can be examined
  // too.
  bool InstallCalculationText(Cardyx::CalcType type, const std::u16string& text) override {
    installed[type.id] = text;
    return acceptFormulas;
  }
  void RemoveCalculation(Cardyx::CalcType type) override { removed.push_back(type.id); }
  // A channel holds one mark at a time, and a mark set for another type does not count.
  bool HasAnalysedChannelMark(std::int32_t channel, Cardyx::CalcType type) override {
    const auto it = marks.find(channel);
    return it != marks.end() && it->second == type.id;
  }
  void RemoveAnalysedChannelMark(std::int32_t channel) override { marks.erase(channel); }
  void SetAnalysedChannelMark(std::int32_t channel, Cardyx::CalcType type) override {
    marks[channel] = type.id;
  }
  IEnumEventEx* OpenEvents(Cardyx::CalcType type, std::int32_t record,
                           std::int32_t startTick) override {
    const auto it = events.find({type.id, record});
    // Null means that this type has no entry for the record; such a request is not counted in
    // opens.
    if (it == events.end()) return nullptr;
    ++opens[{type.id, record}];
    // One size serves the whole record, taken from its first event, so the events under one key
    // must all have the same size. An entry without events has nothing to measure and uses 280.
    const LONG size = it->second.empty() ? 280 : static_cast<LONG>(it->second.front().size());
    // The source points into the events map. Map entries do not move when others are added, so the
    // pointer holds until this entry is erased. The caller takes over the single reference.
    return new RecordEventSource(&it->second, size, startTick, &nextCalls);
  }
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t start) override {
    const auto it = samples.find({channel, record});
    if (it == samples.end()) return nullptr;
    auto* source = new calc_test::VectorFloatSource(it->second);
    LONG skipped = 0;
    // The source begins at its first sample, so it is moved to start before the caller gets it.
    source->Skip(start, &skipped);
    return source;
  }
  double SampleInterval(std::int32_t) override { return 0.001; }
  bool IsSampling() override { return sampling; }
  std::optional<Cardyx::UnitsConversion> GetChannelUnitsConversion(std::int32_t ch) override {
    const auto it = conversions.find(ch);
    if (it == conversions.end()) return std::nullopt;
    return it->second;
  }
  void SetSettingsModified() override { ++settingsModified; }
  // The same filter is handed out each time, so its call count adds up over all users.
  std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() override { return filter; }

  // Appends an event record of a type to a record.
  template <typename Event>
  void AddEvent(std::int32_t type, std::int32_t record, const Event& e) {
    // The event is copied as raw bytes, so its type must be trivially copyable and begin with its
    // int32 tick.
    std::vector<std::uint8_t> bytes(sizeof e);
    std::memcpy(bytes.data(), &e, sizeof e);
    events[{type, record}].push_back(std::move(bytes));
  }

  std::int32_t nextId = 100;
  std::map<std::u16string, std::int32_t> types;
  std::map<std::int32_t, std::pair<std::int32_t, std::u16string>> properties;
  std::vector<std::int32_t> unregistered;
  std::map<std::int32_t, std::u16string> installed;
  std::vector<std::int32_t> removed;
  std::map<std::int32_t, std::int32_t> marks;
  bool acceptFormulas = true;
  std::map<Key, std::vector<std::vector<std::uint8_t>>> events;
  std::map<Key, int> opens;
  // Shared by all event sources this host opens, whatever their type or record.
  int nextCalls = 0;
  std::map<Key, std::vector<float>> samples;  // {channel, record}
  std::map<std::int32_t, Cardyx::UnitsConversion> conversions;
  bool sampling = false;
  int settingsModified = 0;
  std::shared_ptr<PassThroughFilter> filter = std::make_shared<PassThroughFilter>();
};

}  // namespace results_test
