// Model 1, the workflow set-up: its checks with their texts, its records byte for byte, older
// record versions, and GetWorkflowKind.
#include "document/workflow_setup.h"

#include <gtest/gtest.h>

#include <functional>

#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::ModelStatus;
using Cardyx::NoChannel;
using Cardyx::SettingType;
using document_test::Set;
using document_test::TestModelHost;
using Bytes = std::vector<std::uint8_t>;

const std::u16string kInvalidChannels = u"Invalid Channel Selection";
const std::u16string kSameChannels =
    u"The pressure and volume source channels are the same. You must select different source "
    u"channels before continuing.";
const std::u16string kCircular =
    u"These settings will create a circular dependancy. Choose Pressure and Volume channels that "
    u"don't depend on the PV analysis.";
const std::u16string kNotANumber = u"Not A Number";
const std::u16string kNotANumberText = u"The text entered is not a number.";

class WorkflowSetupTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  TestModelHost host;
};

struct Expect {
  bool failed;
  std::u16string caption, message;
};

void ExpectStatus(const ModelStatus& s, const Expect& e) {
  EXPECT_EQ(s.failed, e.failed);
  EXPECT_EQ(std::u16string(s.caption.View()), e.caption);
  EXPECT_EQ(std::u16string(s.message.View()), e.message);
}

TEST_F(WorkflowSetupTest, ChecksWithTheirTexts) {
  const Expect ok{false, u"", u""};
  const Expect incomplete{true, u"", u""};
  struct Case {
    const char* name;
    std::function<void(TestModelHost&, ModelBaseNoTpl&)> edit;
    Expect values, apply;
  };
  using T = SettingType;
  const Case cases[] = {
      {"fresh model", [](TestModelHost&, ModelBaseNoTpl&) {}, ok, incomplete},
      {"pressure equals volume",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 3);
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 3);
       },
       {true, kInvalidChannels, kSameChannels},
       incomplete},
      {"pressure equals phase without volume",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 3);
         Set<T::kChannel>(m, Cardyx::kSettingPhaseChannel, 3);
       },
       {true, kInvalidChannels,
        u"The pressure channel (setting 1.1) and the phase channel (setting 1.76) are the same "
        u"channel, channel 4."},
       incomplete},
      {"pressure equals magnitude",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 5);
         Set<T::kChannel>(m, Cardyx::kSettingMagnitudeChannel, 5);
       },
       {true, kInvalidChannels,
        u"The pressure channel (setting 1.1) and the magnitude channel (setting 1.82) are the "
        u"same channel, channel 6."},
       incomplete},
      {"volume equals phase",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 2);
         Set<T::kChannel>(m, Cardyx::kSettingPhaseChannel, 2);
       },
       {true, kInvalidChannels,
        u"The volume channel (setting 1.2) and the phase channel (setting 1.76) are the same "
        u"channel, channel 3."},
       incomplete},
      {"phase equals magnitude",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingPhaseChannel, 4);
         Set<T::kChannel>(m, Cardyx::kSettingMagnitudeChannel, 4);
       },
       {true, kInvalidChannels,
        u"The phase channel (setting 1.76) and the magnitude channel (setting 1.82) are the same "
        u"channel, channel 5."},
       incomplete},
      {"volume equals magnitude is accepted",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 3);
         Set<T::kChannel>(m, Cardyx::kSettingMagnitudeChannel, 3);
       },
       ok, incomplete},
      {"pressure beyond the channels",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 40);
       },
       {true, u"Invalid Channel Selection",
        u"The pressure channel (setting 1.1) is channel 41, which the recording does not have: "
        u"it has 8 channels."},
       incomplete},
      {"negative volume channel",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, -2);
       },
       {true, u"Invalid Channel Selection",
        u"The volume channel (setting 1.2) is channel -1, which the recording does not have: it "
        u"has 8 channels."},
       incomplete},
      {"channel depends on the analysis",
       [](TestModelHost& h, ModelBaseNoTpl& m) {
         h.dependentChannels = {1};
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 0);
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 1);
       },
       {true, u"Cardyx", kCircular},
       incomplete},
      {"peak height not a number",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeakHeightSetting(m, Cardyx::InvalidNumber());
       },
       {true, kNotANumber, kNotANumberText},
       {true, kNotANumber, kNotANumberText}},
      {"peak height empty",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeakHeightSetting(m, Cardyx::EmptyNumber());
       },
       ok,
       {true, kNotANumber, kNotANumberText}},
      {"period not a number",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Cardyx::SetMinPeriodSetting(m, Cardyx::InvalidNumber());
       },
       {true, kNotANumber, kNotANumberText},
       {true, kNotANumber, kNotANumberText}},
      {"kind 1 with both channels",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kInt>(m, Cardyx::kSettingWorkflowKind, 1);
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 0);
         Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 1);
       },
       ok, ok},
      {"kind 1 without a volume channel",
       [](TestModelHost&, ModelBaseNoTpl& m) {
         Set<T::kInt>(m, Cardyx::kSettingWorkflowKind, 1);
         Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 0);
       },
       ok, incomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModelHost h;
    ModelBaseNoTpl& m = *h.GetModel(Cardyx::kModelSetup);
    c.edit(h, m);
    ExpectStatus(m.ValidateValues(), c.values);
    ExpectStatus(m.GetApplyStatus(), c.apply);
  }
}

