/*
 * Plays back fixed-size records, held as raw bytes, through the event enumerator interface, with
 * settable answers and call counts for tests. index_ is the next record to deliver and position_
 * the tick reported to callers; Next and Find update both, Skip only index_. Records must be in
 * ascending tick order, because the scans stop at the first tick out of range.
 */
#include "testsuite/event_source.h"

#include <algorithm>

namespace TestSuite {

// Ticks 10, 20, 30 with startTick 15 start at index 1, position 20; with no record left, the
// position is kRecordEndOffset.
RecordEventSource::RecordEventSource(std::vector<std::uint8_t> bytes, LONG size, LONG startTick)
    : bytes_(std::move(bytes)), size_(size) {
  while (index_ < Count() && Tick(index_) < startTick) ++index_;
  position_ = index_ < Count() ? Tick(index_) : kRecordEndOffset;
}

RecordEventSource::RecordEventSource(const std::vector<QorEventBase>& events)
    : RecordEventSource(BytesOf(events), static_cast<LONG>(sizeof(QorEventBase))) {
  findAnswer = FindAnswer::kSearch;
  StartAtZero();
}

// The caller owns the returned source and gives it up with Release.
RecordEventSource* RecordEventSource::AtTicks(const std::vector<LONG>& ticks) {
  std::vector<QorEventBase> events;
  events.reserve(ticks.size());
  for (LONG t : ticks) events.push_back({t, 0.f, 0.0});
  return new RecordEventSource(events);
}

HRESULT RecordEventSource::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumEventEx) {
    *ppv = static_cast<IEnumEventEx*>(this);
    AddRef();
    return S_OK;
  }
  // Offered only while skips is set, so a test can choose whether its caller finds the skip
  // interface. The face is a member, so the reference is taken on the source that contains it.
  if (skips && riid == IID_IEnumEventSkip) {
    *ppv = static_cast<IEnumEventSkip*>(&skipFace_);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT RecordEventSource::Skip(LONG count, LONG* passed) {
  // A negative count passes nothing, and the rest is capped at the records left: with 5 records
  // and index_ 3, a count of 4 passes 2 and returns S_FALSE.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max<LONG>(count, 0)),
                                 Count() - std::min(index_, Count()));
  index_ += n;
  skipped += static_cast<int>(n);
  if (sharedSkipped != nullptr) *sharedSkipped += static_cast<int>(n);
  if (passed) *passed = static_cast<LONG>(n);
  return n == static_cast<std::size_t>(std::max<LONG>(count, 0)) ? S_OK : S_FALSE;
}

ULONG RecordEventSource::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// Bytes short of a whole record at the end are not counted, and a size of 0 gives no records
// instead of a division by zero.
std::size_t RecordEventSource::Count() const {
  return size_ > 0 ? bytes_.size() / static_cast<std::size_t>(size_) : 0;
}

// Each record begins with its 32-bit tick. It is copied out because a record's offset need not be
// aligned for an integer; i must be below Count().
LONG RecordEventSource::Tick(std::size_t i) const {
  std::int32_t t;
  std::memcpy(&t, &bytes_[i * static_cast<std::size_t>(size_)], sizeof t);
  return t;
}

HRESULT RecordEventSource::Next(LONG bytes, LONG endTick, void* buffer, LONG* count,
                                LONG* nextTick) {
  ++nextCalls;
  if (sharedNextCalls != nullptr) ++*sharedNextCalls;
  askedBytes.push_back(bytes);
  // Only whole records are delivered: a 100-byte buffer takes six records of 16 bytes.
  const LONG cap = size_ > 0 ? bytes / size_ : 0;
  LONG n = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (n < cap && index_ < Count() && Tick(index_) < endTick) {
    std::memcpy(out + static_cast<std::size_t>(n) * static_cast<std::size_t>(size_),
                &bytes_[index_ * static_cast<std::size_t>(size_)], static_cast<std::size_t>(size_));
    ++n;
    ++index_;
  }
  *count = n;
  // With ticks 10, 20, 30 and endTick 25, two records go out and the position is 25, not 30; if
  // the buffer held only one, it is 20. S_FALSE can arrive together with the last records, so
  // callers must use the count before they stop.
  position_ = index_ >= Count() ? kRecordEndOffset : std::min(Tick(index_), endTick);
  if (nextTick) *nextTick = position_;
  return position_ == kRecordEndOffset ? S_FALSE : S_OK;
}

HRESULT RecordEventSource::Find(LONG direction, LONG from, LONG start, LONG end) {
  ++findCalls;
  findFrom = from;
  if (findAnswer == FindAnswer::kNotImplemented) return E_NOTIMPL;
  if (findAnswer == FindAnswer::kRecordNoMatch) return S_FALSE;
  // Forward: the first record at or after both from and start, and before end. On a miss the
  // position is end if later records exist, otherwise kRecordEndOffset.
  if (direction == 0) {
    index_ = 0;
    while (index_ < Count() && Tick(index_) < std::max(from, start)) ++index_;
    if (index_ < Count() && Tick(index_) < end) {
      position_ = Tick(index_);
      return S_OK;
    }
    position_ = index_ < Count() ? end : kRecordEndOffset;
    return S_FALSE;
  }
  // Backward: the last record strictly before from, but not before start. With ticks 10, 20, 30,
  // from 30 finds 20.
  std::size_t i = Count();
  while (i > 0 && Tick(i - 1) >= from) --i;
  if (i > 0 && Tick(i - 1) >= start) {
    index_ = i - 1;
    position_ = Tick(index_);
    return S_OK;
  }
  // After a miss, Next would go on with the first record at or after from, though the position
  // reports start.
  index_ = i;
  position_ = start;
  return S_FALSE;
}

HRESULT RecordEventSource::GetPosition(LONG* tick) {
  *tick = position_;
  return S_OK;
}

HRESULT RecordEventSource::Unsupported1(LONG* v) {
  *v = 0;
  return E_NOTIMPL;
}

HRESULT RecordEventSource::Clone(IEnumEventEx** copy) {
  *copy = nullptr;
  if (cloneAnswer == CloneAnswer::kNotImplemented) return E_NOTIMPL;
  // The copy has its own bytes, and settings are carried over one by one, so a new setting that
  // clones should share needs a line here.
  auto* c = new RecordEventSource(bytes_, size_);
  c->findAnswer = findAnswer;
  c->cloneAnswer = cloneAnswer;
  c->timeBase = timeBase;
  if (cloneAnswer == CloneAnswer::kCopyPosition) {
    c->index_ = index_;
    c->position_ = position_;
  } else {
    c->StartAtZero();
  }
  *copy = c;
  return S_OK;
}

HRESULT RecordEventSource::GetEventSize(LONG* bytes) {
  *bytes = size_;
  return S_OK;
}

HRESULT RecordEventSource::GetEventTypeId(LONG* id) {
  *id = 0;
  return S_OK;
}

HRESULT RecordEventSource::Unsupported2(LONG* v) {
  *v = 0;
  return E_NOTIMPL;
}

HRESULT RecordEventSource::GetTimeBase(CalcTimeBase* tb) {
  *tb = timeBase;
  return S_OK;
}

}  // namespace TestSuite
