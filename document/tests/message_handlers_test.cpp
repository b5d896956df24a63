// The document's calibration, loop-selection, regression and bolus-list commands over the
// stand-in host: values from the selection, known volume from the loops in the selection, the
// saline and cuvette calibrations with their echoes, the regression words, loop selection from
// the table and the host, the bolus list, the model events, a host units change and the seams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "analysis/loop_event.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/message_handlers.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "foundation/special_numbers.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/record_writer.h"
#include "hostclient/command_messages.h"
#include "hostclient/document_class.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/window_seams.h"
#include "testsuite/module_calculations.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace message_handlers_test {

namespace {

using Cardyx::CardyxDocument;
using Cardyx::CardyxEvent;
using Cardyx::ModelBaseNoTpl;
using Cardyx::Commands::MsgData0;
using Cardyx::Commands::MsgData1;
using Cardyx::Commands::MsgData2;
using Cardyx::Commands::MsgDataBase;
using Kiv::HostDataDocument;
namespace C = Cardyx;

// These indices follow the order of the AddChannel calls in MakeRamp, so adding or moving a
// channel there means changing them here as well. The spare channel is assigned to no setting,
// which lets a test change a channel that no calibration watches.
constexpr LONG kPressure = 0, kVolume = 1, kPhase = 2, kMagnitude = 3, kSpare = 4;
constexpr int kSamples = 200;

// Two records of 200 samples. Record 0 holds the ramp 0, 1, … 199 on every channel; record 1
// holds 1000 + i. Every channel records volts but the volume channel, which records `volumeUnit`.
HostDataDocument* MakeRamp(const char16_t* volumeUnit = u"V") {
  // The caller takes over the returned reference. The tests keep it in data_, which the fixture
  // releases in TearDown after the document on it is closed.
  HostDataDocument* data = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  HostDoc::DataDocument* doc = &data->Document();
  doc->AddChannel(u"Pressure", u"V");
  doc->AddChannel(u"Volume", volumeUnit);
  doc->AddChannel(u"Phase", u"V");
  doc->AddChannel(u"Magnitude", u"V");
  doc->AddChannel(u"Spare", u"V");
  for (int r = 0; r < 2; ++r) {
    const int block = doc->AddRecord();
    std::vector<float> ramp(kSamples);
    // Every value up to 1199 is a whole number that a float holds exactly, so means over a
    // selection can be compared without allowing for rounding in the samples.
    for (int i = 0; i < kSamples; ++i) ramp[static_cast<std::size_t>(i)] = float(r * 1000 + i);
    for (int c = 0; c < 5; ++c) doc->SetSamples(block, c, ramp);
  }
  return data;
}

// A loop event at `tick` (its first sample) with the volumes and status.
CardyxEvent Loop(LONG tick, double edv, double esv, std::int32_t status = 0) {
  // Fields not set below keep what FreshLoopEvent gave them. Vmax and Ved get the same value, as
  // do Vmin and Ves, so a test using this helper does not depend on which field of a pair is read.
  // Stroke volume is derived: Loop(10, 100, 40) has 60.
  CardyxEvent e = C::FreshLoopEvent();
  e.base.tick = tick;
  e.firstSample = tick;
  e.status = status;
  e.vmax = e.ved = edv;
  e.vmin = e.ves = esv;
  e.sv = edv - esv;
  return e;
}
// The host takes calculated events as raw bytes, so callers pass sizeof(CardyxEvent) along with
// this block to let it be split again. The test for empty is needed because data() of an empty
// vector may be null, which memcpy does not accept even for zero bytes.
std::vector<std::uint8_t> Bytes(const std::vector<CardyxEvent>& events) {
  std::vector<std::uint8_t> bytes(events.size() * sizeof(CardyxEvent));
  if (!events.empty()) std::memcpy(bytes.data(), events.data(), bytes.size());
  return bytes;
}

class MessageHandlersTest : public ::testing::Test {
 protected:
  // The extra AddRef gives the fixture a reference of its own on the class object, matched by the
  // Release in TearDown.
  void SetUp() override {
    classObject_ = RegisterCardyxDocumentClass<CardyxDocument>(nullptr);
    classObject_->AddRef();
  }
  // The order matters: closing the document still needs the data document, so data_ is released
  // after it, and the class object that made the document goes last. The null checks cover tests
  // that close their documents themselves or never open one. The seams are global, so they are
  // cleared here or a callback set by one test would still be called in the next.
  void TearDown() override {
    if (doc_ != nullptr) Kiv::CloseModuleDocument(data_, doc_);
    if (data_ != nullptr) data_->Release();
    classObject_->Release();
    C::SetCreateTableViewManagerSeam(nullptr);
    C::SetAddSelectionToCuvetteSeam(nullptr);
    C::SetLaunchControlProgramSeam(nullptr);
    WindowSeams::SetRestoreCursor(nullptr);
    WindowSeams::SetShowWaitCursor(nullptr);
  }
  // A ready document on the ramp: pressure 0, volume 1, phase 2, magnitude 3; whole channel;
  // workflow mode off.
  CardyxDocument& Open(const char16_t* volumeUnit = u"V") {
    // Open overwrites data_ and doc_ without closing what they held. A test that opens several
    // documents must close the current one, release its data and set both pointers to null before
    // it calls this again.
    data_ = MakeRamp(volumeUnit);
    ICustomDocument* made = nullptr;
    // This is an EXPECT because gtest's fatal ASSERT macros return without a value and so cannot
    // be used in a function that returns a reference.
    EXPECT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
    doc_ = static_cast<CardyxDocument*>(made);
    *Model(C::kModelSetup).GetChannelSetting(C::kSettingPressureChannel) = kPressure;
    *Model(C::kModelSetup).GetChannelSetting(C::kSettingVolumeChannel) = kVolume;
    *Model(C::kModelSetup).GetChannelSetting(C::kSettingPhaseChannel) = kPhase;
    *Model(C::kModelSetup).GetChannelSetting(C::kSettingMagnitudeChannel) = kMagnitude;
    *Model(C::kModelSetup).GetIntSetting(C::kSettingAnalysisRegion) = 1;
    *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow) = false;
    // The host hands its data events to the document.
    data_->Attach(static_cast<IObserver*>(static_cast<KivDocument*>(doc_)));
    return *doc_;
  }
  // The result is dereferenced unchecked, so a document must be open and the id must be one of its
  // models. The getters below have the same need for their setting ids, and each reads the current
  // value afresh.
  ModelBaseNoTpl& Model(int id) { return *doc_->GetModel(id); }
  double Double(int model, int id) { return *Model(model).GetDoubleSetting(id); }
  bool Bool(int model, int id) { return *Model(model).GetBoolSetting(id); }
  std::int32_t Int(int model, int id) { return *Model(model).GetIntSetting(id); }
  // The payload belongs to the message object. A temporary passed by a test lives until the end of
  // the whole call expression, so its bytes stay valid while the command is handled.
  LONG Send(const MsgDataBase& m) {
    return host_->SendFromOutside(doc_, m.code, 0, m.Payload(), m.PayloadSize());
  }
  // The host's side of the document is looked up by the document pointer on each call, so this
  // works only while doc_ is open.
  Kiv::HostDocument& Host() { return *Kiv::DocumentAttachService::Instance().Find(doc_); }
  // The hints of event 33 raised since `from`.
  std::vector<DWORD> Hints33(std::size_t from = 0) {
    std::vector<DWORD> hints;
    // The host's log only grows during a test. To see the effect of one step, a test stores
    // RaisedEvents().size() before the step and passes it as `from`, which leaves out whatever the
    // setup raised.
    const auto& raised = Host().RaisedEvents();
    for (std::size_t i = from; i < raised.size(); ++i)
      if (raised[i].first == GetCardyxId(33)) hints.push_back(raised[i].second);
    return hints;
  }
  int Raised52() {
    // This counts from the opening of the document, so tests compare it before and after a command
    // and take a difference of one as a single analysis run. The id comes from the data event
    // family, unlike event 33, whose id comes from GetCardyxId.
    int n = 0;
    for (const auto& [id, hint] : Host().RaisedEvents())
      if (id == RunTimeIdOf<KivDataEventGUID, 52>()) ++n;
    return n;
  }
  std::vector<const Kiv::Host::Delivery*> Delivered(WORD number, std::size_t from = 0) {
    // The pointers refer to entries in the host's own log, so the tests read the payloads before
    // they send the next command. The command a test sends is logged too: one command with one
    // echo of the same number gives two entries.
    std::vector<const Kiv::Host::Delivery*> found;
    const auto& all = host_->Deliveries();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].id == GetCardyxId(number)) found.push_back(&all[i]);
    return found;
  }
  // Loop events of record 0 at ticks 10, 30, … with the statuses, in the results model's normal
  // set and as the host's events of its loop type (status 2 closes a record: no loop).
  void FeedLoops(const std::vector<std::int32_t>& statuses) {
    // The same events go to both places in the same order, so an index in the results model and a
    // position in the host's event list can be matched. Ticks are 20 samples apart: five statuses
    // give 10, 30, 50, 70 and 90, all within the 200 samples of record 0.
    std::vector<CardyxEvent> events;
    LONG tick = 10;
    for (std::int32_t s : statuses) {
      events.push_back(Loop(tick, 100, 40, s));
      doc_->Results().First().AddLoopToStats(0, events.back());
      tick += 20;
    }
    data_->ScriptCalcEvents(doc_->Results().First().LoopType().id, 0, Bytes(events),
                            sizeof(CardyxEvent));
  }

  TestSuite::TestHost host_;
  document_test::TestModelHost models_;
  KivDocumentClass<CardyxDocument>* classObject_ = nullptr;
  // Null means there is nothing to close or release. TearDown relies on this, so a test that
  // closes a document early must reset both pointers or it would be closed twice.
  HostDataDocument* data_ = nullptr;
  CardyxDocument* doc_ = nullptr;
};

