// The results model's settings reader over live models: typed reads by model and setting id,
// and a committed change seen by the results model at its next read.
#include "document/model_settings_reader.h"

#include <gtest/gtest.h>

#include "analysis/cardyx_data.h"
#include "analysis/tests/results_fixture.h"
#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::SettingType;
using document_test::Set;
using document_test::TestModelHost;

class ModelSettingsReaderTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  TestModelHost host;
  Cardyx::ModelSettingsReader reader{host};
};

TEST_F(ModelSettingsReaderTest, ReadsTheLiveMembers) {
  ModelBaseNoTpl& setup = *host.GetModel(Cardyx::kModelSetup);
  EXPECT_EQ(reader.GetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 5),
            Cardyx::NoChannel);
  Set<SettingType::kChannel>(setup, Cardyx::kSettingPressureChannel, 2);
  EXPECT_EQ(reader.GetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel), 2);
  EXPECT_EQ(reader.GetInt(Cardyx::kModelSetup, Cardyx::kSettingCatheterPreset), 7);
  EXPECT_TRUE(reader.GetBool(Cardyx::kModelSetup, Cardyx::kSettingGuidedWorkflow));
  // Missing model, unbound id, other type: the caller's default.
  EXPECT_EQ(reader.GetInt(2, 3, -9), -9);
  EXPECT_EQ(reader.GetInt(Cardyx::kModelSetup, Cardyx::kSettingMinPeakHeight, -9), -9);
  EXPECT_TRUE(reader.GetBool(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, true));
  EXPECT_TRUE(reader.GetIndexSet(Cardyx::kModelLoopView, Cardyx::kSettingExcludedLoops).empty());
  Set<SettingType::kIndexSet>(*host.GetModel(Cardyx::kModelLoopView), Cardyx::kSettingExcludedLoops,
                              Cardyx::IndexSet{4, 2});
  EXPECT_EQ(reader.GetIndexSet(Cardyx::kModelLoopView, Cardyx::kSettingExcludedLoops),
            (std::set<std::int32_t>{2, 4}));
}

TEST_F(ModelSettingsReaderTest, ResultsModelUsesTheTangentEspvrOnceItIsCommitted) {
  results_test::FakeResultsHost results;
  Cardyx::CardyxData data(&results, &reader);
  data.RegisterInternalChannels();
  ModelBaseNoTpl& setup = *host.GetModel(Cardyx::kModelSetup);
  Set<SettingType::kChannel>(setup, Cardyx::kSettingPressureChannel, 0);
  Set<SettingType::kChannel>(setup, Cardyx::kSettingVolumeChannel, 1);
  ASSERT_TRUE(setup.Commit());

  // A synthetic analysis: three loops in one record.
  const std::int32_t loopType = results.types.at(u"cardyx");
  std::int32_t tick = 0;
  for (const results_test::LoopSpec& s :
       {results_test::LoopSpec{120, 5, 50, 80}, {130, 6, 60, 100}, {140, 7, 70, 120}}) {
    results.AddEvent(loopType, 0, results_test::MakeLoop(tick, s));
    tick += 100;
  }
  results.AddEvent(loopType, 0, results_test::ClosingEvent(tick));
  data.BeginAnalysis();
  ASSERT_TRUE(data.StartLoopEventReader(data.First().LoopType(), 0, 0));
  EXPECT_EQ(data.ReadNewLoopEvents(0x7FFFFFFF), 4);
  data.ReleaseLoopEventReader();

  // In the workflow, the tangent ESPVR belongs to the occlusion analysis of the analysis step.
  ModelBaseNoTpl& loopView = *host.GetModel(Cardyx::kModelLoopView);
  Set<SettingType::kInt>(loopView, Cardyx::kSettingEspvrType, Cardyx::kEspvrTangent);
  ASSERT_TRUE(loopView.Commit());
  EXPECT_FALSE(data.IsTangentEspvrActive());
  ModelBaseNoTpl& workflowView = *host.GetModel(Cardyx::kModelWorkflowView);
  Set<SettingType::kInt>(workflowView, Cardyx::kSettingWorkflowStep, Cardyx::kAnalysisStep);
  ASSERT_TRUE(workflowView.Commit());
  ModelBaseNoTpl& analysisStep = *host.GetModel(Cardyx::kModelAnalysisStep);
  Set<SettingType::kInt>(analysisStep, Cardyx::kSettingAnalysisType, 1);
  ASSERT_TRUE(analysisStep.Commit());
  EXPECT_TRUE(data.IsTangentEspvrActive());

  // Outside the workflow only the loop view's choice counts.
  Set<SettingType::kBool>(setup, Cardyx::kSettingGuidedWorkflow, false);
  ASSERT_TRUE(setup.Commit());
  Set<SettingType::kInt>(analysisStep, Cardyx::kSettingAnalysisType, 0);
  ASSERT_TRUE(analysisStep.Commit());
  EXPECT_TRUE(data.IsTangentEspvrActive());
  Set<SettingType::kInt>(loopView, Cardyx::kSettingEspvrType, Cardyx::kEspvrLinear);
  ASSERT_TRUE(loopView.Commit());
  EXPECT_FALSE(data.IsTangentEspvrActive());

  // The EDPVR type decides how many loops the regressions need: three for the exponential
  // default, two for the linear one.
  EXPECT_TRUE(data.HasEnoughLoopsForRegressions());
  data.SetLoopState(0, 1);  // excluded
  EXPECT_FALSE(data.HasEnoughLoopsForRegressions());
  Set<SettingType::kInt>(loopView, Cardyx::kSettingEdpvrType, Cardyx::kEdpvrLinear);
  ASSERT_TRUE(loopView.Commit());
  EXPECT_TRUE(data.HasEnoughLoopsForRegressions());
}

}  // namespace
