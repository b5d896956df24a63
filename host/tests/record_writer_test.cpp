// Writable data documents of the stand-in host: the document factory, the record writer pulling
// samples from a data source whose channels are formulas, online notifications, record drawers,
// the channel list, the formula service (with and without bound sources), the units service, and
// the formula functions that the module's self-tests use, offline and online.
#include "host/record_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/loop_analyzer.h"
#include "analysis/param_selector.h"
#include "analysis/pva_calc.h"
#include "foundation/qor_string.h"
#include "host/formula_service.h"
#include "host/kiv_host.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

namespace {

constexpr LONG kEnd = kRecordEndOffset;

// The module's calculations that the self-test formulas name, registered with the test's host.
void RegisterCalculations() {
  IKivServiceProvider* host = Kiv::Host::Instance().ServiceProvider();
  for (ICalcEnumClass2* cls :
       {Cardyx::EdpDetectorClassObject(), Cardyx::EcgEdpDetectorClassObject(),
        Cardyx::LoopAnalyzerClassObject(), Cardyx::PvaCalcClassObject(),
        Cardyx::ParamSelectorClassObject()})
    host->RegisterClassObject(cls);
}

IUnitsService* Units() {
  Kiv::Host& host = Kiv::Host::Instance();
  IUnitsService* units = nullptr;
  host.ServiceProvider()->GetService(host.UnitsServiceNumber(), IID_IUnitsService,
                                     reinterpret_cast<void**>(&units));
  return units;  // lives for the process
}

// A new document through the document factory, as its ITrellRecordData face.
ComPtr<ITrellRecordData> NewDocument() {
  ComPtr<IDocumentFactory> factory;
  EXPECT_EQ(
      Kiv::Host::Instance().ServiceProvider()->GetService(
          GetDocumentFactoryServiceId(), IID_IDocumentFactory, factory.ReleaseAndGetVoidAddress()),
      S_OK);
  ComPtr<ITrellRecordData> doc;
  if (factory) {
    EXPECT_EQ(factory->CreateDocument(0, IID_ITrellRecordData, doc.ReleaseAndGetVoidAddress()),
              S_OK);
  }
  return doc;
}

template <class I>
ComPtr<I> As(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object) object->QueryInterface(iid, face.ReleaseAndGetVoidAddress());
  return face;
}

// A formula enumerator of the host's formula service over a document (the formula calculation
// class created through the root service provider).
ComPtr<ICalcEnum> FormulaEnum(IUnknown* document, const std::u16string& text) {
  ComPtr<IUnknown> cls;
  EXPECT_EQ(Kiv::Host::Instance().ServiceProvider()->CreateObject(
                RunTimeClassId(GetFormulaCalcClassId()), nullptr, IID_IUnknown,
                cls.ReleaseAndGetVoidAddress()),
            S_OK);
  auto service = As<IHostFormulaService>(cls.Get(), IID_IHostFormulaService);
  ComPtr<ICalcEnum> calc;
  if (!service) return calc;
  EXPECT_EQ(service->CreateCalcEnum(document, calc.ReleaseAndGetAddressOf()), S_OK);
  const Qor::String t(text.c_str());
  DWORD flags = 0;
  EXPECT_EQ(calc->SetSettingsText(&t, &flags), S_OK) << std::string(text.begin(), text.end());
  return calc;
}

// A data source whose channel i is formula i at its rate, computed by the formula service.
class FormulaSource final : public ITrellDataSource {
 public:
  FormulaSource(IUnknown* document, std::vector<std::u16string> formulas, double rate)
      : document_(document), formulas_(std::move(formulas)), rate_(rate) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Like the module's data sources: IUnknown and ITrellDataSource only.
    if (iid == IID_IUnknown || iid == IID_ITrellDataSource) {
      *out = static_cast<ITrellDataSource*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetChannelEnum(LONG channel, IUnknown** samples) override {
    ++enumsAsked;
    *samples = nullptr;
    ComPtr<ICalcEnum> calc = FormulaEnum(document_, formulas_.at(static_cast<size_t>(channel)));
    if (!calc || FAILED(calc->SetSources(0, 0, nullptr, nullptr, 1.0 / rate_, 0)) ||
        FAILED(calc->SetPosition(0)))
      return E_FAIL;
    return calc->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(samples));
  }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetTickCount(LONGLONG* ticks) override { return GetTicks(ticks); }
  HRESULT GetTicks(LONGLONG* ticks) override {
    *ticks = -1;
    return S_OK;
  }
  void SetChannels(IQorBitset*) override {}
  void AddChannels(IQorBitset*) override {}
  void RemoveChannels(IQorBitset*) override {}
  void SetChannelRangeFlags(const LONG*, LONG) override {}
  void SetRecordOption(LONG) override {}

  // Declares the channels and starts a record, as the module's data source does.
  void Begin() {
    writer_ = Writer();
    ASSERT_TRUE(writer_);
    ComPtr<IUnknown> conversion;
    ChannelScalingRecord range{1.0, 0.0, INFINITY, -INFINITY, 2, 1, 0};
    ASSERT_EQ(
        Units()->CreateUnitConversion(0, &range, u"V", 0, 0, conversion.ReleaseAndGetAddressOf()),
        S_OK);
    const LONGLONG whole = std::llround(rate_);
    for (LONG i = 0; i < static_cast<LONG>(formulas_.size()); ++i) {
      ASSERT_EQ(
          writer_->DeclareChannel((1ull << 32) | static_cast<ULONGLONG>(i), -1, conversion.Get(),
                                  {1, whole}, {1, whole}, kChannelDeclarationKind, this),
          S_OK);
    }
    BSTR reason = nullptr;
    SHORT can = 0;
    ASSERT_EQ(writer_->CanSample(&reason, &can), S_OK);
    SysFreeString(reason);
    ASSERT_NE(can, 0);
    ASSERT_EQ(writer_->PreStart(0), S_OK);
    ASSERT_EQ(writer_->StartRecord(0, this, 1.0 / rate_, {1.0e9, 0.0}, 0, 0, -1), S_OK);
  }
  void Add(LONG n, LONG length) { ASSERT_EQ(writer_->AddTicks(n, length), S_OK); }
  void End() {
    LONG ticks = 0;
    ASSERT_EQ(writer_->EndRecord(0, &ticks), S_OK);
    ASSERT_EQ(writer_->Finish(0xFFFF), S_OK);
  }
  // A whole record of n ticks.
  void Record(LONG n) {
    Begin();
    Add(n, n);
    End();
  }
  ComPtr<ITrellRecordWriter> Writer() {
    auto site = As<IRecordWriterSite>(document_, IID_IRecordWriterSite);
    ComPtr<ITrellRecordWriter> writer;
    if (site) site->GetRecordWriter(writer.ReleaseAndGetAddressOf());
    return writer;
  }

