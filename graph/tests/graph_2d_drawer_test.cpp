// The drawing engine: layout, intervals and the host's axis objects, element lists, redraws
// through the memory bitmap, and printing. Scenes with a host use the 300 x 200 engine of
// engine_scene.h (plot {60, 0, 300, 140}, px = x + 60, py = 140 - y); the others have no host and
// hence no axis objects.
#include "graph/graph_2d_drawer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "glyph_data.h"
#include "platform/com/bstr.h"
#include "scale_fakes.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using graph_test::Counted;
using graph_test::EngineScene;
using graph_test::kEngineClient;
using graph_test::kEnginePlot;
using graph_test::LogReceiver;
using graph_test::Ref;
using graph_test::Series;
using graph_test::XYSeries;
using MGraph1::Graph2DDrawer;
using MGraph1::Interval;
using Log = std::vector<std::string>;

template <class I>
Ref<I> Query(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
  return Ref<I>(static_cast<I*>(out));
}

Interval XDomain(const Graph2DDrawer& engine) {
  Interval i;
  engine.GetXDomain(&i.minimum, &i.maximum);
  return i;
}
Interval YDomain(const Graph2DDrawer& engine) {
  Interval i;
  engine.GetYDomain(&i.minimum, &i.maximum);
  return i;
}
Interval XLimits(const Graph2DDrawer& engine) {
  Interval i;
  engine.GetXRangeLimits(&i.minimum, &i.maximum);
  return i;
}
// The displayed range an axis object holds, as (minimum, maximum).
Interval AxisRange(IGraphScale* axis) {
  GraphScaleRange r{0.0, 0.0};
  axis->GetRange(&r);
  return Interval{r.minimum, r.maximum};
}

// ---- Layout and state ---------------------------------------------------------------------------

TEST(Graph2DDrawer, LaysOutThePlotLeftAndBottomMarginsAndKeepsItOnePixelWide) {
  Graph2DDrawer engine;  // no host: no axis objects
  EXPECT_EQ(engine.XScale(), nullptr);
  Counted<MGraph1::Plotter> plotter;
  engine.AddPlotter(&plotter, false);
  engine.Layout(RECT{0, 0, 100, 100});
  EXPECT_EQ(engine.PlotRect(engine.ClientRectangle()), (RECT{60, 0, 100, 40}));
  EXPECT_EQ(plotter.PlotWidth(), 40);
  EXPECT_EQ(plotter.PlotHeight(), 40);
  // A graph narrower or lower than its margins (60 left, 60 bottom) keeps its one-pixel plot at
  // its right or top edge, inside it: the plot once lay past the edge, and the axis windows with
  // it.
  EXPECT_EQ(engine.PlotRect(RECT{0, 0, 50, 100}), (RECT{49, 0, 50, 40}));
  EXPECT_EQ(engine.PlotRect(RECT{10, 20, 200, 50}), (RECT{70, 20, 200, 21}));
  EXPECT_EQ(engine.PlotRect(RECT{10, 20, 30, 50}), (RECT{29, 20, 30, 21}));
  EXPECT_EQ(engine.ClientRect(RECT{1, 2, 3, 4}), (RECT{1, 2, 3, 4}));
  // An empty rectangle changes nothing.
  engine.Layout(RECT{0, 0, 0, 100});
  EXPECT_EQ(engine.ClientRectangle(), (RECT{0, 0, 100, 100}));
  engine.RemovePlotter(&plotter);
}

TEST(Graph2DDrawer, StartsWithItsDefaults) {
  Graph2DDrawer engine;
  EXPECT_EQ(XDomain(engine), (Interval{0.0, 1.0}));
  EXPECT_EQ(YDomain(engine), (Interval{0.0, 1.0}));
  Interval x, y;
  engine.GetXRange(&x.minimum, &x.maximum);
  engine.GetYRange(&y.minimum, &y.maximum);
  EXPECT_EQ(x, (Interval{0.0, 1.0}));
  EXPECT_EQ(y, (Interval{-1.0, 1.0}));
  EXPECT_EQ(XLimits(engine), (Interval{-1.0, 1.0}));
  EXPECT_EQ(engine.GetXUnits().ToStdString(), u"Units");
  EXPECT_EQ(engine.GetYUnits().ToStdString(), u"Units");
  EXPECT_TRUE(engine.GetXLabel().IsEmpty());
  EXPECT_EQ(engine.GetDisplayInfo().colour, 0x00FFAFAFu);
  EXPECT_EQ(engine.Queens().HitTolerance(), 8);
  EXPECT_EQ(engine.XPixelTransform(), (MGraph1::Transform{1.0, 0.0}));
  EXPECT_TRUE(engine.BitmapDirty());
  EXPECT_EQ(engine.GetPlotter(0), nullptr);
  EXPECT_EQ(engine.GetAnnotation(0), nullptr);
}

struct MinSpanCase {
  const char* name;
  Interval domain;  // before; the limits are [-1, 1]
  double span;
  Interval limits, newDomain;
};

class MinSpanTest : public ::testing::TestWithParam<MinSpanCase> {};

