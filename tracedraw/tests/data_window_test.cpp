// The data window: accelerators to the scroll bar, painting under the data lock, the mouse-leave
// request, the Ctrl cursor of the keyboard hook, focus after a zoom click, the fault guard; and
// the zoom control: ratio texts, gadgets by creation flags, the ratio menu, the show-latest flash,
// tooltips and enabling.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/user/commctrl.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "tracedraw/tests/pane_fakes.h"
#include "tracedraw/tests/window_fixture.h"

namespace {

using TraceTest::FakeSource;
using TraceTest::LaneWindow;
using TrellDraw::ZoomControlWin;

// 100,000 samples at 10 per pixel: 10,000 positions, far wider than the window.
class DataWindowTest : public TraceTest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    source_.view.samples = 100000;
  }
  LaneWindow* Make(std::int32_t zoomFlags = 0, std::uint32_t style = 0x80000000u) {
    return MakeWindow(&source_, RECT{40, 10, 540, 210}, 620, 300, [&](LaneWindow& w) {
      w.zoomControlFlags_ = zoomFlags;
      w.style_ = style;
      w.SetLaneCount(2);
    });
  }
  ZoomControlWin* Zoom(LaneWindow* w) { return dynamic_cast<ZoomControlWin*>(w->ZoomControl()); }
  static POINT Centre(const owl::TGadget& g) {
    const owl::TRect& b = g.GetBounds();
    return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  FakeSource source_;
};

// An object that asks, from another thread, whether the pane's data lock is free when the paint
// starts and when it draws over the lanes.
class LockProbe : public TraceTest::CountingObject {
 public:
  explicit LockProbe(TrellDraw::DataPane& pane) : pane_(pane) {}
  std::vector<bool> freeDuringPaint;
  bool throwOnPaint = false;
  bool OnPaneEvent(TrellDraw::PaneEvent e, std::int64_t a, std::int64_t b) override {
    if (e == TrellDraw::PaneEvent::kPaintStart) freeDuringPaint.push_back(FreeElsewhere());
    return CountingObject::OnPaneEvent(e, a, b);
  }
  void OnPaint(HDC, const RECT&) override {
    if (throwOnPaint) throw std::runtime_error("drawer failed");
  }
  bool FreeElsewhere() {
    bool free = false;
    std::thread probe([&] {
      free = pane_.TryLock();
      if (free) pane_.Unlock();
    });
    probe.join();
    return free;
  }

 private:
  TrellDraw::DataPane& pane_;
};

TEST_F(DataWindowTest, ArrowKeysBecomeScrollRequestsToTheScrollBar) {
  LaneWindow* w = Make();
  ASSERT_NE(w->ScrollBar(), nullptr);
  HWND bar = w->ScrollBar()->Handle();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(::GetFocus(), w->HWindow);
  const struct {
    const char* name;
    bool shift;
    int key;
    WPARAM code;
    int direction;  // of the right edge
  } cases[] = {{"Left", false, VK_LEFT, SB_LINEUP, -1},
               {"Right", false, VK_RIGHT, SB_LINEDOWN, 1},
               {"ShiftLeft", true, VK_LEFT, SB_PAGEUP, -1},
               {"ShiftRight", true, VK_RIGHT, SB_PAGEDOWN, 1}};
  std::int64_t lineStep = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->rightEdge_ = 5000;
    w->UpdateScrollBar();
    sw::StartTrace();
    sw::ClearTrace();
    ui::SetModifiers(c.shift, false);
    ui::Key(c.key);
    ui::SetModifiers(false, false);
    sw::StopTrace();
    std::vector<WPARAM> codes;
    for (const auto& e : sw::Trace()) {
      if (e.message == WM_HSCROLL && e.hwnd == bar) codes.push_back(e.wparam);
    }
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], c.code);
    const std::int64_t moved = w->rightEdge_ - 5000;
    EXPECT_EQ(moved > 0 ? 1 : (moved < 0 ? -1 : 0), c.direction);
    if (c.shift) {
      EXPECT_GT(std::abs(moved), lineStep);  // a page is more than a line
    } else {
      lineStep = std::max<std::int64_t>(lineStep, std::abs(moved));
    }
  }
}

