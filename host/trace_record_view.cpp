#include "host/trace_record_view.h"

#include <algorithm>
#include <cmath>

namespace Kiv {
namespace {

template <class I>
HRESULT Give(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

class RecordView final : public HostObject<IHostRecordView, IHostTraceRecordData> {
 public:
  explicit RecordView(HostDataDocument* doc) : doc_(doc) { doc_->AddRef(); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostRecordView) return Give<IHostRecordView>(this, out);
    if (iid == IID_IHostTraceRecordData) return Give<IHostTraceRecordData>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // ---- IHostRecordView
  HRESULT SetRatio(const Qor::Rational* ratio, DWORD) override {
    if (ratio == nullptr) return E_POINTER;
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
    const int n = Records();
    *end = n == 0 ? 0 : End(n - 1);
    return S_OK;
  }
  HRESULT PositionToRecord(std::int64_t position, RecordOffset* at,
                           std::int64_t* recordEnd) override {
    for (int r = 0; r < Records(); ++r) {
      const std::int64_t start = Start(r), end = End(r);
      if (position < start) return S_FALSE;
      if (position <= end) {
        if (at != nullptr) *at = {position - start, r};
        if (recordEnd != nullptr) *recordEnd = end;
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT RecordToPosition(RecordOffset at, std::int64_t* position) override {
    if (position == nullptr) return E_POINTER;
    if (at.record < 0 || at.record >= Records()) return E_INVALIDARG;
    *position = Start(at.record) + at.offset;
    return S_OK;
  }
  HRESULT NextRecord(std::int32_t record, RecordOffset* start, std::int64_t* end) override {
    if (record + 1 >= Records() || record < -1) return S_FALSE;
    if (start != nullptr) *start = {0, record + 1};
    if (end != nullptr) *end = End(record + 1);
    return S_OK;
  }
  HRESULT SampleToPosition(std::int32_t record, std::int64_t sample, double* position) override {
    if (position == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    *position = static_cast<double>(Start(record)) +
                static_cast<double>(sample) * static_cast<double>(ratio_.denominator) /
                    static_cast<double>(ratio_.numerator);
    return S_OK;
  }
  HRESULT GetTimePerPosition(std::int32_t, double* seconds) override {
    if (seconds == nullptr) return E_POINTER;
    *seconds = doc_->Document().SampleInterval() * static_cast<double>(ratio_.numerator) /
               static_cast<double>(ratio_.denominator);
    return S_OK;
  }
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
      at->sample = std::min<std::int64_t>(static_cast<std::int64_t>(sample), length - 1);
    }
    return S_OK;
  }
  HRESULT CommentPosition(std::int32_t record, std::int64_t sample,
                          std::int64_t* position) override {
    if (position == nullptr) return E_POINTER;
    if (record < 0 || record >= Records()) return E_INVALIDARG;
    *position = Start(record) + static_cast<std::int64_t>(static_cast<__int128>(sample) *
                                                          ratio_.denominator / ratio_.numerator);
    return S_OK;
  }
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
  HRESULT OnSamplingStart(LONG) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }
  HRESULT OnRecordStart(std::int32_t, double, SHORT) override {
    changes_ |= kViewChangedRecords;
    return S_OK;
  }
  HRESULT OnNewData(DWORD, std::int32_t, std::int64_t* end) override {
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

  // ---- IHostTraceRecordData
  HRESULT GetChannelTitle(LONG channel, BSTR* title) override {
    if (title == nullptr) return E_POINTER;
    *title = nullptr;
    if (!doc_->ValidChannel(channel)) return E_INVALIDARG;
    const std::u16string& text = doc_->Document().Channel(channel).title;
    *title = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }
  HRESULT GetUnitConversion(DWORD, std::int32_t record, LONG channel, double* scale,
                            double* offset) override {
    if (scale == nullptr || offset == nullptr) return E_POINTER;
    if (!doc_->ValidChannel(channel) || !doc_->ValidRecord(record)) return E_INVALIDARG;
    HostDataDocument::Conversion conversion;
    *scale = 1.0;
    *offset = 0.0;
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
  std::int64_t Length(int r) const {
    const HostDoc::DataDocument& d = doc_->Document();
    return d.IsSampling(r) ? d.Available(r) : d.RecordLength(r);
  }
  std::int64_t Pixels(int r) const {
    // ceil(length × denominator / numerator), exactly.
    const __int128 scaled = static_cast<__int128>(Length(r)) * ratio_.denominator;
    return static_cast<std::int64_t>((scaled + ratio_.numerator - 1) / ratio_.numerator);
  }
  std::int64_t Start(int r) const {
    std::int64_t p = 0;
    for (int i = 0; i < r; ++i) p += Pixels(i) + kRecordGapPixels;
    return p;
  }
  std::int64_t End(int r) const { return Start(r) + Pixels(r); }

  HostDataDocument* doc_;
  Qor::Rational ratio_{10, 1};
  DWORD changes_ = 0;
};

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
    if (std::find(sinks.begin(), sinks.end(), static_cast<IUnknown*>(sink)) != sinks.end()) {
      return S_FALSE;
    }
    IHostOnlineDataSource* online = nullptr;
    if (FAILED(doc_->GetOnlineDataSource(&online)) || online == nullptr) return E_FAIL;
    const HRESULT hr = online->AddSink(static_cast<IUnknown*>(sink));
    online->Release();
    return hr;
  }
  HRESULT UnregisterSink(DWORD, IOnlineDataSink* sink, const std::int64_t*) override {
    if (sink == nullptr) return E_POINTER;
    IHostOnlineDataSource* online = nullptr;
    if (FAILED(doc_->GetOnlineDataSource(&online)) || online == nullptr) return E_FAIL;
    const HRESULT hr = online->RemoveSink(static_cast<IUnknown*>(sink));
    online->Release();
    return hr;
  }
  HRESULT CreateRecordView(DWORD, IHostRecordView** view) override {
    if (view == nullptr) return E_POINTER;
    *view = new RecordView(doc_);
    return S_OK;
  }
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

}  // namespace Kiv