TEST_P(MinSpanTest, WidensLimitsAndDisplayedInterval) {
  const MinSpanCase& c = GetParam();
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  engine.SetXRangeLimits(-1.0, 1.0);
  engine.SetXDomain(c.domain.minimum, c.domain.maximum);
  engine.SetXMinSpan(c.span);
  EXPECT_EQ(engine.XMinSpan(), c.span);
  EXPECT_EQ(XLimits(engine), c.limits);
  EXPECT_EQ(XDomain(engine), c.newDomain);
  // The axis object hears both.
  double maximum = 0, minimum = 0;
  Query<IGraphScaleSpan>(engine.XScale(), IID_IGraphScaleSpan)->GetRangeLimits(&maximum, &minimum);
  EXPECT_EQ((Interval{minimum, maximum}), c.limits);
  EXPECT_EQ(AxisRange(engine.XScale()), c.newDomain);
}

// Limits (low, high) narrower than the span become (low, low + span); a displayed interval (a, b)
// narrower than it becomes (a, a + span), or (low, low + span) when a + span passes high.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinSpanTest,
    ::testing::Values(
        MinSpanCase{"WiderThanLimits", {0.0, 1.0}, 10.0, {-1.0, 9.0}, {-1.0, 9.0}},
        MinSpanCase{"DomainMovedToTheLowLimit", {0.0, 1.0}, 1.5, {-1.0, 1.0}, {-1.0, 0.5}},
        MinSpanCase{"DomainWidenedInPlace", {0.25, 0.5}, 0.5, {-1.0, 1.0}, {0.25, 0.75}},
        MinSpanCase{"WideEnoughAlready", {0.0, 1.0}, 0.5, {-1.0, 1.0}, {0.0, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Logs the engine's hook and what an element hears.
class HookedEngine : public Graph2DDrawer {
 public:
  explicit HookedEngine(Log* log) : log_(log) {}
  void OnXDomainSet(double, double) override { log_->push_back("x hook"); }
  void OnYDomainSet(double, double) override { log_->push_back("y hook"); }

 private:
  Log* log_;
};

class IntervalListener : public MGraph1::Plotter {
 public:
  explicit IntervalListener(Log* log) : log_(log) {}
  void OnXIntervalChanged(double a, double b) override {
    log_->push_back("element x " + std::to_string(int(a)) + " " + std::to_string(int(b)));
  }
  void OnYIntervalChanged(double a, double b) override {
    log_->push_back("element y " + std::to_string(int(a)) + " " + std::to_string(int(b)));
  }

 private:
  Log* log_;
};

TEST(Graph2DDrawer, NewIntervalsAreStoredHookedSpreadAndReported) {
  Log log;
  LogReceiver receiver(&log);
  TestSuite::TestHost host;
  HookedEngine engine(&log);
  IntervalListener element(&log);
  engine.AddPlotter(&element, false);
  engine.AddRangeReceiver(&receiver);
  element.SetDirty(false);
  log.clear();
  engine.SetXDomain(-2.0, 8.0);
  EXPECT_EQ(log, (Log{"x hook", "element x -2 8", "domain changed"}));
  EXPECT_TRUE(element.IsDirty());
  EXPECT_EQ(AxisRange(engine.XScale()), (Interval{-2.0, 8.0}));
  log.clear();
  engine.SetYDomain(3.0, 4.0);
  EXPECT_EQ(log, (Log{"y hook", "element y 3 4", "range changed"}));
  EXPECT_EQ(YDomain(engine), (Interval{3.0, 4.0}));
  // The cursor controller hears them too.
  EXPECT_EQ(engine.Queens().YInterval(), (Interval{3.0, 4.0}));
  engine.RemovePlotter(&element);
  engine.RemoveRangeReceiver(&receiver);
}

TEST(Graph2DDrawer, IntervalOfADraggedAxisStaysAndADrivenAxisOnlyTellsItsAxisObject) {
  Log log;
  LogReceiver receiver(&log);
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  engine.AddRangeReceiver(&receiver);
  IntervalListener element(&log);
  engine.AddPlotter(&element, false);
  log.clear();

  engine.SetXDragCount(1);
  engine.SetXDomain(5.0, 50.0);
  engine.SetYDragCount(1);
  engine.SetYDomain(5.0, 50.0);
  EXPECT_EQ(XDomain(engine), (Interval{0.0, 240.0}));
  EXPECT_EQ(YDomain(engine), (Interval{0.0, 140.0}));
  EXPECT_EQ(AxisRange(engine.XScale()), (Interval{0.0, 240.0}));
  EXPECT_TRUE(log.empty());
  engine.SetXDragCount(0);
  engine.SetYDragCount(0);

  engine.SetScales(engine.XScale(), engine.YScale(), /*xDriven=*/true, /*yDriven=*/false);
  log.clear();
  engine.SetXDomain(10.0, 20.0);
  EXPECT_EQ(AxisRange(engine.XScale()), (Interval{10.0, 20.0}));
  EXPECT_EQ(XDomain(engine), (Interval{0.0, 240.0}));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(engine.XDriven());
  engine.RemovePlotter(&element);
  engine.RemoveRangeReceiver(&receiver);
}

TEST(Graph2DDrawer, SetScalesGivesTheNewAxesTheEnginesSettings) {
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  engine.SetXUnits(u"mmHg");
  engine.SetXLabel(u"Pressure");
  engine.SetXRange(2.0, 8.0);
  engine.SetXRangeLimits(-10.0, 300.0);
  engine.SetXAxisSpan(3.0, 4.0, true);
  engine.SetXUnitFactor(0.001);
  graph_test::PlotAxes fresh;
  engine.SetScales(fresh.x.get(), fresh.y.get(), false, false);
  EXPECT_EQ(engine.XScale(), fresh.x.get());

  auto span = Query<IGraphScaleSpan>(fresh.x.get(), IID_IGraphScaleSpan);
  GraphScaleRange home{0, 0};
  EXPECT_EQ(span->GetHomeRange(&home), S_OK);
  EXPECT_EQ(home.maximum, 8.0);
  EXPECT_EQ(home.minimum, 2.0);
  double maximum = 0, minimum = 0;
  span->GetRangeLimits(&maximum, &minimum);
  EXPECT_EQ(maximum, 300.0);
  EXPECT_EQ(minimum, -10.0);
  double first = 0, second = 0;
  EXPECT_EQ(span->GetSpan(&first, &second), S_OK);
  EXPECT_EQ(first, 3.0);
  EXPECT_EQ(second, 4.0);
  GraphScaleTransform unit{1.0, 0.0};
  BSTR text = nullptr;
  fresh.x->GetUnits(&unit, &text);
  EXPECT_EQ(std::u16string(text), u"mmHg");
  SysFreeString(text);
  EXPECT_EQ(unit.scale, 0.001);
  EXPECT_EQ(engine.XUnitTransform(), (MGraph1::Transform{0.001, 0.0}));
  EXPECT_EQ(AxisRange(fresh.x.get()), (Interval{0.0, 240.0}));

  // A units transform for the axis keeps its text.
  engine.SetXAxisUnitTransform(MGraph1::Transform{2.0, 3.0});
  unit = {1.0, 0.0};
  fresh.x->GetUnits(&unit, &text);
  EXPECT_EQ(std::u16string(text), u"mmHg");
  SysFreeString(text);
  EXPECT_EQ(unit.scale, 2.0);
  EXPECT_EQ(unit.offset, 3.0);
  engine.SetScales(nullptr, nullptr, false, false);
}

TEST(Graph2DDrawer, ElementListsRemoveTheLaterEntryFirstAndDeleteOwnedElementsOnce) {
  int deaths = 0;
  Graph2DDrawer engine;
  auto* a = new Counted<MGraph1::Plotter>(&deaths);
  Counted<MGraph1::Plotter> b;
  EXPECT_FALSE(engine.AddPlotter(nullptr, true));
  engine.AddPlotter(a, false);
  engine.AddPlotter(&b, false);
  engine.AddPlotter(a, true);
  EXPECT_TRUE(engine.RemovePlotter(a));  // the later, owned entry: a stays for its first entry
  EXPECT_EQ(deaths, 0);
  ASSERT_EQ(engine.PlotterCount(), 2u);
  EXPECT_EQ(engine.GetPlotter(0), a);
  EXPECT_EQ(engine.GetPlotter(1), &b);
  EXPECT_TRUE(engine.RemovePlotter(a));  // its last entry: deleted now
  EXPECT_EQ(deaths, 1);
  EXPECT_FALSE(engine.RemovePlotter(a));
  EXPECT_EQ(engine.GetPlotter(0), &b);
  engine.ClearPlotters();

  // Added twice as owned, cleared: deleted once.
  auto* annotation = new Counted<MGraph1::BasicAnnotation>(&deaths);
  engine.AddAnnotation(annotation, true);
  engine.AddAnnotation(annotation, true);
  EXPECT_EQ(engine.AnnotationCount(), 2u);
  engine.ClearAnnotations();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(engine.AnnotationCount(), 0u);
}

TEST(Graph2DDrawer, AddedElementsGetTheEnginesIntervalsTransformsAndPlotSize) {
  EngineScene scene;
  auto* owned = new MGraph1::Transform{5.0, 0.0};
  MGraph1::BasicAnnotation annotation;
  annotation.SetTransform(MGraph1::TransformKind::kXPixel, owned, true);
  scene.engine.AddAnnotation(&annotation, false);
  EXPECT_EQ(annotation.XInterval(), (Interval{0.0, 240.0}));
  EXPECT_EQ(annotation.YInterval(), (Interval{0.0, 140.0}));
  EXPECT_EQ(annotation.GetTransform(MGraph1::TransformKind::kXPixel)->scale, 1.0);
  EXPECT_FALSE(annotation.OwnsTransform(MGraph1::TransformKind::kXPixel));
  EXPECT_EQ(*annotation.GetTransform(MGraph1::TransformKind::kYPixel),
            (MGraph1::Transform{-1.0, -140.0}));
  EXPECT_EQ(annotation.PlotWidth(), 240);
  EXPECT_EQ(annotation.PlotHeight(), 140);
  // A new layout reaches it, and the transforms it points at follow the axes.
  scene.engine.Layout(RECT{0, 0, 420, 200});
  EXPECT_EQ(annotation.PlotWidth(), 360);
  EXPECT_DOUBLE_EQ(annotation.GetTransform(MGraph1::TransformKind::kXPixel)->scale, 1.5);
  scene.engine.RemoveAnnotation(&annotation);
}

// ---- Redraw -----------------------------------------------------------------------------------

TEST(Graph2DDrawer, RedrawReportsItsRecordAndDrawsTheFrame) {
  Log log;
  LogReceiver receiver(&log);
  EngineScene scene;
  scene.engine.AddRedrawReceiver(&receiver);
  imagecheck::Canvas canvas(300, 200);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(log, (Log{"begin redraw", "end redraw"}));
  ASSERT_EQ(receiver.redraws.size(), 1u);
  const MGraph1::RedrawRecord& r = receiver.redraws[0];
  EXPECT_EQ(r.width, 300);
  EXPECT_EQ(r.height, 200);
  EXPECT_EQ(r.plot, kEnginePlot);
  EXPECT_EQ(r.x, (Interval{0.0, 240.0}));
  EXPECT_EQ(r.y, (Interval{0.0, 140.0}));
  for (int y = 0; y < 140; ++y) ASSERT_EQ(canvas.At(60, y), RGB(0, 0, 0)) << y;
  for (int x = 60; x < 300; ++x) ASSERT_EQ(canvas.At(x, 139), RGB(0, 0, 0)) << x;
  EXPECT_EQ(canvas.At(61, 138), RGB(255, 255, 255));
  EXPECT_FALSE(scene.engine.BitmapDirty());
  // An empty rectangle paints nothing and reports nothing.
  scene.engine.Redraw(canvas.dc(), true, RECT{0, 0, 0, 10});
  EXPECT_EQ(log.size(), 2u);
  scene.engine.RemoveRedrawReceiver(&receiver);
}

TEST(Graph2DDrawer, BitmapThatCannotBeCreatedSkipsThePaint) {
  Log log;
  LogReceiver receiver(&log);
  EngineScene scene;
  scene.engine.AddRedrawReceiver(&receiver);
  MGraph1::QueenLineV cursor(1, 40.0, 0.0);
  scene.engine.Queens().Register(&cursor, false);
  imagecheck::Canvas canvas(300, 200);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  canvas.ClearOps();
  // Far more pixels than a bitmap may have: no bitmap, nothing copied, no cursor drawn.
  scene.engine.Redraw(canvas.dc(), true, RECT{0, 0, 100000, 100000});
  EXPECT_EQ(scene.engine.Bitmap(), nullptr);
  EXPECT_EQ(canvas.ops().size(), 0u);
  EXPECT_EQ(log, (Log{"begin redraw", "end redraw", "begin redraw", "end redraw"}));
  // The next paint of a possible size draws everything again.
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_NE(scene.engine.Bitmap(), nullptr);
  EXPECT_EQ(gdi::DrawLog(canvas.ops()).OfKind(gdi::OpKind::kBlit).size(), 1u);
  EXPECT_EQ(canvas.At(100, 10), RGB(0, 0, 0));
  scene.engine.Queens().Unlist(&cursor);
  scene.engine.RemoveRedrawReceiver(&receiver);
}

TEST(Graph2DDrawer, PaintWithoutChangesCopiesTheBitmapWithoutDrawingTheXYPlotter) {
  EngineScene scene;
  XYSeries series(Series{{20, 120}, {20, 100}});
  scene.engine.AddPlotter(&series.plotter, false);
  imagecheck::Canvas canvas(300, 200);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(series.plotter.draws, 1);
  EXPECT_EQ(canvas.At(80, 120), RGB(255, 0, 0));  // the point (20, 20)
  // A new displayed interval marks the plotter dirty: drawn again.
  scene.engine.SetXDomain(0.0, 240.0);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(series.plotter.draws, 2);
  // So does a new size.
  imagecheck::Canvas larger(320, 200);
  scene.engine.Redraw(larger.dc(), true, RECT{0, 0, 320, 200});
  EXPECT_EQ(series.plotter.draws, 3);
  scene.engine.RemovePlotter(&series.plotter);
}

TEST(Graph2DDrawer, GlyphPlotterIsStaleAndDrawnOnEveryPaint) {
  EngineScene scene;
  graph_test::Glyphs glyphs;
  glyphs.glyphs.push_back(graph_test::Glyph(MGraph1::GlyphKind::kHorizontalLine, 0, 70));
  Counted<MGraph1::GlyphPlotter> plotter;
  plotter.SetPlotData(&glyphs, 0, false);
  scene.engine.AddPlotter(&plotter, false);
  imagecheck::Canvas canvas(300, 200);
  for (int i = 0; i < 3; ++i) scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(plotter.draws, 3);
  scene.engine.RemovePlotter(&plotter);
}

TEST(Graph2DDrawer, DuringAnAxisDragOnlyThatAxisIsDrawnAgainIntoTheBitmap) {
  Log log;
  EngineScene scene;
  Ref<graph_test::RecordingScale> x(
      new graph_test::RecordingScale(scene.engine.XScale(), "x", &log));
  Ref<graph_test::RecordingScale> y(
      new graph_test::RecordingScale(scene.engine.YScale(), "y", &log));
  scene.engine.SetScales(x.get(), y.get(), false, false);
  scene.engine.Layout(kEngineClient);
  XYSeries series(Series{{20}, {20}});
  scene.engine.AddPlotter(&series.plotter, false);
  imagecheck::Canvas canvas(300, 200);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(log, (Log{"x 65535", "y 65535"}));
  log.clear();
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_TRUE(log.empty());

  const auto bitmapOps = gdi::GetBitmapDisplayList(scene.engine.Bitmap());
  bitmapOps->clear();
  scene.engine.SetXDragCount(1);
  scene.engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(log, (Log{"x 65535"}));
  EXPECT_EQ(series.plotter.draws, 1);
  // The axis's rectangle was filled white and the axis drawn in the bitmap, then copied.
  ASSERT_FALSE(bitmapOps->empty());
  EXPECT_EQ(bitmapOps->front().kind, gdi::OpKind::kFillRect);
  EXPECT_EQ(bitmapOps->front().rect, (RECT{60, 140, 300, 200}));
  EXPECT_FALSE(gdi::DrawLog(*bitmapOps).Texts().empty());
  scene.engine.SetXDragCount(0);
  scene.engine.RemovePlotter(&series.plotter);
}

TEST(Graph2DDrawer, PictureOfGridAxesSeriesGlyphCurveAnnotationAndCursor) {
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  engine.SetXUnits(u"uL");
  engine.SetXLabel(u"Volume");
  engine.SetYUnits(u"mmHg");
  engine.SetYLabel(u"Pressure");
  XYSeries series(Series{{20, 60, 100, 140, 180, 220},
                         {20, 50, 70, 60, 30, 100},
                         {},
                         RGB(0, 120, 0),
                         MGraph1::kSeriesJoin | MGraph1::kSeriesMarkers});
  graph_test::Glyphs glyphs;
  glyphs.glyphs.push_back(
      graph_test::Glyph(MGraph1::GlyphKind::kHorizontalLine, 0, 120, RGB(0, 0, 200), u"EDP"));
  glyphs.glyphs.push_back(graph_test::Glyph(MGraph1::GlyphKind::kMarkerArrow, 200, 0));
  MGraph1::GlyphPlotter glyph;
  glyph.SetPlotData(&glyphs, 0, false);
  graph_test::Functions functions;
  MGraph1::ExponentialFunctionRecord curve;
  curve.colour = RGB(200, 0, 0);
  curve.parameters = {10.0, 0.01};  // y = 10 exp(x / 100): 10 at x 0, 110.2 at x 240
  functions.exponentials.push_back(curve);
  MGraph1::ExponentialFunctionPlotter function;
  function.SetPlotData(&functions, 0, false);
  MGraph1::BasicAnnotation annotation;
  annotation.SetRasterOperation(R2_NOT);
  annotation.SetHalfSize(5);
  annotation.SetValueSource(&series.data, 7, false);
  MGraph1::QueenLineV cursor(1, 40.0, 0.0);
  engine.AddPlotter(&series.plotter, false);
  engine.AddPlotter(&glyph, false);
  engine.AddPlotter(&function, false);
  engine.AddAnnotation(&annotation, false);
  engine.Queens().Register(&cursor, false);

  imagecheck::Canvas canvas(300, 200);
  engine.Redraw(canvas.dc(), true, kEngineClient);
  const gdi::Surface before = canvas.surface();
  ASSERT_TRUE(annotation.OnMouseMove(202, 82, kEnginePlot, kEngineClient));  // (140, 60)
  engine.Redraw(canvas.dc(), true, kEngineClient);
  EXPECT_EQ(canvas.At(100, 10), RGB(0, 0, 0));     // the cursor at x 40
  const COLORREF under = before.ColorAt(200, 76);  // the cross at (200, 80) inverts the plot
  EXPECT_EQ(canvas.At(200, 76),
            RGB(255 - GetRValue(under), 255 - GetGValue(under), 255 - GetBValue(under)));
  EXPECT_EQ(canvas.At(61, 20), RGB(0, 0, 200));  // the glyph line at y 120
  EXPECT_EQ(canvas.At(60, 139), RGB(0, 0, 0));   // the frame
  EXPECT_TRUE(imagecheck::MatchesGolden(canvas.surface(), "graph_engine_picture"));
  engine.RemoveAnnotation(&annotation);
  engine.ClearPlotters();
  engine.Queens().Unlist(&cursor);
}

// ---- Unit factors -------------------------------------------------------------------------------

// Values stored in base units, shown in prefixed ones: x in litres shown in µL (factor 1e6), y in
// pascals shown in kPa (factor 1e-3). The axes show x [0, 240] µL and y [0, 140] kPa, so a stored
// (20e-6 L, 60000 Pa) is shown at (20, 60) and lands on the pixel (80, 80).
TEST(Graph2DDrawer, UnitFactorsPlaceStoredPointsAndLinesWhereTheAxesShowThem) {
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  engine.SetXUnitFactor(1e6);
  engine.SetYUnitFactor(1e-3);
  // The axes keep mapping the shown values; the elements map the stored ones.
  EXPECT_EQ(engine.XAxisPixelTransform(), (MGraph1::Transform{1.0, 0.0}));
  EXPECT_NEAR(engine.XPixelTransform().ToPixel(20e-6, kEnginePlot.left), 80.0, 1e-9);
  EXPECT_NEAR(engine.YPixelTransform().ToPixel(60000.0, kEnginePlot.top), 80.0, 1e-9);
  EXPECT_NEAR(engine.XPixelTransform().ToValue(80.0, kEnginePlot.left), 20e-6, 1e-18);

  XYSeries series(
      Series{{20e-6f, 200e-6f}, {60000.0f, 40000.0f}, {}, RGB(0, 120, 0), MGraph1::kSeriesMarkers});
  // The fitted line from stored (0, 0) to (240e-6 L, 140000 Pa): the plot's diagonal.
  graph_test::Glyphs glyphs;
  glyphs.glyphs.push_back(graph_test::Glyph(MGraph1::GlyphKind::kLine, 0.0, 0.0, RGB(0, 0, 200),
                                            u"", 240e-6, 140000.0));
  MGraph1::GlyphPlotter line;
  line.SetPlotData(&glyphs, 0, false);
  // A curve takes and gives shown values: y = 100 − x / 2 runs from (0, 100) to (240, -20).
  graph_test::Functions functions;
  MGraph1::PolynomialFunctionRecord curve;
  curve.colour = RGB(200, 0, 0);
  curve.parameters.coefficients = {100.0, -0.5};
  functions.polynomials.push_back(curve);
  MGraph1::PolynomialFunctionPlotter function;
  function.SetPlotData(&functions, 0, false);
  engine.AddPlotter(&series.plotter, false);
  engine.AddPlotter(&line, false);
  engine.AddPlotter(&function, false);
  imagecheck::Canvas canvas(300, 200);
  engine.Redraw(canvas.dc(), true, kEngineClient);
  // The colour within a pixel of (x, y): markers and sampled curves may round either way.
  const auto near = [&](int x, int y, COLORREF colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (canvas.At(x + dx, y + dy) == colour) return true;
    return false;
  };
  EXPECT_TRUE(near(80, 80, RGB(0, 120, 0)));    // shown (20, 60)
  EXPECT_TRUE(near(260, 100, RGB(0, 120, 0)));  // shown (200, 40)
  EXPECT_TRUE(near(180, 70, RGB(0, 0, 200)));   // the diagonal's middle
  EXPECT_TRUE(near(120, 70, RGB(200, 0, 0)));   // the curve at shown x 60: y 70
  // Unscaled, the stored points would sit on the left edge at the top (y 60000 far above).
  EXPECT_FALSE(near(61, 1, RGB(0, 120, 0)));
  engine.ClearPlotters();
}

TEST(Graph2DDrawer, AnAxisTransformAndAUnitTransformComposeInEitherOrder) {
  const MGraph1::Transform axis{2.0, -10.0}, unit{1e6, 0.0};
  EngineScene a, b;
  a.engine.SetXPixelTransform(axis);
  a.engine.SetXUnitTransform(unit);
  b.engine.SetXUnitTransform(unit);
  b.engine.SetXPixelTransform(axis);
  // Stored 30e-6 is shown as 30, which the axis puts (30 − 10) × 2 = 40 pixels in.
  EXPECT_NEAR(a.engine.XPixelTransform().ToPixel(30e-6, 0.0), 40.0, 1e-9);
  EXPECT_NEAR(b.engine.XPixelTransform().ToPixel(30e-6, 0.0), 40.0, 1e-9);
  // Factor 1 gives the axis's own transform back; a factor of 0 is ignored.
  a.engine.SetXUnitTransform(MGraph1::Transform{1.0, 0.0});
  EXPECT_EQ(a.engine.XPixelTransform(), axis);
  b.engine.SetXUnitFactor(0.0);
  EXPECT_EQ(b.engine.XPixelTransform(), axis);
}

// ---- Printing and destruction ---------------------------------------------------------------

TEST(Graph2DDrawer, DrawToAPrinterPageFitsTheMarginsAndDrawsTheAxesBeforeAndAfterThePlot) {
  Log log;
  EngineScene scene;
  Graph2DDrawer& engine = scene.engine;
  Ref<graph_test::RecordingScale> x(new graph_test::RecordingScale(engine.XScale(), "x", &log));
  Ref<graph_test::RecordingScale> y(new graph_test::RecordingScale(engine.YScale(), "y", &log));
  engine.SetScales(x.get(), y.get(), false, false);
  Counted<MGraph1::XYCPlotter> plotter(nullptr, &log, "plot");
  graph_test::VectorPlotData data(Series{{10}, {10}});
  plotter.SetPlotData(&data, 0, false);
  engine.AddPlotter(&plotter, false);

  gdi::PrinterSettings settings;  // 600 DPI
  HDC printer = gdi::CreatePrinterDC(settings);
  ASSERT_EQ(GetDeviceCaps(printer, LOGPIXELSY), 600);
  LONG height = 0, width = 0;
  ASSERT_EQ(x->Measure(kGraphScaleMeasureExtent, printer, 0, &height), S_OK);
  ASSERT_EQ(y->Measure(kGraphScaleMeasureExtent, printer, 0, &width), S_OK);
  engine.FitMarginsToDC(printer);
  EXPECT_EQ(engine.Margins().bottom, height);
  EXPECT_EQ(engine.Margins().left, width);
  EXPECT_GT(height, 60);  // larger than the screen's default margin at this resolution
  const RECT page{0, 0, 4000, 3000};
  engine.DrawTo(printer, printer, page);
  EXPECT_EQ(log, (Log{"x 0", "y 0", "x 65535", "y 65535", "plot", "x 0", "y 0"}));
  EXPECT_EQ(engine.PlotRect(engine.ClientRectangle()), (RECT{width, 0, 4000, 3000 - height}));
  DeleteDC(printer);
  engine.RemovePlotter(&plotter);
  engine.SetScales(nullptr, nullptr, false, false);
}

// ---- Margins fitted to the axes' text -------------------------------------------------------

// A rectangle kept clear at the lower left corner (a button over the graph) widens the fitted
// margins only as far as it reaches: the x axis starts at its right edge, the y axis ends at its
// top; a small one inside the measured margins changes nothing, and an empty one keeps nothing.
TEST(Graph2DDrawer, FittedMarginsKeepTheAxesClearOfAKeptRectangle) {
  TestSuite::TestHost host;
  HDC screen = GetDC(nullptr);
  struct Case {
    RECT keep;
    bool reaches;
  };
  LONG measuredLeft = 0, measuredBottom = 0;
  for (const Case& c : {Case{RECT{0, 0, 0, 0}, false}, Case{RECT{2, 190, 6, 198}, false},
                        Case{RECT{2, 60, 150, 198}, true}}) {
    Graph2DDrawer engine;
    engine.SetXLabel(u"EDV");
    engine.SetYLabel(u"ESP");
    engine.SetXDomain(0.0, 50.0);
    engine.SetYDomain(0.0, 5.0);
    engine.Layout(kEngineClient);
    engine.SetKeepClear(c.keep);
    engine.FitMarginsToDC(screen);
    if (c.keep.right == 0) {
      measuredLeft = engine.Margins().left;
      measuredBottom = engine.Margins().bottom;
      ASSERT_GT(measuredLeft, 6);
      ASSERT_GT(measuredBottom, 200 - 190);
      continue;
    }
    if (!c.reaches) {
      EXPECT_EQ(engine.Margins().left, measuredLeft);
      EXPECT_EQ(engine.Margins().bottom, measuredBottom);
      continue;
    }
    // The x axis lies below the plot from its left edge, the y axis left of it down to its
    // bottom edge.
    EXPECT_EQ(engine.PlotRect(engine.ClientRectangle()), (RECT{150, 0, 300, 60}));
  }
  ReleaseDC(nullptr, screen);
}

struct MarginCase {
  const char* name;
  int dpi;
  double yMinimum, yMaximum;
};

class FittedMarginsTest : public ::testing::TestWithParam<MarginCase> {};

// A paint gives the y axis the room its widest number and its title take at the DC's DPI: the
// title stands apart from the numbers, nothing reaches the window's left edge, the numbers do not
// overlap each other, and the corner below the y axis and left of the x axis stays empty.
TEST_P(FittedMarginsTest, YAxisNumbersAndTitleNeitherCutNorCrossed) {
  const MarginCase& c = GetParam();
  TestSuite::TestHost host;
  Graph2DDrawer engine;
  engine.SetXLabel(u"EDV");
  engine.SetXUnits(u"\u00B5L");
  engine.SetYLabel(u"dP/dt max");
  engine.SetYUnits(u"mmHg/s");
  engine.SetXDomain(0.0, 240.0);
  engine.SetYDomain(c.yMinimum, c.yMaximum);
  const int w = MulDiv(400, c.dpi, 96), h = MulDiv(300, c.dpi, 96);
  const RECT client{0, 0, w, h};
  engine.Layout(client);
  auto surface = std::make_shared<gdi::Surface>(w, h);
  gdi::DeviceCaps caps;
  caps.dpiX = caps.dpiY = c.dpi;
  HDC dc = gdi::CreatePreviewDC(surface, caps);
  engine.Redraw(dc, true, client);
  imagecheck::WritePicture(*surface, std::string("graph_margins_") + c.name);

  LONG width = 0;
  ASSERT_EQ(engine.YScale()->Measure(kGraphScaleMeasureExtent, dc, 0, &width), S_OK);
  EXPECT_EQ(engine.Margins().left, width);
  // Magnitudes far from 1 are written short (scientific form), not in full.
  EXPECT_LT(width, w / 4);
  const RECT plot = engine.PlotRect(client);
  const int tick = MulDiv(4, c.dpi, 96), gap = MulDiv(2, c.dpi, 96);
  const int textHeight = MulDiv(8, c.dpi, 72) + 2 * c.dpi / 96 + 1;  // with the font's leading
  auto ink = [&](int x, int y) { return surface->ColorAt(x, y) != RGB(255, 255, 255); };
  auto columnInk = [&](int x) {
    for (int y = plot.top; y < plot.bottom; ++y)
      if (ink(x, y)) return true;
    return false;
  };
  for (int x = 0; x < gap; ++x) EXPECT_FALSE(columnInk(x)) << "column " << x;
  // The title: the first run of inked columns, no wider than a line of text, then white.
  int x = 0;
  while (x < plot.left && !columnInk(x)) ++x;
  const int titleLeft = x;
  while (x < plot.left && columnInk(x)) ++x;
  EXPECT_LE(x - titleLeft, textHeight) << "the title runs into the numbers";
  const int numbersLeft = x;
  // The numbers: bands of inked rows, each no taller than a line, at least two of them.
  int bands = 0;
  bool inBand = false;
  int bandTop = 0;
  for (int y = plot.top; y <= plot.bottom; ++y) {
    bool row = false;
    for (int px = numbersLeft; y < plot.bottom && px < plot.left - tick; ++px) row = row || ink(px, y);
    if (row && !inBand) bandTop = y;
    if (!row && inBand) {
      ++bands;
      EXPECT_LE(y - bandTop, textHeight) << "numbers overlap at row " << bandTop;
    }
    inBand = row;
  }
  EXPECT_GE(bands, 2);
  for (int y = plot.bottom + 1; y < h; ++y) {
    for (int px = 0; px < plot.left - tick; ++px) {
      ASSERT_FALSE(ink(px, y)) << "corner " << px << ", " << y;
    }
  }
  DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(
    Magnitudes, FittedMarginsTest,
    ::testing::Values(MarginCase{"ordinary_96", 96, 0.0, 12000.0},
                      MarginCase{"ordinary_144", 144, 0.0, 12000.0},
                      MarginCase{"fractional_144", 144, 17200.0, 17300.5},
                      MarginCase{"tera_96", 96, 0.0, 2.4e16},
                      MarginCase{"pico_96", 96, -3e-12, 3e-12},
                      MarginCase{"pico_144", 144, 1e-12, 3e-12}),
    [](const auto& info) { return std::string(info.param.name); });

// The margins follow the DC they are painted on, not the history of earlier paints.
TEST(Graph2DDrawer, FittedMarginsFollowTheDpiBackAndForth) {
  TestSuite::TestHost host;
  Graph2DDrawer engine;
  engine.SetYLabel(u"Pressure");
  engine.SetYUnits(u"mmHg");
  engine.SetXDomain(0.0, 240.0);
  engine.SetYDomain(0.0, 12000.0);
  std::vector<int> lefts;
  for (int dpi : {96, 144, 96}) {
    auto surface = std::make_shared<gdi::Surface>(400, 300);
    gdi::DeviceCaps caps;
    caps.dpiX = caps.dpiY = dpi;
    HDC dc = gdi::CreatePreviewDC(surface, caps);
    engine.Layout(RECT{0, 0, 400, 300});
    engine.Redraw(dc, true, RECT{0, 0, 400, 300});
    lefts.push_back(engine.Margins().left);
    DeleteDC(dc);
  }
  EXPECT_GT(lefts[1], lefts[0]);
  EXPECT_EQ(lefts[2], lefts[0]);
}

TEST(Graph2DDrawer, DestructionDeletesOwnedElementsAndEveryGdiObject) {
  imagecheck::Canvas canvas(300, 200);
  int deaths = 0;
  const size_t live = gdi::LiveObjectCount();
  {
    EngineScene scene;
    auto* series = new Counted<MGraph1::XYCPlotter>(&deaths);
    series->SetPlotData(new graph_test::VectorPlotData(Series{{10, 20}, {10, 20}}), 0, true);
    scene.engine.AddPlotter(series, true);
    scene.engine.AddAnnotation(new Counted<MGraph1::BasicAnnotation>(&deaths), true);
    struct Mortal : MGraph1::QueenBox {
      explicit Mortal(int* deaths) : QueenBox(1, 5, 5), deaths_(deaths) {}
      ~Mortal() override { ++*deaths_; }
      int* deaths_;
    };
    scene.engine.Queens().Register(new Mortal(&deaths), true);
    scene.engine.Redraw(canvas.dc(), true, kEngineClient);
    EXPECT_GT(gdi::LiveObjectCount(), live);  // the bitmap
  }
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

}  // namespace
