// controls.h — OWL's control classes over the built-in controls. Each is made either as a new
// child window (parent, id, text, x, y, w, h) created with its parent, or bound to a control of
// a dialog template (parent, resource id) when the dialog is set up.
#pragma once
#include <memory>
#include <string>

#include "platform/owl/validator.h"
#include "platform/owl/window.h"

namespace owl {

// Wraps the system's built-in controls as window objects. A class supplies its window class name
// through GetClassName and its style bits through Attr.Style, and its methods become control
// messages or scroll-bar calls on HWindow, so they need the window to exist first. Constructors
// that take a position run base class first, and a derived class then adds to or replaces the
// style bits its base left. The inline resource-id constructors leave the style alone, since the
// template describes the control. Check state, list contents and scroll position live in the
// control, not in the object.
class TControl : public TWindow {
 public:
  TControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h,
           TModule* module = nullptr);
  TControl(TWindow* parent, int resource_id, TModule* module = nullptr);
  LPCWSTR GetClassName() override = 0;
  bool Create() override;
};

class TStatic : public TControl {
 public:
  TStatic(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h,
          TModule* module = nullptr)
      : TControl(parent, id, title, x, y, w, h, module) {
    // SS_LEFT is 0, so no bit changes. TEdit derives from this class, and a nonzero static style
    // here would reach it too: SS_CENTER has the same value as ES_CENTER, for instance.
    Attr.Style |= SS_LEFT;
  }
  TStatic(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TControl(parent, resource_id, module) {}
  LPCWSTR GetClassName() override { return u"Static"; }
  void SetText(LPCWSTR text) { SetWindowText(text); }
  std::u16string GetText() const { return GetWindowText(); }
  int GetText(LPWSTR buffer, int max_count) const { return GetWindowText(buffer, max_count); }
};

class TEdit : public TStatic {
 public:
  TEdit(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, uint text_limit = 0,
        TModule* module = nullptr);
  TEdit(TWindow* parent, int resource_id, uint text_limit = 0, TModule* module = nullptr);
  LPCWSTR GetClassName() override { return u"Edit"; }
  void SetupWindow() override;
  // The EM_SETSEL conventions apply: (0, -1) selects the whole text, and a start of -1 removes the
  // selection.
  void SetSelection(int start, int end) { SendMessage(EM_SETSEL, start, end); }
  void GetSelection(int& start, int& end) const;
  void SetTextLimit(uint limit);
  void LimitText(uint limit) { SetTextLimit(limit); }
  // The validator belongs to the edit from then on.
  void SetValidator(TValidator* validator) { validator_.reset(validator); }
  // Borrowed: null without a validator, and dangling once SetValidator replaces it or the edit is
  // destroyed.
  TValidator* GetValidator() const { return validator_.get(); }
  // With a validator: whether the text passes; reporting the error (a message box) when asked.
  bool IsValid(bool report_error = false);
  // Asks with reporting on, so closing through TDialog::CmOk can show the error, while CmCancel
  // destroys the dialog without asking.
  bool CanClose() override { return IsValid(true); }

