// paint.cpp — update regions, the painting flow, window device contexts, scrolling of window
// contents and window scroll bars.
#include <algorithm>

#include "platform/win/user/window_impl.h"

namespace sw::impl {
namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
void OffsetBy(RECT& r, LONG dx, LONG dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Removes `cut` from every rectangle of the list, splitting into up to four pieces.
void Subtract(std::vector<RECT>& rects, const RECT& cut) {
  std::vector<RECT> out;
  for (const RECT& r : rects) {
    RECT i = Intersect(r, cut);
    if (Empty(i)) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
  }
  rects = std::move(out);
}

void AddUpdate(Window& w, RECT r) {
  r = Intersect(r, ClientRect(w));
  if (Empty(r)) return;
  for (const RECT& u : w.update)
    if (Contains(u, r)) return;
  std::erase_if(w.update, [&](const RECT& u) { return Contains(r, u); });
  w.update.push_back(r);
}

RECT Bounds(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

}  // namespace

WindowDcProvider& DefaultDcProvider();

namespace {

WindowDcProvider& Provider() { return D().dc_provider ? *D().dc_provider : DefaultDcProvider(); }

// The part of hwnd's client area not hidden by its ancestors, in screen coordinates.
RECT VisibleClientOnScreen(HWND hwnd) {
  POINT o = ClientOriginOnScreen(hwnd);
  RECT c = ClientRect(Get(hwnd));
  RECT vis{c.left + o.x, c.top + o.y, c.right + o.x, c.bottom + o.y};
  for (Window* p = Find(Get(hwnd).parent); p; p = Find(p->parent)) {
    POINT po = ClientOriginOnScreen(p->handle);
    RECT pc = ClientRect(*p);
    vis = Intersect(vis, RECT{pc.left + po.x, pc.top + po.y, pc.right + po.x, pc.bottom + po.y});
  }
  return vis;
}

// What hwnd does not draw over, in its client coordinates: for hwnd and each ancestor with
// WS_CLIPSIBLINGS, its visible siblings above it in the z-order (a button laid over a graph).
std::vector<RECT> SiblingsAbove(HWND hwnd) {
  std::vector<RECT> above;
  const POINT o = ClientOriginOnScreen(hwnd);
  for (Window* w = Find(hwnd); w && w->parent; w = Find(w->parent)) {
    if (!(w->style & WS_CLIPSIBLINGS)) continue;
    Window* p = Find(w->parent);
    if (!p) break;
    const POINT po = ClientOriginOnScreen(p->handle);
    for (HWND sibling : p->children) {
      if (sibling == w->handle) break;
      Window* k = Find(sibling);
      if (!k || !(k->style & WS_VISIBLE) || Empty(Intersect(k->rect, w->rect))) continue;
      RECT r = k->rect;
      OffsetBy(r, po.x - o.x, po.y - o.y);
      above.push_back(r);
    }
  }
  return above;
}

}  // namespace

void InvalidateAll(HWND hwnd, bool erase) {
  Window* w = Find(hwnd);
  if (!w) return;
  AddUpdate(*w, ClientRect(*w));
  if (erase) w->erase_pending = true;
  for (HWND c : w->children) InvalidateAll(c, erase);
}

HDC OpenWindowDc(HWND hwnd) {
  POINT o = ClientOriginOnScreen(hwnd);
  HDC dc = Provider().CreateWindowDc(hwnd, o, VisibleClientOnScreen(hwnd));
  if (dc) D().open_dcs[dc] = hwnd;
  if (const std::vector<RECT> above = SiblingsAbove(hwnd); dc && !above.empty()) {
    std::vector<RECT> shown{ClientRect(Get(hwnd))};
    for (const RECT& r : above) Subtract(shown, r);
    Provider().SetPaintClip(dc, shown);
  }
  return dc;
}

void FillBackground(HDC dc, const RECT& rect, HBRUSH brush) {
  if (dc) Provider().FillBackground(dc, rect, brush);
}

}  // namespace sw::impl

using namespace sw::impl;

namespace {
// The rectangle (client coordinates of hwnd) invalid in hwnd and, with `children`
// (RDW_ALLCHILDREN), in every descendant under it whatever its clipping style; with `frames`
// (RDW_FRAME) their non-client areas too.
void InvalidateTree(HWND hwnd, const RECT& r, bool erase, bool children, bool frames) {
  Window* w = Find(hwnd);
  if (!w) return;
  AddUpdate(*w, r);
  if (erase) w->erase_pending = true;
  if (!children) return;
  for (HWND c : std::vector<HWND>(w->children)) {
    Window* k = Find(c);
    if (!k) continue;
    RECT kr = Intersect(r, k->rect);
    if (Empty(kr)) continue;
    if (frames) InvalidateFrame(c);
    OffsetBy(kr, -k->rect.left - k->frame.left, -k->rect.top - k->frame.top);
    InvalidateTree(c, kr, erase, true, frames);
  }
}

// The rectangle (client coordinates of hwnd) in every descendant under it, to be erased.
void InvalidateChildren(HWND hwnd, const RECT& r) {
  Window* w = Find(hwnd);
  if (!w) return;
  for (HWND c : std::vector<HWND>(w->children)) {
    Window* k = Find(c);
    if (!k) continue;
    RECT kr = Intersect(r, k->rect);
    if (Empty(kr)) continue;
    OffsetBy(kr, -k->rect.left - k->frame.left, -k->rect.top - k->frame.top);
    AddUpdate(*k, kr);
    k->erase_pending = true;
    InvalidateChildren(c, kr);
  }
}
}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  RECT r = rect ? *rect : ClientRect(*w);
  AddUpdate(*w, r);
  if (erase) w->erase_pending = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->update.clear();
    w->erase_pending = false;
  } else {
    Subtract(w->update, *rect);
  }
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  for (const RECT& r : Provider().RegionRects(region)) InvalidateRect(hwnd, &r, erase);
  return Find(hwnd) ? TRUE : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = Bounds(w->update);
  return w->update.empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return RGN_ERROR_RESULT;
  if (region) Provider().SetRegionRects(region, w->update);
  if (w->update.empty()) return NULLREGION_RESULT;
  return w->update.size() == 1 ? SIMPLEREGION_RESULT : COMPLEXREGION_RESULT;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  PaintFrame(hwnd);
  w = Find(hwnd);
  if (!w) return FALSE;
  if (!w->update.empty() && IsVisibleChain(hwnd)) {
    const unsigned paints = w->paints;
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    // A handler that did not validate is not asked again; what was invalidated while it painted
    // stays for the next paint.
    if (Window* a = Find(hwnd); a && a->paints == paints) a->update.clear();
  }
  if (Window* a = Find(hwnd)) {
    std::vector<HWND> kids = a->children;
    for (HWND c : kids) UpdateWindow(c);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  std::vector<RECT> rects;
  if (region)
    rects = Provider().RegionRects(region);
  else
    rects.push_back(rect ? *rect : ClientRect(*w));
  const bool children = (flags & RDW_ALLCHILDREN) != 0;
  if ((flags & RDW_FRAME) && (flags & RDW_INVALIDATE)) InvalidateFrame(hwnd);
  for (const RECT& r : rects) {
    if (flags & RDW_INVALIDATE)
      InvalidateTree(hwnd, r, (flags & RDW_ERASE) != 0, children, (flags & RDW_FRAME) != 0);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, &r);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  ps->rcPaint = Bounds(w->update);
  bool erase = w->erase_pending;
  w->erase_pending = false;
  w->in_paint = true;
  ++w->paints;
  std::vector<RECT> painting = w->update;
  w->update.clear();
  // A window with WS_CLIPCHILDREN paints (and erases) around its visible children.
  if (w->style & WS_CLIPCHILDREN)
    for (HWND c : w->children)
      if (Window* k = Find(c); k && (k->style & WS_VISIBLE)) Subtract(painting, k->rect);
  // A window with WS_CLIPSIBLINGS paints around its siblings above it.
  for (const RECT& r : SiblingsAbove(hwnd)) Subtract(painting, r);
  HDC dc = OpenWindowDc(hwnd);
  if (dc) Provider().SetPaintClip(dc, painting);
  ps->hdc = dc;
  ps->fErase = TRUE;
  if (erase && dc)
    ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else
    ps->fErase = FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (Window* w = Find(hwnd)) w->in_paint = false;
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    HDC dc = Provider().CreateWindowDc(
        nullptr, POINT{0, 0},
        RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    if (dc) D().open_dcs[dc] = nullptr;
    return dc;
  }
  if (!Find(hwnd)) return nullptr;
  return OpenWindowDc(hwnd);
}

