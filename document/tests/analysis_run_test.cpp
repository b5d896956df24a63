// The document's analysis run over the stand-in host: the menu road to message 257, the region
// the run stores, the formulas it installs, progress blocks, cancel, a second run, the online
// toggle's question, the ECG source that went away, the host events, out of memory and the
// re-application of calibrations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula_texts.h"
#include "document/analysis_run.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/document_ids.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/host_objects.h"
#include "hostclient/document_class.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/window_seams.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Cardyx::DataPosition;
using Kiv::HostDataDocument;

constexpr DataPosition kOpen{0x7FFFFFFF, 0x7FFFFFFF};

// Blocks of synthetic left-ventricle beats: pressure (mmHg), volume (uL) and ECG (mV), 1 kHz.
HostDataDocument* MakeBeats(std::vector<double> recordSeconds) {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  doc->AddChannel(u"ECG", u"mV");
  std::uint32_t seed = 7;
  for (double seconds : recordSeconds) {
    Cardyx::PvGen::Parameters p;
    p.durationS = seconds;
    p.occlusionStartS = seconds * 0.4;
    p.occlusionEndS = seconds * 0.9;
    p.seed = seed++;
    const Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
    const int block = doc->AddRecord();
    doc->SetSamples(block, 0, r.pressure);
    doc->SetSamples(block, 1, r.volume);
    doc->SetSamples(block, 2, r.ecg);
  }
  return new HostDataDocument(std::move(doc), &TestSuite::ModuleCalculations());
}

// One record of `samples` flat samples on pressure and volume.
HostDataDocument* MakeFlat(int samples) {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  const int block = doc->AddRecord();
  doc->SetSamples(block, 0, std::vector<float>(static_cast<std::size_t>(samples), 5.0f));
  doc->SetSamples(block, 1, std::vector<float>(static_cast<std::size_t>(samples), 20.0f));
  return new HostDataDocument(std::move(doc), &TestSuite::ModuleCalculations());
}

// What an update handler set.
class RecordingEnabler final : public IKivCommandEnabler {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetText(LPCWSTR t) override {
    text = t;
    return S_OK;
  }
  HRESULT Enable(VARIANT_BOOL e) override {
    enabled = e != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetCheck(DWORD bits, DWORD) override {
    checked = bits != 0;
    return S_OK;
  }
  HRESULT GetValue(DWORD, DWORD* value) override {
    *value = 0;
    return S_OK;
  }
  std::u16string text = u"unchanged";
  bool enabled = false;
  bool checked = false;
};

class AnalysisRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
  }
  void TearDown() override {
    if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_);
    if (data_ != nullptr) data_->Release();
    classObject_->Release();
    WindowSeams::SetOwnedMessageBox(nullptr);
  }
  // A document opened by the host on `data` (ready), pressure channel 0, volume channel 1, the
  // whole channel as region.
  CardyxDocument& Open(HostDataDocument* data) {
    data_ = data;
    ICustomDocument* made = nullptr;
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    doc_ = static_cast<CardyxDocument*>(made);
    Model1().GetChannelSetting(Cardyx::kSettingPressureChannel)[0] = 0;
    Model1().GetChannelSetting(Cardyx::kSettingVolumeChannel)[0] = 1;
    Model1().GetIntSetting(Cardyx::kSettingAnalysisRegion)[0] = 1;
    return *doc_;
  }
  Cardyx::ModelBaseNoTpl& Model1() { return *doc_->GetWorkflowSetupModel(); }
  DataPosition Position(int id) { return *Model1().GetDataPositionSetting(id); }
  bool Bool(int id) { return *Model1().GetBoolSetting(id); }
  Kiv::HostDocument& Host() { return *Kiv::DocumentAttachService::Instance().Find(doc_); }
  // Events the document raised with the id, with their hints.
  std::vector<DWORD> Raised(DWORD id) {
    std::vector<DWORD> hints;
    for (const auto& [raised, hint] : Host().RaisedEvents())
      if (raised == id) hints.push_back(hint);
    return hints;
  }
  LONG Send(WORD number) {
    const BYTE payload[4] = {};
    return host_->SendFromOutside(doc_, GetCardyxId(number), 0, payload, 4);
  }
  Kiv::HostProgress& LastProgress() { return *host_->Progresses().back(); }
  std::int32_t Loops() { return doc_->Results().First().LoopCount(); }
  // The formula installed on an internal channel type.
  std::u16string Formula(const std::u16string& name) {
    IHostCalcHolder* holder = nullptr;
    if (data_->GetCalculationHolder(data_->TypeIdOf(name), 0xC0000000u, &holder) != S_OK)
      return u"<none>";
    BSTR text = nullptr;
    holder->GetFormula(&text);
    holder->Release();
    std::u16string formula = text != nullptr ? std::u16string(text) : u"";
    SysFreeString(text);
    return formula;
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  CardyxDocument* doc_ = nullptr;
};

