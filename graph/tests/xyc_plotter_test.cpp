// The XY plotters drawn into a canvas with hand-set transforms: plot {10, 10, 170, 70}, x pixel
// transform {1, 0} and y pixel transform {-1, -60}, so px = x + 10 and py = 70 - y; markers of
// 3 points at 96 DPI give half sizes w = h = 4 and filled reaches e = f = trunc(4 * 2.5) = 10.
#include "graph/xyc_plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "graph/graph_drawer.h"
#include "platform/win/gdi/region.h"
#include "point_compare.h"
#include "series_data.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace xyc_plotter_test {

namespace {

using graph_test::Series;
using graph_test::VectorPlotData;
using graph_test::VectorPlotData2;
using MGraph1::HitRecord;
using MGraph1::TransformKind;

// The right and bottom edges are exclusive, so the plot covers columns 10 to 169 and rows 10 to
// 69, 160 x 60 pixels.
constexpr RECT kPlot{10, 10, 170, 70};
constexpr RECT kClient{0, 0, 180, 80};
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Differs from the white background and the series colours, so a test can tell that a pixel just
// outside the plot was left alone.
constexpr COLORREF kFrame = RGB(200, 200, 200);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Points = std::vector<POINT>;

// A canvas with the plot framed just outside its rectangle (the frame is not in ops()).
class PlotCanvas : public imagecheck::Canvas {
 public:
  // FrameRect draws its border inside the given rectangle, so growing the plot by one pixel puts
  // the frame on the columns and rows next to it. Clearing the ops afterwards lets tests count the
  // plotter's own drawing from zero.
  PlotCanvas() : Canvas(180, 80) {
    HBRUSH frame = CreateSolidBrush(kFrame);
    const RECT around{kPlot.left - 1, kPlot.top - 1, kPlot.right + 1, kPlot.bottom + 1};
    FrameRect(dc(), &around, frame);
    DeleteObject(frame);
    ClearOps();
  }
  // Single LineTo segments are recorded as polylines too, so joins, open symbols, dashes and
  // legend samples all turn up here in drawing order.
  std::vector<const gdi::Op*> Lines() const {
    return gdi::DrawLog(ops()).OfKind(gdi::OpKind::kPolyline);
  }
};

template <class Plotter>
void SetUpPlotter(Plotter& plotter) {
  // A transform is scale and offset, with the offset subtracted and the plot's corner added: y =
  // 30 gives -30 + 60 + 10 = 40. Every expected pixel in these tests rests on these two
  // transforms.
  plotter.SetTransform(TransformKind::kXPixel, new MGraph1::Transform{1.0, 0.0}, true);
  plotter.SetTransform(TransformKind::kYPixel, new MGraph1::Transform{-1.0, -60.0}, true);
  plotter.SetMarkerSize(3.0, 3.0);
}

// Draws as the engine does and checks that the draw deleted what it created and restored the DC.
void Draw(MGraph1::XYCPlotterBase& plotter, const PlotCanvas& canvas) {
  // State and object count are taken just before the draw and compared just after, so each test
  // that draws through here also checks for a leaked object or one left selected in the DC.
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  const size_t live = gdi::LiveObjectCount();
  MGraph1::DrawElementChain(plotter, canvas.dc(), nullptr, kPlot, kClient);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

// One plotter over one vector series, drawn into a framed canvas.
struct Scene {
  // `data` is declared before `plotter`, so the plotter is destroyed first and never outlives the
  // data it points to. The final false leaves the data with the scene; 3 is the series id that a
  // later test expects to see in GetSeries.
  explicit Scene(Series s) : data(std::move(s)) {
    SetUpPlotter(plotter);
    plotter.SetPlotData(&data, 3, false);
  }
  void DrawNow() { Draw(plotter, canvas); }
  PlotCanvas canvas;
  VectorPlotData data;
  MGraph1::XYCPlotter plotter;
};

// ---- Marker symbols -----------------------------------------------------------------------------

struct SymbolCase {
  // The meaning of `vertices` depends on the symbol: two opposite corners for the filled square,
  // the polygon for other filled shapes, a closed outline for open ones, and two separate segments
  // for the cross. `red` and `white` list pixels that must and must not be painted.
  const char* name;
  std::int32_t symbol;  // 0: the cross
  Points vertices;      // hand-computed for the point (20, 30) -> pixel (30, 40)
  std::vector<POINT> red, white;
};

class SymbolTest : public ::testing::TestWithParam<SymbolCase> {};

// Checks each symbol twice, by the recorded operation and by single pixels. Filled symbols reach
// 10 pixels from the centre (30, 40); the open square reaches 2 x 4 = 8, hence its columns 22 and
// 38, while the open diamond reaches 10 like the filled one.
TEST_P(SymbolTest, DrawsThePointsSymbolAtItsPixel) {
  const SymbolCase& c = GetParam();
  Scene scene(Series{{20}, {30}, {}, kRed, MGraph1::kSeriesMarkers | c.symbol});
  scene.DrawNow();
  const gdi::DrawLog log(scene.canvas.ops());
  // Relies on the filled symbols' flags lying together between these two constants, with the open
  // ones outside the range. The cross has no flag, so its 0 falls below it.
  const bool filled =
      c.symbol >= MGraph1::kFilledTriangleUp && c.symbol <= MGraph1::kFilledTriangleDown;
  if (filled) {
    const auto fills = log.OfKind(gdi::OpKind::kFillRegion);
    ASSERT_EQ(fills.size(), 1u);
    // The square's corners are given bottom left first, so {20, 50} and {40, 30} are reordered to
    // the rectangle left 20, top 30, right 40, bottom 50.
    const gdi::Region expected =
        c.symbol == MGraph1::kFilledSquare
            ? gdi::Region(RECT{c.vertices[0].x, c.vertices[1].y, c.vertices[1].x, c.vertices[0].y})
            : gdi::Region::Polygon(c.vertices, {static_cast<int>(c.vertices.size())}, ALTERNATE);
    EXPECT_EQ(fills[0]->rects.size(), expected.Rects().size());
    // Compares covered areas rather than vertices, because the log records a filled region as
    // rectangles.
    EXPECT_TRUE(gdi::Region::FromRects(fills[0]->rects) == expected);
    EXPECT_EQ(fills[0]->brush.color, kRed);
  } else if (c.symbol != 0) {
    const auto lines = scene.canvas.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, c.vertices);
    EXPECT_EQ(lines[0]->pen.color, kRed);
  } else {
    const auto lines = scene.canvas.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->points, (Points{c.vertices[0], c.vertices[1]}));
    EXPECT_EQ(lines[1]->points, (Points{c.vertices[2], c.vertices[3]}));
  }
  // The white pixels sit mostly on the excluded edges: the filled square ends at column 39, so
  // (40, 40) must stay white while (39, 49) is red.
  for (const POINT& p : c.red) EXPECT_EQ(scene.canvas.At(p.x, p.y), kRed) << p.x << "," << p.y;
  for (const POINT& p : c.white) EXPECT_EQ(scene.canvas.At(p.x, p.y), kWhite) << p.x << "," << p.y;
  EXPECT_TRUE(
      imagecheck::MatchesGolden(scene.canvas.surface(), std::string("graph_xy_symbol_") + c.name));
}