// The bar is shown only where it holds its two arrows whole, each as wide as the bar is high: a
// strip narrower than that (a small window) hides it, and a wider one shows it again.
TEST_F(DataWindowTest, TheScrollBarIsShownOnlyWhereItHoldsBothArrows) {
  LaneWindow* w = Make();
  ASSERT_NE(w->ScrollBar(), nullptr);
  HWND bar = w->ScrollBar()->Handle();
  ASSERT_NE(bar, nullptr);
  const int high = 17;
  const struct {
    int width;
    bool shown;
  } cases[] = {{300, true}, {2 * high - 1, false}, {2 * high, true}, {4, false},
               {0, false},  {2 * high + 1, true},  {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    w->ScrollBar()->SetRect(RECT{10, 250, 10 + c.width, 250 + high});
    EXPECT_EQ(IsWindowVisible(bar) != FALSE, c.shown);
    RECT r{};
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.right - r.left, c.width);
  }
}

TEST_F(DataWindowTest, TheUsersScrollingOfTheBarReachesThePane) {
  LaneWindow* w = Make();
  HWND bar = w->ScrollBar()->Handle();
  w->rightEdge_ = 5000;
  w->UpdateScrollBar();
  ui::Scroll(bar, SB_CTL, SB_PAGEDOWN);  // WM_HSCROLL goes to the bar's parent, the frame
  const std::int64_t paged = w->rightEdge_;
  EXPECT_GT(paged, 5000);
  ui::Scroll(bar, SB_CTL, SB_LINEUP);
  EXPECT_LT(w->rightEdge_, paged);
}

TEST_F(DataWindowTest, AcceleratorWithoutScrollBarIsConsumed) {
  LaneWindow* w = Make(0, 0x80000000u | TrellDraw::kStyleNoControls);
  EXPECT_EQ(w->ScrollBar(), nullptr);
  EXPECT_EQ(w->ZoomControl(), nullptr);
  w->rightEdge_ = 5000;
  for (int id : {TrellDraw::kCmdScrollLineLeft, TrellDraw::kCmdScrollPageRight}) {
    EXPECT_EQ(::SendMessageW(w->HWindow, WM_COMMAND, MAKEWPARAM(id, 1), 0), 1) << id;
  }
  ui::Key(VK_RIGHT);
  EXPECT_EQ(w->rightEdge_, 5000);
}

TEST_F(DataWindowTest, PaintRunsInsideTheDataLock) {
  LaneWindow* w = Make();
  LockProbe probe(*w);
  w->AddObject(&probe, 1);
  EXPECT_TRUE(probe.FreeElsewhere());
  ::InvalidateRect(w->HWindow, nullptr, FALSE);
  sw::PumpUntilIdle();
  ASSERT_FALSE(probe.freeDuringPaint.empty());
  for (bool free : probe.freeDuringPaint) EXPECT_FALSE(free);
  EXPECT_TRUE(probe.FreeElsewhere());  // and released afterwards
  frame_.reset();  // the window goes before the object it holds
}

TEST_F(DataWindowTest, AFailingPaintLeavesTheBackgroundAndNothingEscapes) {
  LaneWindow* w = Make();
  w->SetBackgroundColour(RGB(10, 20, 30));
  LockProbe probe(*w);
  probe.throwOnPaint = true;
  w->AddObject(&probe, 1);
  ::InvalidateRect(w->HWindow, nullptr, FALSE);
  EXPECT_NO_THROW(sw::PumpUntilIdle());
  const gdi::Surface picture = sw::RenderWindow(w->HWindow);
  for (POINT p : {POINT{5, 5}, POINT{250, 100}, POINT{495, 195}}) {
    EXPECT_EQ(picture.ColorAt(p.x, p.y), RGB(10, 20, 30)) << p.x << "," << p.y;
  }
  EXPECT_TRUE(probe.FreeElsewhere());  // the lock was not left held
  // Other messages: a throwing mouse handler is answered 0.
  class Thrower : public TraceTest::CountingObject {
   public:
    void OnMouse(int, UINT, POINT) override { throw std::runtime_error("object failed"); }
  } thrower;
  w->AddObject(&thrower, 2);
  EXPECT_EQ(::SendMessageW(w->HWindow, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10)), 0);
  frame_.reset();  // the window goes before the objects it holds
}

