// The graph window: layout with its insets, painting through the back buffer, mouse input
// through the window system's input path, the context menu and the window's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "engine_scene.h"
#include "graph/axis_width.h"
#include "graph/graph_window.h"
#include "graph/queen.h"
#include "testsuite/imagecheck/golden.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"

namespace {

using graph_test::Series;
using graph_test::XYSeries;

class Frame : public owl::TWindow {
 public:
  Frame() : TWindow(nullptr, u"frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 300;
  }
};

// A graph window of the given size at the frame's top-left corner; x [0, 240], y [0, 140]. Its
// margins stay the engine's 60 pixels (paints do not fit them to the axes' text), so that places
// in the plot are known by hand.
struct WindowScene {
  explicit WindowScene(int width = 310, int height = 210) {
    sw::ResetDesktop();
    frame = std::make_unique<Frame>();
    graph = new MGraph1::Graph2DWindow(frame.get());
    graph->Engine().SetFitMargins(false);
    graph->Attr.W = width;
    graph->Attr.H = height;
    graph->Attr.Id = 12;
    EXPECT_TRUE(frame->Create());
    engine().SetXDomain(0.0, 240.0);
    engine().SetYDomain(0.0, 140.0);
    sw::PumpUntilIdle();
  }
  ~WindowScene() {
    frame.reset();
    sw::ResetDesktop();
  }
  MGraph1::Graph2DDrawer& engine() { return graph->Engine(); }
  HWND hwnd() const { return graph->HWindow; }

