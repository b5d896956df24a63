// The collapsible panel on the virtual clock, with a parent that records its notifications and
// supplies a content window when asked.
#include "controls/accordion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tests/controls_test_support.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using QorControls::Accordion;

// What the parent saw, and what it answers to 0x8002.
struct ParentRecord {
  std::vector<UINT> codes;
  std::vector<int> tickHeights;  // the panel's height at each 0x8001
  bool giveContent = true;
  int contentHeight = 200;
  std::vector<HWND> contents;
};
ParentRecord* g_record = nullptr;

std::string Str(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

LRESULT CALLBACK RecordingParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NOTIFY && g_record) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    g_record->codes.push_back(header->code);
    if (header->code == QorControls::kAccordionExpanding && g_record->giveContent) {
      auto* notify = reinterpret_cast<AccordionNotify*>(lparam);
      EXPECT_EQ(notify->content, nullptr);
      // Created elsewhere (as a child of the parent) at a size of its own.
      notify->content = CreateWindowExW(0, u"STATIC", u"Step page", WS_CHILD, 5, 5, 40,
                                        g_record->contentHeight, hwnd, nullptr, nullptr, nullptr);
      g_record->contents.push_back(notify->content);
    }
    if (header->code == QorControls::kAccordionTick) {
      RECT r{};
      GetWindowRect(header->hwndFrom, &r);
      g_record->tickHeights.push_back(r.bottom - r.top);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Records the balloon's arguments, then shows it.
struct RecordingBalloon : WTL::CBalloonHelp {
  bool Create(HWND parent, LPCWSTR title, LPCWSTR content, const POINT* anchor, UINT options,
              LPCWSTR url, UINT timeoutMs, UINT format) override {
    createdParent = parent;
    createdTitle = title;
    createdOptions = options;
    createdFormat = format;
    return WTL::CBalloonHelp::Create(parent, title, content, anchor, options, url, timeoutMs,
                                     format);
  }
  HWND createdParent = nullptr;
  std::u16string createdTitle;
  UINT createdOptions = 0, createdFormat = 0;
};

class TestAccordion : public Accordion {
 public:
  WTL::CBalloonHelp* MakeBalloon() override {
    lastBalloon = new RecordingBalloon;
    ++balloons;
    return lastBalloon;
  }
  RecordingBalloon* lastBalloon = nullptr;
  int balloons = 0;
};

// Successive clicks in one test go to points far apart, so that two within the double-click time
// are not taken as a double click.
class AccordionTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_record = &record_;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &RecordingParentProc;
    wc.lpszClassName = u"AccordionTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"AccordionTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 320,
                              400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    panel_.reset();
    g_record = nullptr;
    ControlsTest::TearDown();
  }
  TestAccordion& MakePanel(const char16_t* title = u"Calibration", RECT r = {0, 0, 300, 20}) {
    panel_ = std::make_unique<TestAccordion>();
    EXPECT_NE(panel_->Create(parent_, r, title, 0, 0, 7), nullptr);
    return *panel_;
  }
  int PanelHeight() {
    RECT r{};
    GetWindowRect(*panel_, &r);
    return r.bottom - r.top;
  }
  int Count(UINT code) const {
    int n = 0;
    for (UINT c : record_.codes) n += c == code;
    return n;
  }
  const gdi::Op* LastTitleText(const std::u16string& title) {
    auto list = sw::GetWindowDisplayList(*panel_);
    const gdi::Op* found = nullptr;
    for (const auto& op : *list)
      if (op.label == "DrawText" && op.text == title) found = &op;
    return found;
  }

  ParentRecord record_;
  HWND parent_ = nullptr;
  std::unique_ptr<TestAccordion> panel_;
};

