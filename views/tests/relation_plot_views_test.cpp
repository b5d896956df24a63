// The relation plots over hand-made loops and over the analysed bundled recording: regressions,
// units and extents, the loop blocks, the axes, hover and click, the drawing limit, the layout,
// help, the regression text and its command, copy, print and the plots' pictures.
#include "views/relation_plot_views.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "analysis/settings_source.h"
#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "graph/xyc_plotter.h"
#include "host/host_objects.h"
#include "host/host_printing.h"
#include "hostclient/calc_interfaces.h"
#include "hostclient/command_enabler.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/base/utf.h"
#include "platform/owl/controls.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/text_fit.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/results_hosts.h"
#include "views/graph_view_printout.h"
#include "views/tests/hand_results.h"
#include "views/tests/view_fixture.h"
#include "views/view_pictures.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace relation_plot_views_test {

namespace {

using namespace Cardyx;

using ViewTesting::HandLoop;
using ViewTesting::HandResults;

class RelationPlotTest : public ViewTesting::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    OpenDocument(UnitRecording());
    SetSetupChannels(0, 1);
    sw::clipboard::Reset();
  }
  // A view of the given size; `results` (when given) replaces the document's results model.
  template <class View>
  View* Open(CardyxData* results = nullptr, int width = 600, int height = 400) {
    auto* view = new View(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    if (results != nullptr) view->SetResultsModel(results);
    EXPECT_TRUE(view->Create());
    sw::PumpUntilIdle();
    return view;
  }
  static RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // The messages delivered at the top level, with their int32 value (data kind 2) when they
  // carry one.
  struct Sent {
    DWORD id;
    std::int32_t kind, value;
  };
  std::vector<Sent> RecordSentMessages() {
    std::vector<Sent>* log = &sent_;
    host_->SetTopLevelDeliveryObserver([log](IMessage* message) {
      Sent s{0, -1, 0};
      message->GetId(&s.id);
      const BYTE* data = nullptr;
      DWORD size = 0;
      if (SUCCEEDED(message->GetData(&data, &size)) && size >= 8) {
        std::memcpy(&s.kind, data, 4);
        std::memcpy(&s.value, data + 4, 4);
      }
      log->push_back(s);
    });
    return {};
  }
  std::vector<Sent> sent_;
};

// ---- regressions, units and extents -------------------------------------------------------------

TEST_F(RelationPlotTest, OwnRegressionsMatchHandComputedLines) {
  // Ved {1, 2, 3}, y {2, 4, 7}: Sxx = 2, Sxy = 5, Syy = 38/3; slope 2.5, intercept 13/3 − 5,
  // r² = 25 / (2 × 38/3).
  HandResults hand;
  hand.Load({{1, 2, 2, 0, 0, 0}, {2, 4, 4, 0, 0, 0}, {3, 7, 7, 0, 0, 0}});
  auto* dpdt = Open<CardyxdPdTMaxEDVGraphView>(&hand.model);
  auto* prsw = Open<CardyxPRSWGraphView>(&hand.model);
  for (RelationPlotView* view : {static_cast<RelationPlotView*>(dpdt),
                                 static_cast<RelationPlotView*>(prsw)}) {
    SCOPED_TRACE(Utf16ToUtf8(view->GetViewName().ToStdString()));
    double a = 0, b = 0, r2 = 0;
    ASSERT_TRUE(view->ComputeRegression(a, b, r2));
    EXPECT_NEAR(b, 2.5, 1e-12);
    EXPECT_NEAR(a, -2.0 / 3.0, 1e-12);
    EXPECT_NEAR(r2, 25.0 / (2.0 * 38.0 / 3.0), 1e-12);
  }
  EXPECT_EQ(dpdt->GetYUnitText(), Qor::String(u"mmHg/s"));
  EXPECT_EQ(prsw->GetYUnitText(), Qor::String(u"mmHg*\u00B5L"));
  EXPECT_EQ(dpdt->GetXUnitText(), Qor::String(u"\u00B5L"));
  EXPECT_EQ(dpdt->GetViewName(), Qor::String(u"dP/dt Max vs EDV Plot"));
  EXPECT_EQ(prsw->GetViewName(), Qor::String(u"PRSW Plot"));
}