TEST_F(DataWindowTest, OneLeaveRequestPerEntry) {
  LaneWindow* w = Make();
  const int before = sw::TrackMouseLeaveRequests();
  for (int x : {20, 30, 40}) ui::MouseMove(w->HWindow, POINT{x, 50});
  EXPECT_EQ(sw::TrackMouseLeaveRequests() - before, 1);
  EXPECT_EQ(w->MouseTracking(), -1);
  EXPECT_TRUE(TrellDraw::DataWinBase::MouseInside());
  ui::MouseMove(frame_->HWindow, POINT{5, 280});  // out of the data window: WM_MOUSELEAVE
  EXPECT_EQ(w->MouseTracking(), 0);
  EXPECT_FALSE(TrellDraw::DataWinBase::MouseInside());
  for (int x : {20, 30}) ui::MouseMove(w->HWindow, POINT{x, 60});
  EXPECT_EQ(sw::TrackMouseLeaveRequests() - before, 2);
}

TEST_F(DataWindowTest, CtrlOverADataWindowShowsTheMoveCursorOnly) {
  LaneWindow* w = Make();
  ASSERT_NE(TrellDraw::DataWinBase::KeyboardHook(), nullptr);
  HCURSOR move = ::LoadCursorW(nullptr, IDC_SIZEALL);
  HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);
  ui::MouseMove(w->HWindow, POINT{100, 50});
  ::SetCursor(cross);
  ui::KeyDown(VK_CONTROL);
  EXPECT_EQ(::GetCursor(), move);
  ui::KeyUp(VK_CONTROL);
  EXPECT_EQ(::GetCursor(), cross);  // the cursor shown before comes back
  // Over another window Ctrl changes nothing.
  ui::MouseMove(frame_->HWindow, POINT{5, 280});
  ::SetCursor(cross);
  ui::KeyDown(VK_CONTROL);
  EXPECT_EQ(::GetCursor(), cross);
  ui::KeyUp(VK_CONTROL);
  EXPECT_EQ(::GetCursor(), cross);
}

TEST_F(DataWindowTest, TheHookIsInstalledOnceAndRemovedOnUnload) {
  LaneWindow* w = Make();
  HHOOK hook = TrellDraw::DataWinBase::KeyboardHook();
  ASSERT_NE(hook, nullptr);
  auto* second = new LaneWindow(frame_.get(), &source_);
  EXPECT_EQ(TrellDraw::DataWinBase::KeyboardHook(), hook);
  delete second;
  (void)w;
  TrellDraw::DataWinBase::RemoveKeyboardHook();
  EXPECT_EQ(TrellDraw::DataWinBase::KeyboardHook(), nullptr);
  EXPECT_FALSE(::UnhookWindowsHookEx(hook));  // already gone from the system
}

TEST_F(DataWindowTest, ZoomClickLeavesTheFocusInTheDataWindow) {
  LaneWindow* w = Make();
  ZoomControlWin* zoom = Zoom(w);
  ASSERT_NE(zoom, nullptr);
  ASSERT_EQ(w->GetRatio().numerator, 10);
  ::SetFocus(frame_->HWindow);
  ui::Click(zoom->HWindow, Centre(*zoom->CompressButton()));
  EXPECT_EQ(::GetFocus(), w->HWindow);
  EXPECT_EQ(w->GetRatio().numerator, 20);  // compress: the next step up
  EXPECT_EQ(std::u16string(zoom->RatioButton()->GetText()), u"20:1");
  ui::Click(zoom->HWindow, Centre(*zoom->ExpandButton()));
  EXPECT_EQ(w->GetRatio().numerator, 10);
  EXPECT_EQ(::GetFocus(), w->HWindow);
}

TEST_F(DataWindowTest, ControlsSitUnderTheWindow) {
  LaneWindow* w = Make();
  const RECT bar = w->ScrollBar()->GetRect();
  const RECT zoom = w->ZoomControl()->GetRect();
  // The data window spans x 40-540, y 10-210: the controls start one pixel below it, the zoom
  // control at the scroll bar's right end, both as high as the zoom control wants.
  EXPECT_EQ(bar.top, 211);
  EXPECT_EQ(bar.left, 41);
  EXPECT_EQ(zoom.left, bar.right);
  EXPECT_EQ(zoom.right, 539);
  EXPECT_EQ(zoom.bottom - zoom.top, w->ZoomControl()->GetDesiredSize().cy);
  EXPECT_EQ(bar.bottom, zoom.bottom);
  // Moved without a new size, the controls follow.
  ::MoveWindow(w->HWindow, 50, 20, 500, 200, TRUE);
  sw::PumpUntilIdle();
  EXPECT_EQ(w->ScrollBar()->GetRect().top, 221);
  EXPECT_EQ(w->ScrollBar()->GetRect().left, 51);
}

