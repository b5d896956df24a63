// Tests of the plot series and table access over a two-record analysis with an excluded loop.
#include "analysis/plot_series.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "analysis/tests/pva_results_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace plot_series_test {

namespace {

using pva_test::TwoRecordAnalysis;

bool IsInvalid(double d) { return std::bit_cast<std::uint64_t>(d) == 0x7FF8600000000000ull; }

class PlotSeriesTest : public TwoRecordAnalysis {
 protected:
  struct Series {
    std::vector<float> x, y;
    std::uint32_t colour = 0xDEADBEEF;
  };
  Series Scatter(int kind) {
    Cardyx::PlotSeries s(*model_, settings_, extra_, &host_);
    Series out;
    std::int32_t count = -1, reserved = -1;
    const float *x = nullptr, *y = nullptr;
    EXPECT_EQ(s.FillScatterSeries(kind, 0, 100, count, &x, &y, &reserved, &out.colour), count);
    EXPECT_EQ(reserved, 0);
    if (count > 0) {
      out.x.assign(x, x + count);
      out.y.assign(y, y + count);
    }
    return out;
  }
  Series Points(int kind) {
    Cardyx::PlotSeries s(*model_, settings_, extra_, &host_);
    Series out;
    std::int32_t count = -1, reserved = -1;
    const float *x = nullptr, *y = nullptr;
    EXPECT_EQ(s.GetPointSeries(kind, count, &x, &y, &reserved, &out.colour), count);
    if (count > 0) {
      out.x.assign(x, x + count);
      out.y.assign(y, y + count);
    }
    return out;
  }
  Cardyx::PlotSeriesSettings extra_;
};

TEST_F(PlotSeriesTest, ScatterSeriesLeaveOutTheExcludedLoop) {
  // Included loops 0, 2, 3, 4 (loop 1 excluded), across both records.
  struct Case {
    int kind;
    std::vector<float> x, y;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {1, {30, 34, 36, 38}, {500, 502, 503, 504}, 0xE1},          // PRSW: Ved, SW
      {3, {30, 34, 36, 38}, {1000, 1002, 1003, 1004}, 0xE1},      // Ved, dP/dt max
      {9, {30, 34, 36, 38}, {2000, 2020, 2030, 2040}, 0xE1},      // Ved, PVA
      {11, {80, 100, 110, 120}, {2000, 2020, 2030, 2040}, 0xE1},  // Pes, PVA
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    const Series s = Scatter(c.kind);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.colour, c.colour);
  }
  // An unknown kind gives nothing and leaves the colour alone.
  const Series none = Scatter(2);
  EXPECT_TRUE(none.x.empty());
  EXPECT_EQ(none.colour, 0xDEADBEEFu);
}

TEST_F(PlotSeriesTest, EndDiastolicAndEndSystolicPoints) {
  const Series ed = Points(15);
  EXPECT_EQ(ed.x, (std::vector<float>{30, 34, 36, 38}));
  EXPECT_EQ(ed.y, (std::vector<float>{5, 7, 8, 9}));
  EXPECT_EQ(ed.colour, 0x00FFCE0Cu);
  const Series es = Points(17);
  EXPECT_EQ(es.x, (std::vector<float>{10, 12, 13, 14}));
  EXPECT_EQ(es.y, (std::vector<float>{80, 100, 110, 120}));
  EXPECT_EQ(es.colour, 0x000000FFu);
  // The display limit in record 1 at sample 10 stops the series after loop 3 (record 1, first
  // sample 0); record 0's loops lie before it whatever their samples.
  model_->SetDisplayLimit({10, 1});
  EXPECT_EQ(Points(15).x, (std::vector<float>{30, 34, 36}));
  // In record 0 at sample 30: loop 0 (sample 0) only; loop 1 at 20 is excluded anyway.
  model_->SetDisplayLimit({30, 0});
  EXPECT_EQ(Points(15).x, (std::vector<float>{30}));
}

TEST_F(PlotSeriesTest, LoopTracesReadTheRawSamples) {
  // Kind 19 is the last loop (4, record 1, samples 20-39): the smaller rectangle, in black.
  Series last = Points(19);
  ASSERT_EQ(last.x.size(), 20u);
  EXPECT_EQ(last.colour, 0u);
  EXPECT_EQ(last.x[0], 30);   // end-diastole, bottom-right
  EXPECT_EQ(last.y[5], 55);   // top-right
  EXPECT_EQ(last.x[10], 20);  // top-left
  // Kind 18 without a selection draws nothing; with loop 3 selected, loop 3 in 0x00C00000.
  EXPECT_TRUE(Points(18).x.empty());
  settings_.SetInt(Cardyx::kModelSetup, 58, 3);
  Series selected = Points(18);
  ASSERT_EQ(selected.x.size(), 20u);
  EXPECT_EQ(selected.colour, 0x00C00000u);
  EXPECT_EQ(selected.y[5], 105);
  // The excluded loop (kind 18 + 4 = loop 1) is not drawn.
  EXPECT_TRUE(Points(22).x.empty());
  // The display limit at sample 30 of record 1 cuts loop 4 (20-39) to samples 20-29.
  model_->SetDisplayLimit({30, 1});
  EXPECT_EQ(Points(19).x.size(), 10u);
}

