// TGlyphButton: state bits, glyph cell choice, clicks through the button's own behaviour.
#include "platform/owl/glyph_button.h"

#include <gtest/gtest.h>

#include "platform/owl/dialog.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"

namespace {

class TPanel : public owl::TWindow {
 public:
  TPanel() : TWindow(nullptr, u"panel") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = 200;
    Attr.H = 100;
  }
  int clicks = 0;
  void OnHelp() { ++clicks; }
  DECLARE_RESPONSE_TABLE(TPanel);
};
DEFINE_RESPONSE_TABLE1(TPanel, owl::TWindow)
EV_BN_CLICKED(9, OnHelp), END_RESPONSE_TABLE;

TEST(GlyphButton, StateBitsCellsAndClicks) {
  sw::ResetDesktop();
  {
    owl::TApplication app;
    TPanel panel;
    auto* button = new owl::TGlyphButton(&panel, 9, u"Help", 10, 10, 80, 24, true);
    ASSERT_TRUE(panel.Create());
    // Two solid cells: red up, blue pressed.
    HBITMAP up = gdi::CreateBitmapFromSurface(gdi::Surface(8, 8, gdi::Argb(255, 255, 0, 0)));
    HBITMAP pressed = gdi::CreateBitmapFromSurface(gdi::Surface(8, 8, gdi::Argb(255, 0, 0, 255)));
    button->SetGlyph(up);
    button->SetGlyph(pressed, owl::TGlyphButton::gtPressed);
    using B = owl::TGlyphButton;
    EXPECT_EQ(button->GetButtonState(), static_cast<owl::uint>(B::biDefault | B::biShowText |
                                                               B::biShowGlyph | B::biGtPressed));
    sw::PumpUntilIdle();
    // Glyph rect: face (10+1+2 .. ) left part of width 8 + 4; the glyph centred in it: the up
    // cell is drawn (red) somewhere in the button's left part.
    auto surface = sw::GetWindowSurface(panel.HWindow);
    bool red = false;
    for (int x = 10; x < 40 && !red; ++x)
      for (int y = 10; y < 34 && !red; ++y) red = surface->ColorAt(x, y) == RGB(255, 0, 0);
    EXPECT_TRUE(red);
    ui::Click(button->HWindow);
    EXPECT_EQ(panel.clicks, 1);
    DeleteObject(up);
    DeleteObject(pressed);
  }
  sw::ResetDesktop();
}

// The object keeps pressed, focus, default and disabled itself; a derived class may change them.
class TLookButton : public owl::TGlyphButton {
 public:
  using TGlyphButton::TGlyphButton;
  void ShowHot() { Set(biFocus); }
};

TEST(GlyphButton, StateBitsFollowTheButtonsMessages) {
  sw::ResetDesktop();
  {
    owl::TApplication app;
    TPanel panel;
    auto* button = new TLookButton(&panel, 9, u"Help", 10, 10, 80, 24, false);
    auto* other = new owl::TGlyphButton(&panel, 10, u"Other", 100, 10, 80, 24, false);
    ASSERT_TRUE(panel.Create());
    using B = owl::TGlyphButton;
    auto bits = [&] { return button->GetButtonState() & (B::biPushed | B::biFocus | B::biDefault |
                                                         B::biDisabled); };
    EXPECT_EQ(bits(), 0u);
    button->SendMessage(BM_SETSTATE, TRUE);
    EXPECT_EQ(bits(), B::biPushed);
    button->SendMessage(BM_SETSTATE, FALSE);
    button->SetFocus();
    EXPECT_EQ(bits(), B::biFocus);
    other->SetFocus();
    EXPECT_EQ(bits(), 0u);
    button->ShowHot();  // without the keyboard focus
    EXPECT_EQ(bits(), B::biFocus);
    button->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    button->EnableWindow(false);
    EXPECT_EQ(bits(), B::biFocus | B::biDefault | B::biDisabled);
    button->EnableWindow(true);
    EXPECT_EQ(bits(), B::biFocus | B::biDefault);
  }
  sw::ResetDesktop();
}

}  // namespace
