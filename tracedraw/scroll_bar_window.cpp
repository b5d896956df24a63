// scroll_bar_window.cpp — the data window's horizontal scroll bar.
#include "tracedraw/scroll_bar_window.h"

#include "foundation/ui/window_utils.h"
#include "tracedraw/data_window.h"

namespace TrellDraw {

DEFINE_RESPONSE_TABLE1(ScrollBarWin, owl::TScrollBar)
  EV_WM_HSCROLL,
END_RESPONSE_TABLE;

ScrollBarWin::ScrollBarWin(owl::TWindow* parent, DataPane& pane)
    : owl::TScrollBar(parent, kScrollBarId, 0, 0, 0, 0, true), pane_(pane) {
  Attr.Style &= ~(WS_TABSTOP | WS_GROUP);
}

void ScrollBarWin::EvHScroll(owl::uint code, owl::uint, HWND) {
  pane_.OnHScroll(static_cast<int>(code));
}

void ScrollBarWin::SetRect(const RECT& rect) {
  rect_ = rect;
  if (HWindow != nullptr) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    ::MoveWindow(HWindow, rect.left, rect.top, width, height, FALSE);
    // Shown only where it holds its two arrows, each as wide as the bar is high: a narrower
    // strip (a small window) would squash them.
    const bool holds = ScrollBarHoldsArrows(width, height);
    if (holds != ((::GetWindowLongW(HWindow, GWL_STYLE) & WS_VISIBLE) != 0))
      ::ShowWindow(HWindow, holds ? SW_SHOWNA : SW_HIDE);
  }
}

RECT ScrollBarWin::GetRect() const {
  return HWindow == nullptr ? rect_ : WindowRectInParent(HWindow);
}

SIZE ScrollBarWin::GetDesiredSize() const { return SIZE{0, ::GetSystemMetrics(SM_CYHSCROLL)}; }

bool ScrollBarWin::IsEnabled() const { return HWindow != nullptr && ::IsWindowEnabled(HWindow); }

void ScrollBarWin::Enable(bool enable) {
  if (HWindow != nullptr) ::EnableWindow(HWindow, enable ? TRUE : FALSE);
}

void ScrollBarWin::GetScrollInfo(SCROLLINFO* info) const {
  if (HWindow != nullptr && info != nullptr) ::GetScrollInfo(HWindow, SB_CTL, info);
}

void ScrollBarWin::SetScrollInfo(const SCROLLINFO& info, bool redraw) {
  if (HWindow == nullptr) return;
  SCROLLINFO copy = info;
  ::SetScrollInfo(HWindow, SB_CTL, &copy, redraw ? TRUE : FALSE);
}

void ScrollBarWin::SetPosition(int position, bool redraw) {
  if (HWindow != nullptr) ::SetScrollPos(HWindow, SB_CTL, position, redraw ? TRUE : FALSE);
}

void ScrollBarWin::SetPageStep(int step) {
  if (HWindow != nullptr) PageMagnitude = step;
}

void ScrollBarWin::Invalidate(bool) {
  if (HWindow != nullptr) ::InvalidateRect(HWindow, nullptr, FALSE);
}

}  // namespace TrellDraw
