// atlwin.cpp — the non-template parts of the ATL window classes.
#include "platform/atl/atlwin.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace ATL {
namespace detail {
namespace {
thread_local void* g_creating = nullptr;
bool g_thunkFails = false;
}  // namespace

bool ThunkAllocationFails() { return g_thunkFails; }

void SetCreating(void* object) { g_creating = object; }

void* TakeCreating() {
  void* o = g_creating;
  g_creating = nullptr;
  return o;
}

LPCWSTR PropName(const void* key) {
  // One stable name per procedure; the table only grows with the number of classes.
  static std::map<const void*, std::u16string> names;
  auto it = names.find(key);
  if (it != names.end()) return it->second.c_str();
  char buf[40];
  std::snprintf(buf, sizeof buf, "atl:%p", key);
  std::string s(buf);
  return names.emplace(key, std::u16string(s.begin(), s.end())).first->second.c_str();
}

}  // namespace detail

void SetThunkAllocationFailsForTest(bool fails) { detail::g_thunkFails = fails; }

ATOM CWndClassInfo::Register(WNDPROC proc) {
  WNDCLASSEXW existing{};
  // The registration is kept while the class exists (a desktop reset forgets every class).
  if (m_atom && !m_name.empty() && GetClassInfoExW(nullptr, m_name.c_str(), &existing))
    return m_atom;
  m_atom = 0;
  if (m_name.empty()) {
    if (m_wc.lpszClassName) {
      m_name = m_wc.lpszClassName;
    } else {
      char buf[40];
      std::snprintf(buf, sizeof buf, "ATL:%p", static_cast<void*>(this));
      std::string s(buf);
      m_name.assign(s.begin(), s.end());
    }
  }
  WNDCLASSEXW wc = m_wc;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = m_name.c_str();
  if (!wc.hCursor && m_lpszCursorID) wc.hCursor = LoadCursorW(nullptr, m_lpszCursorID);
  m_atom = RegisterClassExW(&wc);
  if (!m_atom) {
    // Registered before (by an earlier desktop): take it again.
    UnregisterClassW(wc.lpszClassName, nullptr);
    m_atom = RegisterClassExW(&wc);
  }
  return m_atom;
}

BOOL CWindow::CenterWindow(HWND center_on) {
  if (!m_hWnd) return FALSE;
  DWORD style = GetStyle();
  if (!center_on)
    center_on = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  RECT me, ref;
  ::GetWindowRect(m_hWnd, &me);
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  ::GetMonitorInfoW(::MonitorFromWindow(center_on ? center_on : m_hWnd, MONITOR_DEFAULTTONEAREST),
                    &mi);
  if (center_on)
    ::GetWindowRect(center_on, &ref);
  else
    ref = mi.rcWork;
  int w = me.right - me.left, h = me.bottom - me.top;
  int x = (ref.left + ref.right - w) / 2, y = (ref.top + ref.bottom - h) / 2;
  if (!(style & WS_CHILD)) {
    x = std::clamp(x, mi.rcWork.left, std::max(mi.rcWork.left, mi.rcWork.right - w));
    y = std::clamp(y, mi.rcWork.top, std::max(mi.rcWork.top, mi.rcWork.bottom - h));
  } else {
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ATL
