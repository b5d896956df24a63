// button.cpp — the BUTTON control: push and default push buttons, check boxes (manual, auto,
// three-state), radio buttons (auto radios uncheck the rest of their group), group boxes and
// bitmap/icon buttons. A click (mouse released inside, the space bar, BM_CLICK) sends BN_CLICKED.
#include <algorithm>

#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"

namespace sw::impl {
namespace {

struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

DWORD Type(const Window& w) { return w.style & BS_TYPEMASK; }

// Auto radio buttons: check this one, uncheck the other auto radios of its group.
void CheckInGroup(HWND hwnd) {
  Window& w = Get(hwnd);
  Window* p = Find(w.parent);
  if (!p) return;
  std::vector<HWND> order = p->children;  // dialog order
  auto me = std::find(order.begin(), order.end(), hwnd);
  auto first = me;
  while (first != order.begin() && !(Get(*first).style & WS_GROUP)) --first;
  auto last = me + 1;
  while (last != order.end() && !(Get(*last).style & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it) {
    Window& k = Get(*it);
    if (Lower(k.cls->name) != u"button" || Type(k) != BS_AUTORADIOBUTTON) continue;
    SendMessageW(*it, BM_SETCHECK, *it == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void Clicked(HWND hwnd) {
  Window& w = Get(hwnd);
  ButtonState& s = ControlState<ButtonState>(hwnd);
  switch (Type(w)) {
    case BS_AUTOCHECKBOX:
      s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case BS_AUTO3STATE:
      s.check = (s.check + 1) % 3;
      InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case BS_AUTORADIOBUTTON:
      CheckInGroup(hwnd);
      break;
    default:
      break;
  }
  Notify(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ButtonState& s = ControlState<ButtonState>(hwnd);
  const DWORD type = Type(*w);
  switch (msg) {
    case WM_GETDLGCODE: {
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return static_cast<LRESULT>(s.check);
    case BM_SETCHECK:
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) return 0;
      s.check = wparam;
      if ((type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) && wparam == BST_CHECKED)
        w->style |= WS_TABSTOP;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_GETSTATE:
      return static_cast<LRESULT>(s.check) | (s.pushed ? BST_PUSHED : 0) |
             (s.focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      s.pushed = wparam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & 0xFFFF0000u) | (static_cast<DWORD>(wparam) & 0xFFFF);
      if (LOWORD(static_cast<std::uintptr_t>(lparam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = s.image;
      s.image = reinterpret_cast<HANDLE>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s.image);
    case BM_CLICK:
      if (type == BS_GROUPBOX || !IsWindowEnabled(hwnd)) return 0;
      Clicked(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      SetCapture(hwnd);
      if (GetFocus() != hwnd) SetFocus(hwnd);
      SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != hwnd) return 0;
      bool was = s.pushed;
      SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      ReleaseCapture();
      RECT r;
      GetClientRect(hwnd, &r);
      int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
      if (was && x >= 0 && y >= 0 && x < r.right && y < r.bottom) Clicked(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (s.pushed) SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && type != BS_GROUPBOX) SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && s.pushed) {
        SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
        Clicked(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      if (s.pushed) SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam)
        PaintButton(hwnd, reinterpret_cast<HDC>(wparam), s.check, s.pushed, s.focused, s.image);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintButton(hwnd, dc, s.check, s.pushed, s.focused, s.image);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painted with the control
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace sw::impl
