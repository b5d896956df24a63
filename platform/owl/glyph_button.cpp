// glyph_button.cpp — TGlyphButton.
#include "platform/owl/glyph_button.h"

#include <algorithm>

#include "platform/owl/dc.h"

namespace owl {

// Tracks a button's state from window messages and draws its face from that state. SetupWindow
// reads the starting bits, and the message handlers then update them and pass the message on.
// Painting runs from EvPaint through Paint to PaintButton, which draws border, frame, face and
// focus mark in that order. The border and frame steps shrink the shared rectangle, so each later
// step draws inside the earlier ones.
DEFINE_RESPONSE_TABLE1(TGlyphButton, TButton)
EV_WM_PAINT, EV_WM_SETFOCUS, EV_WM_KILLFOCUS,
    EV_MESSAGE(WM_ENABLE, EvEnableMsg_), EV_MESSAGE(BM_SETSTATE, BmSetState),
    EV_MESSAGE(BM_SETSTYLE, BmSetStyle), END_RESPONSE_TABLE;

TGlyphButton::TGlyphButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
                           bool is_default, TModule* module)
    : TButton(parent, id, text, x, y, w, h, is_default, module) {}

TGlyphButton::TGlyphButton(TWindow* parent, int resource_id, TModule* module)
    : TButton(parent, resource_id, module) {}

