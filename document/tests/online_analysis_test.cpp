// The document as the host's online data sink: its twelve operations, the registration that
// follows online mode, record start without a sampled record, and the bundled recording sampled
// through the host's simulated sampler in blocks of 1000 samples, which must give the loops of the
// offline analysis bit for bit, each batch of new loops announced once and no batch without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loop_parameters.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/record_writer.h"
#include "host/recording_file.h"
#include "host/sampler.h"
#include "hostclient/document_class.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/com_object.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Cardyx::CardyxEvent;
using Kiv::HostDataDocument;

HostDataDocument* BundledRecording() {
  Vireonix::Recording r = Vireonix::ReadRecordingFile(std::string(CARDYX_EXAMPLES_DIR) +
                                                      "/mouse_lv_preload_reduction.txt");
  return new HostDataDocument(r.TakeDataDocument(), &TestSuite::ModuleCalculations());
}

// Synthetic beats (pressure, volume) in one record: two seconds at 1 kHz unless told otherwise.
HostDataDocument* SyntheticBeats(double seconds = 2.0, double rateHz = 1000.0) {
  auto doc = std::make_unique<HostDoc::DataDocument>(1.0 / rateHz);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  Cardyx::PvGen::Parameters p;
  p.durationS = seconds;
  p.sampleRateHz = rateHz;
  const Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
  const int record = doc->AddRecord();
  doc->SetSamples(record, 0, r.pressure);
  doc->SetSamples(record, 1, r.volume);
  return new HostDataDocument(std::move(doc), &TestSuite::ModuleCalculations());
}

// One loop as read back from the results model.
struct Loop {
  std::int32_t record;
  CardyxEvent event;
};
std::vector<Loop> LoopsOf(CardyxDocument& doc) {
  std::vector<Loop> loops;
  Cardyx::VChanData& set = doc.Results().First();
  for (std::int32_t i = 0; i < set.LoopCount(); ++i) {
    Loop l{};
    EXPECT_TRUE(set.GetLoop(i, l.event, &l.record));
    loops.push_back(l);
  }
  return loops;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A sink added after the document's: notes, after each of the document's answers, how many loops
// the document holds, how many events 33 its host document has seen and whether its loop reader
// is open.
class Spy final : public IOnlineDataSink {
 public:
  Spy(CardyxDocument& doc, Kiv::HostDocument& host) : doc_(doc), host_(host) {}
  struct Note {
    char what;  // 's' start, 'r' record start, 'n' new data, 'e' record end
    std::int32_t loops;
    std::int32_t events;  // loop events read, the records' closing events included
    int events33;
    bool readerOpen;
  };
  std::vector<Note> notes;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IOnlineDataSink && iid != IID_IOnlineDataSinkBase)
      return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSink*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetSinkInfo(ULONGLONG*, SHORT*) override { return S_OK; }
  HRESULT OnStartSampling(IUnknown*) override { return Take('s'); }
  HRESULT OnRecordStart(LONG, LONG, double, RecordStartTime, LONG, LONG, SHORT) override {
    return Take('r');
  }
  HRESULT OnNewData(LONG, LONG, LONG) override { return Take('n'); }
  HRESULT OnRecordEnd(LONG, LONG) override { return Take('e'); }
  HRESULT OnStopSampling(LONG) override { return S_OK; }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG*) override { return S_OK; }
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG*) override { return S_OK; }

 private:
  HRESULT Take(char what) {
    const DWORD refresh = GetCardyxId(Cardyx::kViewsRefreshEvent);
    int events = 0;
    for (const auto& [id, hint] : host_.RaisedEvents()) events += id == refresh;
    notes.push_back({what, doc_.Results().First().LoopCount(), doc_.Results().First().EventCount(),
                     events, doc_.Results().ReaderOpen()});
    return S_OK;
  }
  CardyxDocument& doc_;
  Kiv::HostDocument& host_;
};

class OnlineAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
  }
  void TearDown() override {
    for (auto& [data, doc] : opened_) Kiv::CloseModuleDocument(data, doc);
    for (auto& [data, doc] : opened_) data->Release();
    classObject_->Release();
  }
  // A document opened by the host on `data` (the test's reference passes to the fixture), with
  // pressure on channel 0, volume on channel 1 and the whole channel as region.
  CardyxDocument& Open(HostDataDocument* data) {
    ICustomDocument* made = nullptr;
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data, &made), S_OK);
    auto* doc = static_cast<CardyxDocument*>(made);
    opened_.push_back({data, doc});
    auto setup = doc->GetWorkflowSetupModel();
    *setup->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    *setup->GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
    return *doc;
  }
  Kiv::HostDocument& HostOf(CardyxDocument& doc) {
    return *Kiv::DocumentAttachService::Instance().Find(&doc);
  }
  static bool OnlineMode(CardyxDocument& doc) {
    return *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingOnlineMode);
  }
  CardyxDocument& SampleOnline(HostDataDocument* source, LONG blockTicks, Spy** spy);
  static int SinkCount(HostDataDocument* data, CardyxDocument& doc) {
    const auto& sinks = data->OnlineSinks();
    return static_cast<int>(std::count(
        sinks.begin(), sinks.end(), static_cast<IUnknown*>(static_cast<IOnlineDataSink*>(&doc))));
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  std::vector<std::pair<HostDataDocument*, CardyxDocument*>> opened_;
  std::vector<std::unique_ptr<Spy>> spies_;
};

TEST_F(OnlineAnalysisTest, TheSinksFurtherOperationsAnswerWhatTheHostExpects) {
  CardyxDocument& doc = Open(SyntheticBeats());
  IOnlineDataSink* sink = nullptr;
  ASSERT_EQ(doc.QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void**>(&sink)), S_OK);
  ULONGLONG channels = 9;
  SHORT flags = 0;
  EXPECT_EQ(sink->GetSinkInfo(&channels, &flags), S_OK);
  EXPECT_EQ(channels, 0u);
  EXPECT_EQ(flags, -1);
  EXPECT_EQ(sink->Reserved1(), E_NOTIMPL);
  EXPECT_EQ(sink->Reserved2(), E_NOTIMPL);
  EXPECT_EQ(sink->OnStopSampling(1), S_OK);
  EXPECT_EQ(sink->OnDataDiscarded(3), S_OK);
  EXPECT_EQ(sink->OnSourceChanged(nullptr), S_OK);
  LONG priority = 0;
  EXPECT_EQ(sink->GetPriority(&priority), S_OK);
  EXPECT_EQ(priority, 200);
  // Slot 12 answers 0x80000000 in its fourth argument whatever the other three are.
  const LONG others[][3] = {{0, 0, 0}, {1, -1, 7}, {0x7FFFFFFF, 2, -5}};
  for (const auto& o : others) {
    LONG ticks = 12;
    EXPECT_EQ(sink->GetBlockSize(o[0], o[1], o[2], &ticks), S_OK);
    EXPECT_EQ(static_cast<DWORD>(ticks), 0x80000000u);
  }
  // The base face is the same object.
  IOnlineDataSinkBase* base = nullptr;
  ASSERT_EQ(doc.QueryInterface(IID_IOnlineDataSinkBase, reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(base, static_cast<IOnlineDataSinkBase*>(sink));
  base->Release();
  sink->Release();
}

TEST_F(OnlineAnalysisTest, TheSinkIsRegisteredOnceWhileOnlineModeIsOnAndRemovedOtherwise) {
  HostDataDocument* data = SyntheticBeats();
  CardyxDocument& doc = Open(data);
  EXPECT_EQ(SinkCount(data, doc), 0);
  doc.OnToggleOnlineMode();  // on
  ASSERT_TRUE(OnlineMode(doc));
  EXPECT_EQ(SinkCount(data, doc), 1);
  doc.UpdateOnlineSink();
  doc.UpdateOnlineSink();
  EXPECT_EQ(SinkCount(data, doc), 1);
  doc.OnToggleOnlineMode();  // off
  ASSERT_FALSE(OnlineMode(doc));
  EXPECT_EQ(SinkCount(data, doc), 0);
  doc.UpdateOnlineSink();
  EXPECT_EQ(SinkCount(data, doc), 0);
  // Detaching removes the sink in any state.
  doc.OnToggleOnlineMode();
  ASSERT_EQ(SinkCount(data, doc), 1);
  doc.DetachFromHost();
  EXPECT_EQ(SinkCount(data, doc), 0);
}

TEST_F(OnlineAnalysisTest, RecordStartFailsWhenTheHostCannotTellTheSampledRecord) {
  HostDataDocument* data = SyntheticBeats();
  CardyxDocument& doc = Open(data);
  doc.OnToggleOnlineMode();
  ASSERT_TRUE(OnlineMode(doc));
  // Nothing is being sampled: the host has no record to tell.
  EXPECT_EQ(doc.OnRecordStart(0, 0, 0.001, {}, 0, 0, -1), E_FAIL);
  EXPECT_FALSE(doc.Results().ReaderOpen());
  // Without sampling, new data and record end read nothing and tell the views nothing.
  const std::size_t raised = HostOf(doc).RaisedEvents().size();
  EXPECT_EQ(doc.OnNewData(0, 0, 100), S_OK);
  EXPECT_EQ(doc.OnRecordEnd(0, 100), S_OK);
  EXPECT_EQ(HostOf(doc).RaisedEvents().size(), raised);
}

// Plays `source` through the simulated sampler in blocks of `blockTicks` into an empty recording
// whose document has online mode on; the spy notes what the document held after each call.
CardyxDocument& OnlineAnalysisTest::SampleOnline(HostDataDocument* source, LONG blockTicks,
                                                 Spy** spyOut) {
  HostDataDocument* target = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  CardyxDocument& online = Open(target);
  online.OnToggleOnlineMode();
  EXPECT_TRUE(OnlineMode(online));
  EXPECT_EQ(SinkCount(target, online), 1);
  spies_.push_back(std::make_unique<Spy>(online, HostOf(online)));
  Spy* spy = spies_.back().get();
  ComPtr<IHostOnlineDataSource> sinks;
  EXPECT_EQ(target->GetOnlineDataSource(sinks.ReleaseAndGetAddressOf()), S_OK);
  sinks->AddSink(spy);
  auto* sampler = new Kiv::SimulatedSampler(source, blockTicks);
  sampler->SetPumped(false);
  EXPECT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target)), S_OK);
  EXPECT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  sampler->RunUntilIdle();
  sampler->DetachRecording(static_cast<ITrellDataDocument*>(target));
  sampler->Release();
  source->Release();
  sinks->RemoveSink(spy);
  *spyOut = spy;
  return online;
}

