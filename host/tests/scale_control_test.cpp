// The host's scale controls beside trace lanes: show and enable, value and conversion, range
// notifications, mouse drags heard by the drag observer, scale requests, copies, label width,
// and the control's window beside a lane.
#include "host/graphscale/scale_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/graphscale/graph_scale.h"
#include "platform/com/com_object.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/winuser.h"
#include "testsuite/imagecheck/golden.h"

namespace {

class Observer : public IDragScaleObserver {
 public:
  std::vector<std::string> heard;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT BeginDrag(LONG id) override { return Note("begin", id); }
  HRESULT EndDrag(LONG id) override { return Note("end", id); }
  HRESULT ScalingChanged(LONG id, LONG, const GraphScaleTransform*) override {
    return Note("changed", id);
  }
  HRESULT AutoScaleRequest(LONG id) override { return Note("request", id); }
  ULONG refs = 1;

 private:
  HRESULT Note(const char* what, LONG id) {
    heard.push_back(std::string(what) + std::to_string(id));
    return S_OK;
  }
};

struct Control {
  Control() {
    scale.Attach(Kiv::CreateScaleControl(nullptr, 0, 2));
    scale->QueryInterface(IID_IHostScaleControl,
                          reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()));
  }
  GraphScaleRange Range() {
    GraphScaleRange r{0, 0};
    scale->GetRange(&r);
    return r;
  }
  ComPtr<IGraphScale> scale;
  ComPtr<IHostScaleControl> control;
};

TEST(ScaleControl, ShowEnableValueAndRangeNotifications) {
  Control c;
  ASSERT_TRUE(c.control);
  BOOL flag = TRUE;
  c.control->IsHidden(&flag);
  EXPECT_FALSE(flag);
  c.control->Show(FALSE);
  c.control->IsHidden(&flag);
  EXPECT_TRUE(flag);
  c.control->Enable(0);
  c.control->IsEnabled(&flag);
  EXPECT_FALSE(flag);
  c.control->Enable(static_cast<SHORT>(0xFFFF));
  c.control->IsEnabled(&flag);
  EXPECT_TRUE(flag);

  Observer observer;
  ASSERT_EQ(c.scale->AddDragObserver(&observer, nullptr), S_OK);
  const GraphScaleRange empty{4, 4};
  EXPECT_EQ(c.control->NotifyRange(&empty), E_INVALIDARG);
  EXPECT_TRUE(observer.heard.empty());
  const GraphScaleRange range{8, -2};
  EXPECT_EQ(c.control->NotifyRange(&range), S_OK);
  EXPECT_EQ(observer.heard, std::vector<std::string>{"changed2"});
  double value = 0;
  GraphScaleTransform conversion{0, 0};
  const GraphScaleTransform units{2.0, 0.5};
  c.scale->SetUnits(&units, u"mmHg");
  c.control->GetValue(&value, &conversion);
  EXPECT_EQ(value, 10.0);
  EXPECT_EQ(conversion.scale, 2.0);
  EXPECT_EQ(conversion.offset, 0.5);
  EXPECT_EQ(c.scale->RemoveDragObserver(&observer), S_OK);
  EXPECT_EQ(observer.refs, 1u);
}

TEST(ScaleControl, ADragMovesTheRangeByTheDraggedPixels) {
  Control c;
  // 101 rows: the range reaches from the first to the last, 100 rows apart.
  const RECT rect{0, 0, 40, 101};
  c.scale->SetRect(&rect);
  const GraphScaleRange range{10, -10};
  c.scale->SetRange(&range);
  Observer observer;
  c.scale->AddDragObserver(&observer, nullptr);
  // Down by 25 of the 100 rows: both ends up by a quarter of the span (5).
  EXPECT_EQ(Kiv::DragScaleControl(c.scale.Get(), 40, 65), S_OK);
  EXPECT_EQ(observer.heard, (std::vector<std::string>{"begin2", "changed2", "end2"}));
  EXPECT_DOUBLE_EQ(c.Range().maximum, 15.0);
  EXPECT_DOUBLE_EQ(c.Range().minimum, -5.0);
  c.scale->RemoveDragObserver(&observer);
}