  int enumsAsked = 0;

 private:
  IUnknown* document_;
  std::vector<std::u16string> formulas_;
  double rate_;
  ComPtr<ITrellRecordWriter> writer_;
};

// Every event (tick, fraction, value) of an event enumerator to the end of the record.
struct Event {
  LONG tick;
  float fraction;
  double value;
  bool operator==(const Event& o) const {
    return tick == o.tick && fraction == o.fraction &&
           (value == o.value || (std::isnan(value) && std::isnan(o.value)));
  }
};
void ReadEvents(IEnumEventEx* events, std::vector<Event>& out, LONG* lastHr = nullptr) {
  LONG size = 16;
  events->GetEventSize(&size);
  std::vector<unsigned char> buffer(static_cast<size_t>(size) * 50);
  for (;;) {
    LONG count = 0, next = 0;
    const HRESULT hr = events->Next(size * 50, kEnd, buffer.data(), &count, &next);
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
    for (LONG i = 0; i < count; ++i) {
      QorEventBase e;
      std::memcpy(&e, buffer.data() + static_cast<size_t>(i) * size, sizeof e);
      out.push_back({e.tick, e.fraction, e.value});
    }
    if (lastHr) *lastHr = hr;
    if (count == 0) return;
  }
}

// The events of a formula read from a document's record (no sources: the formula reads the
// document).
std::vector<Event> EventsOf(IUnknown* doc, const std::u16string& text, LONG record = 0) {
  std::vector<Event> out;
  ComPtr<ICalcEnum> calc = FormulaEnum(doc, text);
  EXPECT_EQ(calc->SetSources(record, 0, nullptr, nullptr, 0.001, 0), S_OK);
  EXPECT_EQ(calc->SetPosition(0), S_OK);
  auto events = As<IEnumEventEx>(calc.Get(), IID_IEnumEventEx);
  EXPECT_TRUE(events);
  if (events) ReadEvents(events.Get(), out);
  return out;
}

// Sampled values of a formula over a document's record.
std::vector<float> ValuesOf(IUnknown* doc, const std::u16string& text, LONG n, LONG record = 0) {
  ComPtr<ICalcEnum> calc = FormulaEnum(doc, text);
  EXPECT_EQ(calc->SetSources(record, 0, nullptr, nullptr, 0.001, 0), S_OK);
  auto sampled = As<IEnumFloatEx>(calc.Get(), IID_IEnumFloatEx);
  std::vector<float> values(static_cast<size_t>(n), -1.0f);
  LONG got = 0;
  if (sampled) sampled->Next(n, values.data(), &got);
  EXPECT_EQ(got, n);
  return values;
}

// Writes one record of `source` formulas in steps of `step` ticks while an enumerator of `text`
// reads its events after each step; returns what it read.
std::vector<Event> EventsOnline(const std::u16string& source, const std::u16string& text, LONG n,
                                LONG step, LONG before = 0) {
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource data(doc.Get(), {source}, 1000.0);
  data.Begin();
  LONG written = std::min(before, n);
  data.Add(written, n);
  std::vector<Event> out;
  ComPtr<ICalcEnum> calc = FormulaEnum(doc.Get(), text);
  EXPECT_EQ(calc->SetSources(0, 0, nullptr, nullptr, 0.001, 0x80000000u), S_OK);
  EXPECT_EQ(calc->SetPosition(0), S_OK);
  auto events = As<IEnumEventEx>(calc.Get(), IID_IEnumEventEx);
  LONG size = 16;
  events->GetEventSize(&size);
  LONG lastNext = 0;
  std::vector<unsigned char> buffer(static_cast<size_t>(size) * 20);
  // Reads until the enumerator says the record is done (S_FALSE after the end).
  for (bool ended = false; out.size() < 100000;) {
    LONG count = 0, next = 0;
    const HRESULT hr = events->Next(size * 20, kEnd, buffer.data(), &count, &next);
    EXPECT_TRUE(hr == S_OK || (hr == S_FALSE && next == kEnd));
    for (LONG i = 0; i < count; ++i) {
      QorEventBase e;
      std::memcpy(&e, buffer.data() + static_cast<size_t>(i) * size, sizeof e);
      EXPECT_GE(e.tick, lastNext) << "an event came before a tick already reported examined";
      out.push_back({e.tick, e.fraction, e.value});
    }
    if (next != kEnd) {
      EXPECT_LE(next, written) << "examined beyond the written ticks";
      lastNext = next;
    }
    if (hr == S_FALSE) break;
    if (count == 20 || ended) continue;
    if (written < n) {
      const LONG add = std::min(step, n - written);
      data.Add(add, n);
      written += add;
    } else {
      data.End();
      ended = true;
    }
  }
  return out;
}

