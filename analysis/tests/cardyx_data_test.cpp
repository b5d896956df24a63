// The results model: extents, per-record statistics, exclusions, gates, summaries and copies.
#include "analysis/cardyx_data.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "analysis/tests/results_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace cardyx_data_test {

namespace {

using namespace results_test;

// Maxima start at the lowest float and minima at the highest, so the first real value replaces
// both and no separate flag for "empty" is needed.
TEST(CardyxDataTest, ExtentsStartAtTheFloatLimits) {
  ResultsFixture f;
  const Cardyx::ParameterExtents& e = f.data.Extents();
  EXPECT_EQ(e.pmaxMax, -FLT_MAX);
  EXPECT_EQ(e.pminMin, FLT_MAX);
  EXPECT_EQ(e.edvMax, -FLT_MAX);
  EXPECT_EQ(e.esvMin, FLT_MAX);
  EXPECT_EQ(e.pvaMax, -FLT_MAX);
}

// A loop is given as Ved, Ped, Ves, Pes, and each record ends with a closing event. Record 0 thus
// has 2 + 1 events and record 1 has 3 + 1, which makes 7 events but only 5 loops.
TEST(CardyxDataTest, TwoRecordsGiveHandCountedStatisticsAndExtents) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  f.AddRecord(1, {{140, 4, 95, 120}, {170, 7, 105, 70}, {155, 5, 99, 85}});
  f.Analyse();
  const Cardyx::EventStats* s = f.data.First().Stats();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TotalEvents(), 7);
  EXPECT_EQ(s->TotalLoops(), 5);
  ASSERT_EQ(s->Records().size(), 2u);
  EXPECT_EQ(s->Records()[0].events, 3);
  EXPECT_EQ(s->Records()[0].loops, 2);
  // Record 0 takes event indices 0 to 2, its closing event included, so record 1 begins at 3 and
  // not at 2.
  EXPECT_EQ(s->Records()[1].firstEventIndex, 3);
  EXPECT_EQ(s->Records()[1].loops, 3);
  EXPECT_EQ(f.data.Second().LoopCount(), 5);  // both connections count the same events

  // Hand extents over the five loops; the closing events (all NaN) widen nothing.
  const Cardyx::ParameterExtents& e = f.data.Extents();
  EXPECT_EQ(e.edvMax, 170.f);
  EXPECT_EQ(e.edvMin, 140.f);
  EXPECT_EQ(e.esvMax, 110.f);
  EXPECT_EQ(e.esvMin, 95.f);
  EXPECT_EQ(e.esvMaxComputed, 110.f);
  EXPECT_EQ(e.espMax, 120.f);
  EXPECT_EQ(e.espMin, 70.f);
  EXPECT_EQ(e.pmaxMax, 130.f);  // Pes + 10
  EXPECT_EQ(e.pminMin, 3.f);    // Ped - 1
  // The largest product of volume and pressure difference comes from the first loop of record 1:
  // 45 × 116 = 5220. The next largest is 56 × 80 = 4480, from the last loop of that record.
  EXPECT_EQ(e.swMax, (140.0f - 95) * (120 - 4));
  EXPECT_EQ(e.dpdtMaxMin, 1070.f);
}

TEST(CardyxDataTest, LoopOrdinalOfALoopEventCountsLoopsOfEarlierRecords) {
  ResultsFixture f;
  LONG index = 7;
  EXPECT_EQ(f.data.GetLoopIndex(0, 0, &index), S_FALSE);  // not analysed: no statistics
  EXPECT_EQ(index, -1);
  // Record 0: loops at ticks 0 and 100; record 1: loops at 0, 100 and 200.
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  f.AddRecord(1, {{140, 4, 95, 120}, {170, 7, 105, 70}, {155, 5, 99, 85}});
  f.Analyse();
  struct Case {
    LONG record, tick;
    HRESULT hr;
    LONG index;
  };
  // The ordinal runs on across records: tick 200 is the third loop of record 1, so it gets 2 + 2 =
  // 4. The tick has to be the exact start of a loop; 150 lies inside one and finds nothing.
  const Case cases[] = {
      {0, 0, S_OK, 0},      {0, 100, S_OK, 1},
      {1, 0, S_OK, 2},                              // after the two loops of record 0
      {1, 200, S_OK, 4},    {1, 150, S_FALSE, -1},  // no loop starts there
      {2, 0, S_FALSE, -1},                          // no such record
      {-1, 0, S_FALSE, -1},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that the -1 of a refused lookup must have been written by this
    // very call and cannot be left over from an earlier one.
    index = 99;
    EXPECT_EQ(f.data.GetLoopIndex(c.record, c.tick, &index), c.hr) << c.record << "/" << c.tick;
    EXPECT_EQ(index, c.index) << c.record << "/" << c.tick;
  }
  EXPECT_EQ(f.data.GetLoopIndex(0, 0, nullptr), E_POINTER);

  // The event labels find the query through QueryInterface. The fixture owns the model, so a
  // reference is held first and never given back (the last Release would delete it).
  f.data.AddRef();
  ILoopOrdinalSource* source = nullptr;
  ASSERT_EQ(f.data.QueryInterface(IID_ILoopOrdinalSource, reinterpret_cast<void**>(&source)), S_OK);
  source->GetLoopIndex(1, 100, &index);
  // The two loops of record 0 come first, and tick 100 is the second loop of record 1, so the
  // ordinal is 2 + 1 = 3.
  EXPECT_EQ(index, 3);
  source->Release();
}

