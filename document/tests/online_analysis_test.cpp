// The document as the host's online data sink: its twelve operations, the registration that
// follows online mode, record start without a sampled record, and the bundled recording sampled
// through the host's simulated sampler in blocks of 1000 samples, which must give the loops of the
// offline analysis bit for bit, each batch of new loops announced once and no batch without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/loop_parameters.h"
#include "analysis/plot_series.h"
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

// Synthetic beats (pressure, volume): two seconds at 1 kHz unless told otherwise, in `records`
// records of equal length (the last takes what is left).
HostDataDocument* SyntheticBeats(double seconds = 2.0, double rateHz = 1000.0, int records = 1) {
  auto doc = std::make_unique<HostDoc::DataDocument>(1.0 / rateHz);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  Cardyx::PvGen::Parameters p;
  p.durationS = seconds;
  p.sampleRateHz = rateHz;
  const Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
  const std::size_t each = r.pressure.size() / static_cast<std::size_t>(records);
  for (int k = 0; k < records; ++k) {
    const std::size_t from = each * static_cast<std::size_t>(k);
    const std::size_t to = k + 1 == records ? r.pressure.size() : from + each;
    const int record = doc->AddRecord();
    const auto d = [&](const std::vector<float>& v) {
      return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(to));
    };
    doc->SetSamples(record, 0, d(r.pressure));
    doc->SetSamples(record, 1, d(r.volume));
  }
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
    char what;  // 's' start, 'r' record start, 'n' new data, 'e' record end, 'x' stop
    std::int32_t loops;
    std::int32_t events;  // loop events read, the records' closing events included
    int events33;
    bool readerOpen;
    bool hostSamples;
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
  HRESULT OnStopSampling(LONG) override { return Take('x'); }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG*) override { return S_OK; }
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG*) override { return S_OK; }
  // The calls heard, one letter each.
  std::string Calls() const {
    std::string s;
    for (const Note& n : notes) s += n.what;
    return s;
  }

 private:
  HRESULT Take(char what) {
    const DWORD refresh = GetCardyxId(Cardyx::kViewsRefreshEvent);
    int events = 0;
    for (const auto& [id, hint] : host_.RaisedEvents()) events += id == refresh;
    notes.push_back({what, doc_.Results().First().LoopCount(), doc_.Results().First().EventCount(),
                     events, doc_.Results().ReaderOpen(), doc_.IsSampling()});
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
  for (std::size_t k = 2; k + 1 < spy.notes.size(); ++k) {
    const Spy::Note& before = spy.notes[k - 1];
    const Spy::Note& now = spy.notes[k];
    const bool read = now.events > before.events;
    EXPECT_EQ(now.events33 - before.events33, read ? 1 : 0) << "call " << k;
    quiet += now.what == 'n' && !read;
  }
  // The record's end, then the stop of sampling (which reads nothing more).
  EXPECT_EQ(spy.notes.back().what, 'x');
  EXPECT_FALSE(spy.notes.back().hostSamples);
  const Spy::Note& end = spy.notes[spy.notes.size() - 2];
  EXPECT_EQ(end.what, 'e');
  EXPECT_GT(end.events, spy.notes[spy.notes.size() - 3].events);  // read at the record's end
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

// Three records sampled in one session: the sinks hear one sampling start, a record start, new
// data and a record end for each record, and one stop, after which the host no longer samples;
// between the records the host still samples (no analysis or PVA re-install runs there).
TEST_F(OnlineAnalysisTest, OneSessionOfThreeRecordsCallsStartOnceEachRecordAndStopOnce) {
  Spy* spy = nullptr;
  SampleOnline(SyntheticBeats(3.0, 1000.0, 3), 400, &spy);
  // 1000 samples per record in blocks of 400: three new-data calls each.
  EXPECT_EQ(spy->Calls(), "srnnnernnnernnnex");
  for (const Spy::Note& n : spy->notes) {
    if (n.what != 'x') {
      EXPECT_TRUE(n.hostSamples) << n.what;
    }
  }
  EXPECT_FALSE(spy->notes.back().hostSamples);
}

// The loop events of three records read by the online analysis, against the offline analysis of
// the same three records, while an analysis run is asked for in the middle of the first record:
// the run waits for the end of sampling (the online reader stays open and goes on reading), and
// then gives the offline loops.
TEST_F(OnlineAnalysisTest, AnAnalysisAskedForWhileSamplingRunsWhenSamplingEnds) {
  CardyxDocument& offline = Open(SyntheticBeats(6.0, 1000.0, 3));
  offline.OnAnalyzeNow();
  ASSERT_GT(LoopsOf(offline).size(), 30u);

  HostDataDocument* target = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  CardyxDocument& online = Open(target);
  online.OnToggleOnlineMode();
  ASSERT_TRUE(OnlineMode(online));
  HostDataDocument* source = SyntheticBeats(6.0, 1000.0, 3);
  auto* sampler = new Kiv::SimulatedSampler(source, 500);
  source->Release();
  sampler->SetPumped(false);
  ASSERT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target)), S_OK);
  ASSERT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  for (int k = 0; k < 3; ++k) sampler->Step();  // 1500 of the first record's 2000 samples
  const std::int32_t before = online.Results().First().EventCount();
  const int runs = online.AnalysisRunCount();
  ASSERT_GT(before, 0);
  online.OnAnalysisChannelDataChanged(0);  // host data event 20 on the pressure channel
  EXPECT_TRUE(online.AnalysisRunPending());
  EXPECT_EQ(online.AnalysisRunCount(), runs);
  EXPECT_TRUE(online.Results().ReaderOpen());
  EXPECT_EQ(online.Results().First().EventCount(), before);
  sampler->RunUntilIdle();
  sampler->DetachRecording(static_cast<ITrellDataDocument*>(target));
  sampler->Release();
  EXPECT_FALSE(online.AnalysisRunPending());
  EXPECT_EQ(online.AnalysisRunCount(), runs + 1);
  ExpectSameLoops(online, offline);
}

