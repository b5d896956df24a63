// The guided workflow's fixed rules: the step tables against the published tables, the tiles per
// step, the command gate, the hidden parameters and the catheter presets.
#include "document/workflow_definitions.h"

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/setting_ids.h"
#include "document/tests/test_model_host.h"
#include "foundation/branded_string.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace workflow_definitions_test {

namespace {

using Cardyx::WorkflowStepInfo;

// One expected table row. The title is held both as id and as text, so a correct id that loads the
// wrong string is caught as well.
struct ExpectedRow {
  int titleId;
  const char16_t* title;
  int step, model;
  const char16_t* topic;
};

// The tables as the workflow's documentation gives them, kind by kind.
const std::vector<std::vector<ExpectedRow>> kExpected = {
    // kind 0 and any other: the default row
    {{430, u"Setup Cardyx", 1, 1, u"pv_workflows"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_small"},
     {431, u"Pressure calibration", 2, 2, u"pv_pressure_calibration_small"},
     {432, u"Conductance calibration", 3, 3, u"pv_conductance_calibration_small"},
     {434, u"Sampling", 4, 4, u"pv_sampling_small"},
     {435, u"Cuvette calibration", 5, 5, u"pv_cuvette_calibration_small"},
     {436, u"Saline calibration", 6, 6, u"pv_saline_calibration_small"},
     {437, u"Alpha calibration", 8, 10, u"pv_alpha_calibration_small"},
     {438, u"Analyze", 7, 7, u"pv_analyze_small"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_large"},
     {431, u"Pressure calibration", 2, 2, u"pv_pressure_calibration_large"},
     {439, u"Volume calibration", 9, 11, u"pv_volume_calibration_large"},
     {434, u"Sampling", 4, 4, u"pv_sampling_large"},
     {436, u"Saline calibration", 6, 6, u"pv_saline_calibration_large"},
     {437, u"Alpha calibration", 8, 10, u"pv_alpha_calibration_large"},
     {438, u"Analyze", 7, 7, u"pv_analyze_large"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_echo"},
     {431, u"Pressure calibration", 2, 2, u"pv_pressure_calibration_echo"},
     {439, u"Volume calibration", 10, 14, u"pv_volume_calibration_echo"},
     {434, u"Sampling", 4, 4, u"pv_sampling_echo"},
     {438, u"Analyze", 7, 7, u"pv_analyze_echo"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_twyn_admittance"},
     {433, u"Twyn channel calibration", 11, 17, u"pv_orvu_calibration_twyn"},
     {434, u"Sampling", 4, 4, u"pv_sampling_echo"},
     {438, u"Analyze", 7, 7, u"pv_analyze_echo"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_twyn_conductance_small"},
     {433, u"Twyn channel calibration", 12, 18, u"pv_orvu_conductance_calibration_twyn"},
     {434, u"Sampling", 4, 4, u"pv_sampling_small"},
     {435, u"Cuvette calibration", 5, 5, u"pv_cuvette_calibration_small"},
     {436, u"Saline calibration", 6, 6, u"pv_saline_calibration_small"},
     {437, u"Alpha calibration", 8, 10, u"pv_alpha_calibration_small"},
     {438, u"Analyze", 7, 7, u"pv_analyze_small"}},
    {{430, u"Setup Cardyx", 1, 1, u"pv_setup_cardyx_twyn_conductance_large"},
     {433, u"Twyn channel calibration", 12, 18, u"pv_orvu_conductance_calibration_twyn"},
     {482, u"Rho calibration", 13, 19, u"pv_rho_large"},
     {434, u"Sampling", 4, 4, u"pv_sampling_large"},
     {436, u"Saline calibration", 6, 6, u"pv_saline_calibration_large"},
     {437, u"Alpha calibration", 8, 10, u"pv_alpha_calibration_large"},
     {438, u"Analyze", 7, 7, u"pv_analyze_large"}},
};

TEST(WorkflowTablesTest, EveryRowMatchesTheTablesFieldByField) {
  for (int kind = 0; kind <= 6; ++kind) {
    // The kind is used directly as the index, so kExpected must keep one entry for each of the
    // kinds 0 to 6, in that order.
    const auto& rows = kExpected[static_cast<size_t>(kind)];
    EXPECT_EQ(Cardyx::GetWorkflowStepCount(kind), static_cast<int>(rows.size())) << kind;
    for (size_t i = 0; i < rows.size(); ++i) {
      const WorkflowStepInfo* row = Cardyx::GetWorkflowStep(kind, static_cast<int>(i));
      // ASSERT rather than EXPECT, because the checks below dereference the row.
      ASSERT_NE(row, nullptr) << kind << "/" << i;
      const ExpectedRow& e = rows[i];
      EXPECT_EQ(row->titleId, e.titleId) << kind << "/" << i;
      // The copy into a u16string is made while the temporary returned by LoadBrandedString is
      // still alive. A view kept beyond this statement could point to text that is gone.
      EXPECT_EQ(std::u16string(LoadBrandedString(nullptr, row->titleId, true).View()), e.title);
      EXPECT_EQ(row->stepId, e.step) << kind << "/" << i;
      EXPECT_EQ(row->modelId, e.model) << kind << "/" << i;
      EXPECT_EQ(row->reserved, 0);
      // Wrapping the topic in a string compares the characters. Two bare pointers would be
      // compared by address.
      EXPECT_EQ(std::u16string(row->helpTopic), e.topic) << kind << "/" << i;
    }
    // One past the last row and -1 are the nearest indices outside the table, and both must give
    // null instead of a neighbouring table's row.
    EXPECT_EQ(Cardyx::GetWorkflowStep(kind, static_cast<int>(rows.size())), nullptr);
    EXPECT_EQ(Cardyx::GetWorkflowStep(kind, -1), nullptr);
    // The analysis step is always last; in kinds 1, 2, 5 and 6 alpha comes right before it.
    EXPECT_EQ(rows.back().step, kind == 0 ? 1 : 7);
    if (kind == 1 || kind == 2 || kind == 5 || kind == 6) {
      // Kind 1 has 8 rows, so this is index 6, the alpha row with step id 8. Kinds 3 and 4 have no
      // alpha row and are left out.
      EXPECT_EQ(rows[rows.size() - 2].step, 8);
    }
  }
}

TEST(WorkflowTablesTest, LookupsByIndexAndByStepId) {
  const WorkflowStepInfo* defaultRow = Cardyx::GetWorkflowStep(0, 0);
  ASSERT_NE(defaultRow, nullptr);
  // The row index is counted from 0: kind 1 has 8 rows, kind 4 has 4 and kind 0 has 1, so each of
  // these three lookups is one past the end.
  EXPECT_EQ(Cardyx::GetWorkflowStep(1, 8), nullptr);
  EXPECT_EQ(Cardyx::GetWorkflowStep(4, 4), nullptr);
  EXPECT_EQ(Cardyx::GetWorkflowStep(0, 1), nullptr);
  // Pointers are compared, so an unknown kind must return the very row of kind 0 and not an equal
  // copy.
  EXPECT_EQ(Cardyx::GetWorkflowStep(9, 0), defaultRow);
  EXPECT_EQ(Cardyx::GetWorkflowStep(-3, 0), defaultRow);
  EXPECT_EQ(Cardyx::GetWorkflowStepCount(9), 1);

  EXPECT_EQ(Cardyx::FindWorkflowStepById(3, 9), nullptr);  // echo calibrates volume in step 10
  // A step id is not a position: step 13 of kind 6 is its third row, index 2.
  const WorkflowStepInfo* rho = Cardyx::FindWorkflowStepById(6, 13);
  ASSERT_NE(rho, nullptr);
  EXPECT_EQ(rho, Cardyx::GetWorkflowStep(6, 2));
  EXPECT_EQ(std::u16string(rho->helpTopic), u"pv_rho_large");
  EXPECT_EQ(Cardyx::FindWorkflowStepById(0, 1), defaultRow);
  // An unknown step gives null even for kind 0. The lookup does not fall back to the default row,
  // unlike an unknown kind.
  EXPECT_EQ(Cardyx::FindWorkflowStepById(0, 2), nullptr);
  EXPECT_EQ(Cardyx::FindWorkflowStepById(7, 1), defaultRow);
}

// Rules that read the models: a host with the models, and the id registry of a stand-in host.
class WorkflowRulesTest : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;  // first in, last out
  document_test::TestModelHost host;

  // Writes straight into the settings of three models without a Commit, so the rules under test
  // must read the current values. All four values are set on each call, and nothing is carried
  // over from the previous case.
  void SetWorkflow(bool on, int kind, int step, int analysisType) {
    *host.GetModel(Cardyx::kModelSetup)->GetBoolSetting(Cardyx::kSettingGuidedWorkflow) = on;
    *host.GetModel(Cardyx::kModelSetup)->GetIntSetting(Cardyx::kSettingWorkflowKind) = kind;
    *host.GetModel(Cardyx::kModelWorkflowView)->GetIntSetting(Cardyx::kSettingWorkflowStep) = step;
    *host.GetModel(Cardyx::kModelAnalysisStep)->GetIntSetting(Cardyx::kSettingAnalysisType) =
        analysisType;
  }
  // The ids come from the registry at run time, so the tests ask for them instead of writing
  // numbers. The cast matches the signed type id of a tile.
  static std::int32_t Doc(WORD n) { return static_cast<std::int32_t>(GetCardyxId(n)); }
  static std::int32_t Trell() {
    return static_cast<std::int32_t>(RunTimeIdOf<KivRunTimeIdGUID, 2>());
  }
};

// Turns a layout into text, so that a failed comparison prints both lists. A tile with type id 7
// over the upper half reads "[7 0,0,100,50]", and an empty list gives an empty string.
std::string Tiles(const std::vector<Cardyx::ViewTile>& tiles) {
  std::string s;
  for (const Cardyx::ViewTile& t : tiles)
    for (const std::string& part : std::initializer_list<std::string>{
             "[", std::to_string(t.typeId), " ", std::to_string(t.left), ",",
             std::to_string(t.top), ",", std::to_string(t.right), ",", std::to_string(t.bottom),
             "]"})
      s += part;
  return s;
}

TEST_F(WorkflowRulesTest, TilesPerStepAndAnalysisType) {
  using Tile = Cardyx::ViewTile;
  const std::int32_t trell = Trell(), loop = Doc(4);
  // Checks that both ways of asking for this id agree. If they did not, each layout below that
  // contains it would be in doubt, so the test stops here.
  ASSERT_EQ(GetHostEventId2(), static_cast<DWORD>(trell));
  struct Case {
    int step, type;
    std::vector<Tile> tiles;
  };
  // The edges are percentages of the client area in the order left, top, right, bottom. In step 7
  // the analysis type picks the layout: 0 gives the table, 1 gives three plots and 2 gives
  // nothing. Step 8 is tried with type 1 and still gets the table layout. The three plots split
  // the width at 33 and 66, so the last one takes the remaining 34 percent.
  const std::vector<Case> cases = {
      {5, 0, {{Doc(11), 0, 0, 100, 50}, {trell, 0, 50, 100, 100}}},
      {6, 0, {{Doc(8), 0, 0, 50, 60}, {loop, 50, 0, 100, 60}, {trell, 0, 60, 100, 100}}},
      {7, 1,
       {{Doc(5), 0, 0, 33, 50},
        {Doc(9), 33, 0, 66, 50},
        {Doc(10), 66, 0, 100, 50},
        {loop, 0, 50, 40, 100},
        {trell, 40, 50, 100, 100}}},
      {7, 0, {{Doc(2), 0, 0, 100, 50}, {loop, 0, 50, 40, 100}, {trell, 40, 50, 100, 100}}},
      {8, 1, {{Doc(2), 0, 0, 100, 50}, {loop, 0, 50, 40, 100}, {trell, 40, 50, 100, 100}}},
      {7, 2, {}},
      {4, 0, {}},
      {1, 1, {}},
  };
  for (const Case& c : cases) {
    SetWorkflow(true, 1, c.step, c.type);
    std::vector<Tile> tiles{{1, 2, 3, 4, 5}};  // cleared first
    Cardyx::GetAutoTileLayout(host, tiles);
    EXPECT_EQ(Tiles(tiles), Tiles(c.tiles)) << "step " << c.step << " type " << c.type;
  }
  // Step 7 with type 0 gave three tiles above. With the workflow off the same values must give
  // none, and the tile already in the list must go.
  SetWorkflow(false, 1, 7, 0);
  std::vector<Tile> tiles{{1, 2, 3, 4, 5}};
  Cardyx::GetAutoTileLayout(host, tiles);
  EXPECT_TRUE(tiles.empty());
}

TEST_F(WorkflowRulesTest, SalineTilesOnAThousandBySevenHundredClient) {
  SetWorkflow(true, 1, 6, 0);
  std::vector<Cardyx::ViewTile> tiles;
  Cardyx::GetAutoTileLayout(host, tiles);
  // Stops the test on a wrong count, because the loop below indexes three tiles.
  ASSERT_EQ(tiles.size(), 3u);
  // 50 % of 1000 is 500 and 60 % of 700 is 420. The lower tile starts at the same 420 where the
  // upper two end, so there is neither a gap nor an overlap.
  const RECT expected[] = {{0, 0, 500, 420}, {500, 0, 1000, 420}, {0, 420, 1000, 700}};
  for (size_t i = 0; i < 3; ++i) {
    const RECT r = Cardyx::TileRectangle(tiles[i], 1000, 700);
    EXPECT_EQ(r.left, expected[i].left) << i;
    EXPECT_EQ(r.top, expected[i].top) << i;
    EXPECT_EQ(r.right, expected[i].right) << i;
    EXPECT_EQ(r.bottom, expected[i].bottom) << i;
  }
  // Integer arithmetic: 33 % of 1001 is 330 (330.33 truncated).
  EXPECT_EQ(Cardyx::TileRectangle({0, 0, 0, 33, 50}, 1001, 3).right, 330);
}

TEST_F(WorkflowRulesTest, CommandGateByStep) {
  // Expected: the steps (and analysis types) in which each command is allowed.
  struct Row {
    WORD command;
    // steps 1, 5, 6, 7 (t = 0), 7 (t = 1), 8
    bool allowed[6];
  };
  const Row rows[] = {
      {14, {false, false, false, true, true, true}},   // Hemodynamics Table
      {21, {false, false, true, true, true, true}},    // Analyze
      {22, {false, true, true, false, true, false}},   // plots submenu
      {23, {false, false, false, true, true, false}},  // PRSW plot
      {24, {false, false, false, true, true, false}},  // dP/dt max versus EDV
      {25, {false, false, false, true, true, false}},  // PVA versus EDV
      {26, {false, false, false, true, true, false}},  // PVA versus ESP
      {27, {false, false, true, false, false, false}},  // saline view
      {28, {false, true, false, false, false, false}},  // cuvette view
      {13, {true, true, true, true, true, true}},      // Settings: any other command
      {15, {true, true, true, true, true, true}},      // Loop View
  };
  // Read together with the types below: column i of a row is the state steps[i] with types[i].
  // Step 7 appears twice, because the analysis type changes the answer for commands such as 22.
  const int steps[6] = {1, 5, 6, 7, 7, 8};
  const int types[6] = {0, 0, 0, 0, 1, 0};
  for (const Row& row : rows) {
    for (int i = 0; i < 6; ++i) {
      // Kind 2 has no step 5 in its table, yet the cuvette view must be allowed there. The gate
      // goes by the stored step and does not ask whether the kind contains it.
      SetWorkflow(true, 2, steps[i], types[i]);
      EXPECT_EQ(Cardyx::IsCommandAllowedInStep(host, Doc(row.command)), row.allowed[i])
          << "command " << row.command << " step " << steps[i] << " type " << types[i];
    }
    // With the workflow off no step blocks anything. Command 28, refused above in step 7, is
    // allowed here.
    for (int step : {1, 5, 6, 7, 8}) {
      SetWorkflow(false, 2, step, 0);
      EXPECT_TRUE(Cardyx::IsCommandAllowedInStep(host, Doc(row.command))) << row.command;
    }
  }
}

TEST_F(WorkflowRulesTest, ExcludedParametersOnlyForTheBaselineAnalysisWithTheWorkflowOn) {
  // The 99 stands for an old entry and shows that the list is replaced and not appended to.
  std::vector<std::int32_t> hidden{99};
  SetWorkflow(true, 1, 7, 0);
  Cardyx::GetExcludedParameters(host, hidden);
  EXPECT_EQ(hidden, (std::vector<std::int32_t>{26, 27, 28}));
  SetWorkflow(true, 1, 7, 1);
  // The list still holds 26, 27 and 28 from the call before, so an empty result proves that it is
  // cleared even when nothing is hidden.
  Cardyx::GetExcludedParameters(host, hidden);
  EXPECT_TRUE(hidden.empty());
  SetWorkflow(false, 1, 7, 0);
  // Filled again, since an already empty list would pass without being touched.
  hidden = {99};
  Cardyx::GetExcludedParameters(host, hidden);
  EXPECT_TRUE(hidden.empty());
}

TEST_F(WorkflowRulesTest, KindAndHelpTopicOfTheCurrentStep) {
  SetWorkflow(true, 0, 1, 0);  // a new document: workflow on, no kind chosen
  EXPECT_FALSE(Cardyx::IsWorkflowOff(host));
  EXPECT_EQ(std::u16string(Cardyx::GetCurrentStepHelpTopic(host)), u"pv_workflows");
  // Step 11 is the second row of kind 4, so the topic comes from that kind's table.
  SetWorkflow(true, 4, 11, 0);
  EXPECT_EQ(std::u16string(Cardyx::GetCurrentStepHelpTopic(host)), u"pv_orvu_calibration_twyn");
  // Step 9 belongs to kind 2, while kind 3 calibrates volume in step 10. The failed lookup ends in
  // the default topic and not in a null pointer, which the string constructor could not take.
  SetWorkflow(true, 3, 9, 0);  // not a step of the echo kind
  EXPECT_EQ(std::u16string(Cardyx::GetCurrentStepHelpTopic(host)), u"pv_workflows");
  SetWorkflow(true, 9, 1, 0);  // a stored kind outside 1-6 acts as kind 0 ...
  EXPECT_EQ(std::u16string(Cardyx::GetCurrentStepHelpTopic(host)), u"pv_workflows");
  // Kind 5 does have a step 12 with its own topic, so only the switched-off workflow can explain
  // the default one.
  SetWorkflow(false, 5, 12, 0);  // ... and so does any kind with the workflow off
  EXPECT_TRUE(Cardyx::IsWorkflowOff(host));
  EXPECT_EQ(std::u16string(Cardyx::GetCurrentStepHelpTopic(host)), u"pv_workflows");
}

// A NaN is unequal to itself, so EXPECT_EQ on the doubles would fail even for the right value.
// Comparing the bits also checks which NaN it is.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(CatheterPresetsTest, LumivaneManualAndIndicesOutsideTheTable) {
  Cardyx::CatheterPreset lumivane2;
  Cardyx::CatheterPresets(3, lumivane2);
  EXPECT_EQ(lumivane2.segmentLengths, (std::vector<std::int32_t>{20, 30, 40, 50}));
  EXPECT_EQ(lumivane2.prefixCode, 7);
  // Exactly the sixteen values of one preset. Indices 7 and 15 are the ones the next test reads as
  // the volume and conductance full scales, 0.3 and 0.05 here.
  const double expected[16] = {0.85, 0, 1.8, 100, 0, 0, 4.095, 0.3,
                               0,    0, 4.095, 20, 0, 0, 4.095, 0.05};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lumivane2.values[i], expected[i]) << i;

  Cardyx::CatheterPreset manual;
  Cardyx::CatheterPresets(2, manual);  // something to clear first
  // The preset now holds four segment lengths and prefix 7 from index 2. Index 7 must empty the
  // lengths, set the prefix to 6 and overwrite all values with the NaN pattern.
  Cardyx::CatheterPresets(7, manual);
  EXPECT_TRUE(manual.segmentLengths.empty());
  EXPECT_EQ(manual.prefixCode, 6);
  for (double v : manual.values) EXPECT_EQ(Bits(v), 0x7FF8700000000000ull);

  // The nearest indices on either side of the valid 0 to 7. The call must leave the output
  // untouched, so lengths, prefix and values are first filled with recognisable entries.
  for (int index : {8, -1}) {
    Cardyx::CatheterPreset sentinel;
    sentinel.segmentLengths = {1};
    sentinel.prefixCode = 42;
    sentinel.values.fill(-5);
    Cardyx::CatheterPresets(index, sentinel);
    EXPECT_EQ(sentinel.segmentLengths, std::vector<std::int32_t>{1}) << index;
    EXPECT_EQ(sentinel.prefixCode, 42) << index;
    for (double v : sentinel.values) EXPECT_EQ(v, -5) << index;
  }
}

TEST(CatheterPresetsTest, FullScalesAndPrefixesOfEveryCatheter) {
  struct Row {
    std::vector<std::int32_t> segments;
    int prefix;
    double volume, conductance;
  };
  // The position in the array is the preset index. Index 7, the manual entry, is covered by the
  // test above because its values are NaN and cannot be compared this way.
  const Row rows[7] = {{{}, 6, 0.00015, 0.005},          {{}, 6, 0.001, 0.005},
                       {{15, 20, 25, 30}, 7, 0.2, 0.05}, {{20, 30, 40, 50}, 7, 0.3, 0.05},
                       {{35, 45, 55, 65}, 7, 0.3, 0.05}, {{50, 60, 70, 80}, 7, 0.4, 0.05},
                       {{70, 80, 90, 100}, 7, 0.5, 0.05}};
  for (int i = 0; i < 7; ++i) {
    Cardyx::CatheterPreset p;
    Cardyx::CatheterPresets(i, p);
    EXPECT_EQ(p.segmentLengths, rows[i].segments) << i;
    EXPECT_EQ(p.prefixCode, rows[i].prefix) << i;
    // The comparison is exact, so the table must hold the same doubles as these literals. A result
    // rounded differently in its last bit would fail.
    EXPECT_EQ(p.values[7], rows[i].volume) << i;
    EXPECT_EQ(p.values[15], rows[i].conductance) << i;
    // The values at 0 and 11 are the same for all seven presets, so they are written here and not
    // in the rows.
    EXPECT_EQ(p.values[0], 0.85) << i;
    EXPECT_EQ(p.values[11], 20) << i;
  }
}

}  // namespace

}  // namespace workflow_definitions_test
