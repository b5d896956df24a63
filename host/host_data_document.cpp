// host_data_document.cpp — the data document's COM faces (ITrellDataDocument) and its component
// objects, its views, selection and online source, and its child data.
#include "host/host_data_document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "host/data_pad.h"
#include "host/formula/derivative_filter.h"
#include "host/formula/formula.h"
#include "host/host_data_document_parts.h"
#include "host/host_preview.h"
#include "host/host_sampling.h"
#include "host/kiv_host.h"
#include "host/trace_point_map.h"
#include "host/trace_record_view.h"
#include "hostclient/record_writer_interfaces.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/units_map.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/code_pages.h"

namespace Kiv {

using namespace data_document_parts;

namespace {

// ---- Channel data objects ---------------------------------------------------------------------

class HostChannelData final : public HostObject<IHostChannelData> {
 public:
  // A data object is handed to callers and may be kept after they drop the document, so it counts
  // a reference on the document until its destructor. The component classes below hold a plain
  // pointer instead, because the document owns them and a counted reference back would form a
  // cycle.
  HostChannelData(HostDataDocument* doc, LONG record, LONG channel)
      : doc_(doc), record_(record), channel_(channel) {
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostChannelData)
      return Answer<IHostChannelData>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT GetChannelIndex(LONG* channel) override {
    *channel = channel_;
    return S_OK;
  }
  HRESULT GetRecordIndex(LONG* record) override {
    *record = record_;
    return S_OK;
  }
  HRESULT GetTitle(BSTR* title) override { return doc_->GetChannelTitle(channel_, title); }
  // Only the start tick comes from the caller; record and channel were fixed at construction. The
  // document takes the channel first and the record second, the reverse of this class's
  // constructor.
  HRESULT OpenSamples(LONG startTick, IEnumFloatEx** reader) override {
    return doc_->OpenSamples(channel_, record_, startTick, reader);
  }

 private:
  ~HostChannelData() override { doc_->Release(); }
  HostDataDocument* doc_;
  LONG record_, channel_;
};

// The data object of a calculation type in one record: its events as an event source.
class HostTypeData final : public HostObject<IChannelEventSource> {
 public:
  // Keeps the document alive in the same way as HostChannelData. The type id is stored as given;
  // RecordComponent::GetChannelData checks that the type has a calculation before it makes one.
  HostTypeData(HostDataDocument* doc, LONG record, LONG typeId)
      : doc_(doc), record_(record), typeId_(typeId) {
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IChannelEventSource)
      return Answer<IChannelEventSource>(this, out);
    return E_NOINTERFACE;
  }
  // Opens the type's events through the document at `start` in this object's record, then asks the
  // opened object for its event enumerator. The first argument is ignored; the limit and the
  // reserved value are passed on unchanged.
  HRESULT CreateEventEnum(DWORD, LONG start, LONG limit, DWORD reserved,
                          IEnumEventEx** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    IUnknown* opened = nullptr;
    const HRESULT hr =
        doc_->OpenEvents(kOpenKindCalcType, typeId_, kAddressKindCalcType, kCalcKindEvents,
                         HostPosition{start, record_}, limit, reserved, &opened);
    // A success code without an object is turned into E_FAIL, so the QueryInterface below has an
    // object to work on.
    if (FAILED(hr) || opened == nullptr) return FAILED(hr) ? hr : E_FAIL;
    const HRESULT q = opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(result));
    // QueryInterface gave the caller a reference of its own, so the one from opening is dropped
    // whether or not the enumerator was found.
    opened->Release();
    return q;
  }
  HRESULT GetTickRatio(LONGLONG*, LONGLONG*, double*) override { return E_NOTIMPL; }

 private:
  ~HostTypeData() override { doc_->Release(); }
  HostDataDocument* doc_;
  LONG record_, typeId_;
};

// ---- Components -------------------------------------------------------------------------------

// (1) The channel component: the data positions' count is the record count.
class ChannelComponent final : public HostObject<IHostDataPositions> {
 public:
  explicit ChannelComponent(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostDataPositions)
      return Answer<IHostDataPositions>(this, out);
    return E_NOINTERFACE;
  }
  HRESULT GetPositionCount(LONG* count) override { return doc_->GetRecordCount(count); }

 private:
  HostDataDocument* doc_;  // the document holds this component
};