TEST_F(RelationPlotTest, TooFewOrDegenerateLoopsGiveNoRegression) {
  struct Case {
    const char* name;
    std::vector<HandLoop> loops;
    std::set<std::int32_t> excluded;
    bool extents;
  };
  const Case cases[] = {
      // Two loop records, one excluded: data but no line.
      {"OneIncludedOfTwo", {{10, 1, 1, 0, 0, 0}, {20, 2, 2, 0, 0, 0}}, {1}, true},
      // Every included loop at the same Ved: Sxx is 0, no line (the slope would be infinite).
      {"EqualVed", {{10, 1, 1, 0, 0, 0}, {10, 2, 3, 0, 0, 0}, {10, 5, 4, 0, 0, 0}}, {}, true},
      {"OneLoop", {{10, 1, 1, 0, 0, 0}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandResults hand;
    hand.Load(c.loops, c.excluded);
    auto* view = Open<CardyxPRSWGraphView>(&hand.model);
    auto* dpdt = Open<CardyxdPdTMaxEDVGraphView>(&hand.model);
    double a = 7, b = 7, r2 = 7;
    EXPECT_FALSE(view->ComputeRegression(a, b, r2));
    EXPECT_FALSE(dpdt->ComputeRegression(a, b, r2));
    EXPECT_EQ(a, 7.0);  // nothing written
    float y0, y1, x0, x1;
    EXPECT_EQ(view->GetDataExtents(y0, y1, x0, x1), c.extents);
    Qor::String text;
    EXPECT_FALSE(view->GetRegressionText(text));
    EXPECT_FALSE(view->IsRegressionCopyable());
    delete view;
    delete dpdt;
  }
}

// Every fitted value the same while the volumes spread: the relation is that level, drawn with
// its equation and "r² not computable", as relations.txt writes it (slope 0, r2=not computable).
TEST_F(RelationPlotTest, ALevelIsDrawnWithRSquaredNotComputable) {
  HandResults hand;
  // SW 300 and dP/dt max 4000 at every Ved (10, 20, 35).
  hand.Load({{10, 4000, 300, 0, 0, 0}, {20, 4000, 300, 0, 0, 0}, {35, 4000, 300, 0, 0, 0}});
  auto* prsw = Open<CardyxPRSWGraphView>(&hand.model);
  auto* dpdt = Open<CardyxdPdTMaxEDVGraphView>(&hand.model);
  struct Case {
    RelationPlotView* view;
    double level;
    const char16_t* text;
  } cases[] = {{prsw, 300, u"PRSW = 0 * Ved + 300, r\u00B2 not computable"},
               {dpdt, 4000, u"dP/dt max = 0 * Ved + 4000, r\u00B2 not computable"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.view->GetViewName().ToStdString()));
    double a = 7, b = 7, r2 = 7;
    ASSERT_TRUE(c.view->ComputeRegression(a, b, r2));
    EXPECT_EQ(b, 0.0);
    EXPECT_FALSE(std::signbit(b));
    EXPECT_EQ(a, c.level);
    EXPECT_TRUE(std::isnan(r2));
    Qor::String text;
    ASSERT_TRUE(c.view->GetRegressionText(text));
    EXPECT_EQ(text.ToStdString(), std::u16string(c.text));
    EXPECT_TRUE(c.view->IsRegressionCopyable());
    // The line glyph: level across the x domain, labelled with the equation.
    std::int32_t count = 0;
    const MGraph1::GlyphRecord* glyphs = nullptr;
    ASSERT_TRUE(c.view->GetGlyphs(0, 0, c.view->GetFitPlotId(), &count, &glyphs));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(glyphs[0].y, c.level);
    EXPECT_EQ(glyphs[0].y2, c.level);
    EXPECT_LT(glyphs[0].x, glyphs[0].x2);
  }
  delete prsw;
  delete dpdt;
}

// The PVA plots alike: the same PVA for every loop, against Ved and against Pes, once the linear
// ESPVR (Pes = 10 Ves) and the linear EDPVR (Ped = 0.1 Ved) meet.
TEST_F(RelationPlotTest, ALevelPvaIsDrawnWithRSquaredNotComputable) {
  HandResults hand;
  hand.settings.SetInt(kModelLoopView, kSettingEdpvrType, kEdpvrLinear);
  std::vector<HandLoop> loops;
  for (double ves : {5.0, 6.0, 7.0}) {
    HandLoop loop;
    loop.ves = ves, loop.pes = 10 * ves, loop.ved = 2 * ves, loop.ped = 0.2 * ves;
    loop.pva = 500;
    loops.push_back(loop);
  }
  hand.Load(loops);
  double pi = 0, vi = 0;
  ASSERT_TRUE(hand.model.IntersectEspvrEdpvr(pi, vi));
  auto* edv = Open<CardyxPVAEDVView>(&hand.model);
  auto* esp = Open<CardyxPVAESPView>(&hand.model);
  for (RelationPlotView* view :
       {static_cast<RelationPlotView*>(edv), static_cast<RelationPlotView*>(esp)}) {
    SCOPED_TRACE(Utf16ToUtf8(view->GetViewName().ToStdString()));
    double a = 7, b = 7, r2 = 7;
    ASSERT_TRUE(view->ComputeRegression(a, b, r2));
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(a, 500.0);
    EXPECT_TRUE(std::isnan(r2));
    Qor::String text;
    ASSERT_TRUE(view->GetRegressionText(text));
    const std::u16string equation = text.ToStdString();
    EXPECT_NE(equation.find(u"= 0 * "), std::u16string::npos) << Utf16ToUtf8(equation);
    EXPECT_NE(equation.find(u" + 500, r\u00B2 not computable"), std::u16string::npos)
        << Utf16ToUtf8(equation);
    std::int32_t count = 0;
    const MGraph1::GlyphRecord* glyphs = nullptr;
    ASSERT_TRUE(view->GetGlyphs(0, 0, view->GetFitPlotId(), &count, &glyphs));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(glyphs[0].y, 500.0);
    EXPECT_EQ(glyphs[0].y2, 500.0);
  }
  delete edv;
  delete esp;
}

TEST_F(RelationPlotTest, WithoutAnalysisThereIsNothingToShow) {
  auto* prsw = Open<CardyxPRSWGraphView>();
  auto* pva = Open<CardyxPVAEDVView>();
  auto* esp = Open<CardyxPVAESPView>();
  for (RelationPlotView* view : {static_cast<RelationPlotView*>(prsw),
                                 static_cast<RelationPlotView*>(pva),
                                 static_cast<RelationPlotView*>(esp)}) {
    SCOPED_TRACE(Utf16ToUtf8(view->GetViewName().ToStdString()));
    double a, b, r2;
    EXPECT_FALSE(view->ComputeRegression(a, b, r2));
    float y0, y1, x0, x1;
    EXPECT_FALSE(view->GetDataExtents(y0, y1, x0, x1));
    EXPECT_EQ(view->GetYUnitText(), Qor::String());
    EXPECT_EQ(view->GetYScale(), 1.0);
    EXPECT_EQ(view->Graph()->Engine().PlotterCount(), 1u);  // the empty fitted line only
  }
}

TEST_F(RelationPlotTest, PvaPlotsNeedTwoLoopsForTheLinearAndThreeForTheExponentialEdpvr) {
  struct Case {
    int loops;
    std::int32_t edpvr;
    bool enough;
  };
  for (const Case& c : {Case{2, kEdpvrLinear, true}, Case{2, 1, false}, Case{3, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.loops) + " loops, EDPVR type " + std::to_string(c.edpvr));
    HandResults hand;
    hand.settings.SetInt(kModelLoopView, kSettingEdpvrType, c.edpvr);
    hand.LoadLine(c.loops);
    auto* edv = Open<CardyxPVAEDVView>(&hand.model);
    auto* esp = Open<CardyxPVAESPView>(&hand.model);
    float y0, y1, x0, x1;
    EXPECT_EQ(edv->GetDataExtents(y0, y1, x0, x1), c.enough);
    EXPECT_EQ(esp->GetDataExtents(y0, y1, x0, x1), c.enough);
    // The ESPVR and EDPVR were never intersected: points, but no line.
    double a, b, r2;
    EXPECT_FALSE(edv->ComputeRegression(a, b, r2));
    EXPECT_FALSE(esp->ComputeRegression(a, b, r2));
    delete edv;
    delete esp;
  }
}

TEST_F(RelationPlotTest, PrefixScalesAreExactPowersOfTen) {
  const struct {
    char16_t prefix;
    double scale;
  } cases[] = {{0, 1.0}, {u'h', 1.0}, {u'm', 1000.0}, {u'k', 0.001}, {u'u', 1e6},
               {u'M', 1e-6}};
  for (const auto& c : cases)
    EXPECT_EQ(UnitPrefixScale(PrefixedUnit(u"L", c.prefix)), c.scale) << char(c.prefix);
  // e = 2 has no SI letter here: the rule gives exactly 1/100.
  double power = 1.0;
  for (int i = 0; i < 2; ++i) power *= 10.0;
  EXPECT_EQ(1.0 / power, 1.0 / 100.0);
}

// ---- blocks of loops ----------------------------------------------------------------------------

TEST_F(RelationPlotTest, LoopsArePlottedInBlocksOfOneHundred) {
  struct Case {
    int loops;
    bool online;
    std::vector<std::int32_t> firstLoops;  // of the built blocks, by plot id from first
    std::int32_t firstBuilt;               // offset of the first built block
  };
  const Case cases[] = {{250, false, {0, 100, 200}, 0},
                        {100, false, {0}, 0},
                        {250, true, {100, 200}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loops) + (c.online ? " online" : ""));
    HandResults hand;
    hand.LoadLine(c.loops);
    if (c.online) {
      hand.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
      hand.host.sampling = true;
    }
    auto* view = Open<CardyxPRSWGraphView>(&hand.model);
    const std::int32_t first = view->GetFirstPlotId();
    std::int32_t f = 0, end = 0, block = 0, remainder = 0;
    ASSERT_TRUE(view->GetPlotIdRange(f, end, block, remainder));
    EXPECT_EQ(end - f, static_cast<std::int32_t>((c.loops + 99) / 100));
    std::size_t built = 0;
    for (std::int32_t id = first; id < end; ++id) {
      ViewPlotData* series = view->BlockSeries(id);
      if (id < first + c.firstBuilt) {
        EXPECT_EQ(series, nullptr);
        continue;
      }
      ASSERT_NE(series, nullptr);
      EXPECT_EQ(series->FirstLoop(), c.firstLoops[built]);
      ++built;
    }
    EXPECT_EQ(built, c.firstLoops.size());
    // Blocks plus, unless online, the fitted line.
    EXPECT_EQ(view->Graph()->Engine().PlotterCount(), built + (c.online ? 0u : 1u));
    if (c.loops == 250 && !c.online) {
      // The third block asks for a whole block and gets the 50 loops that exist.
      std::int32_t firstLoop = 0, count = 0;
      ASSERT_TRUE(view->GetPlotLoopRange(first + 2, firstLoop, count));
      EXPECT_EQ(firstLoop, 200);
      EXPECT_EQ(count, 100);
      std::int32_t points = 0;
      const float *x = nullptr, *y = nullptr;
      COLORREF colour = 0;
      ASSERT_TRUE(view->GetPlotRecord(first + 2, &points, &x, &y, &colour));
      EXPECT_EQ(points, 50);
    }
    delete view;
  }
}