// ---- The zoom control ---------------------------------------------------------------------------

TEST(ZoomRatioText, ThreeSignificantDigitsInTheRatioStyles) {
  const struct {
    std::int64_t numerator, denominator;
    const char16_t* text;
  } cases[] = {{1, 10, u"x10"},     {1, 2, u"x2"},         {1, 1, u"1:1"},
               {5, 2, u"2.5:1"},    {1000, 1, u"1k:1"},    {1500, 1, u"1.5k:1"},
               {500000, 1, u"500k:1"}, {0, 1, u"x?"},      {999, 1, u"999:1"},
               {5000, 1, u"5k:1"},  {1, 3, u"x3"},         {2, 3, u"x1.5"},
               // Around a thousand, either way: three digits, never an exponent.
               {9996, 10, u"1k:1"}, {9994, 10, u"999:1"},  {1, 1100, u"x1.1k"},
               {1, 1000, u"x1k"},   {10, 9996, u"x1k"},    {10, 9994, u"x999"},
               {1, 4096, u"x4.1k"}, {1, 123456, u"x123k"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(ZoomControlWin::FormatRatio({c.numerator, c.denominator}).View()),
              c.text)
        << c.numerator << "/" << c.denominator;
  }
}

TEST_F(DataWindowTest, GadgetsFollowTheCreationFlags) {
  auto ids = [](ZoomControlWin* z) {
    std::vector<int> v;
    for (owl::TGadget* g = z->FirstGadget(); g != nullptr; g = z->NextGadget(*g)) {
      v.push_back(g->GetId());
    }
    return v;
  };
  LaneWindow* plain = Make();
  EXPECT_EQ(ids(Zoom(plain)), (std::vector<int>{109, 214, 103}));
  frame_.reset();
  LaneWindow* full = Make(static_cast<std::int32_t>(0x80000000u | 0x20000000u));
  ZoomControlWin* zoom = Zoom(full);
  EXPECT_EQ(ids(zoom), (std::vector<int>{2149, 213, 109, 214, 103}));
  // The ratio button keeps the width of " 5000:1 "; all gadgets share its height.
  const int height = zoom->RatioButton()->GetBounds().Height();
  EXPECT_GT(height, 0);
  for (owl::TGadget* g = zoom->FirstGadget(); g != nullptr; g = zoom->NextGadget(*g)) {
    EXPECT_EQ(g->GetBounds().Height(), height) << g->GetId();
  }
  EXPECT_EQ(zoom->GetDesiredSize().cy, height);
  // Auto-scale is not offered: a click changes nothing.
  const Qor::Rational before = full->GetRatio();
  ui::Click(zoom->HWindow, Centre(*zoom->AutoScaleButton()));
  EXPECT_EQ(full->GetRatio().numerator, before.numerator);
  EXPECT_EQ(full->AutoFitHorizontally(), E_NOTIMPL);
  // Show latest moves the view to the end of the data.
  full->rightEdge_ = 3000;
  ui::Click(zoom->HWindow, Centre(*zoom->ShowLatestButton()));
  EXPECT_EQ(full->rightEdge_, 10000);
}

TEST_F(DataWindowTest, RatioMenuChecksTheCurrentRatioAndSetsTheChosenOne) {
  LaneWindow* w = Make();
  ZoomControlWin* zoom = Zoom(w);
  int count = 0;
  std::vector<UINT> checked;
  std::vector<UINT> ids;
  sw::test::AnswerPopupMenu(1144, [&] {
    HMENU menu = zoom->RatioButton()->GetMenu();
    count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      const UINT id = ::GetMenuItemID(menu, i);
      ids.push_back(id);
      if (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) checked.push_back(id);
    }
  });
  ui::Click(zoom->HWindow, Centre(*zoom->RatioButton()));
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  ASSERT_EQ(count, 21);
  EXPECT_EQ(ids.front(), 1130u);
  EXPECT_EQ(ids.back(), 1150u);
  EXPECT_EQ(checked, (std::vector<UINT>{1136}));  // 10:1, the ratio of a new pane
  // The log shows the menu as the resource gives it.
  const auto& log = sw::test::PopupMenuLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().items.size(), 21u);
  EXPECT_EQ(log.back().items[14].text, u"   5k:1 ");
  EXPECT_EQ(log.back().owner, zoom->HWindow);
  EXPECT_EQ(w->GetRatio().numerator, 5000);
  EXPECT_EQ(w->GetRatio().denominator, 1);
  EXPECT_EQ(std::u16string(zoom->RatioButton()->GetText()), u"5k:1");
  // Every command maps to the ratio its text names.
  const double expected[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000,
                             10000, 20000, 50000, 100000, 200000, 500000};
  for (int i = 0; i < 21; ++i) {
    Qor::Rational r;
    ASSERT_TRUE(zoom->RatioOfCommand(1130 + i, &r));
    EXPECT_DOUBLE_EQ(static_cast<double>(r.numerator) / static_cast<double>(r.denominator),
                     expected[i]);
  }
  Qor::Rational none;
  EXPECT_FALSE(zoom->RatioOfCommand(1151, &none));
}