// (3) The record data.
class RecordComponent final : public HostObject<IHostRecordData2, IRecordData, IHostRecordData> {
 public:
  explicit RecordComponent(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostRecordData2)
      return Answer<IHostRecordData2>(this, out);
    if (iid == IID_IRecordData) return Answer<IRecordData>(this, out);
    if (iid == IID_IHostRecordData) return Answer<IHostRecordData>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // IHostRecordData2
  HRESULT GetChannelUnits(LONG channel, LONG block, IHostUnitsBearer** units) override {
    return UnitsBearerAt(*doc_, channel, block, units);
  }
  // The offset may equal the record's length, since a position can also mark the end of a range.
  // In a record of 1000 ticks the offsets 0 to 1000 are valid and 1001 is not.
  HRESULT IsValidPosition(HostPosition p, BOOL* valid) override {
    if (valid == nullptr) return E_POINTER;
    *valid = doc_->ValidRecord(p.block) && p.offset >= 0 &&
                     p.offset <= doc_->Document().RecordLength(p.block)
                 ? TRUE
                 : FALSE;
    return S_OK;
  }
  // The end is the position just past the last tick: a record of 1000 ticks ends at offset 1000 of
  // the same block, which IsValidPosition accepts.
  HRESULT GetBlockEnd(LONG block, HostPosition* end) override {
    if (end == nullptr) return E_POINTER;
    if (!doc_->ValidRecord(block)) return E_INVALIDARG;
    *end = HostPosition{doc_->Document().RecordLength(block), block};
    return S_OK;
  }
  // Lays the records end to end and adds the lengths of those before the block. With records of
  // 100 and 50 ticks, offset 20 in block 1 gives tick 120. The block is checked, but the offset is
  // added as it comes.
  HRESULT PositionToTick(HostPosition p, LONGLONG* tick) override {
    if (tick == nullptr) return E_POINTER;
    if (!doc_->ValidRecord(p.block)) return E_INVALIDARG;
    LONGLONG t = 0;
    for (LONG b = 0; b < p.block; ++b) t += doc_->Document().RecordLength(b);
    *tick = t + p.offset;
    return S_OK;
  }
  // The inverse of PositionToTick: walks the records, taking each length off the tick until the
  // rest falls inside one. A negative tick is refused before the walk, and a document without
  // records reaches the final E_INVALIDARG.
  HRESULT TickToPosition(LONGLONG tick, HostPosition* p) override {
    if (p == nullptr) return E_POINTER;
    if (tick < 0) return E_INVALIDARG;
    const LONG blocks = doc_->Document().RecordCount();
    for (LONG b = 0; b < blocks; ++b) {
      const LONG length = doc_->Document().RecordLength(b);
      // A tick on a boundary belongs to the start of the next record, but the last record also
      // takes its own end. With lengths 100 and 50, tick 100 gives offset 0 in block 1, tick 150
      // gives offset 50 in block 1, and tick 151 is refused.
      if (tick < length || b == blocks - 1) {
        if (tick > length) return E_INVALIDARG;
        *p = HostPosition{static_cast<LONG>(tick), b};
        return S_OK;
      }
      tick -= length;
    }
    return E_INVALIDARG;
  }
  // IRecordData
  HRESULT EnumPropertyEntry(ULONGLONG key, ULONG index, RecordPropertyEntry* entry,
                            ULONG* count) override {
    if (entry == nullptr || count == nullptr) return E_POINTER;
    HostPropertyEntry e;
    // The document's own entry type is converted to the caller's only on S_OK. On another result
    // the entry is left untouched, while the count has been passed straight to the document.
    const HRESULT hr = doc_->EnumEntry(key, index, &e, count);
    if (hr == S_OK) *entry = RecordPropertyEntry{e.address, e.kind};
    return hr;
  }
  // The meaning of `channel` depends on the kind: a channel index for the two channel kinds, a
  // calculation type id for kAddressKindCalcType. The record must exist in each case, and other
  // kinds give E_INVALIDARG.
  HRESULT GetChannelData(DWORD kind, ULONG record, ULONG channel, IUnknown** data) override {
    if (data == nullptr) return E_POINTER;
    *data = nullptr;
    const LONG r = static_cast<LONG>(record), c = static_cast<LONG>(channel);
    if (!doc_->ValidRecord(r)) return E_INVALIDARG;
    if (kind == kAddressKindRecordChannel || kind == kAddressKindPropertyEntry) {
      if (!doc_->ValidChannel(c)) return E_INVALIDARG;
      *data = static_cast<IHostChannelData*>(new HostChannelData(doc_, r, c));
      return S_OK;
    }
    if (kind == kAddressKindCalcType) {
      IHostCalcHolder* holder = nullptr;
      // The holder is fetched only to learn that the type has a calculation and is released at
      // once. The test is against S_OK, not SUCCEEDED, so S_FALSE is refused as well.
      if (doc_->GetCalculationHolder(c, kAddressKindCalcType, &holder) != S_OK) return E_FAIL;
      holder->Release();
      *data = static_cast<IChannelEventSource*>(new HostTypeData(doc_, r, c));
      return S_OK;
    }
    return E_INVALIDARG;
  }
  // IHostRecordData (what event drawing and comments read)
  HRESULT GetEventPosition(ULONGLONG reference, ULONGLONG* position) override {
    if (position == nullptr) return E_POINTER;
    // An unknown reference is reported as S_FALSE, which SUCCEEDED accepts, so a caller has to
    // compare with S_OK before it uses the position.
    return doc_->EventPosition(reference, position) ? S_OK : S_FALSE;
  }
  HRESULT GetValue(DWORD flags, LONG record, double* value) override {
    if (value == nullptr) return E_POINTER;
    // The flags do not affect the value returned; they are only passed to the document to be
    // noted.
    doc_->NoteValueFlags(flags);
    *value = doc_->RecordValue(record);
    return S_OK;
  }
  HRESULT GetDataDocument(IUnknown** dataDocument) override {
    return doc_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(dataDocument));
  }

 private:
  HostDataDocument* doc_;
};