// A sink that records what it hears, with the ticks written at that moment.
class RecordingSink final : public IOnlineDataSink {
 public:
  explicit RecordingSink(ITrellRecordData* doc) : doc_(doc) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOnlineDataSinkBase || iid == IID_IOnlineDataSink) {
      *out = static_cast<IOnlineDataSink*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetSinkInfo(ULONGLONG* channels, SHORT* flags) override {
    *channels = 0;
    *flags = static_cast<SHORT>(0xFFFF);
    return S_OK;
  }
  HRESULT OnStartSampling(IUnknown*) override { return Note("start sampling"); }
  HRESULT OnRecordStart(LONG record, LONG, double tickPeriod, RecordStartTime, LONG, LONG option,
                        SHORT startFlag) override {
    return Note("record start " + std::to_string(record) + " period " +
                std::to_string(std::lround(tickPeriod * 1e6)) + "us option " +
                std::to_string(option) + " flag " + std::to_string(startFlag));
  }
  HRESULT OnNewData(LONG record, LONG first, LONG count) override {
    return Note("new data " + std::to_string(record) + " " + std::to_string(first) + "+" +
                std::to_string(count));
  }
  HRESULT OnRecordEnd(LONG record, LONG ticks) override {
    return Note("record end " + std::to_string(record) + " " + std::to_string(ticks));
  }
  HRESULT OnStopSampling(LONG) override { return S_OK; }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG* priority) override {
    *priority = 0;
    return S_OK;
  }
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG* ticks) override {
    *ticks = 100;
    return S_OK;
  }

  std::vector<std::string> heard;

 private:
  // Each note carries the ticks the document shows at that moment (the end of its last record),
  // the sampling state (query 0, -1) and the record being sampled (-1: the host cannot tell).
  HRESULT Note(const std::string& what) {
    TickPositionValue end = (0x7FFFFFFFull << 32) | 0x7FFFFFFFu;
    doc_->GetEndPosition(0, &end);
    auto sampling = As<IHostSamplingInfo>(doc_, IID_IHostSamplingInfo);
    LONG state = 7, record = 7;
    if (sampling) {
      sampling->GetSamplingState(0, -1, &state);
      sampling->GetSampledRecord(kSampledRecordRequest, &record);
    }
    heard.push_back(what + " @" + std::to_string(static_cast<std::uint32_t>(end)) + " s" +
                    std::to_string(state) + " r" + std::to_string(record));
    return S_OK;
  }
  ITrellRecordData* doc_;
};

ComPtr<IHostOnlineDataSource> OnlineSource(IUnknown* doc) {
  auto trell = As<ITrellDataDocument>(doc, IID_ITrellDataDocument);
  ComPtr<IUnknown> component;
  trell->GetComponent(0, component.ReleaseAndGetAddressOf());
  return As<IHostOnlineDataSource>(component.Get(), IID_IHostOnlineDataSource);
}

// A drawer of a channel of a record from a tick, through the channel-data object.
ComPtr<ITrellRecordDrawer> Drawer(ITrellRecordData* doc, DWORD kind, LONG record, LONG channel,
                                  LONG tick) {
  ComPtr<IUnknown> data;
  EXPECT_EQ(doc->GetChannelData(kind | kChannelQueryDrawer, record, channel,
                                data.ReleaseAndGetAddressOf()),
            S_OK);
  auto source = As<IDrawerSource>(data.Get(), IID_IDrawerSource);
  ComPtr<ITrellRecordDrawer> drawer;
  if (source) {
    EXPECT_EQ(source->CreateDrawer(kind | kChannelQueryDrawer, tick, kEnd, 0,
                                   drawer.ReleaseAndGetAddressOf()),
              S_OK);
  }
  return drawer;
}

// Creates a calculated channel and installs a formula on it; its formula name is returned.
std::u16string AddCalculatedChannel(IUnknown* doc, const std::u16string& formula) {
  auto list = As<IChannelList>(doc, IID_IChannelList);
  BSTR name = nullptr;
  ULONGLONG position = kNewChannelPosition;
  EXPECT_EQ(list->CreateChannel(0, 0, 0, &name, &position), S_OK);
  const std::u16string text = name ? name : u"";
  SysFreeString(name);
  auto trell = As<ITrellDataDocument>(doc, IID_ITrellDataDocument);
  EXPECT_TRUE(InstallChannelCalculationText(trell.Get(), Qor::String(formula.c_str()),
                                            Qor::String(u""), position, GetChannelCalcServiceId()));
  return text;
}

// ---- Writing records ----------------------------------------------------------------------------