// ---- progress arithmetic ------------------------------------------------------------------------

TEST(AnalysisBlocks, BlockSizeAndPercentage) {
  struct Case {
    std::int64_t total, block;
  };
  for (const Case& c : {Case{0, 0}, Case{500, 500}, Case{99999, 99999}, Case{100000, 1000},
                        Case{500000, 5000}, Case{1000000, 10000}, Case{5000000, 10000}})
    EXPECT_EQ(Cardyx::AnalysisBlockSize(c.total), c.block) << c.total;
  EXPECT_EQ(Cardyx::ProgressPercent(0, 0), 100);
  EXPECT_EQ(Cardyx::ProgressPercent(999, 100000), 0);
  EXPECT_EQ(Cardyx::ProgressPercent(1000, 100000), 1);
  EXPECT_EQ(Cardyx::ProgressPercent(250000, 100000), 100);  // records after the stored end
}

TEST_F(AnalysisRunTest, BlocksFollowTheRegionSize) {
  struct Case {
    int samples;
    std::size_t reports;
  };
  for (const Case& c : {Case{99999, 1}, Case{100000, 100}, Case{500000, 100}, Case{5000000, 500}}) {
    if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_), data_->Release();
    doc_ = nullptr;
    CardyxDocument& doc = Open(MakeFlat(c.samples));
    ASSERT_EQ(doc.OnAnalyzeNow(), 0);
    const Kiv::HostProgress& progress = LastProgress();
    EXPECT_EQ(progress.Title(), u"Processing");
    ASSERT_EQ(progress.Fractions().size(), c.reports) << c.samples;
    EXPECT_EQ(progress.Texts(), std::vector<std::u16string>{u"Channel 1, Block 1"});
    EXPECT_DOUBLE_EQ(progress.Fractions().back(), 1.0);
    if (c.samples == 100000) {
      for (std::size_t i = 0; i < 100; ++i)
        EXPECT_DOUBLE_EQ(progress.Fractions()[i], static_cast<double>(i + 1) / 100.0);
    }
  }
}

// ---- the menu road and the region ---------------------------------------------------------------

