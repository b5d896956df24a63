// event_iter.h — QorEvent::ConstEventIterBase, the module's buffered iterator over one host event
// enumerator (IEnumEventEx).
//
// The iterator pulls up to 8 events per read into a buffer it owns (8 x the source's event size)
// and steps through them. Every read is bounded by the tick limit (0x7FFFFFFF when unset); the
// result of the last read and the source's position after it are kept. The iterator holds its
// source with one reference. Reads never throw on a failing source: a read that returns no events
// leaves the iterator without a current event and keeps the source's result in LastResult().
#pragma once
#include <cstdint>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace QorEvent {

class ConstEventIterBase {
 public:
  static constexpr std::int32_t kBlockEvents = 8;

  ConstEventIterBase() = default;
  // Holds `source` (a reference is added) and sizes the buffer (Reset).
  explicit ConstEventIterBase(IEnumEventEx* source);
  // CopyConstruct: a clone of the other's source, a copy of its buffered events at the same
  // offsets, its count, last result, position and tick limit.
  ConstEventIterBase(const ConstEventIterBase& other);
  ConstEventIterBase& operator=(const ConstEventIterBase&) = delete;
  ~ConstEventIterBase();

  // Replaces the source (a reference is added, the old one released) and resets.
  void SetSource(IEnumEventEx* source);
  // Tick limit unset, buffer empty, position 0; the buffer is resized to 8 x the source's event
  // size when that changed (no buffer for size 0).
  void Reset();
  // Reads up to 8 events below the tick limit. True when at least one came.
  bool ReadBlock();
  // Stores the limit, restarts the source with Find(direction, from, start, end), reads its
  // position and the first block. Returns the restart's result when events came, else S_FALSE.
  HRESULT Start(LONG direction, LONG from, LONG start, LONG end, LONG tickLimit);
  // Empties the buffer and positions the source at tick: through ICalcEnum::SetPosition when the
  // source offers it (its result), else Find(0, tick, tick, tick + 1) when the position differs.
  HRESULT SeekTo(LONG tick);

  // The current event, reading a block first when the buffer is empty; null when none.
  const void* Current();
  // Moves to the next event, reading the next block at the end of this one. False when none.
  bool Step();
  // Moves `n` events forward: inside the buffered block by moving the cursor; beyond it the
  // source passes over the events in between (IEnumEventSkip, when it offers it; otherwise they
  // are read and dropped) and the block at the new place is read. False, with no current event,
  // when the events end first.
  bool Advance(std::uint32_t n);
  // The place of the current event in the buffered block (0 to Count() - 1), and a move of the
  // cursor to another buffered event (false, nothing moved, when `index` is not buffered).
  std::uint32_t CursorIndex() const;
  bool MoveCursorTo(std::uint32_t index);
  // The current event without reading (null when the buffer holds none at the cursor).
  const void* Peek() const;
  bool HasBufferedEvent() const { return cursor_ < blockLimit_; }
  // Tick of the current buffered event, or the position after the last read when none.
  LONG CurrentTick() const;

  IEnumEventEx* Source() const { return source_; }
  std::int32_t EventSize() const { return eventSize_; }
  std::uint32_t Count() const { return count_; }
  HRESULT LastResult() const { return lastResult_; }
  std::uint32_t Position() const { return position_; }
  void SetPosition(std::uint32_t position) { position_ = position; }
  LONG TickLimit() const { return tickLimit_; }
  void SetTickLimit(LONG limit) { tickLimit_ = limit; }
  // Drops the buffered events.
  void EmptyBuffer() { cursor_ = blockStart_ = blockLimit_ = 0, count_ = 0; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::uint64_t capacity_ = 0;
  std::int32_t eventSize_ = 0;
  std::size_t cursor_ = 0;  // byte offsets into the buffer
  std::size_t blockStart_ = 0;
  std::size_t blockLimit_ = 0;
  IEnumEventEx* source_ = nullptr;
  std::uint32_t count_ = 0;
  HRESULT lastResult_ = S_OK;
  std::uint32_t position_ = 0;
  LONG tickLimit_ = 0x7FFFFFFF;
};

}  // namespace QorEvent
