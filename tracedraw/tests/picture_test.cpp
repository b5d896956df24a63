// Pictures of a whole pane: two lanes with their graticules over a two-record recording of the
// stand-in host and the time axis under them, at 96 and 144 dpi and in print mode. Written to
// CARDYX_UI_OUT; checked against hand-known places and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/ui/window_utils.h"
#include "graph/graph_scale.h"
#include "host/trace_record_view.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_pane.h"
#include "tracedraw/tests/pane_fakes.h"
#include "tracedraw/tests/scale_column_check.h"
#include "tracedraw/trace_drawers.h"

namespace {

using TraceTest::FakePane;
using TrellDraw::GraticuleDrawer;

// Two records of 1500 samples at 1 ms, 10 samples per pixel: record 0 covers positions 0-149,
// record 1 158-307 (after the gap of 8). The pane is 402 wide and shows positions 0-399 at client
// x 1-400; its window stands `column` pixels right of its parent's left edge, the lanes' scale
// column. Each lane has a graticule and a trace of its channel (black pressure, dark red volume).
constexpr COLORREF kTraceColours[2] = {RGB(0, 0, 0), RGB(160, 0, 0)};

struct Scene {
  explicit Scene(UINT dpi) : column(MulDiv(64, static_cast<int>(dpi), 96)) {
    SetDpi(dpi);
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Volume", u"uL");
    for (int r = 0; r < 2; ++r) {
      const int record = data->AddRecord();
      for (int c = 0; c < 2; ++c) {
        std::vector<float> s(1500);
        for (std::size_t i = 0; i < s.size(); ++i) {
          s[i] = static_cast<float>(50 + 45 * std::sin(static_cast<double>(i) * 0.01 * (c + 1)));
        }
        data->SetSamples(record, c, s);
      }
    }
    doc = new Kiv::HostDataDocument(std::move(data));
    source.Attach(Kiv::CreateRecordDataSource(doc));
    pane = std::make_unique<FakePane>(source.Get(), false);
    pane->SetLaneCount(2);
    pane->AttachWindow(nullptr, nullptr);
    pane->SetWindowOrigin(POINT{column, 0});
    // The layout gives only the first lane its left scale: the second gets a windowless one.
    if (pane->Lane(1)->Scale(1) == nullptr) {
      ComPtr<IGraphScale> scale;
      MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), 0, 0, 0);
      pane->Lane(1)->SetScale(1, scale.Get());
    }
    for (int i = 0; i < 2; ++i) {
      pane->Lane(i)->ChannelId(1) = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
      grid[i] = new GraticuleDrawer((0xC0000000ull << 32) | static_cast<std::uint32_t>(i), 1,
                                    RGB(160, 160, 160));
      grid[i]->AddRef();
      pane->AttachDrawer(i, 0, grid[i]);
      trace[i] = ComPtr<TrellDraw::PolyLineTraceDrawer>(new TrellDraw::PolyLineTraceDrawer(
          (0xC0000000ull << 32) | static_cast<std::uint32_t>(i), 1, kTraceColours[i]));
      pane->AttachDrawer(i, 0, trace[i].Get());
      // The lane keeps the range set below: not the channel's full-scale range.
      pane->Lane(i)->rangeWord &= ~TrellDraw::kRangeAutomaticFirst;
    }
    pane->SetSize({402, 240});
    pane->Update(TrellDraw::kFullUpdate);
    pane->rightEdge_ = 400;
    // Each lane's scale (placed by the lane in the column): -10 to 110 over the lane, the
    // channel's full range 0 to 100.
    for (int i = 0; i < 2; ++i) {
      IGraphScale* scale = pane->Lane(i)->Scale(1);
      if (scale == nullptr) {
        ADD_FAILURE() << "lane " << i << " has no scale";
        continue;
      }
      const GraphScaleRange range{110, -10};
      scale->SetRange(&range);
      ComPtr<IGraphScaleRange> limits;
      scale->QueryInterface(IID_IGraphScaleRange, limits.ReleaseAndGetVoidAddress());
      limits->SetRangeLimits(100, 0);
      trace[i]->AcceptTransform(1, 0.0, 0, scale);
    }
    // Lane 0: threshold lines at 80 and 20 with all three bands.
    auto& t = grid[0]->Thresholds();
    t.level[0] = 80;
    t.level[1] = 20;
    t.flags = TrellDraw::kLine1 | TrellDraw::kLine2 | TrellDraw::kBand4 | TrellDraw::kBand8 |
              TrellDraw::kBandMiddle;
    t.line[0] = RGB(200, 0, 0);
    t.line[1] = RGB(0, 0, 200);
    // Lane 1: record 1 is the current record, selected with a pre-trigger part.
    grid[1]->EnablePreTrigger();
    grid[1]->SetCurrentRecord(1);
    grid[1]->Select(-100, FALSE, 0);
    pane->MarkChildrenDirty();
  }
  ~Scene() {
    pane.reset();
    for (auto* g : grid) g->Release();
    source.Reset();
    doc->Release();
    SetDpi(96);
  }
  // The screen's and the primary monitor's dpi, and the window-less dpi cache.
  static void SetDpi(UINT dpi) {
    sw::ResetDesktop();
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(dpi);
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    HWND probe = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 10, 5, 5, nullptr, nullptr,
                                 nullptr, nullptr);
    GetWindowDpi(probe);
    DestroyWindow(probe);
  }
  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  ComPtr<IHostRecordDataSource> source;
  const int column;
  GraticuleDrawer* grid[2] = {nullptr, nullptr};
  ComPtr<TrellDraw::PolyLineTraceDrawer> trace[2];
  std::unique_ptr<FakePane> pane;
};

