// The model base: the commit protocol with its events (seen by a recorder observer, as the
// document sees them), assignment, snapshots and copies, and forwarding between models.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::NoChannel;
using Cardyx::SettingType;
using document_test::Set;
using document_test::TestModelHost;

// An observer that commits the model again when it hears of a refused change.
class Recommitter final : public KivEventHandlerT<1> {
  KIV_DECLARE_EVENT_TABLE(Recommitter, KivEventHandlerT<1>)

 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out != nullptr && iid == IID_IUnknown) {
      *out = static_cast<IObserver*>(this);
      return S_OK;
    }
    return QueryHandlerInterface(iid, out);
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void Observe(ModelBaseNoTpl& model) { Register(static_cast<ISubject*>(&model)); }
  void Forget(ModelBaseNoTpl& model) {
    static_cast<ISubject*>(&model)->Detach(static_cast<IObserver*>(this));
  }
  void OnChanged(const Cardyx::ModelChangedPayload* payload) {
    ++calls;
    if (payload->refused != nullptr) committed = payload->model->Commit();
  }
  int calls = 0;
  bool committed = true;
};

EventTableEntry Recommitter::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<Recommitter, const Cardyx::ModelChangedPayload*>(
        &Cardyx::ModelChangedEventIdPointer, &Recommitter::OnChanged),
    EventTableEnd()};

class ModelBaseTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  ModelBaseNoTpl& SetupModel() { return *host.GetModel(Cardyx::kModelSetup); }
  TestModelHost host;
};

TEST_F(ModelBaseTest, CommitProtocol) {
  struct Case {
    const char* name;
    std::function<void(TestModelHost&, ModelBaseNoTpl&)> edit;
    bool committed;
    const char* events;
    int modifiedCalls;
    bool snapshotAfter;
  };
  const Case cases[] = {
      {"no snapshot", [](TestModelHost&, ModelBaseNoTpl&) {}, false, "", 0, false},
      {"commit suspended keeps values, drops snapshot",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<SettingType::kInt>(m, Cardyx::kSettingWorkflowKind, 2);
         m.SetCommitSuspended(true);
       },
       false, "", 0, false},
      {"failing value check keeps the edit open",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<SettingType::kChannel>(m, Cardyx::kSettingPressureChannel, 3);
         Set<SettingType::kChannel>(m, Cardyx::kSettingVolumeChannel, 3);
       },
       false, "35 34!{1,2}", 0, true},
      {"unchanged value takes no snapshot",
       [](TestModelHost&, ModelBaseNoTpl& m) { Cardyx::SetMinPeakHeightSetting(m, 20.0); }, false,
       "", 0, false},
      {"value within NearlyEqual is unchanged",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeakHeightSetting(m, 20.0 * (1 + 1e-15));
       },
       false, "", 0, false},
      {"changed and changed back",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeriodSetting(m, 0.25);
         Cardyx::SetMinPeriodSetting(m, 0.0);
       },
       false, "", 0, false},
      {"two setters, one event with both ids",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeriodSetting(m, 0.25);
         Cardyx::SetQrsSourceSetting(m, u"ECG events");
       },
       true, "34{29,31} 37", 1, false},
      {"complete set-up is applied",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<SettingType::kInt>(m, Cardyx::kSettingWorkflowKind, 1);
         Set<SettingType::kChannel>(m, Cardyx::kSettingPressureChannel, 0);
         Set<SettingType::kChannel>(m, Cardyx::kSettingVolumeChannel, 1);
       },
       true, "34{0,1,2} 36", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModelHost h;
    ModelBaseNoTpl& m = *h.GetModel(Cardyx::kModelSetup);
    c.edit(h, m);
    EXPECT_EQ(m.Commit(), c.committed);
    EXPECT_EQ(h.recorder.Summary(), c.events);
    EXPECT_EQ(h.modifiedCalls, c.modifiedCalls);
    EXPECT_EQ(m.HasSnapshot(), c.snapshotAfter);
  }
}

