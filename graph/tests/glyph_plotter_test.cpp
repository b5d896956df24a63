// The glyph and function plotters drawn with hand-set transforms on the plot {60, 0, 300, 140}:
// x pixel transform {1, 0} and y pixel transform {-1, -140}, so px = x + 60 and py = 140 - y.
// At 96 dpi a label offset of 12 points is trunc(12 * 96 / 72) = 16 pixels.
#include "graph/glyph_plotter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "foundation/ui/window_utils.h"
#include "glyph_data.h"
#include "graph/graph_graticule.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/objects.h"
#include "scale_fakes.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using MGraph1::GlyphKind;
using MGraph1::GlyphRecord;
using MGraph1::TransformKind;

constexpr RECT kPlot{60, 0, 300, 140};
constexpr RECT kClient{0, 0, 320, 180};
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(220, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

using graph_test::Functions;
using graph_test::Glyph;
using graph_test::Glyphs;

std::string Utf16(const std::u16string& text) { return Utf16ToUtf8(text); }

// The plotter with the transforms of the plot and the x interval [x0, x1].
void Prepare(MGraph1::Plotter& plotter, const RECT& plot, double x0, double x1) {
  plotter.SetTransform(TransformKind::kXPixel, new MGraph1::Transform{1.0, 0.0}, true);
  plotter.SetTransform(TransformKind::kYPixel,
                       new MGraph1::Transform{-1.0, -static_cast<double>(plot.bottom)}, true);
  plotter.SetXInterval(x0, x1);
  plotter.SetYInterval(0.0, plot.bottom);
}

// Draws as the engine does and checks that the draw restored the DC and deleted what it made.
void Draw(MGraph1::Plotter& plotter, imagecheck::Canvas& canvas, const RECT& plot = kPlot) {
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  const int rop = GetROP2(canvas.dc());
  const int fill = GetPolyFillMode(canvas.dc());
  const size_t live = gdi::LiveObjectCount();
  MGraph1::DrawElementChain(plotter, canvas.dc(), nullptr, plot, kClient);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  EXPECT_EQ(GetROP2(canvas.dc()), rop);
  EXPECT_EQ(GetPolyFillMode(canvas.dc()), fill);
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

std::vector<const gdi::Op*> OpsOf(const imagecheck::Canvas& canvas, gdi::OpKind kind) {
  return gdi::DrawLog(canvas.ops()).OfKind(kind);
}

void ExpectPoints(const gdi::Op* op, std::vector<POINT> expected) {
  ASSERT_EQ(op->points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(op->points[i].x, expected[i].x) << "point " << i;
    EXPECT_EQ(op->points[i].y, expected[i].y) << "point " << i;
  }
}

// ---- Glyphs -------------------------------------------------------------------------------------

TEST(GlyphPlotter, MarkerArrowIsAFilledPolygonStrictlyInsideThePlot) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kMarkerArrow, 100, 0), Glyph(GlyphKind::kMarkerArrow, 0, 0),
                 Glyph(GlyphKind::kMarkerArrow, 240, 0)};
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const auto polygons = OpsOf(canvas, gdi::OpKind::kPolygon);
  ASSERT_EQ(polygons.size(), 1u);  // the arrows on the left and right edges are not drawn
  ExpectPoints(polygons[0],
               {{160, 10}, {165, 5}, {163, 5}, {163, 0}, {157, 0}, {157, 5}, {155, 5}});
  EXPECT_EQ(polygons[0]->brush.color, kBlack);
  EXPECT_EQ(polygons[0]->fillMode, WINDING);
  EXPECT_EQ(canvas.At(160, 7), kBlack);
  EXPECT_EQ(canvas.At(160, 2), kBlack);
  EXPECT_EQ(canvas.At(150, 2), RGB(255, 255, 255));
}

TEST(GlyphPlotter, HorizontalAndVerticalLinesWithLabels) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kHorizontalLine, 0, 140, kRed, u"top"),
                 Glyph(GlyphKind::kHorizontalLine, 0, 0, kRed, u"bottom"),
                 Glyph(GlyphKind::kHorizontalLine, 0, 70, kRed, u"EDP"),
                 Glyph(GlyphKind::kVerticalLine, 120, 0, kBlue, u"ED")};
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const auto lines = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 2u);  // the lines on the top and bottom edges are not drawn
  ExpectPoints(lines[0], {{60, 70}, {300, 70}});
  EXPECT_EQ(lines[0]->pen.color, kRed);
  ExpectPoints(lines[1], {{180, 0}, {180, 140}});
  EXPECT_EQ(lines[1]->pen.color, kBlue);
  const auto texts = OpsOf(canvas, gdi::OpKind::kText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, u"EDP");
  ExpectPoints(texts[0], {{62, 70}});
  EXPECT_EQ(texts[0]->textAlign, static_cast<UINT>(TA_BOTTOM | TA_LEFT));
  EXPECT_EQ(texts[0]->font.emHeight > 0, true);
  EXPECT_EQ(texts[1]->text, u"ED");
  ExpectPoints(texts[1], {{180, 135}});
  EXPECT_EQ(texts[1]->font.escapement, 900);
  EXPECT_EQ(texts[1]->textAlign, static_cast<UINT>(TA_BOTTOM | TA_LEFT));
}

