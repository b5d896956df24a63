// QorControls::ErrorProvider, StaticTextErrorProvider and Qor::Popup: flags, icon geometry per
// DPI, the icon drawn, hover balloons and tip popups on the virtual clock, the link balloon, the
// popup's placement on the work area, and the icon that follows a static text.
#include "controls/error_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "controls/popup.h"
#include "controls/static_text_error_provider.h"
#include "controls/tests/controls_test_support.h"
#include "controls/tests/recording_balloon.h"
#include "host/kiv_host.h"
#include "platform/owl/dc.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace error_provider_test {

namespace {

using controls_test::ControlsTest;
using QorControls::ErrorProvider;

// A top-level OWL window at screen (100, 100), 400 x 300.
class Panel : public owl::TWindow {
 public:
  // A popup without border or caption has its client origin at its window origin, so a child at
  // (10, 100) lies at (110, 200) on the screen; the tests below rely on this sum.
  Panel() : owl::TWindow(nullptr, u"panel") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 100;
    Attr.W = 400;
    Attr.H = 300;
  }
};

using controls_test::RecordingBalloon;
// One list shared by all tests in the process, which is why SetUp has to empty it.
std::vector<controls_test::BalloonRecord>& g_balloons = RecordingBalloon::Records();

class TestProvider : public ErrorProvider {
 public:
  using ErrorProvider::ErrorProvider;
  // The newest balloon, not owned. It is never set back to null, so use it only while that balloon
  // is still open.
  WTL::CBalloonHelp* last = nullptr;

 protected:
  WTL::CBalloonHelp* MakeBalloon() override { return last = new RecordingBalloon; }
};

class ErrorProviderTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    RecordingBalloon::Reset();
  }
  // Messages are pumped before the panel goes and again after, so that balloons closing through
  // posted messages are gone when the live count is taken; a leaked balloon fails the test here.
  void TearDown() override {
    sw::PumpUntilIdle();
    panel_.reset();
    sw::PumpUntilIdle();
    EXPECT_EQ(RecordingBalloon::Live(), 0);
    ControlsTest::TearDown();
  }
  // The provider is constructed before the panel's Create, which then makes both windows. The
  // panel owns it as a child: panel_.reset() deletes the provider too, and the returned pointer
  // dies with it.
  TestProvider* Make(int flags, RECT r = {10, 100, 22, 112}) {
    panel_ = std::make_unique<Panel>();
    auto* p = new TestProvider(panel_.get(), 5, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, flags);
    EXPECT_TRUE(panel_->Create());
    return p;
  }
  static owl::TRect InParent(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  std::unique_ptr<Panel> panel_;
};

// Bits as the tests use them: 0x1 balloon, 0x2 tip, 0x8 error, 0x10 warning, 0x20 information,
// 0x40 link.
struct FlagCase {
  const char* name;
  int given, normalised;
};
class ErrorProviderFlags : public ErrorProviderTest,
                           public ::testing::WithParamInterface<FlagCase> {};

