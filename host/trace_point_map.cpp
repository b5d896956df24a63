/*
 * Turns a record's samples into pixel segments and a document's events into blocks for drawing. A
 * point map converts pixel columns to sample ranges with exact integer arithmetic and asks the
 * document's cached summaries for the lowest and highest value of each range. Those summaries are
 * brought up to date when they are fetched, so drawing a growing record extends them along the
 * way. Event iterators stand apart from this: they wrap an opened event enumerator and hand out
 * its events through a buffer of their own. Both kinds of object are reference counted and hold
 * what they read from until they are destroyed.
 */
#include "host/trace_point_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/host_data_document.h"

namespace Kiv {

// ---- MinMaxSummary ------------------------------------------------------------------------------

void MinMaxSummary::Extend(const float* samples, std::int64_t n) {
  if (levels_.empty()) levels_.emplace_back();
  // Level 0: blocks of kLeaf samples.
  std::vector<Pair>& leaves = levels_[0];
  // A whole record is summarised at once and exactly; a record being sampled grows as usual.
  if (leaves.empty()) leaves.reserve(static_cast<std::size_t>(n / kLeaf));
  // Resumes after the blocks already stored and stops at the last complete one. With n = 200 and
  // nothing stored, blocks 0 to 2 cover 192 samples; the remaining 8 stay out until their block
  // fills, and Range reads them directly.
  for (auto b = static_cast<std::int64_t>(leaves.size()); (b + 1) * kLeaf <= n; ++b) {
    // The inverted infinities are neutral for min and max. A NaN fails both comparisons below, so
    // a block of NaN alone keeps low above high and changes nothing when it is folded into a
    // larger range.
    Pair p{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float* s = samples + b * kLeaf; s != samples + (b + 1) * kLeaf; ++s) {
      if (*s < p.low) p.low = *s;
      if (*s > p.high) p.high = *s;
    }
    leaves.push_back(p);
  }
  // Each higher level: blocks of kFan blocks of the level below.
  for (std::size_t level = 1;; ++level) {
    const std::vector<Pair>& below = levels_[level - 1];
    if (static_cast<std::int64_t>(below.size()) < kFan) break;
    // Growing levels_ may move its elements and leave `below` dangling, so the code after this
    // reaches the lower level through its index again.
    if (levels_.size() <= level) levels_.emplace_back();
    std::vector<Pair>& here = levels_[level];
    if (here.empty()) here.reserve(levels_[level - 1].size() / kFan);
    const std::vector<Pair>& under = levels_[level - 1];  // after a possible reallocation
    for (auto b = static_cast<std::int64_t>(here.size());
         (b + 1) * kFan <= static_cast<std::int64_t>(under.size()); ++b) {
      Pair p{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
      for (std::int64_t i = b * kFan; i < (b + 1) * kFan; ++i) {
        p.low = std::min(p.low, under[static_cast<std::size_t>(i)].low);
        p.high = std::max(p.high, under[static_cast<std::size_t>(i)].high);
      }
      here.push_back(p);
    }
  }
}

// Widens *low and *high by blocks [first, end) of a level without resetting them. Complete parent
// blocks in the middle are delegated upwards and the uncovered ends are scanned here. For blocks
// [5, 70), parents 1 to 3 stand for blocks 16 to 63, leaving 5 to 15 and 64 to 69. The end must
// not exceed the blocks stored at this level; Extend then guarantees that the parents exist.
void MinMaxSummary::Blocks(int level, std::int64_t first, std::int64_t end, float* low,
                           float* high) const {
  const std::vector<Pair>& blocks = levels_[static_cast<std::size_t>(level)];
  auto scan = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      *low = std::min(*low, blocks[static_cast<std::size_t>(i)].low);
      *high = std::max(*high, blocks[static_cast<std::size_t>(i)].high);
    }
  };
  const std::int64_t parentFirst = (first + kFan - 1) / kFan, parentEnd = end / kFan;
  if (static_cast<std::size_t>(level + 1) < levels_.size() && parentFirst < parentEnd) {
    scan(first, parentFirst * kFan);
    Blocks(level + 1, parentFirst, parentEnd, low, high);
    scan(parentEnd * kFan, end);
  } else {
    scan(first, end);
  }
}