// ---- values from the selection --------------------------------------------------------------

TEST_F(MessageHandlersTest, ValuesFromTheSelectionGoIntoThePointSettingsAndCommit) {
  struct Case {
    WORD number;
    int model, first, second;
  };
  const Case cases[] = {
      {273, C::kModelPressureCalib, C::kSettingPressureBase1, C::kSettingPressureBase2},
      {274, C::kModelConductanceCalib, C::kSettingConductanceBase1, C::kSettingConductanceBase2},
      {283, C::kModelVolumeCalib, C::kSettingVolumeBase1, C::kSettingVolumeBase2},
      {288, C::kModelPhaseCalib, C::kSettingPhaseBase1, C::kSettingPhaseBase2},
      {289, C::kModelMagnitudeCalib, C::kSettingMagnitudeBase1, C::kSettingMagnitudeBase2}};
  CardyxDocument& doc = Open();
  for (const Case& c : cases) {
    // Samples 0 … 99 of record 0: the mean is 49.5; samples 100 … 199: 149.5.
    data_->SetSelection({0, 0}, {100, 0});
    // The counter is read before each command because it keeps rising through the loop. The check
    // below asks only for an increase, so it does not fix how many notifications one commit makes.
    const int modified = doc.SettingsModifiedCalls();
    ASSERT_EQ(Send(MsgData1(c.number, std::int32_t{0})), S_OK) << c.number;
    EXPECT_DOUBLE_EQ(Double(c.model, c.first), 49.5) << c.number;
    EXPECT_FALSE(Model(c.model).HasSnapshot()) << c.number;  // committed
    EXPECT_GT(doc.SettingsModifiedCalls(), modified) << c.number;
    // The end of a selection is exclusive. The range above takes samples 0 to 99, with mean (0 +
    // 99) / 2 = 49.5; counting sample 100 as well would give 50. This range ends at 200, just past
    // the last sample of the record.
    data_->SetSelection({100, 0}, {200, 0});
    Send(MsgData1(c.number, std::int32_t{1}));
    EXPECT_DOUBLE_EQ(Double(c.model, c.second), 149.5) << c.number;

    // Point 2 and a selection over two records change nothing.
    data_->SetSelection({0, 0}, {50, 0});
    // Samples 0 to 49 have the mean 24.5, which differs from both stored values, so a point number
    // 2 wrongly taken as either point would show in the checks below.
    Send(MsgData1(c.number, std::int32_t{2}));
    data_->SetSelection({0, 0}, {50, 1});
    Send(MsgData1(c.number, std::int32_t{0}));
    // Both valid points are sent with the two-record selection, since each point has its own
    // setting that must keep its value.
    Send(MsgData1(c.number, std::int32_t{1}));
    EXPECT_DOUBLE_EQ(Double(c.model, c.first), 49.5) << c.number;
    EXPECT_DOUBLE_EQ(Double(c.model, c.second), 149.5) << c.number;
    EXPECT_FALSE(Model(c.model).HasSnapshot()) << c.number;
  }
}

TEST_F(MessageHandlersTest, PressurePointsFromSelectionsCalibrateTheHostChannelInMmHg) {
  // This test builds its own recording because it needs two flat voltage levels rather than the
  // ramp, and a volume channel already in microlitres. It also sets just the two channel settings
  // it needs instead of going through Open.
  data_ = Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations());
  HostDoc::DataDocument* recording = &data_->Document();
  recording->AddChannel(u"Pressure", u"V");
  recording->AddChannel(u"Volume", u"uL");
  const int block = recording->AddRecord();
  std::vector<float> volts(200);
  // Samples 0 to 99 sit at 0.85 V and samples 100 to 199 at 1.8 V, so the mean over each half is
  // the level itself.
  for (int i = 0; i < 200; ++i) volts[static_cast<std::size_t>(i)] = i < 100 ? 0.85f : 1.8f;
  recording->SetSamples(block, 0, volts);
  recording->SetSamples(block, 1, volts);
  ICustomDocument* made = nullptr;
  ASSERT_EQ(Kiv::OpenModuleDocument(classObject_, data_, &made), S_OK);
  doc_ = static_cast<CardyxDocument*>(made);
  *Model(C::kModelSetup).GetChannelSetting(C::kSettingPressureChannel) = 0;
  *Model(C::kModelSetup).GetChannelSetting(C::kSettingVolumeChannel) = 1;

  data_->SetSelection({0, 0}, {100, 0});
  Send(MsgData1(273, std::int32_t{0}));
  data_->SetSelection({100, 0}, {200, 0});
  Send(MsgData1(273, std::int32_t{1}));
  ModelBaseNoTpl& pressure = Model(C::kModelPressureCalib);
  // The samples are floats: 0.85f is about 2.4e-8 above 0.85 and 1.8f about 4.8e-8 below 1.8. Both
  // errors fit within 1e-7, while an exact comparison with the double constants would fail.
  EXPECT_NEAR(Double(C::kModelPressureCalib, C::kSettingPressureBase1), 0.85, 1e-7);
  EXPECT_NEAR(Double(C::kModelPressureCalib, C::kSettingPressureBase2), 1.8, 1e-7);
  C::SetPressureConverted1Setting(pressure, 0.0);
  C::SetPressureConverted2Setting(pressure, 100.0);
  C::SetPressureAppliedSetting(pressure, true);
  ASSERT_TRUE(pressure.Commit());
  // Event 36 re-bound the channel: it shows mmHg, (1.325 - 0.85) / (1.8 - 0.85) x 100 = 50.
  HostDataDocument::Conversion c;
  ASSERT_TRUE(data_->ConversionAt(0, 0, &c));
  EXPECT_EQ(c.display.text, u"mmHg");
  // The first point is about 2.4e-8 V too high, and 100 mmHg over 0.95 V turns that into about
  // 2.5e-6 mmHg at 0.85 V. The tolerance of 1e-5 leaves room for this rounding and for nothing
  // much larger.
  EXPECT_NEAR(HostDataDocument::Display(c, 1.325), 50.0, 1e-5);
  EXPECT_NEAR(HostDataDocument::Display(c, 0.85), 0.0, 1e-5);
}

// ---- known volume ---------------------------------------------------------------------------------

class KnownVolumeTest : public MessageHandlersTest {
 protected:
  void ScriptEchoLoops(const std::vector<CardyxEvent>& loops) {
    // These events go to the loop type of the second result set, which the known volume command
    // reads, whereas FeedLoops fills the first. Only record 0 is scripted, where the tests place
    // their selections.
    data_->ScriptCalcEvents(doc_->Results().Second().LoopType().id, 0, Bytes(loops),
                            sizeof(CardyxEvent));
  }
  // Three valid loops with Vmax 100 and Vmin 40, one of status 2 with other volumes.
  std::vector<CardyxEvent> Loops() {
    // The status 2 event has volumes far from the rest so that averaging it would be noticed: the
    // mean Vmax would be (300 + 500) / 4 = 200 instead of 100, and the mean Vmin (120 + 1) / 4 =
    // 30.25 instead of 40.
    return {Loop(10, 100, 40), Loop(40, 500, 1, 2), Loop(60, 100, 40), Loop(90, 100, 40)};
  }
};

TEST_F(KnownVolumeTest, TheModeChoosesWhichMeanGoesWhere) {
  struct Case {
    std::int32_t mode, point;
    int setting;
    double value;
  };
  // The mode picks a pair of volumes and the point picks one of the pair: ESV and EDV in mode 0,
  // ESV and SV in mode 1, EDV and SV in mode 2. The stroke volume of 60 is 100 - 40 from the valid
  // loops.
  const Case cases[] = {{0, 0, C::kSettingBaseEsv, 40}, {0, 1, C::kSettingBaseEdv, 100},
                        {1, 0, C::kSettingBaseEsv, 40}, {1, 1, C::kSettingBaseSv, 60},
                        {2, 0, C::kSettingBaseEdv, 100}, {2, 1, C::kSettingBaseSv, 60}};
  Open();
  ScriptEchoLoops(Loops());
  // The range covers all four scripted ticks, 10 to 90, so the status 2 event is left out because
  // of its status and not because of its position.
  data_->SetSelection({0, 0}, {150, 0});
  for (const Case& c : cases) {
    // All three settings go back to -1, a value no mean can have here, before each case. The check
    // after the command can then show both that the right setting was written and that the other
    // two were left alone.
    ModelBaseNoTpl& known = Model(C::kModelKnownVolumeCalib);
    for (int id : {C::kSettingBaseEsv, C::kSettingBaseEdv, C::kSettingBaseSv})
      *known.GetDoubleSetting(id) = -1;
    *known.GetIntSetting(C::kSettingKnownVolumeMode) = c.mode;
    Send(MsgData1(286, c.point));
    for (int id : {C::kSettingBaseEsv, C::kSettingBaseEdv, C::kSettingBaseSv})
      EXPECT_DOUBLE_EQ(Double(C::kModelKnownVolumeCalib, id), id == c.setting ? c.value : -1)
          << c.mode << " " << c.point << " " << id;
  }
  EXPECT_TRUE(host_->MessageBoxes().empty());
}