TEST(RecordWriter, ThreeRecordsOfAFormulaHoldItsSamplesAndEndPositions) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  ASSERT_TRUE(doc);
  FormulaSource source(doc.Get(), {u"sin(30*t)"}, 1000.0);
  const auto started = std::chrono::steady_clock::now();
  for (int r = 0; r < 3; ++r) source.Record(326000);
  EXPECT_EQ(source.enumsAsked, 3);  // one enumerator per channel and record

  auto recording = As<IHostRecording>(doc.Get(), IID_IHostRecording);
  LONG records = 0;
  recording->GetRecordCount(&records);
  EXPECT_EQ(records, 3);
  std::vector<float> samples(326001);
  for (LONG r = 0; r < 3; ++r) {
    TickPositionValue end = static_cast<TickPositionValue>(r) << 32;
    ASSERT_EQ(doc->GetEndPosition(0, &end), S_OK);
    EXPECT_EQ(end, (static_cast<TickPositionValue>(r) << 32) | 326000u);
    double interval = 0;
    EXPECT_EQ(doc->GetRecordTiming(0, r, &interval), S_OK);
    EXPECT_EQ(interval, 0.001);

    ComPtr<ITrellRecordDrawer> drawer = Drawer(doc.Get(), kChannelKindRecorded, r, 0, 0);
    auto reader = As<IEnumFloatEx>(drawer.Get(), IID_IEnumFloatEx);
    ASSERT_TRUE(reader);
    LONG got = 0;
    EXPECT_EQ(reader->Next(326001, samples.data(), &got), S_FALSE);
    ASSERT_EQ(got, 326000);
    for (LONG i = 0; i < got; i += 7) {
      // t and 30 t are floats: the phase carries their rounding (2 ulp of 30 t).
      const double t = i / 1000.0;
      const double tolerance = 2.0 * 30.0 * t * std::numeric_limits<float>::epsilon() + 1e-6;
      ASSERT_NEAR(samples[static_cast<size_t>(i)], std::sin(30.0 * t), tolerance) << i;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
#ifdef NDEBUG
  // Writing and reading 3 x 326000 ticks takes about 15 ms on a quiet machine: time is the only
  // witness of a cost per tick (a search or a reallocation for each) that the counts above do
  // not see, and 2 s, over a hundred times the quiet time, holds on any load.
  EXPECT_LT(seconds, 2.0);
#endif
  RecordProperty("seconds", std::to_string(seconds));

  // The last record, asked for with the preset {end, end}; absolute ticks count across records.
  TickPositionValue last = (0x7FFFFFFFull << 32) | 0x7FFFFFFFu;
  ASSERT_EQ(doc->GetEndPosition(0, &last), S_OK);
  EXPECT_EQ(last >> 32, 2u);
  LONGLONG absolute = 0;
  EXPECT_EQ(doc->PositionToAbsolute((1ull << 32) | 10u, &absolute), S_OK);
  EXPECT_EQ(absolute, 326010);
  TickPositionValue back = 0;
  EXPECT_EQ(doc->AbsoluteToPosition(652001, &back), S_OK);
  EXPECT_EQ(back, (2ull << 32) | 1u);
}

TEST(RecordWriter, ARecordAtAHundredKilohertzHasTheSampleIntervalOfItsTicks) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {u"sin(30*t)+2"}, 100000.0);
  source.Record(1000);
  double interval = 0;
  ASSERT_EQ(doc->GetRecordTiming(0, 0, &interval), S_OK);
  EXPECT_EQ(interval, 1e-5);
  // t advances by 1e-5 s per tick: tick 500 holds sin(0.15) + 2.
  std::vector<float> v(501);
  ComPtr<ITrellRecordDrawer> drawer = Drawer(doc.Get(), kChannelKindRecorded, 0, 0, 0);
  LONG got = 0;
  As<IEnumFloatEx>(drawer.Get(), IID_IEnumFloatEx)->Next(501, v.data(), &got);
  EXPECT_NEAR(v[500], std::sin(0.15) + 2.0, 1e-6);
  // A second record at another tick period is refused: one interval per document.
  FormulaSource slower(doc.Get(), {u"1"}, 1000.0);
  ComPtr<ITrellRecordWriter> writer = slower.Writer();
  EXPECT_EQ(writer->StartRecord(0, &slower, 0.001, {}, 0, 0, -1), E_INVALIDARG);
}

TEST(RecordWriter, ASlowerChannelHoldsEachSampleOverItsTicksAndCallsOutOfOrderAreRefused) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {u"t"}, 1000.0);
  ComPtr<ITrellRecordWriter> writer = source.Writer();
  LONG ticks = 0;
  EXPECT_EQ(writer->AddTicks(10, 10), E_UNEXPECTED);
  EXPECT_EQ(writer->EndRecord(0, &ticks), E_UNEXPECTED);
  // Channel at 250 Hz on ticks of 1 ms: 4 ticks per sample; a period of 1.5 ticks is refused.
  EXPECT_EQ(writer->DeclareChannel((1ull << 32), -1, nullptr, {3, 2000}, {1, 1000},
                                   kChannelDeclarationKind, &source),
            E_INVALIDARG);
  ASSERT_EQ(writer->DeclareChannel((1ull << 32), -1, nullptr, {1, 250}, {1, 1000},
                                   kChannelDeclarationKind, &source),
            S_OK);
  ASSERT_EQ(writer->StartRecord(0, &source, 0.001, {}, 0, 0, -1), S_OK);
  BSTR reason = nullptr;
  SHORT can = -1;
  EXPECT_EQ(writer->CanSample(&reason, &can), S_OK);
  EXPECT_EQ(can, 0);
  EXPECT_NE(reason, nullptr);
  SysFreeString(reason);
  // The source's enumerator runs at 1 ms (the data source's own period), so samples are its
  // values at ticks 0, 1, 2 ... each held for four ticks.
  ASSERT_EQ(writer->AddTicks(6, 10), S_OK);
  ASSERT_EQ(writer->AddTicks(4, 10), S_OK);
  ASSERT_EQ(writer->EndRecord(0, &ticks), S_OK);
  EXPECT_EQ(ticks, 10);
  std::vector<float> v(10);
  LONG got = 0;
  As<IEnumFloatEx>(Drawer(doc.Get(), kChannelKindRecorded, 0, 0, 0).Get(), IID_IEnumFloatEx)
      ->Next(10, v.data(), &got);
  ASSERT_EQ(got, 10);
  const float expected[] = {0, 0, 0, 0, 0.001f, 0.001f, 0.001f, 0.001f, 0.002f, 0.002f};
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
}