// (5) The event component: the document's recording face under its own identity.
class EventComponent final : public HostObject<IUnknown> {
 public:
  explicit EventComponent(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) return Answer<IUnknown>(this, out);
    // The pointer returned belongs to the document, so its reference is counted there, and asking
    // it for IUnknown leads to the document's identity and not back to this component.
    if (iid == IID_IHostRecording) return doc_->QueryInterface(iid, out);
    return E_NOINTERFACE;
  }

 private:
  HostDataDocument* doc_;
};

// (6) The selection component.
class SelectionComponent final
    : public HostObject<IHostSelection, IHostSelectionRange, IHostSelectionChannels,
                        IHostSelectionEdit> {
 public:
  explicit SelectionComponent(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostSelection) return Answer<IHostSelection>(this, out);
    if (iid == IID_IHostSelectionRange) return Answer<IHostSelectionRange>(this, out);
    if (iid == IID_IHostSelectionChannels) return Answer<IHostSelectionChannels>(this, out);
    if (iid == IID_IHostSelectionEdit) return Answer<IHostSelectionEdit>(this, out);
    return E_NOINTERFACE;
  }
  // The editing methods change nothing here: each describes the request as a SelectionEdit and
  // hands it to the document. A reset is the default-made edit.
  HRESULT ResetSelection() override {
    doc_->NoteSelectionEdit({});
    return S_OK;
  }
  HRESULT SetTimeRange(HostPosition start, HostPosition end,
                       const HostSelectionKind* kind) override {
    HostDataDocument::SelectionEdit edit;
    edit.kind = HostDataDocument::SelectionEdit::kTimeRange;
    edit.start = start;
    edit.end = end;
    // The kind is optional; without one the edit keeps its default selectionKind.
    if (kind != nullptr) edit.selectionKind = *kind;
    doc_->NoteSelectionEdit(edit);
    return S_OK;
  }
  HRESULT SelectChannel(LONG channel, double top, double bottom) override {
    HostDataDocument::SelectionEdit edit;
    edit.kind = HostDataDocument::SelectionEdit::kChannel;
    edit.channel = channel;
    edit.top = top;
    edit.bottom = bottom;
    doc_->NoteSelectionEdit(edit);
    return S_OK;
  }
  // A channel counts as included only while a selection is set. The document's channel set alone
  // is not enough, because without a restriction it accepts every valid channel.
  HRESULT IncludesChannel(LONG channel, VARIANT_BOOL* included) override {
    if (included == nullptr) return E_POINTER;
    *included = Set() && doc_->SelectionIncludes(channel) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetSelectionCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = Set() ? 1 : 0;
    return S_OK;
  }
  // Both positions are written even when nothing is selected; S_FALSE then tells the caller that
  // they hold the unset marker and not a real range.
  HRESULT GetSelectionRange(HostPosition* start, HostPosition* end) override {
    if (start == nullptr || end == nullptr) return E_POINTER;
    *start = doc_->SelectionStart();
    *end = doc_->SelectionEnd();
    return Set() ? S_OK : S_FALSE;
  }
  // A set selection whose start and end are the same position is a cursor without content. The two
  // are compared for difference only, so their order does not matter here.
  HRESULT HasContent(BOOL* content) override {
    if (content == nullptr) return E_POINTER;
    const HostPosition s = doc_->SelectionStart(), e = doc_->SelectionEnd();
    *content = Set() && (s.offset != e.offset || s.block != e.block) ? TRUE : FALSE;
    return S_OK;
  }

 private:
  // A start block of 0x7FFFFFFF marks that no selection is set. Only the start is tested, so code
  // that sets a selection must give it a real start block.
  bool Set() const { return doc_->SelectionStart().block != 0x7FFFFFFF; }
  HostDataDocument* doc_;
};