// Filled shapes cover the pixels whose centres lie inside them (bottom and right edges excluded).
INSTANTIATE_TEST_SUITE_P(
    Symbols, SymbolTest,
    ::testing::Values(
        SymbolCase{"FilledTriangleUp",
                   MGraph1::kFilledTriangleUp,
                   {{30, 30}, {20, 50}, {40, 50}},
                   {{30, 31}, {30, 45}, {20, 49}, {39, 49}},
                   {{30, 30}, {40, 49}, {30, 50}}},
        SymbolCase{"FilledSquare",
                   MGraph1::kFilledSquare,
                   {{20, 50}, {40, 30}},
                   {{20, 30}, {39, 49}, {30, 40}},
                   {{40, 40}, {30, 50}, {19, 40}}},
        SymbolCase{"FilledDiamond",
                   MGraph1::kFilledDiamond,
                   {{20, 40}, {30, 50}, {40, 40}, {30, 30}},
                   {{30, 40}, {22, 40}, {38, 40}, {30, 32}},
                   {{20, 30}, {40, 50}, {30, 50}}},
        SymbolCase{"FilledTriangleDown",
                   MGraph1::kFilledTriangleDown,
                   {{30, 50}, {20, 30}, {40, 30}},
                   {{30, 35}, {20, 30}, {39, 30}, {30, 48}},
                   {{40, 30}, {30, 49}}},
        SymbolCase{"OpenTriangleUp",
                   MGraph1::kOpenTriangleUp,
                   {{30, 32}, {22, 48}, {38, 48}, {30, 32}},
                   {{30, 32}, {22, 48}, {38, 48}, {30, 48}},
                   {{30, 40}}},
        SymbolCase{"OpenSquare",
                   MGraph1::kOpenSquare,
                   {{22, 48}, {38, 48}, {38, 32}, {22, 32}, {22, 48}},
                   {{22, 48}, {38, 32}, {30, 32}, {22, 40}},
                   {{30, 40}, {39, 48}}},
        SymbolCase{"OpenDiamond",
                   MGraph1::kOpenDiamond,
                   {{20, 40}, {30, 50}, {40, 40}, {30, 30}, {20, 40}},
                   {{20, 40}, {30, 50}, {40, 40}, {30, 30}},
                   {{30, 40}}},
        SymbolCase{"OpenTriangleDown",
                   MGraph1::kOpenTriangleDown,
                   {{30, 48}, {22, 32}, {38, 32}, {30, 48}},
                   {{30, 48}, {22, 32}, {38, 32}, {30, 32}},
                   {{30, 40}}},
        // g = trunc(2 - line width 1) = 1: (26, 44) -> (35, 35) and (26, 36) -> (35, 45).
        SymbolCase{"Cross",
                   0,
                   {{26, 44}, {35, 35}, {26, 36}, {35, 45}},
                   {{26, 44}, {34, 36}, {30, 40}, {26, 36}, {34, 44}},
                   {{35, 35}, {35, 45}, {30, 44}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two symbol flags are set at once and the filled diamond wins, seen as one region fill and no
// outline. The choice follows the plotter's own order of testing, not the order in which the flags
// are combined here.
TEST(XYCPlotter, TheFirstMarkerFlagChoosesTheSymbol) {
  Scene scene(Series{{20},
                     {30},
                     {},
                     kRed,
                     MGraph1::kSeriesMarkers | MGraph1::kOpenSquare | MGraph1::kFilledDiamond});
  scene.DrawNow();
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kFillRegion).size(), 1u);
  EXPECT_TRUE(scene.canvas.Lines().empty());
}

// ---- Outside points and clipping ----------------------------------------------------------------

TEST(XYCPlotter, PointOnTheRightEdgeIsOutsideAndItsLinesEndAtColumn169) {
  // x = 160 gives px = 170 = right.
  Scene scene(Series{{20, 160, 40}, {30, 30, 50}, {}, kRed, MGraph1::kSeriesJoin});
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // (30, 40) -> (170, 40): the current point was moved, so drawn from the clipped end back.
  EXPECT_EQ(lines[0]->points, (Points{{169, 40}, {30, 40}}));
  // (170, 40) -> (50, 20): the previous point was moved onto column 169.
  EXPECT_EQ(lines[1]->points.front().x, 169);
  EXPECT_EQ(lines[1]->points.back(), (POINT{50, 20}));
  // A point without a marker is one pixel operation. Two of them for three points shows that the
  // outside point gets none, although both its lines are drawn.
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 2u);
  EXPECT_EQ(scene.canvas.At(169, 40), kRed);
  EXPECT_EQ(scene.canvas.At(170, 40), kFrame);  // nothing drawn on the edge column
  EXPECT_EQ(scene.data.HitCount(), 2u);
  EXPECT_FALSE(scene.data.FindHit(160, 30, nullptr));
  HitRecord hit;
  // Hits are looked up relative to the plot's corner: pixel (50, 20) less (10, 10) is (40, 10).
  ASSERT_TRUE(scene.data.FindHit(40, 10, &hit));  // (50, 20) from the plot's corner
  // The outside point still uses up an index, so the third point is 2 although it is only the
  // second hit recorded.
  EXPECT_EQ(hit.pointIndex, 2);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_outside_right"));
}

// The last row inside the rectangle already counts as outside for a point, yet lines may end on
// it. The line therefore keeps its end at (50, 69) unmoved, and only the point's own pixel and hit
// are missing.
TEST(XYCPlotter, PointOnTheLastRowIsOutsideAndItsLinesEndOnRow69) {
  // y = 1 gives py = 69 = bottom - 1.
  Scene scene(Series{{20, 40, 60}, {30, 1, 30}, {}, kRed, MGraph1::kSeriesJoin});
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->points, (Points{{30, 40}, {50, 69}}));
  EXPECT_EQ(lines[1]->points, (Points{{50, 69}, {70, 40}}));
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 2u);
  EXPECT_EQ(scene.canvas.At(50, 69), kRed);  // the second line starts there
  EXPECT_EQ(scene.canvas.At(50, 70), kFrame);
  EXPECT_EQ(scene.data.HitCount(), 2u);
  EXPECT_FALSE(scene.data.FindHit(40, 59, nullptr));
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_outside_bottom"));
}

