// event_stats.cpp — per-record counts and the two index spaces.
#include "analysis/event_stats.h"

namespace Cardyx {

void EventStats::AddEvent(std::int32_t record, std::int32_t status) {
  if (record < 0) return;
  const auto r = static_cast<std::size_t>(record);
  if (r >= records_.size()) {
    const std::size_t old = records_.size();
    records_.resize(r + 1);
    for (std::size_t k = old; k <= r; ++k) records_[k].firstEventIndex = totalEvents_;
  }
  RecordStats& stats = records_[r];
  if (stats.events == 0) stats.firstEventIndex = totalEvents_;
  if (status != 0) states_.emplace(totalEvents_, status);
  ++stats.events;
  ++totalEvents_;
  if (status != kLoopStateInvalid) {
    ++stats.loops;
    ++totalLoops_;
  }
}

void EventStats::SetEventState(std::int32_t eventIndex, std::int32_t state) {
  if (eventIndex == -1) return;
  const auto it = states_.find(eventIndex);
  if (it != states_.end()) {
    if (state == kLoopStateNone) {
      states_.erase(it);
    } else {
      it->second = state;
    }
  } else if (state == kLoopStateExcluded) {
    states_.emplace(eventIndex, state);
  }
}

std::int32_t EventStats::GetEventState(std::int32_t eventIndex) const {
  if (eventIndex == -1) return 3;
  const auto it = states_.find(eventIndex);
  return it == states_.end() ? kLoopStateNone : it->second;
}

std::optional<EventStats::Place> EventStats::RecordOfLoop(std::int32_t loopIndex) const {
  if (loopIndex < 0) return std::nullopt;
  std::int32_t before = 0;
  for (std::size_t r = 0; r < records_.size(); ++r) {
    if (loopIndex < before + records_[r].loops)
      return Place{static_cast<std::int32_t>(r), loopIndex - before};
    before += records_[r].loops;
  }
  return std::nullopt;
}

std::optional<EventStats::Place> EventStats::RecordOfEvent(std::int32_t eventIndex) const {
  if (eventIndex < 0) return std::nullopt;
  for (std::size_t r = 0; r < records_.size(); ++r) {
    const RecordStats& s = records_[r];
    if (s.events > 0 && eventIndex >= s.firstEventIndex &&
        eventIndex < s.firstEventIndex + s.events)
      return Place{static_cast<std::int32_t>(r), eventIndex - s.firstEventIndex};
  }
  return std::nullopt;
}

std::int32_t EventStats::LoopIndexToEventIndex(std::int32_t loopIndex) const {
  // Loops come before a record's closing event, so a loop's position among the record's loops is
  // its position among the record's events.
  const auto place = RecordOfLoop(loopIndex);
  if (!place) return -1;
  return records_[static_cast<std::size_t>(place->record)].firstEventIndex + place->position;
}

std::int32_t EventStats::LoopIndexOfEvent(std::int32_t eventIndex) const {
  const auto place = RecordOfEvent(eventIndex);
  if (!place) return -1;
  std::int32_t before = 0;
  for (std::int32_t r = 0; r < place->record; ++r)
    before += records_[static_cast<std::size_t>(r)].loops;
  return before + place->position;
}

}  // namespace Cardyx
