// record_writer.cpp — the document factory and the writable data document's faces.
#include "host/record_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qor_string.h"
#include "host/channel_calc.h"
#include "host/formula/host_enums.h"
#include "host/kiv_host.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/storage.h"

namespace Kiv {

namespace {

using HostFormula::HostGuard;

// Makes writable data documents, lets a client write records into them and hands those records out
// again. Each document carries a WritableDocument, whose interfaces share the document's reference
// count. A record is written by DeclareChannel for its channels, StartRecord, any number of
// AddTicks and then EndRecord; AddTicks pulls samples from the source's readers, appends them and
// tells the online sinks, and EndRecord also copies the record to the store when one is set.
// Reading goes through OpenDrawer, which wraps a sample or event reader in a RecordDrawer.
HostPosition ToHost(TickPositionValue p) {
  return HostPosition{static_cast<LONG>(static_cast<std::uint32_t>(p)),
                      static_cast<LONG>(static_cast<std::uint32_t>(p >> 32))};
}
// The record number fills the high half and the tick the low half: record 2, tick 5 is
// 0x0000000200000005. Going through uint32 keeps a negative tick from spreading its sign bits over
// the record.
TickPositionValue FromHost(HostPosition p) {
  return (static_cast<ULONGLONG>(static_cast<std::uint32_t>(p.block)) << 32) |
         static_cast<std::uint32_t>(p.offset);
}

// Digits and the minus sign are ASCII, so each char widens to one UTF-16 unit.
std::u16string Decimal(long long n) {
  std::u16string out;
  for (char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
  return out;
}

// A reader of one channel of one record: the recorded samples (IEnumFloatEx) or the events of a
// calculated channel (IEnumEventEx), with the drawer's own face.
class RecordDrawer final : public HostObject<ITrellRecordDrawer, IEnumFloatEx, IEnumEventEx> {
 public:
  // Takes over the reader's reference; holds the document.
  RecordDrawer(HostDataDocument* doc, LONG channel, IEnumFloatEx* sampled, IEnumEventEx* events)
      : doc_(doc), channel_(channel), sampled_(sampled), events_(events) {
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The enumerator interfaces are offered only when the matching reader is there, so a client
    // can tell a recorded channel from a calculated one by what the drawer answers.
    if (iid == IID_IUnknown || iid == IID_ITrellRecordDrawer)
      *out = static_cast<ITrellRecordDrawer*>(this);
    else if (sampled_ && (iid == IID_IEnumFloatEx || iid == IID_IEnumExBase))
      *out = static_cast<IEnumFloatEx*>(this);
    else if (events_ && iid == IID_IEnumEventEx)
      *out = static_cast<IEnumEventEx*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Each of the three interfaces brings its own AddRef and Release; these overrides send them all
  // to the one count in HostObject.
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT GetChannelIndex(LONG* channel) override {
    if (channel == nullptr) return E_POINTER;
    *channel = channel_;
    return S_OK;
  }
  // IEnumFloatEx
  HRESULT Clone(IEnumFloatEx** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    return sampled_ ? sampled_->Clone(copy) : E_NOTIMPL;
  }
  HRESULT Skip(LONG count, LONG* skipped) override {
    return sampled_ ? sampled_->Skip(count, skipped) : E_NOTIMPL;
  }
  HRESULT GetPosition(LONG* tick) override {
    // OpenDrawer passes exactly one of the two readers, so without sampled_ there is an events_
    // and no further check is needed.
    return sampled_ ? sampled_->GetPosition(tick) : events_->GetPosition(tick);
  }
  HRESULT IsFilling(SHORT* filling) override {
    return sampled_ ? sampled_->IsFilling(filling) : E_NOTIMPL;
  }
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    return sampled_ ? sampled_->GetTimeBase(timeBase) : events_->GetTimeBase(timeBase);
  }
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    if (delivered) *delivered = 0;
    if (!sampled_) return E_NOTIMPL;
    // The reader fills the caller's buffer with stored numbers first; any conversion then rewrites
    // the delivered samples in place.
    const HRESULT hr = sampled_->Next(count, buffer, delivered);
    if (valueMode_ != ValueMode::kStored) {
      doc_->NoteSampleRead(count);
      const LONG n = delivered != nullptr && buffer != nullptr ? *delivered : 0;
      for (LONG i = 0; i < n; ++i) {
        const double v = buffer[i];
        // With a baseFactor_ of 0.001 a stored 120 becomes 0.12. The arithmetic is done in double
        // and narrowed only at the end.
        buffer[i] = static_cast<float>(valueMode_ == ValueMode::kBase
                                           ? v * baseFactor_
                                           : HostDataDocument::Display(conversion_, v));
      }
    }
    return hr;
  }
  // What the drawer's samples are: the stored numbers, the recorded values in base units, or
  // the values the channel shows under its conversion in the drawer's record.
  enum class ValueMode { kStored, kBase, kShown };
  // The conversion counts only for kShown and the factor only for kBase. GetChannelDrawer calls
  // this before the drawer reaches the client, so one drawer's samples do not change meaning
  // midway.
  void SetValueMode(ValueMode mode, HostDataDocument::Conversion conversion, double baseFactor) {
    valueMode_ = mode;
    conversion_ = std::move(conversion);
    baseFactor_ = baseFactor;
  }
  // IEnumEventEx
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    if (count) *count = 0;
    return events_ ? events_->Next(bufferBytes, endTick, buffer, count, nextTick) : E_NOTIMPL;
  }
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override {
    return events_ ? events_->Find(direction, from, start, end) : E_NOTIMPL;
  }
  HRESULT Unsupported1(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  HRESULT Clone(IEnumEventEx** copy) override {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    return events_ ? events_->Clone(copy) : E_NOTIMPL;
  }
  HRESULT GetEventSize(LONG* bytes) override {
    return events_ ? events_->GetEventSize(bytes) : E_NOTIMPL;
  }
  HRESULT GetEventTypeId(LONG* typeId) override {
    return events_ ? events_->GetEventTypeId(typeId) : E_NOTIMPL;
  }
  HRESULT Unsupported2(LONG* value) override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }

