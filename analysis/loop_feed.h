// loop_feed.h — Cardyx::LoopEventFeed: reads the loop events of one record as the analysis writes
// them, for the results model to take in (online analysis reads them while sampling goes on).
#pragma once
#include <cstdint>
#include <functional>

#include "analysis/loop_event.h"
#include "analysis/results_host.h"

namespace Cardyx {

class LoopEventFeed {
 public:
  LoopEventFeed() = default;
  // A copy shares the open reader (with a reference of its own) and its position.
  LoopEventFeed(const LoopEventFeed& other);
  LoopEventFeed& operator=(const LoopEventFeed&) = delete;
  ~LoopEventFeed();

  // Notes the record and its sample interval (0 without a host), releases any open reader and
  // opens the events of `type` of the record from startTick. False without a host or when the
  // host gives no enumerator.
  bool Start(ResultsHost* host, CalcType type, std::int32_t record, std::int32_t startTick);
  // Hands every event the reader has before endTick to `take`, in order, and returns how many it
  // read: 0 without a reader or when the host's events are smaller than a CardyxEvent. Throws
  // std::bad_alloc when the host answers a read with E_OUTOFMEMORY (the events taken so far stay
  // taken).
  std::int32_t Read(std::int32_t endTick, const std::function<void(const CardyxEvent&)>& take);
  void Release();

  bool Open() const { return open_; }
  std::int32_t Record() const { return record_; }
  double SampleInterval() const { return interval_; }

 private:
  IEnumEventEx* reader_ = nullptr;
  std::int32_t record_ = 0;
  double interval_ = 0.0;
  bool open_ = false;
  std::int32_t eventSize_ = 0;
};

}  // namespace Cardyx