  TestSuite::TestHost host;
  std::unique_ptr<Frame> frame;
  MGraph1::Graph2DWindow* graph = nullptr;  // owned by the frame
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GraphWindow, LaysOutInsideItsInsetsAndPaintsThroughOneBackBuffer) {
  WindowScene scene(210, 110);
  EXPECT_TRUE(SameRect(scene.engine().ClientRectangle(), RECT{5, 5, 205, 105}));
  EXPECT_TRUE(SameRect(scene.engine().PlotRect(scene.engine().ClientRectangle()),
                       RECT{65, 5, 205, 45}));
  SendMessageW(scene.hwnd(), WM_SIZE, 0, MAKELPARAM(0, 50));
  SendMessageW(scene.hwnd(), WM_SIZE, 0, MAKELPARAM(80, 0));
  EXPECT_TRUE(SameRect(scene.engine().ClientRectangle(), RECT{5, 5, 205, 105}));
  const int before = scene.graph->BackBufferCreations();
  EXPECT_GE(before, 1);
  for (int i = 0; i < 2; ++i) {
    InvalidateRect(scene.hwnd(), nullptr, FALSE);
    sw::PumpUntilIdle();
  }
  EXPECT_EQ(scene.graph->BackBufferCreations(), before);
  EXPECT_EQ(SendMessageW(scene.hwnd(), WM_ERASEBKGND, 0, 0), 1);
}

// Logs hint messages, leave messages and cursor drag ends.
class InputLog : public MessSys::MessageReceiver {
 public:
  bool Receive(const MessSys::Message& message) override {
    if (const auto* m = dynamic_cast<const MGraph1::MouseTrackHintMsg*>(&message)) {
      hints.push_back(*m->hints);
      hintWindowId = m->windowId;
    }
    if (dynamic_cast<const MGraph1::MouseLeaveMsg*>(&message)) ++leaves;
    if (dynamic_cast<const MGraph1::MessageQueenControllerTrackEnd*>(&message)) ++trackEnds;
    return true;
  }
  std::vector<MGraph1::HintList> hints;
  std::int32_t hintWindowId = -1;
  int leaves = 0;
  int trackEnds = 0;
};

TEST(GraphWindow, MovesSendHintsOfTheNearestPointAndLeavingIsReported) {
  WindowScene scene;
  XYSeries series(Series{{40, 200}, {70, 30}});
  scene.engine().AddPlotter(&series.plotter, false);
  MGraph1::BasicAnnotation annotation;
  annotation.SetValueSource(&series.data, 7, false);
  scene.engine().AddAnnotation(&annotation, false);
  InputLog log;
  scene.engine().AddMouseReceiver(&log);
  InvalidateRect(scene.hwnd(), nullptr, FALSE);
  sw::PumpUntilIdle();  // the painted series answers hover look-ups
  // The point (40, 70) is at pixel (65 + 40, 5 + 140 − 70) = (105, 75).
  ui::MouseMove(scene.hwnd(), {107, 77});
  ASSERT_EQ(log.hints.size(), 1u);
  EXPECT_EQ(log.hintWindowId, 12);
  EXPECT_DOUBLE_EQ(annotation.CurrentX(), 40.0);
  EXPECT_DOUBLE_EQ(annotation.CurrentY(), 70.0);
  EXPECT_TRUE(scene.graph->MouseTracked());
  ui::MouseMove(scene.frame->HWindow, {360, 260});  // outside the graph window
  EXPECT_EQ(log.leaves, 1);
  EXPECT_FALSE(scene.graph->MouseTracked());
  scene.engine().RemoveMouseReceiver(&log);
  scene.engine().ClearAnnotations();
  scene.engine().ClearPlotters();
}

TEST(GraphWindow, DragsAVerticalCursorWithCaptureAndShapeFeedback) {
  WindowScene scene;
  MGraph1::QueenLineV cursor(1, 100.0, 0.0);  // at pixel x 165
  scene.engine().AddQueen(&cursor, false);
  scene.engine().SetCursorFeedback(true);
  InputLog log;
  scene.engine().AddCursorReceiver(&log);
  ui::MouseMove(scene.hwnd(), {200, 60});
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  ui::MouseMove(scene.hwnd(), {167, 60});
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
  ui::MouseDown(scene.hwnd(), {165, 60});
  EXPECT_EQ(GetCapture(), scene.hwnd());
  ui::MouseMove(scene.hwnd(), {185, 60});
  EXPECT_DOUBLE_EQ(cursor.Current().x, 120.0);
  ui::MouseMove(scene.hwnd(), {390, 60});  // clamped to plot right − 1 = 304
  EXPECT_DOUBLE_EQ(cursor.Current().x, 239.0);
  ui::MouseUp(scene.hwnd(), {390, 60});
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_DOUBLE_EQ(cursor.Committed().x, 239.0);
  EXPECT_EQ(log.trackEnds, 1);
  scene.engine().RemoveCursorReceiver(&log);
  scene.engine().RemoveQueen(&cursor);
}

// A menu item receiver: hides item B, logs chosen items.
class MenuReceiver : public MessSys::MessageReceiver {
 public:
  bool Receive(const MessSys::Message& message) override {
    if (const auto* pre = dynamic_cast<const MGraph1::PreDisplayMenuMessage*>(&message)) {
      if (pre->itemId == 2) pre->state->visible = false;
    }
    if (const auto* chosen = dynamic_cast<const MGraph1::OnMenuItemMessage*>(&message)) {
      picked.push_back(chosen->itemId);
    }
    return true;
  }
  std::vector<std::int32_t> picked;
};

TEST(GraphWindow, ContextMenuShowsVisibleItemsWithStableCommandIds) {
  WindowScene scene;
  MenuReceiver a, b, c;
  auto item = [](std::int32_t id, MessSys::MessageReceiver* r, const char16_t* text) {
    MGraph1::GraphMenu::Item i;
    i.id = id;
    i.receiver = r;
    i.state.text = Qor::String(text);
    return i;
  };
  scene.graph->Menu().Add(item(1, &a, u"A"));
  scene.graph->Menu().Add(item(0, nullptr, u""));
  scene.graph->Menu().Add(item(2, &b, u"B"));
  auto checked = item(3, &c, u"C");
  checked.state.checked = true;
  checked.state.enabled = false;
  scene.graph->Menu().Add(checked);

  ui::RightClick(scene.hwnd(), {100, 100});  // disabled: no menu
  EXPECT_TRUE(sw::test::PopupMenuLog().empty());

  scene.graph->EnableMenu(true);
  sw::clock::Advance(1000);  // no double click
  sw::test::AnswerPopupMenu(103);
  ui::RightClick(scene.hwnd(), {100, 100});
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 1u);
  const auto& items = sw::test::PopupMenuLog()[0].items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, 100u);
  EXPECT_EQ(items[0].text, u"A");
  EXPECT_NE(items[1].flags & MF_SEPARATOR, 0u);
  EXPECT_EQ(items[2].id, 103u);
  EXPECT_EQ(items[2].flags & (MF_CHECKED | MF_GRAYED), static_cast<UINT>(MF_CHECKED | MF_GRAYED));
  EXPECT_EQ(c.picked, (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(a.picked.empty());

  sw::clock::Advance(1000);
  sw::test::AnswerPopupMenu(0);  // dismissed
  ui::RightClick(scene.hwnd(), {100, 100});
  EXPECT_EQ(c.picked.size(), 1u);
  EXPECT_TRUE(a.picked.empty() && b.picked.empty());
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

TEST(GraphWindow, PictureShowsAxesGridSeriesAnnotationAndCursor) {
  WindowScene scene(210, 110);
  scene.engine().SetXDomain(0.0, 140.0);
  scene.engine().SetYDomain(0.0, 40.0);
  Series points{{20, 60, 100}, {10, 30, 20}};
  points.flags = MGraph1::kSeriesJoin;
  XYSeries series(points);
  scene.engine().AddPlotter(&series.plotter, false);
  InvalidateRect(scene.hwnd(), nullptr, FALSE);
  sw::PumpUntilIdle();  // the drawn series answers the annotation's look-up
  MGraph1::BasicAnnotation annotation;
  annotation.SetValueSource(&series.data, 7, false);
  scene.engine().AddAnnotation(&annotation, false);
  ui::MouseMove(scene.hwnd(), {127, 17});  // the marker goes to the nearest point, (60, 30)
  MGraph1::QueenLineV cursor(1, 120.0, 0.0);
  cursor.SetColour(RGB(0, 128, 0));
  scene.engine().AddQueen(&cursor, false);
  InvalidateRect(scene.hwnd(), nullptr, FALSE);
  const gdi::Surface picture = sw::RenderWindow(scene.hwnd());
  // Plot {65, 5, 205, 45}: 140 x 40 px for x [0, 140], y [0, 40], so the point (60, 30) is at
  // pixel (125, 15) and the cursor at x = 185.
  EXPECT_EQ(picture.ColorAt(105, 25), RGB(255, 0, 0));  // (40, 20) on the first segment
  EXPECT_EQ(picture.ColorAt(125, 15), RGB(0, 0, 0));    // the marker's cross on the peak
  EXPECT_EQ(picture.ColorAt(125, 12), RGB(0, 0, 0));
  EXPECT_EQ(picture.ColorAt(185, 30), RGB(0, 128, 0));
  EXPECT_TRUE(imagecheck::MatchesGolden(picture, "graph_window_scene"));
  scene.engine().RemoveQueen(&cursor);
  scene.engine().ClearAnnotations();
  scene.engine().ClearPlotters();
}

// The y axis' title, numbers and frame at 96 and 144 DPI with wide numbers: the title's columns
// and the numbers' columns are apart, nothing touches the window's left or top edge (a minus sign
// or the top number cut off there), and the numbers end left of the plot.
TEST(GraphWindow, AxisTitleClearOfWholeTickNumbersAtTwoDpis) {
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    WindowScene scene(320, 240);
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    scene.engine().SetYLabel(Qor::String(u"Pressure"));
    scene.engine().SetYUnits(Qor::String(u"mmHg"));
    scene.engine().SetXDomain(-2000.0, 2000.0);
    scene.engine().SetYDomain(-1000000.0, 1000000.0);  // numbers at both ends
    InvalidateRect(scene.hwnd(), nullptr, FALSE);
    sw::PumpUntilIdle();
    const gdi::Surface picture = sw::RenderWindow(scene.hwnd());
    imagecheck::WritePicture(picture, "graph_axis_titles_" + std::to_string(dpi));
    const RECT client = scene.engine().ClientRectangle();  // in the window's pixels
    const RECT plot = scene.engine().PlotRect(client);
    const COLORREF white = RGB(255, 255, 255);
    // Ink per column of the y axis' area left of the ticks, over the plot's height.
    std::vector<bool> inked;
    for (int x = client.left; x < plot.left - 1; ++x) {
      bool any = false;
      for (int y = client.top; y < plot.bottom; ++y) any = any || picture.ColorAt(x, y) != white;
      inked.push_back(any);
    }
    // Runs of inked columns: the rotated title, then the numbers (and the tick marks).
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < static_cast<int>(inked.size()); ++x) {
      if (!inked[x]) continue;
      if (runs.empty() || runs.back().second != x - 1) runs.push_back({x, x});
      runs.back().second = x;
    }
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GT(runs.front().first, 0);                   // the title starts inside the window
    EXPECT_LT(runs.front().second + 1, runs[1].first);  // a blank column between title and numbers
    // The top number is whole: nothing is cut at the drawing's top edge (left of the tick marks).
    const int ticks = static_cast<int>(10 * dpi / 96);
    for (int x = client.left; x < plot.left - ticks; ++x)
      EXPECT_EQ(picture.ColorAt(x, client.top), white) << x;
    // The last x number, on the plot's right end, ends before the drawing's right edge.
    for (int y = plot.bottom + 1; y < client.bottom; ++y)
      EXPECT_EQ(picture.ColorAt(client.right - 1, y), white) << y;
  }
}

}  // namespace