TEST(RecordWriter, SinksHearEachStepInOrderInsideTheWritersCallsUntilRemoved) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  RecordingSink sink(doc.Get());
  ComPtr<IHostOnlineDataSource> online = OnlineSource(doc.Get());
  ASSERT_EQ(online->AddSink(&sink), S_OK);
  FormulaSource source(doc.Get(), {u"t"}, 1000.0);

  source.Begin();
  source.Add(100, 300);
  // A drawer opened mid-record delivers exactly the written ticks and reports filling.
  auto reader =
      As<IEnumFloatEx>(Drawer(doc.Get(), kChannelKindRecorded, 0, 0, 0).Get(), IID_IEnumFloatEx);
  ASSERT_TRUE(reader);
  std::vector<float> v(1000);
  LONG got = 0;
  EXPECT_EQ(reader->Next(1000, v.data(), &got), S_OK);
  EXPECT_EQ(got, 100);
  SHORT filling = 0;
  reader->IsFilling(&filling);
  EXPECT_EQ(filling, -1);
  source.Add(100, 300);
  source.Add(100, 300);
  EXPECT_EQ(reader->Next(1000, v.data(), &got), S_OK);
  EXPECT_EQ(got, 200);
  EXPECT_FLOAT_EQ(v[199], 0.299f);
  source.End();
  EXPECT_EQ(reader->Next(1000, v.data(), &got), S_FALSE);
  EXPECT_EQ(got, 0);
  reader->IsFilling(&filling);
  EXPECT_EQ(filling, 0);

  // The host samples until the sinks heard the record's end, though the record has ended.
  const std::vector<std::string> expected = {
      "start sampling @0 s1 r0",       "record start 0 period 1000us option 0 flag -1 @0 s1 r0",
      "new data 0 0+100 @100 s1 r0",   "new data 0 100+100 @200 s1 r0",
      "new data 0 200+100 @300 s1 r0", "record end 0 300 @300 s1 r-1"};
  EXPECT_EQ(sink.heard, expected);
  // Afterwards it samples no more and cannot tell a sampled record; other arguments are refused.
  auto sampling = As<IHostSamplingInfo>(doc.Get(), IID_IHostSamplingInfo);
  ASSERT_TRUE(sampling);
  LONG state = 7, record = 7;
  EXPECT_EQ(sampling->GetSamplingState(0, -1, &state), S_OK);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(sampling->GetSampledRecord(kSampledRecordRequest, &record), E_FAIL);
  EXPECT_EQ(record, -1);
  EXPECT_EQ(sampling->GetSamplingState(1, -1, &state), E_INVALIDARG);
  EXPECT_EQ(sampling->GetSampledRecord(0, &record), E_INVALIDARG);

  ASSERT_EQ(online->RemoveSink(&sink), S_OK);
  source.Record(50);
  EXPECT_EQ(sink.heard.size(), expected.size());
}

// A sink that removes another sink when a record starts.
class RemovingSink final : public IOnlineDataSinkBase {
 public:
  RemovingSink(IHostOnlineDataSource* online, IUnknown* victim)
      : online_(online), victim_(victim) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IOnlineDataSinkBase) return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSinkBase*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetSinkInfo(ULONGLONG*, SHORT*) override { return S_OK; }
  HRESULT OnStartSampling(IUnknown*) override { return S_OK; }
  HRESULT OnRecordStart(LONG, LONG, double, RecordStartTime, LONG, LONG, SHORT) override {
    return online_->RemoveSink(victim_);
  }
  HRESULT OnNewData(LONG, LONG, LONG) override { return S_OK; }
  HRESULT OnRecordEnd(LONG, LONG) override { return S_OK; }

 private:
  IHostOnlineDataSource* online_;
  IUnknown* victim_;
};

TEST(RecordWriter, ASinkRemovedDuringANotificationHearsNothingMore) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  ComPtr<IHostOnlineDataSource> online = OnlineSource(doc.Get());
  RecordingSink later(doc.Get());
  RemovingSink first(online.Get(), &later);
  ASSERT_EQ(online->AddSink(&first), S_OK);
  ASSERT_EQ(online->AddSink(&later), S_OK);
  FormulaSource source(doc.Get(), {u"1"}, 1000.0);
  source.Record(10);
  EXPECT_EQ(later.heard, std::vector<std::string>{"start sampling @0 s1 r0"});
  // Only the removed sink is gone; the other is still held until it is removed itself (before
  // it goes out of scope here: the document outlives it).
  EXPECT_EQ(online->RemoveSink(&later), S_FALSE);
  EXPECT_EQ(online->RemoveSink(&first), S_OK);
}

// ---- Channel list and bound sources -------------------------------------------------------------

constexpr const char16_t* kEdpSource = u"threshold(t,120+5)*(1.5*sin(10*t) + random())";

TEST(ChannelList, TheCreatedChannelIsVch1AndCarriesTheEventsOfItsFormula) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {kEdpSource}, 1000.0);
  source.Record(140000);
  EXPECT_EQ(AddCalculatedChannel(doc.Get(), u"CMPeakDet(ch1,0.1,0,120)"), u"vch1");

  const std::vector<Event> direct = EventsOf(doc.Get(), u"CMPeakDet(ch1,0.1,0,120)");
  ASSERT_GT(direct.size(), 10u);
  ComPtr<ITrellRecordDrawer> drawer = Drawer(doc.Get(), kChannelKindCalculated, 0, 0, 0);
  auto events = As<IEnumEventEx>(drawer.Get(), IID_IEnumEventEx);
  ASSERT_TRUE(events);
  LONG channel = -1;
  EXPECT_EQ(drawer->GetChannelIndex(&channel), S_OK);
  EXPECT_EQ(channel, 0);
  std::vector<Event> drawn;
  LONG last = S_OK;
  ReadEvents(events.Get(), drawn, &last);
  EXPECT_EQ(last, S_FALSE);
  EXPECT_EQ(drawn, direct);
  // The same text read through vch1.
  EXPECT_EQ(EventsOf(doc.Get(), u"vch1"), direct);
}

