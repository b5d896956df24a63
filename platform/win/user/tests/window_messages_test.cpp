// Message sequences of the window tree, sent versus posted order, subclassing and timers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"

using testwin::Expect;

namespace {

class WindowMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    sw::StartTrace();
  }
  void TearDown() override { sw::ResetDesktop(); }

  void ExpectSequence(HWND hwnd, const std::vector<Expect>& expected,
                      const std::vector<UINT>& only = {}) {
    std::string why;
    EXPECT_TRUE(testwin::Matches(sw::TraceFor(hwnd, only), expected, &why)) << why;
  }
};

TEST_F(WindowMessages, CreateVisibleTopLevelWindow) {
  HWND h = testwin::CreateTop();
  ASSERT_TRUE(IsWindow(h));
  ExpectSequence(h, {{WM_GETMINMAXINFO},
                     {WM_NCCREATE},
                     {WM_NCCALCSIZE},
                     {WM_CREATE},
                     {WM_SIZE},
                     {WM_MOVE},
                     {WM_SHOWWINDOW},
                     {WM_WINDOWPOSCHANGING},
                     {WM_WINDOWPOSCHANGED},
                     {WM_ACTIVATE, true}});
  WCHAR text[16];
  GetWindowTextW(h, text, 16);
  EXPECT_EQ(std::u16string(text), u"top");
  EXPECT_EQ(GetActiveWindow(), h);
}

TEST_F(WindowMessages, CreateChildNotifiesParent) {
  HWND top = testwin::CreateTop();
  sw::ClearTrace();
  HWND child = testwin::CreateChild(top, 7, {10, 20, 60, 50});
  ExpectSequence(child, {{WM_NCCREATE},
                         {WM_NCCALCSIZE},
                         {WM_CREATE},
                         {WM_SIZE},
                         {WM_MOVE},
                         {WM_SHOWWINDOW},
                         {WM_WINDOWPOSCHANGING},
                         {WM_WINDOWPOSCHANGED}});
  ExpectSequence(top, {{WM_PARENTNOTIFY}});
  const auto& t = sw::Trace();
  auto size = std::find_if(t.begin(), t.end(),
                           [&](auto& e) { return e.hwnd == child && e.message == WM_SIZE; });
  ASSERT_NE(size, t.end());
  EXPECT_EQ(size->lparam, MAKELPARAM(50, 30));
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetDlgItem(top, 7), child);
}

// A window procedure that deflates the proposed rectangle gets a frame: its client area shrinks
// and moves, GetWindowDC covers the whole window, and WM_NCPAINT comes before WM_PAINT once the
// window is shown or resized.
TEST_F(WindowMessages, NonClientFrameFromNcCalcSize) {
  testwin::SetHook([](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m != WM_NCCALCSIZE) return false;
    auto* rect = reinterpret_cast<RECT*>(l);
    rect->left += 3;
    rect->top += 5;
    rect->right -= 7;
    rect->bottom -= 11;
    *r = 0;
    return true;
  });
  HWND h = testwin::CreateTop(WS_POPUP, {100, 100, 200, 150});
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 90);
  EXPECT_EQ(client.bottom, 34);
  POINT p{103, 105};
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  sw::ClearTrace();
  ShowWindow(h, SW_SHOWNA);
  sw::PumpUntilIdle();
  ExpectSequence(h, {{WM_NCPAINT}, {WM_PAINT}}, {WM_NCPAINT, WM_PAINT});

  // The window DC's (0, 0) is the window's top-left pixel; the client DC's is the client's.
  HDC window = GetWindowDC(h);
  HDC dc = GetDC(h);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 100, 50};
  FillRect(window, &all, red);
  RECT one{0, 0, 1, 1};
  FillRect(dc, &one, blue);
  ReleaseDC(h, dc);
  ReleaseDC(h, window);
  DeleteObject(red);
  DeleteObject(blue);
  gdi::Surface s = sw::RenderWindow(h);
  EXPECT_EQ(s.ColorAt(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(s.ColorAt(99, 49), RGB(255, 0, 0));
  EXPECT_EQ(s.ColorAt(3, 5), RGB(0, 0, 255));

  sw::ClearTrace();
  MoveWindow(h, 100, 100, 120, 60, TRUE);
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 110);
  EXPECT_EQ(client.bottom, 44);
  sw::PumpUntilIdle();
  ExpectSequence(h, {{WM_NCCALCSIZE}, {WM_NCPAINT}, {WM_PAINT}},
                 {WM_NCCALCSIZE, WM_NCPAINT, WM_PAINT});
  testwin::SetHook(nullptr);
}