namespace {

// Logs the drag messages a drag-scaling control sends.
class DragLog : public MessSys::MessageReceiver {
 public:
  bool Receive(const MessSys::Message& message) override {
    if (dynamic_cast<const MGraph1::MsgBeginDrag*>(&message)) {
      names.push_back("begin");
    } else if (dynamic_cast<const MGraph1::MsgEndDrag*>(&message)) {
      names.push_back("end");
    } else if (dynamic_cast<const MGraph1::MsgScalingChanged*>(&message)) {
      if (names.empty() || names.back() != "scaling") names.push_back("scaling");
    } else if (const auto* a = dynamic_cast<const MGraph1::MsgAutoScale*>(&message)) {
      names.push_back("auto " + std::to_string(a->axisId));
    }
    return true;
  }
  std::vector<std::string> names;
};

// The x axis control sits on {65, 145, 305, 205}, the y axis control on {5, 5, 65, 145}.
struct DragScene : WindowScene {
  DragScene() {
    log = std::make_unique<DragLog>();
    graph->XDragScale()->AddReceiver(log.get());
    graph->YDragScale()->AddReceiver(log.get());
  }
  ~DragScene() {
    graph->XDragScale()->RemoveReceiver(log.get());
    graph->YDragScale()->RemoveReceiver(log.get());
  }
  HWND XControl() const { return graph->XDragScale()->HWindow; }
  HWND YControl() const { return graph->YDragScale()->HWindow; }
  std::unique_ptr<DragLog> log;
};

TEST(GraphDragScale, TheWindowsAxesAreItsControlsPlacedOnTheAxisRectangles) {
  DragScene scene;
  ASSERT_NE(scene.XControl(), nullptr);
  ASSERT_NE(scene.YControl(), nullptr);
  EXPECT_TRUE(scene.graph->XDragScale()->Registered());
  EXPECT_EQ(scene.engine().XScale(), scene.graph->XDragScale()->GetScale());
  EXPECT_TRUE(scene.engine().XDriven() && scene.engine().YDriven());
  RECT r{};
  GetWindowRect(scene.XControl(), &r);
  EXPECT_TRUE(SameRect(r, RECT{65, 145, 305, 205}));
  double minimum = 0, maximum = 0;
  scene.engine().GetXDomain(&minimum, &maximum);
  EXPECT_EQ(minimum, 0.0);
  EXPECT_EQ(maximum, 240.0);
}

TEST(GraphDragScale, LeftDragOfTheXAxisPansTheSeries) {
  DragScene scene;
  Series points{{40, 40}, {20, 120}};
  points.flags = MGraph1::kSeriesJoin;
  XYSeries series(points);  // a vertical line at x 40: pixel 105
  scene.engine().AddPlotter(&series.plotter, false);
  InvalidateRect(scene.hwnd(), nullptr, FALSE);
  sw::PumpUntilIdle();
  EXPECT_EQ(sw::RenderWindow(scene.hwnd()).ColorAt(105, 60), RGB(255, 0, 0));

  ui::MouseDown(scene.XControl(), {100, 20});
  EXPECT_EQ(scene.engine().XDragCount(), 1);
  EXPECT_NE(scene.engine().FrozenX(), nullptr);
  ui::MouseMove(scene.XControl(), {110, 20});
  ui::MouseUp(scene.XControl(), {120, 20});
  EXPECT_EQ(scene.engine().XDragCount(), 0);
  EXPECT_EQ(scene.graph->XDrags(), 0u);
  EXPECT_EQ(scene.log->names, (std::vector<std::string>{"begin", "scaling", "end"}));
  double minimum = 0, maximum = 0;
  scene.engine().GetXDomain(&minimum, &maximum);
  EXPECT_DOUBLE_EQ(minimum, -20.0);
  EXPECT_DOUBLE_EQ(maximum, 220.0);
  const gdi::Surface after = sw::RenderWindow(scene.hwnd());
  EXPECT_EQ(after.ColorAt(125, 60), RGB(255, 0, 0));
  EXPECT_NE(after.ColorAt(105, 60), RGB(255, 0, 0));
  imagecheck::WritePicture(after, "graph_window_x_panned");
  scene.engine().ClearPlotters();
}

TEST(GraphDragScale, ShiftDragZoomsAboutThePressPointAndDoubleClickAutoScales) {
  DragScene scene;
  scene.engine().SetYRange(10.0, 90.0);
  ui::SetModifiers(true, false);
  // The press at control x 60 is the value 60; +100 px halves the width about it.
  ui::MouseDown(scene.XControl(), {60, 20});
  ui::MouseMove(scene.XControl(), {160, 20});
  ui::MouseUp(scene.XControl(), {160, 20});
  ui::SetModifiers(false, false);
  double minimum = 0, maximum = 0;
  scene.engine().GetXDomain(&minimum, &maximum);
  EXPECT_DOUBLE_EQ(minimum, 30.0);
  EXPECT_DOUBLE_EQ(maximum, 150.0);

  sw::clock::Advance(1000);
  ui::DoubleClick(scene.YControl(), {30, 70});
  scene.engine().GetYDomain(&minimum, &maximum);
  EXPECT_DOUBLE_EQ(minimum, 10.0);
  EXPECT_DOUBLE_EQ(maximum, 90.0);
  EXPECT_NE(std::find(scene.log->names.begin(), scene.log->names.end(), "auto 101"),
            scene.log->names.end());
}

// The interval an axis shows, by hand: finite, at most the largest double wide, at least one
// spacing of the doubles at its ends per pixel (2^-51 at 3.5, 2^971 at the largest double, the
// smallest normal double about 0); a showable interval is kept, and so is each result.
TEST(AxisWidth, IntervalsAreKeptFiniteAndWideEnoughForThePixels) {
  using MGraph1::ShowableAxisInterval;
  const double inf = INFINITY;
  const double v = -3.5070335455467365;
  struct Case {
    const char* name;
    double a, b;
    double lo, hi;  // expected; NaN: only checked for the properties below
  };
  const double nan = NAN;
  const Case cases[] = {
      {"Showable", 0.0, 240.0, 0.0, 240.0},
      {"Reversed", 10.0, 2.0, 10.0, 2.0},
      {"WideButFinite", 1e300, 1.7e308, 1e300, 1.7e308},
      {"Collapsed", v, v, v - 120 * std::ldexp(1.0, -51), v + 120 * std::ldexp(1.0, -51)},
      {"ZeroAtZero", 0.0, 0.0, -120 * DBL_MIN, 120 * DBL_MIN},
      {"InfiniteEnd", 3.2e307, inf, 3.2e307, DBL_MAX},
      {"LargestDouble", DBL_MAX, DBL_MAX, DBL_MAX - 240 * std::ldexp(1.0, 971), DBL_MAX},
      {"LowestDouble", -DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX + 240 * std::ldexp(1.0, 971)},
      {"WiderThanTheLargest", -1.7e308, 1.7e308, -DBL_MAX / 2, DBL_MAX / 2},
      {"BothInfinite", -inf, inf, -DBL_MAX / 2, DBL_MAX / 2},
      {"OneStepApart", 1.0, std::nextafter(1.0, 2.0), nan, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MGraph1::AxisInterval r = ShowableAxisInterval(c.a, c.b, 240);
    if (!std::isnan(c.lo)) {
      EXPECT_NEAR(r.minimum, c.lo, std::fabs(c.lo) * 1e-15 + std::ldexp(1.0, -51));
      EXPECT_NEAR(r.maximum, c.hi, std::fabs(c.hi) * 1e-15 + std::ldexp(1.0, -51));
    }
    const double lo = std::min(r.minimum, r.maximum), hi = std::max(r.minimum, r.maximum);
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi) && std::isfinite(hi - lo));
    EXPECT_GE(hi - lo, MGraph1::SmallestAxisWidth(lo, hi, 240));
    EXPECT_LE(lo, std::max(std::min(c.a, c.b), -DBL_MAX / 2));
    const MGraph1::AxisInterval again = ShowableAxisInterval(r.minimum, r.maximum, 240);
    EXPECT_EQ(again.minimum, r.minimum);
    EXPECT_EQ(again.maximum, r.maximum);
  }
  const MGraph1::AxisInterval unknown = ShowableAxisInterval(NAN, 1.0, 240);
  EXPECT_TRUE(std::isnan(unknown.minimum));
  EXPECT_EQ(unknown.maximum, 1.0);
}