TEST(FormulaService, SourcesGivenInOrderOfTheirFirstMentionReplaceTheDocumentsChannels) {
  TestSuite::TestHost testHost;  // a host of this test's own
  RegisterCalculations();
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {kEdpSource}, 1000.0);
  source.Record(140000);
  AddCalculatedChannel(doc.Get(), u"CMPeakDet(ch1,0.1,0,120)");
  const std::vector<Event> fromDocument = EventsOf(doc.Get(), u"PVEdpDet(ch1,vch1)");
  ASSERT_FALSE(fromDocument.empty());

  // The formula class is also the numbered service of its id.
  ComPtr<IHostFormulaService> service;
  EXPECT_EQ(
      Kiv::Host::Instance().ServiceProvider()->GetService(
          GetFormulaCalcClassId(), IID_IHostFormulaService, service.ReleaseAndGetVoidAddress()),
      S_OK);
  ComPtr<ITrellRecordDrawer> ch1 = Drawer(doc.Get(), kChannelKindRecorded, 0, 0, 0);
  ComPtr<ITrellRecordDrawer> vch1 = Drawer(doc.Get(), kChannelKindCalculated, 0, 0, 0);
  IUnknown* sources[] = {ch1.Get(), vch1.Get()};
  ComPtr<ICalcEnum> calc = FormulaEnum(doc.Get(), u"PVEdpDet(ch1,vch1)");
  ASSERT_EQ(calc->SetSources(0, 2, sources, nullptr, 0.001, 0), S_OK);
  ASSERT_EQ(calc->SetPosition(0), S_OK);
  std::vector<Event> bound;
  LONG last = S_OK;
  ReadEvents(As<IEnumEventEx>(calc.Get(), IID_IEnumEventEx).Get(), bound, &last);
  EXPECT_EQ(bound, fromDocument);
  EXPECT_EQ(last, S_FALSE);  // the finished record ends with S_FALSE

  // Drawers opened at a later tick read as the document does once the whole is positioned there.
  ComPtr<ITrellRecordDrawer> late = Drawer(doc.Get(), kChannelKindRecorded, 0, 0, 130000);
  IUnknown* lateSources[] = {late.Get()};
  ComPtr<ICalcEnum> crossings = FormulaEnum(doc.Get(), u"threshold(ch1*2, 150)");
  ASSERT_EQ(crossings->SetSources(0, 1, lateSources, nullptr, 0.001, 0), S_OK);
  ASSERT_EQ(crossings->SetPosition(130000), S_OK);
  std::vector<Event> fromLate, expected;
  ReadEvents(As<IEnumEventEx>(crossings.Get(), IID_IEnumEventEx).Get(), fromLate);
  for (const Event& e : EventsOf(doc.Get(), u"threshold(ch1*2, 150)"))
    if (e.tick >= 130000) expected.push_back(e);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(fromLate, expected);

  // A reference without a source of its rank cannot be read.
  ComPtr<ICalcEnum> unbound = FormulaEnum(doc.Get(), u"PVEdpDet(ch1,vch1)");
  EXPECT_EQ(unbound->SetSources(0, 1, sources, nullptr, 0.001, 0), E_INVALIDARG);
}

TEST(FormulaService, ChannelReferencesAreScannedOnceEachInOrderOfFirstMention) {
  TestSuite::TestHost testHost;  // a host of this test's own
  using Ref = Kiv::FormulaChannelRef;
  EXPECT_EQ(Kiv::ScanFormulaChannelRefs(u"pvedpdet(ch1,vch1)"),
            (std::vector<Ref>{{0, false, false}, {0, false, true}}));
  EXPECT_EQ(Kiv::ScanFormulaChannelRefs(u"channel12*ch3+rch3+ch3"),
            (std::vector<Ref>{{11, false, false}, {2, false, false}, {2, true, false}}));
  EXPECT_TRUE(Kiv::ScanFormulaChannelRefs(u"cmpeakdet(echo,ch)").empty());
  EXPECT_TRUE(Kiv::ScanFormulaChannelRefs(u"c").empty());
  EXPECT_EQ(Kiv::ScanFormulaChannelRefs(u"rchannel2"), (std::vector<Ref>{{1, true, false}}));
}

// ---- Formula functions --------------------------------------------------------------------------

TEST(FormulaFunctions, RandomWithoutSeedRepeatsAcrossRunsAndOnline) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> a = NewDocument(), b = NewDocument();
  FormulaSource sa(a.Get(), {u"random()"}, 1000.0), sb(b.Get(), {u"random(0)"}, 1000.0);
  sa.Record(5000);
  sb.Begin();
  for (int i = 0; i < 50; ++i) sb.Add(100, 5000);
  sb.End();
  const std::vector<float> first = ValuesOf(a.Get(), u"ch1", 5000);
  EXPECT_EQ(ValuesOf(b.Get(), u"ch1", 5000), first);
  EXPECT_EQ(ValuesOf(a.Get(), u"random()", 5000), first);
  EXPECT_NE(ValuesOf(a.Get(), u"random(1)", 5000), first);
  for (float v : first) ASSERT_TRUE(v >= 0.0f && v < 1.0f);
}

TEST(FormulaFunctions, AnEventOperandHoldsItsLastEventsValue) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {kEdpSource, u"1.5*sin(10*t) + random()"}, 1000.0);
  source.Record(130000);
  const std::vector<float> gated = ValuesOf(doc.Get(), u"ch1", 130000);
  const std::vector<float> plain = ValuesOf(doc.Get(), u"ch2", 130000);
  for (size_t i = 0; i < 125000; ++i) ASSERT_EQ(gated[i], 0.0f) << i;
  // From t = 125 s the threshold's event (value t = 125) multiplies the expression.
  for (size_t i = 125000; i < 130000; ++i) ASSERT_EQ(gated[i], 125.0f * plain[i]) << i;
}

TEST(FormulaFunctions, TheHighestRateOfCMPeakDetLeavesOnePeakPerCycle) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {u"sin(10*t) + 0.15*sin(100*t)"}, 1000.0);
  source.Record(60000);
  // Cycles of sin(10 t) start at 2 pi k / 10 s; the ripple (p-p 0.3, above h) makes extra peaks
  // in every cycle, which a highest rate of 120 per minute (0.5 s) leaves out.
  const double cycle = 2 * std::numbers::pi / 10.0;
  auto perCycle = [&](const std::vector<Event>& events) {
    std::vector<int> counts(static_cast<size_t>(60.0 / cycle) + 1, 0);
    for (const Event& e : events) ++counts[static_cast<size_t>(e.tick / 1000.0 / cycle)];
    return counts;
  };
  const std::vector<Event> all = EventsOf(doc.Get(), u"CMPeakDet(ch1,0.1,0)");
  const std::vector<Event> limited = EventsOf(doc.Get(), u"CMPeakDet(ch1,0.1,0,120)");
  EXPECT_GT(all.size(), 96u);
  const std::vector<int> counts = perCycle(limited);
  for (size_t k = 0; k + 1 < counts.size(); ++k) EXPECT_EQ(counts[k], 1) << "cycle " << k;
  for (size_t k = 1; k < limited.size(); ++k)
    EXPECT_GE(limited[k].tick - limited[k - 1].tick, 500) << k;
  // A longer minimum period wins over the rate.
  const std::vector<Event> slow = EventsOf(doc.Get(), u"CMPeakDet(ch1,0.1,1,120)");
  for (size_t k = 1; k < slow.size(); ++k) EXPECT_GE(slow[k].tick - slow[k - 1].tick, 1000) << k;
}

