// The document as a client of the host's analysis manager: registration with the settings
// hand-over, the answers to the manager's requests (events 5, 6 and 7), the settings-changed
// report, and a document that works on without a manager.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/settings_streams.h"
#include "document/tests/test_model_host.h"
#include "host/analysis_manager.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "hostclient/document_class.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Cardyx::DataPosition;
using Kiv::HostDataDocument;

constexpr DataPosition kOpenEnd{0x7FFFFFFF, 0x7FFFFFFF};

// Two seconds of synthetic left-ventricle beats (pressure in mmHg, volume in uL) at 1 kHz, over
// the module's calculations.
HostDataDocument* MakeRecording() {
  auto doc = std::make_unique<HostDoc::DataDocument>(0.001);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  Cardyx::PvGen::Parameters p;
  p.durationS = 2.0;
  const Cardyx::PvGen::Recording r = Cardyx::PvGen::Generate(p);
  const int record = doc->AddRecord();
  doc->SetSamples(record, 0, r.pressure);
  doc->SetSamples(record, 1, r.volume);
  return new HostDataDocument(std::move(doc), &TestSuite::ModuleCalculations());
}

// Host documents attached while it lives offer no analysis manager.
class NoManagerScope {
 public:
  NoManagerScope() { Kiv::DocumentAttachService::Instance().OfferAnalysisManagers(false); }
  ~NoManagerScope() { Kiv::DocumentAttachService::Instance().OfferAnalysisManagers(true); }
};

class AnalysisManagerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
    data_ = MakeRecording();
  }
  void TearDown() override {
    for (CardyxDocument* doc : documents_) Kiv::CloseModuleDocument(data_, doc);
    data_->Release();
    classObject_->Release();
  }
  // A document opened by the host (attach, internal channels, the given settings streams, ready)
  // with pressure on channel 0 and volume on channel 1.
  CardyxDocument& Open(const Kiv::SettingsStreams* streams = nullptr) {
    ICustomDocument* made = nullptr;
    if (streams != nullptr) {
      std::vector<Kiv::SettingsRefusal> refused;
      EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, *streams, &refused, &made), S_OK);
      EXPECT_TRUE(refused.empty());
    } else {
      EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    }
    auto* doc = static_cast<CardyxDocument*>(made);
    documents_.push_back(doc);
    SetChannels(*doc);
    return *doc;
  }
  static void SetChannels(CardyxDocument& doc) {
    auto setup = doc.GetWorkflowSetupModel();
    *setup->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  }
  Kiv::HostDocument& HostOf(CardyxDocument& doc) {
    Kiv::HostDocument* host = Kiv::DocumentAttachService::Instance().Find(&doc);
    EXPECT_NE(host, nullptr);
    return *host;
  }
  Kiv::HostAnalysisManager& ManagerOf(CardyxDocument& doc) { return HostOf(doc).AnalysisManager(); }
  // A committed change of setting 36 (loop markers): the settings go to the host's store.
  static void CommitAChange(CardyxDocument& doc) {
    auto setup = doc.GetWorkflowSetupModel();
    const bool markers = *setup->GetBoolSetting(Cardyx::kSettingLoopMarkers);
    ASSERT_TRUE(Cardyx::SetSettingValue<Cardyx::SettingType::kBool>(
        *setup, Cardyx::kSettingLoopMarkers, !markers));
    ASSERT_TRUE(setup->Commit());
  }
  static bool AnalysisExists(CardyxDocument& doc) {
    return *doc.GetWorkflowSetupModel()->GetBoolSetting(Cardyx::kSettingAnalysisExists);
  }
  static void Analyse(CardyxDocument& doc) {
    *doc.GetWorkflowSetupModel()->GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
    doc.OnAnalyzeNow();
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  HostDataDocument* data_ = nullptr;
  std::vector<CardyxDocument*> documents_;
};

IPersistStreamInit* PersistFace(Cardyx::PersistSettings& object) {
  return static_cast<IPersistStreamInit*>(&object);
}