// Each new-data call announced the loop events it read with exactly one event 33 and said nothing
// when it found none; the record end read the record's last loop events (its closing event among
// them), then closed the reader. Answers how many new-data calls found no finished loop.
int CheckNotes(const Spy& spy, std::int32_t loops) {
  EXPECT_GE(spy.notes.size(), 4u);
  if (spy.notes.size() < 4) return 0;
  EXPECT_EQ(spy.notes[0].what, 's');
  EXPECT_EQ(spy.notes[1].what, 'r');
  EXPECT_TRUE(spy.notes[1].readerOpen);
  int quiet = 0;
  for (std::size_t k = 2; k < spy.notes.size(); ++k) {
    const Spy::Note& before = spy.notes[k - 1];
    const Spy::Note& now = spy.notes[k];
    const bool read = now.events > before.events;
    EXPECT_EQ(now.events33 - before.events33, read ? 1 : 0) << "call " << k;
    quiet += now.what == 'n' && !read;
  }
  const Spy::Note& end = spy.notes.back();
  EXPECT_EQ(end.what, 'e');
  EXPECT_GT(end.events, spy.notes[spy.notes.size() - 2].events);  // read at the record's end
  EXPECT_EQ(end.loops, loops);
  EXPECT_FALSE(end.readerOpen);
  return quiet;
}