TEST_F(KnownVolumeTest, NoValidLoopShowsTheBoxThenRunsTheNormalAnalysis) {
  Open();
  *Model(C::kModelSetup).GetBoolSetting(C::kSettingAnalysisExists) = true;
  // The host does have an event to enumerate here, but its status 2 makes it no loop, so there is
  // nothing to average. This is a different path from the test below in which no enumerator is
  // obtained at all.
  ScriptEchoLoops({Loop(10, 500, 1, 2)});
  data_->SetSelection({0, 0}, {150, 0});
  *Model(C::kModelKnownVolumeCalib).GetDoubleSetting(C::kSettingBaseEsv) = -1;
  // The count is taken just before the command, so the check for runs + 1 means that this command
  // started exactly one analysis after the box. The setting AnalysisExists was switched on first,
  // as in the other test that expects this run.
  const int runs = Raised52();
  Send(MsgData1(286, std::int32_t{0}));
  ASSERT_EQ(host_->MessageBoxes().size(), 1u);
  EXPECT_EQ(host_->MessageBoxes()[0].code, 0x800B0039u);
  EXPECT_EQ(host_->MessageBoxes()[0].caption, u"No Loops Detected");
  EXPECT_EQ(host_->MessageBoxes()[0].text,
            u"No Cardyxs were detected in the data selection. Select a larger range of volume "
            u"data and try again.");
  EXPECT_EQ(Raised52(), runs + 1);
  EXPECT_DOUBLE_EQ(Double(C::kModelKnownVolumeCalib, C::kSettingBaseEsv), -1.0);
}

TEST_F(KnownVolumeTest, TheEchoAnalyzerIsInstalledForTheSelectionAndRemovedAgain) {
  Open();
  *Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind) = 3;
  ScriptEchoLoops(Loops());
  data_->SetSelection({0, 0}, {150, 0});
  Send(MsgData1(286, std::int32_t{0}));
  // The value 40 comes from the events scripted for the echo set, so this check shows that the
  // command did its work before the next one looks at whether the set is gone again.
  EXPECT_DOUBLE_EQ(Double(C::kModelKnownVolumeCalib, C::kSettingBaseEsv), 40.0);
  // The install went through the echo set (its flag is set by every install) and its removal
  // cleared it again.
  EXPECT_FALSE(doc_->Results().Second().Installed());
}

TEST_F(KnownVolumeTest, WithoutAnEnumeratorTheEchoCalculationsGoAndTheNormalAnalysisRuns) {
  Open();
  *Model(C::kModelSetup).GetBoolSetting(C::kSettingAnalysisExists) = true;
  *Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind) = 3;
  // Nothing scripted: the echo analyzer is installed but the formula gives the host no events
  // over this ramp, and a type without a calculation gives no enumerator at all.
  data_->SetSelection({0, 0}, {150, 0});
  // The echo set is installed by hand so that the later check on Installed() shows the command
  // removing it, not just finding it absent.
  doc_->Results().Second().InstallAnalysisCalculations(u"", u"", u"");
  *Model(C::kModelKnownVolumeCalib).GetDoubleSetting(C::kSettingBaseEsv) = -1;
  // Counting starts after the installation, so events raised by installing the set are not
  // mistaken for the analysis run.
  const int runs = Raised52();
  *Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind) = 0;
  Send(MsgData1(286, std::int32_t{0}));
  EXPECT_FALSE(doc_->Results().Second().Installed());
  EXPECT_EQ(Raised52(), runs + 1);
  EXPECT_DOUBLE_EQ(Double(C::kModelKnownVolumeCalib, C::kSettingBaseEsv), -1.0);
  // A two-record selection does nothing at all.
  data_->SetSelection({0, 0}, {150, 1});
  Send(MsgData1(286, std::int32_t{0}));
  // The count is still the one from before the two-record selection, so that command neither
  // averaged nor started the normal analysis.
  EXPECT_EQ(Raised52(), runs + 1);
}

// ---- saline and cuvette calibrations ------------------------------------------------------------

TEST_F(MessageHandlersTest, ApplyingTheCuvetteCalibrationStoresUnprefixedValuesAndEchoesOnce) {
  CardyxDocument& doc = Open();
  FeedLoops({0, 0, 0, 0});
  // Loops 1 and 3 are excluded beforehand because applying or disabling a calibration must not
  // lose the user's exclusions. The set is read back after both commands.
  doc.Results().SetExcludedLoops({1, 3});
  // The base conversion an analysis captures.
  doc.GetVolumeCalibrator().CaptureBaseConversion(kVolume);
  // Both log positions are taken after the loops, exclusions and base conversion are in place, so
  // the checks below see just what the command itself caused.
  const std::size_t raised = Host().RaisedEvents().size();
  const std::size_t delivered = host_->Deliveries().size();
  Send(MsgData2(270, 2.5, 0.5));
  // Message 270 carries slope and intercept in micro-units and the model stores them in base
  // units, so each is multiplied by 1e-6: 2.5 becomes 2.5e-6 and 0.5 becomes 5e-7.
  EXPECT_DOUBLE_EQ(Double(C::kModelCuvetteCalib, C::kSettingCuvetteSlope), 2.5e-6);
  EXPECT_DOUBLE_EQ(Double(C::kModelCuvetteCalib, C::kSettingCuvetteIntercept), 5e-7);
  EXPECT_TRUE(Bool(C::kModelCuvetteCalib, C::kSettingCuvetteApplied));
  EXPECT_FALSE(Model(C::kModelCuvetteCalib).HasSnapshot());
  // The command sent and its one echo (logged first: deliveries are logged when handled).
  const auto sent = Delivered(270, delivered);
  // The echo is sent while the command is still being handled, so it finishes first and is entry
  // 0, with the command itself as entry 1. A third entry would mean that the echo had been
  // answered by another echo.
  ASSERT_EQ(sent.size(), 2u);
  const C::Commands::CommandPayload echo(sent[0]->payload.data(),
                                         static_cast<DWORD>(sent[0]->payload.size()));
  EXPECT_EQ(echo.Kind(), C::Commands::DataKind::kDoubleDouble);
  // The first double starts at byte 4 of the payload and the second 8 bytes later, at 12. The echo
  // has the values as the command had them, 2.5 and not the stored 2.5e-6, so whoever receives it
  // can read it like the original command.
  EXPECT_DOUBLE_EQ(*echo.Double(C::Commands::DataKind::kDoubleDouble, 4), 2.5);
  EXPECT_DOUBLE_EQ(*echo.Double(C::Commands::DataKind::kDoubleDouble, 12), 0.5);
  // A conversion reached the host once: one event 33 with the hint 0x08.
  EXPECT_EQ(Hints33(raised), std::vector<DWORD>{0x08});
  std::set<std::int32_t> excluded;
  doc.Results().GetExcludedLoops(excluded);
  EXPECT_EQ(excluded, (std::set<std::int32_t>{1, 3}));

  // Disabling echoes 271 once; disabling again changes no setting and sends no echo.
  const std::size_t before = host_->Deliveries().size();
  // A disable that changes something is logged twice, as the echo and as the command. The second
  // one below finds the calibration already off, so only the command itself is logged and the
  // settings-modified count stays as it was.
  Send(MsgData0(271));
  EXPECT_FALSE(Bool(C::kModelCuvetteCalib, C::kSettingCuvetteApplied));
  EXPECT_EQ(Delivered(271, before).size(), 2u);
  const std::size_t again = host_->Deliveries().size();
  const int modified = doc.SettingsModifiedCalls();
  Send(MsgData0(271));
  EXPECT_EQ(Delivered(271, again).size(), 1u);
  EXPECT_EQ(doc.SettingsModifiedCalls(), modified);
  doc.Results().GetExcludedLoops(excluded);
  EXPECT_EQ(excluded, (std::set<std::int32_t>{1, 3}));
}

TEST_F(MessageHandlersTest, TheSalineCalibrationEchoesItsApplyAndDisableOnce) {
  // A parallel volume within the ramp's volumes (its model refuses one beyond them).
  Open(u"uL");
  const std::size_t delivered = host_->Deliveries().size();
  // Unlike the cuvette message, 262 carries its volume in base units: 2e-9 is stored and echoed
  // without scaling.
  Send(MsgData1(262, 2e-9));
  EXPECT_DOUBLE_EQ(Double(C::kModelSalineCalib, C::kSettingParallelVolume), 2e-9);
  EXPECT_TRUE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
  const auto applied = Delivered(262, delivered);
  ASSERT_EQ(applied.size(), 2u);
  const C::Commands::CommandPayload echo(applied[0]->payload.data(),
                                         static_cast<DWORD>(applied[0]->payload.size()));
  EXPECT_DOUBLE_EQ(*echo.Double(C::Commands::DataKind::kDouble, 4), 2e-9);
  const std::size_t before = host_->Deliveries().size();
  Send(MsgData0(263));
  EXPECT_FALSE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
  EXPECT_EQ(Delivered(263, before).size(), 2u);
  // A payload of the wrong kind reaches no handler.
  Send(MsgData1(262, std::int32_t{5}));
  // The calibration was switched off just before, so the flag staying off shows that the integer
  // payload was not taken as a volume to apply.
  EXPECT_FALSE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
}

