// The graticule on the plot {60, 0, 300, 140} with the host's axis objects (x [0, 240] with
// ticks at offsets 0, 50, …, 200; y [0, 140] with ticks at offsets 140, 90, 40), and with fake
// axis objects that answer only their tick spacing.
#include "graph/graph_graticule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scale_fakes.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using graph_test::kAxisPlot;
using graph_test::SpacingOnlyScale;

// The same value is the default colour of GraphDisplayInfo, checked in DefaultAttributes, so the
// drawing tests can expect it without setting a colour.
constexpr COLORREF kGrid = RGB(175, 175, 255);

// POINT has no operator== of its own, so the ends are compared field by field; with that, whole
// vectors of lines can go through EXPECT_EQ.
struct Line {
  POINT from, to;
  bool operator==(const Line& o) const {
    return from.x == o.from.x && from.y == o.from.y && to.x == o.to.x && to.y == o.to.y;
  }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Line; a failed comparison then prints coordinates instead of raw bytes.
void PrintTo(const Line& l, std::ostream* out) {
  *out << "(" << l.from.x << ", " << l.from.y << ")-(" << l.to.x << ", " << l.to.y << ")";
}

// The grid lines drawn, each checked to be dotted in the grid colour.
std::vector<Line> GridLines(const imagecheck::Canvas& canvas) {
  std::vector<Line> lines;
  // Lines come back in the order they were drawn, so the expected lists below fix the drawing
  // order as well as the positions.
  for (const gdi::Op* op : gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kPolyline)) {
    EXPECT_EQ(op->pen.Dash(), PS_DOT);
    EXPECT_EQ(op->pen.color, kGrid);
    EXPECT_EQ(op->points.size(), 2u);
    lines.push_back({op->points[0], op->points[1]});
  }
  return lines;
}

std::vector<POINT> Pixels(const imagecheck::Canvas& canvas) {
  std::vector<POINT> pixels;
  for (const gdi::Op* op : gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kPixel)) {
    EXPECT_EQ(op->pen.color, kGrid);
    pixels.push_back(op->points[0]);
  }
  return pixels;
}

// Draws and checks that at most one pen was created, and deleted, and the DC's pen restored.
void Draw(MGraph1::GraphGraticule& graticule, imagecheck::Canvas& canvas, bool expectPen) {
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  const size_t live = gdi::LiveObjectCount();
  // The count of created pens shows whether one was made at all, and the unchanged live count
  // shows that it was deleted again; neither check would be enough alone.
  const size_t pens = gdi::CreatedObjectCount(OBJ_PEN);
  graticule.SetPlotRect(kAxisPlot);
  graticule.Draw(canvas.dc(), nullptr, nullptr);
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN) - pens, expectPen ? 1u : 0u);
  EXPECT_EQ(gdi::LiveObjectCount(), live);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
}

TEST(GraphGraticule, DefaultAttributes) {
  const MGraph1::GraphDisplayInfo info;
  EXPECT_EQ(info.colour, kGrid);
  EXPECT_EQ(info.dots, 0);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.reserved1, 1);
  EXPECT_EQ(info.reserved2, 175);
}

TEST(GraphGraticule, ExplicitGridAtTheAxisTicksLeavesOutTheBottomEdge) {
  // Declared before the axes, so it is destroyed after them.
  TestSuite::TestHost host;
  graph_test::PlotAxes axes;
  MGraph1::GraphGraticule graticule;
  graticule.SetScales(axes.x.get(), axes.y.get());
  imagecheck::Canvas canvas(320, 180);
  Draw(graticule, canvas, true);
  // Verticals come first, at 60 plus each x tick offset: 60 + 50 = 110, up to 60 + 200 = 260. The
  // y ticks at 90 and 40 follow, spanning 60 to 300; the tick at 140 is the plot's bottom edge and
  // gives no line.
  EXPECT_EQ(GridLines(canvas), (std::vector<Line>{{{60, 0}, {60, 140}},
                                                  {{110, 0}, {110, 140}},
                                                  {{160, 0}, {160, 140}},
                                                  {{210, 0}, {210, 140}},
                                                  {{260, 0}, {260, 140}},
                                                  {{60, 90}, {300, 90}},
                                                  {{60, 40}, {300, 40}}}));
  // A dotted line: its first pixel is set, and not all of them are.
  EXPECT_EQ(canvas.At(110, 0), kGrid);
  // Counts the grid-coloured pixels in column 110. The bounds are loose, so the test does not
  // depend on the exact dot pattern.
  int set = 0;
  for (int y = 0; y < 140; ++y) set += canvas.At(110, y) == kGrid;
  EXPECT_GT(set, 20);
  EXPECT_LT(set, 140);

  // With the axes and the frame around it: the picture a graph shows.
  axes.x->Draw(canvas.dc(), nullptr, kGraphScaleDrawScreen);
  axes.y->Draw(canvas.dc(), nullptr, kGraphScaleDrawScreen);
  // The frame runs along row 139, the last one inside a plot whose bottom is 140. LineTo leaves
  // out its end point, so the corner at (60, 139) is set by the second segment.
  MoveToEx(canvas.dc(), 60, 0, nullptr);
  LineTo(canvas.dc(), 60, 139);
  LineTo(canvas.dc(), 300, 139);
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_graticule_axes"));
}