// The main trace view: its displayed range, compression and typed property reads.
class MainView final : public HostObject<IHostViewRange, IHostDisplayProperties> {
 public:
  explicit MainView(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostViewRange) return Answer<IHostViewRange>(this, out);
    if (iid == IID_IHostDisplayProperties) return Answer<IHostDisplayProperties>(this, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetDisplayedRange(HostPosition* start, HostPosition* end) override {
    if (start == nullptr || end == nullptr) return E_POINTER;
    *start = doc_->DisplayedStart();
    *end = doc_->DisplayedEnd();
    if (end->block == 0x7FFFFFFF) {  // the whole of block 0 until a range is set
      // The default end needs record 0 to exist; an empty document gives E_FAIL. With a first
      // record of 5000 ticks the end becomes offset 5000 in block 0, while the start stays as
      // stored.
      if (!doc_->ValidRecord(0)) return E_FAIL;
      *end = HostPosition{doc_->Document().RecordLength(0), 0};
    }
    return S_OK;
  }
  HRESULT GetCompression(double* compression) override {
    if (compression == nullptr) return E_POINTER;
    *compression = doc_->Compression();
    return S_OK;
  }
  // Reads through ReadInt and takes a nonzero number as TRUE. A failed read stores FALSE and still
  // returns the failure, so a caller can tell it from a stored zero.
  HRESULT ReadBool(IUnknown* property, BOOL* value) override {
    LONG v = 0;
    const HRESULT hr = ReadInt(property, &v);
    if (value != nullptr) *value = SUCCEEDED(hr) && v != 0 ? TRUE : FALSE;
    return hr;
  }
  // Accepts objects that answer IHostPropertyValue, such as HostPropertyValue. The value is zeroed
  // first, so a null or foreign property leaves 0 beside its error code.
  HRESULT ReadInt(IUnknown* property, LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    if (property == nullptr) return E_INVALIDARG;
    IHostPropertyValue* p = nullptr;
    if (FAILED(property->QueryInterface(IID_IHostPropertyValue, reinterpret_cast<void**>(&p))) ||
        p == nullptr)
      return E_NOINTERFACE;
    const HRESULT hr = p->GetValue(value);
    p->Release();
    return hr;
  }

 private:
  HostDataDocument* doc_;
};

// (2) The view intermediate: the document's view management (forwarded to a HostViewDocument)
// with the typed reads of host property objects.
class DocumentViews final
    : public HostObject<IHostDocumentViews, IHostDocumentExtra, IHostDisplayProperties> {
 public:
  // Both pointers are borrowed. The document's destructor therefore releases this object before
  // the views and the main view.
  explicit DocumentViews(HostViewDocument* views, IHostDisplayProperties* reads)
      : views_(views), reads_(reads) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostDocumentViews)
      return Answer<IHostDocumentViews>(this, out);
    if (iid == IID_IHostDocumentExtra) return Answer<IHostDocumentExtra>(this, out);
    if (iid == IID_IHostDisplayProperties) return Answer<IHostDisplayProperties>(this, out);
    // The print face comes from the view document itself, so the caller's reference and any
    // further queries go to that object and not to this one.
    if (iid == IID_IHostPrintObject) return views_->QueryInterface(iid, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT CanCloseView(IDocView2* view, VARIANT_BOOL* canClose) override {
    return views_->CanCloseView(view, canClose);
  }
  HRESULT ActivateView(IDocView2* view) override { return views_->ActivateView(view); }
  HRESULT RemoveView(IDocView2* view) override { return views_->RemoveView(view); }
  HRESULT GetPrintHost(IUnknown** printHost) override { return views_->GetPrintHost(printHost); }
  HRESULT ReadBool(IUnknown* property, BOOL* value) override {
    return reads_->ReadBool(property, value);
  }
  HRESULT ReadInt(IUnknown* property, LONG* value) override {
    return reads_->ReadInt(property, value);
  }

 private:
  HostViewDocument* views_;        // held by the data document
  IHostDisplayProperties* reads_;  // the main view, held by the data document
};

}  // namespace