// The values stay finite in float but are far beyond the range of an integer pixel, so clipping
// has to happen before the conversion. The first two lines end on column 169; for the third,
// toward the far negative corner, only its presence is checked.
TEST(XYCPlotter, FarAwayPointsAreClippedWithoutOverflow) {
  Scene scene(
      Series{{20, 3e38f, 40, -1e20f}, {30, 30, 30, -1e30f}, {}, kRed, MGraph1::kSeriesJoin});
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->points, (Points{{169, 40}, {30, 40}}));
  EXPECT_EQ(lines[1]->points, (Points{{169, 40}, {50, 40}}));
  EXPECT_EQ(scene.data.HitCount(), 2u);
}

// ---- One pixel, two points ----------------------------------------------------------------------

TEST(XYCPlotter, TwoPointsOnOnePixelInOneColourAreDrawnOnceAndTheHitHoldsTheLater) {
  // (20, 30) and (20.5, 29.7) both land on pixel (30, 40).
  Series s{{20, 20.5f, 60}, {30, 29.7f, 30}, {}, kRed, 0};
  // Indexes reported by hits start here, so the second of the points sharing a pixel is expected
  // as 5 + 1 = 6.
  s.firstIndex = 5;
  Scene scene(s);
  scene.DrawNow();
  const auto pixels = gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel);
  // Three points give two pixels: 20.5 + 10 = 30.5 and 70 - 29.7 = 40.3 both drop their fractions
  // and meet the first point on (30, 40).
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_EQ(pixels[0]->points[0], (POINT{30, 40}));
  EXPECT_EQ(pixels[1]->points[0], (POINT{70, 40}));
  HitRecord hit;
  // Skipping the second drawing does not skip the record: the hit is overwritten with the later
  // point's index and value, and stamped with the number of the pass that drew it.
  ASSERT_TRUE(scene.data.FindHit(20, 30, &hit));
  EXPECT_EQ(hit.pointIndex, 6);
  EXPECT_FLOAT_EQ(static_cast<float>(hit.x), 20.5f);
  EXPECT_EQ(hit.drawPass, MGraph1::XYCPlotter::DrawPass());
  EXPECT_EQ(hit.colour, kRed);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_same_pixel"));
}

// The same two positions as in the test above, but in red and blue. Sharing a pixel saves the
// drawing only if the colour matches too; here the blue point must be drawn over the red one.
TEST(XYCPlotter, APointOnAPixelOfAnotherColourIsDrawnAgain) {
  Scene scene(Series{{20, 20.5f}, {30, 29.7f}, {kRed, kBlue}, kRed, 0});
  scene.DrawNow();
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 2u);
  EXPECT_EQ(scene.canvas.At(30, 40), kBlue);
}

// ---- Colours and pens ---------------------------------------------------------------------------