TEST_F(PlotSeriesTest, CuvetteSeriesAndExtentsSkipEmptyReadings) {
  // Volumes 10, NaN, 30, 40; readings 2 rows x 4 columns; volume 40 has no reading.
  extra_.cuvetteVolumes = {10, NAN, 30, 40};
  extra_.cuvetteRows = 2;
  extra_.cuvetteColumns = 4;
  extra_.cuvetteReadings = {1, 9, 3, NAN, 1.5, 9, NAN, NAN};
  const Series s = Scatter(13);
  EXPECT_EQ(s.x, (std::vector<float>{1, 1.5, 3}));
  EXPECT_EQ(s.y, (std::vector<float>{10, 10, 30}));
  EXPECT_EQ(s.colour, 0x000000FFu);
  Cardyx::PlotSeries series(*model_, settings_, extra_, &host_);
  float vmin = 0, vmax = 0, rmin = 0, rmax = 0;
  EXPECT_TRUE(series.GetCuvetteExtents(&vmin, &vmax, &rmin, &rmax));
  EXPECT_EQ(vmin, 10);
  EXPECT_EQ(vmax, 30);
  EXPECT_EQ(rmin, 1);
  EXPECT_EQ(rmax, 3);
  extra_.cuvetteReadings.assign(8, NAN);
  EXPECT_FALSE(series.GetCuvetteExtents(&vmin, &vmax, &rmin, &rmax));
}

TEST_F(PlotSeriesTest, TableCellsByColumnAndLoop) {
  Cardyx::PlotSeries s(*model_, settings_, extra_, &host_);
  ASSERT_EQ(s.BuildTableColumns(), 32);  // the loop number and the 31 parameters
  // Column position p holds parameter p here.
  EXPECT_EQ(s.GetTableCellValue(0, 3), 4.0);                     // loop number
  EXPECT_EQ(s.GetTableCellValue(7, 3), 36.0);                    // Ved of loop 3
  EXPECT_EQ(s.GetTableCellValue(1, 4), 504.0);                   // SW
  EXPECT_EQ(s.GetTableCellValue(26, 4), 2040.0);                 // PVA
  EXPECT_EQ(s.GetTableCellValue(27, 4), 2040.0 - 504.0);         // PE
  EXPECT_DOUBLE_EQ(s.GetTableCellValue(28, 0), 500.0 / 2000.0);  // CE
  // The excluded loop keeps its number and shows the invalid number everywhere else.
  EXPECT_EQ(s.GetTableCellValue(0, 1), 2.0);
  for (std::int32_t column : {1, 7, 13, 26, 28})
    EXPECT_TRUE(IsInvalid(s.GetTableCellValue(column, 1)));
  EXPECT_TRUE(IsInvalid(s.GetTableCellValue(7, 5)));  // no loop 5
}

TEST_F(PlotSeriesTest, ColumnsFollowTheWorkflowAndTheVisibleSet) {
  settings_.SetBool(Cardyx::kModelSetup, Cardyx::kSettingGuidedWorkflow, true);
  settings_.SetInt(Cardyx::kModelAnalysisStep, Cardyx::kSettingAnalysisType, 0);
  extra_.visibleColumns = std::set<std::int32_t>{0, 1, 7, 26, 29};
  extra_.parameterUnit = [](int p) { return Qor::String(p == 7 ? u"uL" : u""); };
  Cardyx::PlotSeries s(*model_, settings_, extra_, &host_);
  ASSERT_EQ(s.BuildTableColumns(), 4);  // PVA hidden by the baseline workflow
  EXPECT_EQ(s.TableColumns(), (std::vector<std::int32_t>{0, 1, 7, 29}));
  EXPECT_EQ(s.GetTableCellValue(2, 3), 36.0);  // position 2 is Ved
  EXPECT_TRUE(s.GetColumnHeader(0).View().empty());
  const std::u16string ved(s.GetColumnHeader(2).View());
  EXPECT_GT(ved.size(), 5u);
  EXPECT_EQ(ved.substr(ved.size() - 5), u" (uL)");
}

}  // namespace