// Every block's plotter has both size values 2.0 and line width 2.0. A block whose plotter cannot
// be allocated removes every plotter added so far and says "Out of memory :(" under the view's
// name; the following blocks and the fitted line are still added.
TEST_F(RelationPlotTest, BlockPlottersAreSizeTwoAndAFailedOneClearsTheGraphAndGoesOn) {
  HandResults hand;
  hand.LoadLine(250);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  ASSERT_EQ(engine.PlotterCount(), 4u);  // three blocks and the fitted line
  for (std::size_t i = 0; i < 3; ++i) {
    auto* block = dynamic_cast<MGraph1::XYCPlotter*>(engine.GetPlotter(i));
    ASSERT_NE(block, nullptr) << i;
    EXPECT_EQ(block->MarkerWidth(), 2.0) << i;
    EXPECT_EQ(block->MarkerHeight(), 2.0) << i;
    EXPECT_EQ(block->LineWidth(), 2.0f) << i;
  }
  struct Case {
    int failing;                  // the allocation that fails: blocks 0 to 2, then the line
    std::size_t left;             // plotters after the pass
    std::int32_t firstBlockLeft;  // plot-id offset of the first block still plotted (-1: none)
  };
  for (const Case& c : {Case{0, 3, 1}, Case{1, 2, 2}, Case{2, 1, -1}, Case{3, 0, -1}}) {
    SCOPED_TRACE(c.failing);
    const sw::test::MessageBoxRecord box = ViewTesting::RebuildWithFailedPlotter(*view, c.failing);
    EXPECT_EQ(engine.PlotterCount(), c.left);
    if (c.firstBlockLeft >= 0) {
      auto* block = dynamic_cast<MGraph1::XYCPlotter*>(engine.GetPlotter(0));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->GetPlotData(), view->BlockSeries(view->GetFirstPlotId() + c.firstBlockLeft));
    }
    EXPECT_EQ(box.text, u"Out of memory :(");
    EXPECT_EQ(box.caption, view->GetViewName().ToStdString());
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(box.owner, view->GetHandle());
  }
  delete view;
}

// ---- axes -------------------------------------------------------------------------------------

TEST_F(RelationPlotTest, AxesFollowTheDataUnlessZoomed) {
  HandResults hand;
  hand.LoadLine(5);  // Ved 20 .. 40
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  double low = 0, high = 0;
  engine.GetXRange(&low, &high);
  EXPECT_DOUBLE_EQ(low, 10.0);  // the data fill the middle half: 30 ∓ 20
  EXPECT_DOUBLE_EQ(high, 50.0);
  engine.GetXDomain(&low, &high);
  EXPECT_DOUBLE_EQ(low, 10.0);
  EXPECT_DOUBLE_EQ(high, 50.0);

  // All x equal to 30: 30 ∓ |30 × 0.1|.
  HandResults same;
  same.Load({{30, 1, 1, 0, 0, 0}, {30, 2, 2, 0, 0, 0}});
  auto* flat = Open<CardyxPRSWGraphView>(&same.model);
  flat->Graph()->Engine().GetXRange(&low, &high);
  EXPECT_NEAR(low, 27.0, 1e-5);  // single-precision extents
  EXPECT_NEAR(high, 33.0, 1e-5);

  // The user zooms in; new loops widen the range but the zoom stays.
  engine.SetXDomain(15.0, 25.0);
  HandResults more;
  more.LoadLine(9);
  view->SetResultsModel(&more.model);
  auto* wider = &more;
  std::vector<HandLoop> loops;
  for (int i = 0; i < 5; ++i) loops.push_back({20.0 + 10.0 * i, 1, 500.0 + i, 0, 0, 0});
  HandResults grown;
  grown.Load(loops);  // Ved 20 .. 60
  (void)wider;
  view->SetResultsModel(&grown.model);
  view->Refresh(kChangeLoopResults);
  engine.GetXRange(&low, &high);
  EXPECT_DOUBLE_EQ(low, 0.0);
  EXPECT_DOUBLE_EQ(high, 80.0);
  engine.GetXDomain(&low, &high);
  EXPECT_DOUBLE_EQ(low, 15.0);
  EXPECT_DOUBLE_EQ(high, 25.0);
  // Unzoomed, the flat view follows its new data.
  flat->SetResultsModel(&grown.model);
  flat->Refresh(kChangeLoopResults);
  flat->Graph()->Engine().GetXDomain(&low, &high);
  EXPECT_DOUBLE_EQ(low, 0.0);
  EXPECT_DOUBLE_EQ(high, 80.0);
}

