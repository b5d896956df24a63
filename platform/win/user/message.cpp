// message.cpp — sending, posting and pumping messages, default window processing, the message
// trace, idle handlers, message filters, keyboard and CBT hooks and the input path.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/window_impl.h"

namespace sw::impl {

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool posted) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto& d = D();
  if (d.tracing)
    d.trace.push_back(TraceEntry{hwnd, w->cls->name, msg, wparam, lparam, posted, d.send_depth});
  WNDPROC proc = w->proc;
  if (!proc) return 0;
  ++d.send_depth;
  struct DepthGuard {
    ~DepthGuard() { --D().send_depth; }
  } guard;
  return proc(hwnd, msg, wparam, lparam);
}

namespace {

// One window scroll bar in `r`: arrow buttons at both ends, the track, and the thumb when the
// range is larger than the page.
void PaintWindowScrollBar(HDC dc, RECT r, const ScrollBarState& s, bool vertical) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int arrow = std::min(vertical ? r.right - r.left : r.bottom - r.top, len / 2);
  RECT first = r, last = r;
  if (vertical) {
    first.bottom = r.top + arrow;
    last.top = r.bottom - arrow;
  } else {
    first.right = r.left + arrow;
    last.left = r.right - arrow;
  }
  DrawFrameControl(dc, &first, DFC_SCROLL, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
  DrawFrameControl(dc, &last, DFC_SCROLL, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
  long long range = static_cast<long long>(s.max) - s.min + 1;
  int track = len - 2 * arrow;
  if (range <= 0 || s.page >= range || track <= 0) return;
  int thumb = s.page ? std::max(8, static_cast<int>(track * static_cast<long long>(s.page) / range))
                     : std::min(track, arrow);
  thumb = std::min(thumb, track);
  long long span = range - std::max<long long>(s.page, 1);
  int at = span > 0 ? static_cast<int>((track - thumb) * (s.pos - s.min) / span) : 0;
  RECT t = r;
  if (vertical) {
    t.top = r.top + arrow + at;
    t.bottom = t.top + thumb;
  } else {
    t.left = r.left + arrow + at;
    t.right = t.left + thumb;
  }
  FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
}

}  // namespace

// The non-client parts of a window here are its visible window scroll bars (right and bottom
// of the window rectangle, outside the client area) and the size box where both meet.
void PrintNonClient(HWND hwnd, HDC dc) {
  Window* w = Find(hwnd);
  if (!w) return;
  // The bars lie inside the frame, right of and below the client area (window coordinates).
  RECT c = ClientRect(*w);
  c.left += w->frame.left;
  c.right += w->frame.left;
  c.top += w->frame.top;
  c.bottom += w->frame.top;
  const int right = w->rect.right - w->rect.left - w->frame.right;
  const int bottom = w->rect.bottom - w->rect.top - w->frame.bottom;
  bool v = (w->style & WS_VSCROLL) && w->vscroll.visible;
  bool h = (w->style & WS_HSCROLL) && w->hscroll.visible;
  if (v) PaintWindowScrollBar(dc, RECT{c.right, c.top, right, c.bottom}, w->vscroll, true);
  if (h) PaintWindowScrollBar(dc, RECT{c.left, c.bottom, c.right, bottom}, w->hscroll, false);
  if (v && h) {
    RECT box{c.right, c.bottom, right, bottom};
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  }
}

}  // namespace sw::impl