// For example, 0x18 asks for error and warning but for no display: warning wins and the balloon
// bit is added, giving 0x10 + 0x1 = 0x11. From 0x26 the bit 0x4 is dropped and 0x20 + 0x2 remains.
TEST_P(ErrorProviderFlags, OneBitOfEachGroupAfterSetup) {
  TestProvider* p = Make(GetParam().given);
  EXPECT_EQ(p->GetFlags(), GetParam().normalised);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ErrorProviderFlags,
    ::testing::Values(FlagCase{"NothingGivesErrorAndBalloon", 0, 0x9},
                      FlagCase{"WarningWinsOverErrorBalloonAdded", 0x18, 0x11},
                      FlagCase{"LoopViewWarningWithLinkStays", 0x51, 0x51},
                      FlagCase{"InformationAndTipWinOverNothing", 0x26, 0x22}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorProviderTest, IconKeepsLeftAndBottomEdgesAcrossDpi) {
  struct {
    UINT dpi;
    owl::TRect expected;
  } cases[] = {{96, owl::TRect(10, 100, 22, 112)}, {144, owl::TRect(10, 94, 28, 112)}};
  for (const auto& c : cases) {
    // The DPI must be set before the provider is built. At 144 DPI the side is 12 * 144 / 96 = 18
    // px: left stays 10 and bottom 112, so the right becomes 28 and the top 112 - 18 = 94.
    SetDpi(c.dpi);
    TestProvider* p = Make(9);
    EXPECT_EQ(InParent(p->HWindow), c.expected) << c.dpi;
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(p->Icons(), &cx, &cy));
    EXPECT_EQ(cx, c.expected.right - c.expected.left) << c.dpi;
    EXPECT_EQ(ImageList_GetImageCount(p->Icons()), 3);
    // Hidden, transparent and reacting to the mouse.
    EXPECT_FALSE(IsWindowVisible(p->HWindow));
    EXPECT_TRUE(GetWindowLongPtrW(p->HWindow, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // Without SS_NOTIFY a static control answers hit tests as transparent, and the mouse would go
    // to the parent.
    EXPECT_TRUE(GetWindowLongPtrW(p->HWindow, GWL_STYLE) & SS_NOTIFY);
    panel_.reset();
  }
}

// The icon drawn is the stock icon of the flag's group; setting the error shows it and clearing
// hides it again.
TEST_F(ErrorProviderTest, DrawsTheIconOfItsGroupWhileAnErrorIsSet) {
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  struct {
    int flags;
    SHSTOCKICONID id;
  } cases[] = {{0x9, SIID_ERROR}, {0x11, SIID_WARNING}, {0x21, SIID_INFO}};
  for (const auto& c : cases) {
    TestProvider* p = Make(c.flags);
    // The expected picture: the stock icon drawn at 12 x 12 over the window colour.
    imagecheck::Canvas expected(12, 12, background);
    SHSTOCKICONINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(SHGetStockIconInfo(c.id, SHGSI_ICON | SHGSI_SMALLICON, &info), S_OK);
    DrawIconEx(expected.dc(), 0, 0, info.hIcon, 12, 12, 0, nullptr, DI_NORMAL);
    DestroyIcon(info.hIcon);

    // Counts the pixels of the icon's 12 x 12 area in a fresh panel picture that differ from the
    // expected one: 0 is an exact match.
    auto iconAt = [&] {
      InvalidateRect(panel_->HWindow, nullptr, TRUE);
      gdi::Surface s = sw::RenderWindow(panel_->HWindow);
      int differing = 0;
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) differing += s.ColorAt(10 + x, 100 + y) != expected.At(x, y);
      return differing;
    };
    // Counts the icon's own pixels. While the icon is hidden, the panel must differ from the
    // expected picture at just these places, so iconAt returns the same number; requiring more
    // than 20 keeps a blank icon from passing.
    int changed = 0;  // the stock icon is not a plain square of the background
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) changed += expected.At(x, y) != background;
    ASSERT_GT(changed, 20);
    EXPECT_EQ(iconAt(), changed) << "hidden before an error is set";
    p->SetError(u"Volume", u"The volume channel is missing.");
    EXPECT_TRUE(IsWindowVisible(p->HWindow));
    EXPECT_EQ(iconAt(), 0) << c.flags;
    p->ClearError();
    EXPECT_FALSE(IsWindowVisible(p->HWindow));
    EXPECT_TRUE(p->title.empty() && p->message.empty());
    panel_.reset();
  }
}

TEST_F(ErrorProviderTest, WithoutStockIconsNothingIsDrawnButTheMouseStillWorks) {
  // The failure is in force only while the provider is made. Icons() is still null after it is
  // lifted, so the rest of the test runs without an icon list.
  sw::shell::FailStockIcon(E_FAIL);
  TestProvider* p = Make(9);
  sw::shell::FailStockIcon(S_OK);
  EXPECT_EQ(p->Icons(), nullptr);
  int clicks = 0;
  p->clickCallback = [&] { ++clicks; };
  p->SetError(u"Pressure", u"Out of range.");
  InvalidateRect(panel_->HWindow, nullptr, TRUE);
  gdi::Surface s = sw::RenderWindow(panel_->HWindow);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(s.ColorAt(10 + x, 100 + y), GetSysColor(COLOR_WINDOW));
  ui::MouseDown(p->HWindow, {4, 4});
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(g_balloons.size(), 1u);  // the press shows the balloon too
  p->last->Hide();
}

// A balloon icon's picture of the given stock id, for comparing icons drawn by balloons.
gdi::Surface BalloonIconPicture(HIMAGELIST list) {
  imagecheck::Canvas c(32, 32, RGB(0, 0, 0));
  ImageList_Draw(list, 0, c.dc(), 0, 0, ILD_NORMAL);
  return c.surface();
}

