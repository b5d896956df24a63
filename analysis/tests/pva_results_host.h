// pva_results_host.h — an in-memory ResultsHost: calculation types by name, event records per
// type and record, raw samples per channel and record.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/results_host.h"
#include "analysis/tests/vector_sources.h"

namespace pva_test {

// IEnumEventEx over raw records of one size.
class ByteEventSource final : public IEnumEventEx {
 public:
  // Skips to the first event at or after startTick. The scan stops there, so records must lie in
  // ascending tick order.
  ByteEventSource(std::vector<std::uint8_t> bytes, LONG size, LONG startTick)
      : bytes_(std::move(bytes)), size_(size) {
    while (index_ < Count() && Tick(index_) < startTick) ++index_;
  }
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
    // The object frees itself, so it must be created with new. The count starts at 1, which is the
    // creator's own reference.
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    // Only whole records fit: 100 bytes with 40-byte records gives room for 2. A zero size yields
    // no records instead of a division by zero.
    const LONG cap = size_ > 0 ? bytes / size_ : 0;
    LONG n = 0;
    while (n < cap && index_ < Count() && Tick(index_) < endTick) {
      std::memcpy(static_cast<std::uint8_t*>(buffer) + n * size_, &bytes_[index_ * size_],
                  static_cast<std::size_t>(size_));
      ++n;
      ++index_;
    }
    *count = n;
    // The next position is the next unread event's tick, capped at endTick. With events at 0, 20,
    // 40 and 60, reading up to 50 copies three and reports 50; reading up to 70 copies all four
    // and reports the record's end with S_FALSE, so S_FALSE can still come with events delivered.
    const LONG pos = index_ >= Count() ? kRecordEndOffset : std::min(Tick(index_), endTick);
    if (nextTick) *nextTick = pos;
    return pos == kRecordEndOffset ? S_FALSE : S_OK;
  }
  HRESULT Find(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetPosition(LONG* tick) override {
    *tick = index_ >= Count() ? kRecordEndOffset : Tick(index_);
    return S_OK;
  }
  HRESULT Unsupported1(LONG* v) override {
    *v = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    // Start tick 0 is only a placeholder, since the index copied next puts the clone at this
    // reader's place. The two then advance independently, each over its own bytes.
    auto* c = new ByteEventSource(bytes_, size_, 0);
    c->index_ = index_;
    *copy = c;
    return S_OK;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    *bytes = size_;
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
  std::size_t Count() const {
    return size_ > 0 ? bytes_.size() / static_cast<std::size_t>(size_) : 0;
  }
  LONG Tick(std::size_t i) const {
    std::int32_t t;
    // The tick is taken from the first four bytes, so every event type stored here must begin with
    // it. Copying avoids a misaligned read from the byte buffer.
    std::memcpy(&t, &bytes_[i * static_cast<std::size_t>(size_)], sizeof t);
    return t;
  }
  std::vector<std::uint8_t> bytes_;
  LONG size_;
  std::size_t index_ = 0;
  std::atomic<ULONG> refs_{1};
};

// Events are filed under the type's name rather than its id, so they can be added before or after
// the type is registered.
class MemoryResultsHost final : public Cardyx::ResultsHost {
 public:
  template <class T>
  void AddEvents(const std::u16string& type, std::int32_t record, const std::vector<T>& events) {
    auto& d = events_[type];
    // One size serves all records of a type, so every call for a type must use the same T.
    // Repeated calls for a record append, and must keep the ticks ascending.
    d.size = sizeof(T);
    auto& bytes = d.records[record];
    const auto* p = reinterpret_cast<const std::uint8_t*>(events.data());
    bytes.insert(bytes.end(), p, p + events.size() * sizeof(T));
  }
  void SetSamples(std::int32_t channel, std::int32_t record, std::vector<float> samples) {
    samples_[{channel, record}] = std::move(samples);
  }
  std::int32_t TypeId(const std::u16string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return static_cast<std::int32_t>(i) + 1;
    return Cardyx::CalcType::kNotRegistered;
  }
  bool sampling = false;
  std::map<std::int32_t, std::u16string> installed;

  std::int32_t RegisterCalcType(const std::u16string& name) override {
    // Registering a name again returns its first id. Ids are positions in names_ plus one, so the
    // first name gets 1.
    const std::int32_t id = TypeId(name);
    if (id != Cardyx::CalcType::kNotRegistered) return id;
    names_.push_back(name);
    return static_cast<std::int32_t>(names_.size());
  }
  void SetCalcTypeProperties(std::int32_t, std::int32_t, const std::u16string&) override {}
  // The name stays in the list, which keeps the ids of later types valid.
  void UnregisterCalcType(std::int32_t) override {}
  bool InstallCalculationText(Cardyx::CalcType type, const std::u16string& formula) override {
    installed[type.id] = formula;
    return true;
  }
  void RemoveCalculation(Cardyx::CalcType) override {}
  bool HasAnalysedChannelMark(std::int32_t, Cardyx::CalcType) override { return false; }
  void RemoveAnalysedChannelMark(std::int32_t) override {}
  void SetAnalysedChannelMark(std::int32_t, Cardyx::CalcType) override {}
  IEnumEventEx* OpenEvents(Cardyx::CalcType type, std::int32_t record,
                           std::int32_t startTick) override {
    if (type.id < 1 || static_cast<std::size_t>(type.id) > names_.size()) return nullptr;
    auto it = events_.find(names_[static_cast<std::size_t>(type.id) - 1]);
    // A type without any events gives null, while a known type lacking this record gives an empty
    // reader that is at its end at once.
    if (it == events_.end()) return nullptr;
    auto r = it->second.records.find(record);
    return new ByteEventSource(
        r == it->second.records.end() ? std::vector<std::uint8_t>{} : r->second, it->second.size,
        startTick);
  }
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t startTick) override {
    auto it = samples_.find({channel, record});
    if (it == samples_.end()) return nullptr;
    auto* s = new calc_test::VectorFloatSource(it->second);
    LONG skipped = 0;
    // Ticks count samples here, so the start tick is the number of samples to skip. The caller
    // owns the returned source.
    s->Skip(startTick, &skipped);
    return s;
  }
  double SampleInterval(std::int32_t) override { return 0.001; }
  bool IsSampling() override { return sampling; }
  std::optional<Cardyx::UnitsConversion> GetChannelUnitsConversion(std::int32_t) override {
    return std::nullopt;
  }
  void SetSettingsModified() override {}
  std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() override { return nullptr; }

 private:
  struct TypeData {
    LONG size = 0;
    std::map<std::int32_t, std::vector<std::uint8_t>> records;
  };
  std::vector<std::u16string> names_;
  std::map<std::u16string, TypeData> events_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<float>> samples_;
};

}  // namespace pva_test
