/*
 * Walks a shared, read-only block of bytes as fixed-size event records with one cursor, index_.
 * Next copies records out and moves the cursor past them, Find moves it only when a record
 * matches, and GetPosition reads the tick under it. TickAt checks no bounds, so its callers
 * compare the index with Count first. Ticks must ascend, because Next stops at the first record at
 * or past its end tick.
 */
#include "host/scripted_events.h"

#include <algorithm>
#include <cstring>

namespace Kiv {

// A size below 4 is raised to 4: a record must hold the int32 that TickAt reads, and Count and
// Next divide by the size.
ScriptedEvents::ScriptedEvents(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                               LONG eventSize, LONG typeId)
    : bytes_(std::move(bytes)), size_(std::max<LONG>(eventSize, 4)), typeId_(typeId) {}

HRESULT ScriptedEvents::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IEnumEventEx) return E_NOINTERFACE;
  *out = static_cast<IEnumEventEx*>(this);
  AddRef();
  return S_OK;
}

std::size_t ScriptedEvents::Count() const {
  return bytes_ ? bytes_->size() / static_cast<std::size_t>(size_) : 0;
}

LONG ScriptedEvents::TickAt(std::size_t index) const {
  LONG tick = 0;
  // Copied rather than read through a pointer, as a tick may be unaligned: with 6-byte records the
  // second one starts at byte 6.
  std::memcpy(&tick, bytes_->data() + index * static_cast<std::size_t>(size_), sizeof(tick));
  return tick;
}

HRESULT ScriptedEvents::Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count,
                             LONG* nextTick) {
  if (count == nullptr || nextTick == nullptr) return E_POINTER;
  *count = 0;
  // Rounded down, so 12-byte records and a 30-byte buffer give room for 2.
  const LONG room = bufferBytes / size_;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (*count < room && index_ < Count() && TickAt(index_) < endTick) {
    std::memcpy(out + static_cast<std::size_t>(*count) * static_cast<std::size_t>(size_),
                bytes_->data() + index_ * static_cast<std::size_t>(size_),
                static_cast<std::size_t>(size_));
    ++index_;
    ++*count;
  }
  // Tested after the copying, so the call that hands out the last record already answers S_FALSE,
  // and its count still matters.
  if (index_ >= Count()) {
    *nextTick = kRecordEndOffset;
    return S_FALSE;
  }
  *nextTick = std::min(TickAt(index_), endTick);
  return S_OK;
}

HRESULT ScriptedEvents::Find(LONG direction, LONG from, LONG start, LONG end) {
  if (direction == 0) {
    const LONG at = std::max(from, start);
    for (std::size_t i = 0; i < Count(); ++i) {
      if (TickAt(i) >= at && TickAt(i) < end) {
        index_ = i;
        return S_OK;
      }
    }
    return S_FALSE;
  }
  // The index is unsigned, so it is tested before it is decremented. A record at `from` itself
  // does not match, which lets a caller step back by passing the tick it last found.
  for (std::size_t i = Count(); i-- > 0;) {
    if (TickAt(i) < from && TickAt(i) >= start && TickAt(i) < end) {
      index_ = i;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT ScriptedEvents::GetPosition(LONG* tick) {
  if (tick == nullptr) return E_POINTER;
  *tick = index_ < Count() ? TickAt(index_) : kRecordEndOffset;
  return S_OK;
}

HRESULT ScriptedEvents::Unsupported1(LONG* value) {
  if (value != nullptr) *value = 0;
  return E_NOTIMPL;
}

HRESULT ScriptedEvents::Clone(IEnumEventEx** copy) {
  if (copy == nullptr) return E_POINTER;
  auto* clone = new ScriptedEvents(bytes_, size_, typeId_);
  // A new enumerator starts at record 0, so the position is carried over separately; the bytes
  // themselves are shared.
  clone->index_ = index_;
  *copy = clone;
  return S_OK;
}

HRESULT ScriptedEvents::GetEventSize(LONG* bytes) {
  if (bytes == nullptr) return E_POINTER;
  *bytes = size_;
  return S_OK;
}

HRESULT ScriptedEvents::GetEventTypeId(LONG* typeId) {
  if (typeId == nullptr) return E_POINTER;
  *typeId = typeId_;
  return S_OK;
}

HRESULT ScriptedEvents::Unsupported2(LONG* value) {
  if (value != nullptr) *value = 0;
  return E_NOTIMPL;
}

HRESULT ScriptedEvents::GetTimeBase(CalcTimeBase* timeBase) {
  if (timeBase == nullptr) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

}  // namespace Kiv
