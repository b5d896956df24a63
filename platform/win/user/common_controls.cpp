// common_controls.cpp — the up-down control, the owner-data report list view and the tooltip
// window.
//
// Up-down: a click on the upper half steps up (+1), the lower half down (−1) (left/right halves
// with UDS_HORZ); the parent gets WM_NOTIFY UDN_DELTAPOS first and cancels the step by answering
// non-zero; otherwise the position moves (clamped, or wrapped with UDS_WRAP), a UDS_SETBUDDYINT
// buddy shows it (and its text, when a whole number, is where a step or UDM_GETPOS starts), and the parent gets WM_VSCROLL (WM_HSCROLL) SB_THUMBPOSITION then
// SB_ENDSCROLL. "Up" means towards the range's second bound as Windows does: with min > max
// (the default 100 .. 0) the up arrow lowers the value.
//
// List view (report, owner data): rows are counted, not stored; the texts come from the parent
// through LVN_GETDISPINFOW when painted or asked for (LVM_GETITEMTEXTW). Row states (selected,
// focused) are kept by the control; each change sends LVN_ITEMCHANGED. A click selects the row
// under the pointer alone and focuses it; Ctrl+click (without LVS_SINGLESEL) toggles its selection
// and focuses it.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/control_state.h"

namespace sw::impl {
namespace {

// ---- Up-down ------------------------------------------------------------------------------

struct UpDownState {
  int lower = 100;  // the first bound (UDM_SETRANGE's high word)
  int upper = 0;    // the second bound
  int pos = 0;
  HWND buddy = nullptr;
};

void ShowInBuddy(HWND hwnd, const UpDownState& s) {
  Window& w = Get(hwnd);
  if (!(w.style & UDS_SETBUDDYINT) || !IsWindow(s.buddy)) return;
  std::string text = std::to_string(s.pos);
  if (!(w.style & UDS_NOTHOUSANDS) && std::abs(s.pos) >= 1000) {
    std::string digits = std::to_string(std::abs(s.pos)), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i && (digits.size() - i) % 3 == 0) grouped += ',';
      grouped += digits[i];
    }
    text = (s.pos < 0 ? "-" : "") + grouped;
  }
  std::u16string t(text.begin(), text.end());
  SetWindowTextW(s.buddy, t.c_str());
}

// UDS_SETBUDDYINT: the buddy's text is the position (the user may have typed into it). A text
// that reads as a whole number (thousands separators allowed) moves the position there, clamped
// to the range; any other text leaves the position as it was.
void ReadBuddyInt(HWND hwnd, UpDownState& s) {
  Window& w = Get(hwnd);
  if (!(w.style & UDS_SETBUDDYINT) || !IsWindow(s.buddy)) return;
  char16_t text[64] = {};
  GetWindowTextW(s.buddy, text, 64);
  long long value = 0;
  bool negative = false, digits = false;
  const char16_t* p = text;
  while (*p == u' ') ++p;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  for (; *p; ++p) {
    if (*p == u',') continue;
    if (*p < u'0' || *p > u'9' || value > 1'000'000'000'000LL) return;
    value = value * 10 + (*p - u'0');
    digits = true;
  }
  if (!digits) return;
  if (negative) value = -value;
  const long long lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
  s.pos = static_cast<int>(std::clamp(value, lo, hi));
}

void Step(HWND hwnd, bool up);

// UDS_ARROWKEYS: the buddy is subclassed so that its up and down arrow keys step the up-down
// control. The buddy's properties name the control and the procedure to pass everything else to.
constexpr const char16_t* kBuddyOwner = u"sw.updown.owner";
constexpr const char16_t* kBuddyNext = u"sw.updown.next";