TEST(GlyphPlotter, SegmentAndSlopedLineAreClippedToThePlot) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  // A segment from x = -50 (outside) to x = 100 at y = 100: from the left edge to column 160.
  data.glyphs = {Glyph(GlyphKind::kHorizontalSegment, -50, 100, kRed, u"seg", 100, 0),
                 // Both ends outside on one side: nothing.
                 Glyph(GlyphKind::kHorizontalSegment, -50, 100, kRed, u"none", -10, 0),
                 // (0, 160) to (360, -20) in pixels, slope -1/2: enters at (60, 130), leaves
                 // through the last column 299 at row trunc(10.5) = 10.
                 Glyph(GlyphKind::kLine, -60, -20, kBlue, u"ESPVR", 300, 160)};
  data.glyphs[2].legendSample = true;
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetLabelOffset(12, 100);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const auto lines = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 3u);
  ExpectPoints(lines[0], {{60, 40}, {160, 40}});
  ExpectPoints(lines[1], {{60, 130}, {299, 10}});
  // The legend sample: 16 + 1 + trunc(5 * 96 / 72) = 23 pixels down, from 60 + 100 + 5 = 165,
  // trunc(16 * 96 / 72) = 21 pixels long.
  ExpectPoints(lines[2], {{165, 23}, {186, 23}});
  const auto texts = OpsOf(canvas, gdi::OpKind::kText);
  ASSERT_EQ(texts.size(), 2u);
  ExpectPoints(texts[0], {{62, 40}});
  EXPECT_EQ(texts[1]->text, u"ESPVR");
  ExpectPoints(texts[1], {{186 + 2, 17}});  // trunc(2 * 96 / 72) = 2 after the sample
  EXPECT_EQ(texts[1]->textAlign, static_cast<UINT>(TA_LEFT | TA_TOP));
  // 10-point labels are larger than the 9-point ones.
  EXPECT_GT(texts[1]->font.emHeight, texts[0]->font.emHeight);
}

TEST(GlyphPlotter, SlopedLineWithEndsFarOutsideStaysWhereItCrossesThePlot) {
  // The plot {60, 0, 1060, 500} shows x from -1e6 to 1e7 and y from -100 to 100: px = 60 +
  // (x + 1e6) * 1000 / 1.1e7 and py = (100 - y) * 2.5. The line y = 6x - 11 from x = -1e6 to 1e7
  // crosses the top row (y = 100) at x = 18.5, px = 150.9107, and the last row 499 (y = -99.6) at
  // x = -14.767, px = 150.9077: a line two thousandths of a pixel from vertical in column 150.
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kLine, -1e6, 6 * -1e6 - 11, kBlue, u"", 1e7, 6 * 1e7 - 11)};
  const RECT plot{60, 0, 1060, 500};
  plotter.SetTransform(TransformKind::kXPixel, new MGraph1::Transform{1000 / 1.1e7, 1e6}, true);
  plotter.SetTransform(TransformKind::kYPixel, new MGraph1::Transform{-2.5, -100}, true);
  plotter.SetXInterval(-1e6, 1e7);
  plotter.SetYInterval(-100, 100);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(1100, 540);
  MGraph1::DrawElementChain(plotter, canvas.dc(), nullptr, plot, RECT{0, 0, 1100, 540});
  const auto lines = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0]->points.size(), 2u);
  for (const POINT& p : lines[0]->points) EXPECT_EQ(p.x, 150);  // 150.9 within its column
  EXPECT_EQ(std::min(lines[0]->points[0].y, lines[0]->points[1].y), 0);
  EXPECT_EQ(std::max(lines[0]->points[0].y, lines[0]->points[1].y), 499);
}

TEST(GlyphPlotter, SegmentWithAnEndBeyondTheOtherEdgeStaysInsideThePlot) {
  // From x = 1e300 (far right) to x = 100 (column 160): the part inside the plot, from the right
  // edge back to column 160, and nothing beyond the edge.
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kHorizontalSegment, 1e300, 100, kRed, u"", 100, 0)};
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const auto lines = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 1u);
  ExpectPoints(lines[0], {{300, 40}, {160, 40}});
}

TEST(GlyphPlotter, PenStartsCyanAndIsReplacedOnlyWhenTheColourChanges) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kHorizontalLine, 0, 30, 0x00FFFF00),
                 Glyph(GlyphKind::kHorizontalLine, 0, 40, kRed),
                 Glyph(GlyphKind::kHorizontalLine, 0, 50, kRed),
                 Glyph(GlyphKind::kHorizontalLine, 0, 60, kBlue)};
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  const size_t pens = gdi::CreatedObjectCount(OBJ_PEN);
  Draw(plotter, canvas);
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN) - pens, 3u);  // cyan, red, blue
  const auto lines = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]->pen.color, static_cast<COLORREF>(0x00FFFF00));
  EXPECT_EQ(lines[2]->pen.color, kRed);
}

TEST(GlyphPlotter, WithoutDataOrWhenTheDataDeclinesDrawsNothing) {
  MGraph1::GlyphPlotter plotter;
  Prepare(plotter, kPlot, 0, 240);
  imagecheck::Canvas canvas(320, 180);
  const size_t pens = gdi::CreatedObjectCount(OBJ_PEN);
  Draw(plotter, canvas);
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kHorizontalLine, 0, 70)};
  data.answer = false;
  plotter.SetPlotData(&data, 0, false);
  Draw(plotter, canvas);
  EXPECT_EQ(canvas.ops().size(), 0u);
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN), pens);
  EXPECT_TRUE(plotter.IsStale());
}

TEST(GlyphPlotter, CopiesItsIntervalsIntoTheData) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  plotter.SetPlotData(&data, 0, false);
  plotter.SetXInterval(10, 20);
  EXPECT_EQ(data.XInterval(), (MGraph1::Interval{10, 20}));
  EXPECT_TRUE(data.IsChanged());
  data.ClearChanged();
  plotter.SetYInterval(5, 5);  // not valid: not copied
  EXPECT_FALSE(data.IsChanged());
}

TEST(GlyphPlotter, Picture) {
  MGraph1::GlyphPlotter plotter;
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kMarkerArrow, 100, 0),
                 Glyph(GlyphKind::kHorizontalLine, 0, 70, kRed, u"EDP 70"),
                 Glyph(GlyphKind::kVerticalLine, 120, 0, kBlue, u"V 120"),
                 Glyph(GlyphKind::kHorizontalSegment, -50, 110, RGB(0, 140, 0), u"segment", 100),
                 Glyph(GlyphKind::kLine, -60, -20, kBlack, u"regression", 300, 160)};
  data.glyphs[4].legendSample = true;
  Prepare(plotter, kPlot, 0, 240);
  plotter.SetLabelOffset(12, 100);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  EXPECT_EQ(canvas.At(160, 7), kBlack);
  EXPECT_EQ(canvas.At(200, 70), kRed);
  EXPECT_EQ(canvas.At(180, 100), kBlue);
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_glyphs"));
}