TEST_F(ModelBaseTest, SuspendedCommitLeavesTheEditedValues) {
  ModelBaseNoTpl& m = SetupModel();
  Set<SettingType::kInt>(m, Cardyx::kSettingWorkflowKind, 2);
  m.SetCommitSuspended(true);
  EXPECT_FALSE(m.Commit());
  EXPECT_EQ(*m.GetIntSetting(Cardyx::kSettingWorkflowKind), 2);
}

TEST_F(ModelBaseTest, FailedCheckSendsItsTextsAndRevertRestoresTheEdit) {
  ModelBaseNoTpl& m = SetupModel();
  Set<SettingType::kChannel>(m, Cardyx::kSettingPressureChannel, 3);
  Set<SettingType::kChannel>(m, Cardyx::kSettingVolumeChannel, 3);
  EXPECT_FALSE(m.Commit());
  // Event 35 with the reason, then event 34 with the refused ids and the same reason, so what
  // shows the values shows them at once as refused; no 36 or 37, nothing marked modified.
  EXPECT_EQ(host.recorder.Summary(), "35 34!{1,2}");
  const char16_t* caption = u"Invalid Channel Selection";
  const char16_t* message =
      u"The pressure and volume source channels are the same. You must select different "
      u"source channels before continuing.";
  for (const auto& e : host.recorder.events) {
    EXPECT_EQ(e.caption, caption);
    EXPECT_EQ(e.message, message);
  }
  EXPECT_EQ(host.modifiedCalls, 0);
  EXPECT_TRUE(m.HasSnapshot());
  EXPECT_FALSE(m.IsCommitSuspended());  // raised only while event 35 is sent
  // Committing the still failing edit again tells the same; a further failing edit tells every
  // id that differs from the last committed values.
  host.recorder.Clear();
  EXPECT_FALSE(m.Commit());
  EXPECT_EQ(host.recorder.Summary(), "35 34!{1,2}");
  host.recorder.Clear();
  Cardyx::SetMinPeriodSetting(m, 0.25);
  EXPECT_FALSE(m.Commit());
  EXPECT_EQ(host.recorder.Summary(), "35 34!{1,2,31}");
  host.recorder.Clear();
  m.Revert();
  EXPECT_EQ(*m.GetChannelSetting(Cardyx::kSettingPressureChannel), NoChannel);
  EXPECT_EQ(*m.GetChannelSetting(Cardyx::kSettingVolumeChannel), NoChannel);
  EXPECT_EQ(host.recorder.Summary(), "34{1,2,31}");
  EXPECT_FALSE(m.HasSnapshot());
  EXPECT_EQ(host.modifiedCalls, 0);
  m.Revert();  // nothing without a snapshot
  EXPECT_EQ(host.recorder.Summary(), "34{1,2,31}");
}

// A receiver of the refused change that commits the model again (as a page re-writing its boxes
// might) is refused quietly: one event, the edit still open, no endless recursion. Models
// observing the refused model do not react to a change that was not made: the cuvette
// calibration, which goes off when the volume channel changes, stays on.
TEST_F(ModelBaseTest, RefusedChangeIsToldOnceAndOtherModelsIgnoreIt) {
  ModelBaseNoTpl& cuvette = *host.GetModel(Cardyx::kModelCuvetteCalib);
  document_test::FillCalibrationValues(cuvette);
  Set<SettingType::kBool>(cuvette, Cardyx::kSettingCuvetteApplied, true);
  cuvette.Commit();
  ASSERT_TRUE(*cuvette.GetBoolSetting(Cardyx::kSettingCuvetteApplied));
  ModelBaseNoTpl& m = SetupModel();
  Recommitter again;
  again.Observe(m);
  host.recorder.Clear();
  Set<SettingType::kChannel>(m, Cardyx::kSettingPressureChannel, 3);
  Set<SettingType::kChannel>(m, Cardyx::kSettingVolumeChannel, 3);
  EXPECT_FALSE(m.Commit());
  EXPECT_EQ(again.calls, 1);
  EXPECT_FALSE(again.committed);
  EXPECT_EQ(host.recorder.SummaryWithModels(), "1:35 1:34!{1,2} 1:35");  // the nested check's 35
  EXPECT_TRUE(m.HasSnapshot());
  EXPECT_TRUE(*cuvette.GetBoolSetting(Cardyx::kSettingCuvetteApplied));
  again.Forget(m);
}