TEST_F(AnalysisRunTest, TheMenuCommandReachesTheDocumentAsMessage257AndReadsTheLoops) {
  ASSERT_EQ(classObject_->InstallCommands(nullptr), S_OK);
  CardyxDocument& doc = Open(MakeBeats({3.0, 2.0}));
  Kiv::HostCommand* analyze = nullptr;
  for (Kiv::HostCommand* c : host_->CreatedCommands())
    if (c->GetFields().menuPath == u"Cardyx|Analyze^ANALYZE") analyze = c;
  ASSERT_NE(analyze, nullptr);
  const std::size_t before = host_->Deliveries().size();
  static_cast<IKivCommandHandler*>(&doc)->Execute(analyze->Id());
  // Deliveries are logged when handled: the command's message is the last one.
  ASSERT_EQ(host_->Deliveries().size(), before + 1);
  EXPECT_EQ(host_->Deliveries().back().id, GetCardyxId(257));
  EXPECT_TRUE(host_->Deliveries().back().taken);

  EXPECT_TRUE(Bool(Cardyx::kSettingAnalysisExists));
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{0, 0}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{2000, 1}));  // end of the data
  // 570 beats a minute over 5 s: about 47 beats, a few lost at the record edges.
  EXPECT_GT(Loops(), 35);
  EXPECT_LT(Loops(), 48);
  // Both records were read, each under its own text.
  EXPECT_EQ(LastProgress().Texts(),
            (std::vector<std::u16string>{u"Channel 1, Block 1", u"Channel 1, Block 2"}));
  // The formulas as the builders give them for models 1 and 13.
  const Cardyx::SetupSettings s = Cardyx::ReadSetupSettings(Model1());
  const Cardyx::TauSettings tau = Cardyx::ReadTauSettings(doc.GetModel(Cardyx::kModelTau).get());
  EXPECT_EQ(Formula(u"cardyx"),
            Cardyx::BuildAnalyzerFormulaWithVolume(s, tau, kOpen, kOpen).ToStdString());
  EXPECT_EQ(Formula(u"pveventwithoutvp"),
            Cardyx::BuildAnalyzerFormula(s, tau, false, kOpen, kOpen).ToStdString());
  // No volume calibration applies and the host does not convert the channel: the volume without
  // Vp reads the channel as the analysis's ch2 does, as stored.
  EXPECT_EQ(Formula(u"pvvolumewithoutvp"), u"ch2");
  // The analysed-channel mark and event 52 with the loop type.
  EXPECT_EQ(doc.AnalysedChannel(), 0);
  EXPECT_EQ(Raised(RunTimeIdOf<KivDataEventGUID, 52>()),
            std::vector<DWORD>{static_cast<DWORD>(doc.Results().First().LoopType().id)});
}

TEST_F(AnalysisRunTest, TheRegionFollowsSetting27AndOnlineMode) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  // Online: the end stays open.
  *Model1().GetBoolSetting(Cardyx::kSettingOnlineMode) = true;
  doc.OnAnalyzeNow();
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), kOpen);
  *Model1().GetBoolSetting(Cardyx::kSettingOnlineMode) = false;
  // The selection without a selection: nothing to analyse, no loop read.
  *Model1().GetIntSetting(Cardyx::kSettingAnalysisRegion) = 0;
  data_->ClearSelection();
  doc.GetModel(Cardyx::kModelLoopView)->GetIndexSetSetting(Cardyx::kSettingExcludedLoops)->insert(3);
  doc.OnAnalyzeNow();
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{0, 0}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{0, 0}));
  EXPECT_EQ(Loops(), 0);
  EXPECT_TRUE(doc.GetModel(Cardyx::kModelLoopView)
                  ->GetIndexSetSetting(Cardyx::kSettingExcludedLoops)
                  ->empty());
  // A selection: its range.
  data_->SetSelection({500, 0}, {1500, 0});
  doc.OnAnalyzeNow();
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{500, 0}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{1500, 0}));
  EXPECT_GT(Loops(), 5);
  EXPECT_LT(Loops(), 11);
}

// ---- cancel, a second run, exclusions -----------------------------------------------------------

TEST_F(AnalysisRunTest, CancelAtTheFirstReportLeavesNoAnalysis) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  host_->CancelProgressAfter(0);
  Send(257);
  EXPECT_FALSE(Bool(Cardyx::kSettingAnalysisExists));
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{0, 0}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{0, 0}));
  EXPECT_FALSE(doc.Results().First().Installed());
  EXPECT_EQ(Formula(u"cardyx"), u"<none>");
  EXPECT_EQ(LastProgress().Fractions().size(), 1u);
  bool cleared = false;
  for (const auto& d : host_->Deliveries()) cleared = cleared || d.id == GetCardyxId(258);
  EXPECT_TRUE(cleared);
  const std::vector<DWORD> hints = Raised(GetCardyxId(33));
  // The clear tells the views of a new loop set (0x18, with what the pass had set).
  EXPECT_NE(std::find_if(hints.begin(), hints.end(), [](DWORD h) { return (h & 0x18) == 0x18; }),
            hints.end());
}