// ---- Function curves
// ------------------------------------------------------------------------------

MGraph1::PolynomialFunctionRecord Polynomial(std::vector<double> c, double factor = 1.0,
                                             COLORREF colour = kBlack) {
  MGraph1::PolynomialFunctionRecord r;
  r.colour = colour;
  r.parameters.coefficients = std::move(c);
  r.parameters.powerFactor = factor;
  return r;
}

MGraph1::ExponentialFunctionRecord Exponential(double a, double b, COLORREF colour = kBlack) {
  MGraph1::ExponentialFunctionRecord r;
  r.colour = colour;
  r.parameters.a = a;
  r.parameters.b = b;
  return r;
}

// The segments of the one PolyPolyline call, as the points it joined.
std::vector<POINT> CurvePoints(const imagecheck::Canvas& canvas) {
  std::vector<POINT> joined;
  for (const gdi::Op* op : OpsOf(canvas, gdi::OpKind::kPolyline)) {
    if (op->label != "PolyPolyline") continue;
    for (size_t i = 0; i < op->counts.size(); ++i) {
      EXPECT_EQ(op->counts[i], 2);
      if (i == 0) joined.push_back(op->points[0]);
      // Every segment starts where the last one ended.
      if (i > 0) {
        EXPECT_EQ(op->points[2 * i].x, joined.back().x);
        EXPECT_EQ(op->points[2 * i].y, joined.back().y);
      }
      joined.push_back(op->points[2 * i + 1]);
    }
  }
  return joined;
}

void ExpectJoined(const std::vector<POINT>& got, const std::vector<POINT>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, expected[i].x) << "point " << i;
    EXPECT_EQ(got[i].y, expected[i].y) << "point " << i;
  }
}

TEST(FunctionPlotter, WidePlotDrawsInChunksOf512Columns) {
  MGraph1::PolynomialFunctionPlotter plotter;
  Functions data;
  data.polynomials = {Polynomial({50})};
  const RECT wide{0, 0, 1300, 100};
  Prepare(plotter, wide, 0, 1299);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(1300, 100);
  Draw(plotter, canvas, wide);
  const auto calls = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(calls.size(), 3u);
  // n columns give n - 1 segments.
  EXPECT_EQ(calls[0]->counts.size(), 511u);
  EXPECT_EQ(calls[1]->counts.size(), 511u);
  EXPECT_EQ(calls[2]->counts.size(), 275u);
  for (const gdi::Op* call : calls) {
    EXPECT_EQ(call->label, "PolyPolyline");
    EXPECT_LE(call->points.size(), 1024u);
  }
  // The second chunk starts where the first ended: x = 1299 * 512 / 1300, on column 512.
  EXPECT_EQ(calls[1]->points.front().x, 512);
  EXPECT_EQ(calls[2]->points.back().x, 1299);
  EXPECT_EQ(calls[2]->points.back().y, 50);
}

TEST(FunctionPlotter, ChunkOneColumnWideNeedsNoStep) {
  // 513 columns: a chunk of 512 and one of a single column, whose only point lies where the first
  // chunk ended (x = 512); it adds no segment and computes no step.
  MGraph1::PolynomialFunctionPlotter plotter;
  Functions data;
  data.polynomials = {Polynomial({50})};
  const RECT plot{0, 0, 513, 100};
  Prepare(plotter, plot, 0, 513);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(513, 100);
  Draw(plotter, canvas, plot);
  const auto calls = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->counts.size(), 511u);
  EXPECT_EQ(calls[0]->points.back().x, 512);
}

struct PolynomialCase {
  const char* name;
  double factor;
  std::vector<POINT> points;  // the columns x = 0, 1, … that lie at or below the top edge
};
class PolynomialCurve : public ::testing::TestWithParam<PolynomialCase> {};

// Over [0, 239] on 240 columns each column is one x unit, and row = 140 - f(x):
// 1 + 2x + 3x² is 1, 6, 17, 34, 57, 86, 121, 162; 1 + 2x + 6x² is 1, 9, 29, 61, 105, 161. The
// first value above 140 leaves the plot through the top for good: the curve ends before it.
TEST_P(PolynomialCurve, RowsAtEachColumnAndTheEndAtTheTopEdge) {
  const PolynomialCase& c = GetParam();
  MGraph1::PolynomialFunctionPlotter plotter;
  Functions data;
  data.polynomials = {Polynomial({1, 2, 3}, c.factor)};
  Prepare(plotter, kPlot, 0, 239);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  ExpectJoined(CurvePoints(canvas), c.points);
}