// The same without the request: the loops read online alone are the offline ones, record by
// record (every sample of every record read).
TEST_F(OnlineAnalysisTest, ThreeRecordsSampledGiveTheOfflineLoops) {
  CardyxDocument& offline = Open(SyntheticBeats(6.0, 1000.0, 3));
  offline.OnAnalyzeNow();
  Spy* spy = nullptr;
  ExpectSameLoops(SampleOnline(SyntheticBeats(6.0, 1000.0, 3), 500, &spy), offline);
}

bool SameOrBothNaN(double a, double b) {
  return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

// With the tangent ESPVR in use (ESPVR type 3, its end-systolic points), the bundled recording
// sampled with online mode on: once sampling has ended, without any further command, everything
// the results model gives is what the offline analysis of the same samples gives — the PVA
// events, every parameter summary (Ves, Pes and Ea at the tangent points), the tangent line, the
// relations and PVA against ESP.
TEST_F(OnlineAnalysisTest, AfterSamplingEveryOutputIsTheOfflineAnalysisWithTheTangentEspvr) {
  const auto tangent = [](CardyxDocument& doc) {
    *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = false;
    auto view = doc.GetModel(Cardyx::kModelLoopView);
    *view->GetIntSetting(Cardyx::kSettingEspvrType) = Cardyx::kEspvrTangent;
    *view->GetIntSetting(Cardyx::kSettingEndSystolicPoints) = 1;
  };
  CardyxDocument& offline = Open(BundledRecording());
  tangent(offline);
  offline.OnAnalyzeNow();
  HostDataDocument* target = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  CardyxDocument& online = Open(target);
  tangent(online);
  online.OnToggleOnlineMode();
  HostDataDocument* source = BundledRecording();
  auto* sampler = new Kiv::SimulatedSampler(source, 1000);
  source->Release();
  sampler->SetPumped(false);
  ASSERT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target)), S_OK);
  ASSERT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  // Halfway, the views' gates ask for everything while online: the tangent fit, the summaries.
  for (int k = 0; k < 10; ++k) sampler->Step();
  Cardyx::CardyxData& a = online.Results();
  ASSERT_TRUE(a.IsOnlineAnalysis());
  ASSERT_TRUE(a.IsTangentEspvrActive());
  double i0, s0, r0, mn, mx, mean;
  std::int32_t count;
  a.FitTangentEspvr(i0, s0, r0);
  for (int p = 1; p <= 31; ++p) {
    if (Cardyx::IsPvaParameter(p)) {
      a.GetDerivedParameterSummary(p, mn, mx, mean, count);
    } else {
      a.GetParameterSummary(p, mn, mx, mean, count);
    }
  }
  sampler->RunUntilIdle();
  sampler->DetachRecording(static_cast<ITrellDataDocument*>(target));
  sampler->Release();
  ASSERT_FALSE(a.IsOnlineAnalysis());

  Cardyx::CardyxData& b = offline.Results();
  ExpectSameLoops(online, offline);
  const std::int32_t loops = b.First().LoopCount();
  std::int32_t withPva = 0;
  for (std::int32_t i = 0; i < loops; ++i) {
    Cardyx::PVAEvent x{}, y{};
    const bool has = b.First().GetPva(i, y);
    ASSERT_EQ(a.First().GetPva(i, x), has) << i;
    withPva += has;
    if (has) {
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "PVA of loop " << i;
    }
  }
  EXPECT_EQ(withPva, loops);
  double ia, sa, ra, ib, sb, rb;
  EXPECT_TRUE(b.FitTangentEspvr(ib, sb, rb));
  a.FitTangentEspvr(ia, sa, ra);
  EXPECT_TRUE(SameBits(ia, ib) && SameBits(sa, sb) && SameBits(ra, rb)) << sa << " " << sb;
  for (int p = 1; p <= 31; ++p) {
    SCOPED_TRACE("parameter " + std::to_string(p));
    double amin, amax, amean, bmin, bmax, bmean;
    std::int32_t acount = 0, bcount = 0;
    if (Cardyx::IsPvaParameter(p)) {
      a.GetDerivedParameterSummary(p, amin, amax, amean, acount);
      b.GetDerivedParameterSummary(p, bmin, bmax, bmean, bcount);
    } else {
      a.GetParameterSummary(p, amin, amax, amean, acount);
      b.GetParameterSummary(p, bmin, bmax, bmean, bcount);
    }
    EXPECT_EQ(acount, bcount);
    EXPECT_TRUE(SameOrBothNaN(amean, bmean)) << amean << " " << bmean;
    EXPECT_TRUE(SameOrBothNaN(amin, bmin) && SameOrBothNaN(amax, bmax));
  }
  // The Ves cells are the tangent volumes: none is missing, and the summary is over all loops.
  double vmin, vmax, vmean;
  std::int32_t vcount = 0;
  a.GetParameterSummary(Cardyx::kParamVes, vmin, vmax, vmean, vcount);
  EXPECT_EQ(vcount, loops);
  const auto same = [&](auto fit) {
    double x1, y1, z1, x2, y2, z2;
    const bool ok1 = fit(a, x1, y1, z1), ok2 = fit(b, x2, y2, z2);
    EXPECT_EQ(ok1, ok2);
    EXPECT_TRUE(SameOrBothNaN(x1, x2) && SameOrBothNaN(y1, y2) && SameOrBothNaN(z1, z2));
    return ok2;
  };
  EXPECT_TRUE(same([](Cardyx::CardyxData& m, double& x, double& y, double& z) {
    return m.FitEspvrLinear(x, y, z);
  }));
  same([](Cardyx::CardyxData& m, double& x, double& y, double& z) {
    return m.FitEdpvrLinear(x, y, z);
  });
  EXPECT_TRUE(same([](Cardyx::CardyxData& m, double& x, double& y, double& z) {
    return m.IntersectEspvrEdpvr(y, x) && m.FitPvaVsEsp(x, y, z);
  }));
}

