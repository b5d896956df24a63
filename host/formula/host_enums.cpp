// host_enums.cpp — arithmetic readers and event detectors of the formula engine.
#include "host/formula/host_enums.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HostFormula {

namespace {

constexpr LONG kEnd = 0x7FFFFFFF;

std::uint64_t Mix(std::uint64_t x) {  // splitmix64 finaliser
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::atomic<unsigned> g_memoryRefusals{0};

}  // namespace

unsigned MemoryRefusals() { return g_memoryRefusals.load(); }
void NoteMemoryRefused() { g_memoryRefusals.fetch_add(1); }

// ---- SampledExpr ------------------------------------------------------------------------------

SampledExpr::SampledExpr(Op op, const HostDoc::DataDocument* document, int record,
                         std::vector<IEnumFloatEx*> children, double constant, std::uint64_t seed,
                         LONG shift)
    : op_(op),
      document_(document),
      record_(record),
      children_(std::move(children)),
      constant_(constant),
      seed_(seed),
      shift_(shift) {}

SampledExpr::~SampledExpr() {
  for (IEnumFloatEx* c : children_) {
    if (c) c->Release();
  }
}

HRESULT SampledExpr::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG SampledExpr::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT SampledExpr::Clone(IEnumFloatEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  std::vector<IEnumFloatEx*> kids;
  for (IEnumFloatEx* c : children_) {
    IEnumFloatEx* k = nullptr;
    const HRESULT hr = c->Clone(&k);
    if (FAILED(hr)) {
      for (IEnumFloatEx* done : kids) done->Release();
      return hr;
    }
    kids.push_back(k);
  }
  return HostGuard([&] {
    auto* e = new SampledExpr(op_, document_, record_, std::move(kids), constant_, seed_, shift_);
    e->interval_ = interval_;
    e->position_ = position_;
    e->aligned_ = aligned_;
    *copy = e;
    return S_OK;
  });
}

LONG SampledExpr::Available() const { return document_ ? document_->Available(record_) : kEnd; }
LONG SampledExpr::Length() const { return document_ ? document_->RecordLength(record_) : kEnd; }
bool SampledExpr::Sampling() const { return document_ && document_->IsSampling(record_); }
double SampledExpr::Interval() const {
  return interval_ > 0.0 ? interval_ : document_->SampleInterval();
}

float SampledExpr::Random(LONG tick) const {
  const std::uint64_t bits = Mix(seed_ ^ Mix(static_cast<std::uint64_t>(tick)));
  return static_cast<float>(static_cast<double>(bits >> 11) * 0x1.0p-53);
}

HRESULT SampledExpr::Skip(LONG count, LONG* skipped) {
  if (skipped) *skipped = 0;
  const LONG length = Length();
  const std::int64_t wanted = static_cast<std::int64_t>(position_) + count;
  const LONG target = static_cast<LONG>(std::clamp<std::int64_t>(wanted, 0, length));
  const LONG moved = target - position_;
  if (op_ == Op::kShift) {
    aligned_ = false;  // realigned at the next read
  } else {
    for (IEnumFloatEx* c : children_) {
      LONG s = 0;
      c->Skip(moved, &s);
    }
  }
  position_ = target;
  if (skipped) *skipped = moved;
  return target == wanted ? S_OK : S_FALSE;
}

HRESULT SampledExpr::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = position_;
  return S_OK;
}

HRESULT SampledExpr::IsFilling(SHORT* filling) {
  if (!filling) return E_POINTER;
  *filling = Sampling() ? -1 : 0;
  return S_OK;
}

HRESULT SampledExpr::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

HRESULT SampledExpr::Next(LONG count, float* buffer, LONG* delivered) {
  if (delivered) *delivered = 0;
  return HostGuard([&] { return DoNext(count, buffer, delivered); });
}