TEST(CardyxDataTest, ExclusionsMarkSettingsModifiedOnceAndIgnoreUnknownLoops) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}, {170, 7, 120, 100}});
  f.Analyse();
  // The repeated call changes nothing and so must not mark the settings a second time; otherwise
  // the document would count as modified without a difference to save.
  f.data.SetLoopState(1, Cardyx::kLoopStateExcluded);
  f.data.SetLoopState(1, Cardyx::kLoopStateExcluded);
  EXPECT_EQ(f.host.settingsModified, 1);
  f.data.SetLoopState(3, Cardyx::kLoopStateExcluded);  // at the loop count
  f.data.SetLoopState(-1, Cardyx::kLoopStateExcluded);
  EXPECT_EQ(f.host.settingsModified, 1);
  std::set<std::int32_t> excluded;
  f.data.GetExcludedLoops(excluded);
  EXPECT_EQ(excluded, (std::set<std::int32_t>{1}));

  // Replaces the whole set instead of adding to it, so loop 1, which the new list does not name,
  // comes back in. GetExcludedLoops likewise has to drop what the passed set held before.
  f.data.SetExcludedLoops({0, 2});
  f.data.GetExcludedLoops(excluded);
  EXPECT_EQ(excluded, (std::set<std::int32_t>{0, 2}));
  EXPECT_EQ(f.host.settingsModified, 4);  // 0 and 2 excluded, 1 included again
}

TEST(CardyxDataTest, ExcludedLoopsLeaveRegressionsAndSummariesAndComeBack) {
  ResultsFixture f;
  // Three loops on Pes = 2·Ves − 100 and an outlier.
  f.AddRecord(0, {{150, 5, 60, 20}, {160, 6, 80, 60}, {170, 7, 100, 100}, {180, 8, 90, 500}});
  f.Analyse();
  double b, m, r2;
  ASSERT_TRUE(f.data.FitEspvrLinear(b, m, r2));
  // An ordinary least-squares line through all four points has the slope 4900 / 875 = 5.6, well
  // over 1 away from the 2 of the three aligned loops.
  EXPECT_GT(std::abs(m - 2.0), 1.0);  // the outlier pulls the line

  f.data.SetExcludedLoops({3});
  ASSERT_TRUE(f.data.FitEspvrLinear(b, m, r2));
  EXPECT_NEAR(m, 2.0, 1e-12);
  EXPECT_NEAR(b, -100.0, 1e-10);
  EXPECT_NEAR(r2, 1.0, 1e-12);
  double lo, hi, mean;
  std::int32_t count;
  // With the outlier gone the mean is (20 + 60 + 100) / 3 = 60 and the maximum 100. Had the
  // exclusion not reached the summary, the maximum would be 500.
  ASSERT_TRUE(f.data.GetParameterSummary(12, lo, hi, mean, count));  // Pes
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(mean, 60.0);
  EXPECT_DOUBLE_EQ(hi, 100.0);

  // The empty set brings the outlier back and with it the wrong slope. Excluding must therefore
  // only mark a loop and never drop its values.
  f.data.SetExcludedLoops({});
  ASSERT_TRUE(f.data.FitEspvrLinear(b, m, r2));
  EXPECT_GT(std::abs(m - 2.0), 1.0);
}

TEST(CardyxDataTest, SummariesScaleByPrefixFactorsAndSkipClosingEvents) {
  ResultsFixture f;
  f.host.conversions[0] = {2.0, 0.5};  // pressure factor (0.5 + 1) × 2 = 3
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  f.Analyse();
  double lo, hi, mean;
  std::int32_t count;
  // Pes is 80 and 90, so factor 3 gives 240 and 270. The record holds three events, and a count of
  // 2 shows that the closing one was left out.
  ASSERT_TRUE(f.data.GetParameterSummary(12, lo, hi, mean, count));
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(lo, 240.0);
  EXPECT_DOUBLE_EQ(hi, 270.0);
  ASSERT_TRUE(f.data.GetParameterSummary(7, lo, hi, mean, count));  // Ved, volume factor 1
  EXPECT_DOUBLE_EQ(mean, 155.0);
}