// (7) The online data source: sampling state, sinks and the sampler's data source.
class HostDataDocument::OnlineSource final
    : public HostObject<IHostOnlineDataSource, IHostDataSource, IHostSamplingInfo> {
 public:
  explicit OnlineSource(HostDataDocument* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostOnlineDataSource)
      return Answer<IHostOnlineDataSource>(this, out);
    if (iid == IID_IHostDataSource) return Answer<IHostDataSource>(this, out);
    // The trace drawing's record data source of the document: a new one on every request.
    if (iid == IID_IHostRecordDataSource) {
      *out = CreateRecordDataSource(doc_);
      return S_OK;
    }
    if (iid == IID_IHostSamplingInfo) return Answer<IHostSamplingInfo>(this, out);
    // The preview source belongs to the document and is made by the first request that needs it,
    // so this query can create it.
    if (iid == IID_IHostPreviewSourceObject)
      return PreviewSourceUnknown(doc_->Preview())->QueryInterface(iid, out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  // Reports 1 while at least one of three things holds: the document is announcing the end of a
  // record, a sampling session is open, or a record is being sampled. Otherwise it reports 0.
  HRESULT GetSamplingState(LONG* sampling) override {
    if (sampling == nullptr) return E_POINTER;
    *sampling =
        doc_->TellingRecordEnd() || doc_->SamplingSession() || doc_->Document().AnySampling() ? 1
                                                                                              : 0;
    return S_OK;
  }
  // IHostSamplingInfo: the state of the records being written (record_writer.h).
  HRESULT GetSamplingState(LONG which, LONG mask, LONG* state) override {
    if (state == nullptr) return E_POINTER;
    *state = 0;
    // Just one form of the request is supported, source 0 with all mask bits set (-1). It gets the
    // same answer as the one-argument overload.
    if (which != 0 || mask != -1) return E_INVALIDARG;
    return GetSamplingState(state);
  }
  HRESULT GetSampledRecord(DWORD request, LONG* record) override {
    if (record == nullptr) return E_POINTER;
    *record = -1;
    if (request != kSampledRecordRequest) return E_INVALIDARG;
    *record = doc_->Document().LastSampledRecord();
    // A negative record index means that there is no sampled record; the caller then gets E_FAIL
    // with that negative index in place.
    return *record >= 0 ? S_OK : E_FAIL;
  }
  HRESULT GetDataSource(IHostDataSource** source) override {
    if (source == nullptr) return E_POINTER;
    return Answer<IHostDataSource>(this, reinterpret_cast<void**>(source));
  }
  // Keeps a counted reference for each call. Adding the same sink twice makes two entries, and
  // each needs its own RemoveSink.
  HRESULT AddSink(IUnknown* sink) override {
    if (sink == nullptr) return E_POINTER;
    sink->AddRef();
    sinks_.push_back(sink);
    return S_OK;
  }
  HRESULT RemoveSink(IUnknown* sink) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (*it == sink) {
        // The entry leaves the list before its reference is dropped, so code that runs during the
        // sink's release already finds it gone. The return right after also means the invalidated
        // iterator is not used again.
        sinks_.erase(it);
        sink->Release();
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT GetChannelUnits(LONG channel, LONG block, IHostUnitsBearer** units) override {
    // The source interface has its own marker for "any block"; it is translated into the one
    // UnitsBearerAt understands. Real block numbers pass through unchanged.
    return UnitsBearerAt(*doc_, channel, block == kSourceUnitsAnyBlock ? kUnitsAnyBlock : block,
                         units);
  }
  const std::vector<IUnknown*>& Sinks() const { return sinks_; }

 private:
  ~OnlineSource() override {
    // Sinks that were never removed still hold the reference taken in AddSink.
    for (IUnknown* s : sinks_) s->Release();
  }
  HostDataDocument* doc_;
  std::vector<IUnknown*> sinks_;
};

// ---- Property values ----------------------------------------------------------------------------

HRESULT HostPropertyValue::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The property service hands property objects out as IKivPropertyObject.
  if (iid == IID_IUnknown || iid == IID_IHostPropertyValue || iid == IID_IKivPropertyObject)
    return Answer<IHostPropertyValue>(this, out);
  return E_NOINTERFACE;
}
HRESULT HostPropertyValue::GetValue(LONG* value) {
  if (value == nullptr) return E_POINTER;
  *value = value_;
  return S_OK;
}

// ---- The data document ------------------------------------------------------------------------

HostDataDocument::HostDataDocument(std::unique_ptr<HostDoc::DataDocument> document,
                                   HostFormula::ICalcClassRegistry* registry)
    : document_(std::move(document)),
      registry_(registry),
      channels_(new ChannelComponent(this)),
      views_(new HostViewDocument()),
      records_(static_cast<IHostRecordData2*>(new RecordComponent(this))),
      events_(new EventComponent(this)),
      selection_(static_cast<IHostSelection*>(new SelectionComponent(this))),
      mainView_(static_cast<IHostViewRange*>(new MainView(this))),
      online_(new OnlineSource(this)) {
  // The view intermediate needs the main view's property reads as a plain pointer. QueryInterface
  // adds a reference, which is given back at once; the pointer stays valid because mainView_ keeps
  // the object alive.
  IHostDisplayProperties* reads = nullptr;
  mainView_->QueryInterface(IID_IHostDisplayProperties, reinterpret_cast<void**>(&reads));
  reads->Release();  // the document holds the main view
  viewIntermediate_ = static_cast<IHostDocumentViews*>(new DocumentViews(views_, reads));
  // A null document is replaced by a default-made one, so later code can use document_ without a
  // check. This may come last because the component constructors above only store the pointer to
  // this object and read nothing from it.
  if (!document_) document_ = std::make_unique<HostDoc::DataDocument>();
}

// Made on first use, even from const methods, so a document whose summaries are never asked for
// does not build them.
SampleSummaries& HostDataDocument::Summaries() const {
  if (!summaries_) summaries_ = std::make_unique<SampleSummaries>();
  return *summaries_;
}

// Runs from the parts that may call back to the parts they rely on: observers and extension go
// first, while children, components and views still exist. Moving a release upward can leave a
// borrowed pointer dangling.
HostDataDocument::~HostDataDocument() {
  ForgetObservers();
  extension_.reset();  // it may still call the document
  ReleaseUnitsObjects();
  for (auto& [id, child] : children_)
    if (child != nullptr) child->Release();
  for (auto& [id, value] : propertyValues_) value->Release();
  if (calculations_ != nullptr) calculations_->Release();
  // The view intermediate heads the list because it borrows the main view, which is last, and
  // views_, which is released after the loop.
  for (IUnknown* c : {viewIntermediate_, channels_, records_, events_, selection_, mainView_})
    c->Release();
  views_->Release();
  online_->Release();
  // Tests the member instead of calling Preview(), which would make a new source in the middle of
  // destruction.
  if (preview_ != nullptr) PreviewSourceUnknown(preview_)->Release();
}

// The source is made once and kept. The caller gets a borrowed pointer; the reference stays with
// the document until its destructor.
PreviewSource* HostDataDocument::Preview() {
  if (preview_ == nullptr) preview_ = MakePreviewSource(*this);
  return preview_;
}

HRESULT HostDataDocument::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ITrellDataDocument)
    return Answer<ITrellDataDocument>(this, out);
  if (iid == IID_IHostRecording) return Answer<IHostRecording>(this, out);
  if (iid == IID_IHostDataTypeRegistry) return Answer<IHostDataTypeRegistry>(this, out);
  if (iid == IID_IHostCalculationManager) return Answer<IHostCalculationManager>(this, out);
  if (iid == IID_IHostPropertyLists) return Answer<IHostPropertyLists>(this, out);
  if (iid == IID_IHostChildData) return Answer<IHostChildData>(this, out);
  if (iid == IID_IHostChildDataStore) return Answer<IHostChildDataStore>(this, out);
  // While the units provider is switched off, the request is not refused here: it falls through to
  // the sampling faces and the extension, and fails only if neither answers.
  if (iid == IID_IHostUnitsProvider && unitsProviderAvailable_)
    return Answer<IHostUnitsProvider>(this, out);
  if (iid == IID_IHostChannelConversions) return Answer<IHostChannelConversions>(this, out);
  if (iid == IID_IHostChannelDependents) return Answer<IHostChannelDependents>(this, out);
  if (iid == IID_IHostDataPadSource) return Answer<IHostDataPadSource>(this, out);
  if (iid == IID_IHostDataEnd) return Answer<IHostDataEnd>(this, out);
  if (iid == IID_IHostEventSources) return Answer<IHostEventSources>(this, out);
  if (iid == IID_IHostDisplayRefresh) return Answer<IHostDisplayRefresh>(this, out);
  if (iid == IID_IHostDocumentPropertyValues)
    return Answer<IHostDocumentPropertyValues>(this, out);
  if (iid == IID_ISubject) return Answer<ISubject>(this, out);
  if (iid == IID_IDocumentSite) return Answer<IDocumentSite>(this, out);
  if (iid == IID_IHostParentLink) return Answer<IHostParentLink>(this, out);
  // This face and the preview faces below live in objects the document owns. Their references are
  // counted on those objects, so holding one of them does not keep the document alive.
  if (iid == IID_IHostSamplingInfo) return online_->QueryInterface(iid, out);
  if (iid == IID_IHostDocumentState) return Answer<IHostDocumentState>(this, out);
  if (iid == IID_IHostChannelNames || iid == IID_IHostChannelCalcAccess ||
      iid == IID_IHostPreviewDisplay)
    return PreviewSourceUnknown(Preview())->QueryInterface(iid, out);
  // Reached only by requests that nothing above answered; the first of them creates the sampling
  // faces, which are then kept for later requests.
  if (!sampling_) sampling_ = MakeDocumentSamplingFaces(this);
  // Only E_NOINTERFACE passes the request on to the extension. Any other result, including a
  // different failure, is final, so the sampling faces take precedence over the extension for an
  // interface both know.
  if (const HRESULT hr = sampling_->QueryFace(iid, out); hr != E_NOINTERFACE) return hr;
  if (extension_) return extension_->QueryFace(iid, out);
  return E_NOINTERFACE;
}

