// The tracking marker over the engine's picture: a 300 x 200 engine whose host axes show x [0, 240]
// and y [0, 140] (plot {60, 0, 300, 140}, px = x + 60, py = 140 - y); markers of half size 5 drawn
// with R2_NOT, as the views draw them.
#include "graph/annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "platform/win/user/winuser.h"
#include "point_compare.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using graph_test::EngineScene;
using graph_test::kEngineClient;
using graph_test::kEnginePlot;
using graph_test::Series;
using graph_test::XYSeries;
using Points = std::vector<POINT>;

COLORREF Inverted(COLORREF c) {
  return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

// A value source that answers one point (or nothing) and remembers what it was asked.
class PointSource : public MGraph1::PlotDataBase {
 public:
  PointSource(double x, double y) : x_(x), y_(y) {}
  bool GetHint(std::int32_t seriesId, MGraph1::HintRecord* hint, const RECT&) override {
    askedSeries = seriesId;
    asked = *hint;
    if (!answer) return false;
    hint->pointX = x_;
    hint->pointY = y_;
    hint->text = u"the point";
    hint->found = true;
    return true;
  }
  bool answer = true;
  std::int32_t askedSeries = 0;
  MGraph1::HintRecord asked;

 private:
  double x_, y_;
};

// The views' marker: R2_NOT, half size 5.
void AsInTheViews(MGraph1::BasicAnnotation& annotation) {
  annotation.SetRasterOperation(R2_NOT);
  annotation.SetHalfSize(5);
}

// The engine with one annotation, painted into a canvas of its size.
struct MarkerScene : EngineScene {
  MarkerScene() : canvas(300, 200) {
    AsInTheViews(annotation);
    engine.AddAnnotation(&annotation, false);
  }
  void Paint() {
    engine.Redraw(canvas.dc(), true, kEngineClient);
    canvas.ClearOps();
  }
  void Move(int x, int y) { moved = annotation.OnMouseMove(x, y, kEnginePlot, kEngineClient); }
  void DrawMarkers() {
    engine.DrawAnnotations(canvas.dc(), canvas.dc(), kEnginePlot, kEngineClient);
  }
  std::vector<Points> Lines() const {
    std::vector<Points> lines;
    for (const gdi::Op* op : gdi::DrawLog(canvas.ops()).Labelled("LineTo")) {
      lines.push_back(op->points);
    }
    return lines;
  }
  MGraph1::BasicAnnotation annotation;
  imagecheck::Canvas canvas;
  bool moved = false;
};

TEST(BasicAnnotation, CrossFollowsTheSeriesErasingTheOldOneUntilThePlotIsDrawnAgain) {
  MarkerScene scene;
  XYSeries series(Series{{100, 180}, {70, 30}});
  scene.engine.AddPlotter(&series.plotter, false);
  scene.annotation.SetValueSource(&series.data, 7, false);
  scene.Paint();
  const gdi::Surface plot = scene.canvas.surface();

  // Near the point (100, 70), pixel (160, 70).
  scene.Move(163, 73);
  EXPECT_TRUE(scene.moved);
  EXPECT_EQ(scene.annotation.CurrentX(), 100.0);
  EXPECT_EQ(scene.annotation.CurrentY(), 70.0);
  Qor::String hint(u"unchanged");
  EXPECT_TRUE(scene.annotation.GetHint(&hint));
  EXPECT_TRUE(hint.IsEmpty());  // the XY data gives no text
  scene.DrawMarkers();
  EXPECT_EQ(scene.Lines(), (std::vector<Points>{{{160, 65}, {160, 76}}, {{155, 70}, {166, 70}}}));
  for (int d : {-5, -1, 1, 5}) {
    EXPECT_EQ(scene.canvas.At(160, 70 + d), Inverted(plot.ColorAt(160, 70 + d))) << d;
    EXPECT_EQ(scene.canvas.At(160 + d, 70), Inverted(plot.ColorAt(160 + d, 70))) << d;
  }
  EXPECT_EQ(scene.canvas.At(160, 70), plot.ColorAt(160, 70));  // inverted twice
  EXPECT_EQ(scene.canvas.At(160, 76), plot.ColorAt(160, 76));  // line ends are not drawn
  EXPECT_TRUE(imagecheck::MatchesGolden(scene.canvas.surface(), "graph_annotation_cross"));

  // Near the point (180, 30), pixel (240, 110): the old cross is drawn again first, which erases
  // it.
  scene.canvas.ClearOps();
  scene.Move(238, 107);
  EXPECT_TRUE(scene.moved);
  scene.DrawMarkers();
  EXPECT_EQ(scene.Lines(), (std::vector<Points>{{{160, 65}, {160, 76}},
                                                {{155, 70}, {166, 70}},
                                                {{240, 105}, {240, 116}},
                                                {{235, 110}, {246, 110}}}));
  for (int y = 60; y < 80; ++y) {
    for (int x = 150; x < 170; ++x) {
      ASSERT_EQ(scene.canvas.At(x, y), plot.ColorAt(x, y)) << x << ", " << y;
    }
  }

  // The plot is drawn again, so the old cross is gone with it: only the new one is drawn.
  scene.canvas.ClearOps();
  scene.engine.Redraw(scene.canvas.dc(), true, kEngineClient);
  EXPECT_EQ(scene.Lines(),
            (std::vector<Points>{{{240, 105}, {240, 116}}, {{235, 110}, {246, 110}}}));
  EXPECT_EQ(scene.canvas.At(240, 107), Inverted(plot.ColorAt(240, 107)));
  scene.engine.RemoveAnnotation(&scene.annotation);
  scene.engine.RemovePlotter(&series.plotter);
}

struct ChevronCase {
  const char* name;
  double y;              // the point's y value, outside [0, 140]
  Points first, second;  // the chevron's two strokes at x = 100 (column 160)
  POINT inked;           // a pixel on the chevron that is white in the plot
};

class ChevronTest : public ::testing::TestWithParam<ChevronCase> {};

TEST_P(ChevronTest, PointOutsideThePlotGivesAChevronOnItsEdge) {
  const ChevronCase& c = GetParam();
  MarkerScene scene;
  PointSource source(100.0, c.y);
  scene.annotation.SetValueSource(&source, 4, false);
  scene.Paint();
  scene.Move(150, 60);
  EXPECT_TRUE(scene.moved);
  EXPECT_EQ(source.askedSeries, 4);
  EXPECT_EQ(source.asked.plotMouseX, 90);
  EXPECT_EQ(source.asked.plotMouseY, 60);
  EXPECT_DOUBLE_EQ(source.asked.mouseValueX, 90.0);
  EXPECT_DOUBLE_EQ(source.asked.mouseValueY, 80.0);
  Qor::String hint;
  EXPECT_TRUE(scene.annotation.GetHint(&hint));
  EXPECT_EQ(hint.ToStdString(), u"the point");
  scene.DrawMarkers();
  EXPECT_EQ(scene.Lines(), (std::vector<Points>{c.first, c.second}));
  EXPECT_EQ(scene.canvas.At(c.inked.x, c.inked.y), RGB(0, 0, 0));
  EXPECT_TRUE(
      imagecheck::MatchesGolden(scene.canvas.surface(), std::string("graph_annotation_") + c.name));
  scene.engine.RemoveAnnotation(&scene.annotation);
}

// Half size a = 5 at column x = 160: above, (x - a, a) -> (x, 0) -> (x + a + 1, a + 1); below
// (bottom 140), (x - a, 140 - a - 2) -> (x, 138) -> (x + a + 1, 140 - a - 3).
INSTANTIATE_TEST_SUITE_P(
    Edges, ChevronTest,
    ::testing::Values(
        ChevronCase{"above", 150.0, {{155, 5}, {160, 0}}, {{160, 0}, {166, 6}}, {157, 3}},
        ChevronCase{
            "below", -20.0, {{155, 133}, {160, 138}}, {{160, 138}, {166, 132}}, {157, 135}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BasicAnnotation, SourceThatFindsNothingClearsTheHintAndDrawsNothing) {
  MarkerScene scene;
  PointSource source(100.0, 70.0);
  scene.annotation.SetValueSource(&source, 4, false);
  scene.Paint();
  scene.Move(160, 70);
  ASSERT_TRUE(scene.moved);
  source.answer = false;
  scene.Move(200, 20);
  EXPECT_FALSE(scene.moved);
  Qor::String hint(u"unchanged");
  EXPECT_FALSE(scene.annotation.GetHint(&hint));
  EXPECT_EQ(hint.ToStdString(), u"unchanged");
  scene.canvas.ClearOps();
  scene.DrawMarkers();
  EXPECT_TRUE(scene.Lines().empty());

  // A point whose value is not a number is nothing found either.
  PointSource nan(std::nan(""), 70.0);
  scene.annotation.SetValueSource(&nan, 4, false);
  scene.Move(160, 70);
  EXPECT_FALSE(scene.moved);
  scene.engine.RemoveAnnotation(&scene.annotation);
}

TEST(BasicAnnotation, DefaultsPositionsAndOwnedSource) {
  int deaths = 0;
  struct CountedSource : PointSource {
    explicit CountedSource(int* deaths) : PointSource(1, 2), deaths_(deaths) {}
    ~CountedSource() override { ++*deaths_; }
    int* deaths_;
  };
  {
    MGraph1::BasicAnnotation annotation;
    EXPECT_EQ(annotation.RasterOperation(), R2_COPYPEN);
    EXPECT_EQ(annotation.HalfSize(), 3);
    EXPECT_EQ(annotation.Mode(), 1);
    EXPECT_EQ(annotation.CurrentX(), -DBL_MAX);
    EXPECT_FALSE(annotation.CanDrawLocally());
    annotation.SetRasterOperation(R2_NOT);
    EXPECT_TRUE(annotation.CanDrawLocally());
    EXPECT_FALSE(annotation.OnClick(kEnginePlot, 0, POINT{1, 1}, POINT{1, 1}));
    // Without pixel transforms a mouse move changes nothing.
    EXPECT_FALSE(annotation.OnMouseMove(100, 50, kEnginePlot, kEngineClient));

    auto* source = new CountedSource(&deaths);
    source->answer = false;
    annotation.SetValueSource(source, 2, true);
    // SetPosition takes the values and asks the source about them, whatever it answers.
    EXPECT_TRUE(annotation.SetPosition(12.5, -3.0, kEnginePlot));
    EXPECT_EQ(annotation.CurrentX(), 12.5);
    EXPECT_DOUBLE_EQ(source->asked.mouseValueY, -3.0);
    EXPECT_FALSE(annotation.HasValue());
    annotation.SetValueSource(source, 3, true);  // the same source stays
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

class Clicked : public MGraph1::ClickAnnotation {
 public:
  bool OnSeriesClick(std::int32_t seriesId, const RECT& plot, UINT keys, POINT down,
                     POINT up) override {
    log.push_back(std::to_string(seriesId) + " " + std::to_string(plot.left) + " " +
                  std::to_string(keys) + " " + std::to_string(down.x) + " " + std::to_string(up.y));
    return take;
  }
  std::vector<std::string> log;
  bool take = true;
};

TEST(ClickAnnotation, PassesTheClickWithItsSeriesId) {
  Clicked annotation;
  PointSource source(0, 0);
  annotation.SetValueSource(&source, 12, false);
  EXPECT_TRUE(annotation.OnClick(kEnginePlot, MK_LBUTTON, POINT{70, 5}, POINT{71, 6}));
  annotation.take = false;
  EXPECT_FALSE(annotation.OnClick(kEnginePlot, 0, POINT{80, 5}, POINT{80, 9}));
  EXPECT_EQ(annotation.log, (std::vector<std::string>{"12 60 1 70 6", "12 60 0 80 9"}));
}

}  // namespace
