// event_stats.h — Cardyx::EventStats, loop events counted per record, with the user's exclusions.
//
// The loop analyzer writes one event per loop into the host and closes each record with an event
// of status 2 (no loop). Two index spaces follow from the counts kept here:
//  - the event index counts every loop event of every record, in record order;
//  - the loop index counts, in the same order, only the events whose status is not 2.
// Events of one record must be added one after the other, before any event of a later record.
// The state map holds, per event index, 1 (excluded by the user) or 2 (invalid: a closing event).
// Conversions of an index that lies beyond the last loop or event answer -1 (none).
#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Cardyx {

inline constexpr std::int32_t kLoopStateNone = 0;
inline constexpr std::int32_t kLoopStateExcluded = 1;
inline constexpr std::int32_t kLoopStateInvalid = 2;

class EventStatsBase {
 public:
  virtual ~EventStatsBase() = default;
};

class EventStats final : public EventStatsBase {
 public:
  struct RecordStats {
    std::int32_t events = 0;
    std::int32_t firstEventIndex = 0;
    std::int32_t loops = 0;  // events whose status is not 2
    std::int32_t firstLoopIndex = 0;
  };
  // A record and a position inside it.
  struct Place {
    std::int32_t record;
    std::int32_t position;
  };

  EventStats() { records_.reserve(8); }

  // Counts one event of `record` with the given status (0 computed, 2 closing).
  void AddEvent(std::int32_t record, std::int32_t status);
  // Event index -1 does nothing. A stored index: state 0 removes it, another state replaces it.
  // An index not stored: state 1 enters it, other states do nothing.
  void SetEventState(std::int32_t eventIndex, std::int32_t state);
  // 0 none, 1 excluded, 2 invalid; 3 for index -1.
  std::int32_t GetEventState(std::int32_t eventIndex) const;

  // The record of an index and the position in it, found by halving the records (their first
  // indexes grow with the record), so that a read costs the same however many records there are.
  std::optional<Place> RecordOfLoop(std::int32_t loopIndex) const;
  std::optional<Place> RecordOfEvent(std::int32_t eventIndex) const;
  // -1 for a negative index or one at or beyond the last loop (or event).
  std::int32_t LoopIndexToEventIndex(std::int32_t loopIndex) const;
  std::int32_t LoopIndexOfEvent(std::int32_t eventIndex) const;

  std::int32_t TotalEvents() const { return totalEvents_; }
  std::int32_t TotalLoops() const { return totalLoops_; }
  const std::vector<RecordStats>& Records() const { return records_; }
  const std::unordered_map<std::int32_t, std::int32_t>& States() const { return states_; }

 private:
  std::vector<RecordStats> records_;
  std::int32_t totalEvents_ = 0;
  std::int32_t totalLoops_ = 0;
  std::unordered_map<std::int32_t, std::int32_t> states_;
};

}  // namespace Cardyx
