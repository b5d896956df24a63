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
