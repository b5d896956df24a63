// Models 4, 7 and 9: the sampling step's reaction to the models it observes, the analysis
// step's events, their records; snapshots and copies never react to observed changes.
#include <gtest/gtest.h>

#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::SettingType;
using document_test::Set;
using document_test::TestModelHost;
using Bytes = std::vector<std::uint8_t>;

class StepModelsTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  void SetUp() override {
    sampling = host.GetModel(Cardyx::kModelSamplingStep);
    setup = host.GetModel(Cardyx::kModelSetup);
  }
  // Ticks the sampling step's check box and commits.
  void MarkSamplingDone() {
    Set<SettingType::kBool>(*sampling, Cardyx::kSettingSamplingDone, true);
    ASSERT_TRUE(sampling->Commit());
    host.recorder.Clear();
    host.modifiedCalls = 0;
  }
  bool Done() const { return *sampling->GetBoolSetting(Cardyx::kSettingSamplingDone); }

  TestModelHost host;
  std::shared_ptr<ModelBaseNoTpl> sampling, setup;
};

TEST_F(StepModelsTest, SamplingStepAppliesOnlyWhenDone) {
  EXPECT_TRUE(sampling->GetApplyStatus().failed);
  Set<SettingType::kBool>(*sampling, Cardyx::kSettingSamplingDone, true);
  EXPECT_TRUE(sampling->Commit());
  EXPECT_EQ(host.recorder.Summary(), "34{14} 36");
}

TEST_F(StepModelsTest, OnlineModeChangeLeavesTheStepDone) {
  MarkSamplingDone();
  Set<SettingType::kBool>(*setup, Cardyx::kSettingOnlineMode, true);
  ASSERT_TRUE(setup->Commit());
  EXPECT_TRUE(Done());
  EXPECT_EQ(host.recorder.Summary(), "34{35} 37");  // model 1's own events only
}

TEST_F(StepModelsTest, VolumeChannelChangeClearsTheStepAndCommits) {
  MarkSamplingDone();
  Set<SettingType::kChannel>(*setup, Cardyx::kSettingVolumeChannel, 1);
  ASSERT_TRUE(setup->Commit());
  EXPECT_FALSE(Done());
  // Model 4 commits while model 1 sends its event 34 (34 then 37), before model 1's 37.
  EXPECT_EQ(host.recorder.SummaryWithModels(), "1:34{2} 4:34{14} 4:37 1:37");
  EXPECT_EQ(host.modifiedCalls, 2);
}

TEST_F(StepModelsTest, AlreadyClearedStepStillCommitsButSendsNothing) {
  Set<SettingType::kChannel>(*setup, Cardyx::kSettingPressureChannel, 0);
  ASSERT_TRUE(setup->Commit());
  EXPECT_FALSE(Done());
  EXPECT_EQ(host.recorder.Summary(), "34{1} 37");  // nothing from model 4
  EXPECT_FALSE(sampling->HasSnapshot());
}

TEST_F(StepModelsTest, NoReactionWhileTheHostLoadsItsSettings) {
  MarkSamplingDone();
  host.loading = true;
  Set<SettingType::kChannel>(*setup, Cardyx::kSettingVolumeChannel, 1);
  ASSERT_TRUE(setup->Commit());
  EXPECT_TRUE(Done());
  EXPECT_EQ(host.recorder.Summary(), "34{2} 37");
  host.loading = false;
}

TEST_F(StepModelsTest, SnapshotDoesNotReactToObservedChanges) {
  MarkSamplingDone();
  // An edit of model 4 is open: the user unticked the step; the snapshot holds "done".
  Set<SettingType::kBool>(*sampling, Cardyx::kSettingSamplingDone, false);
  ASSERT_TRUE(sampling->HasSnapshot());
  // A channel change reaches model 4, which commits its open edit against the untouched
  // snapshot: the change of 14 is reported, once.
  Set<SettingType::kChannel>(*setup, Cardyx::kSettingVolumeChannel, 1);
  ASSERT_TRUE(setup->Commit());
  EXPECT_EQ(host.recorder.SummaryWithModels(), "1:34{2} 4:34{14} 4:37 1:37");
  EXPECT_EQ(host.modifiedCalls, 2);  // model 4 and model 1, nothing from the snapshot
}