// The scene as its window's parent shows it, written as `name`: the lanes' scales drawn in the
// column, the pane's picture right of it. Each lane's column shows its channel's title, units and
// numbered ticks on the grid rows.
void ExpectPictureWithScales(Scene& s, const imagecheck::Canvas& pane, UINT dpi, const char* name) {
  imagecheck::Canvas whole(s.column + pane.width(), pane.height(), RGB(255, 255, 255));
  BitBlt(whole.dc(), s.column, 0, pane.width(), pane.height(), pane.dc(), 0, 0, SRCCOPY);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(s.pane->Lane(i)->Scale(1)->Draw(whole.dc(), nullptr, kGraphScaleDrawScreen), S_OK);
  }
  imagecheck::WritePicture(whole.surface(), name);
  for (int i = 0; i < 2; ++i) {
    RECT lane = s.pane->Lane(i)->Rect();
    lane.left += s.column;
    lane.right += s.column;
    TraceTest::ExpectScaleColumn(whole.surface(), *s.pane->Lane(i), lane, dpi);
  }
}

// Checks what every picture of the scene shows, whatever the dpi.
void ExpectScene(Scene& s, const imagecheck::Canvas& c, bool print = false) {
  const RECT lane0 = s.pane->Lane(0)->Rect();
  const RECT lane1 = s.pane->Lane(1)->Rect();
  const RECT axis = s.pane->TimeScale()->Rect();
  // The record-gap mark of record 1 (data from x 159) at x 156 in both lanes.
  const COLORREF gap = print ? RGB(0, 0, 0) : TrellDraw::kRecordGapColour;  // black in print
  EXPECT_EQ(c.At(156, lane0.top + 20), gap);
  EXPECT_EQ(c.At(156, lane1.top + 20), gap);
  // Threshold bands in lane 0: above line 1 (80) band 0x04, between the lines the middle band.
  const auto& t = s.grid[0]->Thresholds();
  EXPECT_EQ(c.At(5, lane0.top + t.row[0] - 2), t.band4);
  int middle = 0;
  for (int yy = lane0.top + t.row[0] + 1; yy < lane0.top + t.row[1]; ++yy) {
    middle += c.At(5, yy) == t.middle ? 1 : 0;
  }
  EXPECT_GT(middle, 10);
  EXPECT_EQ(c.At(5, lane0.top + t.row[0]), RGB(200, 0, 0));
  // Out of range in lane 1: above 100 (the top rows of the lane).
  int shaded = 0;
  for (int yy = lane1.top; yy < lane1.top + 5; ++yy) {
    shaded += c.At(25, yy) == TrellDraw::kOutOfRangeColour ? 1 : 0;
  }
  EXPECT_GT(shaded, 0);
  // The pre-trigger hatch over record 1 of lane 1, not over record 0.
  int hatched0 = 0, hatched1 = 0;
  for (int y = lane1.top + 10; y < lane1.top + 20; ++y) {
    for (int x = 20; x < 140; ++x) hatched0 += c.At(x, y) == TrellDraw::kPreTriggerColour ? 1 : 0;
    for (int x = 170; x < 300; ++x) hatched1 += c.At(x, y) == TrellDraw::kPreTriggerColour ? 1 : 0;
  }
  EXPECT_EQ(hatched0, 0);
  EXPECT_GT(hatched1, 200);  // 8 of every 20 pixels of each row

  // Beyond the data (x 309 on) the lanes show their background.
  EXPECT_EQ(c.At(350, lane0.top + 5), RGB(255, 255, 255));
  // The time axis: a major tick every 0.5 s = 50 px from each record's start, minors every 10 px.
  EXPECT_EQ(c.At(51, axis.top), RGB(0, 0, 0));
  EXPECT_EQ(c.At(51, axis.top + 1), RGB(0, 0, 0));
  EXPECT_EQ(c.At(41, axis.top), RGB(0, 0, 0));
  EXPECT_EQ(c.At(41, axis.top + 1), RGB(255, 255, 255));
  EXPECT_EQ(c.At(45, axis.top), RGB(255, 255, 255));
  EXPECT_EQ(c.At(209, axis.top), RGB(0, 0, 0));  // record 1's time starts again at x 159
  // Record 1's number box at its start.
  int box = 0;  // its ground around the digit, over its first rows
  for (int y = axis.top + 1; y < axis.top + 4; ++y)
    for (int x = 155; x < 175; ++x) box += c.At(x, y) == RGB(30, 30, 108) ? 1 : 0;
  EXPECT_GT(box, 6);
}