TEST_F(AnalysisManagerClientTest, ReadyRegistersUnderCardyxAndHandsOverKind0ThenKind1) {
  CardyxDocument& doc = Open();
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  ASSERT_EQ(manager.Clients().size(), 1u);
  EXPECT_EQ(manager.Clients()[0].caption, u"Cardyx");  // string 2010
  EXPECT_EQ(manager.Clients()[0].key, u"Cardyx");
  EXPECT_EQ(doc.AnalysisManagerCookie(), manager.Clients()[0].cookie);
  ASSERT_EQ(manager.HandOvers().size(), 2u);
  EXPECT_EQ(manager.HandOvers()[0].kind, 0);
  EXPECT_EQ(manager.HandOvers()[0].object, PersistFace(doc.SettingsObject(0)));
  EXPECT_EQ(manager.HandOvers()[0].loaded, VARIANT_FALSE);
  EXPECT_EQ(manager.HandOvers()[1].kind, 1);
  EXPECT_EQ(manager.HandOvers()[1].object, PersistFace(doc.SettingsObject(1)));
  EXPECT_EQ(manager.HandOvers()[1].loaded, VARIANT_FALSE);
}

TEST_F(AnalysisManagerClientTest, TheLoadedFlagTellsWhichStreamsWereLoaded) {
  // The streams of a document whose settings went to the host.
  CardyxDocument& first = Open();
  CommitAChange(first);
  Kiv::SettingsStreams saved;
  DWORD failed = 0;
  ASSERT_EQ(Kiv::SaveModuleSettings(&first, &saved, &failed), S_OK);
  ASSERT_EQ(saved.size(), 2u);

  struct Case {
    std::vector<DWORD> kinds;
    VARIANT_BOOL loaded0, loaded1;
  };
  const Case cases[] = {{{0}, VARIANT_TRUE, VARIANT_FALSE},
                        {{1}, VARIANT_FALSE, VARIANT_TRUE},
                        {{0, 1}, VARIANT_TRUE, VARIANT_TRUE}};
  for (const Case& c : cases) {
    Kiv::SettingsStreams streams;
    for (DWORD k : c.kinds) streams[k] = saved[k];
    CardyxDocument& doc = Open(&streams);
    const auto& handOvers = ManagerOf(doc).HandOvers();
    ASSERT_EQ(handOvers.size(), 2u);
    EXPECT_EQ(handOvers[0].loaded, c.loaded0) << c.kinds.size();
    EXPECT_EQ(handOvers[1].loaded, c.loaded1) << c.kinds.size();
    // A loaded stream alone is enough for the document to answer the manager.
    EXPECT_TRUE(doc.HasSettingsToReport());
    for (int kind : {0, 1}) {
      const bool loaded = (kind == 0 ? c.loaded0 : c.loaded1) == VARIANT_TRUE;
      EXPECT_EQ(doc.HasSettingsOfKind(kind), loaded);
    }
    EXPECT_FALSE(doc.HasSettingsOfKind(2));
  }
}

TEST_F(AnalysisManagerClientTest, ARefusedHandOverDoesNotStopTheOther) {
  CardyxDocument& doc = Open();
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  manager.RefuseHandOver(0, E_ACCESSDENIED);
  EXPECT_TRUE(doc.RegisterWithAnalysisManager());  // kind 1 was taken
  ASSERT_EQ(manager.HandOvers().size(), 4u);
  EXPECT_EQ(manager.HandOvers()[3].kind, 1);
  manager.RefuseHandOver(1, E_FAIL);
  EXPECT_FALSE(doc.RegisterWithAnalysisManager());
  EXPECT_EQ(manager.HandOvers().size(), 6u);
  // Each registration is a new one: the latest cookie is the document's.
  EXPECT_EQ(doc.AnalysisManagerCookie(), 3);
}

TEST_F(AnalysisManagerClientTest, ADocumentNeverLoadedNorHandedOverAnswersNoRequest) {
  CardyxDocument& doc = Open();
  ASSERT_FALSE(doc.HasSettingsToReport());
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  manager.SetClientState(1);
  manager.RequestRange(2);
  manager.RequestClear();
  manager.RequestReapply();
  EXPECT_TRUE(manager.RangeReports().empty());
  EXPECT_EQ(manager.StateQueries(), 0);
  const std::vector<std::pair<DWORD, DWORD>> none;
  EXPECT_EQ(HostOf(doc).RaisedEvents(), none);  // no event 38 of a re-apply
}