TEST_F(WindowMessages, CreateFailsWhenCreateReturnsMinusOne) {
  testwin::SetHook([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  });
  HWND h = testwin::CreateTop();
  EXPECT_EQ(h, nullptr);
}

struct PosCase {
  const char* name;
  int x, y, cx, cy;
  UINT flags;
  std::vector<Expect> expected;
};

class WindowPos : public WindowMessages, public ::testing::WithParamInterface<PosCase> {};

TEST_P(WindowPos, SendsWhatChanged) {
  const PosCase& c = GetParam();
  HWND top = testwin::CreateTop();
  HWND child = testwin::CreateChild(top, 1, {10, 10, 110, 60});
  sw::ClearTrace();
  SetWindowPos(child, nullptr, c.x, c.y, c.cx, c.cy, c.flags);
  ExpectSequence(child, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPos,
    ::testing::Values(
        PosCase{"MoveAndSize",
                20,
                30,
                50,
                40,
                SWP_NOZORDER,
                {{WM_WINDOWPOSCHANGING},
                 {WM_NCCALCSIZE},
                 {WM_WINDOWPOSCHANGED},
                 {WM_MOVE},
                 {WM_SIZE}}},
        PosCase{"MoveOnly",
                20,
                30,
                0,
                0,
                SWP_NOZORDER | SWP_NOSIZE,
                {{WM_WINDOWPOSCHANGING}, {WM_WINDOWPOSCHANGED}, {WM_MOVE}}},
        PosCase{"SizeOnly",
                0,
                0,
                50,
                40,
                SWP_NOZORDER | SWP_NOMOVE,
                {{WM_WINDOWPOSCHANGING}, {WM_NCCALCSIZE}, {WM_WINDOWPOSCHANGED}, {WM_SIZE}}},
        PosCase{"SameRectSendsNoMoveOrSize",
                10,
                10,
                100,
                50,
                SWP_NOZORDER,
                {{WM_WINDOWPOSCHANGING}, {WM_WINDOWPOSCHANGED}}},
        PosCase{"NoSendChanging",
                20,
                30,
                50,
                40,
                SWP_NOZORDER | SWP_NOSENDCHANGING,
                {{WM_NCCALCSIZE}, {WM_WINDOWPOSCHANGED}, {WM_MOVE}, {WM_SIZE}}},
        PosCase{"Hide",
                0,
                0,
                0,
                0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW,
                {{WM_WINDOWPOSCHANGING}, {WM_WINDOWPOSCHANGED}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowMessages, ShowAndHideChangeVisibility) {
  HWND top = testwin::CreateTop(WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNA));  // returns the previous visibility
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_NE(GetActiveWindow(), top);  // SW_SHOWNA does not activate
  sw::ClearTrace();
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  ExpectSequence(top, {{WM_SHOWWINDOW}, {WM_WINDOWPOSCHANGING}, {WM_WINDOWPOSCHANGED}});
  sw::ClearTrace();
  ShowWindow(top, SW_HIDE);  // already hidden: nothing is sent
  EXPECT_TRUE(sw::TraceFor(top).empty());
}

// Minimising marks the window iconic (it stays visible and keeps its rectangle) until a
// restoring command.
TEST_F(WindowMessages, MinimisedUntilRestored) {
  HWND top = testwin::CreateTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_FALSE(IsIconic(top));
  const struct {
    int command;
    bool iconic;
  } steps[] = {{SW_MINIMIZE, true},        {SW_RESTORE, false},    {SW_SHOWMINIMIZED, true},
               {SW_SHOWNORMAL, false},     {SW_SHOWMINNOACTIVE, true}, {SW_SHOWMAXIMIZED, false}};
  for (const auto& step : steps) {
    ShowWindow(top, step.command);
    EXPECT_EQ(IsIconic(top) != FALSE, step.iconic) << step.command;
    EXPECT_TRUE(IsWindowVisible(top)) << step.command;
  }
  EXPECT_FALSE(IsIconic(nullptr));
}

TEST_F(WindowMessages, RectsAndCoordinates) {
  HWND top = testwin::CreateTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  HWND child = testwin::CreateChild(top, 1, {10, 20, 60, 70});
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right, 160);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 50);
  POINT p{5, 5};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 125);
  POINT q{115, 125};
  MapWindowPoints(nullptr, top, &q, 1);
  EXPECT_EQ(q.x, 15);
  EXPECT_EQ(q.y, 25);
}

