/*
 * Checks the map from pixels to data points and the plot data around it. A map is opened with
 * BeginHitMap, filled, and closed with EndHitMap, after which exact and nearest lookups read it,
 * and GetHint builds on the nearest lookup. The other tests pin down the starting values, the
 * change flags, the formulas of the function records and the default answer of GetFunctions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/glyph_plot_data.h"
#include "graph/xyc_plot_data.h"
#include "series_data.h"

namespace {

using MGraph1::HitRecord;
using MGraph1::XYCPlotDataBase;

struct Hit {
  int x, y, index;
};

// The hits are entered in list order. In the equal-distance cases the expected winner is entered
// last, so a search that simply kept the first hit entered would fail.
struct NearestCase {
  const char* name;
  std::vector<Hit> hits;
  int mouseX, mouseY;
  int expectedIndex;  // -1: nothing found
};

class NearestHitTest : public ::testing::TestWithParam<NearestCase> {};

// The radius is exclusive: 19 pixels off gives 361 < 400 and is found, while 20 gives exactly 400
// and is not. In the corner case the mouse at (3, 4) is 5 pixels from (0, 0), and the search area
// reaches past the map's top and left edges.
TEST_P(NearestHitTest, FindsTheNearestWithinTwentyPixels) {
  const NearestCase& c = GetParam();
  graph_test::VectorPlotData data;
  ASSERT_TRUE(data.BeginHitMap(200, 100, nullptr, nullptr));
  for (const Hit& h : c.hits) data.SetHit(h.x, h.y, h.x * 0.5, h.y * 0.25, h.index, 0, 1);
  data.EndHitMap();
  HitRecord hit;
  const bool found = data.FindNearestHit(c.mouseX, c.mouseY, 20, &hit);
  // An expected index of -1 stands for a failed search, in which case the record is not examined.
  EXPECT_EQ(found, c.expectedIndex >= 0);
  if (found) {
    EXPECT_EQ(hit.pointIndex, c.expectedIndex);
  }
}

// Mouse at (50, 50) unless said otherwise; squared distances against 20² = 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestHitTest,
    ::testing::Values(
        NearestCase{"NineteenAboveIsFound", {{50, 31, 1}}, 50, 50, 1},
        NearestCase{"NineteenRightIsFound", {{69, 50, 1}}, 50, 50, 1},
        NearestCase{"TwentyAboveIsNot", {{50, 30, 1}}, 50, 50, -1},
        NearestCase{"TwentyRightIsNot", {{70, 50, 1}}, 50, 50, -1},
        NearestCase{"FifteenFifteenIsNot", {{65, 65, 1}}, 50, 50, -1},  // 450 >= 400
        NearestCase{"NearerWins", {{50, 40, 1}, {53, 52, 2}}, 50, 50, 2},
        NearestCase{"EqualDistanceUpperRowWins", {{50, 55, 1}, {50, 45, 2}}, 50, 50, 2},
        NearestCase{"EqualDistanceInARowLeftWins", {{55, 50, 1}, {45, 50, 2}}, 50, 50, 2},
        NearestCase{"UpperRowBeatsLeftColumn", {{45, 50, 1}, {50, 45, 2}}, 50, 50, 2},
        NearestCase{"NearTheMapCornerIsClipped", {{0, 0, 7}}, 3, 4, 7},
        NearestCase{"EmptyMap", {}, 50, 50, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HitMap, BeginFailsForAnEmptySizeOrARunningBuildAndKeepsTheMap) {
  graph_test::VectorPlotData data;
  // The non-zero start values prove that BeginHitMap writes both offsets.
  std::int32_t ox = 9, oy = 9;
  ASSERT_TRUE(data.BeginHitMap(10, 10, &ox, &oy));
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
  data.SetHit(3, 4, 1.0, 2.0, 5, RGB(1, 2, 3), 7);
  EXPECT_FALSE(data.BeginHitMap(10, 10, nullptr, nullptr)) << "second begin without end";
  data.EndHitMap();
  // An empty or negative size is refused before anything is changed: no build is left open, and
  // the hit set above can still be found.
  EXPECT_FALSE(data.BeginHitMap(0, 10, nullptr, nullptr));
  EXPECT_FALSE(data.BeginHitMap(10, -1, nullptr, nullptr));
  EXPECT_FALSE(data.Building());
  HitRecord hit;
  ASSERT_TRUE(data.FindHit(3, 4, &hit));
  // SetHit takes no kind, so the record it stores gets -1.
  EXPECT_EQ(hit.kind, -1);
  EXPECT_EQ(hit.x, 1.0);
  EXPECT_EQ(hit.y, 2.0);
  EXPECT_EQ(hit.pointIndex, 5);
  EXPECT_EQ(hit.drawPass, 7);
  EXPECT_EQ(hit.colour, RGB(1, 2, 3));

  // The same size keeps the hits; another size clears them.
  ASSERT_TRUE(data.BeginHitMap(10, 10, nullptr, nullptr));
  data.EndHitMap();
  EXPECT_TRUE(data.FindHit(3, 4, nullptr));
  // One more column is enough to count as another size, and the old hits are dropped.
  ASSERT_TRUE(data.BeginHitMap(11, 10, nullptr, nullptr));
  data.EndHitMap();
  EXPECT_FALSE(data.FindHit(3, 4, nullptr));
  EXPECT_EQ(data.HitCount(), 0u);
}

TEST(HitMap, OutsideTheMapIsIgnored) {
  graph_test::VectorPlotData data;
  data.SetHit(0, 0, 1, 1, 1, 0, 0);  // no map yet
  EXPECT_EQ(data.HitCount(), 0u);
  ASSERT_TRUE(data.BeginHitMap(10, 5, nullptr, nullptr));
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {10, 0}, {0, -1}, {0, 5}, {12, 1}}) {
    // The first four points lie one step beyond each edge. The last has a column that would run on
    // into the next row: 1 * 10 + 12 = 22, the same as 2 * 10 + 2 for (2, 2). A check of the
    // combined key alone would let it through.
    data.SetHit(x, y, 1, 1, 1, 0, 0);
    data.InsertHit(x, y, HitRecord{});
    EXPECT_FALSE(data.FindHit(x, y, nullptr)) << x << "," << y;
  }
  EXPECT_EQ(data.HitCount(), 0u);
  // (12, 1) would share the key of (2, 2) if it were not refused.
  data.SetHit(2, 2, 1, 1, 42, 0, 0);
  HitRecord hit;
  ASSERT_TRUE(data.FindHit(2, 2, &hit));
  EXPECT_EQ(hit.pointIndex, 42);
}

TEST(HitMap, InsertKeepsAnExistingRecordSetOverwrites) {
  graph_test::VectorPlotData data;
  ASSERT_TRUE(data.BeginHitMap(10, 10, nullptr, nullptr));
  // The fourth value is the point index, the only one that differs between the records here. The
  // first insert wins, so index 2 is discarded, while SetHitRecord replaces 1 with 3.
  data.InsertHit(1, 1, HitRecord{-1, 0, 0, 1, 0, 0});
  data.InsertHit(1, 1, HitRecord{-1, 0, 0, 2, 0, 0});
  HitRecord hit;
  ASSERT_TRUE(data.FindHit(1, 1, &hit));
  EXPECT_EQ(hit.pointIndex, 1);
  data.SetHitRecord(1, 1, HitRecord{-1, 0, 0, 3, 0, 0});
  ASSERT_TRUE(data.FindHit(1, 1, &hit));
  EXPECT_EQ(hit.pointIndex, 3);
  // Lookups and clearing both work while the build is still open; EndHitMap is not called in this
  // test.
  data.ClearHitMap();
  EXPECT_FALSE(data.FindHit(1, 1, nullptr));
}

TEST(XYCPlotData, FreshDataHasNoHighlightAndTheDocumentedDefaults) {
  graph_test::VectorPlotData data;
  EXPECT_EQ(data.HighlightX(), 2147483647.0);
  EXPECT_EQ(data.HighlightY(), 2147483647.0);
  EXPECT_EQ(data.HighlightSize(), 0);
  EXPECT_EQ(data.LegendRow(), -1);
  // The fresh extent is inverted, with left far greater than right, so it cannot be mistaken for a
  // real area.
  EXPECT_EQ(data.Extent().left, INT_MAX);
  EXPECT_EQ(data.Extent().right, -2147483647);
  EXPECT_EQ(data.HitMapWidth(), -1);
  EXPECT_FALSE(data.IsChanged());
  EXPECT_EQ(data.XInterval().minimum, -DBL_MAX);
}

// SetChanged(true) raises three flags, but ClearChanged lowers only the changed flag. Rebuild and
// hint stay up until something else resets them.
TEST(XYCPlotData, SetChangedRaisesRebuildAndHintClearLeavesThem) {
  graph_test::VectorPlotData data;
  data.SetChanged(true);
  EXPECT_TRUE(data.IsChanged());
  EXPECT_TRUE(data.Rebuild());
  EXPECT_TRUE(data.HintFlag());
  data.ClearChanged();
  EXPECT_FALSE(data.IsChanged());
  EXPECT_TRUE(data.Rebuild());
  // Passing false does not lower the hint flag either.
  data.SetChanged(false);
  EXPECT_TRUE(data.HintFlag());
}

TEST(XYCPlotData, GetHintCopiesTheNearestHitAndClearsTheHintFlag) {
  graph_test::VectorPlotData data;
  ASSERT_TRUE(data.BeginHitMap(100, 100, nullptr, nullptr));
  data.SetHit(40, 30, 2.5, -1.5, 17, 0, 1);
  data.EndHitMap();
  data.SetChanged(true);
  MGraph1::HintRecord hint;
  // Starts as true so that the failed lookup is seen to reset it.
  hint.found = true;
  hint.plotMouseX = 45;
  hint.plotMouseY = 80;  // 50 away: nothing
  EXPECT_FALSE(data.GetHint(0, &hint, RECT{}));
  EXPECT_FALSE(hint.found);
  // The hint flag is lowered even when no point was near enough.
  EXPECT_FALSE(data.HintFlag());
  // The mouse is now 5 pixels off in each direction, a squared distance of 50.
  hint.plotMouseY = 35;
  ASSERT_TRUE(data.GetHint(0, &hint, RECT{}));
  EXPECT_TRUE(hint.found);
  EXPECT_EQ(hint.pointX, 2.5);
  EXPECT_EQ(hint.pointY, -1.5);
  EXPECT_EQ(hint.pointIndex, 17);
  // A null record is answered with false, although the map still holds a point.
  EXPECT_FALSE(data.GetHint(0, nullptr, RECT{}));
}

TEST(FunctionRecords, EvaluateTheirPolicy) {
  // The second member k scales the higher terms: the coefficient of x to the power n is multiplied
  // by k to the power n - 1. With k = 2 the 3 becomes 6 while 1 and 2 stay, so at x = 2 the
  // results are 17 and 29.
  const MGraph1::PolynomialParameters p1{{1, 2, 3}, 1.0}, p2{{1, 2, 3}, 2.0};
  EXPECT_DOUBLE_EQ(p1.Evaluate(2.0), 1 + 2 * 2 + 3 * 4);  // 1 + 2x + 3x²
  EXPECT_DOUBLE_EQ(p2.Evaluate(2.0), 1 + 2 * 2 + 6 * 4);  // 1 + 2x + 6x²
  const MGraph1::PolynomialParameters cubic{{0, 0, 0, 1}, 2.0};
  EXPECT_DOUBLE_EQ(cubic.Evaluate(3.0), 4 * 27);  // k² x³
  // Without coefficients the result is NaN, not 0.
  EXPECT_TRUE(std::isnan(MGraph1::PolynomialParameters{}.Evaluate(1.0)));
  const MGraph1::ExponentialParameters e{3.0, -0.5};
  EXPECT_DOUBLE_EQ(e.Evaluate(2.0), 3.0 * std::exp(-1.0));
}

TEST(FunctionGlyphPlotData, DeliversNoFunctionsByDefault) {
  struct Data : MGraph1::FunctionGlyphPlotData {
    // Data supplies only the glyph lookup, so both GetFunctions calls below reach the inherited
    // defaults.
    bool GetGlyphs(double, double, std::int32_t, std::int32_t* count,
                   const MGraph1::GlyphRecord** glyphs) override {
      *count = 0;
      *glyphs = nullptr;
      return false;
    }
  } data;
  // The count of 5 and the pointer to a real record are there to be overwritten: a default that
  // merely returned false would leave them standing.
  std::int32_t count = 5;
  const MGraph1::ExponentialFunctionRecord stale;
  const MGraph1::ExponentialFunctionRecord* exponential = &stale;
  EXPECT_FALSE(data.GetFunctions(0, 1, 0, &count, &exponential));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(exponential, nullptr);
  count = 5;
  // The type of this pointer selects the polynomial overload.
  const MGraph1::PolynomialFunctionRecord* polynomial = nullptr;
  EXPECT_FALSE(data.GetFunctions(0, 1, 0, &count, &polynomial));
  EXPECT_EQ(count, 0);
}

}  // namespace