void TGlyphButton::SetupWindow() {
  TButton::SetupWindow();
  state_ = 0;
  if (SendMessageW(HWindow, BM_GETSTATE, 0, 0) & BST_PUSHED) state_ |= biPushed;
  if (::GetFocus() == HWindow) state_ |= biFocus;
  // Button types are values within a masked field, not separate flags, so the whole field is
  // compared.
  if ((GetWindowLongPtrW(HWindow, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
    state_ |= biDefault;
  if (!::IsWindowEnabled(HWindow)) state_ |= biDisabled;
}

void TGlyphButton::EvSetFocus(HWND lost) {
  Set(biFocus);
  Invalidate();
  TButton::EvSetFocus(lost);
}

void TGlyphButton::EvKillFocus(HWND gets) {
  Clear(biFocus);
  Invalidate();
  TButton::EvKillFocus(gets);
}

void TGlyphButton::EvEnable(bool enabled) {
  if (enabled)
    Clear(biDisabled);
  else
    Set(biDisabled);
  Invalidate();
  DefaultProcessing();
}

// Turns the raw message into a call of the virtual EvEnable, so an override there is reached.
LRESULT TGlyphButton::EvEnableMsg_(WPARAM enabled, LPARAM) {
  EvEnable(enabled != 0);
  return 0;
}

LRESULT TGlyphButton::BmSetState(WPARAM pushed, LPARAM) {
  if (pushed)
    Set(biPushed);
  else
    Clear(biPushed);
  return DefaultProcessing();
}

LRESULT TGlyphButton::BmSetStyle(WPARAM style, LPARAM) {
  if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
    Set(biDefault);
  else
    Clear(biDefault);
  return DefaultProcessing();
}

void TGlyphButton::SetGlyph(HBITMAP bitmap, TGlyphType type) {
  cells_[type] = bitmap;
  // A glyph may be set before the window exists; it is then just stored for the first paint.
  if (HWindow) Invalidate();
}

uint TGlyphButton::GetButtonState() const {
  uint s = state_;
  // Without a window there is no text to measure, so just the kept bits are reported.
  if (!HWindow) return s;
  if (GetWindowTextLength() > 0) s |= biShowText;
  if (cells_[gtUp]) s |= biShowGlyph;
  if (cells_[gtPressed]) s |= biGtPressed;
  if (cells_[gtDisabled]) s |= biGtDisabled;
  return s;
}

void TGlyphButton::EvPaint() {
  TPaintDC dc(HWindow);
  TRect r(dc.Ps.rcPaint);
  Paint(dc, dc.Ps.fErase != 0, r);
}

void TGlyphButton::Paint(TDC& dc, bool, TRect&) { PaintButton(dc); }

// A null cell or a failed query counts as 0 by 0.
SIZE TGlyphButton::CellSize(HBITMAP cell) const {
  BITMAP bm{};
  if (cell && ::GetObjectW(cell, sizeof bm, &bm)) return SIZE{bm.bmWidth, bm.bmHeight};
  return SIZE{0, 0};
}

void TGlyphButton::PaintButton(TDC& dc) {
  // For a default button with a 75 by 23 client area, face goes from (0,0,75,23) to (1,1,74,22)
  // after the border and (3,3,72,20) after the frame.
  TRect face = GetClientRect();
  uint state = GetButtonState();
  PaintDefaultRect(dc, face);
  PaintFrame(dc, face);
  PaintFace(dc, face);
  if (state & biFocus) PaintFocusRect(dc, face);
}

void TGlyphButton::PaintDefaultRect(TDC& dc, TRect& rect) {
  if (!(GetButtonState() & biDefault)) return;
  ::FrameRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  rect.Inflate(-1, -1);
}

void TGlyphButton::PaintFrame(TDC& dc, TRect& rect) {
  ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
  // Works on a copy, so rect still holds the outer bounds when it is shrunk by the two-pixel edge.
  RECT e = rect;
  ::DrawEdge(dc, &e, (GetButtonState() & biPushed) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  rect.Inflate(-2, -2);
}

void TGlyphButton::LayoutTextGlyph(const TRect& face, TRect& text_rect, TRect& glyph_rect) {
  text_rect = glyph_rect = face;
  uint state = GetButtonState();
  bool text = (state & biShowText) != 0, glyph = (state & biShowGlyph) != 0;
  // With one item, or with lsNone, both rectangles stay the whole face.
  if (!text || !glyph || layout_ == lsNone) return;
  // Measures the up cell whichever cell is drawn, so the text does not shift when the look
  // changes.
  SIZE g = CellSize(cells_[gtUp]);
  const int gap = 2;
  if (layout_ == lsV_GST) {
    glyph_rect.bottom = face.top + g.cy + gap;
    text_rect.top = glyph_rect.bottom;
  } else {
    // With face.left at 3 and a 16-pixel glyph, the glyph's part ends at 3 + 16 + 4 = 23 and the
    // text starts there.
    glyph_rect.right = face.left + g.cx + gap * 2;
    text_rect.left = glyph_rect.right;
  }
}

void TGlyphButton::PaintFace(TDC& dc, const TRect& face) {
  uint state = GetButtonState();
  TRect text_rect, glyph_rect;
  LayoutTextGlyph(face, text_rect, glyph_rect);
  bool pushed = (state & biPushed) != 0;
  if (state & biShowGlyph) {
    HBITMAP cell = cells_[gtUp];
    // Disabled wins over pressed, and a missing cell falls back to the up one.
    if ((state & biDisabled) && cells_[gtDisabled])
      cell = cells_[gtDisabled];
    else if (pushed && cells_[gtPressed])
      cell = cells_[gtPressed];
    SIZE g = CellSize(cell);
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, cell);
    // Centres the cell, moved one pixel when pushed: between 3 and 23, a 16-pixel cell starts at
    // 5, or 6 when pushed.
    int x = (glyph_rect.left + glyph_rect.right - g.cx) / 2 + (pushed ? 1 : 0);
    int y = (glyph_rect.top + glyph_rect.bottom - g.cy) / 2 + (pushed ? 1 : 0);
    ::BitBlt(dc, x, y, g.cx, g.cy, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }
  if (state & biShowText) {
    HFONT font = GetWindowFont();
    HGDIOBJ old = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor((state & biDisabled) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    if (pushed) text_rect.Offset(1, 1);
    dc.DrawText(GetWindowText(), text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc.SelectObject(old);
  }
}

// DrawFocusRect inverts pixels, so a second call would erase the mark; PaintFrame's fill gives it
// a fresh background on each paint.
void TGlyphButton::PaintFocusRect(TDC& dc, const TRect& face) {
  RECT r = face;
  r.left += 1;
  r.top += 1;
  r.right -= 1;
  r.bottom -= 1;
  ::DrawFocusRect(dc, &r);
}

}  // namespace owl