// Reads loose samples at both ends and summarised blocks between. For [100, 1000), samples 100 to
// 127 and 960 to 999 are read directly and blocks 2 to 14 answer for the rest. On a false result
// *low and *high are left untouched.
bool MinMaxSummary::Range(const float* samples, std::int64_t first, std::int64_t end, float* low,
                          float* high) const {
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  auto raw = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      const float v = samples[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  };
  const std::int64_t blockFirst = (first + kLeaf - 1) / kLeaf;
  std::int64_t blockEnd = end / kLeaf;
  if (!levels_.empty()) {
    // Blocks not summarised yet are left to the direct read of the tail, so the answer is right
    // even when the summary covers less than `end`.
    blockEnd = std::min<std::int64_t>(blockEnd, static_cast<std::int64_t>(levels_[0].size()));
  }
  if (levels_.empty() || blockFirst >= blockEnd) {
    raw(first, end);
  } else {
    raw(first, blockFirst * kLeaf);
    Blocks(0, blockFirst, blockEnd, &lo, &hi);
    raw(blockEnd * kLeaf, end);
  }
  // The bounds are still inverted when the range was empty or held nothing but NaN.
  if (lo > hi) return false;
  *low = lo;
  *high = hi;
  return true;
}

// Counts reserved capacity, not just the pairs in use. Get relies on a cleared summary giving zero
// here.
std::size_t MinMaxSummary::Bytes() const {
  std::size_t bytes = 0;
  for (const auto& level : levels_) bytes += level.capacity() * sizeof(Pair);
  return bytes;
}

// ---- SampleSummaries ----------------------------------------------------------------------------

const MinMaxSummary& SampleSummaries::Get(const HostDataDocument& document, int channel,
                                          int record) {
  const HostDoc::DataDocument& d = document.Document();
  // A new key gets an entry with the version ~0 and nothing covered. Map nodes do not move when
  // others are added, so a returned summary reference survives later calls for other records.
  Entry& e = entries_[{channel, record}];
  const std::vector<float>& samples = d.Samples(record, channel);
  const auto n = static_cast<std::int64_t>(samples.size());
  const std::uint64_t version = d.DataVersion(record);
  if (e.version != version) {
    // A record being sampled only grows: its complete blocks stay. Anything else starts again.
    if (!(d.IsSampling(record) && n >= e.covered)) e.summary.Clear();
    e.version = version;
  }
  // The byte count matters when the data changed but its length did not: the summary was cleared
  // above while covered still equals n. Records shorter than one block hold no bytes and come
  // through here every time, at little cost.
  if (e.covered != n || e.summary.Bytes() == 0) {
    e.summary.Extend(samples.data(), n);
    e.covered = n;
  }
  return e.summary;
}

std::size_t SampleSummaries::Bytes() const {
  std::size_t bytes = 0;
  for (const auto& [key, e] : entries_) bytes += e.summary.Bytes();
  return bytes;
}

// ---- Point maps ---------------------------------------------------------------------------------