TEST(PanePictures, TwoLanesOverTwoRecordsAt96And144Dpi) {
  int heights[2] = {0, 0};
  int k = 0;
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    Scene s(dpi);
    heights[k++] = s.pane->TimeScale()->AxisHeight();
    imagecheck::Canvas c(402, 240, RGB(240, 240, 240));
    s.pane->Paint(c.dc(), RECT{0, 0, 402, 240}, nullptr);
    ExpectPictureWithScales(s, c, dpi, dpi == 96 ? "trace_pane_96dpi" : "trace_pane_144dpi");
    ExpectScene(s, c);
    // The time labels of record 0: "0" at x 1 is cut off on the left, "0.5" at x 51 or later.
    const auto* labels = s.pane->TimeScale()->LabelDrawer();
    ASSERT_NE(labels, nullptr);
  }
  EXPECT_GT(heights[1], heights[0]);  // the axis font grows with the dpi
}

TEST(PanePictures, PrintMode) {
  Scene s(96);
  s.pane->style_ |= TrellDraw::kStylePrint;
  s.pane->SetBackgroundColour(RGB(0, 0, 0));  // reported as white in print
  imagecheck::Canvas c(402, 240, RGB(240, 240, 240));
  s.pane->Paint(c.dc(), RECT{0, 0, 402, 240}, nullptr);
  ExpectPictureWithScales(s, c, 96, "trace_pane_print");
  ExpectScene(s, c, true);
  // Everything drawn against the paper is dark: the traces (a black one over lane 0, where the
  // screen's black background would have it drawn white, and a dark red one) in their own
  // colours, never white on white, and black outlines and the sweep line (the colour the pane
  // adjusts black to) black.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const RECT lane = s.pane->Lane(i)->Rect();
    int traced = 0;
    for (int y = lane.top; y < lane.bottom; ++y)
      for (int x = 1; x < 150; ++x) traced += c.At(x, y) == kTraceColours[i] ? 1 : 0;
    EXPECT_GT(traced, 100);
  }
  EXPECT_EQ(s.pane->GetBackgroundColour(), RGB(255, 255, 255));
  EXPECT_EQ(s.pane->AdjustTraceColour(RGB(0, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(s.pane->AdjustTraceColour(RGB(160, 0, 0)), RGB(160, 0, 0));
  // The print frame: the left and bottom edges of each lane in black.
  const RECT lane0 = s.pane->Lane(0)->Rect();
  EXPECT_EQ(c.At(0, lane0.top + 10), RGB(0, 0, 0));
  EXPECT_EQ(c.At(200, lane0.bottom), RGB(0, 0, 0));
}

}  // namespace
