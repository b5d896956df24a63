// event_iter.cpp — block reads, restarts, seeks and copies of the buffered event iterator.
#include "hostclient/event_iter.h"

#include <cstring>

namespace QorEvent {

ConstEventIterBase::ConstEventIterBase(IEnumEventEx* source) { SetSource(source); }

ConstEventIterBase::ConstEventIterBase(const ConstEventIterBase& other) {
  // Without a source the members keep their defaults, an empty iterator.
  if (!other.source_) return;
  IEnumEventEx* clone = nullptr;
  other.source_->Clone(&clone);
  source_ = clone;  // the clone's reference is ours
  eventSize_ = other.eventSize_;
  capacity_ = eventSize_ > 0 ? 8ull * static_cast<std::uint64_t>(eventSize_) : 0;
  buffer_ = other.buffer_;
  buffer_.resize(capacity_);
  // Cursor and block bounds are byte offsets, not pointers, so they hold unchanged in the copied
  // buffer.
  cursor_ = other.cursor_;
  blockStart_ = other.blockStart_;
  blockLimit_ = other.blockLimit_;
  count_ = other.count_;
  lastResult_ = other.lastResult_;
  position_ = other.position_;
  tickLimit_ = other.tickLimit_;
}

ConstEventIterBase::~ConstEventIterBase() {
  if (source_) source_->Release();
}

void ConstEventIterBase::SetSource(IEnumEventEx* source) {
  // Adding the new reference before dropping the old keeps the object alive when the same source
  // is set again.
  if (source) source->AddRef();
  if (source_) source_->Release();
  source_ = source;
  Reset();
}

void ConstEventIterBase::Reset() {
  tickLimit_ = 0x7FFFFFFF;
  EmptyBuffer();
  position_ = 0;
  if (!source_) return;
  LONG size = 0;
  source_->GetEventSize(&size);
  eventSize_ = size > 0 ? size : 0;
  const std::uint64_t capacity = 8ull * static_cast<std::uint64_t>(eventSize_);
  if (capacity != capacity_) {
    capacity_ = capacity;
    buffer_.assign(capacity_, 0);
  }
}

// The buffer is emptied first, so a failed or empty read leaves no current event.
bool ConstEventIterBase::ReadBlock() {
  EmptyBuffer();
  if (!source_ || capacity_ == 0) return false;
  LONG n = 0;
  LONG next = 0;
  lastResult_ = source_->Next(static_cast<LONG>(capacity_), tickLimit_, buffer_.data(), &n, &next);
  if (n < 0) n = 0;
  // The clamp keeps blockLimit_ within the buffer: 8 events of 24 bytes fill exactly its 192
  // bytes.
  if (n > kBlockEvents) n = kBlockEvents;
  position_ = static_cast<std::uint32_t>(next);
  count_ = static_cast<std::uint32_t>(n);
  blockLimit_ = static_cast<std::size_t>(n) * static_cast<std::size_t>(eventSize_);
  return n > 0;
}

HRESULT ConstEventIterBase::Start(LONG direction, LONG from, LONG start, LONG end, LONG tickLimit) {
  // Stored before the read below, which passes it to the source.
  tickLimit_ = tickLimit;
  if (!source_) return S_FALSE;
  const HRESULT hr = source_->Find(direction, from, start, end);
  LONG p = 0;
  source_->GetPosition(&p);
  position_ = static_cast<std::uint32_t>(p);
  return ReadBlock() ? hr : S_FALSE;
}

// Reads nothing; the next Current() fetches the block at the new place.
HRESULT ConstEventIterBase::SeekTo(LONG tick) {
  EmptyBuffer();
  if (!source_) return S_OK;
  ICalcEnum* calc = nullptr;
  if (SUCCEEDED(source_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) && calc) {
    position_ = static_cast<std::uint32_t>(tick);
    const HRESULT hr = calc->SetPosition(tick);
    calc->Release();
    return hr;
  }
  LONG p = 0;
  source_->GetPosition(&p);
  if (p != tick) {
    source_->Find(0, tick, tick, tick + 1);
    // Find may land elsewhere than asked, so the position is read back.
    source_->GetPosition(&p);
  }
  position_ = static_cast<std::uint32_t>(p);
  return S_OK;
}

const void* ConstEventIterBase::Peek() const {
  return HasBufferedEvent() ? buffer_.data() + cursor_ : nullptr;
}

const void* ConstEventIterBase::Current() {
  // Only an empty block triggers a read, so repeated calls return the same event.
  if (count_ == 0) ReadBlock();
  return Peek();
}

bool ConstEventIterBase::Step() {
  if (!HasBufferedEvent()) return false;
  cursor_ += static_cast<std::size_t>(eventSize_);
  // The cursor passed the last buffered event; ReadBlock sets it back to the start of the new
  // block.
  if (cursor_ >= blockLimit_) return ReadBlock();
  return true;
}

std::uint32_t ConstEventIterBase::CursorIndex() const {
  return eventSize_ > 0 ? static_cast<std::uint32_t>((cursor_ - blockStart_) /
                                                     static_cast<std::size_t>(eventSize_))
                        : 0;
}

bool ConstEventIterBase::MoveCursorTo(std::uint32_t index) {
  if (index >= count_) return false;
  cursor_ = blockStart_ + static_cast<std::size_t>(index) * static_cast<std::size_t>(eventSize_);
  return true;
}

// With 8 events buffered and the cursor at 5, n = 2 moves to index 7. n = 6 leaves beyond = 3: the
// source skips three events, or the next block is read and the cursor goes to its index 3.
bool ConstEventIterBase::Advance(std::uint32_t n) {
  if (!HasBufferedEvent()) return false;
  const std::uint32_t at = CursorIndex();
  if (n < count_ - at) return MoveCursorTo(at + n);
  // Events past this block: the source stands after its last one.
  std::uint32_t beyond = n - (count_ - at);
  IEnumEventSkip* skip = nullptr;
  if (beyond > 0 && source_ &&
      SUCCEEDED(source_->QueryInterface(IID_IEnumEventSkip, reinterpret_cast<void**>(&skip))) &&
      skip) {
    LONG skipped = 0;
    skip->Skip(static_cast<LONG>(beyond), &skipped);
    skip->Release();
    // A short skip means the events ended before the target, so the old block is dropped too.
    if (skipped < 0 || static_cast<std::uint32_t>(skipped) != beyond) {
      EmptyBuffer();
      return false;
    }
    // The source now stands at the target, which will be the first event of the next block.
    beyond = 0;
  }
  if (!ReadBlock()) return false;
  // A successful read holds at least one event, so beyond shrinks on each pass and the loop ends.
  while (beyond >= count_) {
    beyond -= count_;
    if (!ReadBlock()) return false;
  }
  return MoveCursorTo(beyond);
}

LONG ConstEventIterBase::CurrentTick() const {
  if (HasBufferedEvent()) {
    std::int32_t tick;
    // The tick is the first four bytes of an event. It is copied out because the cursor's byte
    // offset need not be aligned for an integer.
    std::memcpy(&tick, buffer_.data() + cursor_, sizeof tick);
    return tick;
  }
  return static_cast<LONG>(position_);
}

}  // namespace QorEvent