 private:
  // Private, so a drawer ends through its reference count and not by a delete from outside. The
  // readers go before the document they were opened from.
  ~RecordDrawer() override {
    if (sampled_) sampled_->Release();
    if (events_) events_->Release();
    doc_->Release();
  }
  HostDataDocument* doc_;
  LONG channel_;
  IEnumFloatEx* sampled_;
  IEnumEventEx* events_;
  ValueMode valueMode_ = ValueMode::kStored;
  HostDataDocument::Conversion conversion_;
  double baseFactor_ = 1.0;
};

// All three bits must be set: GetChannelDrawer compares with the whole mask, so flags of
// 0x80001000 alone are no value query.
constexpr DWORD kValueQuery = 0xC0001000u;
constexpr DWORD kBaseValues = 0x4000u;

// Opens a drawer of a channel of a record from a tick.
HRESULT OpenDrawer(HostDataDocument* doc, bool calculated, LONG record, LONG channel, LONG tick,
                   ITrellRecordDrawer** drawer) {
  if (drawer == nullptr) return E_POINTER;
  *drawer = nullptr;
  // Only the record and a negative tick are refused here. The channel has been checked by
  // GetChannelDrawer, or by GetChannelData before it made the drawer source.
  if (!doc->ValidRecord(record) || tick < 0) return E_INVALIDARG;
  return HostGuard([&]() -> HRESULT {
    if (!calculated) {
      IEnumFloatEx* reader = nullptr;
      const HRESULT hr = doc->OpenSamples(channel, record, tick, &reader);
      // Success without a reader is turned into a failure, because a RecordDrawer with neither
      // reader would call through null in GetPosition.
      if (FAILED(hr) || reader == nullptr) return FAILED(hr) ? hr : E_FAIL;
      *drawer = new RecordDrawer(doc, channel, reader, nullptr);
      return S_OK;
    }
    IUnknown* opened = nullptr;
    // Calculated channels count from 0 at this interface but from 1 in the document, so channel 0
    // opens number 1. The range runs from the asked tick to the end of the record.
    HRESULT hr =
        doc->OpenEvents(kOpenKindCalcType, channel + 1, kAddressKindCalcType, kCalcKindEvents,
                        HostPosition{tick, record}, kRecordEndOffset, 0, &opened);
    if (FAILED(hr) || opened == nullptr) return FAILED(hr) ? hr : E_FAIL;
    IEnumEventEx* events = nullptr;
    hr = opened->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events));
    // QueryInterface has taken a reference of its own when it succeeded, so the first one is
    // dropped here on either outcome.
    opened->Release();
    if (FAILED(hr) || events == nullptr) return E_NOINTERFACE;
    *drawer = new RecordDrawer(doc, channel, nullptr, events);
    return S_OK;
  });
}

// A channel of a record as the record data hands it out: a maker of drawers.
class ChannelDrawerSource final : public HostObject<IDrawerSource> {
 public:
  ChannelDrawerSource(HostDataDocument* doc, bool calculated, LONG record, LONG channel)
      : doc_(doc), calculated_(calculated), record_(record), channel_(channel) {
    // A client may keep this source longer than its own reference to the document, so the source
    // holds one too.
    doc_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDrawerSource) return E_NOINTERFACE;
    *out = static_cast<IDrawerSource*>(this);
    AddRef();
    return S_OK;
  }
  // Only the tick is taken from the call, as record and channel were fixed when the source was
  // made. Drawers made this way stay in kStored mode; value queries go through GetChannelDrawer.
  HRESULT CreateDrawer(DWORD, LONG tick, LONG, DWORD, ITrellRecordDrawer** drawer) override {
    return OpenDrawer(doc_, calculated_, record_, channel_, tick, drawer);
  }

 private:
  ~ChannelDrawerSource() override { doc_->Release(); }
  HostDataDocument* doc_;
  bool calculated_;
  LONG record_, channel_;
};

