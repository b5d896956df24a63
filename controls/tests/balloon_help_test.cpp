// WTL::CBalloonHelp: geometry from the layout table, the plain region and outlines, closing by
// mouse, timer, link, URL and deactivation on the virtual clock, icons, the themed look with its
// fallbacks, and the pictures.
#include "controls/balloon_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "controls/tests/controls_test_support.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using controls_test::ControlsTest;

// Counts live balloons, so that self-deletion is seen to happen exactly once.
class CountedBalloon : public WTL::CBalloonHelp {
 public:
  CountedBalloon() { ++live; }
  ~CountedBalloon() override { --live; }
  static int live;
};
int CountedBalloon::live = 0;

// Option bits that most tests add; the fade test leaves them out and sets the tooltip parameters
// itself.
constexpr UINT kNoFades = 0x2000 | 0x4000;

// Compares whole lines and finds one at any place in the log, so neither the order nor the number
// of the calls is checked.
bool Logged(const std::string& line) {
  const auto& log = theme::CallLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}
constexpr UINT kFormat = 0x2111;

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

class BalloonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    CountedBalloon::live = 0;
    owner_ = MakeOwner();
  }
  // The queue is emptied first so that balloons still on their way out can finish; after that the
  // live count must be zero, which catches a balloon that was never deleted.
  void TearDown() override {
    sw::PumpUntilIdle();
    ControlsTest::TearDown();
    EXPECT_EQ(CountedBalloon::live, 0);
  }
  // A self-deleting balloon at `anchor`; the cursor starts at `cursor` (the anchor by default).
  CountedBalloon* Show(POINT anchor, UINT options, LPCWSTR title = u"Loop not found",
                       LPCWSTR content = u"No end-systolic point.", LPCWSTR url = nullptr,
                       UINT timeout = 0, const POINT* cursor = nullptr) {
    // The cursor is placed before Create() because the balloon measures later mouse moves from
    // where the cursor stood when it appeared.
    SetCursorPos(cursor ? cursor->x : anchor.x, cursor ? cursor->y : anchor.y);
    auto* b = new CountedBalloon;
    // Bit 0x1000 makes the balloon delete itself when its window goes, so callers must not delete
    // the result or use it after closing. When Create() fails, the object is still owned here and
    // has to be deleted.
    if (!b->Create(owner_, title, content, &anchor, options | 0x1000, url, timeout, kFormat)) {
      delete b;
      return nullptr;
    }
    return b;
  }
  // Moves the mouse to a screen point (the balloon holds the capture).
  static void MoveTo(HWND balloon, POINT screen) {
    // The point is a by-value copy, converted in place. It may turn negative, since the client
    // area starts inside the window's margin and tail.
    ScreenToClient(balloon, &screen);
    ui::MouseMove(balloon, screen);
  }
  HWND owner_ = nullptr;
};

// ---- Geometry --------------------------------------------------------------------------------

struct QuadrantCase {
  const char* name;
  POINT anchor;
  // Counted anticlockwise from the upper right of the work area: 0 upper right, 1 upper left, 2
  // lower left, 3 lower right. Quadrants 0 and 1 have the tail on top, 2 and 3 at the bottom.
  int quadrant;
};

class BalloonQuadrant : public BalloonTest, public ::testing::WithParamInterface<QuadrantCase> {};

// The window size from the measured content, the tail points from the layout table, and the tip
// exactly on the anchor. A point on a middle line counts as right or lower.
TEST_P(BalloonQuadrant, LayoutFollowsTheTable) {
  const QuadrantCase& c = GetParam();
  CountedBalloon* b = Show(c.anchor, kNoFades);
  ASSERT_NE(b, nullptr);
  // Set before the icon, so that the layout made by SetIconResource() measures the link as well.
  b->linkText = u"Show the help";
  b->SetIconResource(IDI_INFORMATION);  // re-lays out
  EXPECT_EQ(b->GetAnchorQuadrant(), c.quadrant);
  EXPECT_EQ(b->Margin(), 8);
  EXPECT_EQ(b->TailSize(), 20);
  const SIZE content = b->GetContentSize();
  const int m = 8, tail = 20;
  const int width = content.cx + 2 * m;
  // content.cy already holds one margin, which is taken out before the three margins are added.
  // With h1 + h2 = 53, content.cy is 61 and the height 61 - 8 + 24 + 20 = 97.
  const int height = content.cy - m + 3 * m + tail;  // content.cy = margin + h1 + h2
  const RECT r = WindowRect(*b);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  // The tail sits near a quarter or three quarters of the width. For a width of 220, q is 50: on
  // the left half the base runs from 70 to 50 with the tip at 50, on the right half from 150 to
  // 170 with the tip at 170.
  const int q = (width - tail) / 4;
  // Keeps the tail's x between the two margins, which matters for a narrow balloon: at a width of
  // 40, q is 5 and a tip there moves to 8.
  auto clamp = [&](int x) { return std::clamp(x, m, width - m); };
  POINT a, tip, bb;
  switch (c.quadrant) {
    case 0:
      a = {3 * q, tail + 1}, tip = {3 * q + tail, 1}, bb = {3 * q + tail, tail + 1};
      break;
    case 1:
      a = {q + tail, tail + 1}, tip = {q, 1}, bb = {q, tail + 1};
      break;
    case 2:
      a = {q + tail, height - tail - 2}, tip = {q, height - 2}, bb = {q, height - tail - 2};
      break;
    default:
      a = {3 * q, height - tail - 2}, tip = {3 * q + tail, height - 2},
      bb = {3 * q + tail, height - tail - 2};
  }
  EXPECT_EQ(b->TailBaseA().x, clamp(a.x));
  EXPECT_EQ(b->TailBaseA().y, a.y);
  EXPECT_EQ(b->TailTip().x, clamp(tip.x));
  EXPECT_EQ(b->TailTip().y, tip.y);
  EXPECT_EQ(b->TailBaseB().x, clamp(bb.x));
  // Tail points are relative to the window, so the window's corner is added to compare them with
  // the anchor, which is in screen coordinates.
  EXPECT_EQ(r.left + b->TailTip().x, c.anchor.x);
  EXPECT_EQ(r.top + b->TailTip().y, c.anchor.y);
  // The client area lies a margin inside, below or above the tail.
  RECT client{};
  GetClientRect(*b, &client);
  // Together with the sizes above this makes the client area exactly as large as the measured
  // content: the height less two margins and the tail is content.cy again.
  EXPECT_EQ(client.right, width - 2 * m);
  EXPECT_EQ(client.bottom, height - 2 * m - tail);
  b->Hide();
}

