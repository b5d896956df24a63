/*
 * Maps positions along an axis to records and to offsets within their data, where a gap precedes
 * the data. LayOut describes the whole area as a single record starting at 0, and the data length
 * is asked of the row source whenever it is needed. Setters that affect the layout store their
 * value and raise dirty_; position queries call RebuildIfDirty first, so several changes cost one
 * new layout. BeginWalk and EndWalk switch what GetWalkPosition reports.
 */
#include "tableview/record_pixmap.h"

#include <algorithm>

TVF_PixMap::TVF_PixMap(IUnknown* rowSource, std::int32_t rowOffset, std::int32_t columnOffset,
                       std::uint32_t area)
    : rowOffset_(rowOffset), columnOffset_(columnOffset), area_(area) {
  if (rowSource != nullptr) {
    // A successful QueryInterface hands over a counted reference, which the destructor releases.
    rowSource->QueryInterface(IID_ITableStoredRowInfo, reinterpret_cast<void**>(&rows_));
  }
}

TVF_PixMap::~TVF_PixMap() {
  if (rows_ != nullptr) rows_->Release();
}

std::int64_t TVF_PixMap::DataLength() const {
  LONG count = 0;
  // A missing row source or a failed call counts as zero stored rows. The offset is subtracted
  // afterwards: 10 stored rows with an offset of 2 give 8.
  if (rows_ == nullptr || FAILED(rows_->GetStoredRowCount(area_, &count))) count = 0;
  return static_cast<std::int64_t>(count) - rowOffset_;
}

void TVF_PixMap::LayOut() {
  // The table is one record: all stored rows of the area.
  starts_.clear();
  starts_.push_back(0);
  axisEnd_ = DataLength() + firstGap_;
  dirty_ = 0;
}

void TVF_PixMap::RebuildIfDirty() {
  if (dirty_ != 0) LayOut();
}

std::int32_t TVF_PixMap::FindRecord(std::int64_t position) {
  RebuildIfDirty();
  if (position < 0 || starts_.empty()) return 0;
  // Finds the first start beyond the position; the record before it is the one wanted. With starts
  // 0 and 100, position 99 gives record 0 and position 100 gives record 1.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
  return static_cast<std::int32_t>(it - starts_.begin()) - 1;
}

std::int64_t TVF_PixMap::RecordEnd(std::int32_t record) const {
  const auto r = static_cast<std::size_t>(record);
  // A record ends where the next one starts. The last has no successor, so its end is worked out
  // from its start, length and gap.
  if (r + 1 < starts_.size()) return starts_[r + 1];
  // The data length is taken as an unsigned 32-bit count.
  return starts_[r] + static_cast<std::uint32_t>(DataLength()) + GapOf(record);
}

HRESULT TVF_PixMap::Reset(std::int32_t value) {
  mode_ = value;
  dirty_ = 1;
  return S_OK;
}

