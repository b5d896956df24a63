#include "graph/line_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace {

using MGraph1::ClipSegment;
using MGraph1::Segment;

struct ClipCase {
  const char* name;
  Segment in;
  bool visible, firstMoved, secondMoved;
  Segment out;
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

// Plot {10, 10, 170, 70}: clipped coordinates lie in [10, 169] x [10, 69].
TEST_P(ClipTest, ClipsToThePlotWithExclusiveRightAndBottomEdges) {
  const ClipCase& c = GetParam();
  Segment s = c.in;
  const MGraph1::ClipResult r = ClipSegment(s, RECT{10, 10, 170, 70});
  EXPECT_EQ(r.visible, c.visible);
  if (!c.visible) return;
  EXPECT_EQ(r.firstMoved, c.firstMoved);
  EXPECT_EQ(r.secondMoved, c.secondMoved);
  EXPECT_DOUBLE_EQ(s.x0, c.out.x0);
  EXPECT_DOUBLE_EQ(s.y0, c.out.y0);
  EXPECT_DOUBLE_EQ(s.x1, c.out.x1);
  EXPECT_DOUBLE_EQ(s.y1, c.out.y1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipTest,
    ::testing::Values(
        ClipCase{"Inside", {20, 20, 60, 50}, true, false, false, {20, 20, 60, 50}},
        ClipCase{"RightEdgeIsColumn169", {30, 40, 170, 40}, true, false, true, {30, 40, 169, 40}},
        ClipCase{"BottomRowIs69", {30, 40, 30, 90}, true, false, true, {30, 40, 30, 69}},
        ClipCase{"LastRowItselfStays", {30, 40, 50, 69}, true, false, false, {30, 40, 50, 69}},
        ClipCase{"FromTheLeft", {0, 20, 20, 40}, true, true, false, {10, 30, 20, 40}},
        ClipCase{"Diagonal", {0, 0, 180, 80}, true, true, true, {22.5, 10, 155.25, 69}},
        ClipCase{"WhollyAbove", {20, 0, 60, 5}, false, false, false, {}},
        ClipCase{"WhollyRight", {170, 20, 400, 60}, false, false, false, {}},
        ClipCase{"CornerMissed", {0, 15, 15, 0}, false, false, false, {}},
        ClipCase{"FarAwayEnd", {30, 40, 1e7, 40}, true, false, true, {30, 40, 169, 40}},
        ClipCase{"NaNEnd", {30, 40, NAN, 40}, false, false, false, {}},
        ClipCase{"InfiniteEnd", {30, 40, INFINITY, 40}, true, false, true, {30, 40, 169, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

// Far ends: a line from (300, 200) towards (D·ux, D·uy) on the plot {0, 0, 1000, 500}, whose
// clipped coordinates lie in [0, 999] x [0, 499]. For D ≥ 1e8 the direction is u to within 1e-5,
// so the line leaves the plot where the ray from (300, 200) along u does (hand-computed below),
// to well within a hundredth of a pixel; with the far end first, that end is the one moved.
struct FarCase {
  const char* name;
  double ux, uy;
  double exitX, exitY;
};

class FarEndTest : public ::testing::TestWithParam<std::tuple<FarCase, double, bool>> {};

TEST_P(FarEndTest, FarEndMovesAlongTheLineOntoTheEdgeItCrosses) {
  const auto& [c, distance, farFirst] = GetParam();
  const double fx = c.ux * distance, fy = c.uy * distance;
  Segment s = farFirst ? Segment{fx, fy, 300, 200} : Segment{300, 200, fx, fy};
  const MGraph1::ClipResult r = ClipSegment(s, RECT{0, 0, 1000, 500});
  ASSERT_TRUE(r.visible);
  EXPECT_EQ(r.firstMoved, farFirst);
  EXPECT_EQ(r.secondMoved, !farFirst);
  const double x = farFirst ? s.x0 : s.x1, y = farFirst ? s.y0 : s.y1;
  EXPECT_NEAR(x, c.exitX, 0.01);
  EXPECT_NEAR(y, c.exitY, 0.01);
  EXPECT_EQ(farFirst ? s.x1 : s.x0, 300.0);  // the near end stays
  EXPECT_EQ(farFirst ? s.y1 : s.y0, 200.0);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, FarEndTest,
    ::testing::Combine(
        ::testing::Values(FarCase{"Right", 1, 0, 999, 200}, FarCase{"Left", -1, 0, 0, 200},
                          FarCase{"Down", 0, 1, 300, 499}, FarCase{"Up", 0, -1, 300, 0},
                          // right edge at y = 549.5 is below the plot: the bottom at x = 898
                          FarCase{"RightDown", 1, 0.5, 898, 499},
                          FarCase{"LeftUp", -1, -0.5, 0, 50},
                          FarCase{"RightUpSteep", 2, -1, 700, 0},
                          FarCase{"LeftDownSteep", -0.5, 1, 150.5, 499}),
        ::testing::Values(1e8, 1e15, 1e30), ::testing::Bool()),
    [](const auto& info) {
      const double d = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "At1e" +
             std::to_string(static_cast<int>(std::lround(std::log10(d)))) +
             (std::get<2>(info.param) ? "FarFirst" : "NearFirst");
    });

// Both ends far off, on a line through the origin: the plot {-500, -300, 500, 300} holds
// [-500, 499] x [-300, 299]; y = x / 2 crosses it from (-500, -250) to (499, 249.5), y = 2x from
// (-150, -300) to (149.5, 299), and y = x / 2 - 600 passes above it.
TEST(ClipSegment, BothEndsFarOffKeepTheLineThroughThePlot) {
  const RECT plot{-500, -300, 500, 300};
  for (const double d : {1e8, 1e15, 1e30, 1e300}) {
    SCOPED_TRACE(d);
    Segment gentle{-d, -d / 2, d, d / 2};
    ASSERT_TRUE(ClipSegment(gentle, plot).visible);
    EXPECT_NEAR(gentle.x0, -500, 0.01);
    EXPECT_NEAR(gentle.y0, -250, 0.01);
    EXPECT_NEAR(gentle.x1, 499, 0.01);
    EXPECT_NEAR(gentle.y1, 249.5, 0.01);
    Segment steep{d / 2, d, -d / 2, -d};
    ASSERT_TRUE(ClipSegment(steep, plot).visible);
    EXPECT_NEAR(steep.x0, 149.5, 0.01);
    EXPECT_NEAR(steep.y0, 299, 0.01);
    EXPECT_NEAR(steep.x1, -150, 0.01);
    EXPECT_NEAR(steep.y1, -300, 0.01);
  }
  // 50.5 px above the plot at its last column, -350.5 against -300.
  Segment above{-1e8, -0.5e8 - 600, 1e8, 0.5e8 - 600};
  EXPECT_FALSE(ClipSegment(above, plot).visible);
}

}  // namespace