LRESULT CALLBACK BuddyArrowKeysProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto updown = static_cast<HWND>(GetPropW(hwnd, kBuddyOwner));
  auto next = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kBuddyNext));
  if (!next) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETDLGCODE:
      return CallWindowProcW(next, hwnd, msg, wparam, lparam) | DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if ((wparam == VK_UP || wparam == VK_DOWN) && IsWindow(updown)) {
        Step(updown, wparam == VK_UP);
        return 0;
      }
      break;
    case WM_KEYUP:
      if ((wparam == VK_UP || wparam == VK_DOWN) && IsWindow(updown)) return 0;
      break;
    case WM_NCDESTROY:
      RemovePropW(hwnd, kBuddyOwner);
      RemovePropW(hwnd, kBuddyNext);
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
      return CallWindowProcW(next, hwnd, msg, wparam, lparam);
  }
  return CallWindowProcW(next, hwnd, msg, wparam, lparam);
}

void SubclassBuddy(HWND updown, HWND buddy) {
  if (!IsWindow(buddy) || GetPropW(buddy, kBuddyNext)) return;
  LONG_PTR previous = GetWindowLongPtrW(buddy, GWLP_WNDPROC);
  SetPropW(buddy, kBuddyOwner, updown);
  SetPropW(buddy, kBuddyNext, reinterpret_cast<HANDLE>(previous));
  SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyArrowKeysProc));
}

// Undoes SubclassBuddy. When another subclass was installed on top of ours since, ours stays in
// the chain but lets every message through (its owner is forgotten).
void ReleaseBuddy(HWND updown, HWND buddy) {
  if (!IsWindow(buddy) || GetPropW(buddy, kBuddyOwner) != updown) return;
  auto next = reinterpret_cast<LONG_PTR>(GetPropW(buddy, kBuddyNext));
  RemovePropW(buddy, kBuddyOwner);
  if (GetWindowLongPtrW(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BuddyArrowKeysProc)) {
    RemovePropW(buddy, kBuddyNext);
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, next);
  }
}