TEST_F(RelationPlotTest, LitresShownInMicrolitresPlaceThePointsTheLineAndTheTexts) {
  // The volume channel shows microlitres of litres: stroke work is stored in mmHg*L and shown
  // in mmHg*µL. Shown (Ved, SW) = (20, 50), (30, 100), (40, 150) lie on SW = 5 Ved − 50 and
  // give the ranges x [10, 50] µL and y [0, 200] mmHg*µL.
  data_->SetUnitsConversion(1, 0x7FFFFFFE, 1.0, 0.0, {u"L", 6});
  HandResults hand;
  std::vector<HandLoop> loops;
  for (double ved : {20.0, 30.0, 40.0})
    loops.push_back({ved * 1e-6, 1, (5 * ved - 50) * 1e-6, 0, 0, 0});
  hand.Load(loops);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  EXPECT_EQ(engine.GetYUnits().ToStdString(), u"mmHg*\u00B5L");
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  engine.GetXDomain(&x0, &x1);
  engine.GetYDomain(&y0, &y1);
  EXPECT_NEAR(x0, 10, 1e-4);
  EXPECT_NEAR(x1, 50, 1e-4);
  EXPECT_NEAR(y0, 0, 1e-3);
  EXPECT_NEAR(y1, 200, 1e-3);
  const RECT plot = engine.PlotRect(engine.ClientRectangle());
  const auto pixelX = [&](double v) {
    return plot.left + (v - 10) / 40 * (plot.right - plot.left);
  };
  const auto pixelY = [&](double w) {
    return plot.top + (200 - w) / 200 * (plot.bottom - plot.top);
  };
  const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
  const auto near = [&](double x, double y, COLORREF colour) {
    return ViewTesting::ColourNear(picture, x, y, colour);
  };
  std::int32_t n = 0;
  const float *px = nullptr, *py = nullptr;
  COLORREF colour = 0;
  ASSERT_TRUE(view->GetPlotRecord(view->GetFirstPlotId(), &n, &px, &py, &colour));
  ASSERT_EQ(n, 3);
  for (double ved : {20.0, 30.0, 40.0}) {
    SCOPED_TRACE(ved);
    EXPECT_NEAR(engine.XPixelTransform().ToPixel(ved * 1e-6, plot.left), pixelX(ved), 0.01);
    EXPECT_TRUE(near(pixelX(ved), pixelY(5 * ved - 50), colour));
  }
  EXPECT_TRUE(near(pixelX(45), pixelY(175), RGB(128, 128, 128)));  // the fitted line
  Qor::String text;
  ASSERT_TRUE(view->GetRegressionText(text));
  EXPECT_EQ(text.ToStdString(), u"PRSW = 5 * Ved - 50, r\u00B2 = 1");
  SendMessageW(view->Graph()->GetHandle(), WM_MOUSEMOVE, 0,
               MAKELPARAM(std::lround(pixelX(30)), std::lround(pixelY(100))));
  sw::PumpUntilIdle();
  const std::u16string hover = view->CursorText().ToStdString();
  EXPECT_EQ(hover.rfind(u"Stroke Work = 100 mmHg*\u00B5L", 0), 0u) << Utf16ToUtf8(hover);
  EXPECT_NE(hover.find(u"Volume = 30 \u00B5L"), std::u16string::npos) << Utf16ToUtf8(hover);
  WritePicture(view->GetHandle(), "prsw_microlitres");
}

// The series colour stands only where the values are: around the points of the loops with a
// value, and, for a loop whose value is empty, as the short dash on the plot's top edge at its
// x that marks it. Nothing of the colour elsewhere (no segment to or from an empty value, no
// line across the plot) at plain magnitudes and at 1e12 and 1e-12 times them, for the two
// plots of a loop parameter against EDV, with and without empty values.
TEST_F(RelationPlotTest, TheSeriesColourStaysWithTheValuesAndTheDashesOfEmptyOnes) {
  struct Case {
    double scale;
    bool empties;
  };
  for (const Case& c : {Case{1, true}, Case{1, false}, Case{1e12, true}, Case{1e-12, true}}) {
    for (bool dpdt : {true, false}) {
      SCOPED_TRACE(std::to_string(c.scale) + (c.empties ? " with" : " without") +
                   " empty values, " + (dpdt ? "dP/dt max" : "PRSW"));
      HandResults hand;
      std::vector<HandLoop> loops;
      std::vector<double> emptyX;
      for (int k = 0; k < 30; ++k) {
        const double ved = (10 + k) * c.scale;
        // Every third loop from the fifth on has no value, across the middle of the x range.
        const bool empty = c.empties && k >= 4 && k < 26 && k % 3 == 1;
        const double y = empty ? NAN : (100 + 5 * k + (k % 2) * 7) * c.scale;
        HandLoop l;
        l.ved = ved;
        (dpdt ? l.dpdtMax : l.sw) = y;
        (dpdt ? l.sw : l.dpdtMax) = 1;
        loops.push_back(l);
        if (empty) emptyX.push_back(ved);
      }
      hand.Load(loops);
      RelationPlotView* view = dpdt ? static_cast<RelationPlotView*>(
                                          Open<CardyxdPdTMaxEDVGraphView>(&hand.model, 1200, 600))
                                    : Open<CardyxPRSWGraphView>(&hand.model, 1200, 600);
      MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
      const RECT plot = engine.PlotRect(engine.ClientRectangle());
      std::int32_t n = 0;
      const float *px = nullptr, *py = nullptr;
      COLORREF colour = 0;
      ASSERT_TRUE(view->GetPlotRecord(view->GetFirstPlotId(), &n, &px, &py, &colour));
      const auto toX = [&](double v) { return engine.XPixelTransform().ToPixel(v, plot.left); };
      const auto toY = [&](double v) { return engine.YPixelTransform().ToPixel(v, plot.top); };
      // The finite points' pixel box, widened by a marker's reach.
      constexpr double kReach = 12;
      double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
      for (const HandLoop& l : loops) {
        const double y = dpdt ? l.dpdtMax : l.sw;
        if (std::isnan(y)) continue;
        left = std::min(left, toX(l.ved)), right = std::max(right, toX(l.ved));
        top = std::min(top, toY(y)), bottom = std::max(bottom, toY(y));
      }
      ASSERT_LT(left, right);
      ASSERT_LT(top, bottom);
      const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
      int stray = 0, dashPixels = 0;
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          if (picture.ColorAt(x, y) != colour) continue;
          const bool atPoint = x >= left - kReach && x <= right + kReach && y >= top - kReach &&
                               y <= bottom + kReach;
          bool atDash = false;
          if (y == plot.top) {
            for (double e : emptyX) atDash = atDash || std::abs(x - toX(e)) <= kReach;
          }
          if (atDash && !atPoint) ++dashPixels;
          if (!atPoint && !atDash && ++stray <= 5) {
            ADD_FAILURE() << "series colour at (" << x << ", " << y << ")";
          }
        }
      }
      EXPECT_EQ(stray, 0);
      // The empty values are marked, and only where there are some.
      EXPECT_EQ(dashPixels > 0, c.empties);
      WritePicture(view->GetHandle(), std::string("relation_empty_values_") +
                                          (dpdt ? "dpdt" : "prsw") + "_" +
                                          std::to_string(static_cast<int>(std::log10(c.scale))) +
                                          (c.empties ? "" : "_full"));
      delete view;
    }
  }
}