TEST_F(StepModelsTest, CopiesNeitherReactNorCommitAndRevertToTheirOwnSnapshot) {
  MarkSamplingDone();
  // A dialog's copy of model 4, edited: its snapshot holds "done".
  std::shared_ptr<ModelBaseNoTpl> copy = Cardyx::CopyModel(*sampling);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->IsDetached());
  Set<SettingType::kBool>(*copy, Cardyx::kSettingSamplingDone, false);
  // The document's own model is unticked and committed quietly beforehand so that only a copy
  // could react below.
  Set<SettingType::kBool>(*sampling, Cardyx::kSettingSamplingDone, false);
  ASSERT_TRUE(sampling->Commit());
  host.recorder.Clear();
  host.modifiedCalls = 0;

  Set<SettingType::kChannel>(*setup, Cardyx::kSettingVolumeChannel, 1);
  ASSERT_TRUE(setup->Commit());
  EXPECT_EQ(host.recorder.Summary(), "34{2} 37");
  EXPECT_EQ(host.modifiedCalls, 1);
  EXPECT_TRUE(copy->HasSnapshot());  // the copy's edit is still open
  copy->Revert();
  EXPECT_TRUE(*copy->GetBoolSetting(Cardyx::kSettingSamplingDone));
  // A copy never commits: its commit drops its snapshot and marks nothing.
  Set<SettingType::kBool>(*copy, Cardyx::kSettingSamplingDone, false);
  EXPECT_FALSE(copy->Commit());
  EXPECT_FALSE(copy->HasSnapshot());
  EXPECT_EQ(host.modifiedCalls, 1);
}

TEST_F(StepModelsTest, AnalysisStepAlwaysEndsWithDisabled) {
  ModelBaseNoTpl& m = *host.GetModel(Cardyx::kModelAnalysisStep);
  Set<SettingType::kInt>(m, Cardyx::kSettingAnalysisType, 1);
  ASSERT_TRUE(m.Commit());
  EXPECT_EQ(host.recorder.Summary(), "34{20} 37");
  EXPECT_EQ(Cardyx::GetAnalysisType(m), 1);
}

TEST_F(StepModelsTest, RecordsByteForByteAndShortReads) {
  ModelBaseNoTpl& workflowView = *host.GetModel(Cardyx::kModelWorkflowView);
  EXPECT_EQ(document_test::SettingsRecord(workflowView), Bytes({1, 0, 0, 0, 1}));
  EXPECT_EQ(document_test::SettingsRecord(*sampling), Bytes({0}));
  ModelBaseNoTpl& analysis = *host.GetModel(Cardyx::kModelAnalysisStep);
  EXPECT_EQ(document_test::SettingsRecord(analysis), Bytes({0, 0, 0, 0}));
  for (ModelBaseNoTpl* m : {&workflowView, sampling.get(), &analysis})
    EXPECT_TRUE(document_test::StateRecord(*m).empty());

  ASSERT_TRUE(document_test::LoadSettingsRecord(workflowView, {7, 0, 0, 0, 2}, 22));
  EXPECT_EQ(*workflowView.GetIntSetting(Cardyx::kSettingWorkflowStep), 7);
  EXPECT_TRUE(*workflowView.GetBoolSetting(Cardyx::kSettingAutoTile));  // any non-zero byte
  EXPECT_FALSE(document_test::LoadSettingsRecord(workflowView, {7, 0, 0}, 22));

  ASSERT_TRUE(document_test::LoadSettingsRecord(analysis, {1, 0, 0, 0}, 22));
  EXPECT_FALSE(document_test::LoadSettingsRecord(analysis, {1, 0}, 22));
  EXPECT_EQ(Cardyx::GetAnalysisType(analysis), 0);  // a short read leaves 0

  EXPECT_FALSE(document_test::LoadSettingsRecord(*sampling, {}, 22));
}

}  // namespace