// A lane's scale shows its range's ends inside the lane: the maximum on its first row, the
// minimum on its last (row 100 of 101), both in the transform the lane's drawers take and in the
// scale's own ticks; a frozen copy keeps that. A plain axis object (a graph's) keeps its range
// over the rectangle's whole length.
TEST(ScaleControl, TheRangesEndsLieOnTheLanesFirstAndLastRows) {
  Control c;
  const RECT rect{0, 0, 40, 101};
  c.scale->SetRect(&rect);
  const GraphScaleRange range{100, 0};
  c.scale->SetRange(&range);
  GraphScaleTransform t{0, 0};
  ASSERT_EQ(c.scale->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ((100 + t.offset) * t.scale, 0.0);
  EXPECT_DOUBLE_EQ((0 + t.offset) * t.scale, 100.0);
  ComPtr<IGraphScaleDrawing> drawing;
  c.scale->QueryInterface(IID_IGraphScaleDrawing, drawing.ReleaseAndGetVoidAddress());
  ASSERT_TRUE(drawing);
  GraphScaleTick ticks[16]{};
  LONG count = 0;
  ASSERT_EQ(drawing->GetTicks(16, ticks, &count), S_OK);
  ASSERT_GE(count, 2);
  EXPECT_EQ(ticks[0].offset, 100);  // the tick at 0 on the last row
  EXPECT_EQ(ticks[count - 1].offset, 0);
  ComPtr<IGraphScale> copy;
  ASSERT_EQ(c.control->CreateCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(copy->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ((0 + t.offset) * t.scale, 100.0);

  ComPtr<IGraphScale> plain(Kiv::CreateGraphScaleObject(kGraphScaleYAxis), false);
  plain->SetRect(&rect);
  plain->SetRange(&range);
  ASSERT_EQ(plain->GetPixelTransform(&t), S_OK);
  EXPECT_DOUBLE_EQ((0 + t.offset) * t.scale, 101.0);
}

TEST(ScaleControl, ScaleRequestsCopiesAndLabelWidth) {
  Control c;
  EXPECT_EQ(c.control->AnswerScaleRequest(), S_FALSE);  // no home range
  ComPtr<IGraphScaleRange> ranges;
  c.scale->QueryInterface(IID_IGraphScaleRange,
                          reinterpret_cast<void**>(ranges.ReleaseAndGetAddressOf()));
  ASSERT_TRUE(ranges);
  const GraphScaleRange home{50, 0};
  ranges->SetHomeRange(&home);
  const GraphScaleRange range{3, 1};
  c.scale->SetRange(&range);
  EXPECT_EQ(c.control->AnswerScaleRequest(), S_OK);
  EXPECT_EQ(c.Range().maximum, 50.0);

  const RECT rect{0, 0, 40, 100};
  c.scale->SetRect(&rect);
  ComPtr<IGraphScale> copy;
  ASSERT_EQ(c.control->CreateCopy(copy.ReleaseAndGetAddressOf()), S_OK);
  c.scale->SetRange(&range);
  GraphScaleRange copied{0, 0};
  copy->GetRange(&copied);
  EXPECT_EQ(copied.maximum, 50.0);  // the copy keeps what the control had
  LONG width = 0;
  EXPECT_EQ(c.control->GetLabelWidth(&width), S_OK);
  EXPECT_GT(width, 0);
  EXPECT_EQ(Kiv::DragScaleControl(copy.Get(), 0, 1), E_INVALIDARG);
}

// Given a parent window, the control is a child window on the scale's rectangle that draws the
// axis: the label and units rotated in the column's left band, each tick at its right edge with
// its number left of it; Show hides and shows the window. Written as scale_control.png.
TEST(ScaleControl, AWindowBesideTheLaneDrawsTheAxis) {
  sw::ResetDesktop();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  ComPtr<IGraphScale> scale;
  scale.Attach(Kiv::CreateScaleControl(parent, 0, 1));
  ComPtr<IHostScaleControl> control;
  scale->QueryInterface(IID_IHostScaleControl,
                        reinterpret_cast<void**>(control.ReleaseAndGetAddressOf()));
  ASSERT_TRUE(control);
  HWND window = control->GetWindow();
  ASSERT_NE(window, parent);
  EXPECT_EQ(GetParent(window), parent);
  const RECT column{20, 10, 80, 190};  // in the parent's client coordinates
  scale->SetRect(&column);
  RECT placed{};
  GetWindowRect(window, &placed);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 20);
  EXPECT_EQ(placed.top, 10);
  EXPECT_EQ(placed.right, 80);
  EXPECT_EQ(placed.bottom, 190);
  const GraphScaleRange range{100, 0};  // ticks every 20 over 180 px: 36 px apart
  scale->SetRange(&range);
  scale->SetUnits(nullptr, u"mmHg");
  scale->SetLabel(u"Pressure");

  auto dark = [](COLORREF c) {
    return GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128;
  };
  auto ink = [&](const gdi::Surface& s, int x0, int x1) {
    int n = 0;
    for (int y = column.top; y < column.bottom; ++y)
      for (int x = x0; x < x1; ++x) n += dark(s.ColorAt(x, y)) ? 1 : 0;
    return n;
  };
  gdi::Surface shown = sw::RenderWindow(parent);
  imagecheck::WritePicture(shown, "scale_control");
  EXPECT_GT(ink(shown, column.left, column.left + 16), 60);       // "Pressure (mmHg)"
  EXPECT_GT(ink(shown, column.left + 16, column.right - 4), 40);  // the numbers
  // The tick of 60 at 180 × 40 / 100 = 72 px from the top, the number "60" beside it.
  EXPECT_TRUE(dark(shown.ColorAt(column.right - 1, column.top + 72)));
  EXPECT_EQ(ink(shown, 0, column.left), 0);  // nothing outside the column

  control->Show(FALSE);
  EXPECT_FALSE(IsWindowVisible(window));
  control->Show(TRUE);
  EXPECT_TRUE(IsWindowVisible(window));
  scale.Reset();
  control.Reset();
  EXPECT_FALSE(IsWindow(window));  // the window goes with the control
  DestroyWindow(parent);
}

}  // namespace