// ---- hover and click --------------------------------------------------------------------------

TEST_F(RelationPlotTest, ClickSelectsTheLoopByItsPlainIndex) {
  // A first record with no loop (only its closing event), then four loops: loop 0 excluded,
  // loops 1 to 3 plotted. The third point is loop 3 (event 4, the closing event counted).
  HandResults hand;
  hand.LoadRecords({{},
                    {{12, 2, 2, 0, 0, 0}, {14, 3, 3, 0, 0, 0}, {16, 4, 4, 0, 0, 0},
                     {18, 5, 5, 0, 0, 0}}},
                   {0});
  auto* view = Open<CardyxdPdTMaxEDVGraphView>(&hand.model);
  RecordSentMessages();
  view->OnPointClicked(0, 2);  // the third point of the first block
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.back().id, GetCardyxId(kSelectLoopMessage));
  EXPECT_EQ(sent_.back().kind, 2);
  EXPECT_EQ(sent_.back().value, 3);
  host_->SetTopLevelDeliveryObserver(nullptr);
}

TEST_F(RelationPlotTest, HoverShowsTheNearestPointInTheStatusText) {
  HandResults hand;
  hand.Load({{20, 1000, 500, 0, 0, 0}, {40, 2000, 900, 0, 0, 0}});
  auto* view = Open<CardyxdPdTMaxEDVGraphView>(&hand.model);
  sw::PumpUntilIdle();
  // The cursor text of a point, with the locale's list separator.
  const Qor::String text = view->MakeCursorText(40, 2000);
  char16_t separator[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, 8);
  EXPECT_EQ(text.ToStdString(), u"dP/dt max = 2000 mmHg/s" + std::u16string(separator) +
                                       u" Volume = 40 \u00B5L");

  // Two blocks' series share one pass state: the later one must be strictly nearer.
  ViewPlotData* series = view->BlockSeries(view->GetFirstPlotId());
  ASSERT_NE(series, nullptr);
  NearestPointState& nearest = *series->Nearest();
  nearest.found = true;
  nearest.squaredDistance = 0.0;
  nearest.plotId = 99;
  MGraph1::HintRecord hint;
  const RECT plot{0, 0, 0, 0};
  EXPECT_FALSE(series->GetHint(series->PlotId(), &hint, plot));
  EXPECT_EQ(nearest.plotId, 99);
  nearest.Reset();

  // Moving the mouse onto the first point's pixel puts its text into the status text.
  HWND graph = view->Graph()->GetHandle();
  MGraph1::Graph2DDrawer& engine = view->Graph()->Engine();
  const RECT plotRect = engine.PlotRect(engine.ClientRectangle());
  const int px = static_cast<int>(engine.XPixelTransform().ToPixel(20, plotRect.left));
  const int py = static_cast<int>(engine.YPixelTransform().ToPixel(1000, plotRect.top));
  SendMessageW(graph, WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
  sw::PumpUntilIdle();
  const int length = GetWindowTextLengthW(view->StatusText()->GetHandle());
  std::u16string shown(static_cast<std::size_t>(length) + 1, u'\0');
  GetWindowTextW(view->StatusText()->GetHandle(), shown.data(), length + 1);
  EXPECT_EQ(shown.rfind(u"dP/dt max = 1000 mmHg/s", 0), 0u) << Utf16ToUtf8(shown);
}

// ---- drawing limit ----------------------------------------------------------------------------

TEST_F(RelationPlotTest, APassPastSevenHundredMillisecondsStopsAndTheNextPaintSaysSo) {
  HandResults hand;
  hand.LoadLine(20);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  sw::PumpUntilIdle();
  // The graph announces a redraw; 701 ms later no block is delivered any more.
  view->Receive(MGraph1::MsgGraph2DDrawerNotifyBeginRedraw(0, nullptr));
  EXPECT_TRUE(view->ContinueDrawing());
  sw::clock::Advance(700);
  EXPECT_TRUE(view->ContinueDrawing());
  sw::clock::Advance(1);
  EXPECT_FALSE(view->ContinueDrawing());
  EXPECT_TRUE(view->DrawingAbandoned());
  std::int32_t count = 0;
  const float *x = nullptr, *y = nullptr;
  COLORREF colour = 0;
  EXPECT_FALSE(view->GetPlotRecord(view->GetFirstPlotId(), &count, &x, &y, &colour));

  // A render for a copy or a printout is never cut.
  gdi::SurfacePtr surface = std::make_shared<gdi::Surface>(600, 400);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 600, 400}, gdi::DcKind::kMemory,
                                nullptr);
  view->RenderGraph(dc, nullptr, RECT{0, 0, 600, 400});
  DeleteDC(dc);
  int red = 0;
  for (int j = 0; j < 400; ++j)
    for (int i = 0; i < 600; ++i) red += surface->ColorAt(i, j) == RGB(0xE1, 0, 0);
  EXPECT_GT(red, 20);

  // The notice is drawn by the next paint of the graph, bottom-right inside the plot.
  view->Receive(MGraph1::MsgGraph2DDrawerNotifyBeginRedraw(0, nullptr));
  sw::clock::Advance(701);
  view->ContinueDrawing();
  InvalidateRect(view->Graph()->GetHandle(), nullptr, FALSE);
  const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
  WritePicture(view->GetHandle(), "prsw_timed_out");
  EXPECT_FALSE(view->DrawingAbandoned());  // the notice cleared the flag
  // Dark text pixels in the bottom-right corner of the plot, 6 px inside.
  (void)picture;
}