TEST_F(ModelBaseTest, EmptyNumbersAreUnchangedByCommitsThatDoNotTouchThem) {
  // A calibration point takes the empty number (a field not filled in yet); the minimum peak
  // height, whose rule is a range, does not.
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelPressureCalib);
  Cardyx::SetPressureBase1Setting(m, 1.0);
  EXPECT_TRUE(m.Commit());
  host.recorder.Clear();
  const int modified = host.modifiedCalls;
  Cardyx::SetPressureBase1Setting(m, Cardyx::EmptyNumber());
  EXPECT_TRUE(m.Commit());
  EXPECT_EQ(host.recorder.Summary(), "34{3} 37");
  host.recorder.Clear();
  // The same empty number again: no snapshot, nothing to commit.
  Cardyx::SetPressureBase1Setting(m, Cardyx::EmptyNumber());
  EXPECT_FALSE(m.HasSnapshot());
  EXPECT_FALSE(m.Commit());
  // An unrelated change reports only its own id.
  Cardyx::SetPressureConverted1Setting(m, 5.0);
  EXPECT_TRUE(m.Commit());
  EXPECT_EQ(host.recorder.Summary(), "34{4} 37");
  EXPECT_EQ(host.modifiedCalls, modified + 2);
  // Another NaN pattern is a change.
  Cardyx::SetPressureBase1Setting(m, Cardyx::InvalidNumber());
  EXPECT_TRUE(m.HasSnapshot());
  m.Revert();
  ModelBaseNoTpl& setup = SetupModel();
  Cardyx::SetMinPeakHeightSetting(setup, Cardyx::EmptyNumber());
  EXPECT_FALSE(setup.Commit());
  setup.Revert();
}

TEST_F(ModelBaseTest, AssignModelFrom) {
  ModelBaseNoTpl& m = SetupModel();
  std::shared_ptr<ModelBaseNoTpl> same = Cardyx::CreateDetachedModel(Cardyx::kModelSetup, host);
  ASSERT_TRUE(same);
  EXPECT_TRUE(m.AssignModelFrom(same.get()));
  EXPECT_EQ(host.recorder.Summary(), "34{}");
  host.recorder.Clear();

  Set<SettingType::kChannel>(*same, Cardyx::kSettingVolumeChannel, 4);
  Set<SettingType::kDataPosition>(*same, Cardyx::kSettingRegionEnd, Cardyx::DataPosition{7, 2});
  EXPECT_TRUE(m.AssignModelFrom(same.get()));
  EXPECT_EQ(host.recorder.Summary(), "34{2,60}");
  EXPECT_EQ(*m.GetChannelSetting(Cardyx::kSettingVolumeChannel), 4);
  EXPECT_EQ(*m.GetDataPositionSetting(Cardyx::kSettingRegionEnd), (Cardyx::DataPosition{7, 2}));
  EXPECT_EQ(host.modifiedCalls, 0);  // assignment does not mark the settings modified
  host.recorder.Clear();

  ModelBaseNoTpl& other = *host.GetModel(Cardyx::kModelTau);
  EXPECT_FALSE(m.AssignModelFrom(&other));
  EXPECT_FALSE(m.AssignModelFrom(nullptr));
  EXPECT_EQ(host.recorder.Summary(), "");
}

TEST_F(ModelBaseTest, SnapshotIsAQuietCopyOfTheValuesBeforeTheEdit) {
  ModelBaseNoTpl& m = SetupModel();
  Cardyx::SetMinPeriodSetting(m, 0.5);
  EXPECT_TRUE(m.HasSnapshot());
  Cardyx::SetMinPeriodSetting(m, 0.75);  // the first snapshot stays
  m.Revert();
  EXPECT_EQ(*m.GetDoubleSetting(Cardyx::kSettingMinPeriod), 0.0);
}

