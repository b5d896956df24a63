// event_stats.cpp — per-record counts and the two index spaces.
#include "analysis/event_stats.h"

#include <algorithm>

namespace Cardyx {

void EventStats::AddEvent(std::int32_t record, std::int32_t status) {
  if (record < 0) return;
  const auto r = static_cast<std::size_t>(record);
  if (r >= records_.size()) {
    const std::size_t old = records_.size();
    records_.resize(r + 1);
    for (std::size_t k = old; k <= r; ++k) {
      records_[k].firstEventIndex = totalEvents_;
      records_[k].firstLoopIndex = totalLoops_;
    }
  }
  RecordStats& stats = records_[r];
  if (stats.events == 0) {
    stats.firstEventIndex = totalEvents_;
    stats.firstLoopIndex = totalLoops_;
  }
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

namespace {
// The last record whose first index (of the kind `first` reads) is at or before `index`, or
// none: with records added in order, the only one that can hold it.
template <class First>
std::optional<std::size_t> LastStartingAtOrBefore(const std::vector<EventStats::RecordStats>& records,
                                                  std::int32_t index, First first) {
  // The newest loops, which views read at every refresh while sampling, lie in the last record.
  if (!records.empty() && first(records.back()) <= index) return records.size() - 1;
  const auto after = std::upper_bound(
      records.begin(), records.end(), index,
      [&](std::int32_t i, const EventStats::RecordStats& s) { return i < first(s); });
  if (after == records.begin()) return std::nullopt;
  return static_cast<std::size_t>(after - records.begin()) - 1;
}
}  // namespace

std::optional<EventStats::Place> EventStats::RecordOfLoop(std::int32_t loopIndex) const {
  if (loopIndex < 0) return std::nullopt;
  const auto r = LastStartingAtOrBefore(
      records_, loopIndex, [](const RecordStats& s) { return s.firstLoopIndex; });
  if (!r || loopIndex >= records_[*r].firstLoopIndex + records_[*r].loops) return std::nullopt;
  return Place{static_cast<std::int32_t>(*r), loopIndex - records_[*r].firstLoopIndex};
}

std::optional<EventStats::Place> EventStats::RecordOfEvent(std::int32_t eventIndex) const {
  if (eventIndex < 0) return std::nullopt;
  const auto r = LastStartingAtOrBefore(
      records_, eventIndex, [](const RecordStats& s) { return s.firstEventIndex; });
  if (!r || eventIndex >= records_[*r].firstEventIndex + records_[*r].events) return std::nullopt;
  return Place{static_cast<std::int32_t>(*r), eventIndex - records_[*r].firstEventIndex};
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
  return records_[static_cast<std::size_t>(place->record)].firstLoopIndex + place->position;
}

}  // namespace Cardyx