// The work area is 1920 x 1040, so its middle is (960, 520). The last two cases sit on the middle
// lines: (960, 520) counts as right and lower, (960, 100) as right and upper. The names become
// part of the test names.
INSTANTIATE_TEST_SUITE_P(Anchors, BalloonQuadrant,
                         ::testing::Values(QuadrantCase{"UpperRight", {1500, 200}, 0},
                                           QuadrantCase{"UpperLeft", {400, 200}, 1},
                                           QuadrantCase{"LowerLeft", {400, 800}, 2},
                                           QuadrantCase{"LowerRight", {1500, 800}, 3},
                                           QuadrantCase{"OnBothMiddleLines", {960, 520}, 3},
                                           QuadrantCase{"OnTheVerticalMiddle", {960, 100}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BalloonTest, AnchorNearTheLeftEdgeShiftsTheBalloonAndOnlyTheTip) {
  // Runs once without and once with bit 0x10000, which decides whether the base of the tail moves
  // along with the shifted window.
  for (UINT wholeTail : {0u, 0x10000u}) {
    SCOPED_TRACE(wholeTail);
    CountedBalloon* b = Show({5, 200}, kNoFades | wholeTail);
    ASSERT_NE(b, nullptr);
    const RECT r = WindowRect(*b);
    const int width = r.right - r.left, m = 8, tail = 20;
    const int q = (width - tail) / 4;
    ASSERT_GT(q, 5);  // the unshifted balloon would start left of the work area
    // How far the window is pushed right. With a width of 220, q is 50 and the left edge would be
    // 5 - 50 = -45, so dx is 45 and the left edge becomes 0.
    const int dx = std::max(q, m) - 5;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(b->TailTip().x, m);  // 5 pixels in, clamped to the margin
    // For the same width of 220, with the bit the base points move back by dx = 45: A from 70 to
    // 25, B from 50 to 5 and then to the margin 8. Without it they stay at 70 and 50 and the tail
    // only leans.
    if (wholeTail) {
      EXPECT_EQ(b->TailBaseA().x, std::max(q + tail - dx, m));
      EXPECT_EQ(b->TailBaseB().x, std::max(std::max(q, m) - dx, m));
    } else {
      EXPECT_EQ(b->TailBaseA().x, q + tail);
      EXPECT_EQ(b->TailBaseB().x, std::max(q, m));
    }
    b->Hide();
    sw::PumpUntilIdle();
  }
}

TEST_F(BalloonTest, TailMayStickOutOfTheWorkAreaByTheTailSize) {
  // The task bar covers 1040..1080; an anchor on it still gets a balloon above the edge.
  CountedBalloon* b = Show({400, 1075}, kNoFades);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Quadrant(), 2);
  // The tip lies 2 pixels above the window's bottom, so an anchor at 1075 asks for a bottom of
  // 1077; it is held at the work area's edge plus the tail size, 1060.
  EXPECT_EQ(WindowRect(*b).bottom, 1040 + 20);
  b->Hide();
  sw::PumpUntilIdle();
  // Here the bottom would be 1032, below the limit of 1060, so the tip stays on the anchor.
  b = Show({400, 1030}, kNoFades);  // fits: not moved
  const RECT r = WindowRect(*b);
  EXPECT_EQ(r.top + b->TailTip().y, 1030);
  b->Hide();
}

TEST_F(BalloonTest, ContentWrapsWithinHalfTheWorkArea) {
  std::u16string text;
  // 960 characters, far more than fit on one line. The width must then come close to the limit of
  // 960 but not pass it, since a line only gives up the part a whole word could not fill.
  for (int i = 0; i < 60; ++i) text += u"pressure volume ";
  CountedBalloon* b = Show({400, 200}, kNoFades, u"Title", text.c_str());
  ASSERT_NE(b, nullptr);
  const SIZE s = b->GetContentSize();
  EXPECT_LE(s.cx, 960);  // 1920 - 1920 / 2
  EXPECT_GT(s.cx, 800);
  b->Hide();
}

TEST_F(BalloonTest, EmptyContentAndLinkGiveATitleLineOnly) {
  CountedBalloon* b = Show({400, 200}, kNoFades, u"Only a title", u"");
  ASSERT_NE(b, nullptr);
  const SIZE s = b->GetContentSize();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The title is measured in the bold form of the default font, so the expected size has to be
  // taken with the same weight.
  lf.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&lf);
  SelectObject(dc, bold);
  RECT t{0, 0, 0, 0};
  DrawTextW(dc, u"Only a title", -1, &t, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  // The old font goes back into the DC before the bold one is deleted, because a font that is
  // still selected cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bold);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(s.cx, t.right);
  // One margin and the title's height; the empty content and link add nothing.
  EXPECT_EQ(s.cy, 8 + t.bottom);
  EXPECT_EQ(WindowRect(*b).bottom - WindowRect(*b).top, t.bottom + 3 * 8 + 20);
  b->Hide();
}

TEST_F(BalloonTest, SizesScaleWithTheDpiAtConstruction) {
  // The DPI has to be set before the balloon is constructed. At 144 the sizes grow by 144 / 96 =
  // 1.5: the margin from 8 to 12, the tail from 20 to 30.
  SetDpi(144);
  CountedBalloon* b = Show({400, 200}, kNoFades);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Margin(), 12);
  EXPECT_EQ(b->TailSize(), 30);
  b->Hide();
}

