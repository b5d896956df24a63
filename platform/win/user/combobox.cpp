// combobox.cpp — the COMBOBOX control (drop-down list; sorted or not; item data). Programmatic
// selection (CB_SETCURSEL, CB_SELECTSTRING) sends no notification; a user's choice sends
// CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP and CBN_SELCHANGE, and arrow keys send CBN_SELCHANGE.
//
// Once its selection field has a height (CB_SETITEMHEIGHT -1, as a dialog gives it), a closed
// drop-down list occupies its field alone, as in Windows: the height it is given (a template's,
// SetWindowPos's) is that of field and open list together, and its window is the field. A click
// on the field opens the list: the window then reaches down over the list and holds the mouse
// capture, so the open list takes the next click (an item chooses it, anywhere else closes the
// list without a choice), and closing gives the field back its own height.
#include <algorithm>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/control_paint.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/item_list.h"
#include "platform/win/user/ui_test.h"

namespace sw::impl {
namespace {

struct ComboState {
  ItemList list;
  bool dropped = false;
  int dropped_width = 0;
  int edit_height = 18;
  bool field_set = false;  // CB_SETITEMHEIGHT(-1) gave the selection field its height
  int list_height = 0;     // the open list's height below the field (field_set only)
  int limit = 0;
};

// A combo box whose field height was set, or whose list is open, shows the field at its top
// (edit height plus the sunken edge) and the open list below it, down to the window's bottom.
int FieldHeight(const ComboState& s) {
  return s.dropped || s.field_set ? s.edit_height + 2 * GetSystemMetrics(SM_CYEDGE) : 0;
}

void PaintDroppedList(HWND hwnd, HDC dc, const ComboState& s, int field) {
  RECT c;
  GetClientRect(hwnd, &c);
  RECT list{c.left, c.top + field, c.right, c.bottom};
  if (list.bottom <= list.top) return;
  FillRect(dc, &list, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &list, GetSysColorBrush(COLOR_WINDOWFRAME));
  SetBkMode(dc, TRANSPARENT);
  const Window& w = Get(hwnd);
  HGDIOBJ old = w.font ? SelectObject(dc, w.font) : nullptr;
  const int h = std::max(1, s.list.item_height);
  for (size_t i = 0; i < s.list.items.size(); ++i) {
    RECT ir{list.left + 1, list.top + 1 + static_cast<int>(i) * h, list.right - 1,
            list.top + 1 + static_cast<int>(i + 1) * h};
    if (ir.top >= list.bottom - 1) break;
    ir.bottom = std::min<LONG>(ir.bottom, list.bottom - 1);
    const bool sel = static_cast<int>(i) == s.list.sel;
    if (sel) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT tr{ir.left + 2, ir.top, ir.right, ir.bottom};
    DrawTextW(dc, s.list.items[i].text.c_str(), static_cast<int>(s.list.items[i].text.size()),
              &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (old) SelectObject(dc, old);
}

bool Sorted(const Window& w) { return (w.style & CBS_SORT) != 0; }

void SyncText(HWND hwnd) {
  Window& w = Get(hwnd);
  ComboState& s = ControlState<ComboState>(hwnd);
  w.text = s.list.Valid(s.list.sel) ? s.list.items[static_cast<size_t>(s.list.sel)].text : u"";
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CopyText(const ListItem& it, LPARAM buffer) {
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (!out) return CB_ERR;
  std::copy(it.text.begin(), it.text.end(), out);
  out[it.text.size()] = 0;
  return static_cast<LRESULT>(it.text.size());
}

// Gives the window the height of its state: the field while closed, field and list while open.
// What the closing list uncovers is painted again, the parent and the controls beneath the list
// alike, as when a drop-down list closes in Windows.
void FitToState(HWND hwnd, const ComboState& s) {
  RECT before;
  GetWindowRect(hwnd, &before);
  SetWindowPos(hwnd, nullptr, 0, 0, before.right - before.left, FieldHeight(s) + s.list_height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT after;
  GetWindowRect(hwnd, &after);
  HWND parent = GetParent(hwnd);
  if (after.bottom >= before.bottom || parent == nullptr) return;
  RECT freed{before.left, after.bottom, before.right, before.bottom};
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&freed), 2);
  RedrawWindow(parent, &freed, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ShowList(HWND hwnd, bool show) {
  ComboState& s = ControlState<ComboState>(hwnd);
  if (show == s.dropped) return;
  s.dropped = show;
  if (s.field_set) {
    FitToState(hwnd, s);
    if (show)
      SetCapture(hwnd);
    else if (GetCapture() == hwnd)
      ReleaseCapture();
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, show ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// Ends the open list with item `index` chosen (CBN_SELENDOK), or none for an index that is no
// item (CBN_SELENDCANCEL); closes it; CBN_SELCHANGE when the selection changed.
void FinishChoice(HWND hwnd, int index) {
  ComboState& s = ControlState<ComboState>(hwnd);
  const bool valid = s.list.Valid(index);
  const bool changed = valid && index != s.list.sel;
  if (valid) {
    s.list.sel = index;
    SyncText(hwnd);
  }
  Notify(hwnd, valid ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(hwnd)) return;
  ShowList(hwnd, false);
  if (changed && IsWindow(hwnd)) Notify(hwnd, CBN_SELCHANGE);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ComboState& s = ControlState<ComboState>(hwnd);
  auto index = static_cast<int>(static_cast<INT_PTR>(wparam));
  switch (msg) {
    case CB_ADDSTRING:
      return s.list.Add(Text(reinterpret_cast<LPCWSTR>(lparam)), Sorted(*w), 0);
    case CB_INSERTSTRING: {
      int r = s.list.Insert(index, Text(reinterpret_cast<LPCWSTR>(lparam)), 0);
      return r < 0 ? CB_ERR : r;
    }
    case CB_DELETESTRING: {
      int r = s.list.Delete(index);
      if (r >= 0) SyncText(hwnd);
      return r < 0 ? CB_ERR : r;
    }
    case CB_RESETCONTENT:
      s.list.items.clear();
      s.list.sel = -1;
      SyncText(hwnd);
      return CB_OKAY;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(s.list.items.size());
    case CB_GETCURSEL:
      return s.list.sel;
    case CB_SETCURSEL:
      s.list.sel = s.list.Valid(index) ? index : -1;
      SyncText(hwnd);
      return s.list.sel == -1 ? CB_ERR : s.list.sel;
    case CB_GETLBTEXT:
      if (!s.list.Valid(index)) return CB_ERR;
      return CopyText(s.list.items[static_cast<size_t>(index)], lparam);
    case CB_GETLBTEXTLEN:
      if (!s.list.Valid(index)) return CB_ERR;
      return static_cast<LRESULT>(s.list.items[static_cast<size_t>(index)].text.size());
    case CB_GETITEMDATA:
      if (!s.list.Valid(index)) return CB_ERR;
      return s.list.items[static_cast<size_t>(index)].data;
    case CB_SETITEMDATA:
      if (!s.list.Valid(index)) return CB_ERR;
      s.list.items[static_cast<size_t>(index)].data = lparam;
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return s.list.Find(index, Text(reinterpret_cast<LPCWSTR>(lparam)), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int found = s.list.Find(index, Text(reinterpret_cast<LPCWSTR>(lparam)), false);
      if (found < 0) return CB_ERR;  // the selection stays as it was
      s.list.sel = found;
      SyncText(hwnd);
      return found;
    }
    case CB_SETITEMHEIGHT:
      if (static_cast<int>(lparam) <= 0 || static_cast<int>(lparam) > 255) return CB_ERR;
      if (index == -1) {
        s.edit_height = static_cast<int>(lparam);
        if (!s.field_set && (w->style & CBS_DROPDOWNLIST) >= CBS_DROPDOWN) {
          // The height the window had is field and list together.
          RECT r;
          GetWindowRect(hwnd, &r);
          s.field_set = true;
          s.list_height = std::max(0, static_cast<int>(r.bottom - r.top) - FieldHeight(s));
        }
        s.field_set = true;
        FitToState(hwnd, s);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else
        s.list.item_height = static_cast<int>(lparam);
      return CB_OKAY;
    case CB_GETITEMHEIGHT:
      return index == -1 ? s.edit_height : s.list.item_height;
    case CB_LIMITTEXT:
      s.limit = static_cast<int>(wparam);
      return TRUE;
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd, &r);
      return std::max<LRESULT>(s.dropped_width, r.right - r.left);
    }
    case CB_SETDROPPEDWIDTH:
      s.dropped_width = index;
      return SendMessageW(hwnd, CB_GETDROPPEDWIDTH, 0, 0);
    case CB_SHOWDROPDOWN:
      ShowList(hwnd, wparam != 0);
      return TRUE;
    case WM_WINDOWPOSCHANGING: {
      // A height given to a combo with a field is that of field and open list together.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      if (s.field_set && pos != nullptr && !(pos->flags & SWP_NOSIZE)) {
        s.list_height = std::max(0, pos->cy - FieldHeight(s));
        pos->cy = FieldHeight(s) + (s.dropped ? s.list_height : 0);
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    case CB_GETDROPPEDSTATE:
      return s.dropped ? TRUE : FALSE;
    case WM_SETTEXT: {
      // A drop-down list shows only its items: the text must name one.
      int found = s.list.Find(-1, Text(reinterpret_cast<LPCWSTR>(lparam)), true);
      if (found < 0) return CB_ERR;
      s.list.sel = found;
      SyncText(hwnd);
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
      int n = static_cast<int>(s.list.items.size());
      if (n == 0) return 0;
      int next = s.list.sel;
      if (wparam == VK_DOWN)
        next = std::min(s.list.sel + 1, n - 1);
      else if (wparam == VK_UP)
        next = std::max(s.list.sel - 1, 0);
      else if (wparam == VK_HOME)
        next = 0;
      else if (wparam == VK_END)
        next = n - 1;
      else
        return 0;
      if (next != s.list.sel) {
        s.list.sel = next;
        SyncText(hwnd);
        Notify(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!s.field_set || !IsWindow(hwnd)) return 0;
      if (!s.dropped) {
        ShowList(hwnd, true);
        return 0;
      }
      // The open list: an item is chosen; the field or anywhere outside closes it unchosen.
      const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
      RECT c;
      GetClientRect(hwnd, &c);
      const int top = FieldHeight(s) + 1, h = std::max(1, s.list.item_height);
      const int item =
          x >= c.left && x < c.right && y >= top && y < c.bottom - 1 ? (y - top) / h : -1;
      FinishChoice(hwnd, s.list.Valid(item) ? item : -1);
      return 0;
    }
    case WM_PRINTCLIENT:  // WM_PRINT with PRF_CLIENT: the same look into the given DC
      if (wparam) {
        PaintComboBox(hwnd, reinterpret_cast<HDC>(wparam), FieldHeight(s));
        if (s.dropped) PaintDroppedList(hwnd, reinterpret_cast<HDC>(wparam), s, FieldHeight(s));
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) {
        PaintComboBox(hwnd, dc, FieldHeight(s));
        if (s.dropped) PaintDroppedList(hwnd, dc, s, FieldHeight(s));
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFOCUS:
      Notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (s.dropped) SendMessageW(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      Notify(hwnd, CBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The user opens the list and clicks an item (see ui::Select).
void UserSelectComboItem(HWND hwnd, int index) {
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd)) return;
  ShowList(hwnd, true);
  if (!IsWindow(hwnd)) return;
  FinishChoice(hwnd, index);
}

}  // namespace sw::impl