HDC GetWindowDC(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || !HasFrame(*w)) return GetDC(hwnd);
  // A DC over the whole window rectangle, frame included, clipped to what the ancestors show.
  RECT screen;
  GetWindowRect(hwnd, &screen);
  RECT vis = screen;
  for (Window* p = Find(w->parent); p; p = Find(p->parent)) {
    POINT po = ClientOriginOnScreen(p->handle);
    RECT pc = ClientRect(*p);
    vis = Intersect(vis, RECT{pc.left + po.x, pc.top + po.y, pc.right + po.x, pc.bottom + po.y});
  }
  HDC dc = Provider().CreateWindowDc(hwnd, POINT{screen.left, screen.top}, vis);
  if (dc) D().open_dcs[dc] = hwnd;
  return dc;
}

int ReleaseDC(HWND, HDC dc) {
  auto& d = D();
  auto it = d.open_dcs.find(dc);
  if (it == d.open_dcs.end()) return 0;
  d.open_dcs.erase(it);
  Provider().ReleaseWindowDc(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto it = D().open_dcs.find(dc);
  return it == D().open_dcs.end() ? nullptr : it->second;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* update_rect, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return RGN_ERROR_RESULT;
  sw::ScrollRecord rec{hwnd, dx, dy, {}, {}, flags};
  if (scroll) rec.scroll = *scroll;
  if (clip) rec.clip = *clip;
  // The log keeps the newest scrolls only, so a window scrolled for hours does not grow it without
  // bound; tests read the last few.
  constexpr std::size_t kScrollLogKeep = 4096;
  std::vector<sw::ScrollRecord>& log = D().scrolls;
  if (log.size() >= kScrollLogKeep + kScrollLogKeep / 8)
    log.erase(log.begin(), log.end() - static_cast<std::ptrdiff_t>(kScrollLogKeep - 1));
  log.push_back(rec);
  RECT area = scroll ? *scroll : ClientRect(*w);
  if (clip) area = Intersect(area, *clip);
  // The strip uncovered by the move.
  std::vector<RECT> exposed{area};
  RECT moved{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
  Subtract(exposed, Intersect(moved, area));
  // The shown pixels move with the content, as on the screen: what stays in view needs no paint.
  if (!D().dc_provider && IsVisibleChain(hwnd)) {
    const POINT o = ClientOriginOnScreen(hwnd);
    const RECT onScreen = Intersect(
        RECT{area.left + o.x, area.top + o.y, area.right + o.x, area.bottom + o.y},
        VisibleClientOnScreen(hwnd));
    if (!Empty(onScreen)) MoveShownPixels(hwnd, onScreen, dx, dy);
  }
  // Pending invalid parts move with the content.
  for (RECT& u : w->update) {
    RECT i = Intersect(u, area);
    if (Empty(i)) continue;
    u.left += dx;
    u.right += dx;
    u.top += dy;
    u.bottom += dy;
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND c : std::vector<HWND>(w->children)) {
      Window* k = Find(c);
      if (!k) continue;
      if (!scroll || !Empty(Intersect(k->rect, *scroll)))
        SetWindowPos(c, nullptr, k->rect.left + dx, k->rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (update) Provider().SetRegionRects(update, exposed);
  if (update_rect) *update_rect = Bounds(exposed);
  if (flags & SW_INVALIDATE) {
    const bool erase = (flags & SW_ERASE) != 0;
    for (const RECT& r : exposed) {
      InvalidateRect(hwnd, &r, erase ? TRUE : FALSE);
      // Moved children show nothing yet where the move uncovered them: every window of theirs
      // that lies there is painted again, background first, whatever its clipping style.
      if (flags & SW_SCROLLCHILDREN) InvalidateChildren(hwnd, r);
    }
  }
  if (exposed.empty()) return NULLREGION_RESULT;
  return exposed.size() == 1 ? SIMPLEREGION_RESULT : COMPLEXREGION_RESULT;
}

// ---- Window scroll bars (SB_HORZ, SB_VERT); SB_CTL is answered by the SCROLLBAR control ----

namespace {
ScrollBarState* Bar(HWND hwnd, int bar) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (bar == SB_HORZ) return &w->hscroll;
  if (bar == SB_VERT) return &w->vscroll;
  if (bar == SB_CTL) return &w->vscroll;  // the control keeps its state in the same record
  return nullptr;
}

void Clamp(ScrollBarState& s) {
  int max_pos = s.max - std::max<int>(static_cast<int>(s.page) - 1, 0);
  if (max_pos < s.min) max_pos = s.min;
  s.pos = std::clamp(s.pos, s.min, max_pos);
}
}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  ScrollBarState* s = Bar(hwnd, bar);
  if (!s || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) s->page = info->nPage;
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  Clamp(*s);
  if (bar != SB_CTL) {
    Window& w = Get(hwnd);
    bool needed = s->max - s->min + 1 > static_cast<int>(s->page) && s->max > s->min;
    bool show = needed || (info->fMask & SIF_DISABLENOSCROLL);
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool was = s->visible;
    s->visible = show;
    s->disabled_arrows = needed ? 0 : ESB_DISABLE_BOTH;
    if (show)
      w.style |= flag;
    else
      w.style &= ~flag;
    if (was != show) {
      RECT cr = ClientRect(w);
      SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(static_cast<WORD>(cr.right), static_cast<WORD>(cr.bottom)));
    }
    // The bar is drawn again with its new thumb (and the area it leaves or takes).
    if (redraw || was != show) InvalidateFrame(hwnd);
  } else if (redraw) {
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  return s->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  ScrollBarState* s = Bar(hwnd, bar);
  if (!s || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->track_pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  ScrollBarState* s = Bar(hwnd, bar);
  if (!s) return 0;
  int old = s->pos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  ScrollBarState* s = Bar(hwnd, bar);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  return Bar(hwnd, bar) && (SetScrollInfo(hwnd, bar, &si, redraw), true) ? TRUE : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos) {
  ScrollBarState* s = Bar(hwnd, bar);
  if (!s) return FALSE;
  if (min_pos) *min_pos = s->min;
  if (max_pos) *max_pos = s->max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  auto apply = [&](ScrollBarState& s, DWORD flag) {
    s.visible = show != 0;
    if (show)
      w->style |= flag;
    else
      w->style &= ~flag;
  };
  if (bar == SB_HORZ || bar == SB_BOTH) apply(w->hscroll, WS_HSCROLL);
  if (bar == SB_VERT || bar == SB_BOTH) apply(w->vscroll, WS_VSCROLL);
  InvalidateFrame(hwnd);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) w->hscroll.disabled_arrows = arrows;
  if (bar == SB_VERT || bar == SB_BOTH || bar == SB_CTL) w->vscroll.disabled_arrows = arrows;
  return TRUE;
}

namespace sw {

void SetWindowDcProvider(WindowDcProvider* provider) { impl::D().dc_provider = provider; }

int OpenWindowDcCount() { return static_cast<int>(impl::D().open_dcs.size()); }

const std::vector<ScrollRecord>& ScrollLog() { return impl::D().scrolls; }

std::vector<RECT> UpdateRects(HWND hwnd) {
  impl::Window* w = impl::Find(hwnd);
  return w ? w->update : std::vector<RECT>{};
}

}  // namespace sw
