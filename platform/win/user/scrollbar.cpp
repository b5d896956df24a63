// scrollbar.cpp — the SCROLLBAR control and user scrolling of scroll bars. The control keeps
// its range, page and position (SBM_* and the SB_CTL forms of the scroll calls); a user's action
// on a control or on a window's own scroll bar sends WM_HSCROLL/WM_VSCROLL to the owner, then
// SB_ENDSCROLL, as Windows does. The owner moves the position itself. The control paints its
// track, two arrow buttons and the thumb.
#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/ui_test.h"

namespace sw::impl {

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!Find(hwnd)) return 0;
  switch (msg) {
    case SBM_SETPOS:
      return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wparam), static_cast<BOOL>(lparam));
    case SBM_GETPOS:
      return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
      SetScrollRange(hwnd, SB_CTL, static_cast<int>(wparam), static_cast<int>(lparam), FALSE);
      return 0;
    case SBM_GETRANGE:
      GetScrollRange(hwnd, SB_CTL, reinterpret_cast<int*>(wparam), reinterpret_cast<int*>(lparam));
      return 0;
    case SBM_SETSCROLLINFO:
      return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lparam),
                           static_cast<BOOL>(wparam));
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lparam));
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintScrollBar(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole bar
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace sw::impl

namespace ui {

void Scroll(HWND hwnd, int bar, UINT code, int pos) {
  using namespace sw::impl;
  Window* w = Find(hwnd);
  if (!w) return;
  HWND owner = hwnd;
  LPARAM control = 0;
  bool vertical = bar == SB_VERT;
  if (bar == SB_CTL) {
    owner = w->parent;
    control = reinterpret_cast<LPARAM>(hwnd);
    vertical = (w->style & SBS_VERT) != 0;
  }
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  ScrollBarState& s = (bar == SB_HORZ) ? w->hscroll : w->vscroll;
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) s.track_pos = pos;
  auto wp = [&](UINT c, int p) { return MAKEWPARAM(static_cast<WORD>(c), static_cast<WORD>(p)); };
  if (code == SB_THUMBTRACK) {
    SendMessageW(owner, msg, wp(SB_THUMBTRACK, pos), control);
    if (IsWindow(owner)) SendMessageW(owner, msg, wp(SB_THUMBPOSITION, pos), control);
  } else {
    int p = code == SB_THUMBPOSITION ? pos : 0;
    SendMessageW(owner, msg, wp(code, p), control);
  }
  if (IsWindow(owner)) SendMessageW(owner, msg, wp(SB_ENDSCROLL, 0), control);
  sw::PumpUntilIdle();
}

}  // namespace ui