void AttachBuddy(HWND hwnd, HWND buddy) {
  UpDownState& s = ControlState<UpDownState>(hwnd);
  Window& w = Get(hwnd);
  if (s.buddy != buddy) ReleaseBuddy(hwnd, s.buddy);
  s.buddy = buddy;
  if ((w.style & UDS_ARROWKEYS) && IsWindow(buddy)) SubclassBuddy(hwnd, buddy);
  if (!IsWindow(buddy) || !(w.style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  // Sit at the buddy's edge, taking the width from it.
  Window& b = Get(buddy);
  int width = w.rect.right - w.rect.left;
  RECT br = b.rect;
  if (w.style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, 0, 0, br.right - br.left - width, br.bottom - br.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, br.right - width, br.top, width, br.bottom - br.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(buddy, nullptr, br.left + width, br.top, br.right - br.left - width,
                 br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, br.left, br.top, width, br.bottom - br.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowInBuddy(hwnd, ControlState<UpDownState>(hwnd));
}

void Step(HWND hwnd, bool up) {
  UpDownState& s = ControlState<UpDownState>(hwnd);
  Window& w = Get(hwnd);
  ReadBuddyInt(hwnd, s);
  int direction = s.upper >= s.lower ? 1 : -1;
  int delta = up ? direction : -direction;
  NMUPDOWN nm{{hwnd, static_cast<UINT_PTR>(w.id), UDN_DELTAPOS}, s.pos, delta};
  if (w.parent &&
      SendMessageW(w.parent, WM_NOTIFY, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&nm)))
    return;  // cancelled
  if (!IsWindow(hwnd)) return;
  int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
  int next = s.pos + nm.iDelta;
  if (w.style & UDS_WRAP) {
    if (next > hi) next = lo;
    if (next < lo) next = hi;
  }
  next = std::clamp(next, lo, hi);
  if (next == s.pos) return;
  s.pos = next;
  ShowInBuddy(hwnd, s);
  UINT scroll = (w.style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  if (w.parent) {
    SendMessageW(w.parent, scroll,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(static_cast<SHORT>(s.pos))),
                 reinterpret_cast<LPARAM>(hwnd));
    SendMessageW(w.parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s.pos)),
                 reinterpret_cast<LPARAM>(hwnd));
  }
}

// The two arrow buttons into `dc` (client coordinates): up/down halves, or left/right with
// UDS_HORZ.
void PaintUpDown(const Window& w, HDC dc) {
  RECT r = ClientRect(w);
  bool horz = (w.style & UDS_HORZ) != 0;
  RECT a = r, b = r;
  if (horz)
    a.right = b.left = r.right / 2;
  else
    a.bottom = b.top = r.bottom / 2;
  DrawFrameControl(dc, &a, DFC_SCROLL, horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP);
  DrawFrameControl(dc, &b, DFC_SCROLL, horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  UpDownState& s = ControlState<UpDownState>(hwnd);
  switch (msg) {
    case WM_CREATE:
      if ((w->style & UDS_AUTOBUDDY) && w->parent) {
        // The buddy is the window before this one in the dialog order.
        auto& kids = Get(w->parent).children;
        auto it = std::find(kids.begin(), kids.end(), hwnd);
        if (it != kids.begin() && it != kids.end()) AttachBuddy(hwnd, *(it - 1));
      }
      return 0;
    case UDM_SETRANGE:
      s.upper = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lparam)));
      s.lower = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lparam)));
      s.pos = std::clamp(s.pos, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
      return 0;
    case UDM_SETRANGE32:
      s.lower = static_cast<int>(static_cast<INT_PTR>(wparam));
      s.upper = static_cast<int>(lparam);
      s.pos = std::clamp(s.pos, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
    case UDM_GETRANGE32:
      if (wparam) *reinterpret_cast<int*>(wparam) = s.lower;
      if (lparam) *reinterpret_cast<int*>(lparam) = s.upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s.pos;
      int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lparam)))
                                : static_cast<int>(lparam);
      s.pos = std::clamp(v, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
      ShowInBuddy(hwnd, s);
      return old;
    }
    case UDM_GETPOS:
      ReadBuddyInt(hwnd, s);
      return MAKELONG(static_cast<WORD>(s.pos), 0);
    case UDM_GETPOS32:
      ReadBuddyInt(hwnd, s);
      if (lparam) *reinterpret_cast<BOOL*>(lparam) = FALSE;
      return s.pos;
    case UDM_SETBUDDY: {
      HWND old = s.buddy;
      AttachBuddy(hwnd, reinterpret_cast<HWND>(wparam));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s.buddy);
    case WM_DESTROY:
      ReleaseBuddy(hwnd, s.buddy);
      s.buddy = nullptr;
      return 0;
    case WM_LBUTTONDOWN: {
      RECT r = ClientRect(*w);
      bool up = (w->style & UDS_HORZ) ? GET_X_LPARAM(lparam) >= r.right / 2
                                      : GET_Y_LPARAM(lparam) < r.bottom / 2;
      Step(hwnd, up);
      return 0;
    }
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam) PaintUpDown(*w, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintUpDown(*w, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// ---- List view --------------------------------------------------------------------------------

namespace {

struct ListViewState {
  int count = 0;
  std::vector<UINT> states;  // LVIS_* per row
  std::vector<int> column_widths;
  DWORD ex_style = 0;
  int top = 0;
  // A plain button-down on a row already selected among several keeps the selection (a drag may
  // start from it); the button-up then leaves that row alone selected. The row, or -1.
  int reduce_on_up = -1;
};

// A report row: the height of a line of the list's font with two pixels (at 96 DPI, more at
// higher resolutions) above and below it, so rows keep their spacing at every DPI.
int RowHeight(HWND hwnd, const Window& w) {
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return 17;
  HGDIOBJ old = SelectObject(dc, w.font ? w.font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return std::max<int>(tm.tmHeight + 4 * dpi / 96, 1);
}

void ItemChanged(HWND hwnd, int item, UINT old_state, UINT new_state) {
  Window& w = Get(hwnd);
  NMLISTVIEW nm{};
  nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(w.id), LVN_ITEMCHANGED};
  nm.iItem = item;
  nm.uOldState = old_state;
  nm.uNewState = new_state;
  nm.uChanged = LVIF_STATE;
  if (w.parent)
    SendMessageW(w.parent, WM_NOTIFY, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&nm));
}

void SetState(HWND hwnd, int item, UINT state, UINT mask) {
  ListViewState& s = ControlState<ListViewState>(hwnd);
  auto apply = [&](int i) {
    UINT old = s.states[static_cast<size_t>(i)];
    UINT now = (old & ~mask) | (state & mask);
    // One focused row at most.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
      for (int j = 0; j < s.count; ++j)
        if (j != i && (s.states[static_cast<size_t>(j)] & LVIS_FOCUSED)) {
          UINT o = s.states[static_cast<size_t>(j)];
          s.states[static_cast<size_t>(j)] &= ~LVIS_FOCUSED;
          ItemChanged(hwnd, j, o, s.states[static_cast<size_t>(j)]);
        }
    if (now == old) return;
    s.states[static_cast<size_t>(i)] = now;
    ItemChanged(hwnd, i, old, now);
  };
  if (item == -1) {
    for (int i = 0; i < s.count; ++i) apply(i);
  } else if (item >= 0 && item < s.count) {
    apply(item);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

std::u16string AskText(HWND hwnd, int item, int sub) {
  Window& w = Get(hwnd);
  WCHAR buf[260] = {};
  NMLVDISPINFOW di{};
  di.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(w.id), LVN_GETDISPINFOW};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = item;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = 260;
  if (w.parent)
    SendMessageW(w.parent, WM_NOTIFY, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&di));
  // The parent may hand back its own buffer instead of filling ours.
  if (!di.item.pszText) return {};
  std::u16string out;
  for (int i = 0; i < 259 && di.item.pszText[i]; ++i) out += di.item.pszText[i];
  return out;
}

// The report rows into `dc` (client coordinates): window background, then each row from the
// top index with its texts asked of the parent (LVN_GETDISPINFO), selected rows highlighted.
void PaintListView(HWND hwnd, const Window& w, const ListViewState& s, HDC dc) {
  RECT cr = ClientRect(w);
  FillRect(dc, &cr, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  const int rowHeight = RowHeight(hwnd, w);
  HGDIOBJ old = w.font ? SelectObject(dc, w.font) : nullptr;
  for (int i = s.top; i < s.count; ++i) {
    int y = (i - s.top) * rowHeight;
    if (y >= cr.bottom) break;
    RECT row{0, y, cr.right, y + rowHeight};
    bool sel = (s.states[static_cast<size_t>(i)] & LVIS_SELECTED) != 0;
    if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int x = 0;
    size_t columns = std::max<size_t>(s.column_widths.size(), 1);
    for (size_t c = 0; c < columns; ++c) {
      int width = c < s.column_widths.size() ? s.column_widths[c] : cr.right;
      if (width <= 0) continue;
      std::u16string t = AskText(hwnd, i, static_cast<int>(c));
      RECT cell{x + 4, y, x + width, y + rowHeight};
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cell,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      x += width;
    }
  }
  if (old) SelectObject(dc, old);
}

// The rows that fit whole in the client area (at least one).
int VisibleRows(HWND hwnd, const Window& w) {
  return std::max<int>(ClientRect(w).bottom / RowHeight(hwnd, w), 1);
}

// Keeps the top row within the rows (no empty space below the last row while rows are hidden)
// and the vertical scroll bar in step: shown while the rows do not all fit, its thumb the rows
// in view. Showing or hiding the bar resizes the client area (WM_SIZE to the list and its
// subclass), which may change the rows that fit: the bar is set again until it holds.
void UpdateListScroll(HWND hwnd, Window& w, ListViewState& s) {
  for (int pass = 0; pass < 2; ++pass) {
    const int rows = VisibleRows(hwnd, w);
    s.top = std::clamp(s.top, 0, std::max(s.count - rows, 0));
    if (w.style & LVS_NOSCROLL) return;
    const bool before = (w.style & WS_VSCROLL) != 0;
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(s.count - 1, 0),
                  static_cast<UINT>(rows), s.top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    if (((w.style & WS_VSCROLL) != 0) == before) return;
  }
}

// Moves the first row in view to `top` (clamped) and draws the rows again.
void ScrollListTo(HWND hwnd, Window& w, ListViewState& s, int top) {
  const int old = s.top;
  s.top = top;
  UpdateListScroll(hwnd, w, s);
  if (s.top != old) InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ListViewState& s = ControlState<ListViewState>(hwnd);
  auto index = static_cast<int>(static_cast<INT_PTR>(wparam));
  switch (msg) {
    case LVM_SETITEMCOUNT:
      s.count = std::max(index, 0);
      s.states.resize(static_cast<size_t>(s.count), 0);
      UpdateListScroll(hwnd, *w, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETITEMCOUNT:
      return s.count;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      if (!item) return FALSE;
      SetState(hwnd, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      if (index < 0 || index >= s.count) return 0;
      return static_cast<LRESULT>(s.states[static_cast<size_t>(index)] & static_cast<UINT>(lparam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.states.begin(), s.states.end(),
                           [](UINT st) { return (st & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      UINT want = static_cast<UINT>(lparam) & (LVNI_FOCUSED | LVNI_SELECTED);
      for (int i = index + 1; i < s.count; ++i) {
        UINT st = s.states[static_cast<size_t>(i)];
        if (((want & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) ||
            ((want & LVNI_SELECTED) && !(st & LVIS_SELECTED)))
          continue;
        return i;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (!r || index < 0 || index >= s.count) return FALSE;
      RECT cr = ClientRect(*w);
      const int rowHeight = RowHeight(hwnd, *w);
      int y = (index - s.top) * rowHeight;
      *r = RECT{0, y, cr.right, y + rowHeight};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hit = reinterpret_cast<LVHITTESTINFO*>(lparam);
      if (!hit) return -1;
      RECT cr = ClientRect(*w);
      int row = hit->pt.y >= 0 ? s.top + hit->pt.y / RowHeight(hwnd, *w) : -1;
      bool inside = hit->pt.x >= 0 && hit->pt.x < cr.right && row >= 0 && row < s.count;
      hit->iItem = inside ? row : -1;
      hit->iSubItem = 0;
      hit->flags = inside ? LVHT_ONITEM : LVHT_NOWHERE;
      return hit->iItem;
    }
    case LVM_ENSUREVISIBLE: {
      if (index < 0 || index >= s.count) return FALSE;
      const int rows = VisibleRows(hwnd, *w);
      int top = s.top;
      if (index < top)
        top = index;
      else if (index >= top + rows)
        top = index - rows + 1;
      ScrollListTo(hwnd, *w, s, top);
      return TRUE;
    }
    case WM_SIZE:
    case WM_SETFONT: {
      const LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      UpdateListScroll(hwnd, *w, s);
      return r;
    }
    case WM_VSCROLL: {
      const int rows = VisibleRows(hwnd, *w);
      int top = s.top;
      switch (LOWORD(wparam)) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = s.count; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = static_cast<SHORT>(HIWORD(wparam)); break;
        default: return 0;
      }
      ScrollListTo(hwnd, *w, s, top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Three rows a notch, as the system's default wheel setting.
      const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      ScrollListTo(hwnd, *w, s, s.top - 3 * notches);
      return 0;
    }
    case LVM_REDRAWITEMS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lparam);
      int at = std::clamp(index, 0, static_cast<int>(s.column_widths.size()));
      s.column_widths.insert(s.column_widths.begin() + at, col ? col->cx : 0);
      return at;
    }
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(s.column_widths.size())) return FALSE;
      s.column_widths[static_cast<size_t>(index)] = static_cast<int>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<int>(s.column_widths.size())) return 0;
      return s.column_widths[static_cast<size_t>(index)];
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.ex_style;
      DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
      s.ex_style = (s.ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.ex_style;
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      if (!item || !item->pszText || item->cchTextMax <= 0 || index < 0 || index >= s.count)
        return 0;
      std::u16string t = AskText(hwnd, index, item->iSubItem);
      int n = std::min<int>(static_cast<int>(t.size()), item->cchTextMax - 1);
      std::copy_n(t.begin(), n, item->pszText);
      item->pszText[n] = 0;
      return n;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click selects as the first did (two selects of one row in
      // a row arrive as a double click).
      msg = WM_LBUTTONDOWN;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      LVHITTESTINFO hit{{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, 0, -1, 0};
      SendMessageW(hwnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.iItem < 0) {
        if (msg == WM_LBUTTONDOWN) SetState(hwnd, -1, 0, LVIS_SELECTED);
        return 0;
      }
      // Ctrl+click in a list that allows several selected rows toggles the row's selection.
      if (msg == WM_LBUTTONDOWN && (wparam & MK_CONTROL) && !(w->style & LVS_SINGLESEL)) {
        const UINT selected = s.states[static_cast<size_t>(hit.iItem)] & LVIS_SELECTED;
        SetState(hwnd, hit.iItem, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED,
                 LVIS_SELECTED | LVIS_FOCUSED);
        return 0;
      }
      if (!(s.states[static_cast<size_t>(hit.iItem)] & LVIS_SELECTED)) {
        for (int i = 0; i < s.count; ++i)
          if (i != hit.iItem) SetState(hwnd, i, 0, LVIS_SELECTED);
      } else if (msg == WM_LBUTTONDOWN) {
          s.reduce_on_up = hit.iItem;
      }
      SetState(hwnd, hit.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return 0;
    }
    case WM_LBUTTONUP: {
      const int row = s.reduce_on_up;
      s.reduce_on_up = -1;
      if (row >= 0 && row < s.count)
        for (int i = 0; i < s.count; ++i)
          if (i != row) SetState(hwnd, i, 0, LVIS_SELECTED);
      return 0;
    }
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam) PaintListView(hwnd, *w, s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintListView(hwnd, *w, s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// ---- Tooltips ---------------------------------------------------------------------------------

namespace {
struct ToolTipState {
  bool active = true;
  std::vector<sw::ToolTipTool> tools;
};
}  // namespace

LRESULT CALLBACK ToolTipProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!Find(hwnd)) return 0;
  ToolTipState& s = ControlState<ToolTipState>(hwnd);
  auto* info = reinterpret_cast<TTTOOLINFOW*>(lparam);
  auto find = [&](const TTTOOLINFOW* ti) {
    return std::find_if(s.tools.begin(), s.tools.end(), [&](const sw::ToolTipTool& t) {
      return t.hwnd == ti->hwnd && t.id == ti->uId;
    });
  };
  switch (msg) {
    case TTM_ACTIVATE:
      s.active = wparam != 0;
      if (!s.active) ShowWindow(hwnd, SW_HIDE);
      return 0;
    case TTM_ADDTOOLW: {
      if (!info) return FALSE;
      std::u16string text =
          info->lpszText && !IS_INTRESOURCE(info->lpszText) ? info->lpszText : u"";
      auto it = find(info);
      if (it != s.tools.end()) s.tools.erase(it);
      s.tools.push_back(sw::ToolTipTool{info->hwnd, info->uId, info->rect, text});
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (info) {
        auto it = find(info);
        if (it != s.tools.end()) s.tools.erase(it);
      }
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (info) {
        auto it = find(info);
        if (it != s.tools.end())
          it->text = info->lpszText && !IS_INTRESOURCE(info->lpszText) ? info->lpszText : u"";
      }
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s.tools.size());
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace sw::impl

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) { return icc ? TRUE : FALSE; }

namespace sw {

std::vector<ToolTipTool> ToolTipTools(HWND tooltip) {
  if (!impl::Find(tooltip)) return {};
  return impl::ControlState<impl::ToolTipState>(tooltip).tools;
}

bool ToolTipActive(HWND tooltip) {
  return impl::Find(tooltip) && impl::ControlState<impl::ToolTipState>(tooltip).active;
}

}  // namespace sw