TEST_F(MessageHandlersTest, ASalineCalibrationThatCannotTakeEffectIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    const char16_t* volumeUnit;
    std::int32_t volumeChannel, workflowKind;
    std::u16string reason;
  };
  // Each case has one obstacle. The two unit cases keep a valid volume channel, and the other two
  // use a channel in uL, so the unit cannot be the reason there. The texts are compared in full,
  // which means that each obstacle must be reported with its own wording.
  const Case cases[] = {
      {"RawVolts", u"V", kVolume, 0,
       u"The saline calibration subtracts a volume, but the volume channel is in V. Calibrate the "
       u"channel in litres first (a conductance channel with its conductance or cuvette "
       u"calibration)."},
      {"Conductance", u"mS", kVolume, 0,
       u"The saline calibration subtracts a volume, but the volume channel is in mS. Calibrate "
       u"the channel in litres first (a conductance channel with its conductance or cuvette "
       u"calibration)."},
      {"NoVolumeChannel", u"uL", static_cast<std::int32_t>(0x80000000u), 0,
       u"The saline calibration needs a volume channel: choose it in the Cardyx setup first."},
      {"EchoWorkflow", u"uL", kVolume, 3, u"The chosen workflow has no saline calibration."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.volumeUnit);
    *Model(C::kModelSetup).GetChannelSetting(C::kSettingVolumeChannel) = c.volumeChannel;
    // Open leaves workflow mode off, so the case about a workflow has to switch the mode on along
    // with choosing the kind. The other cases are judged without any workflow.
    if (c.workflowKind != 0) {
      *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow) = true;
      *Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind) = c.workflowKind;
    }
    // A page had switched it on: the refusal switches it off again.
    C::SetSalineEnabledSetting(Model(C::kModelSalineCalib), true);
    const std::size_t boxes = host_->MessageBoxes().size();
    Send(MsgData1(262, 2e-6));
    EXPECT_FALSE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
    ASSERT_EQ(host_->MessageBoxes().size(), boxes + 1);
    const auto& box = host_->MessageBoxes().back();
    EXPECT_EQ(box.caption, u"Can't Apply Calibration");
    EXPECT_EQ(box.text, c.reason);
    EXPECT_EQ(box.style & 0xF0u, 0x10u);  // the error icon
    // The next Open would overwrite the pointers, so the document is closed and its data released
    // here, in the same order as in TearDown. Setting both to null keeps TearDown from doing it
    // again if this was the last document.
    Kiv::CloseModuleDocument(data_, doc_);
    data_->Release();
    doc_ = nullptr;
    data_ = nullptr;
  }
  // A volume recorded in microlitres takes it, also in workflow mode before a workflow is chosen.
  Open(u"uL");
  *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow) = true;
  const std::size_t boxes = host_->MessageBoxes().size();
  // 2e-6 in base units is 2 microlitres, well inside the ramp, which reaches 199 microlitres in
  // record 0. The same value was refused in every case above, so the difference lies in the setup
  // and not in the number.
  Send(MsgData1(262, 2e-6));
  EXPECT_TRUE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
  EXPECT_EQ(host_->MessageBoxes().size(), boxes);
}

// A cuvette or saline calibration whose values the model refuses changes nothing: the model keeps
// what it held (no open edit), no conversion reaches the host, nothing is echoed, and the model's
// reason is shown as the command's refusal (an error box).
TEST_F(MessageHandlersTest, ACalibrationItsModelRefusesChangesNothingAndSaysWhy) {
  // Cuvette: slope and intercept in the message's micro-units; saline: the parallel volume.
  const struct {
    // An empty caption in a case means that the caption is not checked. The error icon, a text
    // that is not empty and a single new box are required in every case.
    const char* name;
    bool saline;
    double first, second;
    std::u16string caption;
  } cases[] = {
      {"a cuvette slope beyond the model's range", false, 1e12, 0.5, u"Out of Range"},
      {"a cuvette slope of 0", false, 0.0, 0.5, u""},
      {"a cuvette intercept beyond the range", false, 2.5, -1e12, u"Out of Range"},
      {"an invalid parallel volume", true, C::InvalidNumber(), 0, u""},
  };
  // The cuvette values are scaled by 1e-6 on their way into the model, so the slope of 1e12
  // reaches its check as 1e6 and the intercept of -1e12 as -1e6. The saline case uses only its
  // first value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardyxDocument& doc = Open(u"uL");
    doc.GetVolumeCalibrator().CaptureBaseConversion(kVolume);
    ModelBaseNoTpl& model = Model(c.saline ? C::kModelSalineCalib : C::kModelCuvetteCalib);
    // The state to compare with is a copy held by the test. The model's own snapshot could not
    // serve, since a refused command has to leave the model without one, as checked below.
    const std::shared_ptr<ModelBaseNoTpl> before = C::CopyModel(model);
    before->CopyBoundSettingsFrom(model);
    // Converting one fixed value, 10.0, before and after the command tells whether the conversion
    // changed. The later comparison is exact because a refused calibration must leave the
    // conversion as it was.
    const double shown = doc.GetVolumeCalibrator().ConvertVolumeValue(kVolume, 10.0, 1e-6);
    const std::size_t raised = Host().RaisedEvents().size();
    const std::size_t delivered = host_->Deliveries().size();
    const std::size_t boxes = host_->MessageBoxes().size();
    // The run count shows that a refusal does not start an analysis either. Like the other counts
    // it is taken per document, just before the command is sent.
    const int runs = doc.AnalysisRunCount();
    if (c.saline)
      Send(MsgData1(262, c.first));
    else
      Send(MsgData2(270, c.first, c.second));
    EXPECT_TRUE(C::DiffModelSettings(model, *before).Empty());
    EXPECT_FALSE(model.HasSnapshot());
    EXPECT_EQ(doc.GetVolumeCalibrator().ConvertVolumeValue(kVolume, 10.0, 1e-6), shown);
    EXPECT_EQ(Hints33(raised), std::vector<DWORD>{});
    // The command itself only: no echo of an applied calibration.
    EXPECT_EQ(host_->Deliveries().size(), delivered + 1);
    EXPECT_EQ(doc.AnalysisRunCount(), runs);
    ASSERT_EQ(host_->MessageBoxes().size(), boxes + 1);
    const auto& box = host_->MessageBoxes().back();
    EXPECT_EQ(box.style & 0xF0u, 0x10u);  // the error icon
    EXPECT_FALSE(box.text.empty());
    if (!c.caption.empty()) {
      EXPECT_EQ(box.caption, c.caption);
    }
    Kiv::CloseModuleDocument(data_, doc_);
    data_->Release();
    doc_ = nullptr;
    data_ = nullptr;
  }
}

// A calibration whose model holds values its check refuses (kept by a refused commit, or reopened
// from a saved document) with its applied flag set takes no part in the volume channel's
// conversion: re-binding gives the conversion without it.
TEST_F(MessageHandlersTest, AnAppliedCalibrationWithRefusedValuesIsNotUsed) {
  const struct {
    const char* name;
    int model;
    // The values are written straight into the model and break its rules in different ways. Equal
    // points, for example, would give the slope (2 - 1) / (1 - 1), a division by zero, and the
    // known volumes fall from 60e-6 to 20e-6 while their base values rise from 2 to 3, which would
    // turn the channel upside down.
    std::vector<std::pair<int, double>> values;
    int applied;
  } cases[] = {
      {"alpha 0", C::kModelAlphaCalib, {{C::kSettingAlpha, 0.0}}, C::kSettingAlphaApplied},
      {"a negative alpha",
       C::kModelAlphaCalib,
       {{C::kSettingAlpha, -2.0}},
       C::kSettingAlphaApplied},
      {"known end-systolic volume above the end-diastolic",
       C::kModelKnownVolumeCalib,
       {{C::kSettingBaseEsv, 2.0},
        {C::kSettingBaseEdv, 3.0},
        {C::kSettingKnownEsv, 60e-6},
        {C::kSettingKnownEdv, 20e-6}},
       C::kSettingKnownVolumeApplied},
      {"a cuvette slope beyond the range",
       C::kModelCuvetteCalib,
       {{C::kSettingCuvetteSlope, 1e6}, {C::kSettingCuvetteIntercept, 0.0}},
       C::kSettingCuvetteApplied},
      {"an invalid parallel volume",
       C::kModelSalineCalib,
       {{C::kSettingParallelVolume, C::InvalidNumber()}},
       C::kSettingSalineApplied},
      {"equal conductance points",
       C::kModelConductanceCalib,
       {{C::kSettingConductanceBase1, 1.0},
        {C::kSettingConductanceBase2, 1.0},
        {C::kSettingConductanceConverted1, 1.0},
        {C::kSettingConductanceConverted2, 2.0}},
       C::kSettingConductanceApplied},
      {"equal volume points",
       C::kModelVolumeCalib,
       {{C::kSettingVolumeBase1, 1.0},
        {C::kSettingVolumeBase2, 1.0},
        {C::kSettingVolumeConverted1, 1.0},
        {C::kSettingVolumeConverted2, 2.0}},
       C::kSettingVolumeApplied},
  };
  // Each case runs without a workflow (kind 0, mode off) and with each of the kinds 1 to 3,
  // because the workflow has a say in which calibrations the volume channel uses. With seven cases
  // this opens 28 documents, each with fresh models.
  for (const int kind : {0, 1, 2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", workflow kind " + std::to_string(kind));
      CardyxDocument& doc = Open(u"uL");
      *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow) = kind != 0;
      *Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind) = kind;
      doc.GetVolumeCalibrator().CaptureBaseConversion(kVolume);
      const double shown = doc.GetVolumeCalibrator().ConvertVolumeValue(kVolume, 10.0, 1e-6);
      ModelBaseNoTpl& model = Model(c.model);
      // The snapshot opens an edit, the values go in through the setting pointers, and Commit then
      // refuses them. The values nevertheless stay in the model, which is the state this test is
      // about; the ASSERT on ValidateValues makes sure that it was reached.
      model.SnapshotModel();
      for (const auto& [id, value] : c.values) *model.GetDoubleSetting(id) = value;
      *model.GetBoolSetting(c.applied) = true;
      EXPECT_FALSE(model.Commit());
      ASSERT_TRUE(model.ValidateValues().failed);
      // The applied flag was set above, so this shows that the calibrator looks at the values as
      // well as at the flag.
      EXPECT_FALSE(doc.GetVolumeCalibrator().IsApplied());
      doc.ReapplyCalibrationForModel(c.model);
      const double now = doc.GetVolumeCalibrator().ConvertVolumeValue(kVolume, 10.0, 1e-6);
      EXPECT_EQ(now, shown);
      // Two equal infinities would pass the comparison above, so a finite result is asked for
      // separately.
      EXPECT_TRUE(std::isfinite(now));
      Kiv::CloseModuleDocument(data_, doc_);
      data_->Release();
      doc_ = nullptr;
      data_ = nullptr;
    }
  }
}