// What the writer knows of a declared channel.
struct Declaration {
  // True only when both the high half of indexAndSwitch and switchedOn are nonzero; AddTicks skips
  // a channel that is off.
  bool on = false;
  LONGLONG ticksPerSample = 1;  // channel period / tick period
  // Empty when no unit was given. It is used only when StartRecord adds the channel, so a channel
  // the document already has keeps its unit.
  std::u16string unit;
};

// The writable document's faces; their AddRef and Release are the document's.
class WritableDocument final : public DataDocumentExtension,
                               public IHostScratchRecording,
                               public IRecordWriterSite,
                               public ITrellRecordWriter,
                               public ITrellRecordData,
                               public IChannelList {
 public:
  // Takes no reference on the document: the document owns this object, and a counted pointer back
  // would keep both alive for ever.
  explicit WritableDocument(HostDataDocument* doc) : doc_(doc) {}
  ~WritableDocument() override {
    // A record still open is closed here without being stored or told to the sinks. CloseRecord
    // then reaches into the document, so the document's data must still exist when its extension
    // is destroyed.
    CloseRecord();
    ReleaseGroup();
    if (store_ != nullptr) store_->Release();
  }

  HRESULT QueryFace(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IHostScratchRecording) {
      *out = static_cast<IHostScratchRecording*>(this);
    } else if (iid == IID_IRecordWriterSite) {
      *out = static_cast<IRecordWriterSite*>(this);
    } else if (iid == IID_ITrellRecordWriter) {
      *out = static_cast<ITrellRecordWriter*>(this);
    } else if (iid == IID_ITrellRecordData) {
      *out = static_cast<ITrellRecordData*>(this);
    } else if (iid == IID_IChannelList) {
      *out = static_cast<IChannelList*>(this);
    } else if (iid == IID_IRecordDataChannels) {
      // The channel objects are the calculation component's (InstallChannelCalculationText).
      IUnknown* component = nullptr;
      if (FAILED(doc_->GetCalculationComponent(&component)) || component == nullptr)
        return E_NOINTERFACE;
      // The component's QueryInterface has already counted the reference it hands out, on its own
      // object, so this branch returns before the document's AddRef below.
      const HRESULT hr = component->QueryInterface(iid, out);
      component->Release();
      return hr;
    } else {
      return E_NOINTERFACE;
    }
    doc_->AddRef();
    return S_OK;
  }
  // The faces' IUnknown is the document's.
  HRESULT QueryInterface(REFIID iid, void** out) override { return doc_->QueryInterface(iid, out); }
  ULONG AddRef() override { return doc_->AddRef(); }
  ULONG Release() override { return doc_->Release(); }

  // ---- IHostScratchRecording
  HRESULT SetStore(IStorage* storage) override {
    // The open group storage belongs to the old store and must go before it. The new store is
    // referenced before the old one is released, so setting the same store again cannot drop its
    // last reference.
    ReleaseGroup();
    if (storage != nullptr) storage->AddRef();
    if (store_ != nullptr) store_->Release();
    store_ = storage;
    return S_OK;
  }
  HRESULT GetStore(IStorage** storage) override {
    if (storage == nullptr) return E_POINTER;
    *storage = store_;
    // Without a store the caller gets null and S_FALSE, which SUCCEEDED accepts, so the pointer
    // itself has to be tested.
    if (store_ == nullptr) return S_FALSE;
    store_->AddRef();
    return S_OK;
  }

  // ---- IRecordWriterSite
  HRESULT GetRecordWriter(ITrellRecordWriter** writer) override {
    if (writer == nullptr) return E_POINTER;
    *writer = static_cast<ITrellRecordWriter*>(this);
    AddRef();
    return S_OK;
  }

  // ---- ITrellRecordWriter
  HRESULT CanSample(BSTR* reason, SHORT* flag) override {
    // Only one record can be written at a time, and record_ below 0 means none is. The flag is a
    // COM boolean, -1 for yes; the reason is a BSTR for the caller to free.
    if (reason == nullptr || flag == nullptr) return E_POINTER;
    *reason = record_ < 0 ? nullptr : SysAllocString(u"A record is being written.");
    *flag = record_ < 0 ? -1 : 0;
    return S_OK;
  }
  HRESULT PreStart(LONG) override { return record_ < 0 ? S_OK : E_UNEXPECTED; }
  HRESULT DeclareChannel(ULONGLONG indexAndSwitch, SHORT switchedOn, IUnknown* conversion,
                         HostRational channelPeriod, HostRational tickPeriod, DWORD,
                         IUnknown*) override {
    // Channels are declared between records only, because StartRecord sizes readers_ and held_
    // once and Pull indexes them by channel.
    if (record_ >= 0) return E_UNEXPECTED;
    // The low half is the channel index and the high half a switch: 0x0000000100000003 is channel
    // 3, switched on.
    const LONG index = static_cast<LONG>(static_cast<std::uint32_t>(indexAndSwitch));
    // Positive numerators and denominators of one sign make the ratio below positive and rule out
    // a division by zero.
    if (index < 0 || channelPeriod.denominator == 0 || tickPeriod.denominator == 0 ||
        channelPeriod.numerator <= 0 || tickPeriod.numerator <= 0 ||
        (channelPeriod.denominator < 0) != (tickPeriod.denominator < 0))
      return E_INVALIDARG;
    // ticks per sample = (cn / cd) / (tn / td), a whole number.
    const long double ratio =
        static_cast<long double>(channelPeriod.numerator) * tickPeriod.denominator /
        (static_cast<long double>(channelPeriod.denominator) * tickPeriod.numerator);
    // A channel period of 1/250 with a tick of 1/1000 gives 4 ticks per sample. A period of 1/300
    // gives 3.33 and is refused, and so is a channel faster than the tick, such as 1/2000 with its
    // ratio of 0.5.
    const LONGLONG whole = std::llround(ratio);
    if (whole < 1 || std::fabs(static_cast<double>(ratio - whole)) > 1e-9) return E_INVALIDARG;
    return HostGuard([&] {
      Declaration d;
      d.on = (indexAndSwitch >> 32) != 0 && switchedOn != 0;
      d.ticksPerSample = whole;
      IUnitConversion* units = nullptr;
      // The conversion is optional: without one, or when it offers no unit text, the unit stays
      // empty and the declaration still stands.
      if (conversion != nullptr &&
          SUCCEEDED(
              conversion->QueryInterface(IID_IUnitConversion, reinterpret_cast<void**>(&units))) &&
          units != nullptr) {
        Qor::String text;
        if (SUCCEEDED(units->GetUnitText(&text))) d.unit = std::u16string(text.View());
        units->Release();
      }
      // Declaring the same index again before the record starts replaces the earlier declaration.
      declarations_[index] = std::move(d);
      return S_OK;
    });
  }
  HRESULT StartRecord(LONG reserved, IUnknown* source, double tickPeriod, RecordStartTime start,
                      LONG reserved2, LONG option, SHORT flag) override {
    if (record_ >= 0) return E_UNEXPECTED;
    if (source == nullptr) return E_POINTER;
    // Written as a negated comparison so that NaN is refused along with zero and negative periods.
    if (!(tickPeriod > 0.0) || !std::isfinite(tickPeriod)) return E_INVALIDARG;
    HostDoc::DataDocument& data = doc_->Document();
    // The document has one sample interval for all its records. The first record sets it, and
    // later ones must match it to within one part in 10^12.
    if (data.RecordCount() > 0 &&
        std::fabs(data.SampleInterval() - tickPeriod) > 1e-12 * tickPeriod)
      return E_INVALIDARG;
    // A data source may answer only ITrellDataSource (which extends IQorChannelDataSource).
    IQorChannelDataSource* channels = nullptr;
    ITrellDataSource* trell = nullptr;
    if (SUCCEEDED(source->QueryInterface(IID_ITrellDataSource, reinterpret_cast<void**>(&trell))) &&
        trell != nullptr)
      channels = trell;
    else if (FAILED(source->QueryInterface(IID_IQorChannelDataSource,
                                           reinterpret_cast<void**>(&channels))))
      channels = nullptr;
    // The pointer carries the reference taken by QueryInterface. It passes to source_ below and is
    // released by CloseRecord, or at once if the start fails.
    if (channels == nullptr) return E_NOINTERFACE;
    const HRESULT hr = HostGuard([&] {
      if (data.RecordCount() == 0) data.SetSampleInterval(tickPeriod);
      for (const auto& [index, d] : declarations_) {
        // Gaps are filled so that an index always has its channel: declaring only index 2 in an
        // empty document adds Channel 1, Channel 2 and Channel 3, and just the last gets the unit.
        // The map runs in ascending order, so a lower declared channel has been added with its own
        // unit before.
        while (data.ChannelCount() <= index) {
          const int n = data.ChannelCount();
          data.AddChannel(u"Channel " + Decimal(n + 1), n == index ? d.unit : std::u16string());
        }
      }
      record_ = data.AddRecord();
      data.StartSampling(record_, 0);
      // One slot for each channel of the document, declared or not, so the channel index can be
      // used directly. The readers are opened by Pull when first needed.
      readers_.assign(static_cast<std::size_t>(data.ChannelCount()), nullptr);
      held_.assign(static_cast<std::size_t>(data.ChannelCount()), HeldSample{});
      return S_OK;
    });
    if (FAILED(hr)) {
      channels->Release();
      return hr;
    }
    source_ = channels;
    written_ = 0;
    // The sinks are told only once the record and its source are in place. This round ends before
    // the next begins, so each sink hears of the sampling before any hears of the record.
    Notify([&](IOnlineDataSinkBase* sink) { sink->OnStartSampling(source); });
    // The sinks hear the record's index and the arguments of this call, the start flag seventh.
    Notify([&](IOnlineDataSinkBase* sink) {
      sink->OnRecordStart(record_, reserved, tickPeriod, start, reserved2, option, flag);
    });
    return S_OK;
  }
  HRESULT AddTicks(LONG count, LONG) override {
    if (record_ < 0) return E_UNEXPECTED;
    if (count < 0) return E_INVALIDARG;
    const LONG first = written_;
    const HRESULT hr = HostGuard([&] {
      std::vector<float> values(static_cast<std::size_t>(count));
      for (const auto& [index, d] : declarations_) {
        if (!d.on) continue;
        // Pull overwrites the whole buffer, so one buffer serves the channels in turn.
        Pull(index, d, count, values);
        doc_->Document().AppendSamples(record_, index, values.data(), values.size());
      }
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    // Samples are appended first, then made available, and only then announced, so a sink can read
    // the new ticks from inside its call. With 1000 ticks written and a count of 200, 1200 become
    // available and the sinks hear first tick 1000, count 200.
    written_ += count;
    doc_->Document().SetAvailable(record_, written_);
    Notify([&](IOnlineDataSinkBase* sink) { sink->OnNewData(record_, first, count); });
    return S_OK;
  }
  HRESULT EndRecord(LONG, LONG* ticks) override {
    // Set before the state check, so the caller gets the tick count even when the call is refused.
    if (ticks) *ticks = written_;
    if (record_ < 0) return E_UNEXPECTED;
    // Copied because CloseRecord sets record_ back to -1, while storing and telling still need the
    // number.
    const LONG record = record_, length = written_;
    // Closing comes before the telling, so CanSample already answers yes when a sink hears of the
    // end.
    CloseRecord();
    StoreRecord(record, length);
    // The record is complete for every reader, while the host still samples until the sinks have
    // heard of the end.
    doc_->SetTellingRecordEnd(true);
    // The destructor clears the flag on every way out of the function, an exception from a sink
    // call included.
    struct Told {
      HostDataDocument* doc;
      ~Told() { doc->SetTellingRecordEnd(false); }
    } told{doc_};
    Notify([&](IOnlineDataSinkBase* sink) { sink->OnRecordEnd(record, length); });
    return S_OK;
  }
  HRESULT Finish(LONG) override {
    // With no record open there is nothing to end and the call succeeds, so it may follow an
    // EndRecord.
    if (record_ >= 0) {
      LONG ticks = 0;
      return EndRecord(0, &ticks);
    }
    return S_OK;
  }

  // ---- ITrellRecordData
  HRESULT GetEndPosition(DWORD, TickPositionValue* position) override {
    if (position == nullptr) return E_POINTER;
    // The position is both input and output: its record half picks the record, its tick half is
    // ignored. The answer lies one past the last available tick, so 500 ticks in record 2 give
    // tick 500 of record 2, and it grows while the record is being written.
    LONG record = ToHost(*position).block;
    if (record == kWholeRecord) record = doc_->Document().RecordCount() - 1;
    if (!doc_->ValidRecord(record)) return E_INVALIDARG;
    *position = FromHost(HostPosition{doc_->Document().Available(record), record});
    return S_OK;
  }
  HRESULT PositionToAbsolute(TickPositionValue position, LONGLONG* absolute) override {
    IHostRecordData2* records = RecordData();
    if (records == nullptr) return E_NOINTERFACE;
    const HRESULT hr = records->PositionToTick(ToHost(position), absolute);
    records->Release();
    return hr;
  }
  HRESULT AbsoluteToPosition(LONGLONG absolute, TickPositionValue* position) override {
    if (position == nullptr) return E_POINTER;
    IHostRecordData2* records = RecordData();
    if (records == nullptr) return E_NOINTERFACE;
    HostPosition p;
    const HRESULT hr = records->TickToPosition(absolute, &p);
    records->Release();
    // The caller's position is left untouched when the conversion fails.
    if (SUCCEEDED(hr)) *position = FromHost(p);
    return hr;
  }
  HRESULT GetRecordTiming(DWORD, LONG record, double* interval) override {
    if (interval == nullptr) return E_POINTER;
    if (!doc_->ValidRecord(record)) return E_INVALIDARG;
    *interval = doc_->Document().SampleInterval();
    return S_OK;
  }
  HRESULT GetChannelTiming(DWORD, LONG record, LONG, double* interval) override {
    // The channel does not matter: Pull spreads a slower channel's samples over the ticks, so its
    // stored values lie one tick apart like the others.
    return GetRecordTiming(0, record, interval);
  }
  HRESULT GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) override {
    if (data == nullptr) return E_POINTER;
    *data = nullptr;
    const bool calculated = (flags & kChannelKindCalculated) != 0;
    if (!doc_->ValidRecord(record) || !ValidChannel(calculated, channel)) return E_INVALIDARG;
    return HostGuard([&] {
      *data =
          static_cast<IDrawerSource*>(new ChannelDrawerSource(doc_, calculated, record, channel));
      return S_OK;
    });
  }
  HRESULT GetChannelDrawer(DWORD flags, LONG channel, TickPositionValue position, LONG, DWORD,
                           ITrellRecordDrawer** drawer) override {
    if (drawer == nullptr) return E_POINTER;
    *drawer = nullptr;
    const bool calculated = (flags & kChannelKindCalculated) != 0;
    if (!ValidChannel(calculated, channel)) return E_INVALIDARG;
    // The position's block is the record and its offset the tick where the drawer starts.
    const HostPosition p = ToHost(position);
    const HRESULT hr = OpenDrawer(doc_, calculated, p.block, channel, p.offset, drawer);
    // A value query (bits 31, 30 and the drawer bit) reads the values the channel shows, or with
    // 0x4000 the recorded values in base units.
    if (hr == S_OK && !calculated && (flags & kValueQuery) == kValueQuery) {
      HostDataDocument::Conversion c;
      doc_->ConversionAt(channel, p.block, &c);
      const double g =
          HostPrefixFactor(SplitRecordedUnit(doc_->Document().Channel(channel).unit).prefixCode);
      // The cast holds because OpenDrawer creates nothing but RecordDrawer objects, and S_OK means
      // one was made.
      static_cast<RecordDrawer*>(*drawer)->SetValueMode(
          (flags & kBaseValues) != 0 ? RecordDrawer::ValueMode::kBase
                                     : RecordDrawer::ValueMode::kShown,
          c, g);
    }
    return hr;
  }

  // ---- IChannelList
  HRESULT CreateChannel(DWORD, DWORD, DWORD, BSTR* name, ULONGLONG* position) override {
    if (name == nullptr || position == nullptr) return E_POINTER;
    LONG id = 0;
    BSTR key = nullptr;
    // The counter rises even if the registration fails, so a failed call's type name is not used
    // again by this document.
    const std::u16string typeName = u"Calculated channel " + Decimal(++created_);
    const HRESULT hr = doc_->RegisterType(typeName.c_str(), &id, &key);
    // The key is not needed here but belongs to this call; SysFreeString accepts null, so it can
    // run before the result is checked.
    SysFreeString(key);
    if (FAILED(hr)) return hr;
    *name = SysAllocString((u"vch" + Decimal(id)).c_str());
    *position = MakeChannelAddress(static_cast<DWORD>(id), kAddressKindCalcType);
    return S_OK;
  }

 private:
  // The rest of a sample that reached past the end of one AddTicks call, kept for the channel's
  // next call.
  struct HeldSample {
    float value = std::numeric_limits<float>::quiet_NaN();
    LONGLONG ticksLeft = 0;  // ticks the held value still covers
  };

  bool ValidChannel(bool calculated, LONG channel) const {
    if (!calculated) return doc_->ValidChannel(channel);
    if (channel < 0) return false;
    IHostCalcHolder* holder = nullptr;
    // The document counts these from 1, hence the + 1. The holder is fetched only to learn whether
    // it exists, and any result other than S_OK, S_FALSE included, means no channel.
    const bool installed =
        doc_->GetCalculationHolder(channel + 1, kAddressKindCalcType, &holder) == S_OK;
    if (holder) holder->Release();
    return installed;
  }

  // Returns a reference that the caller must release, or null when the record component or its
  // interface is not there.
  IHostRecordData2* RecordData() {
    IUnknown* component = nullptr;
    if (FAILED(doc_->GetRecordComponent(&component)) || component == nullptr) return nullptr;
    IHostRecordData2* records = nullptr;
    component->QueryInterface(IID_IHostRecordData2, reinterpret_cast<void**>(&records));
    component->Release();
    return records;
  }

  // The next `count` ticks of a channel: each sample of the source covers ticksPerSample ticks.
  void Pull(LONG index, const Declaration& d, LONG count, std::vector<float>& out) {
    auto& reader = readers_[static_cast<std::size_t>(index)];
    // Opened on first use and kept until CloseRecord. When the source yields no reader the channel
    // is filled with NaN, and the next call asks again.
    if (reader == nullptr) {
      IUnknown* samples = nullptr;
      if (SUCCEEDED(source_->GetChannelEnum(index, &samples)) && samples != nullptr) {
        samples->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&reader));
        samples->Release();
      }
    }
    HeldSample& held = held_[static_cast<std::size_t>(index)];
    LONG filled = 0;
    while (filled < count) {
      // With 4 ticks per sample and a count of 6, need is (6 + 3) / 4 = 2: samples a and b give a
      // a a a b b, and b is held for 2 more ticks. A following count of 3 takes those two, reads
      // one sample c, and holds it for its other 3 ticks.
      if (held.ticksLeft == 0) {
        // Whole samples needed for the rest, read in one call.
        const LONGLONG need = (count - filled + d.ticksPerSample - 1) / d.ticksPerSample;
        // Filled with NaN beforehand, so samples the reader does not deliver become gaps and the
        // channel keeps step with the others.
        std::vector<float> samples(static_cast<std::size_t>(need),
                                   std::numeric_limits<float>::quiet_NaN());
        LONG got = 0;
        if (reader) reader->Next(static_cast<LONG>(need), samples.data(), &got);
        for (const float v : samples) {
          for (LONGLONG k = 0; k < d.ticksPerSample; ++k) {
            if (filled < count) {
              out[static_cast<std::size_t>(filled++)] = v;
            } else {
              // The count is rounded up by less than one sample, so only the last one read can
              // spill over and a single held value is enough.
              held.value = v;
              ++held.ticksLeft;
            }
          }
        }
        continue;
      }
      out[static_cast<std::size_t>(filled++)] = held.value;
      --held.ticksLeft;
    }
  }

  // Writes a finished record into the store as the stream "Record N" (N from 1): uint32 channel
  // count, int32 ticks, float64 sample interval, then each channel's samples as float32, all
  // little-endian. A store that refuses the stream keeps the recording in memory only. A storage
  // holds at most 1,024 entries and a commit writes its whole table, so the first 100 records lie
  // in the store itself and each further hundred in a storage "Records K" of their own (K from 1:
  // records 101 to 200 in "Records 1"), kept open while its records are written: a commit then
  // writes two small tables however many records came before. Records beyond 92,400 are kept in
  // memory only.
  void StoreRecord(LONG record, LONG ticks) {
    // The store is optional; without one the record lives only in the document.
    if (store_ == nullptr) return;
    constexpr LONG kPerStorage = 100, kGroups = 923;
    // Records count from 0 here: index 99, "Record 100", is still in group 0, and index 100,
    // "Record 101", opens group 1. Group 923 ends with record 92,400.
    const LONG group = record / kPerStorage;
    if (group > kGroups) return;
    const HostDoc::DataDocument& data = doc_->Document();
    std::vector<unsigned char> bytes;
    const auto put = [&](const void* p, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      bytes.insert(bytes.end(), b, b + n);
    };
    const auto channels = static_cast<std::uint32_t>(data.ChannelCount());
    const double interval = data.SampleInterval();
    // The header takes 4 + 4 + 8 = 16 bytes, so two channels of 1,000 samples each make a stream
    // of 16 + 2 x 4,000 = 8,016 bytes. The values are copied as they lie in memory, so a reader
    // depends on this order and these widths.
    put(&channels, sizeof channels);
    put(&ticks, sizeof ticks);
    put(&interval, sizeof interval);
    for (int c = 0; c < data.ChannelCount(); ++c) {
      const std::vector<float>& samples = data.Samples(record, c);
      put(samples.data(), samples.size() * sizeof(float));
    }
    IStorage* holder = group == 0 ? store_ : GroupStorage(group);
    if (holder == nullptr) return;
    const std::u16string name = u"Record " + Decimal(record + 1);
    IStream* stream = nullptr;
    constexpr DWORD kCreateMode = 0x1012;  // STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE
    // The create flag replaces an existing stream of the same name, so storing a record number
    // again leaves one copy.
    if (FAILED(holder->CreateStream(name.c_str(), kCreateMode, 0, 0, &stream)) || !stream) return;
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
    // The inner storage is committed first: its commit hands the changes to the parent, and the
    // parent's commit then writes them out.
    if (holder != store_) holder->Commit(0);
    store_->Commit(0);
  }

  // The store's storage "Records K", opened (or made) once and kept while its records come.
  IStorage* GroupStorage(LONG group) {
    // The pointer is only lent: group_ keeps the reference, so callers must not release it. One
    // group is open at a time, and asking for another closes it.
    if (group == groupIndex_ && group_ != nullptr) return group_;
    ReleaseGroup();
    const std::u16string name = u"Records " + Decimal(group);
    constexpr DWORD kOpenMode = 0x12;      // STGM_SHARE_EXCLUSIVE | STGM_READWRITE
    constexpr DWORD kCreateMode = 0x1012;  // STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE
    // Opening is tried before creating, because the create flag would replace an existing storage
    // together with the records in it.
    if (FAILED(store_->OpenStorage(name.c_str(), nullptr, kOpenMode, nullptr, 0, &group_)))
      group_ = nullptr;
    if (group_ == nullptr && FAILED(store_->CreateStorage(name.c_str(), kCreateMode, 0, 0, &group_)))
      group_ = nullptr;
    // After a failure the index is -1, so the next record tries the storage again.
    groupIndex_ = group_ != nullptr ? group : -1;
    return group_;
  }
  void ReleaseGroup() {
    if (group_ != nullptr) group_->Release();
    group_ = nullptr;
    groupIndex_ = -1;
  }

  // Returns the writer to its idle state and may be called when already idle, as the destructor
  // does. It leaves written_ alone; the next StartRecord sets that to 0.
  void CloseRecord() {
    if (record_ >= 0) doc_->Document().EndSampling(record_);
    for (IEnumFloatEx*& r : readers_) {
      if (r) r->Release();
      r = nullptr;
    }
    readers_.clear();
    held_.clear();
    // Drops the reference StartRecord took; the readers opened from this source have been released
    // just before.
    if (source_) source_->Release();
    source_ = nullptr;
    // Declarations last for one record, so the channels must be declared again before the next
    // StartRecord.
    declarations_.clear();
    record_ = -1;
  }

  // Calls every sink of the online data source that is still added, in order.
  template <class F>
  void Notify(F&& call) {
    // Works on a copy, since a sink may add or remove sinks while it is being called. A sink added
    // meanwhile is first called in the next round.
    std::vector<IUnknown*> sinks = doc_->OnlineSinks();
    // The extra references keep a removed sink alive until the round ends, so its address cannot
    // be reused by a new sink and mistaken for it in the search below.
    for (IUnknown* s : sinks) s->AddRef();
    for (IUnknown* s : sinks) {
      const auto& now = doc_->OnlineSinks();
      if (std::find(now.begin(), now.end(), s) == now.end()) continue;  // removed meanwhile
      IOnlineDataSinkBase* sink = nullptr;
      // Either interface is used through IOnlineDataSinkBase, which holds the methods called here;
      // a sink that answers neither is passed over.
      if (SUCCEEDED(s->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void**>(&sink))) ||
          SUCCEEDED(s->QueryInterface(IID_IOnlineDataSinkBase, reinterpret_cast<void**>(&sink)))) {
        if (sink) {
          call(sink);
          sink->Release();
        }
      }
    }
    for (IUnknown* s : sinks) s->Release();
  }

  HostDataDocument* doc_;  // the document owns this object
  // Kept in index order, which StartRecord relies on when it adds missing channels.
  std::map<LONG, Declaration> declarations_;
  IQorChannelDataSource* source_ = nullptr;  // one reference while a record is written
  std::vector<IEnumFloatEx*> readers_;       // per channel, one reference each
  std::vector<HeldSample> held_;
  LONG record_ = -1;  // the record being written
  // Ticks appended to the current record so far, and so the first tick of the next AddTicks.
  LONG written_ = 0;
  long long created_ = 0;  // channels made by CreateChannel
  IStorage* store_ = nullptr;  // the recording's store, one reference (IHostScratchRecording)
  IStorage* group_ = nullptr;  // the store's storage of the records being written, or null
  // The group number group_ stands for, or -1 when none is open.
  LONG groupIndex_ = -1;
};

