/*
 * Puts a single toggle button into a borderless window, keeps it enabled with its hint text, and
 * paints the parent's background behind it; other commands and messages go to the base class.
 */
#include "tableview/snap_gadget_window.h"

#include "foundation/ui/window_utils.h"
#include "platform/owl/command_enabler.h"
#include "tableview/grid_control.h"

namespace TVF_Grid {

SnapGadgetWindowBase::SnapGadgetWindowBase(owl::TWindow* parent)
    : QorControls::UxBorderlessGadgetWindow(parent) {}

void SnapGadgetWindowBase::SetupWindow() {
  // The glyph is the module's PNG at its own size; without the resource the button has none.
  button_ = new UxSizableButtonGadget(kShowLatestImage, kCmdToggleShowLatest,
                                      owl::TButtonGadget::Command, SIZE{0, 0});
  button_->SetShrinkWrap(true, true);
  button_->SetMargins({1, 1, 3, 4});
  // Inserted ahead of the base setup, so that setup already finds the button among the window's
  // gadgets.
  Insert(*button_);
  QorControls::UxBorderlessGadgetWindow::SetupWindow();
}

void SnapGadgetWindowBase::EvCommandEnable(owl::TCommandEnabler& enabler) {
  if (enabler.GetId() == static_cast<owl::uint>(kCmdToggleShowLatest)) {
    enabler.Enable(true);
    enabler.SetText(u"Toggle 'always show latest row when sampling'");
    // Returning here keeps the base handler from changing the state just set.
    return;
  }
  QorControls::UxBorderlessGadgetWindow::EvCommandEnable(enabler);
}

LRESULT SnapGadgetWindowBase::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_ERASEBKGND) {
    QorLinkingUtils::DrawThemeParentBackground(HWindow, reinterpret_cast<HDC>(wparam), nullptr);
    // Non-zero tells Windows the background is done; the base never sees this message, so it
    // cannot erase over the themed drawing.
    return 1;
  }
  return QorControls::UxBorderlessGadgetWindow::WindowProc(msg, wparam, lparam);
}

}  // namespace TVF_Grid
