/*
 * Lays a document's records out on one axis of pixel positions, with a gap between neighbours, and
 * converts between positions, records, samples and times. A record view answers several interfaces
 * from the same ratio and the same cached layout. Setting the ratio merely stores it; the next
 * lookup notices the difference, or a new layout version of the document, and places the records
 * again. Sampling notifications set change flags that are polled and then acknowledged. The data
 * source creates these views and passes sinks on to the document's online source.
 */
#include "host/trace_record_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "host/trace_point_map.h"
#include "hostclient/record_pixmap_interfaces.h"
#include "platform/com/com_object.h"

namespace Kiv {
namespace {

template <class I>
HRESULT Give(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

// Holds the document for its whole life and keeps a ratio, change flags and layout of its own, so
// two views of one document can differ in scale.
class RecordView final
    : public HostObject<IHostRecordView, IHostTraceRecordData, IRecordDataPixMap,
                        IHostRecordService, IHostRecordPointMaps> {
 public:
  explicit RecordView(HostDataDocument* doc) : doc_(doc) { doc_->AddRef(); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through one fixed base, so that comparing IUnknown pointers identifies
    // the object, as COM requires.
    if (iid == IID_IUnknown || iid == IID_IHostRecordView) return Give<IHostRecordView>(this, out);
    if (iid == IID_IHostTraceRecordData) return Give<IHostTraceRecordData>(this, out);
    if (iid == IID_IRecordDataPixMap) return Give<IRecordDataPixMap>(this, out);
    if (iid == IID_IHostRecordService) return Give<IHostRecordService>(this, out);
    if (iid == IID_IHostRecordPointMaps) return Give<IHostRecordPointMaps>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // ---- IHostRecordView
  HRESULT SetRatio(const Qor::Rational* ratio, DWORD) override {
    if (ratio == nullptr) return E_POINTER;
    // Both parts are used as divisors, the numerator in Pixels and the denominator in
    // GetTimePerPosition, so zero must not get in. Negative parts would break the upward rounding
    // and the ascending order of the record ends.
    if (ratio->numerator <= 0 || ratio->denominator <= 0) return E_INVALIDARG;
    ratio_ = *ratio;
    return S_OK;
  }
  HRESULT GetRatio(Qor::Rational* ratio) override {
    if (ratio == nullptr) return E_POINTER;
    *ratio = ratio_;
    return S_OK;
  }
  HRESULT GetEnd(std::int64_t* end) override {
    if (end == nullptr) return E_POINTER;
    // The last record's end is the end of the axis, as no gap follows it.
    const int n = Records();
    *end = n == 0 ? 0 : End(n - 1);
    return S_OK;
  }
  HRESULT PositionToRecord(std::int64_t position, RecordOffset* at,
                           std::int64_t* recordEnd) override {
    // The first record that ends at or after the position; a position before its start lies in
    // the gap in front of it and takes the nearer edge: the end of the record before (on a tie)
    // or the start of this one.
    const Layout& layout = Places();
    if (position < 0) return S_FALSE;
    // The search relies on ends being in ascending order. An end position counts as part of its
    // own record here, while Locate assigns it to the next one. Without records, or past the last
    // end, nothing is found.
    const auto it = std::lower_bound(layout.ends.begin(), layout.ends.end(), position);
    if (it == layout.ends.end()) return S_FALSE;
    auto r = static_cast<std::size_t>(it - layout.ends.begin());
    std::int64_t offset = position - layout.starts[r];
    if (offset < 0) {  // r > 0: the first record starts at 0
      // If one record ends at 100 and the next starts at 120, position 110 is 10 from both and
      // goes to the earlier record's end; 111 goes to offset 0 of the later one.
      if (position - layout.ends[r - 1] <= -offset) {
        --r;
        offset = layout.ends[r] - layout.starts[r];
      } else {
        offset = 0;
      }
    }
    if (at != nullptr) *at = {offset, static_cast<std::int32_t>(r)};
    // This is a position on the axis, unlike the offset, which counts from the record's start.
    if (recordEnd != nullptr) *recordEnd = layout.ends[r];
    return S_OK;
  }
  // The offset is added as given, so one outside the record yields a position in a gap or beyond
  // the data.
  HRESULT RecordToPosition(RecordOffset at, std::int64_t* position) override {
    if (position == nullptr) return E_POINTER;
    if (at.record < 0 || at.record >= Records()) return E_INVALIDARG;
    *position = Start(at.record) + at.offset;
    return S_OK;
  }
  HRESULT NextRecord(std::int32_t record, RecordOffset* start, std::int64_t* end) override {
    // A record of -1 asks for the first one, so a walk can begin without a special case. The last
    // record, or an empty document, gives S_FALSE.
    if (record + 1 >= Records() || record < -1) return S_FALSE;
    if (start != nullptr) *start = {0, record + 1};
    if (end != nullptr) *end = End(record + 1);
    return S_OK;
  }
  // Keeps the fraction: sample 25 at 10/1 lies 2.5 positions after the record's start. The sample
  // number itself is not checked against the record's length.
  HRESULT SampleToPosition(std::int32_t record, std::int64_t sample, double* position) override {
    if (position == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    *position = static_cast<double>(Start(record)) +
                static_cast<double>(sample) * static_cast<double>(ratio_.denominator) /
                    static_cast<double>(ratio_.numerator);
    return S_OK;
  }
  // The sample interval times the samples per position; it is the same for every record, so the
  // record argument goes unused.
  HRESULT GetTimePerPosition(std::int32_t, double* seconds) override {
    if (seconds == nullptr) return E_POINTER;
    *seconds = doc_->Document().SampleInterval() * static_cast<double>(ratio_.numerator) /
               static_cast<double>(ratio_.denominator);
    return S_OK;
  }
  // Goes through PositionToRecord, so a position in a gap yields a sample at the nearer record
  // edge. GetValueAt has to rule out gaps itself for that reason.
  HRESULT PositionToSample(std::int64_t position, RecordSample* at) override {
    RecordOffset place;
    std::int64_t end = 0;
    if (PositionToRecord(position, &place, &end) != S_OK) return S_FALSE;
    const std::int64_t length = Length(place.record);
    if (length == 0) return S_FALSE;
    const __int128 sample = static_cast<__int128>(place.offset) * ratio_.numerator /
                            ratio_.denominator;
    if (at != nullptr) {
      at->record = place.record;
      // The end position counts as inside the record but maps past its data: 1001 samples at 10/1
      // end at offset 101, which gives 1010 and is held to sample 1000.
      at->sample = std::min<std::int64_t>(static_cast<std::int64_t>(sample), length - 1);
    }
    return S_OK;
  }
  // Like SampleToPosition but cut to a whole position: sample 25 at 10/1 gives 2. The product is
  // formed in 128 bits before the division.
  HRESULT CommentPosition(std::int32_t record, std::int64_t sample,
                          std::int64_t* position) override {
    if (position == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    *position = Start(record) + static_cast<std::int64_t>(static_cast<__int128>(sample) *
                                                          ratio_.denominator / ratio_.numerator);
    return S_OK;
  }
  // Reading leaves the flags set; they go away through AcknowledgeChanges, which clears just the
  // bits it is given, so a kind of change not yet handled stays pending.
  HRESULT PollChanges(DWORD* flags) override {
    if (flags == nullptr) return E_POINTER;
    *flags = changes_;
    return S_OK;
  }
  HRESULT AcknowledgeChanges(DWORD flags) override {
    changes_ &= ~flags;
    return S_OK;
  }
  HRESULT GetRecordData(IHostTraceRecordData** data) override {
    if (data == nullptr) return E_POINTER;
    AddRef();
    *data = this;
    return S_OK;
  }
  HRESULT Retarget(DWORD, IUnknown*) override { return S_OK; }
  // The notifications from here on need not touch the layout, because Places compares the
  // document's layout version by itself.
  HRESULT OnSamplingStart(LONG) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }
  HRESULT OnRecordStart(std::int32_t, double, SHORT) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }
  HRESULT OnNewData(DWORD, std::int32_t, std::int64_t* end) override {
    // The flag is set before GetEnd checks its argument, so the change is noted even when the call
    // returns E_POINTER.
    changes_ |= kViewChangedNewData;
    return GetEnd(end);
  }
  HRESULT OnRecordEnd(std::int32_t, LONG) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }
  HRESULT OnSamplingStop(SHORT) override { return S_OK; }
  HRESULT OnDataDiscarded(std::int32_t) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }

  // ---- IRecordDataPixMap: the view's axis, each record preceded by its gap (none before the
  // first), so a position in a gap belongs to the record after it with a negative offset.
  HRESULT Reset(std::int32_t) override { return S_OK; }
  HRESULT MarkDirty() override { return S_OK; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  // Values are stored for GetParameter to return and have no effect on the axis or the layout.
  HRESULT SetParameter(std::int32_t kind, std::int32_t value) override {
    parameters_[kind] = value;
    return S_OK;
  }
  HRESULT GetParameter(std::int32_t kind, std::int32_t* value) override {
    if (value == nullptr) return E_POINTER;
    const auto it = parameters_.find(kind);
    if (it == parameters_.end()) return S_FALSE;
    *value = it->second;
    return S_OK;
  }
  // Scale and ratio are the same value seen through two interfaces; changing either moves every
  // record after the first on the next lookup.
  HRESULT SetScale(const Qor::Rational* scale) override { return SetRatio(scale, 0); }
  HRESULT GetScale(Qor::Rational* scale) override { return GetRatio(scale); }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Rebuild() override { return S_OK; }
  HRESULT BeginWalk() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT EndWalk() override { return E_NOTIMPL; }
  HRESULT GetWalkPosition(std::int32_t, std::int64_t*) override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT GetExtent(std::int64_t* extent) override { return GetEnd(extent); }
  HRESULT GetRecordCount(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = Records();
    return S_OK;
  }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  // Fills its results even when it returns S_FALSE for a position outside the data, as long as
  // there is a record: a negative position gives record 0 with a negative offset, one past the end
  // gives the last record with an offset beyond it.
  HRESULT Locate(std::int64_t position, PixMapPlace* place, std::int64_t* recordEnd) override {
    const int n = Records();
    if (n == 0) return S_FALSE;
    // The first record that ends after the position, or the last.
    const Layout& layout = Places();
    // Leaving the last end out of the search makes the last record the fallback. It also needs the
    // test for no records above, since end() - 1 is invalid on an empty vector. With an end at 100
    // and the next start at 120, position 100 gives the later record at offset -20.
    const auto it = std::upper_bound(layout.ends.begin(), layout.ends.end() - 1, position);
    const int r = static_cast<int>(it - layout.ends.begin());
    if (place != nullptr) *place = {position - Start(r), r};
    if (recordEnd != nullptr) *recordEnd = End(r);
    return position < 0 || position >= End(r) ? S_FALSE : S_OK;
  }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT GetRecordRange(std::int32_t record, std::int64_t* first, std::int64_t* end) override {
    if (record < 0 || record >= Records()) {
      if (first != nullptr) *first = kPixMapNoPosition;
      if (end != nullptr) *end = kPixMapNoPosition;
      return S_FALSE;
    }
    if (first != nullptr) *first = record == 0 ? 0 : -kRecordGapPixels;
    if (end != nullptr) *end = End(record);
    return S_OK;
  }
  // Locate's result is ignored so that positions outside the data still get a record. *offset
  // receives the raw offset, while *place is held to the record's pixels: an offset of -20 becomes
  // 0 there.
  HRESULT LocateNearest(std::int32_t, std::int64_t position, std::int64_t* offset,
                        PixMapPlace32* place) override {
    PixMapPlace at;
    Locate(position, &at, nullptr);
    if (offset != nullptr) *offset = at.offset;
    if (place != nullptr) {
      *place = {static_cast<std::int32_t>(std::clamp<std::int64_t>(at.offset, 0, Pixels(at.record))),
                at.record};
    }
    return Records() > 0 ? S_OK : S_FALSE;
  }
  HRESULT GetRecordStart(std::int32_t record, std::int64_t* position) override {
    if (position == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return S_FALSE;
    *position = Start(record);
    return S_OK;
  }
  HRESULT SampleToX(std::int32_t record, std::int64_t sample, double* x) override {
    return SampleToPosition(record, sample, x);
  }
  HRESULT GetSecondsPerPixel(std::int32_t record, double* seconds) override {
    return GetTimePerPosition(record, seconds);
  }
  HRESULT GetRecordTimes(std::int32_t record, double* sinceFirst, double* timeOfDay,
                         double* dateOffset) override {
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    // Records follow one another without pauses; the recording starts at midnight.
    const double t = static_cast<double>(Places().samplesBefore[static_cast<std::size_t>(record)]) *
                     doc_->Document().SampleInterval();
    if (sinceFirst != nullptr) *sinceFirst = t;
    if (timeOfDay != nullptr) *timeOfDay = t;
    if (dateOffset != nullptr) *dateOffset = 0.0;
    return S_OK;
  }
  // Returns a fraction rather than a quotient. The denominator is at least 1, so an empty document
  // gives 0/1 and dividing is still possible.
  HRESULT GetSizeAnswers(std::int64_t* numerator, std::int64_t* denominator) override {
    if (numerator == nullptr || denominator == nullptr) return E_POINTER;
    // The positions of the data over the number of records: the pixels of an average record.
    GetEnd(numerator);
    *denominator = std::max(Records(), 1);
    return S_OK;
  }
  HRESULT GetRecordService(IUnknown** service) override {
    if (service == nullptr) return E_POINTER;
    return Give<IHostRecordService>(this, reinterpret_cast<void**>(service));
  }
  HRESULT Reserved32() override { return S_OK; }
  HRESULT Reserved33() override { return S_OK; }
  HRESULT Reserved34() override { return S_OK; }
  // The block is a member of the view, not a copy: the next call overwrites it, and it must not be
  // used after the view is gone.
  HRESULT GetSegmentData(std::int32_t record, std::int64_t position, void** block,
                         std::int64_t* firstSample, std::int64_t* lastSample) override {
    if (block == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    const double perPosition =
        static_cast<double>(ratio_.numerator) / static_cast<double>(ratio_.denominator);
    // A position in the gap before the record counts as its start. One past the end makes
    // firstSample equal the record's length, and so equal lastSample, which means an empty range.
    const std::int64_t offset = std::max<std::int64_t>(position - Start(record), 0);
    segment_.record = record;
    segment_.samplesPerPosition = perPosition;
    segment_.firstSample = std::min<std::int64_t>(
        static_cast<std::int64_t>(static_cast<double>(offset) * perPosition), Length(record));
    // This is one past the last sample, not its index.
    segment_.lastSample = Length(record);
    *block = &segment_;
    if (firstSample != nullptr) *firstSample = segment_.firstSample;
    if (lastSample != nullptr) *lastSample = segment_.lastSample;
    return S_OK;
  }
  HRESULT Reserved36() override { return E_NOTIMPL; }
  HRESULT Reserved37() override { return E_NOTIMPL; }
  HRESULT Reserved38() override { return E_NOTIMPL; }
  HRESULT Reserved39() override { return E_NOTIMPL; }
  HRESULT Reserved40() override { return E_NOTIMPL; }
  HRESULT Reserved41() override { return E_NOTIMPL; }

  // ---- IHostRecordService
  HRESULT HasData(std::uint64_t channelRef, std::int32_t record) override {
    // The low 32 bits of the reference hold the channel number; the rest is ignored here.
    const auto channel = static_cast<LONG>(channelRef & 0xFFFFFFFFu);
    if (!doc_->ValidChannel(channel) || !doc_->ValidRecord(record)) return S_FALSE;
    return doc_->Document().Samples(record, channel).empty() ? S_FALSE : S_OK;
  }
  HRESULT GetRecordStartChannels(std::int32_t record, ULONGLONG* channels) override {
    if (channels == nullptr) return E_POINTER;
    if (!doc_->ValidRecord(record)) return E_INVALIDARG;
    // A channel is flagged where its unit conversion differs from the record before.
    ULONGLONG set = 0;
    // Record 0 has nothing before it, so its mask stays empty. The limit of 64 matches the bits of
    // the mask and keeps the shift defined.
    for (int c = 0; record > 0 && c < doc_->Document().ChannelCount() && c < 64; ++c) {
      HostDataDocument::Conversion before, now;
      const bool a = doc_->ConversionAt(c, record - 1, &before) && before.set;
      const bool b = doc_->ConversionAt(c, record, &now) && now.set;
      // Flags a channel when just one of the two records has a conversion set, or when both do and
      // the scale or offset differs. A change of the display unit alone is not noticed.
      if (a != b || (a && (before.scale != now.scale || before.offset != now.offset))) {
        set |= 1ull << c;
      }
    }
    *channels = set;
    return S_OK;
  }
  // Reads every sample of records first to last, both included, so the cost grows with the data.
  // Values are the stored ones, without unit conversion.
  HRESULT GetDataRange(std::uint64_t channelRef, std::int32_t first, std::int32_t last,
                       GraphScaleRange* range) override {
    if (range == nullptr) return E_POINTER;
    const auto channel = static_cast<LONG>(channelRef & 0xFFFFFFFFu);
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    for (std::int32_t r = std::max(first, 0); r <= last && r < Records(); ++r) {
      for (float v : doc_->Document().Samples(r, channel)) {
        // The running bound must stay the first argument: std::max and std::min return it when the
        // comparison with a NaN fails, so NaN samples are passed over.
        high = std::max(high, static_cast<double>(v));
        low = std::min(low, static_cast<double>(v));
      }
    }
    // The bounds are still inverted if no record in the span had a number; *range is then left
    // unchanged.
    if (high < low) return S_FALSE;
    *range = {high, low};
    return S_OK;
  }

  HRESULT GetValueAt(std::uint64_t channelRef, DWORD flags, std::int64_t position,
                     double* value) override {
    if (value == nullptr) return E_POINTER;
    const auto channel = static_cast<LONG>(channelRef & 0xFFFFFFFFu);
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    // Noted before the position is looked up, so the request is remembered even when there turns
    // out to be no value. An invalid channel leaves the previous one in place.
    lastRequest_ = {channelRef, flags};
    // A position in a gap between records shows no value, though it maps to a record's edge.
    RecordOffset place;
    std::int64_t recordEnd = 0;
    // PositionToRecord moves a gap position to a record's edge, so converting the answer back
    // gives a different position. If 110 was moved to an end at 100, the mismatch reveals the gap.
    if (PositionToRecord(position, &place, &recordEnd) != S_OK ||
        position != Start(place.record) + place.offset)
      return S_FALSE;
    RecordSample at{};
    if (PositionToSample(position, &at) != S_OK) return S_FALSE;
    const std::vector<float>& samples = doc_->Document().Samples(at.record, channel);
    // The sample was limited by the record's length, but the channel may hold fewer samples than
    // that.
    if (at.sample < 0 || static_cast<std::size_t>(at.sample) >= samples.size()) return S_FALSE;
    *value = samples[static_cast<std::size_t>(at.sample)];
    return S_OK;
  }
  HRESULT RequestData(std::uint64_t channelRef, DWORD flags) override {
    const auto channel = static_cast<LONG>(channelRef & 0xFFFFFFFFu);
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    lastRequest_ = {channelRef, flags};
    // Every record is in memory: the data is at hand when the channel has any.
    for (int r = 0; r < Records(); ++r)
      if (!doc_->Document().Samples(r, channel).empty()) return S_OK;
    return S_FALSE;
  }
  const RecordServiceRequest& LastRequest() const { return lastRequest_; }

  // ---- IHostRecordPointMaps: maps at the view's ratio; the channel and event source are the
  // low half of their references (an event source's high half is its type tag).
  HRESULT BuildPointMap(std::uint64_t channelRef, DWORD, std::int32_t block, std::int64_t start,
                        std::int64_t maxPosition, const GraphScaleTransform* transform, SHORT,
                        IHostPointMap** map) override {
    if (map == nullptr) return E_POINTER;
    *map = nullptr;
    const auto channel = static_cast<LONG>(channelRef & 0xFFFFFFFFu);
    // A start beyond the record's last column is accepted; GetPoints then gives no points. The map
    // copies the ratio, so a later SetRatio does not reach maps already built.
    if (!doc_->ValidChannel(channel) || !doc_->ValidRecord(block) || start < 0) {
      return E_INVALIDARG;
    }
    *map = CreatePointMap(doc_, channel, block, ratio_.numerator, ratio_.denominator, start,
                          maxPosition, transform != nullptr ? *transform : GraphScaleTransform{1, 0});
    return S_OK;
  }
  // A reference of 0x0000000500000002 means type id 2 with tag 5. The type is not checked here,
  // just the record; failures to open it come back from CreateEventIterator.
  HRESULT OpenEventIterator(std::uint64_t sourceRef, DWORD, std::int32_t block,
                            std::int64_t start, std::int64_t,
                            IHostEventIterator** iterator) override {
    if (iterator == nullptr) return E_POINTER;
    *iterator = nullptr;
    if (!doc_->ValidRecord(block)) return E_INVALIDARG;
    return CreateEventIterator(doc_, static_cast<LONG>(sourceRef & 0xFFFFFFFFu),
                               static_cast<DWORD>(sourceRef >> 32), block, start, iterator);
  }

  // ---- IHostTraceRecordData
  HRESULT GetChannelTitle(LONG channel, BSTR* title) override {
    if (title == nullptr) return E_POINTER;
    *title = nullptr;
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    const std::u16string& text = doc_->Document().Channel(channel).title;
    *title = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
  // The string is allocated even when the text is empty and S_FALSE is returned, so it has to be
  // freed in that case too.
  HRESULT GetChannelUnits(std::int32_t record, LONG channel, BSTR* units) override {
    if (units == nullptr) return E_POINTER;
    *units = nullptr;
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    std::u16string text;
    // This special record number asks for the unit the channel was recorded in, without regard to
    // any record's conversion.
    if (record == kAnyRecordUnits) {
      text = HostUnitText(SplitRecordedUnit(doc_->Document().Channel(channel).unit));
    } else {
      if (!doc_->ValidRecord(record)) return E_INVALIDARG;
      // The units shown in the record: its conversion's display unit with its prefix.
      HostDataDocument::Conversion conversion;
      if (doc_->ConversionAt(channel, record, &conversion)) text = HostUnitText(conversion.display);
    }
    *units = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return text.empty() ? S_FALSE : S_OK;
  }
  HRESULT GetUnitConversion(DWORD, std::int32_t record, LONG channel, double* scale,
                            double* offset) override {
    if (scale == nullptr || offset == nullptr) return E_POINTER;
    if (!doc_->ValidChannel(channel) || !doc_->ValidRecord(record)) return E_INVALIDARG;
    HostDataDocument::Conversion conversion;
    *scale = 1.0;
    *offset = 0.0;
    // With no conversion set the answer stays the identity, 1 and 0. For a scale of 2, an input
    // factor of 0.001, an output factor of 0.5 and an offset of 1, the result is a scale of 0.004
    // and an offset of 2.
    if (doc_->ConversionAt(channel, record, &conversion) && conversion.set) {
      // As one map of the stored value: (scale x g) / D and offset / D.
      *scale = conversion.scale * conversion.inputFactor / conversion.outputFactor;
      *offset = conversion.offset / conversion.outputFactor;
    }
    return S_OK;
  }

 private:
  ~RecordView() override { doc_->Release(); }

  int Records() const { return doc_->Document().RecordCount(); }
  // For a record still being sampled this is the number of samples available so far, so its end
  // moves as data arrives.
  std::int64_t Length(int r) const {
    const HostDoc::DataDocument& d = doc_->Document();
    return d.IsSampling(r) ? d.Available(r) : d.RecordLength(r);
  }
  // Rounds up, like the point map's column count, so a partly filled last pixel belongs to the
  // record. A record without samples takes no pixels, yet the gap after it remains.
  std::int64_t Pixels(int r) const {
    // ceil(length × denominator / numerator), exactly.
    const __int128 scaled = static_cast<__int128>(Length(r)) * ratio_.denominator;
    return static_cast<std::int64_t>((scaled + ratio_.numerator - 1) / ratio_.numerator);
  }
  // Where each record lies: its first and end positions and the samples of the records before
  // it, made again when a record or the ratio changes, so that finding a record by position is a
  // binary search and a record's start a lookup, however many records there are.
  struct Layout {
    // No valid ratio equals 0/0, because SetRatio refuses zero parts, so the first lookup places
    // all records.
    std::uint64_t version = ~std::uint64_t{0};
    Qor::Rational ratio{0, 0};
    std::vector<std::int64_t> starts, ends, samplesBefore;
  };
  // Every position lookup passes through here, so an unchanged document and ratio cost one
  // comparison. The reference is to the cache itself, whose contents change when a later call
  // places records again.
  const Layout& Places() const {
    const HostDoc::DataDocument& data = doc_->Document();
    const std::uint64_t version = data.LayoutVersion();
    const bool sameRatio = layout_.ratio.numerator == ratio_.numerator &&
                           layout_.ratio.denominator == ratio_.denominator;
    if (layout_.version == version && sameRatio) return layout_;
    // Only the records from the first one changed since are placed again (a growing record,
    // or a record added, during sampling).
    const auto n = static_cast<std::size_t>(Records());
    // Earlier places can be kept only under the same ratio, since a new ratio changes the width of
    // the records and so shifts all that follow.
    std::size_t first = sameRatio && layout_.version != ~std::uint64_t{0}
                            ? static_cast<std::size_t>(data.FirstRecordChangedSince(layout_.version))
                            : 0;
    // Limited to the current number of records, in case some have gone, and to the number placed
    // before, because the step below reads the stored entry in front of `first`.
    first = std::min({first, n, layout_.starts.size()});
    layout_.starts.resize(n);
    layout_.ends.resize(n);
    layout_.samplesBefore.resize(n);
    std::int64_t position = 0, samples = 0;
    // Continues from the last record that kept its place. If record 2 is the first changed, it
    // starts one gap after ends[1], and records 0 and 1 are not touched.
    if (first > 0) {
      position = layout_.ends[first - 1] + kRecordGapPixels;
      samples = layout_.samplesBefore[first - 1] + Length(static_cast<int>(first - 1));
    }
    for (std::size_t r = first; r < n; ++r) {
      layout_.starts[r] = position;
      layout_.ends[r] = position + Pixels(static_cast<int>(r));
      layout_.samplesBefore[r] = samples;
      position = layout_.ends[r] + kRecordGapPixels;
      samples += Length(static_cast<int>(r));
    }
    layout_.version = version;
    layout_.ratio = ratio_;
    return layout_;
  }
  // No range check here or in End: the index must be below Records(), which the callers establish
  // first.
  std::int64_t Start(int r) const { return Places().starts[static_cast<std::size_t>(r)]; }
  std::int64_t End(int r) const { return Places().ends[static_cast<std::size_t>(r)]; }

  HostDataDocument* doc_;
  // Samples per position; 10 until SetRatio is called.
  Qor::Rational ratio_{10, 1};
  DWORD changes_ = 0;
  std::map<std::int32_t, std::int32_t> parameters_;
  HostSegmentBlock segment_;
  RecordServiceRequest lastRequest_;
  // Mutable because the const lookups refresh it on demand.
  mutable Layout layout_;
};

// The entry point to a document's records: it creates views, tells which record is being sampled
// and manages the sinks for online data.
class RecordDataSource final : public HostObject<IHostRecordDataSource> {
 public:
  explicit RecordDataSource(HostDataDocument* doc) : doc_(doc) { doc_->AddRef(); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostRecordDataSource) {
      return Give<IHostRecordDataSource>(this, out);
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT RegisterSink(DWORD, IOnlineDataSink* sink) override {
    if (sink == nullptr) return E_POINTER;
    const auto& sinks = doc_->OnlineSinks();
    // Compares plain pointers after the same conversion to IUnknown that AddSink receives, so a
    // sink already listed gets S_FALSE instead of a second registration.
    if (std::find(sinks.begin(), sinks.end(), static_cast<IUnknown*>(sink)) != sinks.end()) {
      return S_FALSE;
    }
    IHostOnlineDataSource* online = nullptr;
    if (FAILED(doc_->GetOnlineDataSource(&online)) || online == nullptr) return E_FAIL;
    const HRESULT hr = online->AddSink(static_cast<IUnknown*>(sink));
    // The reference to the online source is needed for this one call, so it is dropped whether or
    // not the sink was added.
    online->Release();
    return hr;
  }
  HRESULT UnregisterSink(DWORD, IOnlineDataSink* sink, const std::int64_t*) override {
    if (sink == nullptr) return E_POINTER;
    IHostOnlineDataSource* online = nullptr;
    if (FAILED(doc_->GetOnlineDataSource(&online)) || online == nullptr) return E_FAIL;
    // Uses the same conversion as the registration, so the sink must be passed through the same
    // interface pointer for the two to match.
    const HRESULT hr = online->RemoveSink(static_cast<IUnknown*>(sink));
    online->Release();
    return hr;
  }
  // Each call makes a separate view, starting at the default ratio and with no change flags set.
  HRESULT CreateRecordView(DWORD, IHostRecordView** view) override {
    if (view == nullptr) return E_POINTER;
    *view = new RecordView(doc_);
    return S_OK;
  }
  // Searches backwards, so the latest record being sampled wins. If there is none the answer is
  // -1, still with S_OK.
  HRESULT GetSamplingRecord(std::int32_t* record) override {
    if (record == nullptr) return E_POINTER;
    *record = -1;
    const HostDoc::DataDocument& d = doc_->Document();
    for (int r = d.RecordCount() - 1; r >= 0; --r) {
      if (d.IsSampling(r)) {
        *record = r;
        break;
      }
    }
    return S_OK;
  }

 private:
  ~RecordDataSource() override { doc_->Release(); }
  HostDataDocument* doc_;
};

}  // namespace

IHostRecordDataSource* CreateRecordDataSource(HostDataDocument* document) {
  return new RecordDataSource(document);
}

// Reads the request last noted by GetValueAt or RequestData. A null view, or one without the
// record service, gives an empty request.
RecordServiceRequest LastRecordServiceRequest(IUnknown* view) {
  ComPtr<IHostRecordService> service;
  if (view == nullptr ||
      FAILED(view->QueryInterface(IID_IHostRecordService, service.ReleaseAndGetVoidAddress())) ||
      !service) {
    return {};
  }
  // Another class may implement the same interface, so the cast is checked at run time; `service`
  // keeps the object alive while the request is copied.
  const auto* own = dynamic_cast<const RecordView*>(service.Get());
  return own != nullptr ? own->LastRequest() : RecordServiceRequest{};
}

}  // namespace Kiv
