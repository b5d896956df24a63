// control_paint.cpp — a simple look for the built-in controls, drawn through the gdi library so
// that pictures of dialogs show them. Before painting, a control asks its parent for colours with
// WM_CTLCOLORBTN/STATIC/EDIT/LISTBOX as Windows does; a brush answered fills the background.
#include "platform/win/user/control_paint.h"

#include <algorithm>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/text_fit.h"

namespace sw::impl {
namespace {

// Asks the parent for the background brush (nullptr: the default).
HBRUSH AskParent(HWND hwnd, HDC dc, UINT ctl_color_msg) {
  // The message goes out with the same dc that is painted on, so text colours the parent sets
  // while handling it stay in force for the drawing that follows. A control without a parent sends
  // nothing and gets the default.
  HWND parent = GetParent(hwnd);
  if (!parent) return nullptr;
  return reinterpret_cast<HBRUSH>(SendMessageW(parent, ctl_color_msg, reinterpret_cast<WPARAM>(dc),
                                               reinterpret_cast<LPARAM>(hwnd)));
}

// Draws the window's own text in its own font and then puts the previous font back. The rectangle
// is taken by value because DrawTextW may write to it.
void Text(HDC dc, const Window& w, RECT r, UINT format) {
  if (w.text.empty()) return;
  HGDIOBJ old = w.font ? SelectObject(dc, w.font) : nullptr;
  // This comes after AskParent in the painters, so the grey of a disabled control overrides any
  // text colour the parent chose.
  if (w.style & WS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &r, format);
  if (old) SelectObject(dc, old);
}

// Draws at natural size, without scaling. Centring takes half the space left over: a 32 wide icon
// in 0..100 starts at x = 34, and in 0..20 at -6, so it sticks out equally on both sides.
void Image(HDC dc, HANDLE image, bool icon, const RECT& r, bool center) {
  if (!image) return;
  if (icon) {
    SIZE s = gdi::GetIconSize(static_cast<HICON>(image));
    int x = center ? (r.left + r.right - s.cx) / 2 : r.left;
    int y = center ? (r.top + r.bottom - s.cy) / 2 : r.top;
    // Zero width and height without DI_DEFAULTSIZE mean the icon's actual size.
    DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  // GetObjectW returns 0 for a handle it cannot describe, and then nothing is drawn.
  if (!GetObjectW(image, sizeof bm, &bm)) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, image);
  int x = center ? (r.left + r.right - bm.bmWidth) / 2 : r.left;
  int y = center ? (r.top + r.bottom - bm.bmHeight) / 2 : r.top;
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The bitmap has to be deselected before the DC goes away; it still belongs to the caller.
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace

// Handles three families in turn: group boxes, check and radio buttons, then everything else as a
// push button. The image is used only by the last, and only with BS_BITMAP or BS_ICON set.
void PaintButton(HWND hwnd, HDC dc, WPARAM check, bool pushed, bool focused, HANDLE image) {
  const Window& w = Get(hwnd);
  RECT r = ClientRect(w);
  // The masked bits hold one type number, not independent flags, hence the comparisons with ==
  // below.
  DWORD type = w.style & BS_TYPEMASK;
  SetBkMode(dc, TRANSPARENT);
  // Push buttons ask too, although their face ignores the brush: the parent can still set the text
  // colour on the dc.
  HBRUSH bg = AskParent(hwnd, dc, WM_CTLCOLORBTN);
  if (type == BS_GROUPBOX) {
    // A group box draws its frame and its caption only: the controls it encloses (its siblings)
    // show through, whichever of them paints first. The caption's own background hides the
    // frame line behind it.
    RECT frame{r.left, r.top + 6, r.right, r.bottom};
    // The frame starts 6 below the top so that its upper line runs behind the caption, which
    // occupies the first 13 rows.
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    RECT tr{r.left + kGroupCaptionInset, r.top, r.right - kGroupCaptionInset, r.top + 13};
    if (!w.text.empty()) {
      // DT_CALCRECT draws nothing and shrinks the rectangle to the text. It works on a copy, as tr
      // is needed later, and with the same font as Text, or the gap would not match the caption.
      RECT measured = tr;
      HGDIOBJ old = w.font ? SelectObject(dc, w.font) : nullptr;
      DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &measured,
                DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
      if (old) SelectObject(dc, old);
      // A long caption must not erase the frame line beyond the right inset.
      measured.right = std::min(measured.right, tr.right);
      FillRect(dc, &measured, bg ? bg : GetSysColorBrush(COLOR_BTNFACE));
    }
    // Has to follow the fill, which would otherwise cover the caption. DT_NOCLIP lets a font
    // taller than 13 show in full.
    Text(dc, w, tr, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    return;
  }
  bool box =
      type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (box || radio) {
    FillRect(dc, &r, bg ? bg : GetSysColorBrush(COLOR_BTNFACE));
    int mid = (r.top + r.bottom) / 2;
    // The bottom is the top plus the full size, so halving an odd size loses nothing: with size 13
    // and mid 10, the glyph runs from 4 to 17.
    RECT glyph{r.left, mid - kCheckGlyphSize / 2, r.left + kCheckGlyphSize,
               mid - kCheckGlyphSize / 2 + kCheckGlyphSize};
    UINT state = radio                                          ? UINT{DFCS_BUTTONRADIO}
                 : (type == BS_3STATE || type == BS_AUTO3STATE) ? UINT{DFCS_BUTTON3STATE}
                                                                : UINT{DFCS_BUTTONCHECK};
    // Any non-zero check value counts as checked; the three-state types differ only in the glyph
    // chosen above.
    if (check) state |= DFCS_CHECKED;
    if (pushed) state |= DFCS_PUSHED;
    if (w.style & WS_DISABLED) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &glyph, DFC_BUTTON, state);
    RECT tr{r.left + kCheckTextOffset, r.top, r.right, r.bottom};
    Text(dc, w, tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    // The focus rectangle surrounds the text area and leaves the glyph out.
    if (focused) DrawFocusRect(dc, &tr);
    return;
  }
  // Push buttons.
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The edge shrinks separately, so the black border of a default button does not move the text or
  // the focus rectangle, which are both based on r.
  RECT edge = r;
  if (type == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    edge.left += 1;
    edge.top += 1;
    edge.right -= 1;
    edge.bottom -= 1;
  }
  DrawEdge(dc, &edge, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // With an image style but no image, the button falls back to its text.
  if ((w.style & (BS_BITMAP | BS_ICON)) && image) {
    Image(dc, image, (w.style & BS_ICON) != 0, r, true);
  } else {
    RECT tr = r;
    if (pushed) {
      tr.left += 1;
      tr.top += 1;
    }
    Text(dc, w, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (focused) {
    RECT fr{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    DrawFocusRect(dc, &fr);
  }
}

// Rectangles and etched lines return early, without asking the parent for colours. The remaining
// types share the background step and then draw an icon, a bitmap or text.
void PaintStatic(HWND hwnd, HDC dc, HANDLE icon, HANDLE bitmap) {
  const Window& w = Get(hwnd);
  RECT r = ClientRect(w);
  DWORD type = w.style & SS_TYPEMASK;
  switch (type) {
    case SS_BLACKRECT:
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      return;
    case SS_WHITERECT:
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      return;
    case SS_ETCHEDHORZ: {
      // An etched edge is two lines thick, so a strip of 2 holds it whatever the control's height.
      RECT line{r.left, r.top, r.right, r.top + 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      return;
    }
    case SS_ETCHEDVERT: {
      RECT line{r.left, r.top, r.left + 2, r.bottom};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
      return;
    }
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      return;
    default:
      break;
  }
  SetBkMode(dc, TRANSPARENT);
  HBRUSH bg = AskParent(hwnd, dc, WM_CTLCOLORSTATIC);
  // There is no default fill here: without a brush, whatever is already on the dc stays visible
  // behind the text or image.
  if (bg) FillRect(dc, &r, bg);
  bool center = (w.style & SS_CENTERIMAGE) != 0;
  if (type == SS_ICON) {
    Image(dc, icon, true, r, center);
    return;
  }
  if (type == SS_BITMAP) {
    Image(dc, bitmap, false, r, center);
    return;
  }
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // DT_VCENTER works only together with DT_SINGLELINE, so centring gives up word wrapping.
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || center)
    format = (format & ~DT_WORDBREAK) | DT_SINGLELINE;
  if (center) format |= DT_VCENTER;
  if (w.style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (w.style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS | DT_SINGLELINE;
  Text(dc, w, r, format);
}

void PaintEdit(HWND hwnd, HDC dc) {
  const Window& w = Get(hwnd);
  RECT r = ClientRect(w);
  HBRUSH bg = AskParent(hwnd, dc, WM_CTLCOLOREDIT);
  // Without a brush from the parent, a read-only field takes the button face colour instead of the
  // window colour.
  FillRect(dc, &r,
           bg ? bg : GetSysColorBrush((w.style & ES_READONLY) ? COLOR_BTNFACE : COLOR_WINDOW));
  if ((w.style & WS_BORDER) || (w.ex_style & WS_EX_CLIENTEDGE)) {
    RECT e = r;
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  }
  SetBkMode(dc, TRANSPARENT);
  RECT tr{r.left + 3, r.top, r.right - 3, r.bottom};
  // A password field gets its background and border, but its text is not drawn.
  if (w.style & ES_PASSWORD) return;
  // ES_CENTER wins if ES_RIGHT is set as well.
  UINT align = (w.style & ES_CENTER) ? DT_CENTER : (w.style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
  Text(dc, w, tr, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaintComboBox(HWND hwnd, HDC dc, int field_height) {
  const Window& w = Get(hwnd);
  RECT r = ClientRect(w);
  // Limits painting to the field at the top: with a client height of 100 and a field height of 21,
  // rows 21 to 99 are left alone. A height of zero or less, or one that does not fit, means the
  // whole client area.
  if (field_height > 0 && field_height < r.bottom - r.top) r.bottom = r.top + field_height;
  HBRUSH bg = AskParent(hwnd, dc, WM_CTLCOLOREDIT);
  FillRect(dc, &r, bg ? bg : GetSysColorBrush(COLOR_WINDOW));
  RECT e = r;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  int arrow = GetSystemMetrics(SM_CXVSCROLL);
  // The arrow button sits inside the 2 wide sunken edge. With a width of 120 and an arrow of 17 it
  // spans 101 to 118, and the text below gets 4 to 99.
  RECT button{r.right - 2 - arrow, r.top + 2, r.right - 2, r.bottom - 2};
  DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
  SetBkMode(dc, TRANSPARENT);
  RECT tr{r.left + 4, r.top, button.left - 2, r.bottom};
  Text(dc, w, tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// The index top names the first row shown and must not be negative, since it indexes texts
// directly. The font is selected once for all rows.
void PaintListItems(HWND hwnd, HDC dc, const std::vector<std::u16string>& texts, int top,
                    int item_height, const std::vector<bool>& selected) {
  const Window& w = Get(hwnd);
  RECT r = ClientRect(w);
  HBRUSH bg = AskParent(hwnd, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &r, bg ? bg : GetSysColorBrush(COLOR_WINDOW));
  if ((w.style & WS_BORDER) || (w.ex_style & WS_EX_CLIENTEDGE)) {
    RECT e = r;
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  }
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = w.font ? SelectObject(dc, w.font) : nullptr;
  for (int i = top; i < static_cast<int>(texts.size()); ++i) {
    int y = (i - top) * item_height;
    // Rows past the bottom are skipped, while one that is only partly visible is still drawn. This
    // relies on a positive item_height.
    if (y >= r.bottom) break;
    RECT ir{r.left + 2, y, r.right - 2, y + item_height};
    // The selected list may be shorter than texts; items beyond its end count as unselected.
    bool sel = static_cast<size_t>(i) < selected.size() && selected[static_cast<size_t>(i)];
    if (sel) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Set on each row, because the colour of the row before is still in the dc.
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const auto& t = texts[static_cast<size_t>(i)];
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &ir,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (old) SelectObject(dc, old);
}

// Paints the trough, then the two arrows, then the thumb, leaving out what does not fit or apply.
void PaintScrollBar(HWND hwnd, HDC dc) {
  RECT r{};
  GetClientRect(hwnd, &r);
  const bool vertical = (GetWindowLongPtrW(hwnd, GWL_STYLE) & SBS_VERT) != 0;
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  FillRect(dc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
  // Arrows are square until the bar is too short for two: length 20 and thickness 16 give 10 each.
  const int arrow = std::min(thickness, length / 2);
  if (arrow <= 0) return;
  const UINT inactive = enabled ? 0u : static_cast<UINT>(DFCS_INACTIVE);
  RECT first = r, last = r;
  if (vertical) {
    first.bottom = r.top + arrow;
    last.top = r.bottom - arrow;
  } else {
    first.right = r.left + arrow;
    last.left = r.right - arrow;
  }
  DrawFrameControl(dc, &first, DFC_SCROLL, (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(dc, &last, DFC_SCROLL, (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!enabled || !GetScrollInfo(hwnd, SB_CTL, &si)) return;
  // Both ends are included, so 0..99 is a range of 100. The wide type keeps extreme limits from
  // overflowing.
  const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
  const long long page = std::max<long long>(si.nPage, 1);
  const int track = length - 2 * arrow;
  // When the page covers the range there is nothing to scroll and no thumb. This also keeps span
  // above zero for the division below.
  if (range <= page || track <= 0) return;
  // The thumb is to the track as the page is to the range: track 168, page 10 and range 100 give
  // 16. The minimum of 8 is itself capped by the track, since std::clamp needs its lower bound not
  // above the upper.
  const int thumb = std::clamp(static_cast<int>(track * page / range), std::min(8, track), track);
  const long long span = range - page;
  // Maps positions 0..span onto the free part of the track. With arrow 16, track 168, thumb 16,
  // span 90 and nMin 0, position 45 gives 16 + 152 * 45 / 90 = 92, and position 90 gives 168,
  // where the thumb touches the last arrow.
  const int at = arrow + static_cast<int>(static_cast<long long>(track - thumb) *
                                          (static_cast<long long>(si.nPos) - si.nMin) / span);
  RECT box = r;
  if (vertical) {
    box.top = r.top + at;
    box.bottom = box.top + thumb;
  } else {
    box.left = r.left + at;
    box.right = box.left + thumb;
  }
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
}

}  // namespace sw::impl