// A change of the ESPVR type or of the end-systolic points (settings 23 and 74) drops the Ves,
// Pes and Ea summaries: taken again, they are those of the loops' cells under the new choice.
TEST_F(OnlineAnalysisTest, ChangingTheEspvrTypeDropsTheEndSystolicSummaries) {
  CardyxDocument& doc = Open(BundledRecording());
  *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = false;
  doc.OnAnalyzeNow();
  Cardyx::CardyxData& m = doc.Results();
  double mn, mx, linearMean, tangentMean;
  std::int32_t count = 0;
  m.GetParameterSummary(Cardyx::kParamVes, mn, mx, linearMean, count);
  auto view = doc.GetModel(Cardyx::kModelLoopView);
  ASSERT_TRUE(Cardyx::SetSettingValue<Cardyx::SettingType::kInt>(*view, Cardyx::kSettingEspvrType,
                                                                 Cardyx::kEspvrTangent));
  ASSERT_TRUE(Cardyx::SetSettingValue<Cardyx::SettingType::kInt>(
      *view, Cardyx::kSettingEndSystolicPoints, 1));
  ASSERT_TRUE(view->Commit());
  EXPECT_TRUE(m.UseTangentEsPoints());
  m.GetParameterSummary(Cardyx::kParamVes, mn, mx, tangentMean, count);
  // The mean of the tangent volumes, taken by hand over the loops.
  double sum = 0;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < m.First().LoopCount(); ++i) {
    Cardyx::CardyxEvent loop{};
    std::int32_t record = 0;
    ASSERT_TRUE(m.First().GetLoop(i, loop, &record));
    float v = 0, p = 0;
    if (m.GetTangentEsPoint(record, loop.firstSample, v, p) < 0) continue;
    sum += v * m.VolumeFactor();
    ++n;
  }
  ASSERT_GT(n, 0);
  EXPECT_EQ(count, n);
  EXPECT_NEAR(tangentMean, sum / n, 1e-9 * std::fabs(sum / n));
  EXPECT_NE(tangentMean, linearMean);
}

}  // namespace