Bytes EmptyString() {
  return {0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(WorkflowSetupTest, DefaultRecordsByteForByte) {
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelSetup);
  const Bytes zeros8(8, 0), zeros12(12, 0);
  const Bytes expected = Concat({{0x01},
                                 {0x00, 0x00, 0x00, 0x80},
                                 {0x00, 0x00, 0x00, 0x80},
                                 zeros12,
                                 EmptyString(),
                                 {0, 0, 0, 0, 0, 0, 0x34, 0x40},  // 20.0
                                 zeros8,
                                 {0x08, 0, 0, 0},
                                 {0x00, 0x01, 0x00},
                                 zeros8,
                                 EmptyString(),
                                 {0, 0, 0, 0},
                                 {0x00, 0x00, 0x00, 0x80},
                                 {0x00, 0x00, 0x00, 0x80},
                                 {0x07, 0, 0, 0}});
  ASSERT_EQ(expected.size(), 96u);
  EXPECT_EQ(document_test::SettingsRecord(m), expected);
  EXPECT_EQ(document_test::StateRecord(m),
            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(WorkflowSetupTest, StateRecordWritesBlockBeforeOffset) {
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelSetup);
  Set<SettingType::kInt>(m, Cardyx::kSettingSelectedLoop, 2);
  Cardyx::SetAnalysisRegionStartSetting(m, Cardyx::DataPosition{0x10, 1});
  Cardyx::SetAnalysisRegionEndSetting(m, Cardyx::DataPosition{0x20, 3});
  EXPECT_EQ(document_test::StateRecord(m),
            Bytes({2, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0, 0x20, 0, 0, 0}));
}

TEST_F(WorkflowSetupTest, RoundTripAtVersion22) {
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelSetup);
  using T = SettingType;
  Set<T::kBool>(m, Cardyx::kSettingGuidedWorkflow, false);
  Set<T::kChannel>(m, Cardyx::kSettingPressureChannel, 2);
  Set<T::kChannel>(m, Cardyx::kSettingVolumeChannel, 5);
  Set<T::kInt>(m, Cardyx::kSettingWorkflowKind, 4);
  Set<T::kInt>(m, Cardyx::kSettingAnalysisRegion, 1);
  Cardyx::SetLoopDetectionSourceSetting(m, 1);
  Cardyx::SetQrsSourceSetting(m, u"ECG \u00e9v\u00e8nements");
  Cardyx::SetMinPeakHeightSetting(m, 12.5);
  Cardyx::SetMinPeriodSetting(m, Cardyx::EmptyNumber());
  Cardyx::SetPeriodUnitSetting(m, 7);
  Set<T::kBool>(m, Cardyx::kSettingOnlineMode, true);
  Set<T::kBool>(m, Cardyx::kSettingLoopMarkers, false);
  Set<T::kBool>(m, Cardyx::kSettingAnalysisExists, true);
  Set<T::kInt>(m, Cardyx::kSettingStrokeVolumeMethod, 1);
  Set<T::kInt>(m, Cardyx::kSettingEndSystoleMethod, 1);
  Set<T::kInt>(m, Cardyx::kSettingEjectionFractionMethod, 1);
  Set<T::kChannel>(m, Cardyx::kSettingPhaseChannel, 6);
  Set<T::kChannel>(m, Cardyx::kSettingMagnitudeChannel, 7);
  Set<T::kInt>(m, Cardyx::kSettingCatheterPreset, 3);
  Set<T::kInt>(m, Cardyx::kSettingSelectedLoop, 9);
  Cardyx::SetAnalysisRegionStartSetting(m, Cardyx::DataPosition{100, 1});
  Cardyx::SetAnalysisRegionEndSetting(m, Cardyx::kEndOfData);

  std::shared_ptr<ModelBaseNoTpl> copy = Cardyx::CreateDetachedModel(Cardyx::kModelSetup, host);
  ASSERT_TRUE(document_test::LoadSettingsRecord(*copy, document_test::SettingsRecord(m), 22));
  ASSERT_TRUE(document_test::LoadStateRecord(*copy, document_test::StateRecord(m), 12));
  EXPECT_TRUE(Cardyx::DiffModelSettings(*copy, m).Empty());
  EXPECT_EQ(document_test::SettingsRecord(*copy), document_test::SettingsRecord(m));
}

TEST_F(WorkflowSetupTest, Version18RecordKeepsWhatItDoesNotHold) {
  ModelBaseNoTpl& writer = *host.GetModel(Cardyx::kModelSetup);
  Set<SettingType::kInt>(writer, Cardyx::kSettingWorkflowKind, 2);
  // A version-18 record ends after setting 39: the first 13 fields of today's record.
  Bytes record = document_test::SettingsRecord(writer);
  record.resize(1 + 5 * 4 + 14 + 16 + 4 + 3);

  std::shared_ptr<ModelBaseNoTpl> m = Cardyx::CreateDetachedModel(Cardyx::kModelSetup, host);
  using T = SettingType;
  Set<T::kInt>(*m, Cardyx::kSettingStrokeVolumeMethod, 0);
  Set<T::kInt>(*m, Cardyx::kSettingEndSystoleMethod, 1);
  Set<T::kInt>(*m, Cardyx::kSettingEjectionFractionMethod, 1);
  Set<T::kChannel>(*m, Cardyx::kSettingPhaseChannel, 4);
  Set<T::kChannel>(*m, Cardyx::kSettingMagnitudeChannel, 5);
  Set<T::kInt>(*m, Cardyx::kSettingCatheterPreset, 2);
  // The unbound string, given through a version-22 record of a model that holds one.
  Bytes withText = document_test::SettingsRecord(*m);
  const std::size_t textAt = 1 + 5 * 4 + 14 + 16 + 4 + 3 + 8;
  const Bytes text = {0x01, 0x00, 0x00, 0x80, 0x02, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'x', 0, 0, 0};
  withText.erase(withText.begin() + textAt, withText.begin() + textAt + 14);
  withText.insert(withText.begin() + textAt, text.begin(), text.end());
  ASSERT_TRUE(document_test::LoadSettingsRecord(*m, withText, 22));

  ASSERT_TRUE(document_test::LoadSettingsRecord(*m, record, 18));
  EXPECT_EQ(*m->GetIntSetting(Cardyx::kSettingWorkflowKind), 2);
  EXPECT_EQ(*m->GetIntSetting(Cardyx::kSettingStrokeVolumeMethod), 1);
  EXPECT_EQ(*m->GetIntSetting(Cardyx::kSettingEndSystoleMethod), 0);
  EXPECT_EQ(*m->GetIntSetting(Cardyx::kSettingEjectionFractionMethod), 0);
  EXPECT_EQ(*m->GetChannelSetting(Cardyx::kSettingPhaseChannel), 4);
  EXPECT_EQ(*m->GetChannelSetting(Cardyx::kSettingMagnitudeChannel), 5);
  EXPECT_EQ(*m->GetIntSetting(Cardyx::kSettingCatheterPreset), 2);
  const Bytes after = document_test::SettingsRecord(*m);
  EXPECT_EQ(Bytes(after.begin() + textAt, after.begin() + textAt + 16), text);  // unbound string
}

TEST_F(WorkflowSetupTest, ShortRecordsAreRefused) {
  std::shared_ptr<ModelBaseNoTpl> m = Cardyx::CreateDetachedModel(Cardyx::kModelSetup, host);
  Bytes record = document_test::SettingsRecord(*m);
  record.pop_back();
  EXPECT_FALSE(document_test::LoadSettingsRecord(*m, record, 22));
  EXPECT_TRUE(document_test::LoadSettingsRecord(*m, record, 21));  // version 21 ends earlier
  Bytes state = document_test::StateRecord(*m);
  state.resize(10);
  EXPECT_FALSE(document_test::LoadStateRecord(*m, state, 12));
}

TEST_F(WorkflowSetupTest, WorkflowKindOnlyWhileWorkflowModeIsOn) {
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelSetup);
  EXPECT_EQ(Cardyx::GetWorkflowKind(host), 0);
  Set<SettingType::kInt>(m, Cardyx::kSettingWorkflowKind, 5);
  EXPECT_EQ(Cardyx::GetWorkflowKind(host), 5);
  Set<SettingType::kBool>(m, Cardyx::kSettingGuidedWorkflow, false);
  EXPECT_EQ(Cardyx::GetWorkflowKind(host), 0);
}

}  // namespace