TEST_F(AccordionTest, ExpansionAsksForContentAndAnimatesOnTheVirtualClock) {
  TestAccordion& panel = MakePanel();
  EXPECT_EQ(panel.State(), Accordion::kCollapsed);
  ui::Click(panel, {100, 10});
  ASSERT_EQ(Count(QorControls::kAccordionExpanding), 1);
  ASSERT_EQ(record_.contents.size(), 1u);
  HWND content = record_.contents[0];
  EXPECT_EQ(panel.Content(), content);
  EXPECT_EQ(GetParent(content), static_cast<HWND>(panel));
  EXPECT_TRUE(IsWindowVisible(content));
  RECT placed{};
  GetWindowRect(content, &placed);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 20);      // below the header
  EXPECT_EQ(placed.right, 300);   // the panel's width
  EXPECT_EQ(placed.bottom, 220);  // its own height
  EXPECT_EQ(panel.State(), Accordion::kExpanding);

  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 120);  // 20 + 200 / 120 x 60
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 220);
  EXPECT_EQ(panel.State(), Accordion::kExpanded);
  // Every tick reported the height it had set.
  ASSERT_FALSE(record_.tickHeights.empty());
  EXPECT_EQ(static_cast<int>(record_.tickHeights.size()), Count(QorControls::kAccordionTick));
  EXPECT_EQ(record_.tickHeights.back(), 220);
  const size_t ticks = record_.tickHeights.size();
  sw::clock::Advance(200);
  EXPECT_EQ(record_.tickHeights.size(), ticks);  // the timer stopped at the end

  // Collapse: 0x8003, back to the header, the content destroyed at the end.
  ui::Click(panel, {200, 12});
  EXPECT_EQ(Count(QorControls::kAccordionCollapsing), 1);
  EXPECT_EQ(panel.State(), Accordion::kCollapsing);
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 120);
  EXPECT_TRUE(IsWindow(content));
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 20);
  EXPECT_EQ(panel.State(), Accordion::kCollapsed);
  EXPECT_FALSE(IsWindow(content));
  EXPECT_EQ(panel.Content(), nullptr);

  // The next expansion asks again.
  ui::Click(panel, {50, 8});
  EXPECT_EQ(Count(QorControls::kAccordionExpanding), 2);
  EXPECT_EQ(record_.contents.size(), 2u);
}

TEST_F(AccordionTest, AClickDuringAnAnimationReversesItFromTheHeightReached) {
  TestAccordion& panel = MakePanel();
  ui::Click(panel, {250, 14});
  sw::clock::Advance(60);
  ASSERT_EQ(PanelHeight(), 120);
  ui::Click(panel, {100, 10});
  EXPECT_EQ(panel.State(), Accordion::kCollapsing);
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 70);  // 120 - 100 / 120 x 60: no jump back to 20
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 20);
  EXPECT_EQ(panel.State(), Accordion::kCollapsed);
  // Every height reported on the way back lies between 20 and 120.
  for (int h : record_.tickHeights) {
    EXPECT_GE(h, 20);
    EXPECT_LE(h, 120);
  }
}

TEST_F(AccordionTest, DoubleClickTogglesOnce) {
  TestAccordion& panel = MakePanel();
  ui::DoubleClick(panel, {100, 10});
  EXPECT_EQ(Count(QorControls::kAccordionExpanding), 1);
  EXPECT_EQ(Count(QorControls::kAccordionCollapsing), 0);
  EXPECT_EQ(panel.State(), Accordion::kExpanding);
  // The click after that is a plain one again.
  sw::clock::Advance(200);
  ui::Click(panel, {200, 12});
  EXPECT_EQ(Count(QorControls::kAccordionCollapsing), 1);
}

TEST_F(AccordionTest, ParentWithoutContentLeavesThePanelAtHeaderHeight) {
  record_.giveContent = false;
  TestAccordion& panel = MakePanel();
  ui::Click(panel, {50, 8});
  sw::clock::Advance(200);
  EXPECT_EQ(PanelHeight(), 20);
  EXPECT_EQ(panel.State(), Accordion::kExpanded);
  EXPECT_EQ(panel.Content(), nullptr);
}

TEST_F(AccordionTest, RefitFollowsTheContentOnlyWhileExpanded) {
  TestAccordion& panel = MakePanel();
  SendMessageW(panel, QorControls::kAccordionRefit, 0, 0);  // collapsed: nothing
  sw::clock::Advance(200);
  EXPECT_EQ(PanelHeight(), 20);
  EXPECT_TRUE(record_.tickHeights.empty());

  ui::Click(panel, {250, 14});
  sw::clock::Advance(200);
  ASSERT_EQ(PanelHeight(), 220);
  SetWindowPos(panel.Content(), nullptr, 0, 0, 300, 80, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageW(panel, QorControls::kAccordionRefit, 0, 0);
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 160);  // 220 + (100 - 220) / 120 x 60
  sw::clock::Advance(60);
  EXPECT_EQ(PanelHeight(), 100);  // header 20 + content 80
  EXPECT_EQ(panel.State(), Accordion::kExpanded);
}

TEST_F(AccordionTest, WarningAndDoneMessages) {
  TestAccordion& panel = MakePanel();
  SendMessageW(panel, QorControls::kAccordionSetWarning, reinterpret_cast<WPARAM>(u"Check"),
               reinterpret_cast<LPARAM>(u"No volume channel."));
  EXPECT_TRUE(panel.Warning());
  EXPECT_EQ(panel.WarningTitle(), u"Check");
  EXPECT_EQ(panel.WarningText(), u"No volume channel.");
  SendMessageW(panel, QorControls::kAccordionSetWarning, reinterpret_cast<WPARAM>(u"Check"), 0);
  EXPECT_FALSE(panel.Warning());
  SendMessageW(panel, QorControls::kAccordionSetDone, 1, 0);
  EXPECT_TRUE(panel.Done());
  SendMessageW(panel, QorControls::kAccordionSetDone, 0, 0);
  EXPECT_FALSE(panel.Done());
}