TEST(XYCPlotter, AColourArrayCreatesPensOnlyAtColourChanges) {
  Scene scene(Series{{20, 40, 60, 80, 100},
                     {30, 30, 30, 30, 30},
                     {kRed, kRed, kBlue, kBlue, kRed},
                     kGreen,
                     MGraph1::kSeriesJoin});
  // The counter covers pens created so far and never falls when one is deleted, so the test works
  // with the difference across one draw.
  const size_t pens = gdi::CreatedObjectCount(OBJ_PEN);
  scene.DrawNow();
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN) - pens, 4u);  // black to start, red, blue, red
  // The line into a point takes that point's colour and starts on the previous point's pixel
  // (LineTo leaves out only its end), so each point but the last shows the next one's colour.
  const std::vector<COLORREF> expected{kRed, kBlue, kBlue, kRed, kRed};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scene.canvas.At(30 + 20 * i, 40), expected[i]) << i;
  // Checks inside the segments: column 55 lies on the line into point 2 (blue) and column 95 on
  // the line into point 4 (red).
  EXPECT_EQ(scene.canvas.At(55, 40), kBlue);
  EXPECT_EQ(scene.canvas.At(95, 40), kRed);
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 4u);
  // Line i leads into point i + 1, so lines[1] has the colour of point 2 and lines[3] that of
  // point 4.
  EXPECT_EQ(lines[1]->pen.color, kBlue);
  EXPECT_EQ(lines[3]->pen.color, kRed);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_colours"));
}

TEST(XYCPlotter, WithoutAColourArrayEveryPointTakesTheSingleColour) {
  Scene scene(Series{{20, 40, 60}, {30, 35, 40}, {}, kGreen, MGraph1::kSeriesJoin});
  const size_t pens = gdi::CreatedObjectCount(OBJ_PEN);
  scene.DrawNow();
  // One starting pen and one green one, however many points there are. An empty colour vector
  // reaches the plotter as a null array, which makes it fall back on the single colour.
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN) - pens, 2u);
  for (const gdi::Op& op : scene.canvas.ops()) EXPECT_EQ(op.pen.color, kGreen);
}

// ---- Non-finite values --------------------------------------------------------------------------

TEST(XYCPlotter, NaNYWithMarkersIsADashOnTheTopEdgeAndBreaksTheLine) {
  // Point 1: x = 40 -> px = 50; the dash runs from trunc(50 - 4) to trunc(50 + 4 + 1).
  Scene scene(Series{{20, 40, 60, 80},
                     {30, kNaN, 30, 30},
                     {},
                     kRed,
                     MGraph1::kSeriesJoin | MGraph1::kSeriesMarkers | MGraph1::kOpenSquare});
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  // Square, dash, square, then the line (70, 40) -> (90, 40) and its square.
  ASSERT_EQ(lines.size(), 5u);
  // Row 10 is the plot's top row. The dash ends at 55, but LineTo leaves out its end pixel, so
  // columns 46 to 54 are painted, centred on 50.
  EXPECT_EQ(lines[1]->points, (Points{{46, 10}, {55, 10}}));
  EXPECT_EQ(lines[3]->points, (Points{{70, 40}, {90, 40}}));
  for (int x = 46; x <= 54; ++x) EXPECT_EQ(scene.canvas.At(x, 10), kRed) << x;
  EXPECT_EQ(scene.canvas.At(45, 10), kWhite);
  EXPECT_EQ(scene.canvas.At(55, 10), kWhite);
  EXPECT_EQ(scene.canvas.At(40, 40), kWhite);  // no line between points 0 and 2
  // The dash marks the missing value without being a hit: four points, three records.
  EXPECT_EQ(scene.data.HitCount(), 3u);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_nan_y"));
}

TEST(XYCPlotter, NaNXDrawsNothingAndTheLineRestarts) {
  // Without an x there is no column for a dash, so point 1 leaves no trace. It still breaks the
  // line: points 0 and 2 are not joined, and the only segment runs from point 2 to point 3.
  Scene scene(Series{{20, kNaN, 60, 80}, {30, 30, 30, 30}, {}, kRed, MGraph1::kSeriesJoin});
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->points, (Points{{70, 40}, {90, 40}}));
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 3u);
  EXPECT_EQ(scene.data.HitCount(), 3u);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_nan_x"));
}

// Infinity is treated differently from both neighbours tested here: a NaN y with markers gets a
// dash, and a huge finite value gets clipped lines, but an infinite x or y gets neither, and no
// line leads to it.
TEST(XYCPlotter, InfiniteValuesAreNeitherDrawnNorDashed) {
  const float inf = std::numeric_limits<float>::infinity();
  Scene scene(Series{{20, 40, inf},
                     {30, inf, 30},
                     {},
                     kRed,
                     MGraph1::kSeriesJoin | MGraph1::kSeriesMarkers | MGraph1::kOpenSquare});
  scene.DrawNow();
  EXPECT_EQ(scene.canvas.Lines().size(), 1u);  // the first square only
  EXPECT_EQ(scene.data.HitCount(), 1u);
}

// ---- Legend and highlight -----------------------------------------------------------------------

