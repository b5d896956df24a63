// The event-enumerator data getter over documents written by the formula data adder: creating
// the enumerator, one source per channel reference, reading a record's events, listening for the
// end of a record, and the sink's answers.
#include "testsuite/unittesthelperlib/enum_getter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "analysis/edp_detector.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/channel_drawers.h"
#include "testsuite/unittesthelperlib/tests/adder_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace enum_getter_test {

namespace {

using namespace AdderTest;
using ExtLib::EventEnumDataGetter;

// A pressure-like channel of about six beats a second.
constexpr const char16_t* kEdpSource = u"1.5*sin(40*t) + random()";

// The record data of a document, counting the timing queries; everything else is the document's.
class CountingRecordData final : public ITrellRecordData {
 public:
  explicit CountingRecordData(IUnknown* doc) : doc_(doc), real_(As<ITrellRecordData>(doc, IID_ITrellRecordData)) {}
  // Only the record data face is answered here, so the getter's timing calls pass through the
  // counters. Other faces are the document's own: record data reached through one of them would
  // not be counted. No reference is added because AddRef and Release do not count; the object
  // lives on the test's stack and must outlive the getter.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_ITrellRecordData) {
      *out = static_cast<ITrellRecordData*>(this);
      return S_OK;
    }
    return doc_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetEndPosition(DWORD r, TickPositionValue* p) override { return real_->GetEndPosition(r, p); }
  HRESULT PositionToAbsolute(TickPositionValue p, LONGLONG* a) override {
    return real_->PositionToAbsolute(p, a);
  }
  HRESULT AbsoluteToPosition(LONGLONG a, TickPositionValue* p) override {
    return real_->AbsoluteToPosition(a, p);
  }
  HRESULT GetRecordTiming(DWORD r, LONG record, double* interval) override {
    ++recordTimings;
    return real_->GetRecordTiming(r, record, interval);
  }
  HRESULT GetChannelTiming(DWORD kind, LONG record, LONG channel, double* interval) override {
    channelTimings.push_back(kind);
    return real_->GetChannelTiming(kind, record, channel, interval);
  }
  HRESULT GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) override {
    return real_->GetChannelData(flags, record, channel, data);
  }
  HRESULT GetChannelDrawer(DWORD flags, LONG channel, TickPositionValue position, LONG endTick,
                           DWORD reserved, ITrellRecordDrawer** drawer) override {
    return real_->GetChannelDrawer(flags, channel, position, endTick, reserved, drawer);
  }

  int recordTimings = 0;
  std::vector<DWORD> channelTimings;

 private:
  IUnknown* doc_;
  ComPtr<ITrellRecordData> real_;
};

ComPtr<ITrellRecordData> RecordData(IUnknown* doc) {
  return As<ITrellRecordData>(doc, IID_ITrellRecordData);
}

// A document of one record of `formula` at 1000 per second.
ComPtr<IUnknown> DocumentOf(const std::u16string& formula, LONG ticks) {
  ComPtr<IUnknown> doc = NewDocument();
  // AddRecord closes the record before the temporary adder goes at the end of this statement; the
  // tests read the samples from the document afterwards.
  MakeAdder(doc.Get())->AddRecord({formula}, ticks, 1000.0, 1.0);
  return doc;
}

void RegisterEdpDetector() {
  // Formulas that name PVEdpDet need this class, so the tests register it after making the host
  // and before such a text is parsed.
  GetHostServiceProvider()->RegisterClassObject(Cardyx::EdpDetectorClassObject());
}

TEST(EventEnumDataGetter, ATextWithoutChannelsTakesNoSourcesAndAsksNoTiming) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = DocumentOf(u"1", 100);
  CountingRecordData data(doc.Get());
  // A second argument of 1 leaves the getter unregistered as a sink, enough for reading finished
  // records; 0 or a callable registers it.
  EventEnumDataGetter getter(&data, 1);
  EXPECT_FALSE(getter.SinkRegistered());
  ASSERT_TRUE(getter.CreateEnum(GetFormulaCalcClassId(), u"sin(t)"));
  EXPECT_TRUE(getter.ChannelRefs().empty());
  // With no references there is nothing to open, yet the call succeeds: SourcesSet tells that the
  // step was done, not that a source exists.
  EXPECT_TRUE(getter.SetSources(0, -1.0));
  EXPECT_TRUE(getter.SourcesSet());
  EXPECT_EQ(getter.SourceCount(), 0u);
  EXPECT_TRUE(data.channelTimings.empty());
  getter.ReleaseSources();
  EXPECT_FALSE(getter.SourcesSet());
  // A text the formula engine refuses, or a class that is not a formula service.
  EXPECT_FALSE(getter.CreateEnum(GetFormulaCalcClassId(), u"sin("));
  EXPECT_FALSE(getter.CreateEnum(0x12345678, u"sin(t)"));
}