class DocumentFactory final : public IDocumentFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDocumentFactory) return E_NOINTERFACE;
    *out = static_cast<IDocumentFactory*>(this);
    return S_OK;
  }
  // The one factory is the static g_factory, which no reference count ends, so the counts are
  // constant and QueryInterface need not add one.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateDocument(DWORD, REFIID iid, void** document) override {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    return HostGuard([&] {
      HostDataDocument* doc = CreateWritableDataDocument();
      const HRESULT hr = doc->QueryInterface(iid, document);
      // Drops the creator's reference. After a successful QueryInterface the client's own keeps
      // the document alive; after a refused one nothing does, and the document goes.
      doc->Release();
      return hr;
    });
  }
};

DocumentFactory g_factory;

}  // namespace

// Starts from an empty recording, whose sample interval and channels are then set by the first
// StartRecord.
HostDataDocument* CreateWritableDataDocument(HostFormula::ICalcClassRegistry* registry) {
  return CreateWritableDataDocument(std::make_unique<HostDoc::DataDocument>(), registry);
}

HostDataDocument* CreateWritableDataDocument(std::unique_ptr<HostDoc::DataDocument> recording,
                                             HostFormula::ICalcClassRegistry* registry) {
  auto* doc = new HostDataDocument(std::move(recording), registry);
  // The extension needs the document's pointer, so it is made and attached second. The caller owns
  // the reference that the new document starts with.
  doc->SetExtension(std::make_unique<WritableDocument>(doc));
  return doc;
}

HRESULT GetRecordWriterService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Answers only for the service number registered for the document factory; a caller with another
  // number gets E_NOINTERFACE and a null pointer.
  if (!Host::Instance().IsServiceNumber(number, KivDocumentFactoryGUID, 0)) return E_NOINTERFACE;
  return g_factory.QueryInterface(iid, out);
}

}  // namespace Kiv