TEST(XYCPlotter, LegendDrawsOneEntryPerMarkerFlagAndWidensTheExtent) {
  // The two symbol flags mean two things at once: the point in the plot takes just one of them,
  // while the legend shows an entry for each, both with the same label.
  Scene scene(Series{{20},
                     {30},
                     {},
                     kRed,
                     MGraph1::kSeriesMarkers | MGraph1::kSeriesLegend | MGraph1::kFilledTriangleUp |
                         MGraph1::kOpenSquare});
  scene.data.SetName(u"LV");
  scene.data.SetLegendRow(1);
  scene.DrawNow();

  // The metrics of the legend font, read independently of the plotter.
  const LOGFONTW lf = MakeDialogFont(scene.canvas.dc(), 9, 0);
  // Selects the font just long enough to read its metrics. It must be deselected before it is
  // deleted, because GDI does not delete a font that is still selected into a DC.
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(scene.canvas.dc(), font);
  TEXTMETRICW tm{};
  GetTextMetricsW(scene.canvas.dc(), &tm);
  SelectObject(scene.canvas.dc(), old);
  DeleteObject(font);
  // The row height is one and a half times the font's height, cut to an integer; the vertical
  // positions below are multiples of it.
  const int H = static_cast<int>(1.5 * tm.tmHeight);
  // The legend is laid out from one column right of the plot's left edge and from the plot's top
  // row.
  const int x0 = 11, y0 = 10;
  const int labelX = x0 + static_cast<int>(H / 2.0 + 15 * tm.tmAveCharWidth);

  const auto texts = gdi::DrawLog(scene.canvas.ops()).Texts();
  ASSERT_EQ(texts.size(), 2u);
  for (int k = 1; k <= 2; ++k) {
    // With legend row 1, entry k is centred on y0 + H + k * H, so the first lies two row heights
    // below the plot's top.
    const int y = y0 + H + k * H;
    EXPECT_EQ(texts[k - 1]->text, u"LV");
    // The text is placed by its top left corner, so half the font's height is taken off to centre
    // the label on its row.
    EXPECT_EQ(texts[k - 1]->points[0], (POINT{labelX, y - tm.tmHeight / 2}));
    EXPECT_EQ(texts[k - 1]->font.face, u"MS Shell Dlg 2");
    EXPECT_EQ(texts[k - 1]->textAlign, static_cast<UINT>(TA_LEFT));
  }
  // Samples: from x0 + H to x0 + 15 average characters on each entry's row, in the series' colour.
  int samples = 0;
  for (const gdi::Op* line : scene.canvas.Lines()) {
    // The open square's outline is also recorded as a polyline; the "LineTo" label picks out the
    // legend's sample lines.
    if (line->label != "LineTo") continue;
    ++samples;
    EXPECT_EQ(line->points,
              (Points{{x0 + H, y0 + H + samples * H},
                      {x0 + 15 * static_cast<int>(tm.tmAveCharWidth), y0 + H + samples * H}}));
    EXPECT_EQ(line->pen.color, kRed);
  }
  EXPECT_EQ(samples, 2);
  const MGraph1::LegendExtent& e = scene.data.Extent();
  EXPECT_EQ(e.left, x0 + H);
  // The width is estimated from the label's 2 characters at 1.3 times the average character width
  // rather than measured.
  EXPECT_EQ(e.right, labelX + static_cast<int>(1.3 * tm.tmAveCharWidth * 2));
  // The extent begins half a row above y0 + H, one row higher than the first entry's centre, and
  // ends half a row below the second entry's centre at y0 + 3 * H.
  EXPECT_EQ(e.top, y0 + H - H / 2);
  EXPECT_EQ(e.bottom, y0 + 3 * H + H / 2);
  EXPECT_EQ(e.rowHeight, H);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_legend"));
}

TEST(XYCPlotter, HighlightBoxOfSizeOneIsAnOpenSquareOfHalfSize16) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  // The highlight is given in the series' values, not in pixels, and goes through the same
  // transforms as a point: (20, 30) becomes (30, 40).
  scene.data.SetHighlight(20, 30);
  scene.data.SetHighlightSize(1);
  scene.data.SetHighlightColour(kGreen);
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // 1 x 4 x 4 = 16 around (30, 40).
  EXPECT_EQ(lines[0]->points, (Points{{14, 56}, {46, 56}, {46, 24}, {14, 24}, {14, 56}}));
  EXPECT_EQ(lines[0]->pen.color, kGreen);
  EXPECT_EQ(scene.canvas.At(14, 56), kGreen);
  EXPECT_EQ(scene.canvas.At(46, 24), kGreen);
  // The box is an outline only, so the point in its middle keeps the series' colour.
  EXPECT_EQ(scene.canvas.At(30, 40), kRed);
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_xy_highlight"));
}

struct HighlightCase {
  const char* name;
  double x, y;
  std::int32_t size;
  Points box;  // empty: no box
};

class HighlightTest : public ::testing::TestWithParam<HighlightCase> {};

// The point itself is drawn as a pixel and not as a line, so any polyline in the log must be the
// box. An empty `box` in the case means that none may appear.
TEST_P(HighlightTest, DrawsTheBoxOnlyWhereThePlotHoldsIt) {
  const HighlightCase& c = GetParam();
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  scene.data.SetHighlight(c.x, c.y);
  scene.data.SetHighlightSize(c.size);
  scene.DrawNow();
  const auto lines = scene.canvas.Lines();
  if (c.box.empty()) {
    EXPECT_TRUE(lines.empty());
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, c.box);
  }
}