// ---- Region and outline ------------------------------------------------------------------------

TEST_F(BalloonTest, PlainRegionIsTheRoundedBodyAndTheTailTriangle) {
  CountedBalloon* b = Show({1500, 200}, kNoFades | 0x2);  // quadrant 0: tail on top
  ASSERT_NE(b, nullptr);
  HRGN region = b->RegionCopy();
  const RECT r = WindowRect(*b);
  const int w = r.right - r.left, h = r.bottom - r.top, tail = 20;
  const POINT a = b->TailBaseA(), tip = b->TailTip(), bb = b->TailBaseB();
  // The average of a triangle's three corners lies inside it, whatever way the tail leans.
  const POINT inTail{(a.x + tip.x + bb.x) / 3, (a.y + tip.y + bb.y) / 3};
  EXPECT_TRUE(PtInRegion(region, inTail.x, inTail.y));
  EXPECT_TRUE(PtInRegion(region, w / 2, (tail + h) / 2));
  // The body starts below the tail, so its top left corner is at (0, tail) and not at (0, 0).
  EXPECT_FALSE(PtInRegion(region, 0, tail));  // body corners are rounded off
  EXPECT_FALSE(PtInRegion(region, w - 1, h - 1));
  EXPECT_FALSE(PtInRegion(region, 1, 1));  // beside the tail

  // Option 0x2: outlines from the tooltip colours: background (255, 255, 225) and text (0, 0, 0).
  // Light: background / 3 + 170 = (255, 255, 245); dark: text / 3 + 2 (background / 3) =
  // (170, 170, 150).
  ASSERT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
  ASSERT_EQ(GetSysColor(COLOR_INFOTEXT), RGB(0, 0, 0));
  gdi::Surface s = sw::RenderWindow(*b);
  int light = 0, dark = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      light += s.ColorAt(x, y) == RGB(255, 255, 245);
      dark += s.ColorAt(x, y) == RGB(170, 170, 150);
    }
  // Each outline follows the whole region, so it must colour more pixels than one straight line
  // across the window would.
  EXPECT_GT(light, w);
  EXPECT_GT(dark, w);
  // Left of the body's middle, the dark outline lies one pixel outside the plain frame.
  EXPECT_EQ(s.ColorAt(0, (tail + h) / 2), RGB(170, 170, 150));
  b->Hide();
}

// ---- Closing -----------------------------------------------------------------------------------

TEST_F(BalloonTest, HotRectangleClosesOnePixelOutsideButNotOnAClick) {
  // The right and bottom edges do not belong to a RECT: 511 is the last column inside and 512 the
  // first one outside.
  const RECT icon{500, 300, 512, 312};  // a 12 x 12 error icon
  const POINT centre{506, 306};
  SetCursorPos(centre.x, centre.y);
  auto* b = new CountedBalloon;
  b->hotRect = icon;
  ASSERT_TRUE(b->Create(owner_, u"Error", u"Pressure channel missing", &centre, 0x87E00, nullptr, 0,
                        kFormat));
  // The handle is copied because 0x87E00 contains 0x1000: the balloon deletes itself on closing,
  // and b may not be used after that.
  HWND h = *b;
  // With the capture the balloon also receives the mouse moves outside its own window, which it
  // needs to notice that the cursor left the icon.
  EXPECT_EQ(GetCapture(), h);
  MoveTo(h, {511, 311});
  // The click lands in the middle of the icon, converted to client coordinates; a click alone must
  // not close this balloon.
  ui::Click(h, [&] {
    POINT p{506, 306};
    ScreenToClient(h, &p);
    return p;
  }());
  MoveTo(h, {500, 300});
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(CountedBalloon::live, 1);
  MoveTo(h, {512, 306});  // one pixel right of the icon
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CountedBalloon::live, 0);
}