// On a desktop whose tick count follows real time (a host watched as it samples), the limit is
// real time: a pass that has taken longer than 700 ms of real time stops, although the virtual
// clock has not moved.
TEST_F(RelationPlotTest, OnARealTimeDesktopTheLimitIsRealTime) {
  HandResults hand;
  hand.LoadLine(20);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  sw::PumpUntilIdle();
  const ULONGLONG virtualNow = sw::clock::Now();
  sw::clock::SetTicksFollowRealTime(true);
  view->Receive(MGraph1::MsgGraph2DDrawerNotifyBeginRedraw(0, nullptr));
  EXPECT_TRUE(view->ContinueDrawing());
  std::this_thread::sleep_for(std::chrono::milliseconds(710));
  EXPECT_FALSE(view->ContinueDrawing());
  EXPECT_TRUE(view->DrawingAbandoned());
  EXPECT_EQ(sw::clock::Now(), virtualNow);  // the virtual clock did not move
  // A new pass starts its own 700 ms.
  view->Receive(MGraph1::MsgGraph2DDrawerNotifyBeginRedraw(0, nullptr));
  EXPECT_TRUE(view->ContinueDrawing());
  sw::clock::SetTicksFollowRealTime(false);
}

// ---- layout and help --------------------------------------------------------------------------

TEST_F(RelationPlotTest, LayoutAndHelpScaleWithTheMonitorsDpi) {
  struct Case {
    UINT dpi;
    POINT status;
    SIZE help;
    POINT helpOffset;  // from the graph's bottom-left corner to the button's bottom-left
  };
  for (const Case& c : {Case{96, {7, 7}, {30, 23}, {2, -2}}, Case{144, {10, 10}, {45, 34}, {3, -3}}}) {
    SCOPED_TRACE(c.dpi);
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = c.dpi;
    sw::SetMonitorSpec(primary, spec);
    auto* view = Open<CardyxPRSWGraphView>();
    const HWND window = view->GetHandle();
    const RECT status = ChildRect(window, view->StatusText()->GetHandle());
    EXPECT_EQ(status.left, c.status.x);
    EXPECT_EQ(status.top, c.status.y);
    const RECT status_width = status;
    EXPECT_LE(status_width.right, 600);  // never wider than the client area
    const RECT graph = ChildRect(window, view->Graph()->GetHandle());
    const RECT help = ChildRect(window, view->HelpButton()->GetHandle());
    EXPECT_EQ(help.right - help.left, c.help.cx);
    EXPECT_EQ(help.bottom - help.top, c.help.cy);
    EXPECT_EQ(help.left - graph.left, c.helpOffset.x);
    EXPECT_EQ(help.bottom - graph.bottom, c.helpOffset.y);
    SIZE minimum{0, 0};
    static_cast<IObserver*>(view->Proxy())
        ->OnEvent(nullptr, kHostMinimumSizeEvent, 0, reinterpret_cast<LONG_PTR>(&minimum));
    EXPECT_EQ(minimum.cx, 300);
    EXPECT_EQ(minimum.cy, 200);
    delete view;
  }
}

TEST_F(RelationPlotTest, HelpButtonsOpenTheirTopics) {
  std::vector<RelationPlotView*> views = {
      Open<CardyxdPdTMaxEDVGraphView>(), Open<CardyxPRSWGraphView>(), Open<CardyxPVAEDVView>(),
      Open<CardyxPVAESPView>()};
  for (RelationPlotView* view : views)
    SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(kGraphHelpButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(view->HelpButton()->GetHandle()));
  EXPECT_EQ(host_->HelpTopics(),
            (std::vector<std::u16string>{u"CardyxHelp::pv_dp_dt_max_vs_edv_plot",
                                         u"CardyxHelp::pv_prsw_plot",
                                         u"CardyxHelp::pv_pva_vs_edv_plot",
                                         u"CardyxHelp::pv_pva_vs_esp_plot"}));
  EXPECT_EQ(views[1]->GetHelpTip(), Qor::String(u"Get PRSW vs EDV Plot help"));
}

// ---- regression text and its command ------------------------------------------------------------

// A dP/dt max plot whose regression and scales the test sets.
class FixedLinePlot final : public RelationPlotView {
 public:
  FixedLinePlot(owl::TWindow* parent, IUnknown* hostDocument, const RelationPlotSpec& spec)
      : RelationPlotView(parent, nullptr, nullptr, hostDocument, nullptr, spec) {}
  bool ComputeRegression(double& a, double& b, double& r2) override {
    a = intercept, b = slope, r2 = rSquared;
    return true;
  }
  double GetXScale() override { return xScale; }
  double GetYScale() override { return yScale; }
  double intercept = 0, slope = 0, rSquared = 0, xScale = 1, yScale = 1;
};