TEST_F(ErrorProviderTest, BalloonAfterAMoveOfMoreThanThreePixels) {
  TestProvider* p = Make(0x11);  // warning icon, balloon
  p->SetError(u"Calibration", u"The volume calibration is out of date.");
  ui::MouseMove(p->HWindow, {2, 2});  // 2.8 px from (0, 0): nothing
  EXPECT_TRUE(g_balloons.empty());
  ui::MouseMove(p->HWindow, {3, 3});  // 4.2 px
  ASSERT_EQ(g_balloons.size(), 1u);
  const controls_test::BalloonRecord& b = g_balloons[0];
  EXPECT_EQ(b.parent, p->HWindow);
  EXPECT_EQ(b.title, u"Calibration");
  EXPECT_EQ(b.content, u"The volume calibration is out of date.");
  EXPECT_EQ(b.options, 0x87E00u);
  EXPECT_EQ(b.format, 0x2111u);
  // Hot rectangle: the icon on the screen; the tail points at its centre.
  const owl::TRect hot = p->last->hotRect;
  // The icon's (10, 100, 22, 112) in the panel plus the panel's origin (100, 100).
  EXPECT_EQ(hot, owl::TRect(110, 200, 122, 212));
  RECT window{};
  GetWindowRect(*p->last, &window);
  // TailTip is relative to the balloon window, so the window's corner is added. The centre is 110
  // + 12 / 2 = 116 and 200 + 12 / 2 = 206.
  EXPECT_EQ(window.left + p->last->TailTip().x, 116);
  EXPECT_EQ(window.top + p->last->TailTip().y, 206);
  // The warning stock icon, as a balloon shows it.
  WTL::CBalloonHelp reference;
  reference.SetStockIcon(SIID_WARNING);
  EXPECT_EQ(imagecheck::Compare(BalloonIconPicture(p->last->IconList()),
                                BalloonIconPicture(reference.IconList()), 0)
                .mismatched,
            0u);
  // Leaving the icon closes the balloon (it holds the capture).
  POINT outside{200, 250};
  ScreenToClient(*p->last, &outside);
  ui::MouseMove(*p->last, outside);
  sw::PumpUntilIdle();
  EXPECT_EQ(RecordingBalloon::Live(), 0);
}