TEST_F(WindowMessages, SetTextSendsSetText) {
  HWND top = testwin::CreateTop();
  sw::ClearTrace();
  SetWindowTextW(top, u"Pressure");
  ExpectSequence(top, {{WM_SETTEXT}});
  EXPECT_EQ(GetWindowTextLengthW(top), 8);
  WCHAR buf[5];
  EXPECT_EQ(GetWindowTextW(top, buf, 5), 4);  // truncated to the buffer, NUL included
  EXPECT_EQ(std::u16string(buf), u"Pres");
}

TEST_F(WindowMessages, FocusMovesWithKillAndSet) {
  HWND top = testwin::CreateTop();
  HWND a = testwin::CreateChild(top, 1, {0, 0, 10, 10});
  HWND b = testwin::CreateChild(top, 2, {20, 0, 30, 10});
  SetFocus(a);
  sw::ClearTrace();
  EXPECT_EQ(SetFocus(b), a);
  const auto& t = sw::Trace();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].hwnd, a);
  EXPECT_EQ(t[0].message, WM_KILLFOCUS);
  EXPECT_EQ(reinterpret_cast<HWND>(t[0].wparam), b);
  EXPECT_EQ(t[1].hwnd, b);
  EXPECT_EQ(t[1].message, WM_SETFOCUS);
  EXPECT_EQ(reinterpret_cast<HWND>(t[1].wparam), a);
  // Disabling the focus window takes the focus away.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowMessages, CaptureChangesAreAnnounced) {
  HWND top = testwin::CreateTop();
  HWND a = testwin::CreateChild(top, 1, {0, 0, 10, 10});
  HWND b = testwin::CreateChild(top, 2, {20, 0, 30, 10});
  SetCapture(a);
  sw::ClearTrace();
  EXPECT_EQ(SetCapture(b), a);
  ExpectSequence(a, {{WM_CAPTURECHANGED}});
  EXPECT_EQ(sw::Trace().back().lparam, reinterpret_cast<LPARAM>(b));
  ReleaseCapture();
  ExpectSequence(b, {{WM_CAPTURECHANGED}});
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowMessages, CloseDestroysParentFirstThenNcDestroyChildrenFirst) {
  HWND top = testwin::CreateTop();
  HWND child = testwin::CreateChild(top, 1, {0, 0, 10, 10});
  sw::ClearTrace();
  SendMessageW(top, WM_CLOSE, 0, 0);
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& e : sw::Trace())
    if (e.message == WM_DESTROY || e.message == WM_NCDESTROY) order.emplace_back(e.hwnd, e.message);
  std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SendMessageW(top, WM_GETTEXTLENGTH, 0, 0), 0);  // a dead handle answers nothing
}

