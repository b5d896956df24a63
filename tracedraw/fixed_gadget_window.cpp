/*
 * Gives a gadget window without a font the system font scaled to its DPI, before the base set-up
 * runs. Fonts are made on first use, one per DPI, and shared, so no window may delete one.
 */
#include "tracedraw/fixed_gadget_window.h"

#include <map>

#include "foundation/ui/window_utils.h"
#include "platform/win/gdi/wingdi.h"

namespace TrellDraw {

HFONT GadgetTextFont(HWND window) {
  static std::map<UINT, HFONT> fonts;
  const UINT dpi = window != nullptr ? GetWindowDpi(window).second : 96;
  HFONT& font = fonts[dpi];
  if (font == nullptr) {
    LOGFONTW lf{};
    ::GetObjectW(::GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    lf.lfHeight = ::MulDiv(lf.lfHeight, static_cast<int>(dpi), 96);
    lf.lfWidth = 0;
    font = ::CreateFontIndirectW(&lf);
  }
  return font;
}

void FixedGadgetWindow::SetupWindow() {
  if (GetFont() == nullptr) SetFont(GadgetTextFont(HWindow));
  owl::TGadgetWindow::SetupWindow();
}

}  // namespace TrellDraw