namespace {

// 100 loops of 20 samples in one record while the host samples online: only the latest 30 loops
// are read, and the traces darken towards the newest loop.
TEST(PlotSeriesOnline, LatestThirtyLoopsInGreys) {
  pva_test::MemoryResultsHost host;
  Cardyx::SettingsSource settings;
  Cardyx::CardyxData model(&host, &settings);
  model.RegisterInternalChannels();
  std::vector<Cardyx::CardyxEvent> loops;
  std::vector<float> p, v;
  for (std::int32_t i = 0; i < 100; ++i) {
    loops.push_back(pva_test::FixtureLoop(i, 20 * i));
    pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
  }
  loops.push_back(pva_test::Closing(2000));
  host.AddEvents(u"cardyx", 0, loops);
  host.SetSamples(0, 0, p);
  host.SetSamples(1, 0, v);
  model.BeginAnalysis();
  ASSERT_TRUE(model.StartLoopEventReader(model.First().LoopType(), 0, 0));
  model.ReadNewLoopEvents(kRecordEndOffset);
  model.ReleaseLoopEventReader();
  settings.SetBool(Cardyx::kModelSetup, Cardyx::kSettingOnlineMode, true);
  host.sampling = true;
  ASSERT_TRUE(model.IsOnlineAnalysis());

  Cardyx::PlotSeriesSettings extra;
  Cardyx::PlotSeries s(model, settings, extra, &host);
  std::int32_t count = 0;
  const float *x = nullptr, *y = nullptr;
  std::uint32_t colour = 0;
  s.GetPointSeries(15, count, &x, &y, nullptr, &colour);
  ASSERT_EQ(count, 30);
  EXPECT_EQ(x[0], 30 + 2 * 70);  // Ved of loop 70
  EXPECT_EQ(x[29], 30 + 2 * 99);
  struct Case {
    int kind;
    std::int32_t samples;
    std::uint32_t colour;
  };
  // Kind 19 is loop 99 (grey 255 - 29 x 7 = 52), kind 47 loop 71 (255 - 7 = 248), kind 48 loop 70
  // is outside the window.
  for (const Case &c :
       {Case{19, 20, 52u * 0x010101u}, Case{47, 20, 248u * 0x010101u}, Case{48, 0, 0xABCDEFu}}) {
    SCOPED_TRACE(c.kind);
    colour = 0xABCDEF;
    EXPECT_EQ(s.GetPointSeries(c.kind, count, &x, &y, nullptr, &colour), c.samples);
    EXPECT_EQ(colour, c.colour);
  }
}

// While the record is being sampled its newest loop has no event after it yet: kind 19 draws it
// from its first sample to the samples that have arrived so far (the loop and 7 samples of the
// next beat), in the newest grey; the loop before it ends where the newest begins.
TEST(PlotSeriesOnline, TheNewestLoopIsDrawnToTheSamplesSoFar) {
  pva_test::MemoryResultsHost host;
  Cardyx::SettingsSource settings;
  Cardyx::CardyxData model(&host, &settings);
  model.RegisterInternalChannels();
  std::vector<Cardyx::CardyxEvent> loops;
  std::vector<float> p, v;
  for (std::int32_t i = 0; i < 40; ++i) {
    loops.push_back(pva_test::FixtureLoop(i, 20 * i));
    pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
  }
  for (int k = 0; k < 7; ++k) p.push_back(1000.0f), v.push_back(2000.0f);  // the next beat
  host.AddEvents(u"cardyx", 0, loops);  // no closing event: the record goes on
  host.SetSamples(0, 0, p);
  host.SetSamples(1, 0, v);
  model.BeginAnalysis();
  ASSERT_TRUE(model.StartLoopEventReader(model.First().LoopType(), 0, 0));
  model.ReadNewLoopEvents(kRecordEndOffset);
  settings.SetBool(Cardyx::kModelSetup, Cardyx::kSettingOnlineMode, true);
  host.sampling = true;
  ASSERT_TRUE(model.IsOnlineAnalysis());
  ASSERT_EQ(model.First().LoopCount(), 40);

  Cardyx::PlotSeriesSettings extra;
  Cardyx::PlotSeries s(model, settings, extra, &host);
  std::int32_t count = 0;
  const float *x = nullptr, *y = nullptr;
  std::uint32_t colour = 0;
  ASSERT_EQ(s.GetPointSeries(19, count, &x, &y, nullptr, &colour), 27);
  EXPECT_EQ(colour, 52u * 0x010101u);
  EXPECT_EQ(x[0], 30);        // the newest loop's end-diastole
  EXPECT_EQ(x[26], 2000.0f);  // the last sample arrived
  EXPECT_EQ(y[26], 1000.0f);
  ASSERT_EQ(s.GetPointSeries(20, count, &x, &y, nullptr, &colour), 20);
  EXPECT_EQ(colour, 59u * 0x010101u);
  // Without the host's record length the newest loop draws nothing (rather than a guess).
  pva_test::MemoryResultsHost blind;
  Cardyx::PlotSeries none(model, settings, extra, &blind);
  EXPECT_EQ(none.GetPointSeries(19, count, &x, &y, nullptr, &colour), 0);
}

}  // namespace

}  // namespace plot_series_test