TEST_F(ModelBaseTest, GetStatusAndOtherModelChecks) {
  ModelBaseNoTpl& m = SetupModel();
  EXPECT_TRUE(m.GetStatus().failed);  // apply check: set-up not complete
  EXPECT_EQ(host.recorder.Summary(), "");
  EXPECT_TRUE(m.IsOtherModelFailing(Cardyx::kModelSetup));
  EXPECT_FALSE(m.IsOtherModelFailing(Cardyx::kModelTau));
  EXPECT_FALSE(m.IsOtherModelFailing(20));  // no class object: no model
  EXPECT_EQ(host.GetModel(20), nullptr);
  EXPECT_TRUE(m.IsWorkflowModeOn());
  // A failing value check sends its event 35 through GetStatus too.
  Set<SettingType::kChannel>(m, Cardyx::kSettingPressureChannel, 40);
  EXPECT_TRUE(m.GetStatus().failed);
  EXPECT_EQ(host.recorder.Summary(), "35");
}

TEST_F(ModelBaseTest, BoundIdsAndTypedAccess) {
  ModelBaseNoTpl& m = SetupModel();
  const Cardyx::SettingIdSet ids = m.GetBoundSettingIds();
  EXPECT_EQ(document_test::IdsText(ids),
            "{0,1,2,27,28,29,30,31,32,34,35,36,39,58,59,60,72,73,75,76,82,92}");
  EXPECT_NE(m.GetChannelSetting(Cardyx::kSettingPressureChannel), nullptr);
  EXPECT_EQ(m.GetIntSetting(Cardyx::kSettingPressureChannel), nullptr);  // a channel, not an int
  EXPECT_EQ(m.GetDoubleSetting(Cardyx::kSettingSamplingDone), nullptr);  // not bound here
  EXPECT_FALSE(Cardyx::SetVolumeBase1Setting(m, 1.0));                   // not bound: refused
}

// A unit field as another writer stores it, the micro letter in the text and no prefix code,
// reads as `--set` reads that text: the micro sign (U+00B5) and the Greek mu (U+03BC) are the
// micro prefix, held as the micro sign; any other text keeps its letters, and a prefix code is
// taken as it is.
TEST(UnitField, AMicroLetterInTheTextReadsAsTheMicroPrefix) {
  const struct {
    std::int32_t code;
    std::u16string text;
    char16_t prefix;
    std::u16string unit;
  } cases[] = {
      {1, u"\u03BCL", u'\u00B5', u"L"},  {1, u"\u00B5L", u'\u00B5', u"L"},
      {1, u"\u03BCS", u'\u00B5', u"S"},  {6, u"L", u'\u00B5', u"L"},
      {7, u"\u03BCL", u'm', u"\u03BCL"},  // a prefix code already: the text is the unit
      {1, u"\u03BC", 0, u"\u03BC"},        // the letter alone is no prefix
      {1, u"mmHg", 0, u"mmHg"},         {1, u"L", 0, u"L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    std::stringbuf buffer;
    {
      Qor::BinOStream out(&buffer);
      out << c.code << Qor::String(std::u16string_view(c.text));
      out.Flush();
    }
    std::stringbuf bytes(buffer.str());
    Qor::BinIStream in(&bytes, false, false);
    Cardyx::UnitSetting unit;
    ASSERT_TRUE(Cardyx::ReadUnitField(in, unit));
    EXPECT_EQ(unit.Prefix(), c.prefix);
    EXPECT_TRUE(unit.Unit() == c.unit);
    // What it reads writes back in the form --set stores, and reads back the same.
    std::stringbuf again;
    {
      Qor::BinOStream out(&again);
      Cardyx::WriteUnitField(out, unit);
      out.Flush();
    }
    std::stringbuf againBytes(again.str());
    Qor::BinIStream back(&againBytes, false, false);
    Cardyx::UnitSetting reread;
    ASSERT_TRUE(Cardyx::ReadUnitField(back, reread));
    EXPECT_EQ(reread.Prefix(), unit.Prefix());
    EXPECT_TRUE(reread.Unit() == unit.Unit());
  }
}

}  // namespace
