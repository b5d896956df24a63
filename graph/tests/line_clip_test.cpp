#include "graph/line_clip.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_FLOAT_EQ(s.x0, c.out.x0);
  EXPECT_FLOAT_EQ(s.y0, c.out.y0);
  EXPECT_FLOAT_EQ(s.x1, c.out.x1);
  EXPECT_FLOAT_EQ(s.y1, c.out.y1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipTest,
    ::testing::Values(
        ClipCase{"Inside", {20, 20, 60, 50}, true, false, false, {20, 20, 60, 50}},
        ClipCase{"RightEdgeIsColumn169", {30, 40, 170, 40}, true, false, true, {30, 40, 169, 40}},
        ClipCase{"BottomRowIs69", {30, 40, 30, 90}, true, false, true, {30, 40, 30, 69}},
        ClipCase{"LastRowItselfStays", {30, 40, 50, 69}, true, false, false, {30, 40, 50, 69}},
        ClipCase{"FromTheLeft", {0, 20, 20, 40}, true, true, false, {10, 30, 20, 40}},
        ClipCase{"Diagonal", {0, 0, 180, 80}, true, true, true, {22.5f, 10, 155.25f, 69}},
        ClipCase{"WhollyAbove", {20, 0, 60, 5}, false, false, false, {}},
        ClipCase{"WhollyRight", {170, 20, 400, 60}, false, false, false, {}},
        ClipCase{"CornerMissed", {0, 15, 15, 0}, false, false, false, {}},
        ClipCase{"FarAwayClampedEnd", {30, 40, 1e7f, 40}, true, false, true, {30, 40, 169, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClampPixel, LimitsToTenMillion) {
  EXPECT_EQ(MGraph1::ClampPixel(1e300), 1e7f);
  EXPECT_EQ(MGraph1::ClampPixel(-1e300), -1e7f);
  EXPECT_EQ(MGraph1::ClampPixel(12.5), 12.5f);
}

}  // namespace