INSTANTIATE_TEST_SUITE_P(
    PowerFactors, PolynomialCurve,
    ::testing::Values(
        PolynomialCase{"FactorOne",
                       1.0,
                       {{60, 139}, {61, 134}, {62, 123}, {63, 106}, {64, 83}, {65, 54}, {66, 19}}},
        PolynomialCase{"FactorTwo", 2.0, {{60, 139}, {61, 131}, {62, 111}, {63, 79}, {64, 35}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FunctionPlotter, PolynomialEvaluation) {
  MGraph1::PolynomialParameters p{{1, 2, 3}, 1.0};
  EXPECT_DOUBLE_EQ(p.Evaluate(2.0), 1 + 4 + 12);
  p.powerFactor = 2.0;
  EXPECT_DOUBLE_EQ(p.Evaluate(2.0), 1 + 4 + 24);
  // A polynomial without coefficients draws nothing.
  MGraph1::PolynomialFunctionPlotter plotter;
  Functions data;
  data.polynomials = {Polynomial({})};
  Prepare(plotter, kPlot, 0, 239);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  EXPECT_TRUE(CurvePoints(canvas).empty());
}

TEST(FunctionPlotter, ExponentialStartsAtItsMinimumX) {
  MGraph1::ExponentialFunctionPlotter plotter;
  Functions data;
  data.exponentials = {Exponential(10.0, 0.0)};
  data.exponentials[0].flags = MGraph1::kFunctionHasMinimumX;
  data.exponentials[0].minimumX = 100.0;
  Prepare(plotter, kPlot, 0, 239);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const std::vector<POINT> points = CurvePoints(canvas);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front().x, 160);  // 100 + 60
  EXPECT_EQ(points.front().y, 130);
  EXPECT_EQ(points.back().x, 299);
}

TEST(FunctionPlotter, HugeValuesAreClampedAndNaNValuesDropped) {
  // -e^(800 x) runs to -infinity: rows clamp to 140 + 32768 below the plot and still draw (the
  // clip keeps them inside); e^(800 x) runs above the plot and is dropped; 0 · e^(400 x) becomes
  // NaN once the exponential overflows and is dropped.
  MGraph1::ExponentialFunctionPlotter plotter;
  Functions data;
  data.exponentials = {Exponential(-1.0, 800.0), Exponential(1.0, 800.0), Exponential(0.0, 400.0)};
  Prepare(plotter, kPlot, 0, 239);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  const auto calls = OpsOf(canvas, gdi::OpKind::kPolyline);
  ASSERT_EQ(calls.size(), 2u);  // the rising curve leaves at once: no segment
  for (const POINT& p : calls[0]->points) {
    EXPECT_LE(p.y, 140 + 32768);
    EXPECT_GE(p.y, 0);
  }
  EXPECT_EQ(calls[0]->points.back().y, 140 + 32768);
  // 0 · e^(400 x) is 0 (row 140) until e^(400 x) overflows past x = 1.77: columns 60 and 61 only.
  ExpectPoints(calls[1], {{60, 140}, {61, 140}});
  EXPECT_EQ(canvas.At(200, 160), RGB(255, 255, 255));  // nothing below the plot
}

TEST(FunctionPlotter, ClipIsRemovedOrGivenBackAfterTheDraw) {
  MGraph1::PolynomialFunctionPlotter plotter;
  Functions data;
  data.polynomials = {Polynomial({-1000, 10})};  // from far below to far above the plot
  Prepare(plotter, kPlot, 0, 239);
  plotter.SetPlotData(&data, 0, false);
  imagecheck::Canvas canvas(320, 180);
  Draw(plotter, canvas);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(canvas.dc(), region), 0);  // no clip before, none after
  // The line was clipped to the plot: nothing below it.
  for (int x = 60; x < 300; ++x) ASSERT_EQ(canvas.At(x, 150), RGB(255, 255, 255));

  // A DC with a clip of its own gets it back.
  IntersectClipRect(canvas.dc(), 0, 0, 200, 180);
  Draw(plotter, canvas);
  ASSERT_EQ(GetClipRgn(canvas.dc(), region), 1);
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right, 200);
  EXPECT_EQ(box.bottom, 180);
  DeleteObject(region);
}

TEST(RestoreClipRegion, BothForms) {
  imagecheck::Canvas canvas(100, 100);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  // Without a clip of its own: the section's clip is removed.
  MGraph1::ClipGuard guard = MGraph1::ClipToRect(canvas.dc(), RECT{10, 10, 50, 50});
  EXPECT_FALSE(guard.saved);
  EXPECT_EQ(GetClipRgn(canvas.dc(), region), 1);
  MGraph1::RestoreClipRegion(guard);
  EXPECT_EQ(GetClipRgn(canvas.dc(), region), 0);
  // With one: the DC's state was saved and is restored.
  IntersectClipRect(canvas.dc(), 0, 0, 80, 80);
  const int depth = SaveDC(canvas.dc());
  RestoreDC(canvas.dc(), -1);
  guard = MGraph1::ClipToRect(canvas.dc(), RECT{10, 10, 50, 50});
  EXPECT_TRUE(guard.saved);
  RECT box{};
  GetClipBox(canvas.dc(), &box);
  EXPECT_EQ(box.right, 50);
  MGraph1::RestoreClipRegion(guard);
  GetClipBox(canvas.dc(), &box);
  EXPECT_EQ(box.right, 80);
  EXPECT_EQ(SaveDC(canvas.dc()), depth);  // no saved level left behind
  RestoreDC(canvas.dc(), -1);
  DeleteObject(region);
}

// An ESPVR-like line and an EDPVR-like exponential over the loops' plot, with grid and axes.
TEST(FunctionPlotter, RelationsPicture) {
  TestSuite::TestHost host;
  graph_test::PlotAxes axes;
  imagecheck::Canvas canvas(320, 180);
  MGraph1::GraphGraticule graticule;
  graticule.SetScales(axes.x.get(), axes.y.get());
  graticule.SetPlotRect(kPlot);
  graticule.Draw(canvas.dc(), nullptr, nullptr);
  axes.x->SetUnits(nullptr, u"\u00B5L");
  axes.x->SetLabel(u"Volume");
  axes.y->SetUnits(nullptr, u"mmHg");
  axes.x->Draw(canvas.dc(), nullptr, kGraphScaleDrawScreen);
  axes.y->Draw(canvas.dc(), nullptr, kGraphScaleDrawScreen);

  MGraph1::PolynomialFunctionPlotter espvr;
  Functions espvrData;
  espvrData.polynomials = {Polynomial({-25, 1.25}, 1.0, kRed)};  // P = 1.25 (V - 20)
  espvrData.polynomials[0].label = u"ESPVR";
  espvrData.polynomials[0].legendSample = true;
  Prepare(espvr, kPlot, 0, 240);
  espvr.SetLabelOffset(0, 4);
  espvr.SetPlotData(&espvrData, 0, false);
  MGraph1::ExponentialFunctionPlotter edpvr;
  Functions edpvrData;
  edpvrData.exponentials = {Exponential(2.0, 0.02, kBlue)};  // leaves the top near V = 212
  edpvrData.exponentials[0].label = u"EDPVR";
  edpvrData.exponentials[0].legendSample = true;
  Prepare(edpvr, kPlot, 0, 240);
  edpvr.SetLabelOffset(12, 4);
  edpvr.SetPlotData(&edpvrData, 0, false);
  Draw(espvr, canvas);
  Draw(edpvr, canvas);
  // P = 1.25 (V - 20) at V = 100 is 100: row 40, column 160.
  EXPECT_EQ(canvas.At(160, 40), kRed);
  // 2 e^(0.02 · 100) = 14.78: row 140 - 14.78 = 125.2, rounded 125.
  EXPECT_EQ(canvas.At(160, 125), kBlue);
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_relations"));
}

