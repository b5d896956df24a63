// QorControls::TBmpTxtButton: the caption without ampersands, the disabled glyph's tint, clicks
// inside and outside, the tip popup on the virtual clock, the plain frame and focus rectangle,
// the themed states, and the pictures of the Help button.
#include "controls/bmp_txt_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "controls/tests/controls_test_support.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace bmp_txt_button_test {

namespace {

using QorControls::TBmpTxtButton;

// A top-level OWL window at (100, 100), 400 x 100, counting BN_CLICKED of control 9.
class Panel : public owl::TWindow {
 public:
  Panel() : owl::TWindow(nullptr, u"panel") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 100;
    Attr.W = 400;
    Attr.H = 100;
  }
  int clicks = 0;
  void OnHelp() { ++clicks; }
  DECLARE_RESPONSE_TABLE(Panel);
};
DEFINE_RESPONSE_TABLE1(Panel, owl::TWindow)
EV_BN_CLICKED(9, OnHelp), END_RESPONSE_TABLE;

class BmpTxtButtonTest : public controls_test::ControlsTest {
 protected:
  TBmpTxtButton* Make(LPCWSTR caption, LPCWSTR tip = u"", RECT r = {10, 10, 90, 36}) {
    panel_ = std::make_unique<Panel>();
    auto* b = new TBmpTxtButton(panel_.get(), 9, caption, tip);
    EXPECT_TRUE(panel_->Create());
    b->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    return b;
  }
  std::vector<std::u16string> DrawnTexts() {
    Redraw();
    sw::ClearWindowDisplayList(panel_->HWindow);
    sw::RenderWindow(panel_->HWindow);
    std::vector<std::u16string> texts;
    for (const gdi::Op& op : *sw::GetWindowDisplayList(panel_->HWindow))
      if (op.kind == gdi::OpKind::kText && !op.text.empty()) texts.push_back(op.text);
    return texts;
  }
  static bool Has(const std::vector<std::u16string>& v, const std::u16string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  // The panel and its buttons painted anew.
  void Redraw() {
    RedrawWindow(panel_->HWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  std::unique_ptr<Panel> panel_;
};

TEST_F(BmpTxtButtonTest, CaptionIsDrawnWithoutItsAmpersands) {
  struct {
    const char16_t* caption;
    const char16_t* drawn;
  } cases[] = {{u"&Help", u"Help"}, {u"Save && Exit", u"Save  Exit"}};
  for (const auto& c : cases) {
    Make(c.caption);
    const auto texts = DrawnTexts();
    EXPECT_TRUE(Has(texts, c.drawn)) << texts.size();
    for (const auto& t : texts) EXPECT_EQ(t.find(u'&'), std::u16string::npos);
    panel_.reset();
  }
  EXPECT_EQ(QorControls::StripAmpersands(u"&&a&b&"), u"ab");
}

// Disabled glyph pixels: S = R + G + B, each channel a S + 0.4 (and b S, c S) clamped.
TEST_F(BmpTxtButtonTest, DisabledGlyphIsATintedGreyWithLightGreyLeftOut) {
  const auto m = QorControls::DisabledGlyphMatrix();
  EXPECT_NEAR(m[0][0], 0.4 * std::cos(0.6632251157578453) * std::cos(std::numbers::pi / 4), 1e-7);
  EXPECT_NEAR(m[2][2], 0.4 * std::sin(0.6632251157578453), 1e-7);
  EXPECT_FLOAT_EQ(m[4][1], 0.4f);
  EXPECT_FLOAT_EQ(m[3][3], 1.0f);

  TBmpTxtButton* b = Make(u"", u"", {10, 10, 50, 40});
  // A 4 x 1 glyph without alpha: light grey (also its pixel (0, 0)), white, black, light grey.
  gdi::Surface cell(4, 1, gdi::Argb(255, 192, 192, 192));
  cell.At(1, 0) = gdi::Argb(255, 255, 255, 255);
  cell.At(2, 0) = gdi::Argb(255, 0, 0, 0);
  HBITMAP glyph = gdi::CreateBitmapFromSurface(cell);
  b->SetGlyph(glyph);
  b->EnableWindow(false);
  Redraw();
  gdi::Surface s = sw::RenderWindow(panel_->HWindow);
  // The face is 36 x 26 inside the 2-px border; the glyph sits centred in it.
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const int gx = 10 + 2 + (36 - 4) / 2, gy = 10 + 2 + (26 - 1) / 2;
  EXPECT_EQ(s.ColorAt(gx, gy), face);                           // light grey: transparent
  EXPECT_EQ(s.ColorAt(gx + 1, gy), RGB(255, 255, 255));          // 3 a + 0.4 > 1: clamped
  EXPECT_EQ(s.ColorAt(gx + 2, gy), RGB(102, 102, 102));          // 0.4 x 255
  EXPECT_EQ(s.ColorAt(gx + 3, gy), face);

  // A glyph whose pixel (0, 0) is white: white is left out in both looks.
  gdi::Surface other(2, 1, gdi::Argb(255, 255, 255, 255));
  other.At(1, 0) = gdi::Argb(255, 0, 0, 0);
  HBITMAP keyed = gdi::CreateBitmapFromSurface(other);
  b->SetGlyph(keyed);
  Redraw();
  s = sw::RenderWindow(panel_->HWindow);
  const int kx = 10 + 2 + (36 - 2) / 2;
  EXPECT_EQ(s.ColorAt(kx, gy), face);
  EXPECT_EQ(s.ColorAt(kx + 1, gy), RGB(102, 102, 102));
  b->EnableWindow(true);
  Redraw();
  s = sw::RenderWindow(panel_->HWindow);
  EXPECT_EQ(s.ColorAt(kx, gy), face);
  EXPECT_EQ(s.ColorAt(kx + 1, gy), RGB(0, 0, 0));
  panel_.reset();
  DeleteObject(glyph);
  DeleteObject(keyed);
}

TEST_F(BmpTxtButtonTest, ClickReleasedInsideSendsBnClicked) {
  TBmpTxtButton* b = Make(u"&Help");
  ui::MouseMove(b->HWindow, {10, 10});
  ui::MouseDown(b->HWindow, {10, 10});
  EXPECT_TRUE(b->IsHot());
  EXPECT_EQ(GetCapture(), b->HWindow);
  ui::MouseUp(b->HWindow, {12, 12});
  EXPECT_EQ(panel_->clicks, 1);
  EXPECT_NE(GetCapture(), b->HWindow);
  // Released outside: nothing.
  ui::MouseDown(b->HWindow, {10, 10});
  ui::MouseUp(b->HWindow, {200, 10});
  EXPECT_EQ(panel_->clicks, 1);
  EXPECT_EQ(b->GetButtonState() & owl::TGlyphButton::biPushed, 0u);
}

TEST_F(BmpTxtButtonTest, TipShowsAfterHalfASecondAndGoesAfterFiveAndAHalf) {
  TBmpTxtButton* b = Make(u"&Help", u"Shows the help for this page");
  ui::MouseMove(b->HWindow, {20, 10});  // cursor (130, 120)
  sw::clock::Advance(499);
  EXPECT_EQ(b->TipPopup(), nullptr);
  sw::clock::Advance(1);
  ASSERT_NE(b->TipPopup(), nullptr);
  EXPECT_EQ(b->TipPopup()->GetWindowRect().left, 130 - 3 + 2);
  EXPECT_EQ(b->TipPopup()->GetWindowRect().top, 120 + 19 + 2);
  EXPECT_EQ(b->TipPopup()->Text(), u"Shows the help for this page");
  sw::clock::Advance(4500);  // 5000 ms
  EXPECT_NE(b->TipPopup(), nullptr);
  sw::clock::Advance(500);  // 5500 ms
  EXPECT_EQ(b->TipPopup(), nullptr);

  // A click suppresses the tip for the rest of the hover.
  ui::MouseMove(panel_->HWindow, {300, 80});
  sw::PumpUntilIdle();
  ui::MouseMove(b->HWindow, {20, 10});
  ui::Click(b->HWindow, {20, 10});
  sw::clock::Advance(2000);
  EXPECT_EQ(b->TipPopup(), nullptr);
  ui::MouseMove(b->HWindow, {25, 12});
  sw::clock::Advance(2000);
  EXPECT_EQ(b->TipPopup(), nullptr);
}

TEST_F(BmpTxtButtonTest, NoTipTextNoTimer) {
  TBmpTxtButton* b = Make(u"&Help");
  ui::MouseMove(b->HWindow, {20, 10});
  sw::clock::Advance(1000);
  EXPECT_EQ(b->TipPopup(), nullptr);
}

TEST_F(BmpTxtButtonTest, PlainLookFrameAndFocusRectangle) {
  TBmpTxtButton* b = Make(u"&Help");
  EXPECT_FALSE(b->IsThemed());
  b->SetFocus();
  Redraw();
  sw::ClearWindowDisplayList(panel_->HWindow);
  sw::RenderWindow(panel_->HWindow);
  gdi::DrawLog log(*sw::GetWindowDisplayList(panel_->HWindow));
  // Markers are in the button's own coordinates: 80 x 26.
  auto marker = [&](const std::string& label) {
    std::vector<RECT> rects;
    for (const gdi::Op* op : log.Labelled(label))
      if (op->kind == gdi::OpKind::kMarker) rects.push_back(op->rect);
    return rects;
  };
  ASSERT_EQ(marker("DrawEdge").size(), 1u);
  EXPECT_EQ(owl::TRect(marker("DrawEdge")[0]), owl::TRect(0, 0, 80, 26));
  ASSERT_EQ(marker("DrawFocusRect").size(), 1u);
  // The face (the border's inside, 2..78 x 2..24) deflated by 2.
  EXPECT_EQ(owl::TRect(marker("DrawFocusRect")[0]), owl::TRect(4, 4, 76, 22));
}

TEST_F(BmpTxtButtonTest, ThemedStatesFollowTheButton) {
  theme::SetThemed(true);
  TBmpTxtButton* b = Make(u"&Help");
  ASSERT_TRUE(b->IsThemed());
  auto stateDrawn = [&] {
    Redraw();
    sw::ClearWindowDisplayList(panel_->HWindow);
    sw::RenderWindow(panel_->HWindow);
    gdi::DrawLog log(*sw::GetWindowDisplayList(panel_->HWindow));
    auto parts = log.Labelled("ThemeBackground BUTTON 1/1");
    for (int s = 2; s <= 5; ++s) {
      auto more = log.Labelled("ThemeBackground BUTTON 1/" + std::to_string(s));
      if (!more.empty()) return s;
    }
    return parts.empty() ? 0 : 1;
  };
  EXPECT_EQ(stateDrawn(), 1);
  ui::MouseMove(b->HWindow, {10, 10});
  EXPECT_EQ(stateDrawn(), 2);  // hot
  ui::MouseDown(b->HWindow, {10, 10});
  EXPECT_EQ(stateDrawn(), 3);  // pressed
  ui::MouseUp(b->HWindow, {10, 10});
  ui::MouseMove(panel_->HWindow, {300, 80});
  sw::PumpUntilIdle();
  EXPECT_EQ(stateDrawn(), 1);
  b->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(stateDrawn(), 5);  // default
  b->EnableWindow(false);
  EXPECT_EQ(stateDrawn(), 4);  // disabled
  // A theme that cannot be opened for a paint switches to the plain look for good.
  b->EnableWindow(true);
  theme::FailCall("OpenThemeData", E_FAIL);
  EXPECT_EQ(stateDrawn(), 0);
  EXPECT_FALSE(b->IsThemed());
  theme::ClearFailures();
  EXPECT_EQ(stateDrawn(), 0);
}

// Themed: the focus rectangle (3 px inside) comes with the keyboard cue of a released Tab, once.
TEST_F(BmpTxtButtonTest, ThemedFocusRectangleFollowsTheKeyboardCue) {
  theme::SetThemed(true);
  TBmpTxtButton* b = Make(u"&Help");
  b->SetFocus();
  auto focusRects = [&] {
    std::vector<RECT> rects;
    for (const gdi::Op& op : *sw::GetWindowDisplayList(panel_->HWindow))
      if (op.kind == gdi::OpKind::kMarker && op.label == "DrawFocusRect") rects.push_back(op.rect);
    return rects;
  };
  Redraw();
  sw::ClearWindowDisplayList(panel_->HWindow);
  sw::RenderWindow(panel_->HWindow);
  EXPECT_TRUE(focusRects().empty());  // focus without the cue
  sw::ClearWindowDisplayList(panel_->HWindow);
  ui::KeyDown(VK_TAB);
  ui::KeyUp(VK_TAB);
  sw::RenderWindow(panel_->HWindow);
  ASSERT_EQ(focusRects().size(), 1u);
  EXPECT_EQ(owl::TRect(focusRects()[0]), owl::TRect(3, 3, 77, 23));
  sw::ClearWindowDisplayList(panel_->HWindow);
  Redraw();
  sw::RenderWindow(panel_->HWindow);
  EXPECT_TRUE(focusRects().empty());  // the cue was used up
}


// The Help button (glyph 1002) in each look: normal, hot, pressed, disabled, focused.
TEST_F(BmpTxtButtonTest, PicturesOfTheHelpButton) {
  // Themed states in colours of their own, so that the picture tells them apart.
  theme::SetPartColor("BUTTON", 1, 2, TMT_FILLCOLOR, RGB(229, 241, 251));
  theme::SetPartColor("BUTTON", 1, 2, TMT_BORDERCOLOR, RGB(0, 120, 215));
  theme::SetPartColor("BUTTON", 1, 3, TMT_FILLCOLOR, RGB(204, 228, 247));
  theme::SetPartColor("BUTTON", 1, 3, TMT_BORDERCOLOR, RGB(0, 84, 153));
  theme::SetPartColor("BUTTON", 1, 4, TMT_FILLCOLOR, RGB(204, 204, 204));
  theme::SetPartColor("BUTTON", 1, 4, TMT_BORDERCOLOR, RGB(191, 191, 191));
  for (bool themed : {false, true}) {
    theme::SetThemed(themed);
    panel_ = std::make_unique<Panel>();
    panel_->Attr.W = 5 * 80 + 6 * 8;
    panel_->Attr.H = 44;
    TBmpTxtButton* buttons[5];
    for (int i = 0; i < 5; ++i) buttons[i] = new TBmpTxtButton(panel_.get(), 20 + i, u"&Help");
    ASSERT_TRUE(panel_->Create());
    for (int i = 0; i < 5; ++i) {
      buttons[i]->MoveWindow(8 + i * 88, 8, 80, 28, true);
      buttons[i]->SetGlyphResource(1002);
    }
    ui::MouseMove(buttons[1]->HWindow, {10, 10});  // hot
    buttons[2]->SendMessage(BM_SETSTATE, TRUE);     // pressed
    buttons[3]->EnableWindow(false);                // disabled
    buttons[4]->SetFocus();                         // focused
    Redraw();
    sw::PumpUntilIdle();
    // Tab released over the focused button: the themed look draws its focus rectangle once.
    ui::KeyDown(VK_TAB);
    ui::KeyUp(VK_TAB);
    gdi::Surface s = sw::RenderWindow(panel_->HWindow);
    // The glyph's blue disc in the normal button; pixel (0, 0) (white) left out around it.
    bool blue = false;
    for (int x = 8; x < 88 && !blue; ++x)
      for (int y = 8; y < 36 && !blue; ++y) blue = s.ColorAt(x, y) == RGB(40, 90, 200);
    EXPECT_TRUE(blue) << themed;
    EXPECT_TRUE(imagecheck::MatchesGolden(s, themed ? "help_button_themed" : "help_button_plain"));
    panel_.reset();
  }
}

}  // namespace

}  // namespace bmp_txt_button_test
