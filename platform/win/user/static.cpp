// static.cpp — the STATIC control: text, icon and bitmap statics (STM_SETICON, STM_SETIMAGE),
// rectangles and etched lines; with SS_NOTIFY a click sends STN_CLICKED.
#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"

namespace sw::impl {
namespace {
// Holds one icon handle and one bitmap handle per static control and answers its messages. The set
// messages swap a handle in that state and invalidate the window; WM_PAINT later hands both
// handles to PaintStatic, as WM_PRINTCLIENT does with the caller's DC. Clicks become notifications
// under SS_NOTIFY, and unhandled messages go to DefWindowProcW.
struct StaticState {
  HANDLE icon = nullptr;
  HANDLE bitmap = nullptr;
};
}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  StaticState& s = ControlState<StaticState>(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the hit on to the window beneath, so a plain label does not swallow
      // its parent's clicks.
      return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case STM_SETICON: {
      HANDLE old = s.icon;
      s.icon = reinterpret_cast<HANDLE>(wparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s.icon);
    case STM_SETIMAGE: {
      // Any type but IMAGE_BITMAP lands in the icon slot, which STM_SETICON shares. The replaced
      // handle goes back to the caller and is not destroyed here.
      HANDLE& slot = wparam == IMAGE_BITMAP ? s.bitmap : s.icon;
      HANDLE old = slot;
      slot = reinterpret_cast<HANDLE>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(wparam == IMAGE_BITMAP ? s.bitmap : s.icon);
    case WM_LBUTTONDOWN:
      if (w->style & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (w->style & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam) PaintStatic(hwnd, reinterpret_cast<HDC>(wparam), s.icon, s.bitmap);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintStatic(hwnd, dc, s.icon, s.bitmap);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      // The default procedure runs before the invalidation, so the repaint finds the new text.
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace sw::impl