TEST_F(ErrorProviderTest, LinkBalloonStaysOpenOnTheWayToItsLink) {
  TestProvider* p = Make(0x51);
  int links = 0;
  p->SetError(u"Calibration", u"The pressure calibration is missing.");
  p->SetLink(u"Calibrate now", [&] { ++links; });
  ui::MouseMove(p->HWindow, {6, 6});
  ASSERT_EQ(g_balloons.size(), 1u);
  EXPECT_EQ(g_balloons[0].options, 0xE7E00u);
  WTL::CBalloonHelp* balloon = p->last;
  HWND hwnd = *balloon;
  const RECT link = balloon->LinkRect();
  ASSERT_LT(link.left, link.right);
  // From the icon's centre to the link's centre in small steps (screen coordinates).
  POINT from{116, 206}, to{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  ClientToScreen(hwnd, &to);
  for (int i = 1; i <= 20; ++i) {
    // Interpolates in whole pixels: step 10 is half way, and step 20 lands exactly on the link's
    // centre. Each point is computed on the screen and then converted, as the balloon takes client
    // coordinates.
    POINT s{from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20};
    ScreenToClient(hwnd, &s);
    ui::MouseMove(hwnd, s);
    ASSERT_TRUE(IsWindow(hwnd)) << "closed at step " << i;
  }
  POINT c{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  ui::MouseDown(hwnd, c);
  ui::MouseUp(hwnd, c);
  sw::PumpUntilIdle();
  EXPECT_EQ(links, 1);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ErrorProviderTest, TipPopupFromTheFirstTickUntilFiveSeconds) {
  TestProvider* p = Make(0x0A);  // error icon, tip popup
  p->SetError(u"Volume", u"Enter a positive volume.");
  ui::MouseMove(p->HWindow, {5, 5});  // cursor (115, 205) on the screen
  // The move alone shows nothing yet; the popup comes with the first 50 ms tick.
  EXPECT_EQ(p->TipPopup(), nullptr);
  sw::clock::Advance(50);
  ASSERT_NE(p->TipPopup(), nullptr);
  const RECT r = p->TipPopup()->GetWindowRect();
  // The cursor gives the point (115 - 3, 205 + 19) = (112, 224), and the popup itself adds 2 to
  // both, as in the Popup tests, giving (114, 226).
  EXPECT_EQ(r.left, 115 - 3 + 2);
  EXPECT_EQ(r.top, 205 + 19 + 2);
  EXPECT_TRUE(IsWindowVisible(p->TipPopup()->HWindow));
  EXPECT_TRUE(g_balloons.empty());
  sw::clock::Advance(4950);  // tick 100: 5000 ms
  EXPECT_NE(p->TipPopup(), nullptr);
  sw::clock::Advance(50);  // tick 101
  EXPECT_EQ(p->TipPopup(), nullptr);
  // An expired tip does not come back on a further move over the icon; the next test covers
  // leaving and returning.
  ui::MouseMove(p->HWindow, {8, 8});  // no new tip during this hover
  sw::clock::Advance(100);
  EXPECT_EQ(p->TipPopup(), nullptr);
}

TEST_F(ErrorProviderTest, LeavingRemovesTheTipAndAnEmptyMessageStartsNone) {
  TestProvider* p = Make(0x0A);
  p->SetError(u"Volume", u"Enter a positive volume.");
  ui::MouseMove(p->HWindow, {5, 5});
  sw::clock::Advance(50);
  ASSERT_NE(p->TipPopup(), nullptr);
  ui::MouseMove(panel_->HWindow, {200, 200});
  sw::PumpUntilIdle();
  EXPECT_EQ(p->TipPopup(), nullptr);
  // Coming back shows a new tip, for a full five seconds.
  ui::MouseMove(p->HWindow, {5, 5});
  sw::clock::Advance(50);
  EXPECT_NE(p->TipPopup(), nullptr);
  // Shows that the tick count restarts: the first hover used one tick, so a count carried on would
  // reach 101 here and remove the tip.
  sw::clock::Advance(4950);
  EXPECT_NE(p->TipPopup(), nullptr);
  ui::MouseMove(panel_->HWindow, {200, 200});
  sw::PumpUntilIdle();

  p->SetError(u"Volume", u"");
  ui::MouseMove(p->HWindow, {5, 5});
  sw::clock::Advance(200);
  EXPECT_EQ(p->TipPopup(), nullptr);
}

TEST_F(ErrorProviderTest, InvisibleApplicationShowsNoTip) {
  // With the setting off the popup object is still created; only its window stays hidden.
  Host().SetSetting(u"qor\\application\\visible", false);
  TestProvider* p = Make(0x0A);
  p->SetError(u"Volume", u"Enter a positive volume.");
  ui::MouseMove(p->HWindow, {5, 5});
  sw::clock::Advance(50);
  ASSERT_NE(p->TipPopup(), nullptr);
  EXPECT_FALSE(IsWindowVisible(p->TipPopup()->HWindow));
}

TEST_F(ErrorProviderTest, ProviderFromResourceBindsControl1062) {
  panel_ = std::make_unique<Panel>();
  ASSERT_TRUE(panel_->Create());
  // For a child window the menu argument carries the control id, here the 1062 that
  // ErrorProviderFromResource binds to.
  HWND control = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 30, 40, 12, 12,
                                 panel_->HWindow, reinterpret_cast<HMENU>(1062), nullptr, nullptr);
  ErrorProvider* p = ErrorProvider::ErrorProviderFromResource(panel_.get());
  ASSERT_TRUE(p->Create());
  // Create attaches to the existing window instead of making a second one, and hides it although
  // it was made visible.
  EXPECT_EQ(p->HWindow, control);
  EXPECT_EQ(p->GetFlags(), 9);
  EXPECT_FALSE(IsWindowVisible(control));
  EXPECT_EQ(InParent(control), owl::TRect(30, 40, 42, 52));
}

// ---- Qor::Popup ------------------------------------------------------------------------------

class PopupTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // panel_ is constructed with the fixture, but its window is created only after the base SetUp
    // has reset the desktop.
    ASSERT_TRUE(panel_.Create());
  }
  // The size the popup must have: the text's word-wrapped extent in 300 px, plus (5, 2).
  static SIZE Expected(const std::u16string& text) {
    owl::TGadgetWindowFont font;
    imagecheck::Canvas c(10, 10);
    HGDIOBJ old = SelectObject(c.dc(), font);
    RECT r{0, 0, 300, 0};
    DrawTextW(c.dc(), text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK);
    SelectObject(c.dc(), old);
    return SIZE{r.right + 5, r.bottom + 2};
  }
  Panel panel_;
};

TEST_F(PopupTest, SizedToTheWrappedTextAndPlacedBelowRightOfThePoint) {
  const std::u16string text = u"Enter a positive end-diastolic volume.";
  Qor::Popup popup(&panel_, POINT{400, 300}, text);
  const owl::TRect r = popup.GetWindowRect();
  const SIZE s = Expected(text);
  EXPECT_EQ(r, owl::TRect(402, 302, 402 + s.cx, 302 + s.cy));
  EXPECT_TRUE(IsWindowVisible(popup.HWindow));
  EXPECT_FALSE(IsWindowEnabled(popup.HWindow));
  // The visible bit was checked above and is masked out; the lower 16 bits hold styles specific to
  // a window class, so only the upper half is compared.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(popup.HWindow, GWL_STYLE)) & ~WS_VISIBLE & 0xFFFF0000u,
            0x88800000u);
  gdi::Surface pixels = sw::RenderWindow(popup.HWindow);
  EXPECT_EQ(pixels.ColorAt(s.cx - 2, s.cy - 2), RGB(255, 255, 225));
  imagecheck::WritePicture(pixels, "controls_tip_popup");
}