using namespace sw::impl;

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return Deliver(hwnd, msg, wparam, lparam, false);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (hwnd && !Find(hwnd)) return FALSE;
  auto& d = D();
  d.posted.push_back(MSG{hwnd, msg, wparam, lparam, static_cast<DWORD>(d.now_ms), d.cursor});
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE:
      return 0;
    case WM_NCPAINT: {
      // The window's own scroll bars, as the platform draws them; a frame is its class's to draw.
      if (!HasScrollBars(*w)) return 0;
      HDC dc = GetWindowDC(hwnd);
      if (!dc) return 0;
      PrintNonClient(hwnd, dc);
      ReleaseDC(hwnd, dc);
      return 0;
    }
    case WM_SETTEXT:
      w->text = Text(reinterpret_cast<LPCWSTR>(lparam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lparam);
      if (!buf || wparam == 0) return 0;
      size_t n = std::min<size_t>(w->text.size(), wparam - 1);
      std::copy_n(w->text.begin(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(static_cast<std::uintptr_t>(lparam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background;
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillBackground(reinterpret_cast<HDC>(wparam), r, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // Children pass these on to their parent.
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, msg, wparam, lparam);
      return 0;
    case WM_SETCURSOR: {
      if ((w->style & WS_CHILD) && w->parent &&
          SendMessageW(w->parent, WM_SETCURSOR, wparam, lparam))
        return TRUE;
      if (LOWORD(static_cast<std::uintptr_t>(lparam)) == HTCLIENT && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent) {
        LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wparam, lparam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lparam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE))
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(static_cast<WORD>(wp->x), static_cast<WORD>(wp->y)));
      if (!(wp->flags & SWP_NOSIZE) && Find(hwnd)) {
        RECT cr;
        GetClientRect(hwnd, &cr);
        SendMessageW(hwnd, WM_SIZE, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(static_cast<WORD>(cr.right), static_cast<WORD>(cr.bottom)));
      }
      return 0;
    }
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_PRINT: {
      // Draws the window into the DC in wParam (its origin at the window's top-left): the
      // non-client parts, background, client and then the visible children, back to front.
      HDC dc = reinterpret_cast<HDC>(wparam);
      if (!dc || ((lparam & PRF_CHECKVISIBLE) && !(w->style & WS_VISIBLE))) return 0;
      if (lparam & PRF_NONCLIENT) PrintNonClient(hwnd, dc);
      if ((lparam & PRF_ERASEBKGND) && Find(hwnd)) SendMessageW(hwnd, WM_ERASEBKGND, wparam, 0);
      if ((lparam & PRF_CLIENT) && Find(hwnd)) SendMessageW(hwnd, WM_PRINTCLIENT, wparam, lparam);
      Window* self = Find(hwnd);
      if (!(lparam & PRF_CHILDREN) || !self) return 0;
      std::vector<HWND> children = self->children;  // topmost first
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* c = Find(*it);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, c->rect.left, c->rect.top, nullptr);
        IntersectClipRect(dc, 0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
        SendMessageW(*it, WM_PRINT, wparam, lparam);
        RestoreDC(dc, saved);
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      return 0;
    default:
      return 0;
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  auto& d = D();
  for (auto it = d.posted.begin(); it != d.posted.end(); ++it) {
    if (hwnd && it->hwnd != hwnd && !IsChild(hwnd, it->hwnd)) continue;
    if ((filter_min || filter_max) && (it->message < filter_min || it->message > filter_max))
      continue;
    if (msg) *msg = *it;
    if (remove & PM_REMOVE) d.posted.erase(it);
    return TRUE;
  }
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  D().last_message_pos = MAKELONG(static_cast<WORD>(msg->pt.x), static_cast<WORD>(msg->pt.y));
  return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
}

namespace {
// The character a key produces with the current shift state, or 0.
char16_t CharForKey(WPARAM vk) {
  bool shift = D().key_down[VK_SHIFT] || D().key_down[VK_LSHIFT] || D().key_down[VK_RSHIFT];
  if (D().key_down[VK_CONTROL] || D().key_down[VK_LCONTROL] || D().key_down[VK_MENU]) return 0;
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9' && !shift) return static_cast<char16_t>(vk);
  if (vk == VK_SPACE) return u' ';
  if (vk == VK_RETURN) return u'\r';
  if (vk == VK_BACK) return 8;
  if (vk == VK_ESCAPE) return 27;
  if (vk == VK_TAB) return u'\t';
  return 0;
}
}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  char16_t c = CharForKey(msg->wParam);
  if (!c) return FALSE;
  PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
  return TRUE;
}

DWORD GetMessagePos() { return D().last_message_pos; }
LONG GetMessageTime() { return static_cast<LONG>(D().now_ms); }

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  auto& d = D();
  auto key = Lower(name);
  auto it = d.registered_messages.find(key);
  if (it != d.registered_messages.end()) return it->second;
  UINT id = d.next_registered_message++;
  d.registered_messages[key] = id;
  return id;
}

// ---- Hooks --------------------------------------------------------------------------------

HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE, DWORD) {
  if ((id != WH_KEYBOARD && id != WH_CBT) || !proc) return nullptr;
  HHOOK h = static_cast<HHOOK>(NewHandle());
  D().hooks.insert(D().hooks.begin(), Hook{h, proc, id});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = D().hooks;
  auto n = hooks.size();
  std::erase_if(hooks, [&](const Hook& h) { return h.handle == hook; });
  return hooks.size() != n ? TRUE : FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  auto& hooks = D().hooks;
  auto it =
      std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return 0;
  const int kind = it->kind;
  it = std::find_if(std::next(it), hooks.end(), [&](const Hook& h) { return h.kind == kind; });
  if (it == hooks.end()) return 0;
  return it->proc(code, wparam, lparam);
}