// ---- Equations ----------------------------------------------------------------------------------

constexpr const char16_t* kEquation = u"EDPVR: Ped = 1.422 * exp(0.0272 * Ved), r\u00B2 = 0.9887";
constexpr COLORREF kGrey = RGB(200, 200, 200);

// The screen at `dpi` while it lives (a DC takes the screen's resolution when it is made).
class ScreenDpi {
 public:
  explicit ScreenDpi(int dpi) { gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = dpi; }
  ~ScreenDpi() { gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = previous_; }
  ScreenDpi(const ScreenDpi&) = delete;
  ScreenDpi& operator=(const ScreenDpi&) = delete;

 private:
  int previous_ = gdi::ScreenCaps().dpiX;
};

// The width of `text` in the dialog font of `points` on `dc`, and that font's em.
int WidthAt(HDC dc, std::u16string_view text, int points, int* em = nullptr) {
  HFONT font = nullptr;
  CreateDialogFontHandle(dc, &font, points, 0, false);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  if (em != nullptr) *em = gdi::ResolveDcFont(*gdi::LookupDc(dc)).emHeight;
  SelectObject(dc, previous);
  DeleteObject(font);
  return size.cx;
}

// What a reader finds where an equation should stand, by the room the plot leaves it, at 72, 96
// and 144 DPI: the whole equation at 10 points where it fits; at a smaller size where only that
// fits; at 6 points on two lines, broken at a space (never within a number), where one line does
// not fit; where neither does, its relation's name and a note that the equation is left out, in
// the smallest size; where not even that fits, nothing. Whatever is drawn lies inside the plot,
// on a white box over the plot's own colour (grey here) one pixel beyond its text.
TEST(GlyphPlotter, AnEquationIsWholeSmallerOnTwoLinesOrNamedAsLeftOut) {
  enum class Shown { kTenPoints, kSmaller, kTwoLines, kNote, kNothing };
  for (const int dpi : {72, 96, 144}) {
    const ScreenDpi screen(dpi);
    imagecheck::Canvas measure(10, 10);
    int em10 = 0, em8 = 0, em6 = 0;
    const int w10 = WidthAt(measure.dc(), kEquation, 10, &em10);
    const int w8 = WidthAt(measure.dc(), kEquation, 8, &em8);
    const int w6 = WidthAt(measure.dc(), kEquation, 6, &em6);
    // Every note starts with the name on its first line.
    const int name = WidthAt(measure.dc(), u"EDPVR:", 6);
    const struct {
      const char* name;
      int room;
      Shown shown;
    } cases[] = {{"wide", w10 + 3, Shown::kTenPoints},
                 {"at 8 points", w8, Shown::kSmaller},
                 {"under one line", w6 - 1, Shown::kTwoLines},
                 {"under two lines", w6 / 3, Shown::kNote},
                 {"under the name", name - 1, Shown::kNothing}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << c.name << ", room " << c.room);
      // The label starts 5 pixels right of the plot's left edge.
      const RECT plot{20, 10, 20 + 5 + c.room, 150};
      imagecheck::Canvas canvas(plot.right + 20, 170);
      HBRUSH grey = CreateSolidBrush(kGrey);
      FillRect(canvas.dc(), &plot, grey);
      DeleteObject(grey);
      MGraph1::GlyphPlotter plotter;
      Glyphs data;
      // A line through the plot's lower half, away from the label.
      data.glyphs = {Glyph(GlyphKind::kLine, 0, 20, kBlue, kEquation, 200, 30)};
      Prepare(plotter, plot, 0, 200);
      plotter.SetPlotData(&data, 0, false);
      Draw(plotter, canvas, plot);
      const auto texts = OpsOf(canvas, gdi::OpKind::kText);
      std::u16string joined;
      for (const gdi::Op* t : texts) {
        joined += (joined.empty() ? u"" : u" ") + t->text;
        EXPECT_GE(t->rect.left, plot.left);
        EXPECT_LE(t->rect.right, plot.right);
        // Its box: white a pixel left of the text and along its top, grey just past the box.
        EXPECT_EQ(canvas.At(t->rect.left - 1, t->rect.top), RGB(255, 255, 255));
        EXPECT_EQ(canvas.At(t->rect.left, t->rect.top - 1), RGB(255, 255, 255));
      }
      switch (c.shown) {
        case Shown::kTenPoints:
          ASSERT_EQ(texts.size(), 1u);
          EXPECT_EQ(texts[0]->text, kEquation);
          EXPECT_EQ(texts[0]->font.emHeight, em10);
          break;
        case Shown::kSmaller:
          ASSERT_EQ(texts.size(), 1u);
          EXPECT_EQ(texts[0]->text, kEquation);
          EXPECT_LT(texts[0]->font.emHeight, em10);
          EXPECT_GE(texts[0]->font.emHeight, em8);
          break;
        case Shown::kTwoLines:
          ASSERT_EQ(texts.size(), 2u);
          EXPECT_EQ(joined, kEquation);
          EXPECT_EQ(texts[0]->font.emHeight, em6);
          EXPECT_GT(texts[1]->rect.top, texts[0]->rect.top);
          break;
        case Shown::kNote:
          ASSERT_GE(texts.size(), 1u);
          EXPECT_EQ(joined.rfind(u"EDPVR: ", 0), 0u) << Utf16(joined);
          EXPECT_NE(joined.find(u"left out"), std::u16string::npos) << Utf16(joined);
          EXPECT_EQ(texts[0]->font.emHeight, em6);
          break;
        case Shown::kNothing:
          EXPECT_TRUE(texts.empty()) << Utf16(joined);
          break;
      }
      if (!texts.empty()) {
        // Past the box's right end (the widest line and a pixel) the plot keeps its grey.
        int right = 0;
        for (const gdi::Op* t : texts) right = std::max<int>(right, t->rect.right);
        if (right + 2 < plot.right) {
          EXPECT_EQ(canvas.At(right + 2, texts[0]->rect.top), kGrey);
        }
      }
    }
  }
}