TEST(EventEnumDataGetter, OneSourcePerReferenceTheTextParsedAsWritten) {
  TestSuite::TestHost host;
  RegisterEdpDetector();
  ComPtr<IUnknown> doc = DocumentOf(kEdpSource, 20000);
  CountingRecordData data(doc.Get());
  EventEnumDataGetter getter(&data, 1);
  // The detector takes events as its second source, so it refuses a sampled one.
  EXPECT_FALSE(getter.CreateEnum(GetFormulaCalcClassId(), u"PVEdpDet(ch1,CH1)"));
  ASSERT_TRUE(getter.CreateEnum(GetFormulaCalcClassId(), u"threshold(CH1+ch1, 0.5)"));
  // CH1 and ch1 are one reference because the scan works on a lower-cased text and stores channels
  // counted from 0. The settings text checked next must still have the capitals it was given.
  EXPECT_EQ(getter.ChannelRefs(), (std::vector<ChannelRef>{{0, false, false}}));
  Qor::String settings;
  ASSERT_EQ(getter.Enum()->GetSettingsText(&settings), S_OK);
  EXPECT_EQ(settings, u"threshold(CH1+ch1, 0.5)");
  ASSERT_TRUE(getter.SetSources(0, -1.0));
  EXPECT_EQ(getter.SourceCount(), 1u);
  EXPECT_EQ(data.channelTimings, std::vector<DWORD>{kChannelKindRecorded});
  // A second SetSources changes nothing.
  EXPECT_FALSE(getter.SetSources(0, -1.0));
  EXPECT_EQ(getter.SourceCount(), 1u);
  EXPECT_EQ(data.channelTimings.size(), 1u);
}

TEST(EventEnumDataGetter, AChannelWithoutADrawerFailsAndKeepsNone) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = DocumentOf(u"1", 100);
  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  EventEnumDataGetter getter(data.Get(), 1);
  ASSERT_TRUE(getter.CreateEnum(GetFormulaCalcClassId(), u"ch1+ch9"));
  // ch1 can be opened and ch9 cannot. The setting is all or nothing, so a source already found for
  // ch1 must not remain.
  EXPECT_FALSE(getter.SetSources(0, -1.0));
  EXPECT_FALSE(getter.SourcesSet());
  EXPECT_EQ(getter.SourceCount(), 0u);
  // Without a document nothing can be set.
  EventEnumDataGetter lost(nullptr, 1);
  EXPECT_FALSE(lost.SetSources(0, -1.0));
}

TEST(EventEnumDataGetter, GetRecordDataOfARecordWithoutEventsIsEmpty) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = DocumentOf(u"1", 500);
  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  EventEnumDataGetter getter(data.Get(), 1);
  ASSERT_TRUE(getter.CreateEnum(GetFormulaCalcClassId(), u"threshold(ch1, 5)"));
  // The vector starts with a stale event so that the empty result proves GetRecordData clears it
  // instead of appending. The call returns true all the same: success means the read worked, not
  // that it found something.
  std::vector<QorEventBase> events{{1, 0.0f, 1.0}};
  EXPECT_TRUE(getter.GetRecordData(0, events));
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(getter.SourcesSet());
}

// Every event of a formula read by the host's own enumerator over the document.
std::vector<Cardyx::CardyxEdpEvent> HostEvents(IUnknown* doc, const std::u16string& text) {
  ComPtr<IHostFormulaService> service;
  GetHostServiceProvider()->GetService(GetFormulaCalcClassId(), IID_IHostFormulaService,
                                       service.ReleaseAndGetVoidAddress());
  ComPtr<ICalcEnum> calc;
  service->CreateCalcEnum(As<ITrellDataDocument>(doc, IID_ITrellDataDocument).Get(),
                          calc.ReleaseAndGetAddressOf());
  const Qor::String settings(text.c_str());
  DWORD kind = 0;
  EXPECT_EQ(calc->SetSettingsText(&settings, &kind), S_OK);
  // No sources are handed over: the enumerator finds its channels through the document it was
  // created with. This path avoids the getter, which makes its events a reference to compare with.
  // 0.001 is the tick period at 1000 samples per second.
  EXPECT_EQ(calc->SetSources(0, 0, nullptr, nullptr, 0.001, 0), S_OK);
  calc->SetPosition(0);
  auto events = As<IEnumEventEx>(calc.Get(), IID_IEnumEventEx);
  std::vector<Cardyx::CardyxEdpEvent> out;
  // A buffer of 7 events makes the reading take many rounds. Next is given the size in bytes and
  // goes on after the last event delivered, so the loop ends when a round brings none; count is
  // reset to 0 in each round, so a call that leaves it untouched also ends the loop.
  Cardyx::CardyxEdpEvent buffer[7];
  for (;;) {
    LONG count = 0, next = 0;
    events->Next(sizeof buffer, kRecordEndOffset, buffer, &count, &next);
    if (count <= 0) break;
    out.insert(out.end(), buffer, buffer + count);
  }
  return out;
}