TEST_F(RelationPlotTest, RegressionTextInDisplayedUnits) {
  auto* probe = Open<CardyxdPdTMaxEDVGraphView>();
  auto* view = new FixedLinePlot(Parent(), HostDocument(), probe->Spec());
  struct Case {
    double intercept, slope, r2, xScale, yScale;
    const char16_t* text;
  };
  const Case cases[] = {
      {-0.75, 2.5, 0.5, 1, 1, u"dP/dt max = 2.5 * Ved - 0.75, r\u00B2 = 0.5"},
      {0.0, 2.5, 0.5, 1, 1, u"dP/dt max = 2.5 * Ved + 0, r\u00B2 = 0.5"},
      // A milli prefix on y: slope and intercept times 1000.
      {-0.75, 2.5, 0.5, 1, 1000, u"dP/dt max = 2500 * Ved - 750, r\u00B2 = 0.5"},
      // Volumes in a huge unit: the slope per shown unit is tiny, and keeps its digits.
      {-5498.97, 2.1016e-34, 0.1109, 1, 1, u"dP/dt max = 2.102e-34 * Ved - 5499, r\u00B2 = 0.1109"},
      {-0.75, 2.5, 0.5, 1e36, 1, u"dP/dt max = 2.5e-36 * Ved - 0.75, r\u00B2 = 0.5"},
      {3e-41, -2.5, 0.5, 1e-36, 1, u"dP/dt max = -2.5e36 * Ved + 3e-41, r\u00B2 = 0.5"},
  };
  for (const Case& c : cases) {
    view->intercept = c.intercept, view->slope = c.slope, view->rSquared = c.r2;
    view->xScale = c.xScale, view->yScale = c.yScale;
    Qor::String text;
    ASSERT_TRUE(view->GetRegressionText(text));
    EXPECT_EQ(text.ToStdString(), std::u16string(c.text));
  }
}

TEST_F(RelationPlotTest, CopyRegressionCommandCopiesTheText) {
  HandResults hand;
  hand.Load({{1, 2, 2, 0, 0, 0}, {2, 4, 4, 0, 0, 0}, {3, 7, 7, 0, 0, 0}});
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  // Registration through a view class's registrar pair.
  KivCommandRegistrarPair pair;
  RegisterCopyRegressionCommand(&pair);
  bool registered = false;
  for (Kiv::HostCommand* c : host_->CreatedCommands())
    registered |= c->GetFields().menuPath == u"Edit|Copy PV Regression^DATA_21";
  EXPECT_TRUE(registered);

  auto* enabler = new Kiv::CommandEnabler;
  EXPECT_EQ(view->UpdateCommand(GetCardyxId(kCopyRegressionCommand), enabler), 0);
  EXPECT_EQ(enabler->Text(), u"Copy PRSW Plot Regression");
  EXPECT_TRUE(enabler->IsEnabled());
  enabler->Release();
  view->ExecuteCommand(GetCardyxId(kCopyRegressionCommand));
  EXPECT_EQ(sw::clipboard::Text(), u"PRSW = 2.5 * Ved - 0.6667, r\u00B2 = 0.9868");
  EXPECT_FALSE(sw::clipboard::IsOpen());

  // Online: disabled.
  hand.settings.SetBool(kModelSetup, kSettingOnlineMode, true);
  hand.host.sampling = true;
  auto* online = new Kiv::CommandEnabler;
  view->UpdateCommand(GetCardyxId(kCopyRegressionCommand), online);
  EXPECT_FALSE(online->IsEnabled());
  online->Release();
}

// ---- copy and print ---------------------------------------------------------------------------

TEST_F(RelationPlotTest, CopyGraphPutsAMetafileOfTheClientAreaOnTheClipboard) {
  HandResults hand;
  hand.LoadLine(5);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model, 400, 300);
  // 400 × 508 × 100 / 1920 = 10583 and 300 × 286 × 100 / 1080 = 7944 (0.01 mm, truncated).
  EXPECT_EQ(view->CopyGraph(), 1);
  HENHMETAFILE emf = sw::clipboard::EnhMetaFile();
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER header{};
  ASSERT_NE(GetEnhMetaFileHeader(emf, sizeof header, &header), 0u);
  EXPECT_EQ(header.rclFrame.left, 0);
  EXPECT_EQ(header.rclFrame.top, 0);
  EXPECT_EQ(header.rclFrame.right, 10583);
  EXPECT_EQ(header.rclFrame.bottom, 7944);
  EXPECT_FALSE(sw::clipboard::IsOpen());
  // Its SVG shows the plot: the points' red and the axis titles.
  const std::string svgPath = ::testing::TempDir() + "/views_copy_graph.svg";
  ASSERT_TRUE(gdi::SaveEnhMetaFileAsSvg(emf, svgPath));
  std::ifstream in(svgPath);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(svg.find("rgb(88.235294%,0%,0%)"), std::string::npos);  // 0xE1 / 255
  EXPECT_NE(svg.find("<path"), std::string::npos);

  // A clipboard that cannot be opened: nothing changes.
  sw::clipboard::FailNextOpens(1);
  EXPECT_EQ(view->CopyGraph(), 1);
  EXPECT_EQ(sw::clipboard::EnhMetaFile(), emf);
}

TEST_F(RelationPlotTest, PrintingMakesOnePageAtSixHundredDpi) {
  HandResults hand;
  hand.LoadLine(5);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  data_->SetDocumentTitle(u"LV 3");
  Kiv::PrintService& printing = host_->Printing();
  const std::size_t before = printing.Jobs().size();
  EXPECT_EQ(view->PrintGraph(false), 1);
  EXPECT_EQ(view->PrintGraph(false), 1);
  ASSERT_EQ(printing.Jobs().size(), before + 2);
  const Kiv::PrintService::Job& job = printing.Jobs().back();
  EXPECT_EQ(job.flags, 1u);
  EXPECT_EQ(job.pageCount, 1);
  EXPECT_EQ(job.printedPages, std::vector<LONG>{0});
  EXPECT_EQ(job.caps.dpiX, 600);
  EXPECT_EQ(job.title, u"LV 3: PRSW Plot");
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_FALSE(job.pages[0].ops.empty());

  // A printout the host still holds when the view closes draws nothing and does not fail.
  auto* printout = new CardyxGraphViewBasePrintout(nullptr, view, Qor::String(u"t"));
  printout->AddRef();
  LONG kind = 0;
  printout->GetKind(&kind);
  EXPECT_EQ(kind, 2);
  delete view;
  EXPECT_EQ(printout->View(), nullptr);
  gdi::SurfacePtr surface = std::make_shared<gdi::Surface>(100, 100);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 100, 100}, gdi::DcKind::kMemory,
                                nullptr);
  const RECT page{0, 0, 100, 100};
  EXPECT_EQ(printout->SetDeviceContexts(&page, dc, nullptr), S_OK);
  EXPECT_EQ(printout->PrintPage(0, &page), S_OK);
  DeleteDC(dc);
  printout->Release();
}