HRESULT SampledExpr::DoNext(LONG count, float* buffer, LONG* delivered) {
  if (count <= 0) return S_OK;
  const HRESULT shortResult = Sampling() ? S_OK : S_FALSE;
  LONG n = 0;
  switch (op_) {
    case Op::kConstant:
    case Op::kTime:
    case Op::kRandom: {
      n = std::max<LONG>(0, std::min<LONG>(count, Available() - position_));
      for (LONG i = 0; i < n; ++i) {
        const LONG t = position_ + i;
        buffer[i] = op_ == Op::kConstant ? static_cast<float>(constant_)
                    : op_ == Op::kTime   ? static_cast<float>(t * Interval())
                                         : Random(t);
      }
      break;
    }
    case Op::kShift: {
      // value(t) = source(t - shift); ticks whose source tick lies outside the record are NaN.
      IEnumFloatEx* c = children_[0];
      n = std::max<LONG>(0, std::min<LONG>(count, Available() - position_));
      LONG i = 0;
      // In 64 bits: a shift may be as long as a record either way.
      const std::int64_t first = static_cast<std::int64_t>(position_) - shift_;
      for (; i < n && first + i < 0; ++i) buffer[i] = std::numeric_limits<float>::quiet_NaN();
      if (i < n && first + i > 0x7FFFFFFF) {
        for (; i < n; ++i) buffer[i] = std::numeric_limits<float>::quiet_NaN();
      }
      if (i < n) {
        const LONG want = static_cast<LONG>(first + i);
        LONG p = 0;
        c->GetPosition(&p);
        if (!aligned_ || p != want) {
          LONG s = 0;
          c->Skip(want - p, &s);
          aligned_ = true;
        }
        LONG got = 0;
        const HRESULT hr = c->Next(n - i, buffer + i, &got);
        if (got < n - i && hr == S_OK) {
          // The source ticks are still to come: deliver only those it has.
          n = i + got;
        } else {
          for (LONG k = i + got; k < n; ++k) buffer[k] = std::numeric_limits<float>::quiet_NaN();
        }
      }
      break;
    }
    case Op::kNegate:
    case Op::kSin:
    case Op::kScale: {
      LONG got = 0;
      const HRESULT hr = children_[0]->Next(count, buffer, &got);
      n = got;
      for (LONG i = 0; i < n; ++i)
        buffer[i] = op_ == Op::kNegate ? -buffer[i]
                    : op_ == Op::kSin  ? std::sin(buffer[i])
                                       : static_cast<float>(buffer[i] * constant_);
      position_ += n;
      if (delivered) *delivered = n;
      return n == count ? S_OK : hr;
    }
    default: {
      // Two sources read in lockstep; the one that delivered more is moved back.
      std::vector<float> b(static_cast<std::size_t>(count));
      LONG ga = 0, gb = 0;
      const HRESULT ha = children_[0]->Next(count, buffer, &ga);
      const HRESULT hb = children_[1]->Next(count, b.data(), &gb);
      n = std::min(ga, gb);
      LONG s = 0;
      if (ga > n) children_[0]->Skip(n - ga, &s);
      if (gb > n) children_[1]->Skip(n - gb, &s);
      for (LONG i = 0; i < n; ++i) {
        const float x = buffer[i], y = b[static_cast<std::size_t>(i)];
        buffer[i] = op_ == Op::kAdd        ? x + y
                    : op_ == Op::kSubtract ? x - y
                    : op_ == Op::kMultiply ? x * y
                                           : x / y;
      }
      position_ += n;
      if (delivered) *delivered = n;
      if (n == count) return S_OK;
      return (ha == S_OK && ga == n) || (hb == S_OK && gb == n) ? S_OK : S_FALSE;
    }
  }
  position_ += n;
  if (delivered) *delivered = n;
  return n == count ? S_OK : shortResult;
}

// ---- detectors --------------------------------------------------------------------------------

void ThresholdDetector::Feed(LONG tick, float value, std::vector<QorEventBase>& events) {
  if (std::isnan(value)) return;
  if (havePrevious_ && previous_ < level_ && value >= level_) {
    events.push_back(QorEventBase{tick, 0.0f, value});
  }
  previous_ = value;
  havePrevious_ = true;
}

