// desktop.cpp — resetting the desktop, monitors, system metrics, cursors and mouse tracking.
#include <algorithm>
#include <climits>

#include "platform/win/user/clipboard.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/window_impl.h"

namespace sw::impl {

void ResetMonitors() {
  auto& d = D();
  d.monitors.clear();
  MonitorSpec primary{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96, 96};
  d.monitors.push_back(Monitor{static_cast<HMONITOR>(NewHandle()), primary});
}

}  // namespace sw::impl

using namespace sw::impl;

namespace sw {

void ResetDesktop() {
  auto& d = D();
  // Destroy what is left, top-level windows first, without letting a failing procedure stop us.
  for (int guard = 0; guard < 1000 && !d.top_level.empty(); ++guard) {
    HWND h = d.top_level.front();
    try {
      DestroyWindow(h);
    } catch (...) {
    }
    if (!d.top_level.empty() && d.top_level.front() == h) d.top_level.erase(d.top_level.begin());
  }
  WindowDcProvider* provider = d.dc_provider;
  std::uintptr_t next = d.next_handle;
  d.~Desktop();
  new (&d) Desktop();
  d.next_handle = next;  // handles are never reused, even across resets
  d.dc_provider = provider;
  ResetMonitors();
  ResetMenus();
  ResetDialogs();
  ForgetWindowSurfaces();
  clipboard::Reset();
  shell::Reset();
  RegisterSystemClasses();
}

int TrackMouseLeaveRequests() { return D().track_leave_requests; }

const std::vector<HCURSOR>& CursorHistory() { return D().cursor_history; }

HMONITOR AddMonitor(const MonitorSpec& spec) {
  if (D().monitors.empty()) ResetMonitors();
  HMONITOR h = static_cast<HMONITOR>(NewHandle());
  D().monitors.push_back(Monitor{h, spec});
  return h;
}

bool SetMonitorSpec(HMONITOR monitor, const MonitorSpec& spec) {
  for (auto& m : D().monitors)
    if (m.handle == monitor) {
      m.spec = spec;
      return true;
    }
  return false;
}

std::optional<MonitorSpec> GetMonitorSpec(HMONITOR monitor) {
  for (const auto& m : D().monitors)
    if (m.handle == monitor) return m.spec;
  return std::nullopt;
}

std::vector<HMONITOR> Monitors() {
  if (D().monitors.empty()) ResetMonitors();
  std::vector<HMONITOR> out;
  for (const auto& m : D().monitors) out.push_back(m.handle);
  return out;
}

void MonitorDpi(HMONITOR monitor, UINT* dpi_x, UINT* dpi_y) {
  auto spec = GetMonitorSpec(monitor);
  if (dpi_x) *dpi_x = spec ? spec->dpi_x : 96;
  if (dpi_y) *dpi_y = spec ? spec->dpi_y : 96;
}

void SetSystemMetric(int index, int value) { D().metric_overrides[index] = value; }

}  // namespace sw

namespace {

long long DistanceSquared(const RECT& r, POINT p) {
  long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

long long Overlap(const RECT& a, const RECT& b) {
  long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT p, DWORD flags) {
  auto& d = D();
  if (d.monitors.empty()) ResetMonitors();
  const Monitor* best = nullptr;
  long long best_d = LLONG_MAX;
  for (const auto& m : d.monitors) {
    long long dist = DistanceSquared(m.spec.rect, p);
    if (dist == 0) return m.handle;
    if (dist < best_d) {
      best_d = dist;
      best = &m;
    }
  }
  if (flags == MONITOR_DEFAULTTONEAREST && best) return best->handle;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return d.monitors.front().handle;
  return nullptr;
}

HMONITOR MonitorFromRect(const RECT* r, DWORD flags) {
  auto& d = D();
  if (d.monitors.empty()) ResetMonitors();
  if (!r) return flags == MONITOR_DEFAULTTONULL ? nullptr : d.monitors.front().handle;
  const Monitor* best = nullptr;
  long long best_o = 0;
  for (const auto& m : d.monitors) {
    long long o = Overlap(m.spec.rect, *r);
    if (o > best_o) {
      best_o = o;
      best = &m;
    }
  }
  if (best) return best->handle;
  return MonitorFromPoint(POINT{(r->left + r->right) / 2, (r->top + r->bottom) / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r))
    return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
  if (r.right <= r.left || r.bottom <= r.top)
    return MonitorFromPoint(POINT{r.left, r.top},
                            flags == MONITOR_DEFAULTTONULL ? MONITOR_DEFAULTTONEAREST : flags);
  return MonitorFromRect(&r, flags == MONITOR_DEFAULTTONULL ? MONITOR_DEFAULTTONEAREST : flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (!info) return FALSE;
  const auto& ms = D().monitors;
  for (size_t i = 0; i < ms.size(); ++i) {
    if (ms[i].handle != monitor) continue;
    info->rcMonitor = ms[i].spec.rect;
    info->rcWork = ms[i].spec.work;
    info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
  }
  return FALSE;
}

int GetSystemMetrics(int index) {
  auto& d = D();
  if (auto it = d.metric_overrides.find(index); it != d.metric_overrides.end()) return it->second;
  if (d.monitors.empty()) ResetMonitors();
  const RECT& primary = d.monitors.front().spec.rect;
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 20;
    case SM_SWAPBUTTON:
      return 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 15;
    case SM_CMONITORS:
      return static_cast<int>(d.monitors.size());
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      RECT u = primary;
      for (const auto& m : d.monitors) {
        u.left = std::min(u.left, m.spec.rect.left);
        u.top = std::min(u.top, m.spec.rect.top);
        u.right = std::max(u.right, m.spec.rect.right);
        u.bottom = std::max(u.bottom, m.spec.rect.bottom);
      }
      return index == SM_CXVIRTUALSCREEN ? u.right - u.left : u.bottom - u.top;
    }
  }
  return 0;
}

// ---- Cursors --------------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr && IS_INTRESOURCE(name)) {
    // System cursors: stable handles derived from the id, never released.
    auto id = reinterpret_cast<std::uintptr_t>(name);
    return reinterpret_cast<HCURSOR>(0x7F000000ULL + id * 4);
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = D().current_cursor;
  D().current_cursor = cursor;
  D().cursor_history.push_back(cursor);
  return old;
}

HCURSOR GetCursor() { return D().current_cursor; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = D().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  D().cursor = POINT{x, y};
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
  auto& d = D();
  if (tme->dwFlags & TME_CANCEL) {
    if ((tme->dwFlags & TME_LEAVE) && d.track_leave == tme->hwndTrack) d.track_leave = nullptr;
    return TRUE;
  }
  if (!(tme->dwFlags & TME_LEAVE)) return TRUE;
  if (!Find(tme->hwndTrack)) return FALSE;
  ++d.track_leave_requests;
  // The cursor is not over the window: the leave message comes at once, as on Windows.
  if (WindowFromPoint(d.cursor) != tme->hwndTrack) {
    PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  d.track_leave = tme->hwndTrack;
  return TRUE;
}

BOOL MessageBeep(UINT) { return TRUE; }