// ---- regression words -------------------------------------------------------------------------------

TEST_F(MessageHandlersTest, RegressionWordsMatchWholeIgnoringCase) {
  Open();
  struct Case {
    WORD number;
    const char16_t* word;
    // Each row is checked against all three settings, not just the one its message writes, so a
    // word that disturbs another setting is noticed.
    std::int32_t espvr, edpvr, points;  // expected 23, 24, 74 after the word
  };
  // Start: 23 = 1 (quadratic), 24 = 0, 74 = 1.
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEdpvrType) = 0;
  // The rows build on each other and must keep their order. For example, \"Tang\" is only a part
  // of a known word: 23 stays at 3 from the row before, while 74 goes from 1 back to 0.
  // \"Linearly\" does the same after \"Tangent\", so a word that merely begins like a known one
  // does not count as it.
  const Case cases[] = {
      {266, u"tangent", 3, 0, 1},       {266, u"Tang", 3, 0, 0},
      {266, u"PERPENDICULAR", 2, 0, 0}, {266, u"Tangent", 3, 0, 1},
      {266, u"Linearly", 3, 0, 0},      {267, u"Quadratic", 3, 0, 0},
      {267, u"exponential", 3, 1, 0},   {287, u"TangentFitESPoints", 3, 1, 1},
      {287, u"Tangentfitespoints", 3, 1, 1}, {287, u"Anything", 3, 1, 0},
      {287, u"TangentFitESPoints", 3, 1, 1}, {287, u"PerBeatESPoints", 3, 1, 0},
      {267, u"linear", 3, 0, 0}};
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEspvrType) = 1;
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEndSystolicPoints) = 1;
  for (const Case& c : cases) {
    // The message carries only the raw pointer from GetRep. The local string owns the text and
    // must live until Send returns, so it cannot be a temporary in a separate statement.
    Qor::String word(c.word);
    Send(MsgData1(c.number, static_cast<IQorString*>(word.GetRep())));
    EXPECT_EQ(Int(C::kModelLoopView, C::kSettingEspvrType), c.espvr) << c.number;
    EXPECT_EQ(Int(C::kModelLoopView, C::kSettingEdpvrType), c.edpvr) << c.number;
    EXPECT_EQ(Int(C::kModelLoopView, C::kSettingEndSystolicPoints), c.points) << c.number;
    EXPECT_FALSE(Model(C::kModelLoopView).HasSnapshot());
  }
  Send(MsgData1(264, true));
  // The flag for the EDPVR line is sent as false and later as true, so a handler that ignored its
  // argument would fail one of the two checks.
  Send(MsgData1(265, false));
  EXPECT_TRUE(Bool(C::kModelLoopView, C::kSettingEspvrShown));
  EXPECT_FALSE(Bool(C::kModelLoopView, C::kSettingEdpvrShown));
  Send(MsgData1(265, true));
  EXPECT_TRUE(Bool(C::kModelLoopView, C::kSettingEdpvrShown));
}

// ---- loop selection -------------------------------------------------------------------------------

TEST_F(MessageHandlersTest, SelectALoopKeepsOnlyIndicesOfTheLoopList) {
  Open();
  FeedLoops({0, 1, 0, 0, 2});  // four loops (one excluded) and the record's closing event
  ASSERT_EQ(doc_->Results().First().LoopCount(), 4);
  // Index 1 is the loop with status 1. An excluded loop keeps its place in the list and can still
  // be selected.
  for (std::int32_t index : {0, 1, 3}) {
    const std::size_t raised = Host().RaisedEvents().size();
    Send(MsgData1(268, index));
    EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), index);
    const std::vector<DWORD> hints = Hints33(raised);
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints[0] & 0x04u, 0x04u);
  }
  for (std::int32_t index : {4, 5, -2, 0x7FFFFFFF}) {
    // Loop 2 is selected first, so the -1 below must come from the rejected index and cannot be
    // left over from the round before. The rejected values include 4, the first index past the
    // four loops although a fifth event was fed, and the largest integer, where adding one would
    // overflow.
    Send(MsgData1(268, std::int32_t{2}));
    Send(MsgData1(268, index));
    EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), -1) << index;
  }
}

TEST_F(MessageHandlersTest, ATableRowSelectsTheLoopOfThatPlainIndex) {
  Open();
  // No loops: nothing happens.
  Send(MsgData1(269, std::uint32_t{0}));
  EXPECT_TRUE(Delivered(268).empty());
  // The closing event sits in second place, so loop indices and event positions differ: loops 0 to
  // 3 are the events at ticks 10, 50, 70 and 90. Row 4 is therefore past the list even though five
  // events were fed.
  FeedLoops({0, 2, 0, 0, 0});
  const std::size_t raised = Host().RaisedEvents().size();
  Send(MsgData1(269, std::uint32_t{3}));
  EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), 3);
  // A table row does not set the loop directly but sends command 268, which is why one delivery of
  // that number appears. The hint has the bit 0x04 of a loop selection together with 0x20.
  ASSERT_EQ(Delivered(268).size(), 1u);
  const std::vector<DWORD> hints = Hints33(raised);
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0] & 0x24u, 0x24u);
  // A row past the list selects nothing.
  Send(MsgData1(269, std::uint32_t{4}));
  EXPECT_EQ(Delivered(268).size(), 1u);
  // Unlike command 268, which clears the selection on an index outside the list, a row outside the
  // list leaves the selected loop as it was.
  EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), 3);
}

TEST_F(MessageHandlersTest, ALoopEventSelectedInTheHostSelectsItsLoopWithoutEchoingIt) {
  Open();
  FeedLoops({0, 1, 0, 0, 2});  // ticks 10, 30, 50, 70, 90
  EXPECT_FALSE(doc_->PropagatesLoopSelection());
  const std::size_t raised = Host().RaisedEvents().size();
  const std::size_t delivered = host_->Deliveries().size();
  // The loop is found by its tick: 70 belongs to the fourth event, so index 3 is selected. The
  // excluded loop at tick 30 counts in this index.
  data_->SelectEvent(static_cast<LONG>(GetLoopEventTypeId()), HostPosition{70, 0});
  EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), 3);
  const std::vector<DWORD> hints = Hints33(raised);
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0] & 0x80u, 0x80u);
  EXPECT_EQ(host_->Deliveries().size(), delivered);  // nothing sent back to the host
  EXPECT_TRUE(doc_->PropagatesLoopSelection());
  // Another event type: nothing happens.
  const std::size_t after = Host().RaisedEvents().size();
  // Tick 10 is the start of loop 0, so if the event type were not checked, the selection would
  // move from 3 to 0.
  data_->SelectEvent(static_cast<LONG>(GetLoopEventTypeId()) + 1, HostPosition{10, 0});
  EXPECT_EQ(Int(C::kModelSetup, C::kSettingSelectedLoop), 3);
  EXPECT_EQ(Host().RaisedEvents().size(), after);
}

// ---- the bolus list ------------------------------------------------------------------------------

class BolusListTest : public MessageHandlersTest {
 protected:
  // Loops whose end-systolic volume is 0.5 x end-diastolic + 10 (Vp = 10 / 0.5 = 20).
  void ScriptSalineLoops() {
    // The loops run from EDV 60 with ESV 40 to EDV 110 with ESV 65, at ticks 10 to 160. The line
    // meets ESV = EDV where v = 0.5 v + 10, that is at 20, the parallel volume the tests expect.
    std::vector<CardyxEvent> loops;
    for (int k = 0; k < 6; ++k) {
      const double edv = 60.0 + 10.0 * k;
      loops.push_back(Loop(10 + 30 * k, edv, 0.5 * edv + 10.0));
    }
    C::VChanData& first = doc_->Results().First();
    data_->ScriptCalcEvents(first.LoopType().id, 0, Bytes(loops), sizeof(CardyxEvent));
    data_->ScriptCalcEvents(first.EventWithoutVpType().id, 0, Bytes(loops), sizeof(CardyxEvent));
    // Record 1 is scripted as empty for both event types, so all loops of an analysis over the
    // whole channel come from record 0 and their number is known to be six.
    data_->ScriptCalcEvents(first.LoopType().id, 1, {}, sizeof(CardyxEvent));
    data_->ScriptCalcEvents(first.EventWithoutVpType().id, 1, {}, sizeof(CardyxEvent));
  }
  // This returns a reference into the model's own list, which follows every later change. A test
  // that wants to build a new list from the old one has to copy it first.
  const C::BolusList& List() {
    return *Model(C::kModelSalineCalib).GetBolusListSetting(C::kSettingBoluses);
  }
  C::IndexSet Selection() {
    return *Model(C::kModelSalineCalib).GetIndexSetSetting(C::kSettingBolusSelection);
  }
};