void ThresholdDetector::FeedBlock(LONG firstTick, const float* values, LONG count,
                                  std::vector<QorEventBase>& events) {
  for (LONG i = 0; i < count; ++i) ThresholdDetector::Feed(firstTick + i, values[i], events);
}

namespace {

// The smallest and largest of kChunk values, NaN left out (+inf and -inf when all are NaN).
constexpr LONG kChunk = 16;
void ChunkRange(const float* values, float& low, float& high) {
#if defined(__SSE2__)
  // MINPS/MAXPS give their second operand when either is NaN: x < m ? x : m, as below.
  __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  for (LONG i = 0; i < kChunk; i += 4) {
    const __m128 x = _mm_loadu_ps(values + i);
    lo = _mm_min_ps(x, lo);
    hi = _mm_max_ps(x, hi);
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo);
  _mm_store_ps(h, hi);
  low = std::min({l[0], l[1], l[2], l[3]});
  high = std::max({h[0], h[1], h[2], h[3]});
#else
  low = std::numeric_limits<float>::infinity();
  high = -low;
  for (LONG i = 0; i < kChunk; ++i) {
    if (values[i] < low) low = values[i];
    if (values[i] > high) high = values[i];
  }
#endif
}

}  // namespace

void PeakDetector::FeedBlock(LONG firstTick, const float* values, LONG count,
                             std::vector<QorEventBase>& events) {
  // The state in locals through the block: the events' vector cannot alias them.
  bool rising = rising_, haveMin = haveMin_;
  double min = min_, max = max_;
  LONG maxTick = maxTick_, lastPeak = lastPeak_;
  const auto keep = [&] {
    rising_ = rising;
    haveMin_ = haveMin;
    min_ = min;
    max_ = max;
    maxTick_ = maxTick;
    lastPeak_ = lastPeak;
  };
  LONG i = 0;
  while (i < count) {
    // A chunk in which no sample can end the phase (every comparison below would fail against
    // the chunk's extremes, which bound the running minimum or maximum) moves only the extreme
    // tracked: its first occurrence, as the samples one by one would.
    if (count - i >= kChunk && (haveMin || !rising)) {
      float low = 0.0f, high = 0.0f;
      ChunkRange(values + i, low, high);
      if (rising) {
        const double lowest = std::min<double>(min, low);
        if (static_cast<double>(high) < lowest + h_) {
          min = lowest;
          i += kChunk;
          continue;
        }
      } else {
        const double highest = std::max<double>(max, high);
        if (static_cast<double>(low) > highest - h_) {
          if (high > max) {
            LONG k = i;
            while (values[k] != high) ++k;
            max = values[k];  // of equal zeros, the first one's sign
            maxTick = firstTick + k;
          }
          i += kChunk;
          continue;
        }
      }
    }
    const LONG end = std::min(count, i + kChunk);
    for (; i < end; ++i) {
      const float value = values[i];
      if (std::isnan(value)) continue;
      if (rising) {
        if (!haveMin || value < min) {
          min = value;
          haveMin = true;
        }
        if (value >= min + h_) {
          rising = false;
          max = value;
          maxTick = firstTick + i;
        }
        continue;
      }
      if (value > max) {
        max = value;
        maxTick = firstTick + i;
      }
      if (value <= max - h_) {
        if (lastPeak < 0 || maxTick - lastPeak >= minPeriod_) {
          keep();
          events.push_back(QorEventBase{maxTick, 0.0f, max});
          lastPeak = maxTick;
        }
        rising = true;
        min = value;
      }
    }
  }
  keep();
}

void PeakDetector::Feed(LONG tick, float value, std::vector<QorEventBase>& events) {
  FeedBlock(tick, &value, 1, events);
}

// ---- DetectorEvents ---------------------------------------------------------------------------

DetectorEvents::DetectorEvents(IEnumFloatEx* source, std::unique_ptr<EventDetector> detector)
    : source_(source), detector_(std::move(detector)) {
  // A source that starts later than tick 0 (a record drawer) numbers the ticks from there.
  if (source_ && FAILED(source_->GetPosition(&examined_))) examined_ = 0;
  position_ = examined_;
}

