// eeh_source.cpp — block reading, positioning and seeking of the source readers.
#include "analysis/eeh_source.h"

#include <algorithm>
#include <cstring>

#include "analysis/data_position.h"

namespace EEH3 {

// Both readers deliver items from a block by moving the cursor, and go back to the host only when
// the cursor reaches count. A read sets count and puts the cursor at 0. Seek stays inside the
// block when it holds the tick; otherwise it moves the host and empties the block, so the next
// Advance reads from the new place. SetHostPosition moves the host alone. An empty read sets
// finished only when the source has ended, so a live source can be asked again.
bool eeh_SourceEnum::HasData() {
  if (finished) return false;
  if (CursorInBlock()) return true;
  return Advance();
}

// ---- FloatExWrapper --------------------------------------------------------------------------

FloatExWrapper::FloatExWrapper(IUnknown* source)
    : block_(Shelf::Take()) {
  block_[0] = 0.0f;
  if (source) source->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&host_));
}

FloatExWrapper::~FloatExWrapper() {
  if (host_) host_->Release();
}

void FloatExWrapper::ResetBlock() {
  eeh_SourceEnum::ResetBlock();
  baseTick_ = 0;
  // Value() falls back to this slot when the block is empty, and an earlier read has left a sample
  // in it.
  block_[0] = 0.0f;
}

std::int32_t FloatExWrapper::HostPosition() {
  LONG p = 0;
  host_->GetPosition(&p);
  return p;
}

bool FloatExWrapper::AdvanceBlock() {
  if (!host_) {
    ++baseTick_;
    return true;
  }
  if (CursorInBlock()) {
    ++cursor;
    if (CursorInBlock()) return true;
    ResetBlock();
  }
  // With the block empty, Position() gives the host's own position, which becomes the tick of the
  // next block's first value. With endTick 1500 and the host at 1024, the read below asks for 476
  // values.
  baseTick_ = Position();
  if (baseTick_ < endTick) {
    const LONG want = static_cast<LONG>(
        std::min<std::int64_t>(static_cast<std::int64_t>(endTick) - baseTick_, kBlockSize));
    LONG got = 0;
    const HRESULT hr = host_->Next(want, block_.get(), &got);
    // Delivered values count even when hr reports a failure or a short read; hr only matters once
    // a call brings nothing.
    if (got > 0) {
      count = static_cast<std::uint32_t>(got);
      cursor = 0;
      return true;
    }
    if (hr != S_OK) finished = true;  // S_OK with nothing: a live source, more may come later
    return false;
  }
  baseTick_ = endTick;
  finished = true;
  return false;
}

void FloatExWrapper::Seek(std::int32_t tick) {
  if (tick >= endTick) {
    eeh_SourceEnum::ResetBlock();
    finished = true;
    // Position() returns baseTick_ once finished is set, so the reader stands at endTick however
    // far beyond it the request was.
    baseTick_ = endTick;
    return;
  }
  if (!host_) {
    baseTick_ = tick;
    return;
  }
  if (count > 0 && tick >= baseTick_ &&
      static_cast<std::int64_t>(tick) < static_cast<std::int64_t>(baseTick_) + count) {
    // Moving back inside the block needs no host call: with baseTick_ 2048 and count 1024, tick
    // 2100 gives cursor 52.
    cursor = static_cast<std::uint32_t>(tick - baseTick_);
    finished = false;
    return;
  }
  if (tick == Position()) return;
  LONG skipped = 0;
  // Skip takes a distance, measured from the host's position and not the reader's, because the
  // host is already past the buffered block. With ticks 0 to 1023 buffered and the host at 1024, a
  // seek to 5000 skips 3976.
  host_->Skip(tick - HostPosition(), &skipped);
  ResetBlock();
  finished = false;
}

HRESULT FloatExWrapper::SetHostPosition(std::int32_t tick) {
  if (!host_) return S_OK;
  ICalcEnum* calc = nullptr;
  // ICalcEnum accepts the absolute tick; a host without it gets the relative Skip below.
  if (SUCCEEDED(host_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) && calc) {
    const HRESULT hr = calc->SetPosition(tick);
    calc->Release();
    return hr;
  }
  LONG skipped = 0;
  return host_->Skip(tick - HostPosition(), &skipped);
}

