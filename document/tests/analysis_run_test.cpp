// The document's analysis run over the stand-in host: the menu road to message 257, the region
// the run stores, the formulas it installs, progress blocks, cancel, a second run, the online
// toggle's question, the ECG source that went away, the host events, out of memory and the
// re-application of calibrations.
#include <gtest/gtest.h>

#include <cmath>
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
  // Volume channel index 1 holds its captured base conversion (no volume calibration applies).
  EXPECT_EQ(Formula(u"pvvolumewithoutvp"), u"ch(2, \"base\")");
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

}  // namespace
