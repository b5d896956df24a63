// button_bar_window.cpp — what the preview and trace controls share (button_bar_window.h).
#include "tracedraw/button_bar_window.h"

#include "foundation/branded_string.h"
#include "platform/win/kernel/module.h"
#include "platform/win/user/commctrl.h"
#include "tracedraw/data_window.h"

namespace TrellDraw {

void ButtonBarWindow::ActivateTooltip(bool active) {
  if (GetTooltip() != nullptr) ::SendMessageW(GetTooltip(), TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}

LRESULT ButtonBarWindow::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_LBUTTONDOWN) ActivateTooltip(false);
  if (msg == WM_LBUTTONUP) ActivateTooltip(true);
  return FixedGadgetWindow::WindowProc(msg, wparam, lparam);
}

// Without a window the rectangle is dropped, not remembered for later. An empty rectangle, such as
// left 40 and right 40, just hides the window: it is not moved, so GetRect goes on giving its
// former place.
void ButtonBarWindow::SetRect(const RECT& rect) {
  if (HWindow == nullptr) return;
  const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
  ::ShowWindow(HWindow, empty ? SW_HIDE : SW_SHOWNA);
  if (!empty) {
    ::MoveWindow(HWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 FALSE);
  }
}

RECT ButtonBarWindow::GetRect() const { return WindowRectInParent(HWindow); }

// The gadget window's own method is not const and fills an owl::TSize, hence the cast and the
// qualified call.
SIZE ButtonBarWindow::GetDesiredSize() const {
  owl::TSize size;
  const_cast<ButtonBarWindow*>(this)->TGadgetWindow::GetDesiredSize(size);
  return SIZE{size.cx, size.cy};
}

bool ButtonBarWindow::IsEnabled() const { return HWindow != nullptr && ::IsWindowEnabled(HWindow); }

// The returned reference stays valid while further texts are loaded, because a std::map does not
// move its entries. The id is the key, so a second request does not load the string again.
const Qor::String& ButtonBarWindow::Text(int id) {
  auto found = texts_.find(id);
  if (found != texts_.end()) return found->second;
  return texts_.emplace(id, LoadBrandedString(ThisModuleHandle(), static_cast<UINT>(id), true))
      .first->second;
}

}  // namespace TrellDraw