CalcTimeBase FloatExWrapper::GetTimeBase() {
  CalcTimeBase tb;
  if (host_) host_->GetTimeBase(&tb);
  return tb;
}

// ---- EventWrapper ----------------------------------------------------------------------------

EventWrapper::EventWrapper(IUnknown* source) {
  if (source) source->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&host_));
  if (!host_) {
    finished = true;
    // One byte of its own keeps block_ from being null in a reader without a host.
    own_.resize(1);
    block_ = own_.data();
    return;
  }
  LONG size = 0;
  host_->GetEventSize(&size);
  eventSize_ = size;
  // A size of zero or less gives 0 here, which makes Advance finish without asking the host.
  blockBytes_ = size > 0 ? kEventsPerBlock * size : 0;
  const auto bytes = static_cast<std::size_t>(std::max(1, blockBytes_));
  if (bytes <= kShelfBytes) {
    shelved_ = Shelf::Take();
    block_ = shelved_.get();
  } else {
    own_.resize(bytes);
    block_ = own_.data();
  }
  std::memset(block_, 0, bytes);
}

EventWrapper::~EventWrapper() {
  if (host_) host_->Release();
}

std::int32_t EventWrapper::TickAt(std::uint32_t index) const {
  std::int32_t tick;
  // The tick is the first four bytes of an event; copying them avoids reading an integer through a
  // byte buffer's pointer.
  std::memcpy(&tick, block_ + static_cast<std::size_t>(eventSize_) * index, sizeof tick);
  return tick;
}

std::int32_t EventWrapper::Position() {
  if (finished || !host_) return kRecordEndOffset;
  if (CursorInBlock()) return TickAt(cursor);
  LONG p = 0;
  host_->GetPosition(&p);
  return p;
}

bool EventWrapper::Advance() {
  if (!host_) {
    finished = true;
    return false;
  }
  if (CursorInBlock()) {
    ++cursor;
    if (CursorInBlock()) return true;
    ResetBlock();
  }
  if (blockBytes_ <= 0) {
    finished = true;
    return false;
  }
  LONG n = 0;
  LONG next = 0;
  const HRESULT hr = host_->Next(blockBytes_, horizon, block_, &n, &next);
  if (n > 0) {
    // The cap keeps the cursor within the eight events the block has room for.
    count = static_cast<std::uint32_t>(std::min<LONG>(n, kEventsPerBlock));
    cursor = 0;
    return true;
  }
  // Nothing delivered ends the reader only if the next event lies at or beyond endTick or the call
  // did not return S_OK. Otherwise a later Advance asks again.
  if (next >= endTick || hr != S_OK) finished = true;
  return false;
}

void EventWrapper::Seek(std::int32_t tick) {
  if (!host_) return;
  if (tick >= endTick) {
    ResetBlock();
    finished = true;
    return;
  }
  if (tick == Position()) return;
  finished = false;
  // This relies on ascending ticks and stops at the first event at or after the target: with
  // events at 100, 250 and 400, a seek to 200 gives cursor 1.
  if (count > 0 && TickAt(0) <= tick && TickAt(count - 1) >= tick) {
    std::uint32_t i = 0;
    while (i < count && TickAt(i) < tick) ++i;
    cursor = i;
    return;
  }
  ResetBlock();
  host_->Find(0, tick, 0, tick + 1);
  LONG p = 0;
  host_->GetPosition(&p);
  if (p == kRecordEndOffset) finished = true;
}

HRESULT EventWrapper::SetHostPosition(std::int32_t tick) {
  if (!host_) return S_OK;
  ICalcEnum* calc = nullptr;
  if (SUCCEEDED(host_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) && calc) {
    const HRESULT hr = calc->SetPosition(tick);
    calc->Release();
    return hr;
  }
  return host_->Find(0, tick, tick, Cardyx::TickAfter(tick));
}

CalcTimeBase EventWrapper::GetTimeBase() {
  CalcTimeBase tb;
  if (host_) host_->GetTimeBase(&tb);
  return tb;
}

}  // namespace EEH3