TEST_F(BolusListTest, AnAnalysedBolusIsAddedOnceWithItsRegionAndExclusions) {
  Open();
  ScriptSalineLoops();
  doc_->OnAnalyzeNow();
  ASSERT_EQ(doc_->Results().First().LoopCount(), 6);
  // Loop 0 is excluded before the bolus is added. The other five loops lie on the same line, so
  // the value stays 20 and only the stored exclusions differ.
  C::SetSettingValue<C::SettingType::kIndexSet>(Model(C::kModelLoopView),
                                                C::kSettingExcludedLoops, C::IndexSet{0}, true);
  Model(C::kModelLoopView).Commit();
  Kiv::HostView* trell = Host().Views().AddView(u"Trell View", static_cast<LONG>(GetHostEventId2()));

  Send(MsgData0(281));
  ASSERT_EQ(List().size(), 1u);
  const C::BolusEntry& entry = List()[0];
  EXPECT_NEAR(entry.value, 20.0, 1e-9);
  EXPECT_EQ((C::DataPosition{entry.a, entry.b}),
            *Model(C::kModelSetup).GetDataPositionSetting(C::kSettingRegionStart));
  EXPECT_EQ((C::DataPosition{entry.c, entry.d}),
            *Model(C::kModelSetup).GetDataPositionSetting(C::kSettingRegionEnd));
  EXPECT_EQ(entry.indices, (std::set<std::int32_t>{0}));
  EXPECT_NEAR(Double(C::kModelSalineCalib, C::kSettingParallelVolume), 20.0, 1e-9);
  EXPECT_EQ(Selection(), C::IndexSet{0});
  // The new entry's region was shown without scrolling; its exclusions are back in 61.
  EXPECT_TRUE(trell->Scrolls().empty());
  EXPECT_EQ(*Model(C::kModelLoopView).GetIndexSetSetting(C::kSettingExcludedLoops),
            C::IndexSet{0});
  const auto& edits = data_->SelectionEdits();
  // Only the last two edits are looked at because setup and analysis may have made others. The
  // channel has to be selected before the time range, and the range must end at sample 200 of
  // record 1, the end of the data.
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(edits[edits.size() - 2].kind, HostDataDocument::SelectionEdit::kChannel);
  EXPECT_EQ(edits[edits.size() - 2].channel, kVolume);
  EXPECT_EQ(edits.back().kind, HostDataDocument::SelectionEdit::kTimeRange);
  EXPECT_EQ(edits.back().end.offset, kSamples);
  EXPECT_EQ(edits.back().end.block, 1);

  // Nothing has changed since the first command, so the same analysis would give the same entry
  // again. The list must stay at one.
  Send(MsgData0(281));
  EXPECT_EQ(List().size(), 1u);

  // Showing a bolus (a selection commit) scrolls the Trell View: to the start of a region over
  // two records (this one ends with the data in record 1), to the middle of one in one record.
  C::BolusList boluses = List();
  C::BolusEntry inOne = boluses[0];
  // The second bolus lies in one record, from sample 10 to 110, so the view is expected to scroll
  // to its middle, (10 + 110) / 2 = 60.
  inOne.a = 10, inOne.b = 0, inOne.c = 110, inOne.d = 0;
  inOne.indices = {1, 2};
  boluses.push_back(inOne);
  C::SetBolusListSetting(Model(C::kModelSalineCalib), boluses);
  // Adding the bolus left entry 0 selected. The selection is emptied and committed first so that
  // choosing 0 in the loop is a change; the two scrolls counted below show that emptying it did
  // not scroll.
  C::SetBolusSelectionSetting(Model(C::kModelSalineCalib), C::IndexSet{});
  Model(C::kModelSalineCalib).Commit();
  for (std::int32_t index : {0, 1}) {
    C::SetBolusSelectionSetting(Model(C::kModelSalineCalib), C::IndexSet{index});
    Model(C::kModelSalineCalib).Commit();
  }
  ASSERT_EQ(trell->Scrolls().size(), 2u);
  EXPECT_EQ(trell->Scrolls()[0].position.block, 0);
  EXPECT_EQ(trell->Scrolls()[0].position.offset, 0);
  EXPECT_EQ(trell->Scrolls()[1].position.block, 0);
  EXPECT_EQ(trell->Scrolls()[1].position.offset, 60);
  EXPECT_EQ(trell->Scrolls()[1].kind.flags, 0x801E0000u);
  // Showing a bolus also brings back the exclusions stored with it, so loops 1 and 2 from the
  // second entry have replaced loop 0.
  EXPECT_EQ(*Model(C::kModelLoopView).GetIndexSetSetting(C::kSettingExcludedLoops),
            (C::IndexSet{1, 2}));
}

TEST_F(BolusListTest, RemovingAndEditingFollowTheirPositions) {
  Open();
  // The volume channel shows microlitres.
  data_->SetUnitsConversion(kVolume, kUnitsAnyBlock, 1.0, 0.0, {u"L", 6});
  // Both entries have the same region and exclusions and differ only in value, so a test can tell
  // which of them a command reached.
  C::BolusEntry a, b;
  a.value = 1.0;
  a.a = 0, a.b = 0, a.c = 100, a.d = 0;
  a.indices = {2};
  b = a;
  b.value = 2.0;
  C::SetBolusListSetting(Model(C::kModelSalineCalib), {a});
  C::SetParallelConductanceSetting(Model(C::kModelSalineCalib), 1.0);
  C::SetSalineEnabledSetting(Model(C::kModelSalineCalib), true);
  Model(C::kModelSalineCalib).Commit();
  // Positions in the message count from 1. With one entry, 0 lies before the list and 2 behind it,
  // and neither may change the list or switch the calibration off.
  for (std::int32_t position : {0, 2}) Send(MsgData1(282, position));
  EXPECT_EQ(List().size(), 1u);
  EXPECT_TRUE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));
  Send(MsgData1(282, std::int32_t{1}));
  // Once the last entry is gone there is no parallel volume to subtract, so the selection is
  // empty, the volume becomes the empty number and the applied saline calibration is switched off.
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(Selection().empty());
  EXPECT_TRUE(C::IsEmptyNumberBits(Double(C::kModelSalineCalib, C::kSettingParallelVolume)));
  EXPECT_FALSE(Bool(C::kModelSalineCalib, C::kSettingSalineApplied));

  // Editing entry 2 of a µL volume channel: 7 µL is 7e-6 in base units.
  C::SetBolusListSetting(Model(C::kModelSalineCalib), {a, b});
  Model(C::kModelSalineCalib).Commit();
  Send(MsgData2(2, 7.0));
  // The position 2 means List()[1]. A typed value no longer belongs to the region it was measured
  // over, so the region fields become 0x7FFFFFFF and the exclusions are dropped, while the new
  // entry is selected and its value becomes the parallel volume.
  ASSERT_EQ(List().size(), 2u);
  EXPECT_DOUBLE_EQ(List()[1].value, 7e-6);
  EXPECT_EQ(List()[1].a, 0x7FFFFFFF);
  EXPECT_EQ(List()[1].d, 0x7FFFFFFF);
  EXPECT_TRUE(List()[1].indices.empty());
  EXPECT_DOUBLE_EQ(List()[0].value, 1.0);
  EXPECT_EQ(Selection(), C::IndexSet{1});
  EXPECT_DOUBLE_EQ(Double(C::kModelSalineCalib, C::kSettingParallelVolume), 7e-6);
  // With two entries, position 3 is outside the list and the edit is ignored.
  Send(MsgData2(3, 9.0));
  EXPECT_DOUBLE_EQ(List()[1].value, 7e-6);
}

TEST(BolusValues, SameValueRule) {
  // The rule combines a relative and an absolute tolerance. Near 20 a relative difference of 5e-14
  // still counts as equal and 5e-13 does not. The pair 1e-33 and -1e-33 differs by more than its
  // own size, so only an absolute limit can make it equal, and that limit must lie below 1e-20.
  EXPECT_TRUE(C::SameBolusValue(20.0, 20.0));
  EXPECT_TRUE(C::SameBolusValue(1e-33, -1e-33));
  EXPECT_TRUE(C::SameBolusValue(20.0, 20.0 * (1 + 5e-14)));
  EXPECT_FALSE(C::SameBolusValue(20.0, 20.0 * (1 + 5e-13)));
  EXPECT_FALSE(C::SameBolusValue(0.0, 1e-20));
}

// ---- model events ----------------------------------------------------------------------------------

TEST_F(MessageHandlersTest, ModelEventsRebindTheirChannels) {
  Open();
  struct Case {
    int model;
    LONG channel;  // the channel re-bound; -1 none
  };
  const Case cases[] = {{C::kModelPressureCalib, kPressure},   {C::kModelConductanceCalib, kVolume},
                        {C::kModelAlphaCalib, kVolume},        {C::kModelVolumeCalib, kVolume},
                        {C::kModelKnownVolumeCalib, kVolume},  {C::kModelRhoCalib, kVolume},
                        {C::kModelPhaseCalib, kPhase},         {C::kModelMagnitudeCalib, kMagnitude},
                        {C::kModelLoopView, -1},               {C::kModelTau, -1}};
  // Applying and disabling must both re-bind, because the channel has to gain the calibration in
  // one case and lose it in the other. Each case starts with the conversions set up anew.
  for (bool applied : {true, false}) {
    for (const Case& c : cases) {
      // The calibrators hold default base conversions and the user has set a conversion of his
      // own on every channel; a re-bind replaces it by the module's.
      doc_->GetPressureCalibrator().CreateDefaultConversion(kPressure);
      doc_->GetVolumeCalibrator().CreateDefaultConversion(kVolume);
      doc_->GetPhaseCalibrator().CreateDefaultConversion(kPhase);
      doc_->GetMagnitudeCalibrator().CreateDefaultConversion(kMagnitude);
      // The scale 7.0 serves as a mark: as long as a channel still has it, nothing has re-bound
      // that channel.
      for (LONG ch : {kPressure, kVolume, kPhase, kMagnitude})
        data_->SetUnitsConversion(ch, kUnitsAnyBlock, 7.0, 0.0, {u"X", 1});
      ModelBaseNoTpl& model = Model(c.model);
      if (applied)
        doc_->OnModelApplied(&model);
      else
        doc_->OnModelDisabled(&model);
      for (LONG ch : {kPressure, kVolume, kPhase, kMagnitude}) {
        HostDataDocument::Conversion conversion;
        ASSERT_TRUE(data_->ConversionAt(ch, 0, &conversion));
        // All four channels are checked for every model, so a re-bind of the wrong channel fails
        // just like a missing one. A case with channel -1 requires the mark to stay on all four.
        EXPECT_EQ(conversion.scale != 7.0, ch == c.channel) << c.model << " " << ch;
      }
    }
  }
}