TEST_F(AnalysisManagerClientTest, AReportPassesTheRequestAndBothPositionsThrough) {
  CardyxDocument& doc = Open();
  CommitAChange(doc);  // handed to the host's store
  ASSERT_TRUE(doc.SettingsHandedOver());
  auto setup = doc.GetWorkflowSetupModel();
  struct Case {
    DWORD request;
    DataPosition start, end;
  };
  const Case cases[] = {{2, {5, 0}, kOpenEnd},                        // online: open end
                        {0xFEDCBA98u, {0, 1}, {1234, 3}},             // request as received
                        {0, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 0}}};       // unset start
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  for (const Case& c : cases) {
    *setup->GetDataPositionSetting(Cardyx::kSettingRegionStart) = c.start;
    *setup->GetDataPositionSetting(Cardyx::kSettingRegionEnd) = c.end;
    manager.RequestRange(c.request);
    ASSERT_FALSE(manager.RangeReports().empty());
    const auto& report = manager.RangeReports().back();
    EXPECT_EQ(report.cookie, doc.AnalysisManagerCookie());
    EXPECT_EQ(report.request, c.request);
    EXPECT_EQ(report.start.offset, c.start.tick);
    EXPECT_EQ(report.start.block, c.start.record);
    EXPECT_EQ(report.end.offset, c.end.tick);
    EXPECT_EQ(report.end.block, c.end.record);
  }
  EXPECT_EQ(manager.RangeReports().size(), 3u);
}

TEST_F(AnalysisManagerClientTest, ClearActsOnlyWhenTheManagersStateFlagIsSet) {
  CardyxDocument& doc = Open();
  Analyse(doc);
  ASSERT_TRUE(AnalysisExists(doc));
  ASSERT_TRUE(doc.SettingsHandedOver());
  const std::int32_t loops = doc.Results().First().LoopCount();
  ASSERT_GT(loops, 0);
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  // State 0, and a failing state query with a set flag: the analysis stays (each request asks the
  // manager once, and nothing else changes).
  const int queries = manager.StateQueries();
  manager.SetClientState(0);
  manager.RequestClear();
  manager.SetClientState(1, E_FAIL);
  manager.RequestClear();
  EXPECT_TRUE(AnalysisExists(doc));
  EXPECT_EQ(doc.Results().First().LoopCount(), loops);
  EXPECT_EQ(manager.StateQueries(), queries + 2);
  // A set flag clears it (setting 39 false, region {0, 0}-{0, 0}).
  manager.SetClientState(1);
  manager.RequestClear();
  EXPECT_FALSE(AnalysisExists(doc));
  EXPECT_EQ(*doc.GetWorkflowSetupModel()->GetDataPositionSetting(Cardyx::kSettingRegionEnd),
            (DataPosition{0, 0}));
}

TEST_F(AnalysisManagerClientTest, ReapplyReappliesTheCalibrationsOnlyWhenTheFlagIsSet) {
  CardyxDocument& doc = Open();
  Analyse(doc);
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  const DWORD analysisUpdated = GetCardyxId(Cardyx::kAnalysisUpdatedEvent);
  auto count38 = [&] {
    int n = 0;
    for (const auto& [id, hint] : HostOf(doc).RaisedEvents()) n += id == analysisUpdated;
    return n;
  };
  manager.SetClientState(0);
  manager.RequestReapply();
  EXPECT_EQ(count38(), 0);
  manager.SetClientState(-1);
  manager.RequestReapply();
  EXPECT_EQ(count38(), 1);  // event 38 ends the re-application
  EXPECT_TRUE(AnalysisExists(doc));
  EXPECT_GT(doc.Results().First().LoopCount(), 0);
}

TEST_F(AnalysisManagerClientTest, SettingsChangedFollowsACommitOnlyWhenTheStateQueryAnswersTrue) {
  CardyxDocument& doc = Open();
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  manager.SetClientState(0);
  CommitAChange(doc);
  EXPECT_EQ(manager.SettingsChangedCount(), 0);
  manager.SetClientState(1, E_FAIL);
  CommitAChange(doc);
  EXPECT_EQ(manager.SettingsChangedCount(), 0);
  manager.SetClientState(1);
  CommitAChange(doc);
  EXPECT_EQ(manager.SettingsChangedCount(), 1);
  // A commit that changes nothing marks nothing and reports nothing.
  doc.GetWorkflowSetupModel()->Commit();
  EXPECT_EQ(manager.SettingsChangedCount(), 1);
}