// A box that would cross an edge shrinks evenly about its centre, in that direction alone: at the
// right edge the columns are 160 - 9 = 151 and 160 + 9 = 169 while the rows stay 40 - 16 and 40 +
// 16. At x = 1 the centre is on column 11 and no box is drawn. The value 1e300 fits no integer
// type, so it has to be rejected before conversion.
INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightTest,
    ::testing::Values(
        HighlightCase{"NoHighlight", 2147483647.0, 2147483647.0, 1, {}},
        HighlightCase{"NaN", std::nan(""), 30, 1, {}}, HighlightCase{"SizeZero", 20, 30, 0, {}},
        // (150, 30) -> (160, 40): 160 + 16 reaches the right edge 170, so the half width
        // becomes 170 - 160 - 1 = 9. (20, 5) -> (30, 65): the half height becomes 70 - 65 - 1 = 4.
        HighlightCase{"ReducedAtTheRightEdge",
                      150,
                      30,
                      1,
                      {{151, 56}, {169, 56}, {169, 24}, {151, 24}, {151, 56}}},
        HighlightCase{
            "ReducedAtTheBottomEdge", 20, 5, 1, {{14, 69}, {46, 69}, {46, 61}, {14, 61}, {14, 69}}},
        HighlightCase{"OnTheLeftEdgeColumnIsNotDrawn", 1, 30, 1, {}},
        HighlightCase{"FarAway", 1e300, 30, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The draw protocol --------------------------------------------------------------------------

TEST(XYCPlotter, DrawWithoutDataStaysDirtyAndDataOfAnotherClassDrawsNothing) {
  PlotCanvas canvas;
  MGraph1::XYCPlotter plotter;
  SetUpPlotter(plotter);
  // Without data the plotter is stale, yet IsDirty answers false.
  EXPECT_TRUE(plotter.IsStale());
  EXPECT_FALSE(plotter.IsDirty());
  Draw(plotter, canvas);
  EXPECT_TRUE(canvas.ops().empty());
  // The qualified call reads the base class's own flag, which the plain IsDirty hides while there
  // is no data. It must survive the empty draw, so that the plotter still draws once data arrives.
  EXPECT_TRUE(plotter.Plotter::IsDirty());
  VectorPlotData2 other(Series{{20}, {30}, {}, kRed, 0});
  // The object belongs to the iterator interface and is not an XYCPlotData. The plotter turns it
  // down as a type it cannot read, GetPlotData stays null and the draw does nothing.
  plotter.SetPlotData(&other, 0, false);
  EXPECT_EQ(plotter.GetPlotData(), nullptr);
  Draw(plotter, canvas);
  EXPECT_TRUE(canvas.ops().empty());
}

TEST(XYCPlotter, DeclinedSeriesDrawsNothingAndClearsDirty) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  // PrepareSeries is asked before GetSeries, so a refusal there must leave getCalls at 0. The draw
  // still counts as done and clears the base flag, in contrast to a draw without data.
  scene.data.prepareResult = false;
  scene.DrawNow();
  EXPECT_TRUE(scene.canvas.ops().empty());
  EXPECT_EQ(scene.data.getCalls, 0);
  EXPECT_FALSE(scene.plotter.Plotter::IsDirty());
  // Prepare has to succeed again, or the draw would stop there and never reach the refusal in
  // GetSeries that is tested next.
  scene.data.prepareResult = true;
  scene.data.getResult = false;
  scene.DrawNow();
  EXPECT_TRUE(scene.canvas.ops().empty());
  EXPECT_EQ(scene.data.lastSeriesId, 3);
}

TEST(XYCPlotter, SkipPrepareKeepsTheHitMapAndSkipsPrepareOnce) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  scene.DrawNow();
  EXPECT_EQ(scene.data.prepareCalls, 1);
  // An ordinary draw clears the rebuild request and the dirty state, the starting point for seeing
  // what SetSkipPrepare alone brings about.
  EXPECT_FALSE(scene.data.Rebuild());
  EXPECT_FALSE(scene.plotter.IsDirty());
  // The owner moves the point but asks for a draw that keeps the old hits.
  scene.data.series.x = {40};
  scene.data.SetSkipPrepare(true);
  // Asking to skip the preparation is itself a reason to draw, so the owner needs no separate
  // request.
  EXPECT_TRUE(scene.plotter.IsDirty());
  scene.DrawNow();
  EXPECT_EQ(scene.data.prepareCalls, 1);
  // The draw uses up the flag, so it applies to one draw; the next one prepares again and starts
  // an empty hit map.
  EXPECT_FALSE(scene.data.SkipPrepare());
  EXPECT_TRUE(scene.data.FindHit(20, 30, nullptr));  // the old hit
  EXPECT_TRUE(scene.data.FindHit(40, 30, nullptr));  // and the new one
  // An ordinary draw prepares again and rebuilds the map.
  scene.DrawNow();
  EXPECT_EQ(scene.data.prepareCalls, 2);
  EXPECT_FALSE(scene.data.FindHit(20, 30, nullptr));
  EXPECT_TRUE(scene.data.FindHit(40, 30, nullptr));
}

TEST(XYCPlotter, IntervalsAreCopiedIntoTheDataWhenValidAndDifferent) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  // Cleared before each step, so that a set rebuild flag can come only from the call that follows.
  scene.data.ClearRebuild();
  scene.plotter.SetXInterval(0, 160);
  EXPECT_EQ(scene.data.XInterval(), (MGraph1::Interval{0, 160}));
  EXPECT_TRUE(scene.data.Rebuild());
  EXPECT_TRUE(scene.plotter.IsStale());
  scene.data.ClearRebuild();
  // The minimum must be below the maximum. The empty interval 5 to 5 is dropped, and the data
  // keeps its unlimited default of -DBL_MAX.
  scene.plotter.SetYInterval(5, 5);  // not valid: not copied
  EXPECT_EQ(scene.data.YInterval().minimum, -DBL_MAX);
  // Setting the same interval again must not ask for a rebuild, otherwise an owner that repeats
  // its settings would force a fresh map each time.
  scene.plotter.SetXInterval(0, 160);  // unchanged: not marked
  EXPECT_FALSE(scene.data.Rebuild());
}