namespace {

// A map from pixel columns to points for one channel of one record, at a fixed ratio of numerator_
// / denominator_ samples per pixel. The start can move afterwards; the ratio and transform cannot.
class PointMap final : public HostObject<IHostPointMap> {
 public:
  PointMap(HostDataDocument* doc, int channel, int record, std::int64_t numerator,
           std::int64_t denominator, std::int64_t start, std::int64_t maxPosition,
           const GraphScaleTransform& transform)
      : doc_(doc),
        channel_(channel),
        record_(record),
        numerator_(numerator),
        denominator_(denominator),
        start_(start),
        maxPosition_(maxPosition),
        transform_(transform) {
    doc_->AddRef();
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IHostPointMap) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IHostPointMap*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT GetStart(std::int64_t* start) override {
    if (start == nullptr) return E_POINTER;
    *start = start_;
    return S_OK;
  }
  // The column just past the last is still accepted, and GetPoints then yields nothing. With 100
  // columns and the start at 90, a shift by 10 succeeds and one by 11 returns S_FALSE with the
  // start unchanged.
  HRESULT Shift(std::int64_t d) override {
    const std::int64_t moved = start_ + d;
    if (moved < 0 || moved > Columns()) return S_FALSE;
    start_ = moved;
    return S_OK;
  }
  // Columns count from the map's start. *covered tells how many columns were dealt with, including
  // those without points, and *points how many points were written, so a further call can go on at
  // column + *covered.
  HRESULT GetPoints(std::int64_t column, LONG columns, LONG maxPoints, POINT* buffer,
                    LONG* points, LONG* covered) override {
    if (buffer == nullptr || points == nullptr || covered == nullptr) return E_POINTER;
    *points = 0;
    *covered = 0;
    const std::vector<float>& samples = doc_->Document().Samples(record_, channel_);
    const std::int64_t n = Length();
    // Fetched once before the loop, because this call may extend or rebuild the summary.
    const MinMaxSummary& summary = doc_->Summaries().Get(*doc_, channel_, record_);
    const std::int64_t last = std::min(Columns(), maxPosition_);
    LONG got = 0, done = 0;
    for (; done < columns; ++done) {
      const std::int64_t p = start_ + column + done;
      if (p < 0 || p >= last) break;
      // A segment needs two free places. Stopping before the column is counted leaves it for the
      // next call instead of writing half a segment.
      if (got + 2 > maxPoints) break;
      const auto x = static_cast<LONG>(column + done);
      // At 5/2 samples per pixel, column 3 takes samples 7 to 9, since SampleAt gives 7 for column
      // 3 and 10 for column 4.
      if (numerator_ >= denominator_) {
        // Every sample the column covers, and the one before so that columns join.
        const std::int64_t first = SampleAt(p), end = std::min(SampleAt(p + 1), n);
        if (first >= n) break;
        float low = 0, high = 0;
        bool any = summary.Range(samples.data(), first, std::max(end, first + 1), &low, &high);
        // The sample before is tested for NaN because it becomes both bounds when the column has
        // no value of its own. Such a column goes without points only if that sample is NaN too.
        if (first > 0 && !std::isnan(samples[static_cast<std::size_t>(first - 1)])) {
          const float before = samples[static_cast<std::size_t>(first - 1)];
          low = any ? std::min(low, before) : before;
          high = any ? std::max(high, before) : before;
          any = true;
        }
        if (!any) continue;
        // Which of the two rows is higher on screen depends on the sign of the transform's scale,
        // hence the min and max. The added 1 keeps a flat column visible: rows 40 and 40 give 40
        // to 41.
        const LONG a = Row(low), b = Row(high);
        buffer[got++] = POINT{x, std::min(a, b)};
        buffer[got++] = POINT{x, std::max(a, b) + 1};
      } else {
        // Below one sample per pixel: the segment of the sample that starts in the column (or,
        // in the first column, covers it) to the next sample.
        const std::int64_t i = SampleAt(p);
        if (i >= n) break;
        // At 1/4 sample per pixel, sample 2 starts at column 8, so columns 9 to 11 add nothing. A
        // request beginning at column 10 still draws it, and with the map's start at 10 its first
        // point has x = -2.
        if (done != 0 && FirstColumn(i) != p) continue;
        const float v = samples[static_cast<std::size_t>(i)];
        if (std::isnan(v)) continue;
        const POINT from{static_cast<LONG>(FirstColumn(i) - start_), Row(v)};
        // This one-pixel end stands when there is no next sample or the next one is NaN.
        POINT to{from.x, from.y + 1};
        if (i + 1 < n && !std::isnan(samples[static_cast<std::size_t>(i + 1)])) {
          to = POINT{static_cast<LONG>(FirstColumn(i + 1) - start_),
                     Row(samples[static_cast<std::size_t>(i + 1)])};
        }
        buffer[got++] = from;
        buffer[got++] = to;
      }
    }
    *points = got;
    *covered = done;
    return S_OK;
  }

 private:
  ~PointMap() override { doc_->Release(); }

  std::int64_t Length() const {
    // A record being sampled shows the samples available so far.
    const HostDoc::DataDocument& d = doc_->Document();
    const auto stored = static_cast<std::int64_t>(d.Samples(record_, channel_).size());
    return d.IsSampling(record_) ? std::min<std::int64_t>(stored, d.Available(record_)) : stored;
  }
  // The columns of the record: ceil(length / R).
  std::int64_t Columns() const {
    // The product is formed in 128 bits because length times denominator may exceed 64. 1001
    // samples at 10/1 give 101 columns, the last one partly filled.
    const __int128 scaled = static_cast<__int128>(Length()) * denominator_;
    return static_cast<std::int64_t>((scaled + numerator_ - 1) / numerator_);
  }
  // Rounds down where FirstColumn rounds up, so at ratios up to one sample per pixel
  // SampleAt(FirstColumn(i)) is i again.
  std::int64_t SampleAt(std::int64_t column) const {
    return static_cast<std::int64_t>(static_cast<__int128>(column) * numerator_ / denominator_);
  }
  // The first column of a sample: ceil(i / R).
  std::int64_t FirstColumn(std::int64_t sample) const {
    const __int128 scaled = static_cast<__int128>(sample) * denominator_;
    return static_cast<std::int64_t>((scaled + numerator_ - 1) / numerator_);
  }
  // The clamp keeps the conversion to LONG within range, infinities included. A NaN would pass
  // through it, so GetPoints filters NaN out first. Halves round upwards: 2.5 gives 3 and -2.5
  // gives -2.
  LONG Row(float value) const {
    const double y = (static_cast<double>(value) + transform_.offset) * transform_.scale;
    return static_cast<LONG>(std::floor(std::clamp(y, -1.0e7, 1.0e7) + 0.5));
  }