// The call succeeds even without a loop. A caller has to look at the count before it uses the
// limits, since the minimum is then greater than the maximum.
TEST(CardyxDataTest, EmptySummaryKeepsItsStartValues) {
  ResultsFixture f;
  double lo, hi, mean;
  std::int32_t count;
  ASSERT_TRUE(f.data.GetParameterSummary(12, lo, hi, mean, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(hi, -DBL_MAX);
  EXPECT_EQ(lo, DBL_MAX);
}

// In the rows an edpvr of 0 means the linear fit, which needs two loops, and 1 the exponential
// one, which needs three.
struct EnoughCase {
  const char* name;
  int loops;
  int edpvr;
  bool expected;
};
class EnoughLoopsTest : public ::testing::TestWithParam<EnoughCase> {};

TEST_P(EnoughLoopsTest, CountsIncludedLoops) {
  const EnoughCase& c = GetParam();
  ResultsFixture f;
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEdpvrType, c.edpvr);
  // The loops are all alike on purpose: the rule counts loops and does not ask whether their
  // values are spread enough for a fit.
  std::vector<LoopSpec> loops(static_cast<std::size_t>(c.loops), LoopSpec{150, 5, 100, 80});
  f.AddRecord(0, loops);
  f.Analyse();
  EXPECT_EQ(f.data.HasEnoughLoopsForRegressions(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, EnoughLoopsTest,
                         ::testing::Values(EnoughCase{"TwoLoopsLinear", 2, 0, true},
                                           EnoughCase{"TwoLoopsExponential", 2, 1, false},
                                           EnoughCase{"ThreeLoopsExponential", 3, 1, true},
                                           EnoughCase{"OneLoopLinear", 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the guided workflow the ESPVR type alone decides: 3 gives true, 0 gives false. Within
// the workflow type 3 is not enough; the rows also need step 7 and analysis type 1, and a
// different step or analysis type turns the answer to false.
struct GateCase {
  const char* name;
  bool workflow;
  int step;
  int analysisType;
  int espvr;
  bool expected;
};
class TangentGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(TangentGateTest, DecidesFromWorkflowAndEspvrType) {
  const GateCase& c = GetParam();
  ResultsFixture f;
  f.settings.SetBool(Cardyx::kModelSetup, Cardyx::kSettingGuidedWorkflow, c.workflow);
  f.settings.SetInt(Cardyx::kModelWorkflowView, Cardyx::kSettingWorkflowStep, c.step);
  f.settings.SetInt(Cardyx::kModelAnalysisStep, Cardyx::kSettingAnalysisType, c.analysisType);
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEspvrType, c.espvr);
  EXPECT_EQ(f.data.IsTangentEspvrActive(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, TangentGateTest,
                         ::testing::Values(GateCase{"NoWorkflowTangent", false, 0, 0, 3, true},
                                           GateCase{"NoWorkflowLinear", false, 0, 0, 0, false},
                                           GateCase{"WorkflowOcclusionStep7", true, 7, 1, 3, true},
                                           GateCase{"WorkflowBaselineStep7", true, 7, 0, 3, false},
                                           GateCase{"WorkflowOtherStep", true, 5, 1, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardyxDataTest, OnlineAnalysisNeedsOnlineModeAndSampling) {
  ResultsFixture f;
  EXPECT_FALSE(f.data.IsOnlineAnalysis());
  f.settings.SetBool(Cardyx::kModelSetup, Cardyx::kSettingOnlineMode, true);
  EXPECT_FALSE(f.data.IsOnlineAnalysis());
  f.host.sampling = true;
  EXPECT_TRUE(f.data.IsOnlineAnalysis());
}

TEST(CardyxDataTest, InstallPvaCalculationInstallsTheFormulaAndFindsPvaExtents) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  // The last value is the invalid number. Extents of exactly 3000 and 5000 afterwards show that it
  // widened neither end.
  const double pvas[] = {3000, 5000, Cardyx::InvalidNumber()};
  for (int i = 0; i < 3; ++i) {
    Cardyx::PVAEvent p{};
    p.base.tick = i * 100;
    p.pva = pvas[i];
    f.host.AddEvent(f.PvaType(), 0, p);
  }
  f.Analyse();
  // The builder has to be set before the installation, because its string is what the host
  // receives as the formula of the PVA type.
  f.data.SetPvaFormulaBuilder([](Cardyx::CardyxData&) { return std::u16string(u"PVA()"); });
  f.data.InstallPvaCalculation();
  EXPECT_EQ(f.host.installed.at(f.PvaType()), u"PVA()");
  EXPECT_EQ(f.data.Extents().pvaMax, 5000.f);
  EXPECT_EQ(f.data.Extents().pvaMin, 3000.f);
  EXPECT_FALSE(f.data.IntersectionValid());
}

TEST(CardyxDataTest, CopyHasTheSameExtentsAndSummariesButNoLoops) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  f.Analyse();
  double lo, hi, mean;
  std::int32_t count;
  // Computed on the original before it is copied. The copy has no loops to compute from, so its
  // count of 2 and mean of 155 can only be results carried over with the copy.
  f.data.GetParameterSummary(7, lo, hi, mean, count);
  Cardyx::CardyxData copy(f.data);
  EXPECT_EQ(copy.Extents().edvMax, 160.f);
  EXPECT_EQ(copy.First().LoopCount(), 0);
  double lo2, hi2, mean2;
  std::int32_t count2;
  copy.GetParameterSummary(7, lo2, hi2, mean2, count2);
  EXPECT_EQ(count2, 2);
  EXPECT_EQ(mean2, 155.0);
}

TEST(CardyxDataTest, OnlineReadingPullsOnlyTheLoopsBeforeTheEndTick) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}, {170, 7, 120, 100}});
  f.data.BeginAnalysis();
  EXPECT_EQ(f.data.ReadNewLoopEvents(0x7FFFFFFF), 0);                          // no reader yet
  // The fixture holds one record, so index 3 is out of range. The refusal must leave the model
  // able to start a reader on record 0 in the next line.
  EXPECT_FALSE(f.data.StartLoopEventReader(f.data.First().LoopType(), 3, 0));  // no such record
  ASSERT_TRUE(f.data.StartLoopEventReader(f.data.First().LoopType(), 0, 0));
  EXPECT_EQ(f.data.ReadNewLoopEvents(150), 2);  // loops at ticks 0 and 100
  EXPECT_EQ(f.data.First().LoopCount(), 2);
  EXPECT_EQ(f.data.Extents().edvMax, 160.f);
  // The reader goes on where the last call stopped. The result counts events, not loops: two
  // events are read, yet the loop count rises only from 2 to 3, while the event count becomes 4.
  EXPECT_EQ(f.data.ReadNewLoopEvents(0x7FFFFFFF), 2);  // the third loop and the closing event
  EXPECT_EQ(f.data.First().LoopCount(), 3);
  EXPECT_EQ(f.data.First().EventCount(), 4);
  EXPECT_EQ(f.data.Extents().edvMax, 170.f);
}

TEST(CardyxDataTest, DerivedSummariesComeFromThePvaEvents) {
  ResultsFixture f;
  f.host.conversions[0] = {2.0, 0.0};  // pressure factor 2
  f.host.conversions[1] = {0.5, 0.0};  // volume factor 0.5
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}, {170, 7, 120, 100}});
  const double pva[] = {4000, 6000, Cardyx::InvalidNumber()};
  for (int i = 0; i < 3; ++i) {
    Cardyx::PVAEvent p{};
    p.base.tick = i * 100;
    p.pva = pva[i];
    p.pe = pva[i] / 2;
    // Gives 1000, 2000 and 3000, so the ratio of SW to PVA differs between the two valid events:
    // 1000 / 4000 = 0.25 and 2000 / 6000, about 0.33.
    p.sw = 1000.0 * (i + 1);
    f.host.AddEvent(f.PvaType(), 0, p);
  }
  f.Analyse();
  double lo, hi, mean;
  std::int32_t count;
  ASSERT_TRUE(f.data.GetDerivedParameterSummary(26, lo, hi, mean, count));
  EXPECT_EQ(count, 2);             // the invalid PVA is skipped
  EXPECT_DOUBLE_EQ(mean, 5000.0);  // factors 2 × 0.5
  // Being a ratio of two values with the same unit, CE must come out free of the pressure and
  // volume factors.
  ASSERT_TRUE(f.data.GetDerivedParameterSummary(28, lo, hi, mean, count));  // CE = SW / PVA
  EXPECT_DOUBLE_EQ(lo, 0.25);
  EXPECT_DOUBLE_EQ(hi, 2000.0 / 6000.0);
}

TEST(CardyxDataTest, ChildDataInterfaceClonesAndCounts) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}});
  f.Analyse();
  ITrellDataChildData* copy = nullptr;
  ASSERT_EQ(f.data.Clone(nullptr, &copy), S_OK);
  ASSERT_NE(copy, nullptr);
  // The downcast is right only because Clone returns another CardyxData behind the interface.
  auto* model = static_cast<Cardyx::CardyxData*>(copy);
  EXPECT_EQ(model->Extents().edvMax, 160.f);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // The clone starts with one reference and the query adds a second, so this release must leave 1
  // for the final one below.
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(copy->QueryInterface(IID_IEnumEventEx, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(copy->Reserved1(), E_NOTIMPL);
  EXPECT_EQ(copy->Release(), 0u);  // the last reference deletes the copy
}

}  // namespace

}  // namespace cardyx_data_test