TEST(FormulaFunctions, ShiftBySecondsReadsLaterTicksAndOnlineWaitsForThem) {
  TestSuite::TestHost testHost;  // a host of this test's own
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {u"sin(30*t)"}, 1000.0);
  source.Record(3000);
  const std::vector<float> ch1 = ValuesOf(doc.Get(), u"ch1", 3000);
  const std::vector<float> shifted = ValuesOf(doc.Get(), u"shift(ch1,-0.1)", 3000);
  for (size_t i = 0; i + 100 < 3000; ++i) ASSERT_EQ(shifted[i], ch1[i + 100]) << i;
  for (size_t i = 2900; i < 3000; ++i) ASSERT_TRUE(std::isnan(shifted[i])) << i;
  const std::vector<float> delayed = ValuesOf(doc.Get(), u"shift(ch1,0.0504)", 3000);
  for (size_t i = 0; i < 50; ++i) ASSERT_TRUE(std::isnan(delayed[i])) << i;
  for (size_t i = 50; i < 3000; ++i) ASSERT_EQ(delayed[i], ch1[i - 50]) << i;
}

struct OnlineCase {
  const char* name;
  const char16_t* source;
  const char16_t* formula;
};

class OnlineAsOffline : public ::testing::TestWithParam<std::tuple<OnlineCase, LONG>> {};

TEST_P(OnlineAsOffline, EventsReadWhileWritingEqualThoseOfTheFinishedRecord) {
  TestSuite::TestHost testHost;  // a host of this test's own
  const auto& [c, step] = GetParam();
  constexpr LONG n = 20000;
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {c.source}, 1000.0);
  source.Record(n);
  const std::vector<Event> offline = EventsOf(doc.Get(), c.formula);
  ASSERT_FALSE(offline.empty());
  EXPECT_EQ(EventsOnline(c.source, c.formula, n, step), offline);
}

INSTANTIATE_TEST_SUITE_P(
    HostFunctions, OnlineAsOffline,
    ::testing::Combine(
        ::testing::Values(
            OnlineCase{"PeaksOfAnAdvancedSine", u"sin(30*t)", u"cmpeakdet(shift(ch1,-0.1),1,0)"},
            OnlineCase{"PeaksWithTheHighestRate", u"sin(10*t) + 0.3*random()",
                       u"CMPeakDet(ch1,0.1,0,120)"},
            OnlineCase{"ThresholdOfAGatedSine", u"threshold(t,12)*(1.5*sin(10*t) + random())",
                       u"threshold(ch1,10)"},
            OnlineCase{"PeaksOfADelayedSum", u"sin(10*t)",
                       u"cmpeakdet(shift(ch1,0.05)+0.5*sin(20*t),0.5,0)"},
            OnlineCase{"ThresholdOfHeldPeaks", u"sin(10*t) + 0.3*random()",
                       u"threshold(cmpeakdet(ch1,0.1,0,120)*t,10)"},
            OnlineCase{"ThresholdOfADerivative", u"sin(10*t)",
                       u"threshold(derivative(ch1,11,1),9.5)"}),
        ::testing::Values(10, 100)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "By" +
             std::to_string(std::get<1>(info.param));
    });

// ---- The self-test formulas ---------------------------------------------------------------------

struct SelfTestFormula {
  const char* name;
  const char16_t* source;
  const char16_t* formula;
  bool needsVch1;
};

class SelfTestFormulas : public ::testing::TestWithParam<SelfTestFormula> {};