  HostDataDocument* doc_;
  int channel_, record_;
  std::int64_t numerator_, denominator_;
  std::int64_t start_;
  std::int64_t maxPosition_;
  GraphScaleTransform transform_;
};

// ---- Event iterators ----------------------------------------------------------------------------

class EventIterator final : public HostObject<IHostEventIterator> {
 public:
  // Takes over the reference to `events`; the destructor releases it. A reported event size
  // replaces the default stride only if it is at least that of HostDrawEvent, so each slot has
  // room for one.
  EventIterator(IEnumEventEx* events, LONG colourId) : events_(events), colourId_(colourId) {
    LONG size = 0;
    if (SUCCEEDED(events_->GetEventSize(&size)) && size >= static_cast<LONG>(sizeof(HostDrawEvent))) {
      size_ = size;
    }
    buffer_.resize(static_cast<std::size_t>(size_) * kBlockEvents);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IHostEventIterator) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IHostEventIterator*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT GetColourId(LONG* id) override {
    if (id == nullptr) return E_POINTER;
    *id = colourId_;
    return S_OK;
  }
  // Clamping comes before the narrowing to LONG. Since ended_ is set anew either way, an exhausted
  // iterator can be used again after a successful seek; a failing Find counts as no events.
  HRESULT Seek(std::int64_t start) override {
    const auto tick = static_cast<LONG>(std::clamp<std::int64_t>(start, 0, kRecordEndOffset - 1));
    ended_ = events_->Find(0, tick, 0, kRecordEndOffset) != S_OK;
    return ended_ ? S_FALSE : S_OK;
  }
  // The events lie in the iterator's own buffer and are overwritten by the next call.
  HRESULT NextBlock(const BYTE** events, LONG* count, LONG* stride) override {
    if (events == nullptr || count == nullptr || stride == nullptr) return E_POINTER;
    *events = buffer_.data();
    *count = 0;
    *stride = size_;
    if (ended_) return S_FALSE;
    LONG got = 0, next = 0;
    const HRESULT hr = events_->Next(static_cast<LONG>(buffer_.size()), kRecordEndOffset,
                                     buffer_.data(), &got, &next);
    if (FAILED(hr)) return hr;
    // S_FALSE marks the last block, whose events are still handed out; the call after it stops at
    // the ended_ test.
    if (hr == S_FALSE) ended_ = true;
    *count = got;
    return got > 0 ? S_OK : S_FALSE;
  }

 private:
  static constexpr LONG kBlockEvents = 64;
  ~EventIterator() override { events_->Release(); }
  IEnumEventEx* events_;
  LONG colourId_;
  LONG size_ = static_cast<LONG>(sizeof(HostDrawEvent));
  std::vector<BYTE> buffer_;
  bool ended_ = false;
};

}  // namespace

// The ratio is not checked here: both parts must be above zero, because the column arithmetic
// divides by each. The document must not be null.
IHostPointMap* CreatePointMap(HostDataDocument* document, int channel, int record,
                              std::int64_t numerator, std::int64_t denominator, std::int64_t start,
                              std::int64_t maxPosition, const GraphScaleTransform& transform) {
  return new PointMap(document, channel, record, numerator, denominator, start, maxPosition,
                      transform);
}

// The start is handed to OpenEvents, so the new iterator can be read without a Seek.
HRESULT CreateEventIterator(HostDataDocument* document, LONG typeId, DWORD typeTag, int record,
                            std::int64_t start, IHostEventIterator** iterator) {
  if (iterator == nullptr) return E_POINTER;
  *iterator = nullptr;
  HostPosition from;
  from.offset = static_cast<LONG>(std::clamp<std::int64_t>(start, 0, kRecordEndOffset - 1));
  from.block = record;
  IUnknown* opened = nullptr;
  HRESULT hr = document->OpenEvents(0x80000000u, typeId, typeTag, kCalcKindEvents, from,
                                    kRecordEndOffset, 0, &opened);
  if (FAILED(hr) || opened == nullptr) return FAILED(hr) ? hr : E_FAIL;
  IEnumEventEx* events = nullptr;
  hr = opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
  // The reference gained from QueryInterface keeps the enumerator alive and passes to the iterator
  // below.
  opened->Release();
  if (FAILED(hr) || events == nullptr) return E_NOINTERFACE;
  *iterator = new EventIterator(events, document->EventColourId(typeId));
  return S_OK;
}

}  // namespace Kiv