// The equations stand over the data: in a graph the equation of the first plotter is drawn after
// the lines and points of those added after it, on its white box, in the drawing's order that the
// SVG form keeps (the copy and print path, DrawTo, records it). A red line through the label's
// row stays red up to the box and leaves the text and the box alone.
TEST(GlyphPlotter, InAGraphTheEquationsStandOverTheDataOfEveryPlotter) {
  graph_test::EngineScene scene;
  Glyphs equation;
  equation.glyphs = {
      Glyph(GlyphKind::kLine, 0, 20, kBlue, u"SW = 12.5 * EDV + 3, r\u00B2 = 0.99", 240, 40)};
  MGraph1::GlyphPlotter first;
  first.SetPlotData(&equation, 0, false);
  // The label's row: 1 pixel below the plot's top, its first line 10 points high.
  Glyphs data;
  data.glyphs = {Glyph(GlyphKind::kHorizontalLine, 0, 133, kRed)};  // the plot's row 7
  MGraph1::GlyphPlotter later;
  later.SetPlotData(&data, 0, false);
  scene.engine.AddPlotter(&first, false);
  scene.engine.AddPlotter(&later, false);
  imagecheck::Canvas canvas(300, 200);
  scene.engine.DrawTo(canvas.dc(), nullptr, graph_test::kEngineClient);
  const auto& ops = canvas.ops();
  std::size_t lastText = 0, redLine = 0;
  const gdi::Op* text = nullptr;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == gdi::OpKind::kText && ops[i].text.rfind(u"SW = ", 0) == 0) {
      lastText = i;
      text = &ops[i];
    }
    if (ops[i].kind == gdi::OpKind::kPolyline && ops[i].pen.color == kRed) redLine = i;
  }
  ASSERT_NE(text, nullptr);
  ASSERT_GT(redLine, 0u);
  EXPECT_GT(lastText, redLine);
  const int y = 7;
  ASSERT_GE(y, text->rect.top);
  ASSERT_LT(y, text->rect.bottom);
  for (int x = text->rect.left - 1; x < text->rect.right + 1; ++x)
    EXPECT_NE(canvas.At(x, y), kRed) << x;
  EXPECT_EQ(canvas.At(text->rect.right + 3, y), kRed);
  int ink = 0;
  for (int yy = text->rect.top; yy < text->rect.bottom; ++yy)
    for (int x = text->rect.left; x < text->rect.right; ++x)
      ink += canvas.At(x, yy) != RGB(255, 255, 255);
  EXPECT_GT(ink, 50);
  imagecheck::WritePicture(canvas.surface(), "graph_equation_over_data");
}

}  // namespace

namespace {

constexpr const char16_t* kEspvrEquation = u"ESPVR: Pes = 5.967 * Ves - 11.367, r\u00B2 = 0.9996";

// The height of a line of the dialog font of `points` on `dc`.
int LineHeightAt(HDC dc, int points) {
  HFONT font = nullptr;
  CreateDialogFontHandle(dc, &font, points, 0, false);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  DeleteObject(font);
  return metrics.tmHeight;
}

}  // namespace