TEST_F(AnalysisRunTest, ASecondRunNotifiesOnceAndKeepsTheStoredExclusions) {
  CardyxDocument& doc = Open(MakeBeats({6.0}));
  Send(257);
  const std::int32_t loops = Loops();
  ASSERT_GT(loops, 40);
  // Exclude the loops of the occlusion's first half: the relations change with them.
  Cardyx::IndexSet& excluded =
      *doc.GetModel(Cardyx::kModelLoopView)->GetIndexSetSetting(Cardyx::kSettingExcludedLoops);
  for (std::int32_t i = loops / 3; i < loops / 2; ++i) excluded.insert(i);

  const std::size_t raised = Host().RaisedEvents().size();
  doc.RunAnalysis(true);
  std::vector<std::pair<DWORD, DWORD>> events(Host().RaisedEvents().begin() + raised,
                                              Host().RaisedEvents().end());
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {GetCardyxId(33), 0x4A},
      {RunTimeIdOf<KivDataEventGUID, 52>(),
       static_cast<DWORD>(doc.Results().First().LoopType().id)}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(Loops(), loops);
  std::set<std::int32_t> kept;
  doc.Results().GetExcludedLoops(kept);
  EXPECT_EQ(kept, std::set<std::int32_t>(excluded.begin(), excluded.end()));
  // The PVA formula of the run already leaves the excluded loops out: installing it again, as
  // any later change of the exclusions does, gives the same PVA-against-ESP line.
  double b0 = NAN, m0 = NAN, r0 = NAN;
  ASSERT_TRUE(doc.Results().FitPvaVsEsp(b0, m0, r0));
  const std::u16string pva = Formula(u"pva");
  doc.Results().InstallPvaCalculation();
  EXPECT_EQ(Formula(u"pva"), pva);
  double b1 = NAN, m1 = NAN, r1 = NAN;
  ASSERT_TRUE(doc.Results().FitPvaVsEsp(b1, m1, r1));
  EXPECT_EQ(b0, b1);
  EXPECT_EQ(m0, m1);
  // The mark follows the pressure channel with the markers' setting.
  EXPECT_EQ(doc.AnalysedChannel(), 0);
}

// A calibration applied after the analysis runs it again, once (the echo of the command and the
// calibrations it switches off included): the loops come through the new conversion, the
// extents and the ESPVR-EDPVR intersection with them, and the loops the user excluded stay
// excluded.
TEST_F(AnalysisRunTest, ACalibrationAfterTheAnalysisAnalysesOnceAndKeepsTheExclusions) {
  CardyxDocument& doc = Open(MakeBeats({6.0}));
  Send(257);
  const std::int32_t loops = Loops();
  ASSERT_GT(loops, 40);
  std::vector<double> ved;
  for (std::int32_t i = 0; i < loops; ++i) {
    Cardyx::CardyxEvent loop{};
    ASSERT_TRUE(doc.Results().First().GetLoop(i, loop));
    ved.push_back(loop.ved);
  }
  const double edvMax = doc.Results().Extents().edvMax;
  double p0 = NAN, v0 = NAN;
  ASSERT_TRUE(doc.Results().IntersectEspvrEdpvr(p0, v0));
  // Excluded in the results model only: the pass reads none from the settings, and the re-bind
  // gives these back.
  const std::set<std::int32_t> excluded = {2, 5};
  doc.Results().SetExcludedLoops(excluded);
  const std::size_t runs = Raised(RunTimeIdOf<KivDataEventGUID, 52>()).size();

  doc.OnApplySalineCalibration(2e-6);  // Vp 2 uL
  EXPECT_EQ(Raised(RunTimeIdOf<KivDataEventGUID, 52>()).size(), runs + 1);
  ASSERT_EQ(Loops(), loops);
  // The analysis reads the channel in litres now, without Vp (the samples are 32-bit floats of
  // about 60 uL: 1e-4 uL is well above their rounding).
  for (std::int32_t i = 0; i < loops; ++i) {
    Cardyx::CardyxEvent loop{};
    ASSERT_TRUE(doc.Results().First().GetLoop(i, loop));
    EXPECT_NEAR(loop.ved, (ved[i] - 2.0) * 1e-6, 1e-10) << "loop " << i;
  }
  EXPECT_NEAR(doc.Results().Extents().edvMax, (edvMax - 2.0) * 1e-6, 1e-10);
  std::set<std::int32_t> kept;
  doc.Results().GetExcludedLoops(kept);
  EXPECT_EQ(kept, excluded);
  double p1 = NAN, v1 = NAN;
  ASSERT_TRUE(doc.Results().IntersectEspvrEdpvr(p1, v1));
  EXPECT_NEAR(v1, (v0 - 2.0) * 1e-6, 0.1e-6);
}

