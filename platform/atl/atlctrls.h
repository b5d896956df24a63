// atlctrls.h — WTL's thin wrappers of the built-in controls the module uses.
#pragma once
#include "platform/atl/atlwin.h"

namespace WTL {

template <class TBase>
class CButtonT : public TBase {
 public:
  CButtonT(HWND hwnd = nullptr) : TBase(hwnd) {}  // NOLINT
  static LPCWSTR GetWndClassName() { return u"Button"; }
  int GetCheck() const { return static_cast<int>(this->SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { this->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(this->SendMessage(BM_GETSTATE)); }
  void SetState(BOOL pushed) { this->SendMessage(BM_SETSTATE, pushed); }
  UINT GetButtonStyle() const { return this->GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) {
    this->SendMessage(BM_SETSTYLE, style, redraw);
  }
  HBITMAP GetBitmap() const {
    return reinterpret_cast<HBITMAP>(this->SendMessage(BM_GETIMAGE, IMAGE_BITMAP));
  }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(
        this->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  void Click() { this->SendMessage(BM_CLICK); }
};
using CButton = CButtonT<ATL::CWindow>;

template <class TBase>
class CComboBoxT : public TBase {
 public:
  CComboBoxT(HWND hwnd = nullptr) : TBase(hwnd) {}  // NOLINT
  int AddString(LPCWSTR s) {
    return static_cast<int>(this->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)));
  }
  int GetCount() const { return static_cast<int>(this->SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(this->SendMessage(CB_GETCURSEL)); }
  int SetCurSel(int i) {
    return static_cast<int>(this->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i)));
  }
  void ResetContent() { this->SendMessage(CB_RESETCONTENT); }
  DWORD_PTR GetItemData(int i) const {
    return static_cast<DWORD_PTR>(this->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)));
  }
  int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(
        this->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d)));
  }
  int GetDroppedWidth() const { return static_cast<int>(this->SendMessage(CB_GETDROPPEDWIDTH)); }
  int SetDroppedWidth(UINT w) { return static_cast<int>(this->SendMessage(CB_SETDROPPEDWIDTH, w)); }
};
using CComboBox = CComboBoxT<ATL::CWindow>;

template <class TBase>
class CEditT : public TBase {
 public:
  CEditT(HWND hwnd = nullptr) : TBase(hwnd) {}  // NOLINT
  void SetSel(int start, int end) { this->SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void ReplaceSel(LPCWSTR text, BOOL can_undo = FALSE) {
    this->SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
  }
  void LimitText(int n) { this->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(n)); }
};
using CEdit = CEditT<ATL::CWindow>;

}  // namespace WTL
