// checklist.cpp — TCheckList and TUpDown.
#include "platform/owl/checklist.h"

#include "platform/owl/dc.h"
#include "platform/win/user/commctrl.h"

namespace owl {

namespace {
// Keeps a vector of item objects in step with a Win32 list box, and wraps the up-down control. An
// item's index is the same in the vector and in the list box, so adding, removing and clearing
// must go through these methods. Before the window exists, changes are only stored, and
// SetupWindow sends them on. Painting and toggling look the item up by index and use its state,
// with the box side below shared by the drawing and the click test. The up-down control likewise
// stores range and position until it has a window.
constexpr int kBox = 13;
}  // namespace

TCheckList::TCheckList(TWindow* parent, int id, int x, int y, int w, int h, TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style |= LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
  // Without strings the list box stores the pointer passed to LB_ADDSTRING as it is; with them it
  // would read the item object as text.
  Attr.Style &= ~LBS_HASSTRINGS;
}

TCheckList::TCheckList(TWindow* parent, int resource_id, TModule* module)
    : TControl(parent, resource_id, module) {}

// Frees the items still held, so an item the caller wants to keep or delete must first be taken
// out with DetachItem.
TCheckList::~TCheckList() {
  for (TCheckListItem* it : items_) delete it;
}

void TCheckList::SetupWindow() {
  TControl::SetupWindow();
  SendMessage(LB_SETITEMHEIGHT, 0, item_height_);
  for (TCheckListItem* it : items_) SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it));
}

int TCheckList::AddItem(TCheckListItem* item) {
  if (!item) return -1;
  items_.push_back(item);
  if (HWindow) SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  return static_cast<int>(items_.size()) - 1;
}

// Erasing from both sides keeps later indexes aligned: after removing 1 of three, old item 2 is 1
// in both.
TCheckListItem* TCheckList::DetachItem(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  TCheckListItem* it = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  if (HWindow) SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index));
  return it;
}

TCheckListItem* TCheckList::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

void TCheckList::ClearList() {
  for (TCheckListItem* it : items_) delete it;
  items_.clear();
  if (HWindow) SendMessage(LB_RESETCONTENT);
}

int TCheckList::GetSelIndex() const {
  return HWindow ? static_cast<int>(SendMessageW(HWindow, LB_GETCURSEL, 0, 0)) : -1;
}

// Passing -1 clears the selection, and the list box then answers LB_ERR, also -1, so that result
// alone does not mean failure.
int TCheckList::SetSelIndex(int index) {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
}

void TCheckList::SetItemHeight(int height) {
  item_height_ = height;
  if (HWindow) SendMessage(LB_SETITEMHEIGHT, 0, height);
}

void TCheckList::DrawItem(DRAWITEMSTRUCT& dis) {
  // An empty list box can ask for its focus to be drawn with item ID -1; GetItem then returns null
  // and nothing is painted.
  TCheckListItem* it = GetItem(static_cast<int>(dis.itemID));
  if (!it || !dis.hDC) return;
  RECT r = dis.rcItem;
  bool selected = (dis.itemState & ODS_SELECTED) != 0;
  FillRect(dis.hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  int mid = (r.top + r.bottom) / 2;
  // For a row from 0 to 16, mid is 8 and the box runs from 2 to 15, 13 pixels high.
  RECT box{r.left + 2, mid - kBox / 2, r.left + 2 + kBox, mid - kBox / 2 + kBox};
  UINT state = DFCS_BUTTONCHECK;
  if (it->IsChecked()) state |= DFCS_CHECKED;
  if (!it->IsEnabled()) state |= DFCS_INACTIVE;
  DrawFrameControl(dis.hDC, &box, DFC_BUTTON, state);
  RECT tr{box.right + 4, r.top, r.right, r.bottom};
  SetBkMode(dis.hDC, TRANSPARENT);
  SetTextColor(dis.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const auto& text = it->GetText();
  DrawTextW(dis.hDC, text.c_str(), static_cast<int>(text.size()), &tr,
            DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

LRESULT TCheckList::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The second press of a quick pair arrives as a double-click, so without it fast clicking would
  // lose toggles.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    LRESULT r = TControl::WindowProc(msg, wparam, lparam);  // the list box selects
    int x = GET_X_LPARAM(lparam);
    LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, lparam);
    int index = LOWORD(static_cast<std::uintptr_t>(hit));
    // A set high word means the point is outside and the low word is only the nearest item. The
    // strip that toggles is x below 17: the box with two pixels on either side.
    if (!HIWORD(static_cast<std::uintptr_t>(hit)) && x < 2 + kBox + 2) {
      TCheckListItem* it = GetItem(index);
      if (it && it->IsEnabled()) {
        it->Toggle();
        Invalidate(false);
      }
    }
    return r;
  }
  // Space is consumed even when nothing is selected or the item is disabled, so the list box never
  // treats it as a search character.
  if (msg == WM_CHAR && wparam == u' ') {
    TCheckListItem* it = GetItem(GetSelIndex());
    if (it && it->IsEnabled()) {
      it->Toggle();
      Invalidate(false);
    }
    return 0;
  }
  return TControl::WindowProc(msg, wparam, lparam);
}

// ---- TUpDown ------------------------------------------------------------------------------

TUpDown::TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy,
                 TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module), buddy_(buddy) {
  // Assigns rather than adds, which drops the tab stop and group styles set by TControl.
  Attr.Style = WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS;
}

TUpDown::TUpDown(TWindow* parent, int resource_id, TWindow* buddy, TModule* module)
    : TControl(parent, resource_id, module), buddy_(buddy) {}

LPCWSTR TUpDown::GetClassName() { return UPDOWN_CLASSW; }

void TUpDown::SetupWindow() {
  TControl::SetupWindow();
  // The buddy comes first so that the position set below can be written into it; its window must
  // already exist. The range goes before the position because the control clamps to its current
  // range.
  if (buddy_ && buddy_->HWindow) SetBuddy(buddy_->HWindow);
  if (range_set_) {
    SetRange(lower_, upper_);
    SetPos(pos_);
  }
}

void TUpDown::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  range_set_ = true;
  if (HWindow) SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void TUpDown::GetRange(int& lower, int& upper) const {
  if (!HWindow) {
    lower = lower_;
    upper = upper_;
    return;
  }
  SendMessageW(HWindow, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
               reinterpret_cast<LPARAM>(&upper));
}

// With a window the result is the previous position; without one it is the value just stored.
int TUpDown::SetPos(int pos) {
  pos_ = pos;
  return HWindow ? static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)) : pos;
}

// The user can move the control without pos_ changing, so the live value is asked for once there
// is a window.
int TUpDown::GetPos() const {
  return HWindow ? static_cast<int>(SendMessageW(HWindow, UDM_GETPOS32, 0, 0)) : pos_;
}

void TUpDown::SetBuddy(HWND buddy) { SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)); }

HWND TUpDown::GetBuddy() const {
  return reinterpret_cast<HWND>(SendMessageW(HWindow, UDM_GETBUDDY, 0, 0));
}

}  // namespace owl
