// ux_gadget_window.cpp — the themed gadget windows.
#include "controls/ux_gadget_window.h"

#include "controls/visual_styles.h"

namespace QorControls {

UxGadgetWindow::UxGadgetWindow(owl::TWindow* parent, int themeClass, TTileDirection direction,
                               HFONT font, owl::TModule* module)
    : owl::TGadgetWindow(parent, direction, font, module), themeClass_(themeClass) {}

UxGadgetWindow::~UxGadgetWindow() {
  if (theme_) ::CloseThemeData(theme_);
}

void UxGadgetWindow::ReopenTheme() {
  if (theme_) ::CloseThemeData(theme_);
  theme_ = nullptr;
  if (StylesPossible() && GetHandle())
    theme_ = ::OpenThemeData(GetHandle(), ThemeClassName());
}

void UxGadgetWindow::SetupWindow() {
  owl::TGadgetWindow::SetupWindow();
  ReopenTheme();
}

LRESULT UxGadgetWindow::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_THEMECHANGED) {
    ReopenTheme();
    ::InvalidateRect(GetHandle(), nullptr, TRUE);
    return theme_ != nullptr ? 1 : 0;
  }
  return owl::TGadgetWindow::WindowProc(msg, wparam, lparam);
}

UxBorderlessGadgetWindow::UxBorderlessGadgetWindow(owl::TWindow* parent, TTileDirection direction,
                                                   HFONT font, owl::TModule* module)
    : UxGadgetWindow(parent, 1, direction, font, module) {
  Attr.Style =
      (Attr.Style & ~static_cast<DWORD>(WS_BORDER) & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD;
}

}  // namespace QorControls