TEST_F(BalloonTest, LinkBalloonLetsTheCursorTravelIntoItAndClickTheLink) {
  const RECT icon{500, 300, 512, 312};
  const POINT centre{506, 306};
  SetCursorPos(centre.x, centre.y);
  auto* b = new CountedBalloon;
  int calls = 0;
  b->hotRect = icon;
  b->linkText = u"Open the channel settings";
  // Captures calls by reference, so the count can still be read after the balloon and its callback
  // are gone.
  b->linkCallback = [&] { ++calls; };
  ASSERT_TRUE(b->Create(owner_, u"Error", u"Volume channel missing", &centre, 0xE7E00, nullptr, 0,
                        kFormat));
  HWND h = *b;
  sw::PumpUntilIdle();
  const RECT link = b->LinkRect();
  ASSERT_LT(link.left, link.right);
  // The middle of the link in client coordinates. The presses use it as it is, while MoveTo()
  // needs the screen copy made below.
  POINT inLink{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  POINT screen = inLink;
  ClientToScreen(h, &screen);
  MoveTo(h, screen);  // out of the icon, inside the balloon: stays
  ASSERT_TRUE(IsWindow(h));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  ui::MouseDown(h, inLink);
  ui::MouseUp(h, inLink);
  // One press and release on the link runs the callback once and closes the balloon.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(BalloonTest, WithoutThe0x20000BitLeavingTheIconClosesEvenTowardsTheBalloon) {
  const RECT icon{500, 300, 512, 312};
  const POINT centre{506, 306};
  SetCursorPos(centre.x, centre.y);
  auto* b = new CountedBalloon;
  b->hotRect = icon;
  ASSERT_TRUE(b->Create(owner_, u"Error", u"Text", &centre, 0x87E00, nullptr, 0, kFormat));
  HWND h = *b;
  const RECT r = WindowRect(h);
  // The same journey as in the link test, but 0x87E00 lacks 0x20000, so the balloon's own
  // rectangle does not count as a place to stay.
  MoveTo(h, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(BalloonTest, MouseToleranceAndTheBalloonRectangle) {
  CountedBalloon* b = Show({400, 200}, kNoFades | 0x200);
  HWND h = *b;
  // The tolerance holds for each axis by itself: this point is 3 away in x and in y, about 4.2 in
  // a straight line, and the balloon stays. The next one is 4 away in x and closes it.
  MoveTo(h, {403, 197});  // within 3 pixels of the start point
  EXPECT_TRUE(IsWindow(h));
  MoveTo(h, {404, 200});
  EXPECT_FALSE(IsWindow(h));

  b = Show({400, 200}, kNoFades | 0x200 | 0x20000);
  h = *b;
  const RECT r = WindowRect(h);
  // Far beyond the 3 pixels, but 0x20000 lets the whole window rectangle count as well; the move
  // after it leaves both.
  MoveTo(h, {(r.left + r.right) / 2, r.bottom - 2});  // inside the balloon
  EXPECT_TRUE(IsWindow(h));
  MoveTo(h, {r.right + 10, r.bottom + 10});
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(BalloonTest, TimeoutClosesOnTheVirtualClock) {
  CountedBalloon* forever = Show({400, 200}, kNoFades, u"No timeout");
  CountedBalloon* timed = Show({1500, 200}, kNoFades, u"Three seconds", u"", nullptr, 3000);
  HWND f = *forever, t = *timed;
  sw::clock::Advance(2999);
  EXPECT_TRUE(IsWindow(t));
  sw::clock::Advance(1);
  sw::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(t));
  // A timeout of 0 means none: a full minute later the first balloon still stands and is the only
  // one alive.
  sw::clock::Advance(60000);
  EXPECT_TRUE(IsWindow(f));
  EXPECT_EQ(CountedBalloon::live, 1);
  forever->Hide();
}

// With closeOnUserAction the balloon also closes at the user's next action, each of which
// leaves a balloon without it (and with the step pages' options 0x7E00) standing: a key down, a
// left or right press on the balloon where the cursor started, the focus moving; and its timeout.
TEST_F(BalloonTest, CloseOnUserActionClosesAtAKeyAPressOrAFocusMove) {
  HWND first = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, owner_,
                               nullptr, nullptr, nullptr);
  HWND second = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 40, 80, 20, owner_,
                                nullptr, nullptr, nullptr);
  const POINT anchor{600, 300};
  const struct {
    const char* name;
    std::function<void(HWND balloon)> act;
  } actions[] = {
      {"a key", [](HWND) { ui::Key('7'); }},
      {"the Tab key", [](HWND) { ui::Key(VK_TAB); }},
      {"a left press on the balloon",
       [&](HWND b) {
         // The press is made where the cursor already stands, so the mouse tolerance cannot close
         // the balloon and only the press itself is tested.
         POINT p = anchor;
         ScreenToClient(b, &p);
         ui::Click(b, p);
       }},
      {"a right press",
       [&](HWND b) {
         POINT p = anchor;
         ScreenToClient(b, &p);
         ui::RightClick(b, p);
       }},
      {"the focus moving", [&](HWND) { SetFocus(second); }},
      {"the timeout", [](HWND) { sw::clock::Advance(5000); }},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.name);
    // Each action runs against both kinds of balloon: the one that does not watch must survive it,
    // the one that does must close.
    for (const bool watching : {false, true}) {
      // Puts the focus back on the first edit, so that moving it to the second is a real change in
      // each pass.
      SetFocus(first);
      SetCursorPos(anchor.x, anchor.y);
      auto* b = new CountedBalloon;
      b->closeOnUserAction = watching;
      // Only the watching balloon gets a timeout. In the timeout row the other one has 0 and so
      // outlives the same 5000 ms.
      const UINT timeout = watching ? 5000 : 0;
      ASSERT_TRUE(b->Create(owner_, u"Out of Range", u"The value is too large.", &anchor, 0x7E00,
                            nullptr, timeout, kFormat));
      HWND h = *b;
      EXPECT_EQ(GetFocus(), first);  // the balloon never takes the focus
      a.act(h);
      sw::PumpUntilIdle();
      EXPECT_EQ(IsWindow(h) != FALSE, !watching) << (watching ? "watching" : "not watching");
      // The balloon that stayed is destroyed here; it contains 0x1000 and deletes itself with its
      // window, which brings the count to 0.
      if (IsWindow(h)) DestroyWindow(h);
      EXPECT_EQ(CountedBalloon::live, 0);
    }
  }
  // Two balloons at once, then the last one gone: the hooks go with it and keys pass as before.
  SetFocus(first);
  auto* a = new CountedBalloon;
  auto* c = new CountedBalloon;
  a->closeOnUserAction = c->closeOnUserAction = true;
  ASSERT_TRUE(a->Create(owner_, u"A", u"", &anchor, 0x7E00, nullptr, 0, kFormat));
  ASSERT_TRUE(c->Create(owner_, u"C", u"", &anchor, 0x7E00, nullptr, 0, kFormat));
  HWND ha = *a, hc = *c;
  ui::Char(u'1');  // a character alone is no key press
  EXPECT_TRUE(IsWindow(ha) && IsWindow(hc));
  // A single key press closes both balloons, so neither keeps the key from the other.
  ui::Key('1');
  sw::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(ha));
  EXPECT_FALSE(IsWindow(hc));
  // Clears what the earlier keys and characters may have left in the edit, so that the comparison
  // sees just the 42 typed below.
  SetWindowTextW(first, u"");
  ui::Type(first, u"42");
  char16_t typed[8] = {};
  GetWindowTextW(first, typed, 8);
  EXPECT_EQ(std::u16string(typed), u"42");
}