// What a top-level window drew (its surface and its display list) goes with it: a process that
// shows one picture after another does not keep every one.
TEST_F(WindowMessages, ADestroyedWindowsSurfaceAndDisplayListAreLetGo) {
  HWND top = testwin::CreateTop();
  HWND child = testwin::CreateChild(top, 1, {0, 0, 10, 10});
  HDC dc = GetDC(child);
  Rectangle(dc, 1, 1, 8, 8);
  ReleaseDC(child, dc);
  const std::weak_ptr<gdi::Surface> surface = sw::GetWindowSurface(top);
  const std::weak_ptr<std::vector<gdi::Op>> drawn = sw::GetWindowDisplayList(top);
  ASSERT_FALSE(surface.expired());
  ASSERT_FALSE(drawn.expired());
  EXPECT_FALSE(drawn.lock()->empty());
  DestroyWindow(child);  // a child's drawing lives in its top-level window's
  EXPECT_FALSE(surface.expired());
  EXPECT_FALSE(drawn.expired());
  DestroyWindow(top);
  EXPECT_TRUE(surface.expired());
  EXPECT_TRUE(drawn.expired());
}

TEST_F(WindowMessages, PostedMessagesWaitForTheSentOnes) {
  HWND top = testwin::CreateTop();
  constexpr UINT kFirst = WM_APP + 1, kSent = WM_APP + 2, kPosted = WM_APP + 3;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == kFirst) {
      PostMessageW(h, kPosted, 0, 0);
      SendMessageW(h, kSent, 0, 0);
    }
    return false;
  });
  sw::PumpUntilIdle();  // the first paint
  sw::ClearTrace();
  PostMessageW(top, kFirst, 0, 0);
  sw::PumpUntilIdle();
  ExpectSequence(top, {{kFirst}, {kSent}, {kPosted}});
  const auto& t = sw::Trace();
  EXPECT_TRUE(t[0].posted);
  EXPECT_FALSE(t[1].posted);
  EXPECT_EQ(t[1].depth, t[0].depth + 1);
  EXPECT_TRUE(t[2].posted);
}

// Each procedure of the chain tags the message, so the call order is visible.
std::vector<int>* g_calls = nullptr;
WNDPROC g_prev1 = nullptr;
WNDPROC g_prev2 = nullptr;
LRESULT Sub1(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) g_calls->push_back(1);
  return CallWindowProcW(g_prev1, h, m, w, l);
}
LRESULT Sub2(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) g_calls->push_back(2);
  return CallWindowProcW(g_prev2, h, m, w, l);
}

TEST_F(WindowMessages, SubclassesRunNewestFirst) {
  std::vector<int> calls;
  g_calls = &calls;
  HWND top = testwin::CreateTop();
  testwin::SetHook([&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_APP) return false;
    calls.push_back(0);
    *r = 42;
    return true;
  });
  g_prev1 = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub1)));
  g_prev2 = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub2)));
  EXPECT_EQ(SendMessageW(top, WM_APP, 0, 0), 42);
  EXPECT_EQ(calls, (std::vector<int>{2, 1, 0}));
  // Removing the newest restores the previous chain.
  SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_prev2));
  calls.clear();
  SendMessageW(top, WM_APP, 0, 0);
  EXPECT_EQ(calls, (std::vector<int>{1, 0}));
  g_calls = nullptr;
}

TEST_F(WindowMessages, DefaultProcessingTurnsRightButtonUpIntoContextMenu) {
  HWND top = testwin::CreateTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
  HWND child = testwin::CreateChild(top, 1, {10, 10, 110, 110});
  sw::ClearTrace();
  SendMessageW(child, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  // The child's default processing passes WM_CONTEXTMENU on to its parent, in screen
  // coordinates (100 + 10 + 5, 100 + 10 + 6).
  ExpectSequence(child, {{WM_RBUTTONUP}, {WM_CONTEXTMENU}});
  ExpectSequence(top, {{WM_CONTEXTMENU}});
  EXPECT_EQ(sw::Trace().back().lparam, MAKELPARAM(115, 116));
  EXPECT_EQ(reinterpret_cast<HWND>(sw::Trace().back().wparam), child);
}

TEST_F(WindowMessages, TimersFireInOrderOnTheVirtualClock) {
  HWND top = testwin::CreateTop();
  std::vector<std::pair<DWORD, WPARAM>> fired;
  testwin::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_TIMER) {
      fired.emplace_back(GetTickCount(), w);
      if (w == 2) KillTimer(h, 2);  // one-shot
    }
    return false;
  });
  SetTimer(top, 1, 25, nullptr);
  SetTimer(top, 2, 50, nullptr);
  sw::clock::Advance(24);
  EXPECT_TRUE(fired.empty());
  sw::clock::Advance(76);
  std::vector<std::pair<DWORD, WPARAM>> expected{{25, 1}, {50, 1}, {50, 2}, {75, 1}, {100, 1}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(GetTickCount(), 100u);
}

