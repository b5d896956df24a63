// QorControls::DialogSeparator: caption and line in the plain and themed looks, the border colour
// fallback, and nothing drawn without text.
#include "controls/dialog_separator.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/tests/controls_test_support.h"
#include "platform/owl/dialog.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/kernel/templates.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"

namespace {

constexpr int kCaptioned = 300, kBlank = 301;

owl::TDialogRes SeparatorDialog() {
  sw::DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.x = 10;
  t.y = 10;
  t.cx = 160;
  t.cy = 50;
  for (auto [id, y, text] : {std::tuple{kCaptioned, 8, u"Loop detection"}, {kBlank, 28, u""}}) {
    sw::DialogItemTemplate item;
    item.style = WS_CHILD | WS_VISIBLE;
    item.x = 4;
    item.y = static_cast<SHORT>(y);
    item.cx = 150;
    item.cy = 12;
    item.id = static_cast<WORD>(id);
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = kClassAtomStatic;
    item.title.text = text;
    t.items.push_back(item);
  }
  return owl::TDialogRes(t, 4712);
}

class DialogSeparatorTest : public controls_test::ControlsTest {
 protected:
  struct Drawn {
    gdi::Surface pixels;
    RECT captioned, blank;  // in the dialog's client coordinates
    int textWidth;
  };
  Drawn Draw() {
    owl::TDialog dialog(nullptr, SeparatorDialog());
    new QorControls::DialogSeparator(&dialog, kCaptioned);
    new QorControls::DialogSeparator(&dialog, kBlank);
    EXPECT_TRUE(dialog.Create());
    Drawn d{};
    for (auto [id, rect] : {std::pair{kCaptioned, &d.captioned}, {kBlank, &d.blank}}) {
      HWND h = GetDlgItem(dialog.HWindow, id);
      GetWindowRect(h, rect);
      MapWindowPoints(nullptr, dialog.HWindow, reinterpret_cast<POINT*>(rect), 2);
    }
    // The caption's width in the control's font (the default GUI font without one).
    HFONT own = reinterpret_cast<HFONT>(
        SendMessageW(GetDlgItem(dialog.HWindow, kCaptioned), WM_GETFONT, 0, 0));
    imagecheck::Canvas c(10, 10);
    SelectObject(c.dc(), own ? own : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    SIZE e{};
    GetTextExtentPoint32W(c.dc(), u"Loop detection", 14, &e);
    d.textWidth = e.cx;
    d.pixels = sw::RenderWindow(dialog.HWindow);
    dialog.Destroy(IDCANCEL);
    return d;
  }
  // The caption drawn in `text`, the line in `line` from w + 5 to the right edge, nothing else.
  static void ExpectLook(const Drawn& d, COLORREF text, COLORREF line) {
    const RECT& r = d.captioned;
    const int y = r.top + (r.bottom - r.top) / 2 + 1;
    const COLORREF face = d.pixels.ColorAt(r.right - 1, r.top);
    EXPECT_EQ(d.pixels.ColorAt(r.left + d.textWidth + 4, y), face);
    for (int x = r.left + d.textWidth + 5; x < r.right; ++x)
      ASSERT_EQ(d.pixels.ColorAt(x, y), line) << x;
    EXPECT_EQ(d.pixels.ColorAt(r.right - 1, y - 1), face);
    EXPECT_EQ(d.pixels.ColorAt(r.right - 1, y + 1), face);
    int textPixels = 0;
    for (int yy = r.top; yy < r.bottom; ++yy)
      for (int x = r.left; x < r.left + d.textWidth; ++x) {
        const COLORREF p = d.pixels.ColorAt(x, yy);
        textPixels += std::abs(GetRValue(p) - GetRValue(text)) <= 80 &&
                      std::abs(GetGValue(p) - GetGValue(text)) <= 80 &&
                      std::abs(GetBValue(p) - GetBValue(text)) <= 80;
      }
    EXPECT_GT(textPixels, 5);  // anti-aliased glyphs: their cores are near the text's colour
    // The separator without text draws nothing: its pixels are the dialog's.
    for (int yy = d.blank.top; yy < d.blank.bottom; ++yy)
      for (int x = d.blank.left; x < d.blank.right; ++x)
        ASSERT_EQ(d.pixels.ColorAt(x, yy), face) << x << "," << yy;
  }
};

TEST_F(DialogSeparatorTest, PlainLookIsBlackTextAndALightGreyLine) {
  const Drawn d = Draw();
  ExpectLook(d, RGB(0, 0, 0), RGB(204, 204, 204));
  imagecheck::WritePicture(d.pixels, "controls_dialog_separator");
}

TEST_F(DialogSeparatorTest, ThemedLookTakesTheGroupBoxColours) {
  theme::SetThemed(true);
  theme::SetPartColor("BUTTON", BP_GROUPBOX, 1, TMT_TEXTCOLOR, RGB(0, 51, 153));
  theme::SetPartColor("BUTTON", BP_GROUPBOX, 1, TMT_BORDERCOLOR, RGB(20, 140, 60));
  theme::SetPartColor("BUTTON", BP_GROUPBOX, 1, TMT_BORDERCOLORHINT, RGB(200, 60, 40));
  ExpectLook(Draw(), RGB(0, 51, 153), RGB(20, 140, 60));
  // Without a border colour the hint colour draws the line.
  theme::ClearPartColor("BUTTON", BP_GROUPBOX, 1, TMT_BORDERCOLOR);
  theme::ClearPartColor("BUTTON", 0, 0, TMT_BORDERCOLOR);
  ExpectLook(Draw(), RGB(0, 51, 153), RGB(200, 60, 40));
}

}  // namespace