// Shift-drags zooming in on the x axis stop at the smallest width the doubles resolve and never
// collapse the domain to one value; zooming out and panning then still move it. Zooming out from
// the far end of the doubles keeps the domain finite, and panning and zooming in work from there.
TEST(GraphDragScale, ZoomStopsWhereTheDoublesStopAndZoomingOutOrPanningAlwaysMoves) {
  DragScene scene;
  double minimum = 0, maximum = 0;
  auto domain = [&]() {
    scene.engine().GetXDomain(&minimum, &maximum);
    return maximum - minimum;
  };
  // A drag of the x control from x to x + dx, zooming with shift.
  auto drag = [&](int x, int dx, bool zoom) {
    ui::SetModifiers(zoom, false);
    ui::MouseDown(scene.XControl(), {x, 20});
    ui::MouseMove(scene.XControl(), {x + dx, 20});
    ui::MouseUp(scene.XControl(), {x + dx, 20});
    ui::SetModifiers(false, false);
    sw::clock::Advance(1000);  // no double-click
  };
  auto showable = [&]() {
    const double width = domain();
    return std::isfinite(minimum) && std::isfinite(maximum) && std::isfinite(width) &&
           width >= MGraph1::SmallestAxisWidth(minimum, maximum, 240);
  };
  // Each drag zooms in 2^4 times about the value at x 100 (about 100); 20 of them would be 2^80.
  double before = domain();
  for (int i = 0; i < 20; ++i) {
    drag(100, 400, true);
    ASSERT_TRUE(showable()) << "drag " << i << ": [" << minimum << ", " << maximum << "]";
    ASSERT_LE(domain(), before);
    before = domain();
  }
  EXPECT_LT(minimum, 100.0);
  EXPECT_GT(maximum, 99.0);
  EXPECT_LE(domain(), 2 * MGraph1::SmallestAxisWidth(minimum, maximum, 240));
  // Zooming out 2^2 times widens it, and a pan moves it.
  const double narrowest = domain();
  drag(200, -200, true);
  EXPECT_GT(domain(), 3 * narrowest);
  const double left = minimum;
  drag(100, 120, false);
  domain();
  EXPECT_LT(minimum, left);
  ASSERT_TRUE(showable());

  // From [1e300, 1.7e308] each zoom out stays finite; zooming in and a pan still move it.
  scene.engine().SetXDomain(1e300, 1.7e308);
  domain();
  ASSERT_EQ(minimum, 1e300);
  for (int i = 0; i < 6; ++i) {
    drag(120, -200, true);
    ASSERT_TRUE(showable()) << "drag " << i << ": [" << minimum << ", " << maximum << "]";
  }
  const double widest = domain();
  drag(120, 100, true);
  EXPECT_LT(domain(), widest);
  const double low = minimum;
  drag(100, -50, false);
  domain();
  EXPECT_GT(minimum, low);
  EXPECT_TRUE(showable());
}