TEST(EventEnumDataGetter, GetRecordDataReadsWhatTheHostsEnumeratorReads) {
  TestSuite::TestHost host;
  RegisterEdpDetector();
  ComPtr<IUnknown> doc = DocumentOf(kEdpSource, 80000);
  // vch1: the peaks of the pressure, a calculated channel of the document.
  auto list = As<IChannelList>(doc.Get(), IID_IChannelList);
  BSTR name = nullptr;
  ULONGLONG position = kNewChannelPosition;
  ASSERT_EQ(list->CreateChannel(0, 0, 0, &name, &position), S_OK);
  // The caller owns a returned BSTR and must free it.
  SysFreeString(name);
  ASSERT_TRUE(InstallChannelCalculationText(
      As<ITrellDataDocument>(doc.Get(), IID_ITrellDataDocument).Get(),
      Qor::String(u"CMPeakDet(ch1,0.1,0,120)"), Qor::String(u""), position,
      GetChannelCalcServiceId()));

  const std::vector<Cardyx::CardyxEdpEvent> expected = HostEvents(doc.Get(), u"PVEdpDet(ch1,vch1)");
  // 80000 ticks are 80 s, and sin(40*t) repeats 40 / 6.283 = 6.4 times a second, about 509 beats,
  // so a bound of 100 leaves ample room.
  ASSERT_GT(expected.size(), 100u);  // more than one block

  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  EventEnumDataGetter getter(data.Get(), 1);
  ASSERT_TRUE(getter.CreateEnum(GetFormulaCalcClassId(), u"PVEdpDet(ch1,vch1)"));
  // Both entries have channel 0, since N counts from 1 in each group; the v flag alone separates
  // the calculated vch1 from the recorded ch1, so they are not merged.
  EXPECT_EQ(getter.ChannelRefs(), (std::vector<ChannelRef>{{0, false, false}, {0, false, true}}));
  std::vector<Cardyx::CardyxEdpEvent> events;
  ASSERT_TRUE(getter.GetRecordData(0, events));
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_TRUE(EventHelper::same(events[i].edp, expected[i].edp)) << i;
    EXPECT_TRUE(EventHelper::same(events[i].loopMax, expected[i].loopMax)) << i;
  }
  // Read again: the sources were released.
  std::vector<Cardyx::CardyxEdpEvent> again;
  ASSERT_TRUE(getter.GetRecordData(0, again));
  EXPECT_EQ(again.size(), expected.size());
}

TEST(EventEnumDataGetter, TheEndOfARecordRunsTheCallbackOnceThenReleasesTheSources) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  std::vector<LONG> ends;
  bool sourcesSetAtEnd = false;
  // The optional lets the test destroy the getter halfway through. The lambda refers to the getter
  // by reference and runs only when a record ends, by which time emplace has filled it.
  std::optional<EventEnumDataGetter> getter;
  getter.emplace(data.Get(), [&](LONG record, LONG) {
    ends.push_back(record);
    sourcesSetAtEnd = getter->SourcesSet();
  });
  EXPECT_TRUE(getter->SinkRegistered());

  ComPtr<FormulaDataAdder> adder = MakeAdder(doc.Get());
  adder->BeginRecord({u"sin(10*t)"}, 2000, 1000.0, 1.0);
  adder->AddTicks(500);
  ASSERT_TRUE(getter->CreateEnum(GetFormulaCalcClassId(), u"threshold(ch1, 0.5)"));
  ASSERT_TRUE(getter->SetSources(0, 0.001));
  adder->AddTicks(1500);
  // All 2000 ticks are in, but the end is reported by CloseRecord and not by reaching the planned
  // length.
  EXPECT_TRUE(ends.empty());
  adder->CloseRecord();
  EXPECT_EQ(ends, std::vector<LONG>{0});
  // The sources must still be set while the callback runs, since it is the last chance to read the
  // remaining events, as tEndOfRecordCallback does; they are released after it returns.
  EXPECT_TRUE(sourcesSetAtEnd);
  EXPECT_FALSE(getter->SourcesSet());
  EXPECT_EQ(getter->SourceCount(), 0u);

  // Destroyed, the getter hears no more records.
  getter.reset();
  adder->AddRecord({u"1"}, 10, 1000.0, 1.0);
  EXPECT_EQ(ends.size(), 1u);

  // An empty callable is no callback.
  EventEnumDataGetter quiet(data.Get(), EventEnumDataGetter::EndOfRecordCallback());
  adder->AddRecord({u"1"}, 10, 1000.0, 1.0);
  EXPECT_TRUE(quiet.SinkRegistered());
}

