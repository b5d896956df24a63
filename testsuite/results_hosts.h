// results_hosts.h — in-memory ResultsHosts for the results model's tests.
//
// FakeResultsHost: calculation types registered by name (ids 100, 101, …) with their properties,
// installed texts, removals and channel marks recorded; events kept per (type id, record) as whole
// records of any size, served by RecordEventSource (every Next counted in nextCalls, every opening
// in opens); channel samples served by VectorFloatSource; a derivative filter that passes samples
// through unchanged (PassThroughFilter), so a test controls exactly what the tangent fit sees,
// the same object for every request unless makeFilter is set (then each request gets its own).
// MemoryResultsHost: calculation types by name (ids 1, 2, …), event records per type name and
// record, raw samples per channel and record, and nothing else recorded.
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/results_host.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

namespace TestSuite {

class PassThroughFilter final : public ExtLib::DerivativeFilter {
 public:
  bool Apply(int, int, double, std::span<const float> samples, std::vector<float>& out) override {
    out.assign(samples.begin(), samples.end());
    ++calls;
    return true;
  }
  std::atomic<int> calls = 0;  // the tangent fit may smooth on two threads
};

class FakeResultsHost final : public Cardyx::ResultsHost {
 public:
  struct Key {
    std::int32_t type, record;
    auto operator<=>(const Key&) const = default;
  };

  std::int32_t RegisterCalcType(const std::u16string& name) override {
    const std::int32_t id = nextId++;
    types[name] = id;
    return id;
  }
  void SetCalcTypeProperties(std::int32_t id, std::int32_t value,
                             const std::u16string& name) override {
    properties[id] = {value, name};
  }
  void UnregisterCalcType(std::int32_t id) override { unregistered.push_back(id); }
  bool InstallCalculationText(Cardyx::CalcType type, const std::u16string& text) override {
    installed[type.id] = text;
    return acceptFormulas;
  }
  void RemoveCalculation(Cardyx::CalcType type) override { removed.push_back(type.id); }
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
    if (it == events.end()) return nullptr;
    ++opens[{type.id, record}];
    const LONG size = it->second.empty() ? 280 : static_cast<LONG>(it->second.front().size());
    std::vector<std::uint8_t> bytes;
    for (const auto& record : it->second) bytes.insert(bytes.end(), record.begin(), record.end());
    auto* source = new RecordEventSource(std::move(bytes), size, startTick);
    source->sharedNextCalls = &nextCalls;
    source->skips = skippingSources;
    source->sharedSkipped = &skippedEvents;
    return source;
  }
  std::int32_t RecordLength(std::int32_t record) override {
    const auto it = recordLengths.find(record);
    return it == recordLengths.end() ? -1 : it->second;
  }
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t start) override {
    const auto it = samples.find({channel, record});
    ++sampleOpens;
    if (it == samples.end()) return nullptr;
    auto* source = new VectorFloatSource(it->second);
    LONG skipped = 0;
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
  Cardyx::UnitsConversion StoredToBase(std::int32_t ch) override {
    const auto it = storedToBase.find(ch);
    return it == storedToBase.end() ? Cardyx::UnitsConversion{} : it->second;
  }
  void SetSettingsModified() override { ++settingsModified; }
  std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() override {
    return makeFilter ? makeFilter() : filter;
  }

  // Appends an event record of a type to a record.
  template <typename Event>
  void AddEvent(std::int32_t type, std::int32_t record, const Event& e) {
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
  int nextCalls = 0;
  int sampleOpens = 0;  // OpenSamples calls
  // Whether the event sources pass over events on request (IEnumEventSkip), and how many they
  // passed over in all.
  bool skippingSources = false;
  int skippedEvents = 0;
  // What RecordLength answers per record (-1, the host cannot tell, for any other).
  std::map<std::int32_t, std::int32_t> recordLengths;
  std::map<Key, std::vector<float>> samples;  // {channel, record}
  std::map<std::int32_t, Cardyx::UnitsConversion> conversions;
  // How a channel's samples become values in the loops' units (StoredToBase); the identity for a
  // channel without an entry.
  std::map<std::int32_t, Cardyx::UnitsConversion> storedToBase;
  bool sampling = false;
  int settingsModified = 0;
  std::shared_ptr<PassThroughFilter> filter = std::make_shared<PassThroughFilter>();
  std::function<std::shared_ptr<ExtLib::DerivativeFilter>()> makeFilter;
};

class MemoryResultsHost final : public Cardyx::ResultsHost {
 public:
  template <class T>
  void AddEvents(const std::u16string& type, std::int32_t record, const std::vector<T>& events) {
    auto& d = events_[type];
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
    const std::int32_t id = TypeId(name);
    if (id != Cardyx::CalcType::kNotRegistered) return id;
    names_.push_back(name);
    return static_cast<std::int32_t>(names_.size());
  }
  void SetCalcTypeProperties(std::int32_t, std::int32_t, const std::u16string&) override {}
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
    if (it == events_.end()) return nullptr;
    auto r = it->second.records.find(record);
    return new RecordEventSource(
        r == it->second.records.end() ? std::vector<std::uint8_t>{} : r->second, it->second.size,
        startTick);
  }
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t startTick) override {
    auto it = samples_.find({channel, record});
    if (it == samples_.end()) return nullptr;
    auto* s = new VectorFloatSource(it->second);
    LONG skipped = 0;
    s->Skip(startTick, &skipped);
    return s;
  }
  double SampleInterval(std::int32_t) override { return 0.001; }
  // The samples of channel 0 in the record.
  std::int32_t RecordLength(std::int32_t record) override {
    const auto it = samples_.find({0, record});
    return it == samples_.end() ? -1 : static_cast<std::int32_t>(it->second.size());
  }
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

}  // namespace TestSuite