TEST_F(AccordionTest, HotHeaderNotifiesAndLeavingNotifiesOnce) {
  TestAccordion& panel = MakePanel();
  ui::MouseMove(panel, {100, 10});
  EXPECT_TRUE(panel.Hot());
  EXPECT_EQ(Count(QorControls::kAccordionHotChanged), 1);
  ui::MouseMove(panel, {110, 12});
  EXPECT_EQ(Count(QorControls::kAccordionHotChanged), 1);  // no change, no notification
  const gdi::Op* title = LastTitleText(u"Calibration");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textColor, RGB(0, 0, 0));  // hot title
  ui::MouseMove(parent_, {150, 300});         // off the panel
  EXPECT_FALSE(panel.Hot());
  EXPECT_EQ(Count(QorControls::kAccordionLeftHot), 1);
  title = LastTitleText(u"Calibration");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textColor, RGB(68, 68, 68));
}

TEST_F(AccordionTest, TitleFontIsTheSemiboldIconTitleFont) {
  TestAccordion& panel = MakePanel();
  LOGFONTW lf{};
  ASSERT_NE(GetObjectW(panel.TitleFont(), sizeof(lf), &lf), 0);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Segoe UI Semibold");
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(panel.Indent(), 9);  // trunc(0.8 x 12)

  panel_.reset();
  theme::Parameters().fontFace = u"Tahoma";
  TestAccordion& other = MakePanel();
  ASSERT_NE(GetObjectW(other.TitleFont(), sizeof(lf), &lf), 0);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
  EXPECT_EQ(lf.lfWeight, 600);
}

TEST_F(AccordionTest, HeaderGeometryAndColours) {
  TestAccordion& panel = MakePanel(u"Calibration", {0, 0, 300, 24});
  EXPECT_EQ(Str(panel.ArrowRect()), Str(RECT{300 - 19 - 9, 2, 300 - 9, 21}));  // (24 - 19) / 2 = 2
  sw::PumpUntilIdle();
  gdi::Surface s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(150, 0), RGB(237, 237, 237));
  const COLORREF bottom = s.ColorAt(150, 23);
  EXPECT_NEAR(GetRValue(bottom), 222, 1);
  const gdi::Op* title = LastTitleText(u"Calibration");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textColor, RGB(68, 68, 68));
  EXPECT_EQ(title->rect.left, 9);  // the indent

  // Done: the green title after the done icon.
  SendMessageW(panel, QorControls::kAccordionSetDone, 1, 0);
  sw::PumpUntilIdle();
  EXPECT_EQ(Str(panel.IconRect()), Str(RECT{0, 5, 13, 18}));  // (24 - 13) / 2 = 5
  title = LastTitleText(u"Calibration");
  EXPECT_EQ(title->textColor, RGB(53, 91, 39));
  EXPECT_EQ(title->rect.left, 9 + 9 + 13);
  // Done and warning: the warning icon (amber, not green) and the normal title colour.
  SendMessageW(panel, QorControls::kAccordionSetWarning, reinterpret_cast<WPARAM>(u"Check"),
               reinterpret_cast<LPARAM>(u"Text"));
  sw::PumpUntilIdle();
  title = LastTitleText(u"Calibration");
  EXPECT_EQ(title->textColor, RGB(68, 68, 68));
  s = sw::RenderWindow(panel);
  const COLORREF icon = s.ColorAt(6, 11);
  EXPECT_GT(GetRValue(icon), GetGValue(icon));  // amber has more red than green

  // Hot look: the lighter gradient.
  ui::MouseMove(panel, {150, 12});
  s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(150, 0), RGB(240, 240, 240));
}

// Arrow 6021 (grey, pointing right) while collapsed, 6023 (grey, pointing down) otherwise; the
// hot pair 6026/6027 is blue. At (0, 0, 300, 24) the arrow's 19 x 19 box starts at (272, 2): its
// local pixel (7, 5) is inside the right-pointing triangle only, (5, 7) inside the down-pointing
// one only.
TEST_F(AccordionTest, ArrowFollowsTheStateAndTheHotLook) {
  TestAccordion& panel = MakePanel(u"Calibration", {0, 0, 300, 24});
  const COLORREF grey = RGB(90, 90, 90), blue = RGB(40, 90, 200);
  const POINT right{272 + 7, 2 + 5}, down{272 + 5, 2 + 7};
  gdi::Surface s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(right.x, right.y), grey);
  EXPECT_NE(s.ColorAt(down.x, down.y), grey);
  ui::MouseMove(panel, {150, 12});
  s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(right.x, right.y), blue);
  ui::Click(panel, {150, 12});
  sw::clock::Advance(200);
  ASSERT_EQ(panel.State(), Accordion::kExpanded);
  // The stand-in's parent repaint after the panel grew covers the panel (its window DCs do not
  // leave children out), so the whole tree is painted again before the pixels are read.
  RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(down.x, down.y), blue);
  EXPECT_NE(s.ColorAt(right.x, right.y), blue);
  ui::MouseMove(parent_, {150, 380});  // off the panel
  RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(down.x, down.y), grey);
}