TEST(XYCPlotter, HitMapTakesThePlotSizeAndFailsWhileABuildRuns) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  scene.DrawNow();
  // The map has one cell for each pixel of the plot: 170 - 10 = 160 columns and 70 - 10 = 60 rows.
  // The draw also closes the build it opened, so Building is false afterwards.
  EXPECT_EQ(scene.data.HitMapWidth(), 160);
  EXPECT_EQ(scene.data.HitMapHeight(), 60);
  EXPECT_FALSE(scene.data.Building());
  // A build left running by someone else: the draw still draws, without recording hits.
  scene.data.ClearHitMap();
  // Opens a build and leaves it open, so that the plotter's own attempt to begin one is refused
  // during the next draw.
  ASSERT_TRUE(scene.data.BeginHitMap(160, 60, nullptr, nullptr));
  scene.DrawNow();
  EXPECT_EQ(scene.data.HitCount(), 0u);
  // The log runs on over both draws, so 2 means one pixel from each: the refused hit map did not
  // stop the second draw.
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 2u);
}

TEST(XYCPlotter, NoHitsFlagKeepsPointsOutOfTheMap) {
  Scene scene(Series{{20, 20.5f}, {30, 29.7f}, {}, kRed, MGraph1::kSeriesNoHits});
  scene.DrawNow();
  EXPECT_EQ(scene.data.HitCount(), 0u);
  // Without a hit record the second point on the pixel is drawn again.
  EXPECT_EQ(gdi::DrawLog(scene.canvas.ops()).OfKind(gdi::OpKind::kPixel).size(), 2u);
}

// The pass number is shared by all plotters of the class and goes up with each draw. One step past
// the largest 32-bit value must give the smallest, which signed addition would not guarantee. The
// shared counter is not put back afterwards, so other tests compare with the current DrawPass and
// not with a fixed number.
TEST(XYCPlotter, DrawPassWrapsAsUnsignedArithmetic) {
  Scene scene(Series{{20}, {30}, {}, kRed, 0});
  MGraph1::XYCPlotter::SetDrawPass(std::numeric_limits<std::int32_t>::max());
  scene.DrawNow();
  EXPECT_EQ(MGraph1::XYCPlotter::DrawPass(), std::numeric_limits<std::int32_t>::min());
  HitRecord hit;
  ASSERT_TRUE(scene.data.FindHit(20, 30, &hit));
  EXPECT_EQ(hit.drawPass, std::numeric_limits<std::int32_t>::min());
}

TEST(XYCPlotter, MarkerHalfSizesFollowTheAttributeDcsResolution) {
  Scene scene(Series{{20}, {30}, {}, kRed, MGraph1::kSeriesMarkers | MGraph1::kOpenSquare});
  gdi::PrinterSettings settings;  // 600 DPI: half size trunc(600 * 3 / 72) = 25
  // Passed as the attribute DC: sizes follow the printer's 600 DPI while the drawing still goes to
  // the canvas.
  HDC printer = gdi::CreatePrinterDC(settings);
  MGraph1::DrawElementChain(scene.plotter, scene.canvas.dc(), printer, kPlot, kClient);
  DeleteDC(printer);
  const auto lines = scene.canvas.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The open square reaches twice the half size, 2 x 25 = 50, so its first corner is (-20, 90).
  // That lies outside the canvas, which is why the recorded operation is checked and not a pixel.
  EXPECT_EQ(lines[0]->points.front(), (POINT{30 - 50, 40 + 50}));
}

// ---- Plotter base -------------------------------------------------------------------------------

TEST(Plotter, DefaultsHintAndDataOwnership) {
  // Counts its destructions, so that the test can tell when the plotter deletes data passed to it
  // with the ownership flag set.
  struct Counted : VectorPlotData {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    int* deaths_;
  };
  int deaths = 0;
  {
    MGraph1::XYCPlotter plotter;
    // A COLORREF keeps red in its lowest byte, so this default is pure red.
    EXPECT_EQ(plotter.Colour(), 0x000000FFu);
    EXPECT_EQ(plotter.LinePattern(), 0xFFFF);
    EXPECT_EQ(plotter.LineWidth(), 1.0f);
    // The setter returns the style it replaces, here the default PS_SOLID.
    EXPECT_EQ(plotter.SetPenStyle(PS_DASH), PS_SOLID);
    EXPECT_EQ(plotter.PenStyle(), PS_DASH);
    MGraph1::HintRecord hint;
    EXPECT_FALSE(plotter.GetHint(nullptr));
    ASSERT_TRUE(plotter.GetHint(&hint));
    EXPECT_EQ(hint.text.ToStdString(), u"Dummy hint");

    auto* first = new Counted(&deaths);
    plotter.SetPlotData(first, 1, true);
    // Setting the same owned object again must not delete it, or the plotter would be left holding
    // a dead pointer. The series id may still change with such a call.
    plotter.SetPlotData(first, 2, true);  // the same object stays
    EXPECT_EQ(deaths, 0);
    // A different object replaces the first, which is deleted at once; the second lives until the
    // plotter's own destructor runs, giving 2 after the scope.
    plotter.SetPlotData(new Counted(&deaths), 3, true);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(plotter.SeriesId(), 3);
  }
  EXPECT_EQ(deaths, 2);
}

// ---- The iterator-based plotter -----------------------------------------------------------------