// The bundled recording, analysed offline and sampled into an empty recording with online mode on.
TEST_F(OnlineAnalysisTest, SamplingTheBundledRecordingGivesTheOfflineLoopsBitForBit) {
  CardyxDocument& offline = Open(BundledRecording());
  offline.OnAnalyzeNow();
  const std::vector<Loop> expected = LoopsOf(offline);
  ASSERT_GT(expected.size(), 100u);  // 20 s at 570 beats per minute

  Spy* spy = nullptr;
  CardyxDocument& online = SampleOnline(BundledRecording(), 1000, &spy);
  EXPECT_EQ(std::count_if(spy->notes.begin(), spy->notes.end(),
                          [](const Spy::Note& n) { return n.what == 'n'; }),
            20);  // 20000 samples in blocks of 1000

  // The same loops: count, records, first samples and every value of the loop events.
  const std::vector<Loop> sampled = LoopsOf(online);
  ASSERT_EQ(sampled.size(), expected.size());
  const double pf = online.Results().PressureFactor(), vf = online.Results().VolumeFactor();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("loop " + std::to_string(i));
    EXPECT_EQ(sampled[i].record, expected[i].record);
    EXPECT_EQ(sampled[i].event.firstSample, expected[i].event.firstSample);
    EXPECT_EQ(std::memcmp(&sampled[i].event, &expected[i].event, sizeof(CardyxEvent)), 0);
    for (int n = 1; n <= 31; ++n) {
      if (Cardyx::IsPvaParameter(n)) continue;  // from the PVA events, below
      EXPECT_TRUE(SameBits(Cardyx::LoopParameterValue(sampled[i].event, n, pf, vf),
                           Cardyx::LoopParameterValue(expected[i].event, n, pf, vf)))
          << "parameter " << n;
    }
  }
  // PVA, PE and CE once sampling is over and the PVA calculation is installed again.
  online.RefreshPvaCalculation(0);
  offline.RefreshPvaCalculation(0);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Cardyx::PVAEvent a{}, b{};
    const bool hasA = offline.Results().First().GetPva(static_cast<std::int32_t>(i), a);
    ASSERT_EQ(online.Results().First().GetPva(static_cast<std::int32_t>(i), b), hasA);
    if (hasA) {
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "PVA of loop " << i;
    }
  }
  CheckNotes(*spy, static_cast<std::int32_t>(expected.size()));
}

// The loops of `online` are those of `offline`: count, records, first samples and every byte of
// the loop events.
void ExpectSameLoops(CardyxDocument& online, CardyxDocument& offline) {
  const std::vector<Loop> expected = LoopsOf(offline);
  const std::vector<Loop> sampled = LoopsOf(online);
  ASSERT_EQ(sampled.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("loop " + std::to_string(i));
    EXPECT_EQ(sampled[i].record, expected[i].record);
    EXPECT_EQ(sampled[i].event.firstSample, expected[i].event.firstSample);
    EXPECT_EQ(std::memcmp(&sampled[i].event, &expected[i].event, sizeof(CardyxEvent)), 0);
  }
}

// The first read comes 1 to 200 ticks after the start, before, at or after the first loop's
// end-diastolic point (tick 57 of the bundled recording, tick 116 of the 2 kHz beats) and before
// the loop ends: the online analysis keeps the first loop every time.
TEST_F(OnlineAnalysisTest, EveryLoopIsKeptWhateverTheFirstReadsTick) {
  CardyxDocument& bundled = Open(BundledRecording());
  bundled.OnAnalyzeNow();
  CardyxDocument& fast = Open(SyntheticBeats(4.0, 2000.0));
  fast.OnAnalyzeNow();
  for (const LONG block : {1, 7, 57, 58, 115, 117, 150, 200}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Spy* spy = nullptr;
    ExpectSameLoops(SampleOnline(BundledRecording(), block, &spy), bundled);
    ExpectSameLoops(SampleOnline(SyntheticBeats(4.0, 2000.0), block, &spy), fast);
  }
}

// Two minutes at 2 kHz sampled in blocks of 1000 samples, as the online benchmark feeds an hour:
// the loops of the offline analysis, the record's last one included.
TEST_F(OnlineAnalysisTest, TwoMinutesAt2kHzInBlocksOf1000GiveTheOfflineLoops) {
  CardyxDocument& offline = Open(SyntheticBeats(120.0, 2000.0));
  offline.OnAnalyzeNow();
  ASSERT_GT(LoopsOf(offline).size(), 1100u);  // 570 beats per minute
  Spy* spy = nullptr;
  CardyxDocument& online = SampleOnline(SyntheticBeats(120.0, 2000.0), 1000, &spy);
  EXPECT_EQ(std::count_if(spy->notes.begin(), spy->notes.end(),
                          [](const Spy::Note& n) { return n.what == 'n'; }),
            240);
  ExpectSameLoops(online, offline);
}

// Blocks shorter than a beat: many new-data calls find no finished loop and raise nothing.
TEST_F(OnlineAnalysisTest, ANewDataCallWithoutAFinishedLoopRaisesNoEvent33) {
  CardyxDocument& offline = Open(SyntheticBeats());
  offline.OnAnalyzeNow();
  const auto loops = static_cast<std::int32_t>(LoopsOf(offline).size());
  ASSERT_GT(loops, 3);
  Spy* spy = nullptr;
  CardyxDocument& online = SampleOnline(SyntheticBeats(), 25, &spy);
  EXPECT_EQ(online.Results().First().LoopCount(), loops);
  EXPECT_GT(CheckNotes(*spy, loops), 0);
}

}  // namespace