DetectorEvents::~DetectorEvents() {
  if (source_) source_->Release();
}

HRESULT DetectorEvents::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumEventEx) {
    *ppv = static_cast<IEnumEventEx*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG DetectorEvents::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

void DetectorEvents::Pull(LONG limit) {
  if (ended_ || !source_) {
    ended_ = true;
    return;
  }
  // Read until the ticks below `limit` are examined and no event below it can still be found.
  // A source without end (a free-running expression) is read at most kOverrun ticks further.
  constexpr LONG kOverrun = 1 << 20;
  while (examined_ < limit || detector_->Settled(examined_) < limit) {
    if (examined_ >= limit && examined_ - limit >= kOverrun) return;
    if (!block_) block_ = BlockShelf::Take();
    LONG got = 0;
    const HRESULT hr = source_->Next(kBlock, block_.get(), &got);
    detector_->FeedBlock(examined_, block_.get(), std::clamp<LONG>(got, 0, kBlock), events_);
    examined_ += got;
    if (got < kBlock) {
      if (hr != S_OK) ended_ = true;
      return;
    }
  }
}

LONG DetectorEvents::PositionAfter(LONG endTick) const {
  if (index_ < events_.size()) return std::min(events_[index_].tick, endTick);
  if (ended_) return kEnd;
  return std::min(detector_->Settled(examined_), endTick);
}

HRESULT DetectorEvents::Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count,
                             LONG* nextTick) {
  if (count) *count = 0;
  const HRESULT pulled = HostGuard([&] {
    Pull(endTick);
    return S_OK;
  });
  if (FAILED(pulled)) return pulled;
  const LONG capacity = bufferBytes / static_cast<LONG>(sizeof(QorEventBase));
  auto* out = static_cast<QorEventBase*>(buffer);
  LONG n = 0;
  while (n < capacity && index_ < events_.size() && events_[index_].tick < endTick) {
    out[n++] = events_[index_++];
  }
  position_ = PositionAfter(endTick);
  if (count) *count = n;
  if (nextTick) *nextTick = position_;
  return position_ == kEnd ? S_FALSE : S_OK;
}

HRESULT DetectorEvents::Find(LONG direction, LONG from, LONG start, LONG end) {
  const HRESULT pulled = HostGuard([&] {
    Pull(direction == 0 ? end : std::max(from, start));
    return S_OK;
  });
  if (FAILED(pulled)) return pulled;
  if (direction == 0) {
    const LONG low = std::max(from, start);
    index_ = 0;
    while (index_ < events_.size() && events_[index_].tick < low) ++index_;
    if (index_ < events_.size() && events_[index_].tick < end) {
      position_ = events_[index_].tick;
      return S_OK;
    }
    position_ = index_ < events_.size() || !ended_
                    ? std::max(low, std::min(end, detector_->Settled(examined_)))
                    : kEnd;
    return S_FALSE;
  }
  std::size_t i = events_.size();
  while (i > 0 && events_[i - 1].tick >= from) --i;
  if (i > 0 && events_[i - 1].tick >= start) {
    index_ = i - 1;
    position_ = events_[index_].tick;
    return S_OK;
  }
  index_ = i;
  position_ = start;
  return S_FALSE;
}

HRESULT DetectorEvents::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = position_;
  return S_OK;
}