// The loop view's event 36 or 37 installs the PVA calculation again: the ESPVR and EDPVR choice
// is part of its formula.
TEST_F(MessageHandlersTest, TheLoopViewsEventsInstallThePvaCalculationAgain) {
  Open();
  auto pvaFormula = [&] {
    IHostCalcHolder* holder = nullptr;
    if (data_->GetCalculationHolder(data_->TypeIdOf(u"pva"), 0xC0000000u, &holder) != S_OK)
      return std::u16string(u"<none>");
    // GetFormula hands over a BSTR that the caller must free. It is copied into the u16string
    // first, and SysFreeString accepts null, so no separate path is needed when there was no text.
    BSTR text = nullptr;
    holder->GetFormula(&text);
    holder->Release();
    std::u16string formula = text != nullptr ? std::u16string(text) : u"";
    SysFreeString(text);
    return formula;
  };
  auto removePva = [&] {
    IHostCalcHolder* holder = nullptr;
    if (data_->GetCalculationHolder(data_->TypeIdOf(u"pva"), 0xC0000000u, &holder) != S_OK)
      return;
    // The holder is still needed to name the calculation to remove, so the reference taken by
    // GetCalculationHolder is released after the removal.
    data_->RemoveCalculation(holder);
    holder->Release();
  };
  ModelBaseNoTpl& loopView = Model(C::kModelLoopView);
  doc_->OnModelApplied(&loopView);
  const std::u16string installed = pvaFormula();
  // rfind with position 0 tests whether the text starts with this prefix. The formula is converted
  // to narrow characters just for the failure message.
  ASSERT_EQ(installed.rfind(u"PVACalc(", 0), 0u) << std::string(installed.begin(), installed.end());
  removePva();
  ASSERT_EQ(pvaFormula(), u"<none>");
  doc_->OnModelApplied(&Model(C::kModelTau));  // another model: nothing
  EXPECT_EQ(pvaFormula(), u"<none>");
  doc_->OnModelDisabled(&loopView);
  // No setting was changed between the two events, so the calculation installed again must have
  // exactly the same formula.
  EXPECT_EQ(pvaFormula(), installed);
}

TEST_F(MessageHandlersTest, ModelChangesReachTheViewsTheCommandsAndOnlineMode) {
  CardyxDocument& doc = Open();
  // 23, 24 and 74 notify 0x10; 58 notifies 0x04.
  struct Case {
    int model, setting;
    std::int32_t value;
    DWORD hint;
  };
  const Case cases[] = {{C::kModelLoopView, C::kSettingEspvrType, 2, 0x10},
                        {C::kModelLoopView, C::kSettingEdpvrType, 1, 0x10},
                        {C::kModelLoopView, C::kSettingEndSystolicPoints, 1, 0x10},
                        {C::kModelSetup, C::kSettingSelectedLoop, -1, 0x04}};
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEspvrType) = 0;
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEdpvrType) = 0;
  *Model(C::kModelLoopView).GetIntSetting(C::kSettingEndSystolicPoints) = 0;
  *Model(C::kModelSetup).GetIntSetting(C::kSettingSelectedLoop) = 2;
  // The starting values above all differ from the values set here (0 to 2, 0 to 1, 0 to 1 and 2 to
  // -1), so each commit has a real change to announce. Exactly one event 33 is expected per
  // commit; its hint may have further bits besides the one checked.
  for (const Case& c : cases) {
    const std::size_t raised = Host().RaisedEvents().size();
    C::SetSettingValue<C::SettingType::kInt>(Model(c.model), c.setting, c.value, true);
    ASSERT_TRUE(Model(c.model).Commit());
    const std::vector<DWORD> hints = Hints33(raised);
    ASSERT_EQ(hints.size(), 1u) << c.setting;
    EXPECT_EQ(hints[0] & c.hint, c.hint) << c.setting;
  }
  // 61 hands the exclusions to the results model with 0x10.
  FeedLoops({0, 0, 0});
  std::size_t raised = Host().RaisedEvents().size();
  C::SetSettingValue<C::SettingType::kIndexSet>(Model(C::kModelLoopView),
                                                C::kSettingExcludedLoops, C::IndexSet{2}, true);
  Model(C::kModelLoopView).Commit();
  std::set<std::int32_t> excluded;
  doc.Results().GetExcludedLoops(excluded);
  EXPECT_EQ(excluded, std::set<std::int32_t>{2});
  EXPECT_EQ(Hints33(raised).at(0) & 0x10u, 0x10u);

  // Back to baseline: linear ESPVR over per-beat points, 0x18.
  ModelBaseNoTpl& step = Model(C::kModelAnalysisStep);
  // The analysis type is first moved to 1, since going back to 0 has to be a change. ESPVR 3 and
  // end-systolic points 1 are then set so that both have something to lose when the baseline
  // returns.
  C::SetSettingValue<C::SettingType::kInt>(step, C::kSettingAnalysisType, 1, true);
  step.Commit();
  C::SetSettingValue<C::SettingType::kInt>(Model(C::kModelLoopView), C::kSettingEspvrType, 3,
                                           true);
  C::SetSettingValue<C::SettingType::kInt>(Model(C::kModelLoopView),
                                           C::kSettingEndSystolicPoints, 1, true);
  Model(C::kModelLoopView).Commit();
  // The log position is taken again here, otherwise hints from the three preparing commits would
  // be searched as well.
  raised = Host().RaisedEvents().size();
  C::SetSettingValue<C::SettingType::kInt>(step, C::kSettingAnalysisType, 0, true);
  step.Commit();
  EXPECT_EQ(Int(C::kModelLoopView, C::kSettingEspvrType), 0);
  EXPECT_EQ(Int(C::kModelLoopView, C::kSettingEndSystolicPoints), 0);
  bool baseline = false;
  // Going back can raise several events, so it is enough that one of them has the bits 0x10 and
  // 0x08 together; the two bits spread over separate events do not count.
  for (DWORD hint : Hints33(raised)) baseline = baseline || (hint & 0x18u) == 0x18u;
  EXPECT_TRUE(baseline);

  // The workflow step: 280 when the pane arranges views; step 4 switches online mode on, another
  // step off again.
  ModelBaseNoTpl& pane = Model(C::kModelWorkflowView);
  *pane.GetBoolSetting(C::kSettingAutoTile) = true;
  // Later counts are compared with this one because earlier commits in the test could already have
  // sent command 280.
  const std::size_t arranged = Delivered(280).size();
  C::SetSettingValue<C::SettingType::kInt>(pane, C::kSettingWorkflowStep, 4, true);
  pane.Commit();
  EXPECT_EQ(Delivered(280).size(), arranged + 1);
  EXPECT_TRUE(Bool(C::kModelSetup, C::kSettingOnlineMode));
  C::SetSettingValue<C::SettingType::kInt>(pane, C::kSettingWorkflowStep, 5, true);
  pane.Commit();
  EXPECT_EQ(Delivered(280).size(), arranged + 2);
  EXPECT_FALSE(Bool(C::kModelSetup, C::kSettingOnlineMode));
  *pane.GetBoolSetting(C::kSettingAutoTile) = false;
  // Step 6 is a real change from 5, so the unchanged count below is due to the auto-tile setting
  // being off and not to a commit without effect.
  C::SetSettingValue<C::SettingType::kInt>(pane, C::kSettingWorkflowStep, 6, true);
  pane.Commit();
  EXPECT_EQ(Delivered(280).size(), arranged + 2);

  // Workflow mode off closes the workflow pane's views.
  Host().Views().AddView(u"pane", static_cast<LONG>(GetCardyxId(12)));
  Host().Views().AddView(u"trace", static_cast<LONG>(GetHostEventId2()));
  ModelBaseNoTpl& setup = Model(C::kModelSetup);
  // Open left workflow mode off, so it is switched on first to make switching it off a change.
  // Switching it on must close nothing, and switching it off closes the view with id 12 but leaves
  // the trace view open.
  C::SetSettingValue<C::SettingType::kBool>(setup, C::kSettingGuidedWorkflow, true, true);
  setup.Commit();
  EXPECT_TRUE(Host().Views().Closed().empty());
  C::SetSettingValue<C::SettingType::kBool>(setup, C::kSettingGuidedWorkflow, false, true);
  setup.Commit();
  EXPECT_EQ(Host().Views().Closed(), std::vector<std::u16string>{u"pane"});
}

