// The controls' look reaches the window surface and display list.
#include <gtest/gtest.h>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/window_dc.h"

namespace {

TEST(ControlPaint, ButtonFaceAndStaticTextReachTheTopWindowSurface) {
  sw::ResetDesktop();
  testwin::Register();
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
  HWND button = CreateWindowExW(0, u"Button", u"Apply", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10,
                                10, 100, 30, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  CreateWindowExW(0, u"Static", u"Label", WS_CHILD | WS_VISIBLE, 10, 60, 100, 20, top,
                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_TRUE(button);
  sw::PumpUntilIdle();
  auto list = sw::GetWindowDisplayList(top);
  ASSERT_TRUE(list);
  gdi::DrawLog log(*list);
  EXPECT_TRUE(log.FindText(u"Label"));
  EXPECT_TRUE(log.FindText(u"Apply"));
  auto surface = sw::GetWindowSurface(top);
  ASSERT_TRUE(surface);
  // Inside the button's raised edge (2 pixels), away from its text: the button face.
  EXPECT_EQ(surface->ColorAt(10 + 5, 10 + 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(sw::OpenWindowDcCount(), 0);
  sw::ResetDesktop();
}

}  // namespace

namespace {

TEST(ControlPaint, RenderWindowCropsAChildOutOfItsTopWindow) {
  sw::ResetDesktop();
  testwin::Register();
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {50, 50, 250, 150});
  HWND black = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 20, 30, 40,
                               10, top, nullptr, nullptr, nullptr);
  gdi::Surface s = sw::RenderWindow(black);
  ASSERT_EQ(s.width, 40);
  ASSERT_EQ(s.height, 10);
  EXPECT_EQ(s.ColorAt(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(s.ColorAt(39, 9), RGB(0, 0, 0));
  gdi::Surface whole = sw::RenderWindow(top);
  EXPECT_EQ(whole.width, 200);
  EXPECT_EQ(whole.ColorAt(20, 30), RGB(0, 0, 0));
  EXPECT_NE(whole.ColorAt(19, 30), RGB(0, 0, 0));
  sw::ResetDesktop();
}

}  // namespace

namespace {

// A window's own vertical scroll bar is drawn beside its client area, and drawn again where its
// thumb moves to; nothing of what lay there before stays.
TEST(ControlPaint, WindowScrollBarIsDrawnAndFollowsItsPosition) {
  sw::ResetDesktop();
  testwin::Register();
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND pane = testwin::CreateChild(top, 1, {10, 10, 110, 190}, WS_CHILD | WS_VISIBLE | WS_VSCROLL);
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 399, 100, 0, 0};
  SetScrollInfo(pane, SB_VERT, &info, TRUE);
  sw::PumpUntilIdle();
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  RECT client{};
  GetClientRect(pane, &client);
  ASSERT_EQ(client.right, 100 - bar);
  auto surface = sw::GetWindowSurface(top);
  ASSERT_TRUE(surface);
  // The bar's middle column on the top-level surface: arrows at both ends, then a thumb a quarter
  // of the track long (page 100 of 400) at the track's top, the track's colour under it.
  const int x = 10 + client.right + bar / 2;
  const int track = 180 - 2 * bar;
  auto thumbAt = [&](int y) { return surface->ColorAt(x, 10 + bar + y) == GetSysColor(COLOR_BTNFACE); };
  EXPECT_TRUE(thumbAt(track / 8));
  EXPECT_EQ(surface->ColorAt(x, 10 + bar + track * 3 / 4), GetSysColor(COLOR_SCROLLBAR));
  SetScrollPos(pane, SB_VERT, 300, TRUE);  // the end: the thumb at the track's bottom
  sw::PumpUntilIdle();
  EXPECT_FALSE(thumbAt(track / 8));
  EXPECT_EQ(surface->ColorAt(x, 10 + bar + track / 8), GetSysColor(COLOR_SCROLLBAR));
  EXPECT_TRUE(thumbAt(track * 7 / 8));
  sw::ResetDesktop();
}

// A scroll moves the shown pixels with the content and its children, and the children that the
// move uncovers are painted again: the picture equals a fresh paint of the moved windows.
TEST(ControlPaint, ScrolledContentAndChildrenShowAsAFreshPaint) {
  sw::ResetDesktop();
  testwin::Register();
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  HWND pane = testwin::CreateChild(top, 1, {0, 0, 200, 100});
  // Black bars in view and one below the pane's view, inside a white panel.
  HWND panel = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, 0, 200,
                               300, pane, nullptr, nullptr, nullptr);
  for (int y : {20, 50, 120})
    CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 10, y, 50, 10, panel,
                    nullptr, nullptr, nullptr);
  sw::PumpUntilIdle();
  auto surface = sw::GetWindowSurface(top);
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->ColorAt(20, 25), RGB(0, 0, 0));
  ScrollWindowEx(pane, 0, -40, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
  sw::PumpUntilIdle();
  // The first bar moved up from 20 to -20 (out of view), the second from 50 to 10 (its pixels
  // moved), the third from 120 to 80 (uncovered by the move, painted afresh); the panel's white
  // where the first bar was.
  EXPECT_EQ(surface->ColorAt(20, 15), RGB(0, 0, 0));
  EXPECT_EQ(surface->ColorAt(20, 25), RGB(255, 255, 255));
  EXPECT_EQ(surface->ColorAt(20, 85), RGB(0, 0, 0));
  EXPECT_EQ(surface->ColorAt(20, 75), RGB(255, 255, 255));
  ScrollWindowEx(pane, 0, 40, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
  sw::PumpUntilIdle();
  EXPECT_EQ(surface->ColorAt(20, 25), RGB(0, 0, 0));
  EXPECT_EQ(surface->ColorAt(20, 85), RGB(255, 255, 255));
  (void)panel;
  sw::ResetDesktop();
}

// RDW_ALLCHILDREN paints every descendant again whatever the clipping style of the windows above
// it (a framed one at its client offset) and with RDW_FRAME their frames too: a redraw onto a
// blank surface shows what the first paint showed. Without it a parent that clips its children
// paints around them only.
TEST(ControlPaint, RedrawWithAllChildrenPaintsEveryDescendantAgain) {
  sw::ResetDesktop();
  testwin::Register();
  // The pane's frame: 8 px at its left and top, its client area from (18, 18) in the top window.
  testwin::SetHook([](HWND hwnd, UINT msg, WPARAM, LPARAM lparam, LRESULT* result) {
    if (msg != WM_NCCALCSIZE || GetDlgCtrlID(hwnd) != 1) return false;
    auto* r = reinterpret_cast<RECT*>(lparam);
    r->left += 8;
    r->top += 8;
    *result = 0;
    return true;
  });
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, {0, 0, 200, 200});
  HWND pane = testwin::CreateChild(top, 1, {10, 10, 190, 190},
                                   WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND grey = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, 5, 5, 100,
                              100, pane, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 20, 20, 30, 30, grey,
                  nullptr, nullptr, nullptr);
  const gdi::Surface first = sw::RenderWindow(top);
  // The black square's top-left corner at 18 + 5 + 20.
  ASSERT_EQ(first.ColorAt(43, 43), RGB(0, 0, 0));
  ASSERT_NE(first.ColorAt(42, 42), RGB(0, 0, 0));
  auto blankThenRedraw = [&](UINT flags, const RECT* part) {
    sw::ForgetWindowSurfaces();
    RedrawWindow(top, part, nullptr, flags);
    return sw::RenderWindow(top);
  };
  // The whole window, and its lower right part (which the children reach at their client
  // offsets), against the first paint.
  const UINT all = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW;
  for (const RECT part : {RECT{0, 0, 200, 200}, RECT{30, 30, 200, 200}}) {
    const gdi::Surface again = blankThenRedraw(all, &part);
    int differ = 0;
    for (int y = part.top; y < part.bottom; ++y)
      for (int x = part.left; x < part.right; ++x) differ += first.At(x, y) != again.At(x, y);
    EXPECT_EQ(differ, 0) << part.left;
  }
  const gdi::Surface alone = blankThenRedraw(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW, nullptr);
  EXPECT_EQ(alone.ColorAt(60, 60), RGB(255, 255, 255));
  testwin::SetHook(nullptr);
  sw::ResetDesktop();
}

}  // namespace