// 300 points (three buffers of at most 128) on a closed-form path with colours in runs of 7.
Series Dense(std::int32_t flags) {
  // x runs from -5 to 299 * 0.55 - 5 = 159.45, so the path starts left of the plot and ends at its
  // last column, while y stays between 5 and 55. Steps of about half a pixel often put neighbours
  // on one pixel. Since 128 is not a multiple of 7, colour runs continue across the buffer
  // borders.
  Series s;
  s.flags = flags;
  s.firstIndex = 100;
  for (int i = 0; i < 300; ++i) {
    s.x.push_back(static_cast<float>(i) * 0.55f - 5.0f);
    s.y.push_back(30.0f + 25.0f * static_cast<float>(std::sin(i * 0.07)));
    s.colours.push_back((i / 7) % 2 ? kBlue : kRed);
  }
  return s;
}

struct Plotter2Case {
  const char* name;
  std::int32_t flags;
  bool colours;
};

class Plotter2Test : public ::testing::TestWithParam<Plotter2Case> {};

// Draws one series through both plotters and demands the same picture, the same number of
// operations and the same hits. Any state the buffered plotter loses between two buffers, such as
// the previous point or colour, would show as a difference.
TEST_P(Plotter2Test, DrawsTheSamePixelsAsTheArrayPlotter) {
  const Plotter2Case& c = GetParam();
  Series s = Dense(c.flags);
  if (!c.colours) s.colours.clear();
  // Small markers (half size max(2, trunc(96 * 1.5 / 72)) = 2) keep the dense picture readable.
  Scene arrays(s);
  // Replaces the size given by SetUpPlotter; the second plotter must get the same one, or the
  // comparison would fail for that reason alone.
  arrays.plotter.SetMarkerSize(1.5, 1.5);
  arrays.DrawNow();
  PlotCanvas canvas;
  VectorPlotData2 data(s);
  MGraph1::XYCPlotter2 plotter;
  SetUpPlotter(plotter);
  plotter.SetMarkerSize(1.5, 1.5);
  plotter.SetPlotData(&data, 0, false);
  Draw(plotter, canvas);
  EXPECT_EQ(data.xs.largestRequest, MGraph1::XYCPlotter2::kBufferSize);
  // 300 points need 128 + 128 + 44, so three fills. A fourth, asking whether more is left, would
  // be a change in behaviour: the plotter stops by the count from GetSeries.
  EXPECT_EQ(data.xs.fills, 3);
  // A tolerance of 0 asks for identical colours in every pixel.
  const imagecheck::Difference d =
      imagecheck::Compare(canvas.surface(), arrays.canvas.surface(), 0);
  EXPECT_EQ(d.mismatched, 0u) << "first at " << d.firstX << "," << d.firstY;
  EXPECT_EQ(canvas.ops().size(), arrays.canvas.ops().size());
  EXPECT_EQ(data.HitCount(), arrays.data.HitCount());
  HitRecord a, b;
  // Visits every cell of the 160 x 60 map. Presence must agree in both maps, and the indexes are
  // compared only where a hit exists, as the records hold nothing for this cell otherwise.
  for (int x = 0; x < 160; ++x) {
    for (int y = 0; y < 60; ++y) {
      const bool inArrays = arrays.data.FindHit(x, y, &a);
      ASSERT_EQ(data.FindHit(x, y, &b), inArrays) << x << "," << y;
      if (inArrays) {
        EXPECT_EQ(b.pointIndex, a.pointIndex);
      }
    }
  }
  // The two surfaces have been compared above, so one golden image serves for both plotters.
  EXPECT_TRUE(
      imagecheck::MatchesGolden(arrays.canvas.surface(), std::string("graph_xy_dense_") + c.name));
}

// The cases cover the separate drawing paths: bare pixels with shared-pixel skipping, joined lines
// with crosses in changing colours, and filled regions in a single colour with no colour iterator.
INSTANTIATE_TEST_SUITE_P(
    Cases, Plotter2Test,
    ::testing::Values(
        Plotter2Case{"Pixels", 0, true},
        Plotter2Case{"LinesAndCrosses", MGraph1::kSeriesJoin | MGraph1::kSeriesMarkers, true},
        Plotter2Case{"SingleColourDiamonds",
                     MGraph1::kSeriesJoin | MGraph1::kSeriesMarkers | MGraph1::kFilledDiamond,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// The second point has a NaN y together with markers, the combination for which XYCPlotter draws a
// dash on the top edge. The iterator plotter skips it, leaving one outline in the log.
TEST(XYCPlotter2, KeepsItsOwnDrawPassAndDrawsNoNaNDash) {
  PlotCanvas canvas;
  VectorPlotData2 data(
      Series{{20, 40}, {30, kNaN}, {}, kRed, MGraph1::kSeriesMarkers | MGraph1::kOpenSquare});
  MGraph1::XYCPlotter2 plotter;
  SetUpPlotter(plotter);
  plotter.SetPlotData(&data, 0, false);
  // Both counters are read first because earlier draws have already moved them. The draw must
  // raise its own class's counter by one and leave the other where it was.
  const std::int32_t pass1 = MGraph1::XYCPlotter::DrawPass();
  const std::int32_t pass2 = MGraph1::XYCPlotter2::DrawPass();
  Draw(plotter, canvas);
  EXPECT_EQ(MGraph1::XYCPlotter::DrawPass(), pass1);
  EXPECT_EQ(MGraph1::XYCPlotter2::DrawPass(), pass2 + 1);
  EXPECT_EQ(canvas.Lines().size(), 1u);  // the square of the first point only
}

}  // namespace

}  // namespace xyc_plotter_test