TEST_F(MessageHandlersTest, AWorkflowKindChangeRebindsTheVolumeChannel) {
  Open();
  doc_->GetVolumeCalibrator().CreateDefaultConversion(kVolume);
  data_->SetUnitsConversion(kVolume, kUnitsAnyBlock, 7.0, 0.0, {u"X", 1});
  ModelBaseNoTpl& setup = Model(C::kModelSetup);
  // Workflow mode is off in this test, so the re-binding follows from the change of the kind
  // itself. That the scale is no longer the marking 7.0 is all that is asked here.
  C::SetSettingValue<C::SettingType::kInt>(setup, C::kSettingWorkflowKind, 2, true);
  setup.Commit();
  HostDataDocument::Conversion conversion;
  ASSERT_TRUE(data_->ConversionAt(kVolume, 0, &conversion));
  EXPECT_NE(conversion.scale, 7.0);
}

// ---- a units change on the host's side ------------------------------------------------------------

TEST_F(MessageHandlersTest, AVolumeUnitsChangeSwitchesEveryVolumeCalibrationOff) {
  Open();
  *Model(C::kModelSetup).GetBoolSetting(C::kSettingAnalysisExists) = true;
  const struct {
    int model, setting;
  } applied[] = {{C::kModelCuvetteCalib, C::kSettingCuvetteApplied},
                 {C::kModelSalineCalib, C::kSettingSalineApplied},
                 {C::kModelConductanceCalib, C::kSettingConductanceApplied},
                 {C::kModelVolumeCalib, C::kSettingVolumeApplied},
                 {C::kModelAlphaCalib, C::kSettingAlphaApplied},
                 {C::kModelKnownVolumeCalib, C::kSettingKnownVolumeApplied},
                 {C::kModelRhoCalib, C::kSettingRhoApplied}};
  // The cuvette calibration is applied through its command so that the calibrator really holds
  // one. The remaining flags are then simply set, as this test is about switching all seven off
  // and not about their values.
  Send(MsgData2(270, 2.5, 0.5));
  ASSERT_TRUE(doc_->GetVolumeCalibrator().IsApplied());
  for (const auto& a : applied) *Model(a.model).GetBoolSetting(a.setting) = true;

  // An unrelated channel changes nothing.
  std::size_t raised = Host().RaisedEvents().size();
  data_->ChangeChannelUnits(kSpare, 2.0, 0.0, {u"mV", 1});
  EXPECT_EQ(Host().RaisedEvents().size(), raised);
  for (const auto& a : applied) EXPECT_TRUE(Bool(a.model, a.setting)) << a.model;

  const int runs = Raised52();
  // The later count of runs + 1 means that one units change starts one analysis, however many of
  // the seven calibrations it switches off.
  data_->ChangeChannelUnits(kVolume, 2.0, 0.0, {u"mL", 1});
  for (const auto& a : applied) {
    EXPECT_FALSE(Bool(a.model, a.setting)) << a.model;
    EXPECT_FALSE(Model(a.model).HasSnapshot()) << a.model;
  }
  bool hint = false;
  // The hint is compared as a whole here, not bit by bit, so an event with 0x100 among other bits
  // would not be enough.
  for (DWORD h : Hints33(raised)) hint = hint || h == 0x100u;
  EXPECT_TRUE(hint);
  EXPECT_EQ(Raised52(), runs + 1);
  // The user's new units are the volume channel's base conversion now.
  ComPtr<IHostUnitsConversion> base(doc_->GetVolumeCalibrator().GetChannelConversion(kVolume),
                                    false);
  ASSERT_TRUE(base);
  double scale = 0, offset = 0;
  ASSERT_EQ(base->GetScaling(&scale, &offset), S_OK);
  // The scale 2.0 is the one the change brought in, so calibrations applied from now on start from
  // the user's units and not from those recorded.
  EXPECT_DOUBLE_EQ(scale, 2.0);
}

TEST_F(MessageHandlersTest, APressureUnitsChangeSwitchesThePressureCalibrationOff) {
  Open();
  *Model(C::kModelPressureCalib).GetBoolSetting(C::kSettingPressureApplied) = true;
  data_->ChangeChannelUnits(kPressure, 2.0, 0.0, {u"mV", 1});
  EXPECT_FALSE(Bool(C::kModelPressureCalib, C::kSettingPressureApplied));
}

TEST_F(MessageHandlersTest, AUnitsChangeBeforeTheDocumentIsReadyChangesNothing) {
  data_ = MakeRamp();
  ICustomDocument* created = nullptr;
  // The document is created directly from the class object and not through OpenModuleDocument,
  // which leaves it in the state before it is ready. It is kept in a local pointer, so doc_ stays
  // null and TearDown does not try to close it.
  ASSERT_EQ(classObject_->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data_), 0,
                                         &created),
            S_OK);
  auto* doc = static_cast<CardyxDocument*>(created);
  *doc->GetWorkflowSetupModel()->GetChannelSetting(C::kSettingVolumeChannel) = kVolume;
  *doc->GetModel(C::kModelCuvetteCalib)->GetBoolSetting(C::kSettingCuvetteApplied) = true;
  HostChannelUnitsChange change;
  change.channel = kVolume;
  // The document is not attached to the data's events here, so the change is handed to it
  // directly.
  doc->OnChannelChanged(&change);
  EXPECT_TRUE(*doc->GetModel(C::kModelCuvetteCalib)->GetBoolSetting(C::kSettingCuvetteApplied));
  // The reference from CreateDocument is given back here, before TearDown releases the data
  // document.
  doc->Release();
}

// ---- seams ------------------------------------------------------------------------------------------

struct CountingManager final : C::DocumentTableViewManager {
  // Each call's argument is recorded, so a test can check both how often the manager was used and
  // with what.
  HRESULT AddToDataPad(DWORD argument) override {
    arguments.push_back(argument);
    return S_OK;
  }
  std::vector<DWORD> arguments;
};
// The callbacks put into the seams capture nothing and work on these globals instead. The globals
// outlive a test, so the test that uses them resets them before it sets its seams.
int g_managersMade = 0;
std::shared_ptr<CountingManager> g_manager;
std::vector<HCURSOR> g_restored;

TEST_F(MessageHandlersTest, CopyToDataPadUsesTheFirstManagerAndRestoresTheCursor) {
  Open();
  Send(MsgData0(272));  // no seam: nothing happens
  g_managersMade = 0;
  g_manager = std::make_shared<CountingManager>();
  g_restored.clear();
  C::SetCreateTableViewManagerSeam([](CardyxDocument&) -> std::shared_ptr<C::DocumentTableViewManager> {
    ++g_managersMade;
    return g_manager;
  });
  WindowSeams::SetShowWaitCursor([]() { return reinterpret_cast<HCURSOR>(0x1234); });
  WindowSeams::SetRestoreCursor([](HCURSOR saved) { g_restored.push_back(saved); });
  Send(MsgData0(272));
  EXPECT_EQ(g_manager->arguments, std::vector<DWORD>{0});
  Send(MsgData0(272));
  // Two commands but one manager: the document keeps the first and uses it again, which is why
  // both calls arrive at the same object below.
  EXPECT_EQ(g_managersMade, 1);
  EXPECT_EQ(g_manager->arguments, (std::vector<DWORD>{0, 0}));
  EXPECT_EQ(doc_->TableViewManager(), g_manager.get());
  // Each command puts back the cursor that the wait cursor seam returned, so two commands give two
  // entries with the same handle.
  EXPECT_EQ(g_restored, (std::vector<HCURSOR>{reinterpret_cast<HCURSOR>(0x1234),
                                              reinterpret_cast<HCURSOR>(0x1234)}));
  g_manager.reset();
}

IDocView2* g_cuvetteView = nullptr;
TEST_F(MessageHandlersTest, TheSelectionGoesToTheOpenCuvetteView) {
  Open();
  g_cuvetteView = nullptr;
  C::SetAddSelectionToCuvetteSeam([](IDocView2* view) {
    g_cuvetteView = view;
    return true;
  });
  Send(MsgData0(256));  // no cuvette view open
  EXPECT_EQ(g_cuvetteView, nullptr);
  // The view is put into a child container and not directly among the document's views, so the
  // command has to look through the children as well. The id from GetCardyxId(11) is what makes it
  // the cuvette view; its name plays no part in the check.
  Kiv::HostViewContainer* child = Host().Views().AddChild();
  Kiv::HostView* view = child->AddView(u"cuvette", static_cast<LONG>(GetCardyxId(11)));
  Send(MsgData0(256));
  EXPECT_EQ(g_cuvetteView, static_cast<IDocView2*>(view));
}

}  // namespace

// Message 284 asks the launcher and is taken whatever it answers; without a launcher it is taken
// too (the headless answer is false).
int g_launches = 0;
bool g_launchAnswer = false;
TEST_F(MessageHandlersTest, OpeningTheControlProgramIsTakenWhateverTheLauncherAnswers) {
  Open();
  // This runs before a launcher is set, which TearDown guarantees by clearing the seam after every
  // test.
  EXPECT_FALSE(C::LaunchControlProgram());
  EXPECT_EQ(Send(MsgData0(284)), S_OK);
  C::SetLaunchControlProgramSeam([] {
    ++g_launches;
    return g_launchAnswer;
  });
  for (bool answer : {false, true}) {
    // The counter is reset for each answer, so the check below means exactly one launch per
    // command. The direct call at the end of the round raises it again, and for that reason it has
    // to stay after the check.
    g_launches = 0;
    g_launchAnswer = answer;
    EXPECT_EQ(Send(MsgData0(284)), S_OK) << answer;
    EXPECT_EQ(g_launches, 1) << answer;
    EXPECT_EQ(C::LaunchControlProgram(), answer);
  }
}

}  // namespace message_handlers_test
