// window_impl.h — the state behind the window stand-in, shared by its .cpp files only.
// One Desktop holds every window, class, timer, posted message, menu and monitor.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"

namespace sw::impl {

struct WindowClass {
  std::u16string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;
};

struct ScrollBarState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  bool visible = false;
  UINT disabled_arrows = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // parent client coordinates (screen for top-level windows)
  // The non-client frame, as WM_NCCALCSIZE answered it: insets of the client area from the
  // window rectangle on each side (all 0 unless the window procedure deflates the rectangle).
  RECT frame{0, 0, 0, 0};
  bool frame_dirty = false;  // a window with a frame waits for WM_NCPAINT
  std::u16string text;
  HFONT font = nullptr;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  HINSTANCE instance = nullptr;
  WNDPROC proc = nullptr;
  std::vector<LONG_PTR> extra;  // window extra bytes, in pointer-sized slots
  std::map<std::u16string, HANDLE, std::less<>> props;  // looked up without a copy of the name
  HRGN region = nullptr;
  HMENU menu = nullptr;
  std::vector<RECT> update;  // client rectangles still to paint
  bool erase_pending = false;
  bool destroying = false;
  bool destroyed = false;
  bool zoomed = false;
  bool in_paint = false;
  // BeginPaint calls so far: a WM_PAINT handler that called it validated what it painted, and
  // what was invalidated after that (a child moved while painting) is painted in a later round.
  unsigned paints = 0;
  ScrollBarState hscroll;
  ScrollBarState vscroll;
  // Built-in control state, owned by the control's window procedure.
  std::shared_ptr<void> control;
  // Dialog state.
  bool is_dialog = false;
  bool dialog_ended = false;
  INT_PTR dialog_result = 0;
  int dialog_template_id = -1;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  ULONGLONG due;
  TIMERPROC proc;
  ULONGLONG seq;  // creation order, to order timers due at the same time
};

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
  int kind;  // WH_KEYBOARD or WH_CBT
};

// The newest hook of `kind` (hooks are kept newest first), or null.
inline const Hook* FirstHook(const std::vector<Hook>& hooks, int kind) {
  for (const Hook& h : hooks)
    if (h.kind == kind) return &h;
  return nullptr;
}

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  HMENU submenu = nullptr;
  std::u16string text;
};
struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

struct Monitor {
  HMONITOR handle;
  MonitorSpec spec;
};

struct Desktop {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_level;                                     // z-order, topmost first
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
  std::uintptr_t next_handle = 0x10010;
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  ULONGLONG timer_seq = 0;
  ULONGLONG now_ms = 0;
  // The system time at clock 0, in milliseconds since 1970-01-01 00:00:00 UTC: 2026-01-01 until
  // SetSystemTime moves it. A reset desktop's clock starts there again.
  LONGLONG system_epoch_ms = 1767225600000LL;
  // The tick count's lead over the virtual clock: real milliseconds counted while the tick
  // count followed real time (sw::clock::SetTicksFollowRealTime), and when it does now, the
  // steady clock's reading (ms) when it began.
  ULONGLONG tick_lead_ms = 0;
  bool ticks_follow_real_time = false;
  ULONGLONG real_time_start_ms = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  HWND mouse_over = nullptr;
  HWND track_leave = nullptr;
  int track_leave_requests = 0;  // TrackMouseEvent(TME_LEAVE) calls since the reset
  POINT cursor{0, 0};
  HCURSOR current_cursor = nullptr;
  std::vector<HCURSOR> cursor_history;  // every SetCursor since the reset
  bool key_down[256] = {};
  std::vector<Hook> hooks;
  std::vector<std::pair<int, IdleHandler>> idle_handlers;
  std::vector<std::pair<int, MessageFilter>> filters;
  int next_cookie = 1;
  bool tracing = false;
  std::vector<TraceEntry> trace;
  int send_depth = 0;
  std::map<int, int> metric_overrides;
  std::vector<Monitor> monitors;
  WindowDcProvider* dc_provider = nullptr;
  std::unordered_map<HDC, HWND> open_dcs;
  std::vector<ScrollRecord> scrolls;
  std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
  std::unordered_map<HACCEL, std::vector<ACCEL>> accels;
  std::map<std::u16string, UINT> registered_messages;
  UINT next_registered_message = 0xC000;
  DWORD last_message_pos = 0;
  // Double-click detection.
  HWND last_click_hwnd = nullptr;
  UINT last_click_button = 0;
  ULONGLONG last_click_time = 0;
  POINT last_click_pos{0, 0};
};

Desktop& D();
Window* Find(HWND hwnd);  // nullptr when not a live window
Window& Get(HWND hwnd);   // throws std::invalid_argument when not a live window
HANDLE NewHandle();       // a fresh handle value, never reused
std::u16string Lower(std::u16string_view s);
std::u16string Text(LPCWSTR s);  // empty for null
POINT ClientOriginOnScreen(HWND hwnd);
RECT ClientRect(const Window& w);
// Sends WM_NCCALCSIZE (wParam FALSE, lParam the window rectangle in parent client coordinates)
// and keeps the answer as the window's frame; a window with a frame then waits for WM_NCPAINT.
void UpdateFrame(HWND hwnd);
// The window's non-client area: a frame (the WM_NCCALCSIZE answer) or visible window scroll bars.
bool HasFrame(const Window& w);
bool HasScrollBars(const Window& w);
// Marks the frame of a window that has one for WM_NCPAINT.
void InvalidateFrame(HWND hwnd);
// Sends WM_NCPAINT (wParam 1: the whole frame) when the frame waits for it and the window is
// visible; true when it was sent.
bool PaintFrame(HWND hwnd);
bool IsVisibleChain(HWND hwnd);
void RegisterSystemClasses();
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool posted);
void Notify(HWND control, UINT code);  // WM_COMMAND(id, code) to the parent
void InvalidateAll(HWND hwnd, bool erase);
// Moves the pixels of `area` (screen coordinates) of hwnd's top-level surface by (dx, dy), kept
// inside `area`: the screen's part of a scroll.
void MoveShownPixels(HWND hwnd, RECT area, int dx, int dy);
void ResetMonitors();
void ResetMenus();
void DropWindowState(HWND hwnd);  // timers, posted messages, focus/capture of a dying window
// Drops the surface and the display list a destroyed top-level window drew into (nothing for a
// child, whose drawing lives in its top-level window's): they would otherwise stay for the life
// of the process, one per window ever shown.
void ForgetWindowSurface(HWND top);
HDC OpenWindowDc(HWND hwnd);
void FillBackground(HDC dc, const RECT& rect, HBRUSH brush);
void ResetDialogs();

}  // namespace sw::impl