// A host that runs in real time lets the tick count follow real time; timers stay virtual.
TEST_F(WindowMessages, TicksFollowRealTimeOnlyWhenAskedAndNeverRunBack) {
  HWND top = testwin::CreateTop();
  int timers = 0;
  testwin::SetHook([&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_TIMER) ++timers;
    return false;
  });
  SetTimer(top, 1, 10, nullptr);
  const auto sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // Off (the default): the tick count is the virtual clock, whatever time passes.
  sleepMs(30);
  EXPECT_EQ(GetTickCount64(), 0u);
  // On: it runs on with real time, and so does GetTickCount.
  sw::clock::SetTicksFollowRealTime(true);
  sleepMs(40);
  const ULONGLONG during = GetTickCount64();
  EXPECT_GE(during, 40u);
  EXPECT_GE(GetTickCount(), static_cast<DWORD>(during));
  EXPECT_EQ(sw::clock::Now(), 0u);  // the virtual clock did not move
  sw::PumpUntilIdle();
  EXPECT_EQ(timers, 0);  // and no timer came due
  // Advance still moves it, and timers fire on the virtual clock.
  sw::clock::Advance(10);
  EXPECT_EQ(timers, 1);
  EXPECT_GE(GetTickCount64(), during + 10);
  // Off again: what it gained stays; it stands still from there.
  sw::clock::SetTicksFollowRealTime(false);
  const ULONGLONG after = GetTickCount64();
  EXPECT_GE(after, during + 10);
  sleepMs(30);
  EXPECT_EQ(GetTickCount64(), after);
  // A reset desktop starts at 0 with the tick count virtual again.
  sw::ResetDesktop();
  EXPECT_EQ(GetTickCount64(), 0u);
}

std::vector<DWORD>* g_proc_times = nullptr;
void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD time) { g_proc_times->push_back(time); }

TEST_F(WindowMessages, WindowlessTimerCallsItsProcAndZeroPeriodIsTheMinimum) {
  std::vector<DWORD> times;
  g_proc_times = &times;
  UINT_PTR id = SetTimer(nullptr, 0, 0, &TimerProc);
  ASSERT_NE(id, 0u);
  sw::clock::Advance(35);
  EXPECT_EQ(times, (std::vector<DWORD>{10, 20, 30}));  // USER_TIMER_MINIMUM is 10 ms
  EXPECT_TRUE(KillTimer(nullptr, id));
  sw::clock::Advance(100);
  EXPECT_EQ(times.size(), 3u);
  g_proc_times = nullptr;
}

TEST_F(WindowMessages, SystemTimeFollowsTheClock) {
  sw::clock::Advance(86400000ULL + 3723004ULL);  // one day, 1 h 2 min 3.004 s
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 2);
  EXPECT_EQ(st.wDayOfWeek, 5);  // 2026-01-02 is a Friday
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 2);
  EXPECT_EQ(st.wSecond, 3);
  EXPECT_EQ(st.wMilliseconds, 4);
}