// ---- online mode --------------------------------------------------------------------------------

TEST_F(AnalysisRunTest, SwitchingOnlineOverAClosedRegionAsksFirst) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  *Model1().GetIntSetting(Cardyx::kSettingAnalysisRegion) = 0;
  data_->SetSelection({0, 0}, {1000, 0});
  Send(257);
  const std::u16string question =
      u"Online data would be discontinuous with the existing analysis region.\r\nTo allow "
      u"sampling, the existing analysis will be cleared and the\nanalysis region changed to "
      u"whole channel.";
  // Cancel: nothing changes.
  host_->ScriptMessageBoxAnswer(2);
  Send(260);
  ASSERT_EQ(host_->MessageBoxes().size(), 1u);
  EXPECT_EQ(host_->MessageBoxes()[0].text, question);
  EXPECT_EQ(host_->MessageBoxes()[0].caption, u"Cardyx");
  EXPECT_EQ(host_->MessageBoxes()[0].style, 0x2041u);  // OK/Cancel, information, task-modal
  EXPECT_FALSE(Bool(Cardyx::kSettingOnlineMode));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{1000, 0}));
  // Quiet: no question, nothing changes.
  doc.ToggleOnlineMode(true);
  EXPECT_EQ(host_->MessageBoxes().size(), 1u);
  EXPECT_FALSE(Bool(Cardyx::kSettingOnlineMode));
  // OK: the whole channel from the next record on, open-ended.
  host_->ScriptMessageBoxAnswer(1);
  Send(260);
  EXPECT_EQ(host_->MessageBoxes().size(), 2u);
  EXPECT_TRUE(Bool(Cardyx::kSettingOnlineMode));
  EXPECT_EQ(*Model1().GetIntSetting(Cardyx::kSettingAnalysisRegion), 1);
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{0, 1}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), kOpen);
  EXPECT_TRUE(Bool(Cardyx::kSettingAnalysisExists));
  // Clear while online: online stays on with a fresh region at the next record.
  Send(258);
  EXPECT_TRUE(Bool(Cardyx::kSettingOnlineMode));
  EXPECT_TRUE(Bool(Cardyx::kSettingAnalysisExists));
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{0, 1}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), kOpen);
  // Off: the region ends where the data ends now.
  Send(260);
  EXPECT_FALSE(Bool(Cardyx::kSettingOnlineMode));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), (DataPosition{2000, 0}));
  EXPECT_EQ(host_->MessageBoxes().size(), 2u);
}