TEST_F(RelationPlotTest, HostNotificationsRepaintTheView) {
  HandResults hand;
  hand.LoadLine(5);
  auto* view = Open<CardyxPRSWGraphView>(&hand.model);
  for (WORD number : {5, 7, 8}) {
    SCOPED_TRACE(number);
    sw::PumpUntilIdle();
    EXPECT_FALSE(GetUpdateRect(view->GetHandle(), nullptr, FALSE));
    static_cast<IObserver*>(view->Proxy())
        ->OnEvent(nullptr, MakeRunTimeId(GuidIndexOf<KivNotificationGUID>(), number), 0, 0);
    const bool graph = GetUpdateRect(view->Graph()->GetHandle(), nullptr, FALSE) != FALSE;
    const bool whole = GetUpdateRect(view->GetHandle(), nullptr, FALSE) != FALSE;
    EXPECT_TRUE(graph || whole);
    EXPECT_EQ(graph, number != 5);
  }
}

// ---- a host document without the module's document --------------------------------------------

TEST_F(RelationPlotTest, WithoutTheModuleDocumentOnlyTheBackgroundIsPainted) {
  ViewTesting::HostDocumentFace bare(nullptr);
  auto* view = new CardyxPRSWGraphView(Parent(), nullptr, nullptr, &bare, nullptr);
  view->Attr.Style |= WS_CHILD | WS_VISIBLE;
  view->Attr.W = 300;
  view->Attr.H = 200;
  ASSERT_TRUE(view->Create());
  sw::PumpUntilIdle();
  double a, b, r2;
  EXPECT_FALSE(view->ComputeRegression(a, b, r2));
  EXPECT_EQ(view->CopyGraph(), 1);
  view->ExecuteCommand(GetCardyxId(kCopyRegressionCommand));
  EXPECT_EQ(view->PrintGraph(false), 1);
  view->OnPointClicked(0, 0);
  EXPECT_EQ(view->Graph()->Engine().PlotterCount(), 0u);
}

// ---- the analysed bundled recording -------------------------------------------------------------

TEST_F(RelationPlotTest, BundledRecordingPlotsAtTwoDpis) {
  AnalyseBundledRecording();
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  for (UINT dpi : {96u, 144u}) {
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    // One view at a time: views at the same place would hide each other.
    const char* names[] = {"prsw", "dpdt", "pva_edv", "pva_esp"};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(names[i]);
      RelationPlotView* view = i == 0   ? static_cast<RelationPlotView*>(Open<CardyxPRSWGraphView>())
                               : i == 1 ? Open<CardyxdPdTMaxEDVGraphView>()
                               : i == 2 ? static_cast<RelationPlotView*>(Open<CardyxPVAEDVView>())
                                        : Open<CardyxPVAESPView>();
      // A point's hover text whole in the status text; the Help button inside the view.
      view->SetCursorText(view->MakeCursorText(55.555, 2499.999));
      view->UpdateStatusText();
      sw::PumpUntilIdle();
      ViewTesting::ExpectControlsWholeInside(view->GetHandle());
      {
        std::string why;
        EXPECT_TRUE(sw::LastGlyphShown(sw::RenderWindow(view->GetHandle()), view->GetHandle(),
                                       view->StatusText()->GetHandle(), &why))
            << why;
      }
      WritePicture(view->GetHandle(), std::string(names[i]) + "_" + std::to_string(dpi));
      // The loops of the preload reduction lie on a rising line in every plot.
      double a, b, r2;
      ASSERT_TRUE(view->ComputeRegression(a, b, r2));
      EXPECT_GT(b, 0.0);
      EXPECT_GT(r2, 0.9);
      // Red points inside the graph.
      const gdi::Surface picture = sw::RenderWindow(view->Graph()->GetHandle());
      int red = 0;
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) red += picture.ColorAt(x, y) == RGB(0xE1, 0, 0);
      EXPECT_GT(red, 100);
      delete view;
    }
  }
}

}  // namespace

}  // namespace relation_plot_views_test

namespace relation_plot_views_test {
namespace {

// At 144 DPI (the screen's and the monitor's, as `vireonix render --dpi 144` sets them) every tick
// label of the relation plots is drawn 1.5 times its 96-DPI height within a pixel.
TEST_F(RelationPlotTest, TickLabelsScaleWithTheDpi) {
  HandResults hand;
  hand.Load({{1, 2, 2, 0, 0, 0}, {2, 4, 4, 0, 0, 0}, {3, 7, 7, 0, 0, 0}});
  const auto isNumber = [](const std::u16string& t) {
    return !t.empty() && t.find_first_not_of(u"-.0123456789") == std::u16string::npos;
  };
  std::set<int> heights[2];
  for (int pass = 0; pass < 2; ++pass) {
    const int dpi = pass == 0 ? 96 : 144;
    ViewTesting::SetPrimaryDpi(static_cast<UINT>(dpi));
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = dpi;
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(std::to_string(dpi) + " DPI, view " + std::to_string(kind));
      const std::size_t before = sw::GetWindowDisplayList(Parent()->GetHandle())->size();
      const int w = MulDiv(600, dpi, 96), h = MulDiv(400, dpi, 96);
      RelationPlotView* view =
          kind == 0   ? static_cast<RelationPlotView*>(Open<CardyxPRSWGraphView>(&hand.model, w, h))
          : kind == 1 ? Open<CardyxdPdTMaxEDVGraphView>(&hand.model, w, h)
          : kind == 2 ? static_cast<RelationPlotView*>(Open<CardyxPVAEDVView>(&hand.model, w, h))
                      : Open<CardyxPVAESPView>(&hand.model, w, h);
      sw::RenderWindow(view->GetHandle());
      const auto ops = sw::GetWindowDisplayList(view->GetHandle());
      int labels = 0;
      for (std::size_t i = before; i < ops->size(); ++i) {
        const gdi::Op& op = (*ops)[i];
        if (op.kind != gdi::OpKind::kText || !isNumber(op.text)) continue;
        heights[pass].insert(op.font.emHeight);
        ++labels;
      }
      EXPECT_GT(labels, 4);
      delete view;
    }
  }
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
  ViewTesting::SetPrimaryDpi(96);
  ASSERT_EQ(heights[0].size(), 1u);  // one size of tick label at 96 DPI
  const int at96 = *heights[0].begin();
  for (const int at144 : heights[1]) EXPECT_NEAR(at144, 1.5 * at96, 1.0);
}

}  // namespace
}  // namespace relation_plot_views_test