// The same half second of beats in each of `records` records.
HostDataDocument* RepeatedRecords(int records) {
  auto doc = std::make_unique<HostDoc::DataDocument>(1.0 / 1000.0);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  Cardyx::PvGen::Parameters p;
  p.durationS = 0.5;
  const Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
  for (int k = 0; k < records; ++k) doc->AddRecord({r.pressure, r.volume});
  return new HostDataDocument(std::move(doc), &TestSuite::ModuleCalculations());
}

// The work of one refresh of the views' reads while the last record is sampled: the Loop View's
// end points and its 29 loop traces, and a screen of the table's 30 newest rows.
struct RefreshWork {
  std::uint64_t recordLookups;  // a record's state looked up in the host's data document
  int eventOpens;               // calculated events opened
  int calculationsRun;          // producers made by the host's event cache
  int tracesDrawn;
  int unitsAsked;  // the host asked for a channel's units conversion
  int unitsMade;   // conversion objects the host made for those answers
  bool operator==(const RefreshWork&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RefreshWork& w) {
  return os << "{lookups " << w.recordLookups << ", opens " << w.eventOpens << ", runs "
            << w.calculationsRun << ", traces " << w.tracesDrawn << ", units asked "
            << w.unitsAsked << ", made " << w.unitsMade << "}";
}

// The views' reads of one refresh (as above), counted.
RefreshWork RefreshReads(Cardyx::PlotSeries& series, Cardyx::CardyxData& results,
                         HostDataDocument& target) {
  const HostDoc::DataDocument& data = target.Document();
  const std::uint64_t lookups = data.RecordLookups();
  const int opens = target.EventOpens(), runs = target.EventCache().ProducerCount(),
            asked = target.UnitsConversionsAnswered(), made = target.UnitsConversionsMade();
  RefreshWork work{};
  std::int32_t count = 0;
  const float *x = nullptr, *y = nullptr;
  for (int kind = 15; kind <= 18 + Cardyx::kOnlineLoopWindow - 1; ++kind)
    if (kind != 16 && series.GetPointSeries(kind, count, &x, &y, nullptr, nullptr) > 0 &&
        kind >= 19)
      ++work.tracesDrawn;
  const std::int32_t columns = series.BuildTableColumns();
  const std::int32_t n = results.First().LoopCount();
  for (std::int32_t loop = std::max(0, n - 30); loop < n; ++loop)
    for (std::int32_t c = 0; c < columns; ++c) series.GetTableCellValue(c, loop);
  work.recordLookups = data.RecordLookups() - lookups;
  work.eventOpens = target.EventOpens() - opens;
  work.calculationsRun = target.EventCache().ProducerCount() - runs;
  work.unitsAsked = target.UnitsConversionsAnswered() - asked;
  work.unitsMade = target.UnitsConversionsMade() - made;
  return work;
}

// A refresh costs the same however many records came before the one being sampled: the views ask
// whether the host samples at every trace and table cell, and that answer, the sampled record and
// the loops' places are found without walking the records. (Thirty records of four or five loops
// each: the newest 30 loops lie in records like the thousand's last ones, not in the first.)
TEST_F(OnlineAnalysisTest, ARefreshWhileSamplingDoesTheSameWorkAfterThirtyAndAThousandRecords) {
  const auto measure = [&](int records) {
    HostDataDocument* target = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
    CardyxDocument& online = Open(target);
    online.OnToggleOnlineMode();
    HostDataDocument* source = RepeatedRecords(records);
    auto* sampler = new Kiv::SimulatedSampler(source, 100);
    source->Release();
    sampler->SetPumped(false);
    EXPECT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target)), S_OK);
    EXPECT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
    const HostDoc::DataDocument& data = target->Document();
    // Into the last record, 400 of its 500 samples sampled.
    while (sampler->Step() && !(data.RecordCount() == records && data.IsSampling(records - 1) &&
                                data.Available(records - 1) >= 400)) {
    }
    EXPECT_TRUE(data.AnySampling());
    EXPECT_EQ(data.LastSampledRecord(), records - 1);
    Cardyx::CardyxData& results = online.Results();
    EXPECT_TRUE(results.IsOnlineAnalysis());
    Cardyx::PlotSeriesSettings extra;
    Cardyx::PlotSeries series(results, *results.Settings(), extra, results.Host());
    RefreshReads(series, results, *target);  // the readers placed once
    const RefreshWork work = RefreshReads(series, results, *target);
    sampler->RunUntilIdle();
    sampler->DetachRecording(static_cast<ITrellDataDocument*>(target));
    sampler->Release();
    return work;
  };
  const RefreshWork few = measure(30);
  const RefreshWork many = measure(1000);
  EXPECT_EQ(few.tracesDrawn, Cardyx::kOnlineLoopWindow - 1);
  EXPECT_EQ(few.calculationsRun, 0);
  EXPECT_EQ(few, many);
}