HRESULT DetectorEvents::Unsupported1(LONG* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT DetectorEvents::Unsupported2(LONG* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT DetectorEvents::Clone(IEnumEventEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  IEnumFloatEx* src = nullptr;
  if (source_) {
    const HRESULT hr = source_->Clone(&src);
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = HostGuard([&] {
    std::unique_ptr<DetectorEvents> c(new DetectorEvents(nullptr, detector_->Clone()));
    c->events_ = events_;
    c->examined_ = examined_;
    c->ended_ = ended_;
    c->index_ = index_;
    c->position_ = position_;
    c->source_ = src;  // nothing can fail after this
    *copy = c.release();
    return S_OK;
  });
  if (FAILED(hr) && src) src->Release();
  return hr;
}

HRESULT DetectorEvents::GetEventSize(LONG* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = static_cast<LONG>(sizeof(QorEventBase));
  return S_OK;
}

HRESULT DetectorEvents::GetEventTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  *typeId = 0;
  return S_OK;
}

HRESULT DetectorEvents::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

// ---- EventHold --------------------------------------------------------------------------------

EventHold::EventHold(IEnumEventEx* events, const HostDoc::DataDocument* document, int record)
    : events_(events), document_(document), record_(record) {}

EventHold::~EventHold() {
  if (events_) events_->Release();
}

HRESULT EventHold::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG EventHold::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT EventHold::Clone(IEnumFloatEx** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  IEnumEventEx* events = nullptr;
  const HRESULT hr = events_->Clone(&events);
  if (FAILED(hr)) return hr;
  return HostGuard([&] {
    auto* c = new EventHold(events, document_, record_);
    c->seen_ = seen_;
    c->known_ = known_;
    c->position_ = position_;
    *copy = c;
    return S_OK;
  });
}

LONG EventHold::Available() const { return document_ ? document_->Available(record_) : kEnd; }
bool EventHold::Sampling() const { return document_ && document_->IsSampling(record_); }

void EventHold::Pull(LONG endTick) {
  LONG size = 0;
  if (FAILED(events_->GetEventSize(&size)) || size < static_cast<LONG>(sizeof(QorEventBase)))
    size = static_cast<LONG>(sizeof(QorEventBase));
  constexpr LONG kBlock = 64;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(size) * kBlock);
  while (known_ < endTick) {
    LONG count = 0, next = known_;
    const HRESULT hr = events_->Next(size * kBlock, endTick, buffer.data(), &count, &next);
    if (FAILED(hr)) return;
    for (LONG i = 0; i < count; ++i) {
      QorEventBase e;
      std::memcpy(&e, buffer.data() + static_cast<std::size_t>(i) * size, sizeof e);
      seen_.emplace_back(e.tick, e.value);
    }
    if (hr == S_FALSE) {
      known_ = kEnd;
      return;
    }
    known_ = std::max(known_, next);  // every event below the next unexamined tick has been read
    if (count < kBlock) return;       // examined as far as the data goes
  }
}

HRESULT EventHold::Skip(LONG count, LONG* skipped) {
  const std::int64_t wanted = static_cast<std::int64_t>(position_) + count;
  const LONG target = static_cast<LONG>(std::clamp<std::int64_t>(wanted, 0, kEnd));
  if (skipped) *skipped = target - position_;
  position_ = target;
  return target == wanted ? S_OK : S_FALSE;
}

HRESULT EventHold::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = position_;
  return S_OK;
}

HRESULT EventHold::IsFilling(SHORT* filling) {
  if (!filling) return E_POINTER;
  *filling = Sampling() ? -1 : 0;
  return S_OK;
}

HRESULT EventHold::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

HRESULT EventHold::Next(LONG count, float* buffer, LONG* delivered) {
  if (delivered) *delivered = 0;
  if (count <= 0) return S_OK;
  return HostGuard([&] {
    const LONG end = static_cast<LONG>(
        std::min<std::int64_t>(static_cast<std::int64_t>(position_) + count, Available()));
    Pull(end);
    const LONG last = std::min(end, known_);
    const LONG n = std::max<LONG>(0, last - position_);
    // The last event at or before each tick.
    auto it = std::upper_bound(seen_.begin(), seen_.end(), position_,
                               [](LONG t, const auto& e) { return t < e.first; });
    double value = it == seen_.begin() ? 0.0 : std::prev(it)->second;
    for (LONG i = 0; i < n; ++i) {
      const LONG t = position_ + i;
      while (it != seen_.end() && it->first <= t) value = (it++)->second;
      buffer[i] = static_cast<float>(value);
    }
    position_ += n;
    if (delivered) *delivered = n;
    if (n == count) return S_OK;
    return Sampling() ? S_OK : S_FALSE;
  });
}

}  // namespace HostFormula