// A host answers a channel's new conversion with that channel's data event, which re-runs the
// analysis, and a step page may commit a change meanwhile. While the calibrations are re-bound
// neither starts a run nor reaches the manager; the one run follows the re-binds.
TEST_F(AnalysisManagerClientTest, ReBindingTheCalibrationsStartsNoRunAndReportsNoChange) {
  CardyxDocument& doc = Open();
  Analyse(doc);
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  manager.SetClientState(1);
  const DWORD dataChanged = RunTimeIdOf<KivDataEventGUID, 20>();
  // Outside the re-binds the same event runs the analysis (which marks the settings changed) and
  // the same commit is reported: two reports.
  std::size_t runs = host_->Progresses().size();
  int reports = manager.SettingsChangedCount();
  HostOf(doc).RaiseDocumentEvent(dataChanged, 0);
  CommitAChange(doc);
  ASSERT_EQ(host_->Progresses().size(), runs + 1);
  ASSERT_EQ(manager.SettingsChangedCount(), reports + 2);

  // A pressure calibration (the identity, from volts) so that both channels are re-bound.
  std::shared_ptr<Cardyx::ModelBaseNoTpl> pressure = doc.GetModel(Cardyx::kModelPressureCalib);
  ASSERT_TRUE(pressure);
  *pressure->GetDoubleSetting(Cardyx::kSettingPressureBase1) = 0.0;
  *pressure->GetDoubleSetting(Cardyx::kSettingPressureConverted1) = 0.0;
  *pressure->GetDoubleSetting(Cardyx::kSettingPressureBase2) = 1.0;
  *pressure->GetDoubleSetting(Cardyx::kSettingPressureConverted2) = 1.0;
  *pressure->GetBoolSetting(Cardyx::kSettingPressureApplied) = true;

  runs = host_->Progresses().size();
  reports = manager.SettingsChangedCount();
  std::vector<LONG> bound;
  std::vector<std::size_t> runsDuring;
  std::vector<int> reportsDuring;
  data_->OnChannelConversionSet([&](LONG channel) {
    bound.push_back(channel);
    HostOf(doc).RaiseDocumentEvent(dataChanged, channel);
    CommitAChange(doc);
    runsDuring.push_back(host_->Progresses().size() - runs);
    reportsDuring.push_back(manager.SettingsChangedCount() - reports);
  });
  manager.RequestReapply();
  data_->OnChannelConversionSet(nullptr);
  EXPECT_EQ(bound, (std::vector<LONG>{1, 0}));  // volume, then pressure
  EXPECT_EQ(runsDuring, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(reportsDuring, (std::vector<int>{0, 0}));
  EXPECT_EQ(host_->Progresses().size(), runs + 1);
  EXPECT_FALSE(doc.IsReapplyingCalibrations());
  EXPECT_TRUE(AnalysisExists(doc));
}

TEST_F(AnalysisManagerClientTest, WithoutAManagerTheDocumentBecomesReadyAndAnalyses) {
  NoManagerScope noManager;
  CardyxDocument& doc = Open();
  EXPECT_TRUE(doc.IsReady());
  EXPECT_EQ(doc.AnalysisManagerInterface(), nullptr);
  EXPECT_EQ(doc.AnalysisManagerCookie(), -1);
  EXPECT_FALSE(doc.RegisterWithAnalysisManager());
  Analyse(doc);
  EXPECT_TRUE(AnalysisExists(doc));
  EXPECT_GT(doc.Results().First().LoopCount(), 0);
  // The settings still go to the host through its settings store.
  EXPECT_TRUE(doc.SettingsHandedOver());
  // The manager's requests find no client to answer.
  Kiv::HostAnalysisManager& manager = ManagerOf(doc);
  manager.SetClientState(1);
  manager.RequestClear();
  manager.RequestRange(2);
  EXPECT_TRUE(AnalysisExists(doc));
  EXPECT_TRUE(manager.RangeReports().empty());
}

}  // namespace
