// data_window.cpp — the data window base: accelerators, the process's keyboard hook, message
// routing and the fault guard of the window procedure.
#include "tracedraw/data_window.h"

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/sync.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/zoom_control_window.h"

namespace TrellDraw {

namespace {

// What every data window of the process shares (user-interface thread only).
struct SharedState {
  HHOOK hook = nullptr;
  // One flag for all data windows: EvMouseMove sets it and EvMouseLeave clears it, and
  // KeyboardProc leaves the cursor alone while it is false.
  bool mouseInside = false;
  HCURSOR saved = nullptr;  // the cursor shown before the four-way move cursor
};

SharedState& Shared() {
  static SharedState state;
  return state;
}

// The cursor itself tells whether the switch has been made: while a held Ctrl repeats, the current
// cursor already is the move cursor, so nothing is saved again and the earlier cursor is not
// overwritten by the move cursor.
LRESULT CALLBACK KeyboardProc(int code, WPARAM wparam, LPARAM lparam) {
  SharedState& s = Shared();
  if (code >= 0 && s.mouseInside) {
    HCURSOR move = ::LoadCursorW(nullptr, IDC_SIZEALL);
    HCURSOR current = ::GetCursor();
    // The high bit: Ctrl is down now (the low bit only says it was pressed since the last ask).
    if (::GetAsyncKeyState(VK_CONTROL) < 0) {
      if (current != move) {
        s.saved = current;
        ::SetCursor(move);
      }
    } else if (current == move) {
      ::SetCursor(s.saved);
    }
  }
  // The event goes on to the next hook for every code, including the negative ones that a hook
  // procedure must pass on without acting.
  return ::CallNextHookEx(s.hook, code, wparam, lparam);
}

// Removes the hook when the library unloads. Made when the hook is first installed, after the
// window system's own state, so that it is destroyed before that state.
struct HookRemover {
  ~HookRemover() { DataWinBase::RemoveKeyboardHook(); }
};

void InstallKeyboardHook(HINSTANCE instance) {
  SharedState& s = Shared();
  // One hook serves all data windows of the process. If installing fails the handle stays null,
  // and the next window constructed tries again.
  if (s.hook != nullptr) return;
  s.hook = ::SetWindowsHookExW(WH_KEYBOARD, &KeyboardProc, instance, ::GetCurrentThreadId());
  // A local static is built once, so installing again after RemoveKeyboardHook adds no second
  // remover; the existing one removes whatever hook is present at unload.
  static HookRemover remover;
}

}  // namespace

RECT WindowRectInParent(HWND window) {
  RECT r{0, 0, 0, 0};
  if (window == nullptr) return r;
  ::GetWindowRect(window, &r);
  // Mapping two points converts both corners of the rectangle in one call. Without a parent the
  // result stays in screen coordinates.
  if (HWND parent = ::GetParent(window)) {
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

DEFINE_RESPONSE_TABLE1(DataWinBase, owl::TWindow)
  EV_WM_ERASEBKGND,
  EV_WM_PAINT,
  EV_WM_MOVE,
  EV_WM_SIZE,
  EV_WM_MOUSEWHEEL,
  EV_WM_MOUSEMOVE,
  EV_WM_MOUSELEAVE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_LBUTTONUP,
  EV_WM_RBUTTONDOWN,
  EV_WM_RBUTTONUP,
  EV_WM_TIMER,
  EV_WM_SETCURSOR,
  EV_MESSAGE(WM_INITMENUPOPUP, EvInitMenuPopup),
  EV_MESSAGE(WM_UNINITMENUPOPUP, EvUninitMenuPopup),
  EV_MESSAGE(WM_MENUSELECT, EvMenuSelect),
END_RESPONSE_TABLE;

DataWinBase::DataWinBase(owl::TWindow* parent) : owl::TWindow(parent, u"") {
  const HINSTANCE instance = GetModule() != nullptr && GetModule()->GetHandle() != nullptr
                                 ? GetModule()->GetHandle()
                                 : ThisModuleHandle();
  Attr.AccelTable = ::LoadAcceleratorsW(instance, u"TRELLDRAWACCELS");
  // The module that owns the window may lack the table, so this library's own resources are tried
  // next, unless both are the same module.
  if (Attr.AccelTable == nullptr && instance != ThisModuleHandle()) {
    Attr.AccelTable = ::LoadAcceleratorsW(ThisModuleHandle(), u"TRELLDRAWACCELS");
  }
  InstallKeyboardHook(instance);
}

DataWinBase::~DataWinBase() = default;

HHOOK DataWinBase::KeyboardHook() { return Shared().hook; }

// Also clears the mouse flag and the saved cursor, so a hook installed later does not start from
// stale state. A second call finds no hook and only resets the fields.
void DataWinBase::RemoveKeyboardHook() {
  SharedState& s = Shared();
  if (s.hook != nullptr) ::UnhookWindowsHookEx(s.hook);
  s.hook = nullptr;
  s.mouseInside = false;
  s.saved = nullptr;
}

bool DataWinBase::MouseInside() { return Shared().mouseInside; }
void DataWinBase::SetMouseInside(bool inside) { Shared().mouseInside = inside; }

ScrollBarElement* DataWinBase::CreateScrollBarFor(DataPane& pane) {
  auto* bar = new ScrollBarWin(Parent, pane);
  if (Parent != nullptr && Parent->HWindow != nullptr) bar->Create();
  return bar;
}

ZoomControlElement* DataWinBase::CreateZoomControlFor(DataPane& pane, std::int32_t flags) {
  auto* zoom = new ZoomControlWin(Parent, pane, flags);
  if (Parent != nullptr && Parent->HWindow != nullptr) zoom->Create();
  return zoom;
}

void DataWinBase::MoveWindowTo(int x, int y, int width, int height, bool repaint) {
  if (HWindow != nullptr) ::MoveWindow(HWindow, x, y, width, height, repaint ? TRUE : FALSE);
}

void DataWinBase::ScrollWindowBy(int dx, const RECT& rect) {
  if (HWindow != nullptr) {
    ::ScrollWindowEx(HWindow, dx, 0, &rect, &rect, nullptr, nullptr, SW_INVALIDATE);
  }
}

void DataWinBase::InvalidateWindow(bool erase) {
  if (HWindow != nullptr) ::InvalidateRect(HWindow, nullptr, erase ? TRUE : FALSE);
}

void DataWinBase::InvalidateWindowRect(const RECT& rect, bool erase) {
  if (HWindow != nullptr) ::InvalidateRect(HWindow, &rect, erase ? TRUE : FALSE);
}

void DataWinBase::GetClientRectangle(RECT* rect) const {
  if (HWindow != nullptr && rect != nullptr) ::GetClientRect(HWindow, rect);
}

// Returning true stops the default erase with the class brush, so the background is left to the
// paint that follows.
bool DataWinBase::EvEraseBkgnd(HDC) { return true; }

void DataWinBase::EvLButtonUp(owl::uint keys, const owl::TPoint& point) {
  ::SetFocus(HWindow);
  owl::TWindow::EvLButtonUp(keys, point);
}

void DataWinBase::EvMouseWheel(owl::uint, int, const owl::TPoint&) {}

void DataWinBase::EvMouseMove(owl::uint keys, const owl::TPoint& point) {
  SetMouseInside(true);
  owl::TWindow::EvMouseMove(keys, point);
}

void DataWinBase::EvMouseLeave() {
  SetMouseInside(false);
  owl::TWindow::EvMouseLeave();
}

bool DataWinBase::EvSetCursor(HWND window, owl::uint hitTest, owl::uint message) {
  // By default a child offers WM_SETCURSOR to its parent before acting on it; returning true ends
  // the message here and leaves the cursor as it is.
  if (window != HWindow) return true;
  return owl::TWindow::EvSetCursor(window, hitTest, message);
}

LRESULT DataWinBase::EvNotify(owl::uint, NMHDR&) { return 0; }

LRESULT DataWinBase::EvInitMenuPopup(WPARAM, LPARAM) { return DefaultProcessing(); }
LRESULT DataWinBase::EvUninitMenuPopup(WPARAM, LPARAM) { return 0; }
LRESULT DataWinBase::EvMenuSelect(WPARAM, LPARAM) { return DefaultProcessing(); }

// An exception must not unwind through the window manager that called this procedure, so it ends
// here. For WM_PAINT the BeginPaint and EndPaint pair matters as much as the fill: without it the
// update region would stay invalid and Windows would keep sending WM_PAINT.
LRESULT DataWinBase::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  try {
    return owl::TWindow::WindowProc(msg, wparam, lparam);
  } catch (...) {
    // A paint that failed before its own guard: what is left to paint is the background.
    if (msg == WM_PAINT && HWindow != nullptr) {
      PAINTSTRUCT ps{};
      HDC dc = ::BeginPaint(HWindow, &ps);
      if (dc != nullptr) PaintAfterFault(dc, ps.rcPaint);
      ::EndPaint(HWindow, &ps);
    }
    return 0;
  }
}

void DataWinBase::FillFaulted(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void DataWinBase::PaintAfterFault(HDC dc, const RECT& rect) {
  FillFaulted(dc, rect, RGB(255, 255, 255));
}

}  // namespace TrellDraw