TEST(GraphDragScale, EndWithoutBeginKeepsTheCountsAndTakesTheRange) {
  DragScene scene;
  EXPECT_TRUE(scene.graph->Receive(MGraph1::MsgEndDrag(MGraph1::kXAxisId)));
  EXPECT_EQ(scene.engine().XDragCount(), 0);
  EXPECT_EQ(scene.graph->XDrags(), 0u);
  EXPECT_FALSE(scene.graph->Receive(MGraph1::MsgEndDrag(7)));
}

TEST(GraphDragScale, RangesOfTheBaseAndOfAControl) {
  MGraph1::GraphDragScale base;
  double minimum = -1, maximum = -1;
  base.GetRange(&minimum, &maximum);
  EXPECT_EQ(minimum, 0.0);
  EXPECT_EQ(maximum, 1.0);
  EXPECT_FALSE(base.DrivesRange());
  EXPECT_EQ(base.GetScale(), nullptr);

  DragScene scene;
  const GraphScaleRange range{10.0, 2.0};  // {maximum, minimum}
  scene.graph->XDragScale()->GetScale()->SetRange(&range);
  scene.graph->XDragScale()->GetRange(&minimum, &maximum);
  EXPECT_EQ(minimum, 2.0);
  EXPECT_EQ(maximum, 10.0);
}

}  // namespace
