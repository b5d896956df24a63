// checklist.h — OWL's TCheckList: an owner-drawn list box whose items (TCheckListItem) carry a
// check box. A click in an item's box, or the space bar on the selected item, toggles it; the
// parent gets the list box's selection-change notification (1) for clicks as for any list box.
// The list owns the items it holds (DetachItem hands one back).
#pragma once
#include <string>
#include <vector>

#include "platform/owl/controls.h"

namespace owl {

class TCheckListItem {
 public:
  explicit TCheckListItem(LPCWSTR text = u"", uint state = BST_UNCHECKED, bool enabled = true)
      : text_(text ? text : u""), state_(state), enabled_(enabled) {}
  void Check() { state_ = BST_CHECKED; }
  void Uncheck() { state_ = BST_UNCHECKED; }
  void Toggle() { state_ = state_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; }
  bool IsChecked() const { return state_ == BST_CHECKED; }
  uint GetState() const { return state_; }
  void SetText(LPCWSTR text) { text_ = text ? text : u""; }
  const std::u16string& GetText() const { return text_; }
  bool IsEnabled() const { return enabled_; }
  void Enable(bool enable = true) { enabled_ = enable; }

 private:
  std::u16string text_;
  uint state_;
  bool enabled_;
};

class TCheckList : public TControl {
 public:
  TCheckList(TWindow* parent, int id, int x, int y, int w, int h, TModule* module = nullptr);
  TCheckList(TWindow* parent, int resource_id, TModule* module = nullptr);
  ~TCheckList() override;
  LPCWSTR GetClassName() override { return u"ListBox"; }
  void SetupWindow() override;

  // Appends an item (the list owns it); returns its index, -1 on failure.
  int AddItem(TCheckListItem* item);
  // Removes an item and gives it back to the caller; nullptr for a bad index.
  TCheckListItem* DetachItem(int index);
  TCheckListItem* GetItem(int index) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  void ClearList();
  int GetSelIndex() const;
  int SetSelIndex(int index);
  void SetItemHeight(int height);
  // Redraws after item states changed.
  void Update() { Invalidate(false); }

  // Owner drawing of one item (the parent passes WM_DRAWITEM on).
  virtual void DrawItem(DRAWITEMSTRUCT& dis);
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  std::vector<TCheckListItem*> items_;
  int item_height_ = 16;
};

class TUpDown : public TControl {
 public:
  TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy = nullptr,
          TModule* module = nullptr);
  TUpDown(TWindow* parent, int resource_id, TWindow* buddy = nullptr, TModule* module = nullptr);
  LPCWSTR GetClassName() override;
  void SetupWindow() override;
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int pos);
  int GetPos() const;
  void SetBuddy(HWND buddy);
  HWND GetBuddy() const;

 private:
  TWindow* buddy_;
  int lower_ = 0, upper_ = 100, pos_ = 0;
  bool range_set_ = false;
};

}  // namespace owl