// Hands out an owned component with one reference added for the caller. A component that does not
// exist gives a null pointer and E_NOINTERFACE.
HRESULT HostDataDocument::Give(IUnknown* component, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  *out = component;
  if (component == nullptr) return E_NOINTERFACE;
  component->AddRef();
  return S_OK;
}

HRESULT HostDataDocument::GetChannelComponent(IUnknown** c) { return Give(channels_, c); }
HRESULT HostDataDocument::GetViewIntermediate(IUnknown** c) { return Give(viewIntermediate_, c); }
HRESULT HostDataDocument::GetRecordComponent(IUnknown** c) { return Give(records_, c); }
HRESULT HostDataDocument::GetCalculationComponent(IUnknown** c) {
  if (!calculationsAsked_) {
    // The flag is set before the component is made, so a request that arrives during its creation
    // gets E_NOINTERFACE instead of starting a second one. It also means that a null result is
    // remembered and not tried again.
    calculationsAsked_ = true;
    calculations_ = MakeCalculationComponent(*this);
  }
  return Give(calculations_, c);
}
HRESULT HostDataDocument::GetEventComponent(IUnknown** c) { return Give(events_, c); }
HRESULT HostDataDocument::GetSelectionComponent(IUnknown** c) { return Give(selection_, c); }
HRESULT HostDataDocument::GetComponent(DWORD which, IUnknown** c) {
  // The online source is the only component reached by number, as number 0; it is made in the
  // constructor and so exists for the document's whole life.
  if (which != 0) {
    if (c != nullptr) *c = nullptr;
    return E_NOINTERFACE;
  }
  return Give(static_cast<IHostOnlineDataSource*>(online_), c);
}

HRESULT HostDataDocument::GetDataPad(IHostDataPad** pad) {
  if (pad == nullptr) return E_POINTER;
  *pad = nullptr;
  Host& host = Host::Instance();
  // A switched-off data pad is not an error: the caller gets S_FALSE and a null pad, so SUCCEEDED
  // alone does not prove there is one.
  if (!host.DataPadAvailable()) return S_FALSE;
  return host.DataPad().QueryInterface(IID_IHostDataPad, reinterpret_cast<void**>(pad));
}

// ---- Views, selection, online source
// --------------------------------------------------------------

HRESULT HostDataDocument::GetMainView(IUnknown** view) {
  if (view == nullptr) return E_POINTER;
  *view = nullptr;
  if (!mainViewAvailable_) return E_NOINTERFACE;
  return Give(mainView_, view);
}

HRESULT HostDataDocument::GetOnlineDataSource(IHostOnlineDataSource** source) {
  if (source == nullptr) return E_POINTER;
  return Answer<IHostOnlineDataSource>(online_, reinterpret_cast<void**>(source));
}

