// white_dlg.h — Qor::WhiteDlg<T>: the white look of a dialog and the colouring of its controls,
// a mix-in chained into the dialog's message map (CHAIN_MSG_MAP(Qor::WhiteDlg<T>)).
//
//   WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORSTATIC: transparent text
//     background; the answer is the DC brush (GetStockObject(DC_BRUSH)) in white, or in 0xF0F0F0
//     for the controls with ids 1 and 2 (OK and Cancel), which stand on the footer band.
//   WM_CTLCOLORDLG: a pattern brush over a bitmap one pixel wide and as high as the client area,
//     made on the first request and kept: white, and when the dialog has an OK button (else a
//     Cancel button) a footer band in 0xF0F0F0 from as far above that button as the client bottom
//     lies below it down to the bottom, whose top row is a line in 0xDFDFDF. The DC brush colour
//     is set to white.
// User-interface thread only.
#pragma once
#include "platform/atl/atlwin.h"
#include "platform/win/gdi/wingdi.h"

namespace Qor {

inline constexpr COLORREF kWhiteDlgBackground = 0xFFFFFF;
inline constexpr COLORREF kWhiteDlgFooter = 0xF0F0F0;
inline constexpr COLORREF kWhiteDlgFooterLine = 0xDFDFDF;

// The first row of the footer band of `dialog` (client coordinates), or -1 when the dialog has
// neither an OK (1) nor a Cancel (2) button.
int WhiteDlgFooterTop(HWND dialog);
// The dialog's background pattern brush and its bitmap (both owned by the caller).
HBRUSH MakeWhiteDlgBrush(HWND dialog, HBITMAP* bitmap);
// The answer to WM_CTLCOLOREDIT/LISTBOX/BTN/STATIC for `control` drawing into `dc`.
HBRUSH WhiteDlgControlColour(HDC dc, HWND control);

template <class T>
class WhiteDlg {
 public:
  WhiteDlg() = default;
  WhiteDlg(const WhiteDlg&) = delete;
  WhiteDlg& operator=(const WhiteDlg&) = delete;
  ~WhiteDlg() {
    if (brush_) ::DeleteObject(brush_);
    if (bitmap_) ::DeleteObject(bitmap_);
  }

  BEGIN_MIXIN_MSG_MAP(WhiteDlg)
  MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnControlColour)
  MESSAGE_HANDLER(WM_CTLCOLORLISTBOX, OnControlColour)
  MESSAGE_HANDLER(WM_CTLCOLORBTN, OnControlColour)
  MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnControlColour)
  MESSAGE_HANDLER(WM_CTLCOLORDLG, OnDialogColour)
  END_MSG_MAP()

  LRESULT OnControlColour(UINT, WPARAM wparam, LPARAM lparam, BOOL&) {
    return reinterpret_cast<LRESULT>(
        WhiteDlgControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
  }
  LRESULT OnDialogColour(UINT, WPARAM wparam, LPARAM, BOOL&) {
    if (!brush_) brush_ = MakeWhiteDlgBrush(static_cast<T*>(this)->m_hWnd, &bitmap_);
    ::SetDCBrushColor(reinterpret_cast<HDC>(wparam), kWhiteDlgBackground);
    return reinterpret_cast<LRESULT>(brush_);
  }
  HBRUSH DialogBrush() const { return brush_; }

 private:
  HBRUSH brush_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

}  // namespace Qor