TEST_F(WindowMessages, SetSystemTimeMovesTheSystemTimeAndTheClockRunsOn) {
  SYSTEMTIME epoch{};
  epoch.wYear = 1970;
  epoch.wMonth = 1;
  epoch.wDay = 1;
  epoch.wSecond = 42;  // 42 s after the Unix epoch, a Thursday
  ASSERT_TRUE(SetSystemTime(&epoch));
  const DWORD ticks = GetTickCount();
  sw::clock::Advance(1500);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wSecond, 43);
  EXPECT_EQ(st.wMilliseconds, 500);
  EXPECT_EQ(GetTickCount(), ticks + 1500);  // the tick count does not jump
  SYSTEMTIME bad = epoch;
  bad.wMonth = 13;
  EXPECT_FALSE(SetSystemTime(&bad));
  EXPECT_FALSE(SetSystemTime(nullptr));
  // A reset desktop's clock starts at 2026-01-01 again, whatever the last desktop was set to.
  sw::ResetDesktop();
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wSecond, 0);
}

TEST_F(WindowMessages, PaintGoesToParentsBeforeChildren) {
  HWND top = testwin::CreateTop();
  HWND child = testwin::CreateChild(top, 1, {10, 10, 60, 60});
  sw::PumpUntilIdle();
  std::vector<HWND> painted;
  RECT paint_rect{};
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    painted.push_back(h);
    if (h == child) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      paint_rect = ps.rcPaint;
      EndPaint(h, &ps);
      return true;
    }
    return true;  // the top window does not validate: the pump must not loop
  });
  RECT a{0, 0, 5, 5}, b{20, 30, 25, 40};
  InvalidateRect(child, &a, FALSE);
  InvalidateRect(child, &b, FALSE);
  InvalidateRect(top, nullptr, TRUE);
  sw::PumpUntilIdle();
  EXPECT_EQ(painted, (std::vector<HWND>{top, child}));
  EXPECT_EQ(paint_rect.left, 0);
  EXPECT_EQ(paint_rect.top, 0);
  EXPECT_EQ(paint_rect.right, 25);
  EXPECT_EQ(paint_rect.bottom, 40);
  EXPECT_EQ(sw::OpenWindowDcCount(), 0);
  EXPECT_TRUE(sw::UpdateRects(top).empty());
}

TEST_F(WindowMessages, ScrollWindowExExposesTheUncoveredStrip) {
  HWND top = testwin::CreateTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 100, 100});
  HWND child = testwin::CreateChild(top, 1, {10, 50, 30, 70});
  sw::PumpUntilIdle();
  RECT exposed{};
  ScrollWindowEx(top, 0, -10, nullptr, nullptr, nullptr, &exposed,
                 SW_INVALIDATE | SW_SCROLLCHILDREN);
  EXPECT_EQ(exposed.top, 90);
  EXPECT_EQ(exposed.bottom, 100);
  EXPECT_EQ(exposed.left, 0);
  EXPECT_EQ(exposed.right, 100);
  RECT cr;
  GetWindowRect(child, &cr);
  EXPECT_EQ(cr.top, 40);
  ASSERT_EQ(sw::ScrollLog().size(), 1u);
  EXPECT_EQ(sw::ScrollLog()[0].dy, -10);
  auto update = sw::UpdateRects(top);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].top, 90);
}

TEST_F(WindowMessages, MonitorsAndWorkAreas) {
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  HMONITOR primary = MonitorFromPoint(POINT{-500, 10}, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(GetMonitorInfoW(primary, &mi));
  EXPECT_EQ(mi.rcWork.bottom, 1040);  // a 40-pixel task bar
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(MonitorFromPoint(POINT{-500, 10}, MONITOR_DEFAULTTONULL), nullptr);
  HMONITOR second = sw::AddMonitor({{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 144, 144});
  RECT straddling{1800, 0, 2100, 100};  // mostly on the second monitor
  EXPECT_EQ(MonitorFromRect(&straddling, MONITOR_DEFAULTTONEAREST), second);
  UINT dx = 0, dy = 0;
  sw::MonitorDpi(second, &dx, &dy);
  EXPECT_EQ(dx, 144u);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3840);
}

}  // namespace