TEST_F(BalloonTest, UrlIsHandedToTheShellOnRelease) {
  CountedBalloon* b = Show({400, 200}, kNoFades, u"Help", u"Click for the manual",
                           u"https://example.org/cardyx/help");
  HWND h = *b;
  ui::Click(h);
  EXPECT_FALSE(IsWindow(h));
  // An assertion and not an expectation, because front() on an empty log would be undefined.
  ASSERT_EQ(sw::shell::ShellExecuteLog().size(), 1u);
  const auto& call = sw::shell::ShellExecuteLog().front();
  EXPECT_EQ(call.file, u"https://example.org/cardyx/help");
  EXPECT_EQ(call.verb, u"");
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

TEST_F(BalloonTest, DeactivationClosesWith0x800AndMouseActivationIsRefused) {
  CountedBalloon* keeps = Show({400, 200}, kNoFades);
  CountedBalloon* closes = Show({1500, 200}, kNoFades | 0x800);
  HWND k = *keeps, c = *closes;
  // MA_NOACTIVATE keeps the balloon from becoming active while the mouse message itself is still
  // delivered.
  EXPECT_EQ(SendMessageW(c, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner_),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // FALSE tells a window that its application loses activation. The balloon without 0x800 ignores
  // it, and the other one ignores TRUE, which announces the gain.
  SendMessageW(k, WM_ACTIVATEAPP, FALSE, 0);
  SendMessageW(c, WM_ACTIVATEAPP, TRUE, 0);
  sw::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(c));
  SendMessageW(c, WM_ACTIVATEAPP, FALSE, 0);
  sw::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(c));
  EXPECT_TRUE(IsWindow(k));
  keeps->Hide();
}

TEST_F(BalloonTest, CloseButtonStatesAndCloseOnReleaseOverIt) {
  CountedBalloon* b = Show({400, 200}, kNoFades | 0x1 | 0x2);
  HWND h = *b;
  RECT client{};
  GetClientRect(h, &client);
  // Half of the 14 pixels in from the right and down from the top: the middle of the button.
  const POINT over{client.right - 7, 7};  // the 14 x 14 button at the top right
  const POINT away{client.right / 2, client.bottom - 2};
  EXPECT_EQ(b->CloseState(), WTL::CBalloonHelp::kCloseFlat);
  ui::MouseMove(h, over);
  EXPECT_EQ(b->CloseState(), WTL::CBalloonHelp::kCloseHot);
  ui::MouseDown(h, over);
  EXPECT_EQ(b->CloseState(), WTL::CBalloonHelp::kCloseHotPushed);
  ui::MouseMove(h, away);
  // The pressed bit may stay set while the button is held outside, so it is masked out; what is
  // left must be the flat look.
  EXPECT_EQ(b->CloseState() & ~WTL::CBalloonHelp::kClosePressed, WTL::CBalloonHelp::kCloseFlat);
  ui::MouseUp(h, away);  // released elsewhere: stays
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(b->CloseState(), WTL::CBalloonHelp::kCloseFlat);
  sw::clock::Advance(1000);  // not a double click
  ui::MouseMove(h, over);
  ui::MouseDown(h, over);
  ui::MouseUp(h, over);
  EXPECT_FALSE(IsWindow(h));
}