// The block that ends a record and starts the next raises two refreshes (the loops its data
// finished, then those the record's end finished), so each must cost no more than a refresh inside
// a record: the refresh after that block does at most the work of the one after a block inside a
// record, and both ask the host the same questions. The table's cells ask the host only for the
// units of the channels their parameter is in (online, with PVA, PE and CE withheld: 29 questions
// a row of the 31 parameters: SW, Ea, PowMax and ESPVR two each; HR, EF, Tau and the three
// withheld none; the other 21 one each), and the host answers with the conversion it keeps while
// the conversions stay unchanged: no conversion is made at a refresh.
TEST_F(OnlineAnalysisTest, ARefreshAtARecordsEndDoesTheWorkOfOneInsideARecord) {
  HostDataDocument* target = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  CardyxDocument& online = Open(target);
  online.OnToggleOnlineMode();
  HostDataDocument* source = RepeatedRecords(16);
  auto* sampler = new Kiv::SimulatedSampler(source, 100);
  source->Release();
  sampler->SetPumped(false);
  ASSERT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target)), S_OK);
  ASSERT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  const HostDoc::DataDocument& data = target->Document();
  const auto sampleTo = [&](int record, std::int32_t available) {
    while (!(data.RecordCount() == record + 1 && data.Available(record) >= available))
      ASSERT_TRUE(sampler->Step());
  };
  Cardyx::CardyxData& results = online.Results();
  Cardyx::PlotSeriesSettings extra;
  Cardyx::PlotSeries series(results, *results.Settings(), extra, results.Host());
  Kiv::HostDocument& host = HostOf(online);
  const DWORD refresh = GetCardyxId(Cardyx::kViewsRefreshEvent);
  const auto refreshesRaised = [&] {
    int n = 0;
    for (const auto& [id, hint] : host.RaisedEvents()) n += id == refresh;
    return n;
  };
  // Three loops a record: after the block of samples 300 to 400 of record 13 (of 500) and after
  // the block that ends record 14 and starts record 15, the newest 30 loops are those of the last
  // ten records.
  sampleTo(13, 300);
  RefreshReads(series, results, *target);
  sampleTo(13, 400);
  const RefreshWork inside = RefreshReads(series, results, *target);
  sampleTo(14, 400);
  RefreshReads(series, results, *target);
  const int before = refreshesRaised();
  ASSERT_TRUE(sampler->Step());
  ASSERT_EQ(data.RecordCount(), 16);
  EXPECT_EQ(refreshesRaised() - before, 2);
  EXPECT_TRUE(results.IsOnlineAnalysis());
  const RefreshWork atEnd = RefreshReads(series, results, *target);
  for (const RefreshWork& work : {inside, atEnd}) {
    EXPECT_EQ(work.unitsAsked, 30 * 29);
    EXPECT_EQ(work.unitsMade, 0);
    EXPECT_EQ(work.calculationsRun, 0);
    EXPECT_EQ(work.tracesDrawn, Cardyx::kOnlineLoopWindow - 1);
  }
  // Inside a record the newest loops include the sampled record's, whose events are opened again
  // as they grow; at the record's end every loop read lies in an ended record.
  EXPECT_LE(atEnd.eventOpens, inside.eventOpens) << inside << " " << atEnd;
  EXPECT_LE(atEnd.recordLookups, inside.recordLookups) << inside << " " << atEnd;
  sampler->RunUntilIdle();
  sampler->DetachRecording(static_cast<ITrellDataDocument*>(target));
  sampler->Release();
}
