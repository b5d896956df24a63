// listbox.cpp — the LISTBOX control: single or multiple selection, sorted or not, item data,
// owner-drawn fixed-height items (WM_DRAWITEM to the parent). With LBS_NOTIFY a user's click
// sends LBN_SELCHANGE (1) and a double click LBN_DBLCLK; programmatic selection sends nothing.
#include <algorithm>

#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/item_list.h"

namespace sw::impl {
namespace {

// Runs a list box as a window procedure over per-window state: the items with their selection, and
// a caret index. Messages change that state and commonly invalidate the whole client area, so
// drawing waits for WM_PAINT, which shares its painter with WM_PRINTCLIENT. A mouse press is
// turned into an item by the control's own LB_ITEMFROMPOINT, then moves the caret and the
// selection and notifies if the style asks for it. A selection made on the user's behalf is posted
// as a real click, so it takes this same path.
struct ListBoxState {
  ItemList list;
  int caret = 0;
};

// Decides which selection record counts: the selected flag of each item when true, the single
// index list.sel when false.
bool Multi(const Window& w) { return (w.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// The message carries no buffer size, so the caller must provide room for the text plus a
// terminator. LB_GETTEXTLEN gives the length without that terminator, as does the result here.
LRESULT CopyText(const ListItem& it, LPARAM buffer) {
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (!out) return LB_ERR;
  std::copy(it.text.begin(), it.text.end(), out);
  out[it.text.size()] = 0;
  return static_cast<LRESULT>(it.text.size());
}

// The list's look into `dc` (client coordinates): plain items drawn here, owner-drawn ones by the
// parent (WM_DRAWITEM with this DC), from the top index down to the bottom of the client area.
void PaintListBox(HWND hwnd, const Window& w, const ListBoxState& s, HDC dc) {
  // An owner-drawn list without a parent has nobody to send WM_DRAWITEM to, so it falls back to
  // the plain look.
  if (!(w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || !w.parent) {
    std::vector<std::u16string> texts;
    std::vector<bool> selected;
    for (size_t i = 0; i < s.list.items.size(); ++i) {
      texts.push_back(s.list.items[i].text);
      selected.push_back(Multi(w) ? s.list.items[i].selected : static_cast<int>(i) == s.list.sel);
    }
    PaintListItems(hwnd, dc, texts, s.list.top, s.list.item_height, selected);
    return;
  }
  RECT cr;
  GetClientRect(hwnd, &cr);
  // The parent draws with the list's font selected, as for its own items.
  HGDIOBJ oldFont = w.font ? SelectObject(dc, w.font) : nullptr;
  for (int i = s.list.top; i < static_cast<int>(s.list.items.size()); ++i) {
    // Rows are placed relative to the top index: with top 3 and height 16, item 5 starts at y 32.
    int y = (i - s.list.top) * s.list.item_height;
    // Only a row that starts at or below the bottom edge ends the loop; one that is partly visible
    // is still drawn.
    if (y >= cr.bottom) break;
    const auto& it = s.list.items[static_cast<size_t>(i)];
    bool selected = Multi(w) ? it.selected : i == s.list.sel;
    DRAWITEMSTRUCT dis{
        ODT_LISTBOX,
        static_cast<UINT>(w.id),
        static_cast<UINT>(i),
        ODA_DRAWENTIRE,
        (selected ? ODS_SELECTED : 0u) | (GetFocus() == hwnd && i == s.caret ? ODS_FOCUS : 0u),
        hwnd,
        dc,
        RECT{0, y, cr.right, y + s.list.item_height},
        static_cast<ULONG_PTR>(it.data)};
    SendMessageW(w.parent, WM_DRAWITEM, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&dis));
  }
  // The DC belongs to the caller, so it gets back the font it came with.
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ListBoxState& s = ControlState<ListBoxState>(hwnd);
  auto index = static_cast<int>(static_cast<INT_PTR>(wparam));
  // Without strings, lparam is a plain value of the application and must not be read as a text
  // pointer. The two lambdas below split it accordingly: with strings it becomes the text and the
  // data starts at 0, without them the text is empty and lparam is the data.
  bool has_strings =
      !(w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (w->style & LBS_HASSTRINGS);
  auto item_text = [&](LPARAM lp) {
    return has_strings ? Text(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
  };
  auto item_data = [&](LPARAM lp) { return has_strings ? 0 : lp; };
  switch (msg) {
    case LB_ADDSTRING:
      // Items without strings all have empty text, so there is nothing to sort them by and they
      // are appended.
      return s.list.Add(item_text(lparam), (w->style & LBS_SORT) && has_strings, item_data(lparam));
    case LB_INSERTSTRING: {
      int r = s.list.Insert(index, item_text(lparam), item_data(lparam));
      if (r >= 0) InvalidateRect(hwnd, nullptr, TRUE);
      return r < 0 ? LB_ERR : r;
    }
    case LB_DELETESTRING: {
      int r = s.list.Delete(index);
      if (r >= 0) InvalidateRect(hwnd, nullptr, TRUE);
      return r < 0 ? LB_ERR : r;
    }
    case LB_RESETCONTENT:
      s.list.items.clear();
      s.list.sel = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(s.list.items.size());
    case LB_GETCURSEL:
      // Several items may be selected in multiple-selection mode, so the caret stands in for the
      // current one.
      return Multi(*w) ? s.caret : s.list.sel;
    case LB_SETCURSEL:
      if (Multi(*w)) return LB_ERR;
      // An index out of range clears the selection, while the caret keeps its last place.
      s.list.sel = s.list.Valid(index) ? index : -1;
      if (s.list.sel >= 0) s.caret = s.list.sel;
      InvalidateRect(hwnd, nullptr, TRUE);
      return s.list.sel == -1 && index != -1 ? LB_ERR : s.list.sel;
    case LB_SETSEL: {
      // The parameters swap roles here: lparam is the item and wparam the new state. Item -1
      // applies the state to the whole list.
      auto idx = static_cast<int>(lparam);
      if (!Multi(*w)) return LB_ERR;
      if (idx == -1)
        for (auto& it : s.list.items) it.selected = wparam != 0;
      else if (s.list.Valid(idx))
        s.list.items[static_cast<size_t>(idx)].selected = wparam != 0;
      else
        return LB_ERR;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL:
      if (!s.list.Valid(index)) return LB_ERR;
      return Multi(*w) ? (s.list.items[static_cast<size_t>(index)].selected ? 1 : 0)
                       : (index == s.list.sel ? 1 : 0);
    case LB_GETTEXT:
      if (!s.list.Valid(index)) return LB_ERR;
      // The buffer receives the item's data value instead of characters, so it must hold an
      // LPARAM; LB_GETTEXTLEN reports that same size.
      if (!has_strings) {
        *reinterpret_cast<LPARAM*>(lparam) = s.list.items[static_cast<size_t>(index)].data;
        return sizeof(LPARAM);
      }
      return CopyText(s.list.items[static_cast<size_t>(index)], lparam);
    case LB_GETTEXTLEN:
      if (!s.list.Valid(index)) return LB_ERR;
      return has_strings
                 ? static_cast<LRESULT>(s.list.items[static_cast<size_t>(index)].text.size())
                 : static_cast<LRESULT>(sizeof(LPARAM));
    case LB_GETITEMDATA:
      if (!s.list.Valid(index)) return LB_ERR;
      return s.list.items[static_cast<size_t>(index)].data;
    case LB_SETITEMDATA:
      if (!s.list.Valid(index)) return LB_ERR;
      s.list.items[static_cast<size_t>(index)].data = lparam;
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return s.list.Find(index, Text(reinterpret_cast<LPCWSTR>(lparam)), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int found = s.list.Find(index, Text(reinterpret_cast<LPCWSTR>(lparam)), false);
      // A miss leaves the old selection untouched.
      if (found < 0) return LB_ERR;
      s.list.sel = found;
      InvalidateRect(hwnd, nullptr, TRUE);
      return found;
    }
    case LB_SETITEMHEIGHT:
      // Zero must be refused because LB_ITEMFROMPOINT divides by the height.
      if (static_cast<int>(lparam) <= 0 || static_cast<int>(lparam) > 255) return LB_ERR;
      s.list.item_height = static_cast<int>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      return s.list.item_height;
    case LB_GETTOPINDEX:
      return s.list.top;
    case LB_SETTOPINDEX:
      if (!s.list.Valid(index)) return LB_ERR;
      s.list.top = index;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCARETINDEX:
      return s.caret;
    case LB_SETCARETINDEX:
      if (!s.list.Valid(index)) return LB_ERR;
      s.caret = index;
      return 0;
    case LB_GETITEMRECT: {
      if (!s.list.Valid(index) || !lparam) return LB_ERR;
      RECT cr;
      GetClientRect(hwnd, &cr);
      // Items scrolled off above the top index get a negative y: item 1 with top 3 and height 16
      // lies at -32.
      int y = (index - s.list.top) * s.list.item_height;
      *reinterpret_cast<RECT*>(lparam) = RECT{0, y, cr.right, y + s.list.item_height};
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lparam);
      // With top 2 and height 16, y 40 gives item 4. A negative y needs its own case, since -5 /
      // 16 rounds to 0 and would hit the top row.
      int i = s.list.top + (y >= 0 ? y / s.list.item_height : -1);
      // This must be tested before the clamp, which turns a miss into a valid index. In a list of
      // three, a computed 7 returns item 2 with the high word 1; an empty list returns 0 with the
      // high word 1.
      bool outside = !s.list.Valid(i);
      i = std::clamp(i, 0, std::max(0, static_cast<int>(s.list.items.size()) - 1));
      return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lparam);
      // A press outside the items takes the focus but changes no selection and sends no selection
      // notification.
      if (HIWORD(static_cast<std::uintptr_t>(hit))) return 0;
      int i = LOWORD(static_cast<std::uintptr_t>(hit));
      s.caret = i;
      if (Multi(*w)) {
        auto& it = s.list.items[static_cast<size_t>(i)];
        // Both the press and the double-click message come through here, so a double click toggles
        // the item twice and leaves it as it was.
        it.selected = !it.selected;
      } else {
        s.list.sel = i;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      if (w->style & LBS_NOTIFY) Notify(hwnd, msg == WM_LBUTTONDBLCLK ? LBN_DBLCLK : LBN_SELCHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      int n = static_cast<int>(s.list.items.size());
      if (n == 0 || Multi(*w)) return 0;
      // With nothing selected (-1), both Down and Up arrive at item 0. At either end the index
      // stays put, and the check below then skips the repaint and the notification.
      int next = s.list.sel;
      if (wparam == VK_DOWN)
        next = std::min(s.list.sel + 1, n - 1);
      else if (wparam == VK_UP)
        next = std::max(s.list.sel - 1, 0);
      else
        return 0;
      if (next != s.list.sel) {
        s.list.sel = s.caret = next;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (w->style & LBS_NOTIFY) Notify(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      // Nonzero reports the background as handled, so the default erase does not run.
      return 1;
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam) PaintListBox(hwnd, *w, s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintListBox(hwnd, *w, s, dc);
      // Runs even when no DC was obtained, to pair with BeginPaint.
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      if (w->style & LBS_NOTIFY) Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (w->style & LBS_NOTIFY) Notify(hwnd, LBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Selects an item the way a user would. The first LB_GETITEMRECT only checks that the index
// exists; the second is needed because making the item the top one moves its rectangle.
void UserSelectListItem(HWND hwnd, int index) {
  RECT r{};
  if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    return;
  SendMessageW(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  // The item now starts at y 0, so the click lands at (1, 1). Being posted, it takes effect only
  // when the message queue is processed, not before this function returns.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(static_cast<WORD>(r.left + 1), static_cast<WORD>(r.top + 1)));
  PostMessageW(hwnd, WM_LBUTTONUP, 0,
               MAKELPARAM(static_cast<WORD>(r.left + 1), static_cast<WORD>(r.top + 1)));
}

}  // namespace sw::impl
