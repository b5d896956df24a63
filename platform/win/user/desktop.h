// desktop.h — the stand-in's own controls over the window system: resetting it, pumping posted
// messages, the virtual clock, the message trace, idle handlers, message filters, monitors and
// system metrics. Module code never needs this header; hosts and tests do.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/user/winuser.h"

namespace sw {

// Destroys every window, menu, timer, hook and script and restores the default desktop (one
// 1920 x 1080 monitor at 96 DPI, work area less a 40-pixel task bar at the bottom), the default
// system metrics, clock 0 and an empty trace. Tests call it in SetUp.
void ResetDesktop();

// Delivers everything that is due, until nothing is left: posted messages (in order; input
// messages through the filter chain as sim does), then WM_PAINT to every visible window with a
// non-empty update region (parents before children), then the idle handlers; repeats while any
// of these produced work. A WM_PAINT handler that leaves its region invalid is not called again
// for that region in the same pump (its region is validated), so a faulty handler cannot hang
// the pump. Returns the number of messages delivered.
int PumpUntilIdle();
// Delivers the posted messages alone (in order, input through the filter chain), until none is
// left: no WM_PAINT, no idle handlers. Returns the number delivered.
int DeliverPostedMessages();

// Idle processing (OWL command enablers, WTL idle handlers). A handler returns true while it
// wants to be called again in the same pump; each is called at most 64 times per pump.
using IdleHandler = std::function<bool()>;
int AddIdleHandler(IdleHandler handler);
void RemoveIdleHandler(int cookie);

// Message filters run for input messages before dispatch, after the keyboard hooks; a filter
// returning true consumes the message (OWL's pre-translate chain, WTL's CMessageFilter).
using MessageFilter = std::function<bool(MSG&)>;
int AddMessageFilter(MessageFilter filter);
void RemoveMessageFilter(int cookie);

// Runs the full input path for one message: WH_KEYBOARD hooks (key messages), the message
// filters, IsDialogMessage of the nearest enclosing dialog, then TranslateMessage (WM_CHAR for
// WM_KEYDOWN of printable keys) and DispatchMessage. Returns true when the message was
// dispatched or consumed by a filter, false when a hook discarded it.
bool DeliverInput(MSG msg);

namespace clock {
// Milliseconds since ResetDesktop. GetTickCount and GetSystemTime read this clock (the tick count
// plus real time while SetTicksFollowRealTime is on); GetSystemTime counts from
// 2026-01-01 00:00:00.000 UTC.
ULONGLONG Now();
// Moves the clock forward by ms, firing every timer that falls due in time order: at each due
// time the clock reads that time, WM_TIMER is dispatched to the timer's window (TIMERPROC timers
// are called directly) and posted messages are pumped. Periodic timers re-arm by their period.
void Advance(ULONGLONG ms);
// Whether the tick count (GetTickCount, GetTickCount64) also runs on with real time, as it does
// on a desktop someone watches: a host that shows its windows in real time (sampling watched
// as it comes) turns it on, so that what a window measures against the tick count (a drawing
// given up after so many milliseconds) takes the real time the work took. Timers, message times
// and the system time stay on the virtual clock, and the tick count keeps what it gained when
// this is turned off again. Off by default and after ResetDesktop, so that pictures and tests
// do not depend on the machine's speed.
void SetTicksFollowRealTime(bool on);
}  // namespace clock

// One delivered message. `posted` is false for sent messages.
struct TraceEntry {
  HWND hwnd;
  std::u16string class_name;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool posted;
  int depth;  // nesting depth of SendMessage at delivery (0 = outermost)
};
// The trace is off until StartTrace; it records every message given to a window procedure.
void StartTrace();
void StopTrace();
void ClearTrace();
const std::vector<TraceEntry>& Trace();
// The messages delivered to hwnd (in order), optionally only those in `only`.
std::vector<UINT> TraceFor(HWND hwnd, const std::vector<UINT>& only = {});
// "WM_SIZE" for known messages, "0x0401" otherwise.
std::string MessageName(UINT message);

// Monitors. Monitor 0 is primary. DPI applies per monitor.
struct MonitorSpec {
  RECT rect;
  RECT work;
  UINT dpi_x = 96;
  UINT dpi_y = 96;
};
HMONITOR AddMonitor(const MonitorSpec& spec);
std::optional<MonitorSpec> GetMonitorSpec(HMONITOR monitor);
// Changes a monitor's rectangle, work area or DPI (until ResetDesktop); false when unknown.
bool SetMonitorSpec(HMONITOR monitor, const MonitorSpec& spec);
std::vector<HMONITOR> Monitors();
// Effective DPI of a monitor (96 when the handle is unknown).
void MonitorDpi(HMONITOR monitor, UINT* dpi_x, UINT* dpi_y);

// TrackMouseEvent(TME_LEAVE) requests accepted since ResetDesktop.
int TrackMouseLeaveRequests();
// The cursors given to SetCursor since the last reset, in order.
const std::vector<HCURSOR>& CursorHistory();

// System metrics override (until ResetDesktop).
void SetSystemMetric(int index, int value);

// Key state kept by the input simulation (see ui_test.h); true while vk is held.
void SetKeyDown(int vk, bool down);

// ---- Device contexts ---------------------------------------------------------------------------
// The seam to the drawing half: how window DCs are made, released and filled. The default
// provider hands out distinct dummy handles and records nothing; the drawing library installs
// its own provider. `origin` is the client origin of hwnd in screen coordinates and `clip` the
// visible part of the DC's area in the same coordinates.
class WindowDcProvider {
 public:
  virtual ~WindowDcProvider() = default;
  virtual HDC CreateWindowDc(HWND hwnd, POINT origin, RECT clip) = 0;
  virtual void ReleaseWindowDc(HDC dc) = 0;
  virtual void FillBackground(HDC dc, const RECT& client_rect, HBRUSH brush) = 0;
  // Region contents, for GetUpdateRgn and InvalidateRgn (client coordinates).
  virtual void SetRegionRects(HRGN region, const std::vector<RECT>& rects) = 0;
  virtual std::vector<RECT> RegionRects(HRGN region) = 0;
  // Limits a paint DC to the rectangles being painted (client coordinates).
  virtual void SetPaintClip(HDC, const std::vector<RECT>&) {}
};
// The default provider draws through the gdi library: one premultiplied ARGB32 surface per
// top-level window (sized to the window, white until painted), shared by its children through an
// origin offset and a clip, with one display list per top-level window.
// Installs a provider (nullptr restores the default); the caller keeps it alive.
void SetWindowDcProvider(WindowDcProvider* provider);
// Number of window DCs handed out and not yet released (GetDC/BeginPaint without ReleaseDC/
// EndPaint); tests check it returns to zero.
int OpenWindowDcCount();

// A scroll of a window's content, as ScrollWindowEx was asked for it. The log keeps the newest
// 4096 to 4607 scrolls.
struct ScrollRecord {
  HWND hwnd;
  int dx;
  int dy;
  std::optional<RECT> scroll;
  std::optional<RECT> clip;
  UINT flags;
};
const std::vector<ScrollRecord>& ScrollLog();

// The update region of a window as a list of client rectangles (empty when valid).
std::vector<RECT> UpdateRects(HWND hwnd);

}  // namespace sw