// A quick second click at the same place arrives as WM_LBUTTONDBLCLK: on the close button it
// closes the balloon as a slow second click does.
TEST_F(BalloonTest, AQuickSecondClickOnTheCloseButtonClosesLikeASlowOne) {
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick" : "slow");
    CountedBalloon* b = Show({400, 200}, kNoFades | 0x1 | 0x2);
    HWND h = *b;
    RECT client{};
    GetClientRect(h, &client);
    const POINT over{client.right - 7, 7};
    const POINT away{client.right / 2, client.bottom - 2};
    // The first click on the button is released beside it: the balloon stays.
    ui::MouseMove(h, over);
    ui::MouseDown(h, over);
    ui::MouseMove(h, away);
    ui::MouseUp(h, away);
    ASSERT_TRUE(IsWindow(h));
    // The quick pass leaves the virtual clock alone, so the second press falls within the
    // double-click time. The slow pass moves it on by 1000 ms and gets a plain press.
    if (!quick) sw::clock::Advance(1000);
    ui::MouseMove(h, over);
    ui::MouseDown(h, over);
    EXPECT_EQ(b->CloseState(), WTL::CBalloonHelp::kCloseHotPushed);
    ui::MouseUp(h, over);
    EXPECT_FALSE(IsWindow(h));
    sw::PumpUntilIdle();
  }
}

TEST_F(BalloonTest, FadeSettingsChooseBetweenAnimationAndShowNoActivate) {
  // Both parameters are on for the first balloon; the fade is switched off before the second.
  // Either way the balloon must end up visible.
  theme::Parameters().tooltipAnimation = TRUE;
  theme::Parameters().tooltipFade = TRUE;
  sw::StartTrace();
  CountedBalloon* faded = Show({400, 200}, 0);
  EXPECT_TRUE(IsWindowVisible(*faded));
  theme::Parameters().tooltipFade = FALSE;
  CountedBalloon* shown = Show({1500, 200}, 0);
  EXPECT_TRUE(IsWindowVisible(*shown));
  // With 0x8000 the window is created but stays hidden until someone shows it.
  CountedBalloon* hidden = Show({400, 800}, 0x8000);
  EXPECT_FALSE(IsWindowVisible(*hidden));
  EXPECT_NE(GetActiveWindow(), static_cast<HWND>(*shown));
  faded->Hide();
  shown->Hide();
  hidden->Hide();
  sw::PumpUntilIdle();
  EXPECT_EQ(CountedBalloon::live, 0);
}

TEST_F(BalloonTest, OwnerDeletesABalloonWithoutSelfDeletion) {
  auto* b = new CountedBalloon;
  POINT anchor{400, 200};
  // The options lack 0x1000, so closing destroys the window but leaves the object, which the test
  // has to delete itself.
  ASSERT_TRUE(b->Create(owner_, u"Kept", u"", &anchor, kNoFades, nullptr, 0, kFormat));
  HWND h = *b;
  b->Hide();
  sw::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CountedBalloon::live, 1);
  delete b;
}

// WM_PRINT draws the plain frame, then the client at the client's place; the DC is left as found.
TEST_F(BalloonTest, PrintDrawsFrameAndClientIntoTheGivenDc) {
  CountedBalloon* b = Show({400, 200}, kNoFades, u"Printed", u"Into a memory DC");
  const RECT r = WindowRect(*b);
  const int w = r.right - r.left, h = r.bottom - r.top, m = 8, tail = 20;
  // Green appears in neither the frame nor the balloon's background, so a pixel that was not
  // painted cannot pass for a painted one.
  imagecheck::Canvas canvas(w, h, RGB(0, 255, 0));
  const imagecheck::DcState before = imagecheck::DcState::Of(canvas.dc());
  SendMessageW(*b, WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_NONCLIENT | PRF_CLIENT);
  EXPECT_EQ(imagecheck::DcState::Of(canvas.dc()), before);
  // The anchor is in the upper left, so the tail is on top and the bottom row is plain frame; 4
  // rows up is still inside the margin of 8.
  EXPECT_EQ(canvas.At(w / 2, h - 1), RGB(0, 0, 0));        // the frame
  EXPECT_EQ(canvas.At(w / 2, h - 4), RGB(255, 255, 225));  // the margin
  EXPECT_EQ(canvas.At(m + 1, tail + m + 1), RGB(255, 255, 225));
  gdi::DrawLog ops(canvas.ops());
  EXPECT_NE(ops.AllText().find(u"Printed"), std::u16string::npos);
  b->Hide();
}

TEST_F(BalloonTest, AnchorWindowAndIconOfItsOwnSize) {
  CountedBalloon* b = Show({400, 200}, kNoFades);
  b->SetAnchorWindow(owner_);  // (100, 100, 400, 300): centre (250, 200)
  const RECT r = WindowRect(*b);
  EXPECT_EQ(r.left + b->TailTip().x, 250);
  EXPECT_EQ(r.top + b->TailTip().y, 200);
  HICON icon = gdi::CreateSystemIcon(32516, 20);
  b->SetIcon(icon);
  // The icon can be destroyed at once because the balloon's image list holds its own picture, at
  // the icon's size of 20 and not the usual 16.
  DestroyIcon(icon);
  int w = 0, h = 0;
  ImageList_GetIconSize(b->IconList(), &w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
  b->Hide();
}

TEST_F(BalloonTest, ThemeChangeClosesTheThemeHandles) {
  theme::SetThemed(true);
  CountedBalloon* b = Show({400, 200}, kNoFades);
  // The theme must have been opened first, or the closing checked below would say nothing.
  ASSERT_TRUE(Logged("OpenThemeData TOOLTIP"));
  SendMessageW(*b, WM_THEMECHANGED, 0, 0);
  EXPECT_TRUE(Logged("CloseThemeData TOOLTIP"));
  b->Hide();
}

// ---- Icons -------------------------------------------------------------------------------------

TEST_F(BalloonTest, StockAndSystemIconsAreSixteenPixelsAtNinetySixDpi) {
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    SetDpi(dpi);
    CountedBalloon* b = Show({400, 200}, kNoFades);
    b->SetStockIcon(SIID_WARNING);
    int w = 0, h = 0;
    ASSERT_NE(b->IconList(), nullptr);
    ImageList_GetIconSize(b->IconList(), &w, &h);
    // 16 at 96 DPI and 16 x 144 / 96 = 24 at 144.
    EXPECT_EQ(w, static_cast<int>(16 * dpi / 96));
    EXPECT_EQ(h, static_cast<int>(16 * dpi / 96));
    b->SetIconResource(IDI_ERROR);
    ImageList_GetIconSize(b->IconList(), &w, &h);
    EXPECT_EQ(w, static_cast<int>(16 * dpi / 96));
    b->Hide();
    sw::PumpUntilIdle();
  }
}