// With a buffered animation that paints its final state at once, the hot look still arrives.
TEST_F(AccordionTest, BufferedAnimationPaintsTheHotHeader) {
  theme::SetAnimationPaintsFinalState(true);
  TestAccordion& panel = MakePanel(u"Calibration", {0, 0, 300, 24});
  sw::PumpUntilIdle();
  ui::MouseMove(panel, {150, 12});
  gdi::Surface s = sw::RenderWindow(panel);
  EXPECT_EQ(s.ColorAt(150, 0), RGB(240, 240, 240));
  EXPECT_EQ(s.ColorAt(272 + 7, 2 + 5), RGB(40, 90, 200));  // the hot arrow
}

TEST_F(AccordionTest, EnteringTheWarningIconShowsTheWarningBalloon) {
  TestAccordion& panel = MakePanel();
  SendMessageW(panel, QorControls::kAccordionSetWarning, reinterpret_cast<WPARAM>(u"Check"),
               reinterpret_cast<LPARAM>(u"No volume channel."));
  ui::MouseMove(panel, {150, 10});
  EXPECT_EQ(panel.balloons, 0);
  ui::MouseMove(panel, {6, 9});  // icon at (0, 3)-(13, 16)
  ASSERT_EQ(panel.balloons, 1);
  RecordingBalloon* balloon = panel.lastBalloon;
  EXPECT_EQ(balloon->createdParent, static_cast<HWND>(panel));
  EXPECT_EQ(balloon->createdTitle, u"Check");
  EXPECT_EQ(balloon->createdOptions, 0x87E00u);
  EXPECT_EQ(balloon->createdFormat, 0x2111u);
  EXPECT_NE(balloon->IconList(), nullptr);  // the stock warning icon
  RECT panelScreen{};
  GetWindowRect(panel, &panelScreen);
  EXPECT_EQ(Str(balloon->hotRect), Str(RECT{panelScreen.left, panelScreen.top + 3,
                                            panelScreen.left + 13, panelScreen.top + 16}));
  ui::MouseMove(panel, {7, 10});  // still inside: no second balloon
  EXPECT_EQ(panel.balloons, 1);
}

TEST_F(AccordionTest, PictureOfThreePanels) {
  record_.contentHeight = 60;
  auto collapsed = std::make_unique<TestAccordion>();
  auto expanded = std::make_unique<TestAccordion>();
  auto hot = std::make_unique<TestAccordion>();
  ASSERT_NE(collapsed->Create(parent_, RECT{10, 10, 310, 34}, u"Select channels", 0, 0, 1),
            nullptr);
  ASSERT_NE(expanded->Create(parent_, RECT{10, 40, 310, 64}, u"Calibrate volume", 0, 0, 2),
            nullptr);
  ASSERT_NE(hot->Create(parent_, RECT{10, 130, 310, 154}, u"Find loops", 0, 0, 3), nullptr);
  SendMessageW(*collapsed, QorControls::kAccordionSetDone, 1, 0);
  ui::Click(*expanded, {100, 10});
  sw::clock::Advance(200);
  SendMessageW(*hot, QorControls::kAccordionSetWarning, reinterpret_cast<WPARAM>(u"Check"),
               reinterpret_cast<LPARAM>(u"No beats found."));
  ui::MouseMove(*hot, {150, 12});
  ASSERT_TRUE(hot->Hot());
  SetWindowPos(parent_, nullptr, 0, 0, 320, 170, SWP_NOMOVE | SWP_NOZORDER);
  gdi::Surface s = sw::RenderWindow(parent_);
  EXPECT_EQ(s.ColorAt(160, 10), RGB(237, 237, 237));   // collapsed header, top row
  EXPECT_EQ(s.ColorAt(160, 130), RGB(240, 240, 240));  // hot header, top row
  EXPECT_TRUE(imagecheck::MatchesGolden(s, "controls_accordion"));
  imagecheck::WritePicture(s, "accordion");
  hot.reset();
  expanded.reset();
  collapsed.reset();
}

}  // namespace