TEST(GraphGraticule, DotsModeSetsOnlyTheCrossings) {
  TestSuite::TestHost host;
  graph_test::PlotAxes axes;
  MGraph1::GraphGraticule graticule;
  graticule.SetScales(axes.x.get(), axes.y.get());
  MGraph1::GraphDisplayInfo info;
  info.dots = 1;
  graticule.SetDisplayInfo(info);
  imagecheck::Canvas canvas(320, 180);
  Draw(graticule, canvas, false);
  std::vector<POINT> expected;
  // Crossings are expected column by column, with 90 before 40 in each: 5 x 2 = 10 pixels, again
  // without the bottom edge.
  for (int x : {60, 110, 160, 210, 260}) {
    for (int y : {90, 40}) expected.push_back({x, y});
  }
  const std::vector<POINT> pixels = Pixels(canvas);
  // Has to be an ASSERT, because the loop below indexes expected by the position in pixels.
  ASSERT_EQ(pixels.size(), expected.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_EQ(pixels[i].x, expected[i].x);
    EXPECT_EQ(pixels[i].y, expected[i].y);
  }
  EXPECT_EQ(gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kPolyline).size(), 0u);
}

TEST(GraphGraticule, ClipOutsideThePlotOrMissingAxesDrawNothing) {
  TestSuite::TestHost host;
  graph_test::PlotAxes axes;
  imagecheck::Canvas canvas(320, 180);
  MGraph1::GraphGraticule graticule;
  graticule.SetPlotRect(kAxisPlot);
  graticule.Draw(canvas.dc(), nullptr, nullptr);  // no axes at all
  graticule.SetScales(axes.x.get(), nullptr);
  graticule.Draw(canvas.dc(), nullptr, nullptr);
  graticule.SetScales(axes.x.get(), axes.y.get());
  // Lies left of the plot (50 < 60) and below it (150 > 140).
  const RECT away{0, 150, 50, 170};
  graticule.Draw(canvas.dc(), nullptr, &away);
  // The operations add up over the canvas's life, so this one check covers all three draws above.
  EXPECT_EQ(canvas.ops().size(), 0u);
  // Only 20 by 20 pixels, yet all 5 vertical and 2 horizontal lines are drawn: the clip decides
  // whether to draw, not which lines.
  const RECT overlapping{100, 100, 120, 120};
  graticule.Draw(canvas.dc(), nullptr, &overlapping);
  EXPECT_EQ(GridLines(canvas).size(), 7u);
}

TEST(GraphGraticule, AxesWithoutDrawingInterfaceGetTheEvenlySpacedGridUpToTheRightEdge) {
  // First offset and step: x gives 240, 180, 120, 60, 0 and y gives 140, 70, 0, so the lines run
  // from the far edge back towards zero.
  SpacingOnlyScale x(240.0, -60.0), y(140.0, -70.0);
  {
    // The inner scope destroys the graticule before the final reference count is read.
    MGraph1::GraphGraticule graticule;
    graticule.SetScales(&x, &y);
    EXPECT_EQ(x.refs(), 2u);
    imagecheck::Canvas canvas(320, 180);
    Draw(graticule, canvas, true);
    // x = 60 + 240 = 300 is the right edge and is drawn; y = 140 is the bottom edge, drawn too.
    EXPECT_EQ(GridLines(canvas), (std::vector<Line>{{{300, 0}, {300, 140}},
                                                    {{240, 0}, {240, 140}},
                                                    {{180, 0}, {180, 140}},
                                                    {{120, 0}, {120, 140}},
                                                    {{60, 0}, {60, 140}},
                                                    {{60, 140}, {300, 140}},
                                                    {{60, 70}, {300, 70}},
                                                    {{60, 0}, {300, 0}}}));
    MGraph1::GraphDisplayInfo info;
    info.dots = 1;
    graticule.SetDisplayInfo(info);
    // Drops the lines of the first draw, so the log holds the dots pass alone.
    canvas.ClearOps();
    Draw(graticule, canvas, false);
    EXPECT_EQ(Pixels(canvas).size(), 15u);  // 5 columns x 3 rows
  }
  EXPECT_EQ(x.refs(), 1u);  // the graticule released what it held
}

struct SpacingCase {
  const char* name;
  double first, step;
};
class EvenGridRefusal : public ::testing::TestWithParam<SpacingCase> {};

// The y spacing is valid in each case, so an empty log shows that a bad x spacing suppresses the
// horizontal lines too.
TEST_P(EvenGridRefusal, DrawsNothingAndMakesNoPen) {
  const SpacingCase& c = GetParam();
  SpacingOnlyScale x(c.first, c.step), y(140.0, -70.0);
  MGraph1::GraphGraticule graticule;
  graticule.SetScales(&x, &y);
  imagecheck::Canvas canvas(320, 180);
  Draw(graticule, canvas, false);
  EXPECT_EQ(canvas.ops().size(), 0u);
}

// From 240, a zero step never advances and a positive one moves away from zero. Offsets 20001,
// 19999, ..., 1 make 10001 lines, just over the limit. NaN compares false with everything, so a
// plain sign test can miss it. The names become test name suffixes and must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Spacings, EvenGridRefusal,
                         ::testing::Values(SpacingCase{"ZeroStep", 240.0, 0.0},
                                           SpacingCase{"PositiveStep", 240.0, 60.0},
                                           SpacingCase{"MoreThanTenThousandLines", 20001.0, -2.0},
                                           SpacingCase{"NaNStep", 240.0, NAN}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