TEST_F(BalloonTest, FailedStockIconQueryLeavesNoIconAndNoLeak) {
  CountedBalloon* b = Show({400, 200}, kNoFades);
  // A working icon comes first, so that the failing query has something to remove.
  b->SetStockIcon(SIID_INFO);
  ASSERT_NE(b->IconList(), nullptr);
  const size_t before = gdi::LiveObjectCount();
  sw::shell::FailStockIcon(E_FAIL);
  b->SetStockIcon(SIID_ERROR);
  // The failure is switched off right after the call it is meant for, so that later queries work
  // again.
  sw::shell::FailStockIcon(S_OK);
  EXPECT_EQ(b->IconList(), nullptr);
  // The first icon's list is released and nothing takes its place, so there may be fewer GDI
  // objects than before but not more.
  EXPECT_LE(gdi::LiveObjectCount(), before);
  b->Hide();
}

// ---- Themed ------------------------------------------------------------------------------------

TEST_F(BalloonTest, ThemedLookUsesTheTooltipAndTextStyleParts) {
  theme::SetThemed(true);
  const POINT anchors[4] = {{1500, 200}, {400, 200}, {400, 800}, {1500, 800}};
  // Indexed by quadrant, in the same order as the anchors: each position of the tail has its own
  // state of part 6, used both for drawing and for the region.
  const int stemStates[4] = {3, 1, 6, 4};
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    theme::Reset();
    // Themed drawing is switched on again after each Reset(), before the balloon is created.
    theme::SetThemed(true);
    CountedBalloon* b = Show(anchors[q], kNoFades | 0x1 | 0x40000);
    b->linkText = u"More";
    // The link text was set after Create(), so the layout has to be made again to give the link
    // its place.
    b->PositionWindow();
    InvalidateRect(*b, nullptr, TRUE);
    // RDW_FRAME includes the frame and the tail, and RDW_UPDATENOW paints before the call returns,
    // so the log is complete when it is searched. Its lines end in part/state.
    RedrawWindow(*b, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_TRUE(Logged("DrawThemeBackground TOOLTIP 3/1"));
    EXPECT_TRUE(Logged("DrawThemeBackground TOOLTIP 6/" + std::to_string(stemStates[q])));
    EXPECT_TRUE(Logged("GetThemeBackgroundRegion TOOLTIP 6/" + std::to_string(stemStates[q])));
    EXPECT_TRUE(Logged("DrawThemeText TOOLTIP 4/1"));
    EXPECT_TRUE(Logged("DrawThemeText TOOLTIP 3/1"));
    EXPECT_TRUE(Logged("DrawThemeText TEXTSTYLE 6/2"));
    EXPECT_TRUE(Logged("GetThemePartSize TOOLTIP 5/1"));
    EXPECT_TRUE(Logged("DrawThemeBackground TOOLTIP 5/1"));
    b->Hide();
    sw::PumpUntilIdle();
  }
}

// The themed close button takes the part's size; a failing size query is caught and the plain
// 14 x 14 is used (the query's failure must not escape the layout).
TEST_F(BalloonTest, ThemedCloseButtonSizeFallsBackToFourteen) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    theme::Reset();
    theme::SetThemed(true);
    theme::SetPartSize("TOOLTIP", TTP_CLOSE, 0, SIZE{20, 20});
    // Set before the balloon is created, so that its very first layout already meets the failing
    // query.
    if (fail) theme::FailCall("GetThemePartSize", E_FAIL);
    CountedBalloon* b = Show({400, 200}, kNoFades | 0x1);
    ASSERT_NE(b, nullptr);
    HWND h = *b;
    RECT client{};
    GetClientRect(h, &client);
    ui::MouseMove(h, POINT{client.right - 17, 5});  // inside 20 pixels, outside 14
    EXPECT_EQ(b->CloseState(), fail ? WTL::CBalloonHelp::kCloseFlat : WTL::CBalloonHelp::kCloseHot);
    b->Hide();
    sw::PumpUntilIdle();
  }
}