// Two equations in one graph, as the Loop View sets them (ESPVR at the plot's top, EDPVR 12 points
// below), in plots too narrow for either on one line and ever lower, at 96 and 144 DPI: where
// both fit on two lines both are whole; where the plot is lower, each still shows its equation or
// its note ("EDPVR: equation left out"), the lower one moved up rather than dropped and never
// under the other's box (the tester's plot: 32 rows at 144 DPI, where the EDPVR equation was left
// out without a word); where not both notes fit, one note names them both; where not even that
// fits, nothing, and the setter says so. Texts never overlap and stay inside the plot. (The places
// alone: the share of the plot the boxes may cover is the next test's.)
TEST(EquationSetter, EveryEquationOfAGraphIsWholeOrNamedAsLeftOut) {
  enum class Shown { kBothWhole, kEachOrItsNote, kOneNoteForBoth, kNothing };
  for (const int dpi : {96, 144}) {
    const ScreenDpi screen(dpi);
    imagecheck::Canvas measure(10, 10);
    const int h6 = LineHeightAt(measure.dc(), 6);
    const int drop = 12 * dpi / 72;
    // Under one line of the longer equation at 6 points, over two lines of each.
    const int room = WidthAt(measure.dc(), kEquation, 6) * 4 / 5;
    const struct {
      const char* name;
      int rows;
      Shown shown;
    } cases[] = {{"tall", 4 * drop, Shown::kBothWhole},
                 {"the lower's own place cut", drop + 1 + h6 / 2, Shown::kEachOrItsNote},
                 {"two lines", 2 * h6 + 2, Shown::kEachOrItsNote},
                 {"one line", h6 + 2, Shown::kOneNoteForBoth},
                 {"under one line", h6, Shown::kNothing}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << c.name << ", rows " << c.rows);
      const RECT plot{20, 10, 20 + 5 + room, 10 + c.rows};
      imagecheck::Canvas canvas(plot.right + 20, plot.bottom + 20);
      Glyphs espvrData, edpvrData;
      espvrData.glyphs = {Glyph(GlyphKind::kLine, 0, 11, kRed, kEspvrEquation, 200, 12)};
      edpvrData.glyphs = {Glyph(GlyphKind::kLine, 0, 11, kBlue, kEquation, 200, 12)};
      MGraph1::GlyphPlotter espvr, edpvr;
      Prepare(espvr, plot, 0, 200);
      Prepare(edpvr, plot, 0, 200);
      espvr.SetPlotData(&espvrData, 0, false);
      edpvr.SetPlotData(&edpvrData, 0, false);
      edpvr.SetLabelOffset(12, 0);
      MGraph1::EquationSetter setter;
      setter.SetCoveredShare(1);  // the places alone: the boxes may cover the whole plot here
      espvr.ShareEquations(&setter);
      edpvr.ShareEquations(&setter);
      Draw(espvr, canvas, plot);
      Draw(edpvr, canvas, plot);
      EXPECT_TRUE(OpsOf(canvas, gdi::OpKind::kText).empty());  // nothing until the setter draws
      // The setter tells when it left the equations out without a word (the graph's owner may
      // then say so elsewhere).
      EXPECT_EQ(setter.Draw(canvas.dc(), nullptr), c.shown != Shown::kNothing);
      auto texts = OpsOf(canvas, gdi::OpKind::kText);
      std::sort(texts.begin(), texts.end(),
                [](const gdi::Op* a, const gdi::Op* b) { return a->rect.top < b->rect.top; });
      std::u16string joined;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        joined += (joined.empty() ? u"" : u" ") + texts[i]->text;
        EXPECT_GE(texts[i]->rect.left, plot.left);
        EXPECT_LE(texts[i]->rect.right, plot.right);
        EXPECT_GE(texts[i]->rect.top, plot.top);
        EXPECT_LE(texts[i]->rect.bottom, plot.bottom);
        if (i > 0) {
          EXPECT_GE(texts[i]->rect.top, texts[i - 1]->rect.bottom) << Utf16(joined);
        }
      }
      const auto forms = [](std::u16string_view name, std::u16string_view equation) {
        return std::vector<std::u16string>{std::u16string(equation),
                                           std::u16string(name) + u": equation left out",
                                           std::u16string(name) + u": left out"};
      };
      switch (c.shown) {
        case Shown::kBothWhole:
          EXPECT_EQ(joined, std::u16string(kEspvrEquation) + u" " + kEquation) << Utf16(joined);
          EXPECT_EQ(texts.size(), 4u);  // each on two lines
          break;
        case Shown::kEachOrItsNote: {
          bool matched = false;
          for (const std::u16string& upper : forms(u"ESPVR", kEspvrEquation))
            for (const std::u16string& lower : forms(u"EDPVR", kEquation))
              matched = matched || joined == upper + u" " + lower;
          EXPECT_TRUE(matched) << Utf16(joined);
          break;
        }
        case Shown::kOneNoteForBoth:
          EXPECT_TRUE(joined == u"ESPVR, EDPVR: equations left out" ||
                      joined == u"ESPVR, EDPVR: left out")
              << Utf16(joined);
          break;
        case Shown::kNothing:
          EXPECT_TRUE(texts.empty()) << Utf16(joined);
          break;
      }
      imagecheck::WritePicture(
          canvas.surface(),
          std::string("equations_together_") + std::to_string(dpi) + "_" + std::to_string(c.rows));
    }
  }
}

namespace {

// Two equations set together, as the Loop View sets them, in `plot` filled with the data's colour
// (grey) on a canvas at the screen's DPI, the setter bounding the boxes to 1/`share` of the plot:
// the share of the plot's pixels no longer grey, and the texts drawn, top to bottom.
double CoveredShare(const RECT& plot, int share, std::vector<std::u16string>* texts) {
  imagecheck::Canvas canvas(plot.right + 10, plot.bottom + 10);
  HBRUSH grey = CreateSolidBrush(kGrey);
  FillRect(canvas.dc(), &plot, grey);
  DeleteObject(grey);
  Glyphs espvrData, edpvrData;
  espvrData.glyphs = {Glyph(GlyphKind::kLine, 0, 11, kRed, kEspvrEquation, 200, 12)};
  edpvrData.glyphs = {Glyph(GlyphKind::kLine, 0, 11, kBlue, kEquation, 200, 12)};
  MGraph1::GlyphPlotter espvr, edpvr;
  Prepare(espvr, plot, 0, 200);
  Prepare(edpvr, plot, 0, 200);
  espvr.SetPlotData(&espvrData, 0, false);
  edpvr.SetPlotData(&edpvrData, 0, false);
  edpvr.SetLabelOffset(12, 0);
  MGraph1::EquationSetter setter;
  setter.SetCoveredShare(share);
  espvr.ShareEquations(&setter);
  edpvr.ShareEquations(&setter);
  // The equations alone (pass 2): the lines themselves would take pixels of their own.
  espvr.DeferLabels(true);
  edpvr.DeferLabels(true);
  MGraph1::DrawElementChain(espvr, canvas.dc(), nullptr, plot, kClient);
  canvas.ClearOps();
  FillRect(canvas.dc(), &plot, grey = CreateSolidBrush(kGrey));
  DeleteObject(grey);
  espvr.OnDrawLabels(canvas.dc(), nullptr, plot, kClient);
  edpvr.OnDrawLabels(canvas.dc(), nullptr, plot, kClient);
  setter.Draw(canvas.dc(), nullptr);
  auto ops = OpsOf(canvas, gdi::OpKind::kText);
  std::sort(ops.begin(), ops.end(),
            [](const gdi::Op* a, const gdi::Op* b) { return a->rect.top < b->rect.top; });
  texts->clear();
  for (const gdi::Op* op : ops) texts->push_back(op->text);
  long long covered = 0;
  for (int y = plot.top; y < plot.bottom; ++y)
    for (int x = plot.left; x < plot.right; ++x) covered += canvas.At(x, y) != kGrey;
  imagecheck::WritePicture(
      canvas.surface(), "equations_share_" + std::to_string(gdi::ScreenCaps().dpiX) + "_" +
                            std::to_string(plot.right - plot.left) + "x" +
                            std::to_string(plot.bottom - plot.top) + "_" + std::to_string(share));
  return static_cast<double>(covered) / ((plot.right - plot.left) * (plot.bottom - plot.top));
}

}  // namespace