namespace {

// WM_PRINT into a green memory bitmap: each flag adds its part, children at their offsets.
struct PrintCase {
  const char* name;
  LPARAM flags;
  bool background, child, scroll_bar;
};

class PrintFlags : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintFlags, DrawsExactlyTheRequestedParts) {
  const PrintCase& c = GetParam();
  sw::ResetDesktop();
  testwin::Register();
  HWND top = testwin::CreateTop(WS_POPUP | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 200, 100});
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
  SetScrollInfo(top, SB_VERT, &si, FALSE);
  CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 10, 10, 20, 20, top,
                  nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"Static", u"", WS_CHILD | SS_BLACKRECT, 40, 10, 20, 20, top, nullptr, nullptr,
                  nullptr);  // hidden: never printed
  const COLORREF green = RGB(0, 255, 0), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  HBITMAP bmp = gdi::CreateBitmapFromSurface(gdi::Surface(200, 100, 0xFF00FF00));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(dc), c.flags);
  const gdi::Surface& s = *gdi::GetDcSurface(dc);
  int bar_x = 200 - GetSystemMetrics(SM_CXVSCROLL) / 2;
  EXPECT_EQ(s.ColorAt(100, 60), c.background ? white : green);
  EXPECT_EQ(s.ColorAt(10, 10), c.child ? black : s.ColorAt(100, 60));
  EXPECT_EQ(s.ColorAt(29, 29), c.child ? black : s.ColorAt(100, 60));
  EXPECT_EQ(s.ColorAt(9, 9), s.ColorAt(100, 60));    // outside the child
  EXPECT_EQ(s.ColorAt(50, 20), s.ColorAt(100, 60));  // the hidden child
  EXPECT_EQ(s.ColorAt(bar_x, 50) != green, c.scroll_bar);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  sw::ResetDesktop();
}

INSTANTIATE_TEST_SUITE_P(
    Flags, PrintFlags,
    ::testing::Values(
        PrintCase{"NothingRequested", 0, false, false, false},
        PrintCase{"EraseOnly", PRF_ERASEBKGND, true, false, false},
        PrintCase{"ClientWithoutChildren", PRF_ERASEBKGND | PRF_CLIENT, true, false, false},
        PrintCase{"Children", PRF_CLIENT | PRF_CHILDREN, false, true, false},
        PrintCase{"NonClientOnly", PRF_NONCLIENT, false, false, true},
        PrintCase{"Everything", PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT | PRF_CHILDREN, true,
                  true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {
LRESULT CALLBACK FirstClassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return msg == WM_USER ? 1 : DefWindowProcW(hwnd, msg, w, l);
}
LRESULT CALLBACK SecondClassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return msg == WM_USER ? 2 : DefWindowProcW(hwnd, msg, w, l);
}
ATOM RegisterAtomProbe(const std::u16string& name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc);
}
HWND CreateAtomProbe(ATOM atom) {
  return CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr);
}
}  // namespace

// A class's atom names that class alone: two names whose texts hash alike (as a name holding an
// address, "ATL:0x…", may in one run and not the next) get their own atoms, and a window made by
// either atom is of its own class. A name keeps its atom across a desktop reset.
TEST_F(WindowMessages, EachClassNameHasAnAtomOfItsOwn) {
  // Two names whose hashes agree in the low fourteen bits: the atoms a hash would give them.
  std::map<WORD, std::u16string> seen;
  std::u16string first, second;
  for (int i = 0; second.empty(); ++i) {
    const std::string text = "atomprobe" + std::to_string(i);
    const std::u16string name(text.begin(), text.end());
    const auto hashed = static_cast<WORD>(std::hash<std::u16string>{}(name) | 0xC000);
    if (auto [it, added] = seen.emplace(hashed, name); !added) {
      first = it->second;
      second = name;
    }
  }
  const ATOM firstAtom = RegisterAtomProbe(first, FirstClassProc);
  const ATOM secondAtom = RegisterAtomProbe(second, SecondClassProc);
  ASSERT_NE(firstAtom, 0);
  ASSERT_NE(secondAtom, 0);
  EXPECT_NE(firstAtom, secondAtom);
  HWND a = CreateAtomProbe(firstAtom);
  HWND b = CreateAtomProbe(secondAtom);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 1);
  EXPECT_EQ(SendMessageW(b, WM_USER, 0, 0), 2);
  WCHAR name[32] = {};
  GetClassNameW(b, name, 32);
  EXPECT_EQ(std::u16string(name), second);

  // After a reset the atom names no class until its name is registered again, then the same one.
  sw::ResetDesktop();
  EXPECT_EQ(CreateAtomProbe(secondAtom), nullptr);
  EXPECT_EQ(RegisterAtomProbe(second, SecondClassProc), secondAtom);
  HWND again = CreateAtomProbe(secondAtom);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SendMessageW(again, WM_USER, 0, 0), 2);
}