TEST_F(AnalysisRunTest, AnEmptyRegionGoesOnlineAtTheDataEndWithoutAsking) {
  Open(MakeBeats({2.0}));
  *Model1().GetBoolSetting(Cardyx::kSettingAnalysisExists) = true;
  *Model1().GetDataPositionSetting(Cardyx::kSettingRegionStart) = {100, 0};
  *Model1().GetDataPositionSetting(Cardyx::kSettingRegionEnd) = {100, 0};
  Send(260);
  EXPECT_TRUE(host_->MessageBoxes().empty());
  EXPECT_TRUE(Bool(Cardyx::kSettingOnlineMode));
  EXPECT_EQ(Position(Cardyx::kSettingRegionStart), (DataPosition{2000, 0}));
  EXPECT_EQ(Position(Cardyx::kSettingRegionEnd), kOpen);
}

TEST_F(AnalysisRunTest, UpdateHandlersFollowTheSettings) {
  CardyxDocument& doc = Open(MakeBeats({1.0}));
  RecordingEnabler e;
  struct Case {
    std::int32_t region;
    std::u16string text;
  };
  for (const Case& c : {Case{1, u"&Analyze Channel"}, Case{0, u"&Analyze Selection"},
                        Case{2, u"unchanged"}}) {
    RecordingEnabler analyze;
    *Model1().GetIntSetting(Cardyx::kSettingAnalysisRegion) = c.region;
    doc.OnUpdateAnalyzeCommand(&analyze);
    EXPECT_EQ(analyze.text, c.text);
    EXPECT_TRUE(analyze.enabled);
  }
  // Reselect and Clear: an analysis whose region is not empty.
  doc.OnUpdateAnalysisRegionCommand(&e);
  EXPECT_FALSE(e.enabled);
  *Model1().GetBoolSetting(Cardyx::kSettingAnalysisExists) = true;
  *Model1().GetDataPositionSetting(Cardyx::kSettingRegionEnd) = {10, 0};
  doc.OnUpdateAnalysisRegionCommand(&e);
  EXPECT_TRUE(e.enabled);
  *Model1().GetBoolSetting(Cardyx::kSettingOnlineMode) = true;
  *Model1().GetBoolSetting(Cardyx::kSettingLoopMarkers) = false;
  RecordingEnabler online, markers;
  doc.OnUpdateOnlineModeCommand(&online);
  doc.OnUpdateShowLoopMarkersCommand(&markers);
  EXPECT_TRUE(online.checked);
  EXPECT_FALSE(markers.checked);
  EXPECT_TRUE(online.enabled && markers.enabled);
}

// ---- host events --------------------------------------------------------------------------------

TEST_F(AnalysisRunTest, AnEcgSourceThatWentAwayIsReportedOnceAndDetectionFallsBackToPressure) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  const Qor::String source(u"CMPeakDet(ch3, 0.5, 0)");
  *Model1().GetIntSetting(Cardyx::kSettingDetectionSource) = 1;
  *Model1().GetStringSetting(Cardyx::kSettingQrsSource) = source;
  data_->SetEventSource(source.ToStdString(), {2, 4});
  Send(257);
  const std::size_t progresses = host_->Progresses().size();
  const HostChannelRef refs[] = {{7, 0}, {2, 4}};
  HostSourcesChange change{-1, 2, refs};
  Host().RaiseDocumentEvent(RunTimeIdOf<KivDataEventGUID, 51>(),
                            reinterpret_cast<LONG_PTR>(&change));
  ASSERT_EQ(host_->MessageBoxes().size(), 1u);
  EXPECT_EQ(host_->MessageBoxes()[0].text,
            u"An ECG event source that Cardyx was using has gone away.\n\nCardyx will now attempt "
            u"to determine end-diastole using the pressure signal.");
  EXPECT_EQ(host_->MessageBoxes()[0].style, 0x30u);
  EXPECT_EQ(*Model1().GetIntSetting(Cardyx::kSettingDetectionSource), 0);
  EXPECT_TRUE(Model1().GetStringSetting(Cardyx::kSettingQrsSource)->IsEmpty());
  EXPECT_FALSE(doc.EcgSourceLost());
  EXPECT_EQ(host_->Progresses().size(), progresses + 1);  // the run went on, from pressure
  // The next run says nothing more.
  doc.RunAnalysis(true);
  EXPECT_EQ(host_->MessageBoxes().size(), 1u);
}