// The equations' white boxes cover at most a third of the plot, measured in the picture as the
// plot's pixels no longer in the data's colour, at 96 and 144 DPI, over plots from the Loop View's
// smallest (its plot at 320x240 and 144 DPI is about 170 x 80 px, where the two equations on two
// lines each covered about two thirds of it) to a wide one: beyond a third the equations are set
// smaller or left out with their note, and each relation is still named (its equation, its note
// or the note of both). Where a third holds them, both equations stand whole and at their best
// size, as without the bound.
TEST(EquationSetter, TheBoxesCoverAtMostAThirdOfThePlot) {
  for (const int dpi : {96, 144}) {
    const ScreenDpi screen(dpi);
    const double f = dpi / 96.0;
    const struct {
      int width, height;  // at 96 DPI, scaled
      bool bothWhole;     // both equations whole within a third
    } cases[] = {{110, 45, false}, {170, 48, false}, {240, 50, false}, {480, 300, true}};
    for (const auto& c : cases) {
      const RECT plot{10, 10, 10 + static_cast<LONG>(c.width * f),
                      10 + static_cast<LONG>(c.height * f)};
      SCOPED_TRACE(testing::Message() << dpi << " dpi, plot " << plot.right - plot.left << "x"
                                      << plot.bottom - plot.top);
      std::vector<std::u16string> bounded, free;
      const double share = CoveredShare(plot, 3, &bounded);
      const double unbounded = CoveredShare(plot, 1, &free);
      EXPECT_LE(share, 1.0 / 3);
      EXPECT_GT(share, 0.0);
      std::u16string joined;
      for (const std::u16string& t : bounded) joined += (joined.empty() ? u"" : u" ") + t;
      const bool espvrNamed = joined.find(u"ESPVR") != std::u16string::npos;
      const bool edpvrNamed = joined.find(u"EDPVR") != std::u16string::npos;
      EXPECT_TRUE(espvrNamed && edpvrNamed) << Utf16(joined);
      if (c.bothWhole) {
        EXPECT_EQ(bounded, free);
        EXPECT_EQ(joined, std::u16string(kEspvrEquation) + u" " + kEquation) << Utf16(joined);
      } else {
        // Unbounded, the boxes took more than a third: the bound is what made them smaller.
        EXPECT_GT(unbounded, 1.0 / 3) << Utf16(free.front());
        EXPECT_LT(share, unbounded);
      }
    }
  }
}

// A note that an equation is left out carries no value, so it must hide no data: the EDPVR
// equation in a plot too narrow for it, the plot's upper half filled with data (grey) where the
// note's own place is and its lower half empty. The data pixels the note hides are counted in the
// picture: none, the note standing in a lower corner, whole and within the plot, at 96 and 144
// DPI. Where the owner says it elsewhere (the Loop View's row), nothing is drawn and the setter
// tells how many it left out. A note that alone covers more than a third of the plot (a plot a
// little taller than it) is drawn only where it hides no data: on an empty plot, not over data.
TEST(EquationSetter, ANoteHidesNoData) {
  const struct {
    const char* name;
    bool elsewhere;
    bool overTheShare;
    bool data;
    bool drawn;
  } cases[] = {{"on the plot", false, false, true, true},
               {"elsewhere", true, false, true, false},
               {"over the share, over data", false, true, true, false},
               {"over the share, no data", false, true, false, true}};
  for (const int dpi : {96, 144}) {
    const ScreenDpi screen(dpi);
    imagecheck::Canvas measure(10, 10);
    const int h6 = LineHeightAt(measure.dc(), 6);
    const int note = WidthAt(measure.dc(), u"EDPVR: equation left out", 6);
    // Room for the note, under half the equation: neither its one line nor its two fit.
    const int room = note + 4;
    ASSERT_LT(room, WidthAt(measure.dc(), kEquation, 6) / 2);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << c.name);
      const int rows = c.overTheShare ? h6 + 4 : 8 * h6;
      const RECT plot{10, 10, 10 + 5 + room, 10 + rows};
      imagecheck::Canvas canvas(plot.right + 10, plot.bottom + 10);
      const RECT data{plot.left, plot.top, plot.right,
                      c.data ? (plot.top + plot.bottom) / 2 : plot.top};
      HBRUSH grey = CreateSolidBrush(kGrey);
      FillRect(canvas.dc(), &data, grey);
      DeleteObject(grey);
      Glyphs edpvrData;
      edpvrData.glyphs = {Glyph(GlyphKind::kLine, 0, 11, kBlue, kEquation, 200, 12)};
      MGraph1::GlyphPlotter edpvr;
      Prepare(edpvr, plot, 0, 200);
      edpvr.SetPlotData(&edpvrData, 0, false);
      MGraph1::EquationSetter setter;
      setter.SetNotesElsewhere(c.elsewhere);
      edpvr.ShareEquations(&setter);
      edpvr.DeferLabels(true);
      edpvr.OnDrawLabels(canvas.dc(), nullptr, plot, kClient);
      const bool said = setter.Draw(canvas.dc(), nullptr);
      long long hidden = 0;
      for (int y = data.top; y < data.bottom; ++y)
        for (int x = data.left; x < data.right; ++x) hidden += canvas.At(x, y) != kGrey;
      const auto texts = OpsOf(canvas, gdi::OpKind::kText);
      std::string file = std::string("equation_note_") + std::to_string(dpi) + "_" + c.name;
      for (char& ch : file)
        if (ch == ' ' || ch == ',') ch = '_';
      imagecheck::WritePicture(canvas.surface(), file);
      EXPECT_EQ(hidden, 0);
      EXPECT_EQ(said, c.drawn);
      EXPECT_EQ(setter.LeftOutUnsaid(), c.drawn ? 0 : 1);
      if (c.drawn) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, u"EDPVR: equation left out");
        EXPECT_GE(texts[0]->rect.top, data.bottom);
        EXPECT_LE(texts[0]->rect.bottom, plot.bottom);
        EXPECT_GE(texts[0]->rect.left, plot.left);
        EXPECT_LE(texts[0]->rect.right, plot.right);
      } else {
        EXPECT_TRUE(texts.empty());
      }
    }
  }
}