TEST(ChannelDrawers, BothLookupsOpenAReaderFromThePositionToTheEnd) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  MakeAdder(doc.Get())->AddRecord({u"t", u"2"}, 300, 1000.0, 1.0);
  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  const DWORD flags = kChannelKindRecorded | kChannelQueryDrawer;
  for (auto find : {&FindChannelDataDrawer, &FindChannelDrawer}) {
    ComPtr<ITrellRecordDrawer> drawer;
    LONG scratch = -1;
    ASSERT_TRUE(find(data.Get(), drawer.ReleaseAndGetAddressOf(), 1, 100, flags, &scratch));
    EXPECT_EQ(scratch, 1);  // the drawer's channel index
    auto samples = As<IEnumFloatEx>(drawer.Get(), IID_IEnumFloatEx);
    ASSERT_TRUE(samples);
    // Room for 400 samples while only 300 - 100 = 200 remain shows that the record's end, not the
    // buffer, stops the read.
    std::vector<float> values(400);
    LONG got = 0;
    samples->Next(400, values.data(), &got);
    EXPECT_EQ(got, 200);  // ticks 100 to the end of the record
    EXPECT_EQ(values[0], 2.0f);
    // A null out only asks whether there is one; a channel or record that does not exist has none.
    EXPECT_TRUE(find(data.Get(), nullptr, 0, 0, flags, &scratch));
    EXPECT_FALSE(find(data.Get(), drawer.ReleaseAndGetAddressOf(), 5, 0, flags, &scratch));
    EXPECT_FALSE(drawer);
    // The upper 32 bits of a position hold the record and the lower ones the tick, so this asks
    // for record 3 where only record 0 exists.
    EXPECT_FALSE(find(data.Get(), drawer.ReleaseAndGetAddressOf(), 0, 3ull << 32, flags, &scratch));
    EXPECT_FALSE(find(nullptr, drawer.ReleaseAndGetAddressOf(), 0, 0, flags, &scratch));
  }
}

TEST(EventEnumDataGetter, TheSinkAnswers) {
  TestSuite::TestHost host;
  ComPtr<IUnknown> doc = NewDocument();
  ComPtr<ITrellRecordData> data = RecordData(doc.Get());
  EventEnumDataGetter getter(data.Get(), 0);
  EXPECT_TRUE(getter.SinkRegistered());
  IOnlineDataSink& sink = getter;
  // The outputs start at values other than the expected ones, so an answer that writes nothing
  // fails.
  ULONGLONG channels = 7;
  SHORT flags = 0;
  EXPECT_EQ(sink.GetSinkInfo(&channels, &flags), S_OK);
  EXPECT_EQ(channels, 0u);
  // Read as signed this is -1, all 16 bits set; the cast avoids comparing a negative number with
  // 65535.
  EXPECT_EQ(static_cast<USHORT>(flags), 0xFFFFu);
  LONG priority = 9, block = 0;
  EXPECT_EQ(sink.GetPriority(&priority), S_OK);
  EXPECT_EQ(priority, 0);
  EXPECT_EQ(sink.GetBlockSize(0, 0, 0, &block), S_OK);
  EXPECT_EQ(block, 100);
  EXPECT_EQ(sink.Reserved1(), E_NOTIMPL);
  EXPECT_EQ(sink.Reserved2(), E_NOTIMPL);
  // Both calls return 1 because the sink is not counted: its owner is the scope it is declared in,
  // and a Release does not destroy it.
  EXPECT_EQ(sink.AddRef(), 1u);
  EXPECT_EQ(sink.Release(), 1u);
  void* face = nullptr;
  EXPECT_EQ(sink.QueryInterface(IID_IOnlineDataSink, &face), S_OK);
  EXPECT_EQ(face, &sink);
  EXPECT_EQ(sink.QueryInterface(IID_ITrellDataSource, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
}

}  // namespace

}  // namespace enum_getter_test