TEST_P(SelfTestFormulas, ParseWithTheModulesClassesAndYieldEvents) {
  TestSuite::TestHost testHost;  // a host of this test's own
  RegisterCalculations();
  const SelfTestFormula& c = GetParam();
  ComPtr<ITrellRecordData> doc = NewDocument();
  FormulaSource source(doc.Get(), {c.source}, 1000.0);
  source.Record(326000);
  if (c.needsVch1) AddCalculatedChannel(doc.Get(), u"CMPeakDet(ch1,0.1,0,120)");
  EXPECT_GT(EventsOf(doc.Get(), c.formula).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Module, SelfTestFormulas,
    ::testing::Values(
        SelfTestFormula{"EdpDetector", kEdpSource, u"PVEdpDet(ch1,vch1)", true},
        SelfTestFormula{"EdpDetectorEcg", u"sin(30*t)",
                        u"PVEcgEdpDet(cmpeakdet(shift(ch1,-0.1),1,0),-1,-1,-1,-1)", false},
        SelfTestFormula{"EventDetector", u"sin(30*t)+2",
                        u"CardyxAnalyzer(ch1,2+sin(40*t),PVEdpDet(ch1,cmpeakdet(ch1,0.3,0.01)),0,"
                        u"0,-1,-1,-1,-1)",
                        false},
        SelfTestFormula{"PVAEvents", u"3 * t * (0.5 * sin(pi/2 - 10 * t) + 0.61)",
                        u"PvaCalc(CardyxAnalyzer(ch1, 0.25 * 3 * t * (0.05 * sin(10 * t) + 0.06), "
                        u"PVEdpDet(ch1, cmpeakdet(ch1, 5, 0.0), 5), 0, 0, -1, -1, -1, -1), "
                        u"0,0,0.0187671,4.60996e-05,0.00684076,258.709,0,0.0183904,8.17279)",
                        false},
        SelfTestFormula{"Selector", u"sin(30*t)",
                        u"CardyxParamSelector(CardyxAnalyzer(ch1, sin(40*t), "
                        u"PVEdpDet(ch1,cmpeakdet(ch1,0.3,0.01), 0.3),0,0,-1,-1,-1,-1), 1)",
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// The module's calculation read through bound drawers while the record is written, 10 ticks at a
// time, as the self-tests' online comparison reads it: the same events as the finished record.
TEST_P(SelfTestFormulas, BoundToDrawersOnlineTheyGiveTheEventsOfTheFinishedRecord) {
  TestSuite::TestHost testHost;  // a host of this test's own
  RegisterCalculations();
  const SelfTestFormula& c = GetParam();
  constexpr LONG n = 30000;
  const std::u16string peaks = u"CMPeakDet(ch1,0.1,0,120)";
  std::u16string source = c.source;
  if (source == kEdpSource) source = u"threshold(t,12+5)*(1.5*sin(10*t) + random())";

  ComPtr<ITrellRecordData> finished = NewDocument();
  FormulaSource whole(finished.Get(), {source}, 1000.0);
  whole.Record(n);
  if (c.needsVch1) AddCalculatedChannel(finished.Get(), peaks);
  const std::vector<Event> offline = EventsOf(finished.Get(), c.formula);
  ASSERT_FALSE(offline.empty());

  ComPtr<ITrellRecordData> doc = NewDocument();
  if (c.needsVch1) AddCalculatedChannel(doc.Get(), peaks);
  FormulaSource data(doc.Get(), {source}, 1000.0);
  data.Begin();
  // The reading starts at the first tick, before any data has arrived, then follows 10 ticks at a
  // time: a first loop whose start the calculations meet before its data must not be lost.
  LONG written = 0;
  std::vector<ComPtr<ITrellRecordDrawer>> drawers;
  std::u16string lower = c.formula;
  for (char16_t& ch : lower)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  for (const Kiv::FormulaChannelRef& ref : Kiv::ScanFormulaChannelRefs(lower)) {
    drawers.push_back(Drawer(doc.Get(),
                             ref.virtualChannel ? kChannelKindCalculated : kChannelKindRecorded, 0,
                             ref.channel, 0));
  }
  std::vector<IUnknown*> sources;
  for (auto& d : drawers) sources.push_back(d.Get());
  ComPtr<ICalcEnum> calc = FormulaEnum(doc.Get(), c.formula);
  ASSERT_EQ(calc->SetSources(0, static_cast<LONG>(sources.size()), sources.data(), nullptr, 0.001,
                             0xC0000000u),
            S_OK);
  ASSERT_EQ(calc->SetPosition(0), S_OK);
  auto events = As<IEnumEventEx>(calc.Get(), IID_IEnumEventEx);
  LONG size = 16;
  events->GetEventSize(&size);
  std::vector<unsigned char> buffer(static_cast<size_t>(size) * 20);
  std::vector<Event> online;
  for (bool ended = false; online.size() < 100000;) {
    LONG count = 0, next = 0;
    const HRESULT hr = events->Next(size * 20, kEnd, buffer.data(), &count, &next);
    ASSERT_TRUE(hr == S_OK || (hr == S_FALSE && next == kEnd));
    for (LONG i = 0; i < count; ++i) {
      QorEventBase e;
      std::memcpy(&e, buffer.data() + static_cast<size_t>(i) * size, sizeof e);
      online.push_back({e.tick, e.fraction, e.value});
    }
    if (hr == S_FALSE) break;
    if (count == 20 || ended) continue;
    if (written < n) {
      data.Add(10, n);
      written += 10;
    } else {
      data.End();
      ended = true;
    }
  }
  ASSERT_EQ(online.size(), offline.size());
  for (size_t i = 0; i < online.size(); ++i) {
    const Event &a = online[i], &b = offline[i];
    EXPECT_NEAR(a.tick + a.fraction, b.tick + b.fraction, 1e-3) << i;
    EXPECT_EQ(std::isfinite(a.value), std::isfinite(b.value)) << i;
    if (std::isfinite(a.value) && std::isfinite(b.value)) {
      EXPECT_NEAR(a.value, b.value, 1e-5 * std::fabs(b.value) + 1e-12) << i;
    }
  }
}

// ---- Units service ------------------------------------------------------------------------------

TEST(UnitsService, MakesUnitNamesAndConversionsFromARangeDescription) {
  TestSuite::TestHost testHost;  // a host of this test's own
  IUnitsService* units = Units();
  ASSERT_NE(units, nullptr);
  for (const float limit : {INFINITY, 10.0f}) {
    const ChannelScalingRecord range{1.0, 0.0, limit, -limit, 2, 1, 0};
    ComPtr<IUnknown> made;
    ASSERT_EQ(units->CreateUnitConversion(0, &range, u"V", 0, 0, made.ReleaseAndGetAddressOf()),
              S_OK);
    auto conversion = As<IUnitConversion>(made.Get(), IID_IUnitConversion);
    ASSERT_TRUE(conversion);
    ChannelScalingRecord back{};
    ASSERT_EQ(conversion->GetScaling(&back), S_OK);
    EXPECT_EQ(std::memcmp(&back, &range, sizeof range), 0);
    Qor::String text;
    conversion->GetUnitText(&text);
    EXPECT_EQ(std::u16string(text.View()), u"V");
  }
  ComPtr<IUnknown> name;
  ASSERT_EQ(units->CreateUnitName(1, u"V", 0, name.ReleaseAndGetAddressOf()), S_OK);
  auto unit = As<IHostUnits>(name.Get(), IID_IHostUnits);
  ASSERT_TRUE(unit);
  BSTR text = nullptr;
  LONG prefix = 0;
  unit->GetUnitText(&text);
  unit->GetPrefixCode(&prefix);
  EXPECT_EQ(std::u16string(text), u"V");
  EXPECT_EQ(prefix, 1);
  SysFreeString(text);
}

}  // namespace