TEST_F(PopupTest, KeptOnTheWorkArea) {
  // Many words: the text wraps at 300 px into several lines.
  std::u16string text;
  for (int i = 0; i < 12; ++i) text += u"Pressure channel missing. ";
  const SIZE s = Expected(text);
  // Only a popup taller than 50 px crosses the work area's bottom from y = 990; a shorter one
  // would not exercise the case below.
  ASSERT_GT(s.cy, 50);
  ASSERT_LE(s.cx, 305);
  // The window's corner (the point + 2) lies 50 px above the work area's bottom (1040).
  Qor::Popup low(&panel_, POINT{500, 988}, text);
  // The popup flips above the point instead of being pushed up to the edge: a height of 60 would
  // give top 990 - 60 - 3 = 927 and bottom 987, just above the point's 988.
  EXPECT_EQ(low.GetWindowRect().top, 990 - s.cy - 3);
  EXPECT_EQ(low.GetWindowRect().left, 502);
  Qor::Popup right(&panel_, POINT{1900, 200}, text);
  // Here it is pushed left until its right edge is 10 px inside the screen, at 1910; the top keeps
  // the usual offset of 2.
  EXPECT_EQ(right.GetWindowRect().left, 1920 - 10 - s.cx);
  EXPECT_EQ(right.GetWindowRect().top, 202);
}

// ---- StaticTextErrorProvider -------------------------------------------------------------------

class StaticTextErrorProviderTest : public ErrorProviderTest {
 protected:
  static int TextWidth(HFONT font, const std::u16string& text) {
    imagecheck::Canvas c(10, 10);
    HGDIOBJ old = SelectObject(c.dc(), font);
    SIZE e{};
    GetTextExtentPoint32W(c.dc(), text.c_str(), static_cast<int>(text.size()), &e);
    SelectObject(c.dc(), old);
    return e.cx;
  }
};

TEST_F(StaticTextErrorProviderTest, IconFollowsTheTextAndTheStatic) {
  panel_ = std::make_unique<Panel>();
  auto* label = new QorControls::StaticTextErrorProvider(panel_.get(), 7, u"EDV", 20, 50, 200, 20);
  ASSERT_TRUE(panel_->Create());
  // The icon is a sibling of the static, not its child: the positions below are in the panel's
  // coordinates and include the static's own 20 and 50.
  HWND icon = label->ErrorIcon()->HWindow;
  ASSERT_NE(icon, nullptr);
  HFONT system = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // No font of its own: the system font. top = 50 + (20 - 12) / 2 + 1.
  EXPECT_EQ(InParent(icon).left, 20 + TextWidth(system, u"EDV") + 5);
  EXPECT_EQ(InParent(icon).top, 55);
  EXPECT_EQ(InParent(icon).right - InParent(icon).left, 12);

  owl::TGadgetWindowFont font(12);
  label->SetWindowFont(font, false);
  label->SetText(u"End-diastolic volume");
  EXPECT_EQ(InParent(icon).left, 20 + TextWidth(font, u"End-diastolic volume") + 5);

  label->MoveWindow(40, 80, 200, 30, false);
  EXPECT_EQ(InParent(icon).left, 40 + TextWidth(font, u"End-diastolic volume") + 5);
  // Moving the static takes the icon along and centres it in the new height: 80 + 9 + 1 = 90.
  EXPECT_EQ(InParent(icon).top, 80 + (30 - 12) / 2 + 1);

  label->SetText(u"");
  // Empty text puts the icon on the static's corner, without the 5 px gap or the vertical
  // centring.
  EXPECT_EQ(InParent(icon).left, 40);
  EXPECT_EQ(InParent(icon).top, 80);

  label->SetError(true, u"Volume", u"Missing.");
  EXPECT_TRUE(IsWindowVisible(icon));
  EXPECT_EQ(label->ErrorIcon()->message, u"Missing.");
  label->SetError(false, u"", u"");
  EXPECT_FALSE(IsWindowVisible(icon));
  label->SetWindowFont(nullptr, false);  // the font dies with this scope
}

}  // namespace

}  // namespace error_provider_test