// Memory refused at any message of a window's creation (the failure thrown through
// CreateWindowEx) leaves no half-made window: the window is destroyed before the failure goes on
// (its procedure told WM_DESTROY and WM_NCDESTROY while its object still lives), its parent holds
// no such child, and destroying the parent afterwards sends the failed window nothing. A window
// made inside another's creation that fails takes the outer one down the same way.
TEST_F(WindowMessages, AFailureThrownWhileAWindowIsMadeLeavesNoWindow) {
  struct Case {
    const char* name;
    UINT throwAt;   // the message whose handling throws
    bool atParent;  // thrown by the parent's procedure (its WM_PARENTNOTIFY) instead
    bool nested;    // the failing window is made inside an outer child's WM_CREATE
  };
  const Case cases[] = {
      {"WM_NCCREATE", WM_NCCREATE, false, false},
      {"WM_CREATE", WM_CREATE, false, false},
      {"WM_SIZE", WM_SIZE, false, false},
      {"WM_MOVE", WM_MOVE, false, false},
      {"WM_PARENTNOTIFY", WM_PARENTNOTIFY, true, false},
      {"WM_CREATE of a window made in another's WM_CREATE", WM_CREATE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = testwin::CreateTop();
    constexpr int kOuter = 7, kFailing = 8;
    HWND failing = nullptr, outer = nullptr;
    bool gone = false;          // the failing window's object went with the unwinding
    int afterGone = 0;          // messages the failing window got after that
    std::vector<UINT> endings;  // WM_DESTROY and WM_NCDESTROY it got before
    testwin::SetHook([&](HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT*) -> bool {
      const int id = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(hwnd) : 0;
      if (id == kFailing) {
        if (gone) ++afterGone;
        if (msg == WM_NCCREATE) failing = hwnd;
        if (msg == WM_DESTROY || msg == WM_NCDESTROY) endings.push_back(msg);
        if (!c.atParent && msg == c.throwAt) throw std::bad_alloc();
      }
      if (c.atParent && msg == WM_PARENTNOTIFY && LOWORD(w) == WM_CREATE &&
          GetDlgCtrlID(reinterpret_cast<HWND>(l)) == kFailing)
        throw std::bad_alloc();
      if (id == kOuter && msg == WM_NCCREATE) outer = hwnd;
      if (id == kOuter && msg == WM_CREATE) testwin::CreateChild(hwnd, kFailing, {0, 0, 10, 10});
      return false;
    });
    EXPECT_THROW(testwin::CreateChild(top, c.nested ? kOuter : kFailing, {0, 0, 50, 50}),
                 std::bad_alloc);
    gone = true;
    ASSERT_NE(failing, nullptr);
    EXPECT_FALSE(IsWindow(failing));
    EXPECT_EQ(endings, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    if (c.nested) {
      EXPECT_FALSE(IsWindow(outer));
    }
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
    // The desktop goes on: another child is made and the parent is destroyed with it.
    EXPECT_NE(testwin::CreateChild(top, 9, {0, 0, 10, 10}), nullptr);
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(afterGone, 0);
    testwin::SetHook(nullptr);
  }
}