struct FailureCase {
  const char* call;
};
class ThemedFailure : public BalloonTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failing themed call leaves the plain form of its element; nothing escapes.
TEST_P(ThemedFailure, FallsBackToThePlainElement) {
  const std::string call = GetParam().call;
  theme::SetThemed(true);
  // The failure is in place before Show(), so creation, layout and painting all run into it.
  theme::FailCall(call, E_FAIL);
  CountedBalloon* b = Show({1500, 200}, kNoFades | 0x1);
  ASSERT_NE(b, nullptr);
  HWND h = *b;
  b->linkText = u"More";
  b->PositionWindow();
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  gdi::DrawLog ops(*sw::GetWindowDisplayList(h));
  const RECT r = WindowRect(h);
  const int tail = 20;
  // Each branch looks at the element its call would have drawn or measured. Without OpenThemeData
  // nothing is themed, so that case takes all three branches. GetThemeTextExtent takes none and
  // only needs a balloon with a width.
  if (call == "GetThemeBackgroundRegion" || call == "OpenThemeData") {
    EXPECT_FALSE(PtInRegion(b->RegionCopy(), 0, tail));  // the plain rounded corner
  }
  if (call == "DrawThemeText" || call == "OpenThemeData") {
    EXPECT_FALSE(ops.Labelled("DrawText").empty());
  }
  if (call == "GetThemePartSize" || call == "DrawThemeBackground" || call == "OpenThemeData") {
    // The plain button must have been drawn unless only the size query failed: then the theme can
    // still draw the button, and this line demands nothing.
    EXPECT_FALSE(ops.Labelled("DrawFrameControl").empty() && call != "GetThemePartSize");
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_GT(client.right, 14);  // laid out with the 14 x 14 button
  }
  EXPECT_GT(r.right - r.left, 0);
  b->Hide();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ThemedFailure,
    ::testing::Values(FailureCase{"OpenThemeData"}, FailureCase{"DrawThemeBackground"},
                      FailureCase{"DrawThemeText"}, FailureCase{"GetThemeTextExtent"},
                      FailureCase{"GetThemePartSize"}, FailureCase{"GetThemeBackgroundRegion"}),
    [](const auto& info) { return std::string(info.param.call); });

// ---- Pictures ----------------------------------------------------------------------------------

// The window's picture with everything outside its region transparent.
gdi::Surface Picture(WTL::CBalloonHelp& b) {
  gdi::Surface s = sw::RenderWindow(b);
  // The picture and the region both count from the window's corner, so a pixel can be tested
  // without an offset.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (!PtInRegion(b.RegionCopy(), x, y)) s.At(x, y) = 0;
  return s;
}

TEST_F(BalloonTest, PicturesOfThePlainBalloonInEachQuadrant) {
  const POINT anchors[4] = {{1500, 200}, {400, 200}, {400, 800}, {1500, 800}};
  for (int q = 0; q < 4; ++q) {
    CountedBalloon* b = Show(anchors[q], kNoFades, u"Loop not found",
                             u"No end-systolic point in this beat.\nCheck the volume channel.");
    b->linkText = u"Open the analysis settings";
    b->SetIconResource(IDI_INFORMATION);
    // The link and the icon came after the first layout, so the whole client is marked for
    // painting before the picture is taken.
    InvalidateRect(*b, nullptr, TRUE);
    gdi::Surface s = Picture(*b);
    // The background colour fills the body; the title is drawn in black.
    // The margin away from the tail shows the background colour inside the black frame.
    const int y = b->Quadrant() < 2 ? s.height - 4 : 4;
    // The row lies 4 pixels from the edge opposite the tail, within the margin of 8, so no text
    // can reach it.
    EXPECT_EQ(s.ColorAt(s.width / 2, y), RGB(255, 255, 225));
    EXPECT_EQ(s.ColorAt(s.width / 2, b->Quadrant() < 2 ? s.height - 1 : 0), RGB(0, 0, 0));
    EXPECT_TRUE(imagecheck::MatchesGolden(s, "balloon_q" + std::to_string(q)));
    b->Hide();
    sw::PumpUntilIdle();
  }
}

TEST_F(BalloonTest, PicturesOfTheThemedAndTheCloseButtonBalloons) {
  theme::SetThemed(true);
  CountedBalloon* themed =
      Show({400, 200}, kNoFades | 0x40000, u"Themed balloon", u"Drawn with the tooltip parts.");
  themed->linkText = u"A hyperlink";
  themed->SetStockIcon(SIID_WARNING);
  InvalidateRect(*themed, nullptr, TRUE);
  EXPECT_TRUE(imagecheck::MatchesGolden(Picture(*themed), "balloon_themed"));
  themed->Hide();
  sw::PumpUntilIdle();

  // The theme is switched off before the second balloon is created, so that it takes the plain
  // look from the start.
  theme::SetThemed(false);
  CountedBalloon* close = Show({1500, 200}, kNoFades | 0x1 | 0x2, u"With a close button",
                               u"Two outlines around the region.");
  close->SetStockIcon(SIID_ERROR);
  InvalidateRect(*close, nullptr, TRUE);
  gdi::Surface s = Picture(*close);
  // The plain close button (a caption button face) sits in the client's top-right 14 x 14.
  RECT client{};
  GetClientRect(*close, &client);
  const int m = close->Margin(), tail = close->TailSize();
  // In window coordinates the client starts at (m, tail + m). A column 13 from its right edge is
  // inside the 14-pixel button, one 20 from it is to the left and shows the background.
  EXPECT_NE(s.ColorAt(m + client.right - 13, tail + m + 1), RGB(255, 255, 225));
  EXPECT_EQ(s.ColorAt(m + client.right - 20, tail + m + 1), RGB(255, 255, 225));
  EXPECT_TRUE(imagecheck::MatchesGolden(s, "balloon_close"));
  close->Hide();
}

}  // namespace