TEST_F(AnalysisRunTest, HostEventsReRunClearAndLimitTheAnalysis) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  Send(257);
  std::size_t progresses = host_->Progresses().size();
  // Data of the pressure channel changed: a new run; of another channel: nothing.
  Host().RaiseDocumentEvent(RunTimeIdOf<KivDataEventGUID, 20>(), 0);
  EXPECT_EQ(host_->Progresses().size(), ++progresses);
  Host().RaiseDocumentEvent(RunTimeIdOf<KivDataEventGUID, 22>(), 2);
  EXPECT_EQ(host_->Progresses().size(), progresses);
  // A display limit and its reset.
  const HostPosition limit{700, 0};
  Host().RaiseDocumentEvent(RunTimeIdOf<KivRegionEventGUID, 12>(),
                            reinterpret_cast<LONG_PTR>(&limit));
  EXPECT_EQ(doc.Results().DisplayLimit().sample, 700);
  EXPECT_EQ(doc.Results().DisplayLimit().record, 0);
  EXPECT_EQ(Raised(GetCardyxId(33)).back(), 0x18u);
  Host().RaiseDocumentEvent(RunTimeIdOf<KivRegionEventGUID, 13>(), 0);
  EXPECT_EQ(doc.Results().DisplayLimit().sample, 0x7FFFFFFF);
  // The PVA inputs changed: the PVA formula again, the views and the display refreshed.
  const int refreshes = data_->DisplayRefreshes();
  Host().RaiseDocumentEvent(RunTimeIdOf<KivDataCalcEventGUID, 16>(), 0);
  EXPECT_EQ(data_->DisplayRefreshes(), refreshes + 1);
  EXPECT_EQ(Raised(GetCardyxId(33)).back(), 0x18u);
  // The data changed under the analysis: it is cleared.
  Host().RaiseDocumentEvent(RunTimeIdOf<KivDataEventGUID, 14>(), 0);
  EXPECT_FALSE(Bool(Cardyx::kSettingAnalysisExists));
  EXPECT_EQ(Formula(u"cardyx"), u"<none>");
}

int g_boxes = 0;
int CountBox(HWND, const WCHAR*, const WCHAR*, UINT) {
  ++g_boxes;
  return 1;
}

TEST_F(AnalysisRunTest, OutOfMemoryKeepsTheLoopsReadSoFarAndTheNextRunSucceeds) {
  CardyxDocument& doc = Open(MakeBeats({6.0}));
  Send(257);
  const std::int32_t all = Loops();
  g_boxes = 0;
  WindowSeams::SetOwnedMessageBox(&CountBox);
  data_->FailEventReadsAfter(10);
  const std::size_t raised = Raised(RunTimeIdOf<KivDataEventGUID, 52>()).size();
  Send(257);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_GT(Loops(), 0);
  EXPECT_LT(Loops(), all);
  EXPECT_EQ(Raised(RunTimeIdOf<KivDataEventGUID, 52>()).size(), raised + 1);
  EXPECT_EQ(doc.AnalysedChannel(), 0);
  EXPECT_FALSE(doc.Results().ReaderOpen());
  Send(257);
  EXPECT_EQ(Loops(), all);
  EXPECT_EQ(g_boxes, 1);
}

TEST_F(AnalysisRunTest, ReapplyingCalibrationsRunsOnceAndRaisesEvent38) {
  CardyxDocument& doc = Open(MakeBeats({2.0}));
  Send(257);
  const std::size_t progresses = host_->Progresses().size();
  doc.ReapplyAllCalibrations();
  EXPECT_EQ(host_->Progresses().size(), progresses + 1);
  EXPECT_EQ(Raised(GetCardyxId(38)), std::vector<DWORD>{0});
  EXPECT_FALSE(doc.IsReapplyingCalibrations());
}

}  // namespace