TEST_F(DataWindowTest, ShowLatestFlashesOnlyWhileSamplingAwayFromTheLatestData) {
  LaneWindow* w = Make(static_cast<std::int32_t>(0x80000000u));
  ZoomControlWin* zoom = Zoom(w);
  UxSizableButtonGadget* latest = zoom->ShowLatestButton();
  ASSERT_NE(latest, nullptr);
  w->SetFollow(false, false);  // away from the latest data, not sampling
  EXPECT_FALSE(zoom->Flashing());
  EXPECT_FALSE(latest->Running());
  w->SamplingStart(0);  // sampling follows the latest data
  EXPECT_FALSE(zoom->Flashing());
  w->SetFollow(false, false);
  EXPECT_TRUE(zoom->Flashing());
  EXPECT_TRUE(latest->Running());
  EXPECT_EQ(latest->GetFlashState(), 3);
  EXPECT_EQ(Qor::LowPriorityTimer::PeriodFor(0.1), 100u);
  w->SetFollow(true, false);  // back at the latest data
  EXPECT_FALSE(zoom->Flashing());
  EXPECT_FALSE(latest->Running());
  EXPECT_EQ(latest->GetFlashState(), 0);
  w->SetFollow(false, false);
  EXPECT_TRUE(zoom->Flashing());
  // Command 102 turns scrolling while sampling back on while show latest is not pressed.
  ::SendMessageW(zoom->HWindow, WM_COMMAND, TrellDraw::kCmdScrollWhileSampling, 0);
  EXPECT_TRUE(w->Following());
  EXPECT_FALSE(zoom->Flashing());
  w->SetFollow(false, false);
  w->SamplingStop(false);  // the flash ends with the sampling
  EXPECT_FALSE(zoom->Flashing());
  EXPECT_FALSE(latest->Running());
}

TEST_F(DataWindowTest, TooltipsAndEnablingFollowTheDataWindow) {
  LaneWindow* w = Make(static_cast<std::int32_t>(0x80000000u | 0x20000000u));
  ZoomControlWin* zoom = Zoom(w);
  const struct {
    int id;
    const char16_t* tip;
  } tips[] = {{103, u"Expand horizontal scaling"},
              {109, u"Compress horizontal scaling"},
              {214, u"Set horizontal scaling"},
              {2149, u"Show latest data"},
              {213, u"Auto-scale horizontally to fit all traces in overlay"},
              {102, u"Toggle scroll while sampling on/off"}};
  for (const auto& t : tips) EXPECT_EQ(zoom->GetHintText(t.id), t.tip) << t.id;
  zoom->SetAutoScaleTooltip(Qor::String(u"Fit the overlay"));
  EXPECT_EQ(zoom->GetHintText(213), u"Fit the overlay");

  for (owl::TGadget* g = zoom->FirstGadget(); g != nullptr; g = zoom->NextGadget(*g)) {
    EXPECT_TRUE(g->GetEnabled()) << g->GetId();
  }
  ::EnableWindow(w->HWindow, FALSE);
  sw::PumpUntilIdle();
  for (owl::TGadget* g = zoom->FirstGadget(); g != nullptr; g = zoom->NextGadget(*g)) {
    EXPECT_FALSE(g->GetEnabled()) << g->GetId();
  }
  ::EnableWindow(w->HWindow, TRUE);
  sw::PumpUntilIdle();
  EXPECT_TRUE(zoom->ExpandButton()->GetEnabled());
}

}  // namespace