 private:
  uint text_limit_;
  // Must come from new. SetValidator deletes the previous one, and SetValidator(nullptr) removes
  // validation.
  std::unique_ptr<TValidator> validator_;
};

class TButton : public TControl {
 public:
  TButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
          bool is_default = false, TModule* module = nullptr)
      : TControl(parent, id, text, x, y, w, h, module) {
    // The button kind is a number in the low bits (BS_TYPEMASK), not a set of flags, which is why
    // the derived classes clear it before setting their own.
    Attr.Style |= (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
  }
  TButton(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TControl(parent, resource_id, module) {}
  LPCWSTR GetClassName() override { return u"Button"; }
};

class TCheckBox : public TButton {
 public:
  TCheckBox(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h,
            TModule* module = nullptr)
      : TButton(parent, id, title, x, y, w, h, false, module) {
    Attr.Style = (Attr.Style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
  }
  TCheckBox(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TButton(parent, resource_id, module) {}
  void Check() { SetCheck(BST_CHECKED); }
  void Uncheck() { SetCheck(BST_UNCHECKED); }
  // An indeterminate box becomes checked, because the test is for BST_CHECKED alone.
  void Toggle() { SetCheck(GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); }
  uint GetCheck() const { return static_cast<uint>(SendMessageW(HWindow, BM_GETCHECK, 0, 0)); }
  void SetCheck(uint state) { SendMessage(BM_SETCHECK, state); }
  bool IsChecked() const { return GetCheck() == BST_CHECKED; }
};

class TRadioButton : public TCheckBox {
 public:
  TRadioButton(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h,
               TModule* module = nullptr)
      : TCheckBox(parent, id, title, x, y, w, h, module) {
    // The mask matters here: TCheckBox has already stored BS_AUTOCHECKBOX (3), and OR-ing
    // BS_AUTORADIOBUTTON (9) onto it would give 11, which is BS_OWNERDRAW.
    Attr.Style = (Attr.Style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON;
  }
  TRadioButton(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TCheckBox(parent, resource_id, module) {}
};

// Uses the Button window class but derives from TControl, so it gets neither TButton's tab stop
// nor its push-button kind.
class TGroupBox : public TControl {
 public:
  TGroupBox(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
            TModule* module = nullptr)
      : TControl(parent, id, text, x, y, w, h, module) {
    Attr.Style |= BS_GROUPBOX;
  }
  TGroupBox(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TControl(parent, resource_id, module) {}
  LPCWSTR GetClassName() override { return u"Button"; }
};

class TComboBox : public TControl {
 public:
  TComboBox(TWindow* parent, int id, int x, int y, int w, int h, DWORD style = CBS_DROPDOWNLIST,
            uint text_limit = 0, TModule* module = nullptr)
      : TControl(parent, id, nullptr, x, y, w, h, module) {
    Attr.Style |= style | WS_VSCROLL | WS_TABSTOP;
    (void)text_limit;
  }
  TComboBox(TWindow* parent, int resource_id, uint text_limit = 0, TModule* module = nullptr)
      : TControl(parent, resource_id, module) {
    (void)text_limit;
  }
  LPCWSTR GetClassName() override { return u"ComboBox"; }
  int AddString(LPCWSTR s) { return static_cast<int>(Send(CB_ADDSTRING, 0, s)); }
  // An index of -1 appends. Unlike AddString, this does not sort the list even when the combo has
  // CBS_SORT.
  int InsertString(LPCWSTR s, int index) {
    return static_cast<int>(Send(CB_INSERTSTRING, static_cast<WPARAM>(index), s));
  }
  // Returns the number of items left, or CB_ERR (-1) for a bad index. Items after the deleted one
  // move down by one.
  int DeleteString(int index) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, static_cast<WPARAM>(index)));
  }
  void ClearList() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessageW(HWindow, CB_GETCOUNT, 0, 0)); }
  int GetSelIndex() const { return static_cast<int>(SendMessageW(HWindow, CB_GETCURSEL, 0, 0)); }
  // Passing -1 clears the selection, and the call then returns CB_ERR although it worked. The
  // parent gets no CBN_SELCHANGE for a selection made this way.
  int SetSelIndex(int index) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
  }
  // Matches items that begin with s, starting after search_index and wrapping round; -1 searches
  // from the top.
  int SetSelString(LPCWSTR s, int search_index = -1) {
    return static_cast<int>(Send(CB_SELECTSTRING, static_cast<WPARAM>(search_index), s));
  }
  std::u16string GetString(int index) const;
  int GetString(LPWSTR buffer, int index) const;
  std::u16string GetSelString() const { return GetString(GetSelIndex()); }
  // CB_ERR is -1, so a stored value of -1 cannot be told from a bad index.
  LPARAM GetItemData(int index) const {
    return SendMessageW(HWindow, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  }
  int SetItemData(int index, LPARAM data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), data));
  }
  void SetTextLimit(uint limit) { SendMessage(CB_LIMITTEXT, limit); }

 private:
  // The message is sent, not posted, so the string has to live just until the call returns.
  LRESULT Send(UINT msg, WPARAM w, LPCWSTR s) {
    return SendMessage(msg, w, reinterpret_cast<LPARAM>(s));
  }
};

class TScrollBar : public TControl {
 public:
  TScrollBar(TWindow* parent, int id, int x, int y, int w, int h, bool horizontal,
             TModule* module = nullptr);
  TScrollBar(TWindow* parent, int resource_id, TModule* module = nullptr)
      : TControl(parent, resource_id, module) {}
  LPCWSTR GetClassName() override { return u"ScrollBar"; }
  void SetRange(int min, int max, bool redraw = true) {
    ::SetScrollRange(HWindow, SB_CTL, min, max, redraw);
  }
  void GetRange(int& min, int& max) const { ::GetScrollRange(HWindow, SB_CTL, &min, &max); }
  int GetPosition() const { return ::GetScrollPos(HWindow, SB_CTL); }
  // The position is clamped to the current range, so set the range first.
  void SetPosition(int pos, bool redraw = true) { ::SetScrollPos(HWindow, SB_CTL, pos, redraw); }
  // The caller fills in cbSize and fMask. The :: is needed because this member hides the Win32
  // function of the same name.
  void SetScrollInfo(SCROLLINFO* info, bool redraw = true) {
    ::SetScrollInfo(HWindow, SB_CTL, info, redraw);
  }
  void GetScrollInfo(SCROLLINFO* info) const { ::GetScrollInfo(HWindow, SB_CTL, info); }
  int LineMagnitude = 1;
  int PageMagnitude = 10;
};

}  // namespace owl