void HostDataDocument::SetSelection(HostPosition start, HostPosition end) {
  selectionStart_ = start;
  selectionEnd_ = end;
}
// Resets the time range only; the channel restriction set by SetSelectionChannels stays in force
// for the next selection.
void HostDataDocument::ClearSelection() { selectionStart_ = selectionEnd_ = HostPosition{}; }
void HostDataDocument::SetSelectionChannels(std::optional<std::set<LONG>> channels) {
  selectionChannels_ = std::move(channels);
}
// No channel set means no restriction, so every valid channel is included. An empty set is
// different: it includes none.
bool HostDataDocument::SelectionIncludes(LONG channel) const {
  return ValidChannel(channel) && (!selectionChannels_ || selectionChannels_->count(channel) != 0);
}
void HostDataDocument::SetDisplayedRange(HostPosition start, HostPosition end, double compression) {
  displayedStart_ = start;
  displayedEnd_ = end;
  compression_ = compression;
}

const std::vector<IUnknown*>& HostDataDocument::OnlineSinks() const { return online_->Sinks(); }

// Finds the smallest and largest displayed value of a channel over a range that may span records;
// the end offset is exclusive. From offset 10 in record 0 to offset 20 in record 2 it reads record
// 0 from sample 10 on, all of record 1 and samples 0 to 19 of record 2.
HRESULT HostDataDocument::ComputeRangeExtent(LONG channel, HostPosition start, HostPosition end,
                                             double* low, double* high) {
  if (low == nullptr || high == nullptr) return E_POINTER;
  *low = *high = std::numeric_limits<double>::quiet_NaN();
  if (!ValidChannel(channel) || !ValidRecord(start.block) || !ValidRecord(end.block) ||
      end.block < start.block)
    return E_INVALIDARG;
  // Starting with low at plus infinity and high at minus infinity lets the first finite value
  // replace both, and leaves low above high if none is found.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (LONG b = start.block; b <= end.block; ++b) {
    Conversion c;
    // A record in which the channel has no conversion adds nothing to the extent; the other
    // records still count.
    if (!ConversionAt(channel, b, &c)) continue;
    const std::vector<float>& s = document_->Samples(b, channel);
    const LONG length = static_cast<LONG>(s.size());
    // Offsets are clamped to the samples present, so a range reaching past either end of a record
    // is cut down instead of reading outside the vector. If `from` is not below `to`, the loop
    // does not run.
    const LONG from = std::max<LONG>(0, b == start.block ? start.offset : 0);
    const LONG to = std::min<LONG>(length, b == end.block ? end.offset : length);
    for (LONG i = from; i < to; ++i) {
      const double v =
          Display(c, static_cast<double>(s[static_cast<std::size_t>(i)]));
      // One NaN or infinite value would spoil the extent, so such samples are left out.
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // True when no finite value was found, as for an empty range. The outputs then keep the NaN
  // stored at the start, and S_FALSE sets this apart from a bad argument.
  if (!(lo <= hi)) return S_FALSE;
  *low = lo;
  *high = hi;
  return S_OK;
}

HRESULT HostDataDocument::SetModified() {
  ++modified_;
  return S_OK;
}

HRESULT HostDataDocument::GetDerivativeFilterClass(ICalcEnumClass2** filterClass) {
  if (filterClass == nullptr) return E_POINTER;
  *filterClass = HostFormula::DerivativeFilterClass();
  return *filterClass != nullptr ? S_OK : E_NOINTERFACE;
}

// ---- Child data -------------------------------------------------------------------------------

HRESULT HostDataDocument::GetChildData(DWORD id, IUnknown** child) {
  if (child == nullptr) return E_POINTER;
  *child = nullptr;
  // Module documents are looked up first, so one registered under an id hides a child stored under
  // the same id.
  if (auto module = moduleDocuments_.find(id); module != moduleDocuments_.end()) {
    module->second->AddRef();
    *child = module->second;
    return S_OK;
  }
  auto it = children_.find(id);
  if (it == children_.end()) {
    // A child data object kept at any index is also found under its own data type (a module
    // keeps its results model at index 0 and looks it up by its document-data type).
    for (auto kept = children_.begin(); kept != children_.end() && it == children_.end(); ++kept) {
      // An exact index wins; this search by type runs only when the id is no key. A child stored
      // at index 0 that reports type 7 is thus found by asking for 7, unless something is stored
      // at 7 itself. The first match ends the loop.
      ComPtr<ITrellDataChildData> typed;
      DWORD type = 0;
      if (SUCCEEDED(kept->second->QueryInterface(IID_ITrellDataChildData,
                                                 typed.ReleaseAndGetVoidAddress())) &&
          typed && SUCCEEDED(typed->GetDataTypeId(&type)) && type == id)
        it = kept;
    }
  }
  // A missing child is S_FALSE with a null pointer, not a failure.
  if (it == children_.end()) return S_FALSE;
  it->second->AddRef();
  *child = it->second;
  return S_OK;
}

HRESULT HostDataDocument::SetChildData(DWORD id, IUnknown* child) {
  // The new reference is taken before the old one is released. If the same object is stored again
  // under its id and the map holds its last reference, the count goes from 1 to 2 and back to 1
  // instead of reaching 0.
  if (child != nullptr) child->AddRef();
  auto it = children_.find(id);
  if (it != children_.end()) {
    it->second->Release();
    children_.erase(it);
  }
  // A null child only removes the entry, so the map holds no null stored from here and
  // GetChildData can call into what it finds.
  if (child != nullptr) children_[id] = child;
  return S_OK;
}

// ---- The module document, channel dependencies, document properties ----------------------------

void HostDataDocument::SetModuleDocument(DWORD id, IUnknown* document) {
  // Unlike SetChildData this takes no reference, and the destructor releases none. The module
  // document must be withdrawn, by a null here or by ForgetModuleDocument, before it goes away.
  if (document == nullptr)
    moduleDocuments_.erase(id);
  else
    moduleDocuments_[id] = document;
}

void HostDataDocument::ForgetModuleDocument(IUnknown* document) {
  // The same document may be registered under several ids, so the whole map is searched. erase
  // returns the next valid iterator, which is why the loop header does not advance.
  for (auto it = moduleDocuments_.begin(); it != moduleDocuments_.end();)
    it = it->second == document ? moduleDocuments_.erase(it) : std::next(it);
}

void HostDataDocument::SetChannelSources(LONG channel, DWORD kind, std::vector<LONG> sources) {
  // There is one entry for each pair of channel and kind, and a second call for a pair replaces
  // its sources. The same channel may have separate entries under different kinds.
  for (ChannelSources& c : channelSources_) {
    if (c.channel == channel && c.kind == kind) {
      c.sources = std::move(sources);
      return;
    }
  }
  channelSources_.push_back({channel, kind, std::move(sources)});
}

// Reports which channels depend on the given one, directly or through other calculations, as bit
// sets. If channel 3 reads channel 1 and channel 40 reads channel 3, asking for channel 1 marks
// both 3 and 40.
HRESULT HostDataDocument::GetChannelSets(DWORD, LONG channel, DWORD, HostChannelSet* first,
                                         HostChannelSet* second) {
  if (first == nullptr || second == nullptr) return E_POINTER;
  *first = HostChannelSet{};
  *second = HostChannelSet{};
  if (failChannelSets_) return E_FAIL;
  // With a nonzero fill every word starts as all ones, so the bits added further down change
  // nothing; with zero the sets start empty and hold just the dependents found.
  first->fill = second->fill = channelSetFill_;
  first->wordCount = second->wordCount = HostChannelSet::kMaxWords;
  for (HostChannelSet* set : {first, second})
    for (DWORD& word : set->words) word = channelSetFill_ != 0 ? 0xFFFFFFFFu : 0;
  // Every calculation that reads the channel, or a channel already found, directly.
  std::vector<std::pair<LONG, DWORD>> found;
  // A work list of channels whose readers are still to be looked up. A dependent is queued only
  // when first found, so calculations that read each other in a circle still come to an end; the
  // asked channel can then appear among its own dependents.
  std::vector<LONG> pending{channel};
  while (!pending.empty()) {
    const LONG source = pending.back();
    pending.pop_back();
    for (const ChannelSources& c : channelSources_) {
      if (std::find(c.sources.begin(), c.sources.end(), source) == c.sources.end()) continue;
      const std::pair<LONG, DWORD> dependent{c.channel, c.kind};
      if (std::find(found.begin(), found.end(), dependent) != found.end()) continue;
      found.push_back(dependent);
      pending.push_back(c.channel);
    }
  }
  for (const auto& [dependent, kind] : found) {
    // Dependents of the property entry kind go to the second set, those of other kinds to the
    // first. A channel with entries of both sorts can appear in both sets.
    HostChannelSet& set = kind == kAddressKindPropertyEntry ? *second : *first;
    // Channels that have no bit in the fixed-size set are left out instead of written past its
    // end.
    if (dependent < 0 || static_cast<ULONG>(dependent) / 32 >= HostChannelSet::kMaxWords) continue;
    // Each word covers 32 channels: channel 40 is bit 8 of word 1, since 40 / 32 is 1 with 8 left
    // over.
    set.words[dependent / 32] |= 1u << (dependent % 32);
  }
  return S_OK;
}

void HostDataDocument::SetDocumentPropertyValue(DWORD propertyId, IUnknown* value) {
  // Taken before the old value is released for the same reason as in SetChildData: setting the
  // present value again must not destroy it. A null value removes the entry.
  if (value != nullptr) value->AddRef();
  auto it = propertyValues_.find(propertyId);
  if (it != propertyValues_.end()) {
    it->second->Release();
    propertyValues_.erase(it);
  }
  if (value != nullptr) propertyValues_[propertyId] = value;
}

HRESULT HostDataDocument::GetPropertyValue(IUnknown* property, IUnknown** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // The property is recognised by its C++ class and not through an interface, so only the host's
  // own handles work. A null pointer or an object of another class gives E_INVALIDARG.
  auto* handle = dynamic_cast<PropertyHandle*>(property);
  if (handle == nullptr) return E_INVALIDARG;
  auto it = propertyValues_.find(handle->PropertyId());
  // A known handle without a stored value is S_FALSE with a null value, which keeps "not set"
  // apart from a wrong argument.
  if (it == propertyValues_.end()) return S_FALSE;
  it->second->AddRef();
  *value = it->second;
  return S_OK;
}

}  // namespace Kiv