HRESULT TVF_PixMap::MarkDirty() {
  dirty_ = 1;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::SetParameter(std::int32_t kind, std::int32_t value) {
  dirty_ = 1;
  switch (kind) {
    case kPixMapFirstGap: firstGap_ = value; return S_OK;
    case kPixMapLaterGap: laterGap_ = value; return S_OK;
    case kPixMapThird: third_ = value; return S_OK;
    default: return E_INVALIDARG;
  }
}

HRESULT TVF_PixMap::SetScale(const Qor::Rational* scale) {
  if (scale == nullptr) return E_POINTER;
  numerator_ = scale->numerator;
  denominator_ = scale->denominator;
  scale_ = static_cast<double>(numerator_) / static_cast<double>(denominator_);
  dirty_ = 1;
  return S_OK;
}

HRESULT TVF_PixMap::GetScale(Qor::Rational* scale) {
  if (scale == nullptr) return E_POINTER;
  // Hands back the stored pair rather than the quotient, so the fraction given to SetScale returns
  // exact and unreduced.
  scale->numerator = numerator_;
  scale->denominator = denominator_;
  return S_OK;
}

HRESULT TVF_PixMap::Reserved11() {
  dirty_ = 1;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::Reserved12() {
  dirty_ = 1;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::Rebuild() {
  LayOut();
  return S_OK;
}

HRESULT TVF_PixMap::BeginWalk() {
  RebuildIfDirty();
  walking_ = 1;
  walkIndex_ = 0;
  // GetWalkPosition indexes starts_ during a walk without checking its size, so at least one entry
  // must exist.
  if (starts_.empty()) starts_.push_back(0);
  return S_OK;
}

HRESULT TVF_PixMap::EndWalk() {
  walking_ = 0;
  return S_OK;
}

HRESULT TVF_PixMap::GetWalkPosition(std::int32_t, std::int64_t* position) {
  if (position == nullptr) return E_POINTER;
  RebuildIfDirty();
  if (walking_ != 0) {
    *position = starts_[static_cast<std::size_t>(walkIndex_)] + GapOf(walkIndex_);
    return S_OK;
  }
  // Where the data of a further record would begin.
  const auto last = static_cast<std::int32_t>(starts_.size()) - 1;
  // Outside a walk the result is S_FALSE with a computed position: one record at 0 with 8 rows, a
  // first gap of 2 and a later gap of 3 gives 0 + 8 + 2 + 3 = 13.
  const std::int64_t gapOfLast = starts_.size() == 1 ? firstGap_ : laterGap_;
  const std::int64_t nextGap = !starts_.empty() ? laterGap_ : firstGap_;
  *position = (last >= 0 ? starts_[static_cast<std::size_t>(last)] : 0) + DataLength() +
              gapOfLast + nextGap;
  return S_FALSE;
}

HRESULT TVF_PixMap::GetExtent(std::int64_t* extent) {
  if (extent == nullptr) return E_POINTER;
  RebuildIfDirty();
  *extent = starts_.empty() ? 0 : starts_.back() + GapOf(static_cast<std::int32_t>(starts_.size()) - 1) +
                                      DataLength();
  return S_OK;
}

HRESULT TVF_PixMap::GetRecordCount(std::int32_t* count) {
  if (count == nullptr) return E_POINTER;
  RebuildIfDirty();
  *count = static_cast<std::int32_t>(starts_.size());
  return S_OK;
}

HRESULT TVF_PixMap::Locate(std::int64_t position, PixMapPlace* place, std::int64_t* recordEnd) {
  RebuildIfDirty();
  const std::int32_t record = FindRecord(position);
  // Offsets count from the first data position, so a position inside the gap gives a negative one:
  // with start 0 and a gap of 2, position 1 gives -1 and position 5 gives 3.
  const std::int64_t offset = position - starts_[static_cast<std::size_t>(record)] - GapOf(record);
  const std::int64_t end = RecordEnd(record);
  if (place != nullptr) *place = {offset, record};
  if (recordEnd != nullptr) *recordEnd = end;
  // S_FALSE marks a position outside the record, but both outputs have been filled by then.
  return position < 0 || position >= end ? S_FALSE : S_OK;
}

HRESULT TVF_PixMap::GetRecordRange(std::int32_t record, std::int64_t* first, std::int64_t* end) {
  RebuildIfDirty();
  if (record < 0 || record >= static_cast<std::int32_t>(starts_.size())) {
    if (first != nullptr) *first = kPixMapNoPosition;
    if (end != nullptr) *end = kPixMapNoPosition;
    return S_FALSE;
  }
  if (first != nullptr) *first = -GapOf(record);
  if (end != nullptr) *end = RecordEnd(record);
  return S_OK;
}

HRESULT TVF_PixMap::LocateNearest(std::int32_t rule, std::int64_t position, std::int64_t* offsetOut,
                                  PixMapPlace32* place) {
  RebuildIfDirty();
  const std::int32_t record = FindRecord(position);
  const std::int64_t gap = GapOf(record);
  const std::int64_t offset = position - starts_[static_cast<std::size_t>(record)] - gap;
  // The caller gets the offset before snapping, so it can be negative while place holds the
  // snapped one.
  if (offsetOut != nullptr) *offsetOut = offset;
  PixMapPlace32 pair{0, record};
  if (offset >= 0) {
    pair.offset = static_cast<std::int32_t>(offset);
    if (place != nullptr) *place = pair;
    return S_OK;
  }
  // In the record's gap: snap to this record's first data position or to the previous record's
  // last.
  const bool snapHere =
      record == 0 || (rule == 0 && offset + gap / 2 >= 0) || (rule != 0 && rule != 1);
  // Rule 0 picks the nearer side: with a gap of 4, offset -2 stays with this record and -3 goes to
  // the previous one. Rule 1 goes back whenever a previous record exists; other rules stay here.
  if (snapHere) {
    if (place != nullptr) *place = pair;
    return S_OK;
  }
  // The last data position comes from the stored row count. Without a row source the count stays
  // 0, so place receives offset -1 along with E_FAIL.
  LONG count = 0;
  const HRESULT hr = rows_ != nullptr ? rows_->GetStoredRowCount(area_, &count) : E_FAIL;
  pair = {static_cast<std::int32_t>(count - 1), record - 1};
  if (place != nullptr) *place = pair;
  return hr;
}
