// input.cpp — input simulation: pointer and keyboard messages as a user would produce them.
#include <cstdlib>

#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_impl.h"

using namespace sw::impl;

namespace {

WPARAM KeyFlags() {
  auto& k = D().key_down;
  WPARAM f = 0;
  if (k[VK_LBUTTON]) f |= MK_LBUTTON;
  if (k[VK_RBUTTON]) f |= MK_RBUTTON;
  if (k[VK_MBUTTON]) f |= MK_MBUTTON;
  if (k[VK_SHIFT]) f |= MK_SHIFT;
  if (k[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

LPARAM ClientParam(HWND target, POINT screen) {
  POINT p = screen;
  ScreenToClient(target, &p);
  return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Moves the pointer to a client point of hwnd and returns the window that gets the message.
HWND Locate(HWND hwnd, POINT client, UINT mouse_msg) {
  auto& d = D();
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  d.cursor = screen;
  HWND target = d.capture ? d.capture : WindowFromPoint(screen);
  if (d.track_leave && d.track_leave != target) {
    HWND left = d.track_leave;
    d.track_leave = nullptr;
    PostMessageW(left, WM_MOUSELEAVE, 0, 0);
  }
  d.mouse_over = target;
  if (!target) return nullptr;
  if (!d.capture) {
    if (!IsWindowEnabled(target)) return nullptr;  // disabled windows swallow the pointer
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                 MAKELPARAM(HTCLIENT, static_cast<WORD>(mouse_msg)));
  }
  return Find(target) ? target : nullptr;
}

UINT DownMessage(int button) {
  return button == VK_RBUTTON   ? WM_RBUTTONDOWN
         : button == VK_MBUTTON ? WM_MBUTTONDOWN
                                : WM_LBUTTONDOWN;
}

}  // namespace

namespace ui {

void MouseMove(HWND hwnd, POINT client) {
  HWND target = Locate(hwnd, client, WM_MOUSEMOVE);
  if (target) PostMessageW(target, WM_MOUSEMOVE, KeyFlags(), ClientParam(target, D().cursor));
  sw::PumpUntilIdle();
}

void MouseDown(HWND hwnd, POINT client, int button) {
  UINT down = DownMessage(button);
  HWND target = Locate(hwnd, client, down);
  auto& d = D();
  d.key_down[button] = true;
  if (!target) return;
  if (!d.capture) {
    HWND root = GetAncestor(target, GA_ROOT);
    if (root != d.active) {
      LRESULT r = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                               MAKELPARAM(HTCLIENT, static_cast<WORD>(down)));
      if (r != MA_NOACTIVATE && r != 4 /* MA_NOACTIVATEANDEAT */) d.active = root;
      if (r == 2 /* MA_ACTIVATEANDEAT */ || r == 4) return;
    }
  }
  Window* w = Find(target);
  UINT msg = down;
  bool dbl = w && (w->cls->style & CS_DBLCLKS) && d.last_click_hwnd == target &&
             d.last_click_button == static_cast<UINT>(button) &&
             d.now_ms - d.last_click_time <= GetDoubleClickTime() &&
             std::abs(d.cursor.x - d.last_click_pos.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
             std::abs(d.cursor.y - d.last_click_pos.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (dbl) {
    msg = down + 2;  // WM_xBUTTONDBLCLK
    d.last_click_hwnd = nullptr;
  } else {
    d.last_click_hwnd = target;
    d.last_click_button = static_cast<UINT>(button);
    d.last_click_time = d.now_ms;
    d.last_click_pos = d.cursor;
  }
  PostMessageW(target, msg, KeyFlags(), ClientParam(target, d.cursor));
  sw::PumpUntilIdle();
}

void MouseUp(HWND hwnd, POINT client, int button) {
  UINT up = DownMessage(button) + 1;
  HWND target = Locate(hwnd, client, up);
  D().key_down[button] = false;
  if (target) PostMessageW(target, up, KeyFlags(), ClientParam(target, D().cursor));
  sw::PumpUntilIdle();
}

void DoubleClick(HWND hwnd, POINT client, int button) {
  MouseDown(hwnd, client, button);
  MouseUp(hwnd, client, button);
  MouseDown(hwnd, client, button);
  MouseUp(hwnd, client, button);
}

void Wheel(HWND hwnd, POINT client, int delta) {
  HWND target = Locate(hwnd, client, WM_MOUSEWHEEL);
  if (target)
    PostMessageW(target, WM_MOUSEWHEEL,
                 MAKEWPARAM(static_cast<WORD>(KeyFlags()), static_cast<WORD>(delta)),
                 MAKELPARAM(static_cast<WORD>(D().cursor.x), static_cast<WORD>(D().cursor.y)));
  sw::PumpUntilIdle();
}

void Click(HWND hwnd, POINT client, int button) {
  MouseMove(hwnd, client);
  MouseDown(hwnd, client, button);
  MouseUp(hwnd, client, button);
}

void Click(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  Click(hwnd, POINT{r.right / 2, r.bottom / 2});
}

void RightClick(HWND hwnd, POINT client) { Click(hwnd, client, VK_RBUTTON); }

namespace {
void Key(UINT msg, int vk) {
  auto& d = D();
  HWND target = d.focus ? d.focus : GetActiveWindow();
  bool up = msg == WM_KEYUP;
  bool was_down = d.key_down[vk & 0xFF];
  if (vk == VK_SHIFT)
    sw::SetKeyDown(VK_LSHIFT, !up);
  else if (vk == VK_CONTROL)
    sw::SetKeyDown(VK_LCONTROL, !up);
  else if (vk == VK_MENU)
    sw::SetKeyDown(VK_LMENU, !up);
  else
    sw::SetKeyDown(vk, !up);
  LPARAM lp = 1 | (up ? static_cast<LPARAM>(0xC0000000u) : (was_down ? (1LL << 30) : 0));
  MSG m{target, msg, static_cast<WPARAM>(vk), lp, static_cast<DWORD>(d.now_ms), d.cursor};
  if (!target) {
    // No window has the focus: only the hooks see the key.
    if (const Hook* hook = FirstHook(d.hooks, WH_KEYBOARD)) hook->proc(HC_ACTION, m.wParam, lp);
    return;
  }
  PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
  sw::PumpUntilIdle();
}
}  // namespace

void KeyDown(int vk) { Key(WM_KEYDOWN, vk); }
void KeyUp(int vk) { Key(WM_KEYUP, vk); }
void Key(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void SetModifiers(bool shift, bool ctrl, bool alt) {
  sw::SetKeyDown(VK_LSHIFT, shift);
  sw::SetKeyDown(VK_LCONTROL, ctrl);
  sw::SetKeyDown(VK_LMENU, alt);
}

namespace {
// Posts the character to the window with the focus (else the active one); false when there is
// none.
bool PostChar(char16_t c) {
  auto& d = D();
  HWND target = d.focus ? d.focus : GetActiveWindow();
  if (!target) return false;
  PostMessageW(target, WM_CHAR, c, 1);
  return true;
}
}  // namespace

void Char(char16_t c) {
  if (PostChar(c)) sw::PumpUntilIdle();
}

void Type(HWND hwnd, std::u16string_view text) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  // Each character and what its handling posts is delivered before the next, as the system's
  // queue orders input after posted messages; the windows paint once the text is typed, as they
  // do when keystrokes come faster than painting (paint waits for an empty queue). A character
  // then costs its own handling, not a repaint of everything it invalidated.
  for (char16_t c : text) {
    if (!PostChar(c)) break;
    sw::DeliverPostedMessages();
  }
  sw::PumpUntilIdle();
}

}  // namespace ui
