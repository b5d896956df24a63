// loop_feed.cpp — reading the loop events of a record.
#include "analysis/loop_feed.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace Cardyx {

LoopEventFeed::LoopEventFeed(const LoopEventFeed& other)
    : reader_(other.reader_),
      record_(other.record_),
      interval_(other.interval_),
      open_(other.open_),
      eventSize_(other.eventSize_) {
  if (reader_) reader_->AddRef();
}

LoopEventFeed::~LoopEventFeed() {
  if (reader_) reader_->Release();
}

bool LoopEventFeed::Start(ResultsHost* host, CalcType type, std::int32_t record,
                          std::int32_t startTick) {
  record_ = record;
  interval_ = host ? host->SampleInterval(record) : 0.0;
  Release();
  if (!host) return false;
  reader_ = host->OpenEvents(type, record, startTick);
  if (!reader_) return false;
  LONG size = 0;
  reader_->GetEventSize(&size);
  eventSize_ = size;
  open_ = true;
  return true;
}

void LoopEventFeed::Release() {
  if (reader_) reader_->Release();
  reader_ = nullptr;
  open_ = false;
}

std::int32_t LoopEventFeed::Read(std::int32_t endTick,
                                 const std::function<void(const CardyxEvent&)>& take) {
  if (!reader_ || eventSize_ < static_cast<std::int32_t>(sizeof(CardyxEvent))) return 0;
  // One event at a time: on the stack when it fits there (a record's read is opened for every
  // record), else in a buffer of its own.
  constexpr std::size_t kStackBytes = 1024;
  alignas(std::max_align_t) std::uint8_t stack[kStackBytes];
  std::vector<std::uint8_t> large;
  std::uint8_t* buffer = stack;
  if (static_cast<std::size_t>(eventSize_) > kStackBytes) {
    large.resize(static_cast<std::size_t>(eventSize_));
    buffer = large.data();
  }
  std::int32_t read = 0;
  for (;;) {
    LONG count = 0, next = 0;
    // The host ran out of memory reading events: the reading stops as an allocation failure.
    if (reader_->Next(eventSize_, endTick, buffer, &count, &next) == E_OUTOFMEMORY)
      throw std::bad_alloc();
    if (count <= 0) break;
    CardyxEvent event;
    std::memcpy(&event, buffer, sizeof event);
    take(event);
    ++read;
  }
  return read;
}

}  // namespace Cardyx
