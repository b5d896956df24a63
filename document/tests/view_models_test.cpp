// Models 8, 12 and 13: defaults, records byte for byte, older versions, round trips and the
// refusal of an excluded-loop record whose count the bytes cannot hold.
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

// GoogleTest builds a new fixture for each test, so settings changed in one test start from the
// defaults again in the next.
class ViewModelsTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  // Dereferences the result of GetModel without checking it, so pass only ids that the test host
  // has a model for.
  ModelBaseNoTpl& Model(int id) { return *host.GetModel(id); }
  TestModelHost host;
};

TEST_F(ViewModelsTest, DefaultRecords) {
  // Two flag bytes (ESPVR shown, EDPVR shown) come first, then three little-endian 32-bit values:
  // ESPVR type at byte 2, EDPVR type at byte 6 and end-systolic points at byte 10. By default both
  // curves are shown and the EDPVR type is 1.
  EXPECT_EQ(document_test::SettingsRecord(Model(Cardyx::kModelLoopView)),
            Bytes({1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // The state record of the loop view is a 32-bit count followed by that many 32-bit indices, so
  // an empty set is just a zero count.
  EXPECT_EQ(document_test::StateRecord(Model(Cardyx::kModelLoopView)), Bytes({0, 0, 0, 0}));
  Bytes table = {1, 0};
  // One flag byte for each of the parameters 1 to 31 follows the summary flag and the option 57
  // flag, which makes 33 bytes in all.
  table.insert(table.end(), 31, 1);
  EXPECT_EQ(document_test::SettingsRecord(Model(Cardyx::kModelHemoTable)), table);
  EXPECT_EQ(document_test::SettingsRecord(Model(Cardyx::kModelTau)), Bytes({0, 0, 0, 0}));
  const Cardyx::IntSet* columns = Model(Cardyx::kModelHemoTable).GetIntSetSetting(55);
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->size(), 32u);  // 0 and the 31 parameters
  EXPECT_TRUE(Cardyx::GetTableSummaryShown(Model(Cardyx::kModelHemoTable)));
}

TEST_F(ViewModelsTest, ModelsOfTheViewsAlwaysApply) {
  for (int id : {Cardyx::kModelLoopView, Cardyx::kModelWorkflowView, Cardyx::kModelHemoTable,
                 Cardyx::kModelTau}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Model(id).GetStatus().failed);
  }
  Set<SettingType::kInt>(Model(Cardyx::kModelTau), Cardyx::kSettingTauModel, 2);
  ASSERT_TRUE(Model(Cardyx::kModelTau).Commit());
  // The summary is compared as a whole string, so an additional entry or a different order fails
  // the test too.
  EXPECT_EQ(host.recorder.Summary(), "34{62} 36");
}

TEST_F(ViewModelsTest, LoopViewRecordsRoundTrip) {
  ModelBaseNoTpl& m = Model(Cardyx::kModelLoopView);
  using T = SettingType;
  Set<T::kBool>(m, Cardyx::kSettingEspvrShown, false);
  Set<T::kInt>(m, Cardyx::kSettingEspvrType, Cardyx::kEspvrTangent);
  Set<T::kInt>(m, Cardyx::kSettingEdpvrType, Cardyx::kEdpvrLinear);
  Set<T::kInt>(m, Cardyx::kSettingEndSystolicPoints, 1);
  // The excluded loops belong to the state record, which is why none of these three indices shows
  // up in the 14 settings bytes checked next.
  Set<T::kIndexSet>(m, Cardyx::kSettingExcludedLoops, Cardyx::IndexSet{12, 3, 40});
  EXPECT_EQ(document_test::SettingsRecord(m), Bytes({0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

  std::shared_ptr<ModelBaseNoTpl> copy = Cardyx::CopyModel(m);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(Cardyx::DiffModelSettings(*copy, m).Empty());

  // Any order of the indices reads back as the same set; a repeated index is kept once.
  ASSERT_TRUE(document_test::LoadStateRecord(
      *copy, {4, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0}, 12));
  // The 20 bytes hold the count 4 and then 40, 3, 12 and 3, so four stored indices become a set of
  // three.
  EXPECT_EQ(*copy->GetIndexSetSetting(Cardyx::kSettingExcludedLoops),
            (Cardyx::IndexSet{3, 12, 40}));
}

TEST_F(ViewModelsTest, LoopViewEndSystolicPointsOnlyFromVersion20) {
  ModelBaseNoTpl& m = Model(Cardyx::kModelLoopView);
  // 1 differs from the default 0, so the check after the load can tell a kept value from one that
  // was reset.
  Set<SettingType::kInt>(m, Cardyx::kSettingEndSystolicPoints, 1);
  // Ten bytes are the two flags and the two curve types, a complete record for version 19. The
  // end-systolic points are not in it and keep their value.
  ASSERT_TRUE(document_test::LoadSettingsRecord(m, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 19));
  EXPECT_EQ(*m.GetIntSetting(Cardyx::kSettingEndSystolicPoints), 1);
  EXPECT_EQ(*m.GetIntSetting(Cardyx::kSettingEspvrType), 2);
  EXPECT_FALSE(*m.GetBoolSetting(Cardyx::kSettingEdpvrShown));
  // From version 20 the record needs four more bytes, 14 in all, so the same ten bytes are
  // refused.
  EXPECT_FALSE(document_test::LoadSettingsRecord(m, {1, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 20));
}

TEST_F(ViewModelsTest, LoopViewRefusesCountsTheBytesCannotHold) {
  ModelBaseNoTpl& m = Model(Cardyx::kModelLoopView);
  // A known set goes in first, so that a refused record can be shown to leave the model as it was.
  Set<SettingType::kIndexSet>(m, Cardyx::kSettingExcludedLoops, Cardyx::IndexSet{5});
  struct Case {
    const char* name;
    Bytes record;
  };
  // The first count times four bytes is 8589934588, which does not fit in 32 bits, so a size check
  // made in 32-bit arithmetic would miss it. The third record would need 4 + 2 * 4 = 12 bytes and
  // has 8.
  const Case cases[] = {
      {"2^31 - 1 indices in 8 bytes", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
      {"one index short", {2, 0, 0, 0, 1, 0, 0, 0}},
      {"no count", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(document_test::LoadStateRecord(m, c.record, 12));
    EXPECT_EQ(*m.GetIndexSetSetting(Cardyx::kSettingExcludedLoops), Cardyx::IndexSet{5});
  }
}

TEST_F(ViewModelsTest, HemoTableColumnsByVersion) {
  ModelBaseNoTpl& m = Model(Cardyx::kModelHemoTable);
  // Hide 30 and 31 first; a version-19 record of all ones leaves them hidden.
  Cardyx::IntSet columns = *m.GetIntSetSetting(Cardyx::kSettingTableColumns);
  columns.erase(30);
  columns.erase(31);
  Cardyx::SetTableColumnsSetting(m, columns);
  // The version 19 record has 31 bytes: the summary flag 0, the option 57 flag 1 and 29 flags for
  // parameters 1 to 29.
  Bytes v19 = {0, 1};
  v19.insert(v19.end(), 29, 1);
  // Parameter p has its flag at index 2 + (p - 1), so parameter 5 is at index 6.
  v19[2 + 4] = 0;  // parameter 5 hidden
  ASSERT_TRUE(document_test::LoadSettingsRecord(m, v19, 19));
  const Cardyx::IntSet& loaded = *m.GetIntSetSetting(Cardyx::kSettingTableColumns);
  EXPECT_FALSE(loaded.count(5));
  EXPECT_FALSE(loaded.count(30));
  EXPECT_FALSE(loaded.count(31));
  EXPECT_TRUE(loaded.count(0));  // column 0 is not stored
  EXPECT_FALSE(Cardyx::GetTableSummaryShown(m));
  EXPECT_TRUE(*m.GetBoolSetting(Cardyx::kSettingTableOption57));

  // The two bytes appended here land at indices 31 and 32, the flags of parameters 30 and 31.
  Bytes v20 = v19;
  v20.push_back(1);
  v20.push_back(2);  // any non-zero byte shows the column
  ASSERT_TRUE(document_test::LoadSettingsRecord(m, v20, 20));
  EXPECT_TRUE(m.GetIntSetSetting(Cardyx::kSettingTableColumns)->count(30));
  EXPECT_TRUE(m.GetIntSetSetting(Cardyx::kSettingTableColumns)->count(31));

  // A short record: the flags not read count as 0 and are erased; the loader answers false.
  Bytes cut(v20.begin(), v20.begin() + 2 + 10);
  // The 12 bytes end with the flag of column 10 at index 11, so column 11 is the first without a
  // flag. Unlike a refused loop view state record, this failed load does change the model.
  EXPECT_FALSE(document_test::LoadSettingsRecord(m, cut, 20));
  EXPECT_TRUE(m.GetIntSetSetting(Cardyx::kSettingTableColumns)->count(10));
  EXPECT_FALSE(m.GetIntSetSetting(Cardyx::kSettingTableColumns)->count(11));
  EXPECT_FALSE(m.GetIntSetSetting(Cardyx::kSettingTableColumns)->count(31));
}

TEST_F(ViewModelsTest, EveryModelRoundTripsThroughItsTwoRecords) {
  using T = SettingType;
  Set<T::kIntSet>(Model(Cardyx::kModelHemoTable), Cardyx::kSettingTableColumns,
                  Cardyx::IntSet{0, 2, 31});
  Set<T::kBool>(Model(Cardyx::kModelHemoTable), Cardyx::kSettingTableOption57, true);
  Set<T::kInt>(Model(Cardyx::kModelTau), Cardyx::kSettingTauModel, 3);
  Set<T::kInt>(Model(Cardyx::kModelWorkflowView), Cardyx::kSettingWorkflowStep, 9);
  Set<T::kBool>(Model(Cardyx::kModelWorkflowView), Cardyx::kSettingAutoTile, false);
  Set<T::kInt>(Model(Cardyx::kModelAnalysisStep), Cardyx::kSettingAnalysisType, 1);
  Set<T::kBool>(Model(Cardyx::kModelSamplingStep), Cardyx::kSettingSamplingDone, true);
  Set<T::kIndexSet>(Model(Cardyx::kModelLoopView), Cardyx::kSettingExcludedLoops,
                    Cardyx::IndexSet{7, 1});
  for (int id : {1, 4, 7, 8, 9, 12, 13}) {
    SCOPED_TRACE(id);
    ModelBaseNoTpl& m = Model(id);
    // The new model has none of the values set above, so a field lost in writing or reading shows
    // up as a differing id.
    std::shared_ptr<ModelBaseNoTpl> fresh = Cardyx::CreateDetachedModel(id, host);
    // Settings and state records carry separate version numbers, here 22 and 12.
    ASSERT_TRUE(document_test::LoadSettingsRecord(*fresh, document_test::SettingsRecord(m), 22));
    ASSERT_TRUE(document_test::LoadStateRecord(*fresh, document_test::StateRecord(m), 12));
    EXPECT_EQ(document_test::IdsText(Cardyx::DiffModelSettings(*fresh, m)), "{}");
  }
}

}  // namespace