// ---- The stand-in's own controls ------------------------------------------------------------

namespace sw {

void StartTrace() { impl::D().tracing = true; }
void StopTrace() { impl::D().tracing = false; }
void ClearTrace() { impl::D().trace.clear(); }
const std::vector<TraceEntry>& Trace() { return impl::D().trace; }

std::vector<UINT> TraceFor(HWND hwnd, const std::vector<UINT>& only) {
  std::vector<UINT> out;
  for (const auto& e : impl::D().trace) {
    if (e.hwnd != hwnd) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
    out.push_back(e.message);
  }
  return out;
}

std::string MessageName(UINT m) {
  static const struct {
    UINT id;
    const char* name;
  } kNames[] = {{WM_CREATE, "WM_CREATE"},
                {WM_DESTROY, "WM_DESTROY"},
                {WM_MOVE, "WM_MOVE"},
                {WM_SIZE, "WM_SIZE"},
                {WM_ACTIVATE, "WM_ACTIVATE"},
                {WM_SETFOCUS, "WM_SETFOCUS"},
                {WM_KILLFOCUS, "WM_KILLFOCUS"},
                {WM_ENABLE, "WM_ENABLE"},
                {WM_SETTEXT, "WM_SETTEXT"},
                {WM_GETTEXT, "WM_GETTEXT"},
                {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
                {WM_PAINT, "WM_PAINT"},
                {WM_CLOSE, "WM_CLOSE"},
                {WM_ERASEBKGND, "WM_ERASEBKGND"},
                {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
                {WM_SETCURSOR, "WM_SETCURSOR"},
                {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
                {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
                {WM_SETFONT, "WM_SETFONT"},
                {WM_GETFONT, "WM_GETFONT"},
                {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
                {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
                {WM_NOTIFY, "WM_NOTIFY"},
                {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
                {WM_NCCREATE, "WM_NCCREATE"},
                {WM_NCDESTROY, "WM_NCDESTROY"},
                {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
                {WM_GETDLGCODE, "WM_GETDLGCODE"},
                {WM_KEYDOWN, "WM_KEYDOWN"},
                {WM_KEYUP, "WM_KEYUP"},
                {WM_CHAR, "WM_CHAR"},
                {WM_INITDIALOG, "WM_INITDIALOG"},
                {WM_COMMAND, "WM_COMMAND"},
                {WM_TIMER, "WM_TIMER"},
                {WM_HSCROLL, "WM_HSCROLL"},
                {WM_VSCROLL, "WM_VSCROLL"},
                {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
                {WM_UNINITMENUPOPUP, "WM_UNINITMENUPOPUP"},
                {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
                {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
                {WM_LBUTTONUP, "WM_LBUTTONUP"},
                {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
                {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
                {WM_RBUTTONUP, "WM_RBUTTONUP"},
                {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
                {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
                {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
                {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
                {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
                {WM_CANCELMODE, "WM_CANCELMODE"},
                {WM_PRINT, "WM_PRINT"},
                {WM_PRINTCLIENT, "WM_PRINTCLIENT"},
                {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
                {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
                {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
                {WM_DRAWITEM, "WM_DRAWITEM"},
                {WM_MEASUREITEM, "WM_MEASUREITEM"},
                {WM_NCHITTEST, "WM_NCHITTEST"},
                {WM_NCPAINT, "WM_NCPAINT"},
                {WM_QUIT, "WM_QUIT"}};
  for (const auto& n : kNames)
    if (n.id == m) return n.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", m);
  return buf;
}

int AddIdleHandler(IdleHandler handler) {
  auto& d = impl::D();
  int c = d.next_cookie++;
  d.idle_handlers.emplace_back(c, std::move(handler));
  return c;
}

void RemoveIdleHandler(int cookie) {
  std::erase_if(impl::D().idle_handlers, [&](const auto& p) { return p.first == cookie; });
}

int AddMessageFilter(MessageFilter filter) {
  auto& d = impl::D();
  int c = d.next_cookie++;
  d.filters.emplace_back(c, std::move(filter));
  return c;
}

void RemoveMessageFilter(int cookie) {
  std::erase_if(impl::D().filters, [&](const auto& p) { return p.first == cookie; });
}

namespace {

bool IsInput(UINT m) {
  return (m >= WM_KEYDOWN && m <= 0x0109) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

HWND EnclosingDialog(HWND hwnd) {
  for (impl::Window* w = impl::Find(hwnd); w; w = impl::Find(w->parent))
    if (w->is_dialog && !(w->style & DS_CONTROL)) return w->handle;
  return nullptr;
}

}  // namespace

bool DeliverInput(MSG msg) {
  auto& d = impl::D();
  const impl::Hook* keyboardHook = impl::FirstHook(d.hooks, WH_KEYBOARD);
  if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP && keyboardHook != nullptr) {
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    LPARAM lp = msg.lParam | (up ? static_cast<LPARAM>(0xC0000000u) : 0);
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
        msg.message == WM_SYSKEYUP) {
      if (keyboardHook->proc(HC_ACTION, msg.wParam, lp)) return false;
    }
  }
  if (!msg.hwnd || !impl::Find(msg.hwnd)) return false;
  std::vector<MessageFilter> filters;
  for (auto& f : d.filters) filters.push_back(f.second);
  for (auto& f : filters)
    if (f(msg)) return true;
  if (HWND dlg = EnclosingDialog(msg.hwnd); dlg && IsDialogMessageW(dlg, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

int DeliverPostedMessages() {
  auto& d = impl::D();
  int delivered = 0;
  while (!d.posted.empty()) {
    MSG m = d.posted.front();
    d.posted.pop_front();
    ++delivered;
    if (m.message == WM_QUIT) continue;
    if (IsInput(m.message))
      DeliverInput(m);
    else
      DispatchMessageW(&m);
  }
  return delivered;
}

int PumpUntilIdle() {
  auto& d = impl::D();
  int delivered = 0;
  for (int round = 0; round < 10000; ++round) {
    bool work = false;
    if (const int posted = DeliverPostedMessages(); posted > 0) {
      work = true;
      delivered += posted;
    }
    // WM_PAINT, parents before children: collect the windows in tree order.
    std::vector<HWND> order;
    std::function<void(HWND)> walk = [&](HWND h) {
      impl::Window* w = impl::Find(h);
      if (!w || !(w->style & WS_VISIBLE)) return;
      order.push_back(h);
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) walk(*it);
    };
    for (auto it = d.top_level.rbegin(); it != d.top_level.rend(); ++it) walk(*it);
    for (HWND h : order) {
      if (impl::PaintFrame(h)) {
        work = true;
        ++delivered;
      }
      impl::Window* w = impl::Find(h);
      if (!w || w->update.empty()) continue;
      work = true;
      ++delivered;
      const unsigned paints = w->paints;
      impl::Deliver(h, WM_PAINT, 0, 0, true);
      // A handler that did not validate is not asked again; what was invalidated while it
      // painted (a child moved or resized by the paint) is painted in the next round.
      if (impl::Window* after = impl::Find(h); after && after->paints == paints) {
        after->update.clear();
        after->erase_pending = false;
      }
    }
    if (!d.posted.empty()) continue;
    std::vector<std::pair<int, IdleHandler>> handlers = d.idle_handlers;
    for (auto& [cookie, h] : handlers) {
      for (int i = 0; i < 64 && h(); ++i) {
      }
    }
    if (!work && d.posted.empty()) break;
  }
  return delivered;
}

void SetKeyDown(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  auto& k = impl::D().key_down;
  k[vk] = down;
  auto mirror = [&](int both, int l, int r) { k[both] = k[l] || k[r]; };
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) mirror(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) mirror(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU) mirror(VK_MENU, VK_LMENU, VK_RMENU);
  if (vk == VK_SHIFT && !down) k[VK_LSHIFT] = k[VK_RSHIFT] = false;
  if (vk == VK_CONTROL && !down) k[VK_LCONTROL] = k[VK_RCONTROL] = false;
  if (vk == VK_MENU && !down) k[VK_LMENU] = k[VK_RMENU] = false;
}

}  // namespace sw

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return D().key_down[vk] ? static_cast<SHORT>(0x8000) : 0;
}

// The asynchronous state of the mouse buttons is that of the physical buttons: with the buttons
// swapped (SM_SWAPBUTTON) the physical right button is the one that sends WM_LBUTTONDOWN.
SHORT GetAsyncKeyState(int vk) {
  if (GetSystemMetrics(SM_SWAPBUTTON)) {
    if (vk == VK_LBUTTON) return GetKeyState(VK_RBUTTON);
    if (vk == VK_RBUTTON) return GetKeyState(VK_LBUTTON);
  }
  return GetKeyState(vk);
}
