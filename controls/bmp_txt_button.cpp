// bmp_txt_button.cpp — QorControls::TBmpTxtButton.
#include "controls/bmp_txt_button.h"

#include <cmath>
#include <numbers>

#include "controls/visual_styles.h"
#include "platform/images/gdiplus.h"
#include "platform/owl/dc.h"
#include "platform/owl/ui_face.h"
#include "platform/win/kernel/module.h"

namespace QorControls {

DEFINE_RESPONSE_TABLE1(TBmpTxtButton, owl::TGlyphButton)
EV_WM_MOUSEMOVE, EV_WM_LBUTTONDOWN, EV_WM_LBUTTONUP, EV_WM_LBUTTONDBLCLK, EV_WM_RBUTTONDOWN,
    EV_WM_MBUTTONDOWN, EV_WM_KEYDOWN, EV_WM_KEYUP, EV_WM_MOUSELEAVE, EV_WM_TIMER, EV_WM_KILLFOCUS,
    EV_MESSAGE(WM_CANCELMODE, EvCancelMode), EV_MESSAGE(WM_THEMECHANGED, EvThemeChanged),
    END_RESPONSE_TABLE;

namespace {

// Theme part BUTTON/push button states.
constexpr int kStateNormal = 1, kStateHot = 2, kStatePressed = 3, kStateDisabled = 4,
              kStateDefault = 5;
constexpr int kPlainFocusInset = 2, kThemedFocusInset = 3;
constexpr COLORREF kGlyphFace = RGB(192, 192, 192);  // the face colour glyph bitmaps are drawn on
constexpr Gdiplus::ARGB kOpaqueLightGrey = 0xFFC0C0C0;

// Maps the glyph's light-grey face pixels to the current button face colour.
void MapFaceColour(HBITMAP bitmap) {
  const COLORREF face = ::GetSysColor(COLOR_3DFACE);
  BITMAP bm{};
  // Nothing needs mapping when the system face colour is already the glyph grey; a handle that
  // GetObjectW cannot describe also ends here, before a memory DC is made.
  if (face == kGlyphFace || !::GetObjectW(bitmap, sizeof bm, &bm)) return;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x)
      if (::GetPixel(dc, x, y) == kGlyphFace) ::SetPixel(dc, x, y, face);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
}

}  // namespace

// Builds a GDI+ matrix with rows as source channels and columns as results. The three colour rows
// are equal, so a result depends only on the sum R + G + B. The factors come to about 0.223 for
// red and green and 0.246 for blue, which tints the grey slightly blue. Black becomes 0.4 in each
// channel; mid-grey (0.5 each, sum 1.5) becomes about 0.73, 0.73 and 0.77. Alpha is kept.
std::array<std::array<float, 5>, 5> DisabledGlyphMatrix() {
  constexpr double kTilt = 0.6632251157578453;  // rad, the hue of the grey tint
  constexpr double kScale = 0.4;
  const double a = kScale * std::cos(kTilt) * std::cos(std::numbers::pi / 4);
  const double b = kScale * std::cos(kTilt) * std::sin(std::numbers::pi / 4);
  const double c = kScale * std::sin(kTilt);
  constexpr float kLift = 0.4f;  // every channel starts from 0.4
  std::array<std::array<float, 5>, 5> m{};
  for (int row = 0; row < 3; ++row) {
    m[row][0] = static_cast<float>(a);
    m[row][1] = static_cast<float>(b);
    m[row][2] = static_cast<float>(c);
  }
  m[3][3] = 1.0f;
  m[4][0] = m[4][1] = m[4][2] = kLift;
  m[4][4] = 1.0f;
  return m;
}

// Removes each ampersand, doubled ones included: "&Open" gives "Open" and "R&&D" gives "RD".
// PaintContent measures and draws this copy, so no mnemonic underline appears; the window's own
// text is unchanged.
std::u16string StripAmpersands(const std::u16string& caption) {
  std::u16string out;
  out.reserve(caption.size());
  for (char16_t c : caption)
    if (c != u'&') out.push_back(c);
  return out;
}

// A null tip text is stored as an empty string, and EvMouseMove and EvTimer take an empty text to
// mean that the button has no tip.
TBmpTxtButton::TBmpTxtButton(owl::TWindow* parent, int id, LPCWSTR caption, LPCWSTR tipText)
    : owl::TGlyphButton(parent, id, caption, 0, 0, 0, 0, false, nullptr),
      tipText_(tipText ? tipText : u"") {}

TBmpTxtButton::TBmpTxtButton(owl::TWindow* parent, int resourceId, LPCWSTR tipText,
                             FromResourceTag)
    : owl::TGlyphButton(parent, resourceId, nullptr), tipText_(tipText ? tipText : u"") {}

TBmpTxtButton* TBmpTxtButton::TBmpTxtButtonFromResource(owl::TWindow* parent, int resourceId,
                                                        LPCWSTR tipText) {
  return new TBmpTxtButton(parent, resourceId, tipText, FromResourceTag{});
}

TBmpTxtButton::~TBmpTxtButton() {
  tip_.reset();
  CloseTheme();
  if (ownedGlyph_ != nullptr) ::DeleteObject(ownedGlyph_);
}

void TBmpTxtButton::SetGlyphResource(int id) {
  HINSTANCE module = GetModule() ? GetModule()->GetHandle() : ThisModuleHandle();
  HBITMAP bitmap = ::LoadBitmapW(module, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(id)));
  if (bitmap == nullptr) return;
  // The colours are mapped before the base class receives the bitmap. The previous bitmap is
  // deleted only after SetGlyph has handed over its replacement, and a failed load leaves the old
  // glyph in place.
  MapFaceColour(bitmap);
  SetGlyph(bitmap, gtUp);
  if (ownedGlyph_ != nullptr) ::DeleteObject(ownedGlyph_);
  ownedGlyph_ = bitmap;
  if (HWindow) Invalidate();
}

void TBmpTxtButton::OpenTheme() {
  CloseTheme();
  if (StylesPossible() && HWindow) theme_ = ::OpenThemeData(HWindow, themeClass_.c_str());
  // The painting and hover code choose between the themed and plain looks by this flag. It is
  // worked out again at each window setup and theme change; without a window it means plain.
  notThemed_ = theme_ == nullptr;
}

void TBmpTxtButton::CloseTheme() {
  if (theme_ != nullptr) ::CloseThemeData(theme_);
  theme_ = nullptr;
}

void TBmpTxtButton::SetupWindow() {
  OpenTheme();
  hot_ = clicked_ = keyboardCue_ = tracking_ = false;
  tipShown_ = false;
  tipMs_ = 0;
  owl::TGlyphButton::SetupWindow();
}

void TBmpTxtButton::CleanupWindow() {
  // The tip and its timer go first, while HWindow is still valid for KillTimer. The destructor can
  // repeat the theme and tip clean-up harmlessly because both are null by then.
  RemoveTip(true);
  CloseTheme();
  owl::TGlyphButton::CleanupWindow();
}

// ---- Painting ----------------------------------------------------------------------------------

void TBmpTxtButton::PaintButton(owl::TDC& dc) {
  if (!notThemed_)
    PaintThemedButton(dc);
  else
    owl::TGlyphButton::PaintButton(dc);  // default rectangle, frame, face, focus rectangle
}

void TBmpTxtButton::PaintThemedButton(owl::TDC& dc) {
  HTHEME theme = ::OpenThemeData(HWindow, themeClass_.c_str());
  if (theme == nullptr) {
    notThemed_ = true;  // for good: the plain look from now on
    owl::TGlyphButton::PaintButton(dc);
    return;
  }
  const owl::uint state = GetButtonState();
  // The first matching bit wins, so a button both disabled and pushed is drawn disabled. biFocus
  // selects the hot look because Enter sets that bit when the mouse comes in and Leave clears it.
  const int part = (state & biDisabled) ? kStateDisabled
                   : (state & biPushed) ? kStatePressed
                   : (state & biFocus)  ? kStateHot
                   : (state & biDefault) ? kStateDefault
                                         : kStateNormal;
  owl::TRect rect = GetClientRect();
  if (parentColour_ && Parent && Parent->HWindow) {
    // The parent answers with a brush it keeps, so it is not deleted here. Without a brush the
    // background is left as it is and the theme part is drawn over it.
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        Parent->HWindow, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc.GetHDC()),
        reinterpret_cast<LPARAM>(HWindow)));
    if (brush) dc.FillRect(rect, brush);
  } else {
    ::DrawThemeParentBackground(HWindow, dc, &rect);
  }
  ::DrawThemeBackground(theme, dc, BP_PUSHBUTTON, part, &rect, nullptr);
  PaintThemedFace(dc, rect);
  if ((state & biFocus) && keyboardCue_) PaintFocusRect(dc, rect);
  ::CloseThemeData(theme);
}

void TBmpTxtButton::PaintFrame(owl::TDC& dc, owl::TRect& rect) {
  // OWL's button border: raised (ButtonUp), or sunken while pressed (ButtonDn).
  RECT edge = rect;
  ::DrawEdge(dc, &edge, (GetButtonState() & biPushed) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The caller's rectangle shrinks by the two-pixel edge, so the face does not paint over it: (0,
  // 0, 75, 23) becomes (2, 2, 73, 21).
  rect.Inflate(-2, -2);
}

void TBmpTxtButton::PaintDefaultRect(owl::TDC& dc, owl::TRect& rect) {
  // In the themed look the default state is shown by the theme part itself, so an extra rectangle
  // is left out.
  if (notThemed_) owl::TGlyphButton::PaintDefaultRect(dc, rect);
}

void TBmpTxtButton::PaintFace(owl::TDC& dc, const owl::TRect& rect) { PaintPlainFace(dc, rect); }

void TBmpTxtButton::PaintPlainFace(owl::TDC& dc, const owl::TRect& face) {
  dc.FillRect(face, ::GetSysColorBrush(COLOR_3DFACE));
  PaintContent(dc, face, false);
}

void TBmpTxtButton::PaintThemedFace(owl::TDC& dc, const owl::TRect& face) {
  PaintContent(dc, face, true);
}

void TBmpTxtButton::PaintContent(owl::TDC& dc, const owl::TRect& face, bool themed) {
  const owl::uint state = GetButtonState();
  const bool pressed = (state & biPushed) != 0, disabled = (state & biDisabled) != 0;
  HBITMAP cell = nullptr;
  bool pressedCell = false;
  SIZE glyph{0, 0};
  if (state & biShowGlyph) {
    if (pressed && (state & biGtPressed)) {
      cell = GetGlyph(gtPressed);
      pressedCell = true;
    } else if (disabled && (state & biGtDisabled)) {
      cell = GetGlyph(gtDisabled);
    } else {
      cell = GetGlyph(gtUp);
    }
    glyph = CellSize(cell);
  }

  // The font: the button's, else the parent's, else one made from the default GUI font.
  HFONT font = GetWindowFont();
  if (font == nullptr && Parent && Parent->HWindow) font = Parent->GetWindowFont();
  // Owns the fallback font until the method returns. The old font is selected back before that, so
  // the font is not deleted while the DC still uses it.
  std::unique_ptr<owl::TFont> made;
  if (font == nullptr) {
    LOGFONTW lf{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    made = std::make_unique<owl::TFont>(lf);
    font = *made;
  }
  HGDIOBJ oldFont = dc.SelectObject(font);
  const std::u16string caption = StripAmpersands(GetWindowText());
  // The caption wraps within the face width left beside the glyph. The height is only a generous
  // limit, which DT_CALCRECT replaces with the height the wrapped text needs.
  owl::TRect measured(0, 0, face.Width() - glyph.cx, 32767);
  if (state & biShowText) dc.DrawText(caption, measured, DT_CALCRECT | DT_WORDBREAK);

  owl::TRect textRect, glyphRect;
  LayoutTextGlyph(face, textRect, glyphRect);
  // A text box lower than the measured text is enlarged around the middle of the face. With a face
  // from 0 to 26 and a text height of 15, the centre is 13 and half the height rounds up to 8, so
  // the text runs from 5 to 20.
  if (themed && textRect.Height() < measured.Height()) {
    const int centre = (face.top + face.bottom) / 2;
    textRect.top = centre - static_cast<int>(std::floor(measured.Height() / 2.0 + 0.5));
    textRect.bottom = textRect.top + measured.Height();
  }
  owl::TRect glyphAt(0, 0, glyph.cx, glyph.cy);
  // Centres the cell in its layout box: a 16-pixel glyph in a box from 4 to 24 starts at (4 + 24 -
  // 16) / 2 = 6.
  glyphAt.Offset((glyphRect.left + glyphRect.right - glyph.cx) / 2,
                 (glyphRect.top + glyphRect.bottom - glyph.cy) / 2);
  // The plain look shows a press by moving the content one pixel right and down. A separate
  // pressed cell stays put, since it is already a picture for that state.
  if (!themed && pressed && themeClass_ == u"BUTTON") {
    if (!pressedCell) glyphAt.Offset(1, 1);
    textRect.Offset(1, 1);
  }
  if (cell != nullptr) DrawGlyph(dc, cell, glyphAt, disabled);

  if (state & biShowText) {
    if (disabled) {
      owl::TUIFace(textRect, caption, owl::TColor::Sys3dFace).PaintDisabled(dc, textRect.TopLeft());
    } else {
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
      dc.DrawText(caption, textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  dc.SelectObject(oldFont);
}

void TBmpTxtButton::DrawGlyph(owl::TDC& dc, HBITMAP cell, const owl::TRect& where, bool disabled) {
  const int w = where.Width(), h = where.Height();
  if (w <= 0 || h <= 0) return;
  // A copy of the cell in a bitmap of its own.
  owl::TMemoryDC source(dc);
  HGDIOBJ oldSource = source.SelectObject(cell);
  owl::TMemoryDC copy(dc);
  HBITMAP copyBitmap = ::CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldCopy = copy.SelectObject(copyBitmap);
  ::BitBlt(copy, 0, 0, w, h, source, 0, 0, SRCCOPY);
  source.SelectObject(oldSource);
  if (!disabled) {
    ::TransparentBlt(dc, where.left, where.top, w, h, copy, 0, 0, w, h, ::GetPixel(copy, 0, 0));
    copy.SelectObject(oldCopy);
  } else {
    // GDI+ must not be given a bitmap that is still selected into a DC, so the copy is taken out
    // first. The Gdiplus::Bitmap ends with this block, before copyBitmap is deleted.
    copy.SelectObject(oldCopy);
    Gdiplus::Bitmap image(copyBitmap, nullptr);
    Gdiplus::ImageAttributes attributes;
    // Cleared: opaque light grey in a glyph without alpha, and the colour of pixel (0, 0), which
    // the enabled look leaves out as well (so both looks have the same shape).
    Gdiplus::Color key;
    image.GetPixel(0, 0, &key);
    const Gdiplus::ColorMap toClear[2] = {
        {Gdiplus::Color(kOpaqueLightGrey), Gdiplus::Color(0, 0, 0, 0)},
        {key, Gdiplus::Color(0, 0, 0, 0)}};
    if (image.GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB)
      attributes.SetRemapTable(2, toClear);
    else
      attributes.SetRemapTable(1, &toClear[1]);
    const auto m = DisabledGlyphMatrix();
    Gdiplus::ColorMatrix matrix{};
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) matrix.m[i][j] = m[i][j];
    attributes.SetColorMatrix(&matrix);
    Gdiplus::Graphics graphics(dc.GetHDC());
    graphics.DrawImage(&image, Gdiplus::Rect(where.left, where.top, w, h), 0, 0, w, h,
                       Gdiplus::UnitPixel, &attributes);
  }
  ::DeleteObject(copyBitmap);
}

void TBmpTxtButton::PaintFocusRect(owl::TDC& dc, const owl::TRect& face) {
  owl::TRect r = face;
  const int inset = notThemed_ ? kPlainFocusInset : kThemedFocusInset;
  r.Inflate(-inset, -inset);
  ::DrawFocusRect(dc, &r);
  // One paint uses up the cue, so a later themed repaint draws no focus rectangle until Tab is
  // released on the button again.
  keyboardCue_ = false;
}

// ---- Mouse, keyboard and the tip ---------------------------------------------------------------

void TBmpTxtButton::Enter() {
  hot_ = true;
  if (!notThemed_) {
    Set(biFocus);  // the hot look
    Invalidate(false);
  }
}

void TBmpTxtButton::Leave() {
  hot_ = false;
  if (!notThemed_) Clear(biFocus);
  // A button left while pressed must not stay drawn as pushed, so BM_SETSTATE raises it.
  if (GetButtonState() & biPushed) SendMessage(BM_SETSTATE, FALSE);
  Invalidate(false);
}

// Ends the timer and the popup. With clearShown false, tipShown_ survives, so a tip already shown
// does not return while the mouse stays on the button; true allows a new tip on the next visit.
void TBmpTxtButton::RemoveTip(bool clearShown) {
  if (HWindow) KillTimer(kTipTimer);
  tip_.reset();
  if (clearShown) {
    tipShown_ = false;
    tipMs_ = 0;
  }
}

void TBmpTxtButton::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so EvMouseLeave clears the flag and the
  // next move asks again. A failed request is retried at the next move.
  if (!tracking_) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, HWindow, 0};
    tracking_ = TrackMouseEvent(&tme) != FALSE;
  }
  // After a click the hover and tip handling rests until the mouse leaves, which clears clicked_.
  if (clicked_) {
    owl::TGlyphButton::EvMouseMove(modKeys, point);
    return;
  }
  // Setting the same timer again restarts it, so until the tip has appeared each move postpones it
  // and the mouse has to rest for a full tick.
  if (!tipText_.empty() && !tipShown_) SetTimer(kTipTimer, kTipTickMs);
  const owl::TRect client = GetClientRect();
  const bool inside = client.Contains(point);
  if (inside && !hot_)
    Enter();
  else if (!inside && hot_)
    Leave();
  owl::TGlyphButton::EvMouseMove(modKeys, point);
}

void TBmpTxtButton::EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TGlyphButton::EvLButtonDown(modKeys, point);
  // The capture brings the release here even when it happens outside the button, and EvLButtonUp
  // takes it as the sign that a press is in progress.
  SetCapture();
  RemoveTip(false);
  hot_ = true;
  Invalidate(false);
}

// Raises the button, then sends the command itself if the release is inside the client area; a
// release outside sends none. SendMessageW returns after the parent has handled the command, and
// members are used afterwards, so that handler must not delete the button.
void TBmpTxtButton::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  if (::GetCapture() == HWindow) {
    SendMessage(BM_SETSTATE, FALSE);
    const owl::TRect client = GetClientRect();
    if (client.Contains(point) && Parent && Parent->HWindow)
      ::SendMessageW(Parent->HWindow, WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetId()), static_cast<WORD>(BN_CLICKED)),
                     reinterpret_cast<LPARAM>(HWindow));
  }
  // The capture is tested again because the parent's command handler may have released it or given
  // it to another window.
  if (::GetCapture() == HWindow) ReleaseCapture();
  clicked_ = true;
  Invalidate(false);
}

void TBmpTxtButton::EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point) {
  // The first release has normally given up the capture, so the second press of a double click
  // sends no further command and only marks the button as clicked.
  EvLButtonUp(modKeys, point);
}

void TBmpTxtButton::EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TGlyphButton::EvRButtonDown(modKeys, point);
  RemoveTip(false);
}

void TBmpTxtButton::EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TGlyphButton::EvMButtonDown(modKeys, point);
  RemoveTip(false);
}

void TBmpTxtButton::EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  owl::TGlyphButton::EvKeyDown(key, repeatCount, flags);
  RemoveTip(false);
  Invalidate(false);
}

void TBmpTxtButton::EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  owl::TGlyphButton::EvKeyUp(key, repeatCount, flags);
  // When Tab moves the focus here, its key-down went to the previous window and its key-up arrives
  // here, which makes this the place to ask for the focus rectangle.
  if (key == VK_TAB) {
    keyboardCue_ = true;
    Clear(biDefault);
  }
  Invalidate(false);
}

void TBmpTxtButton::EvMouseLeave() {
  RemoveTip(true);
  if (hot_) Leave();
  tracking_ = false;
  clicked_ = false;
}

void TBmpTxtButton::EvTimer(owl::uint timerId) {
  if (timerId != kTipTimer || tipText_.empty()) {
    owl::TGlyphButton::EvTimer(timerId);
    return;
  }
  // A press or click before the tick cancels the waiting tip.
  if ((GetButtonState() & biPushed) || clicked_) {
    RemoveTip(false);
    return;
  }
  // The first tick shows the tip and later ticks add up its time. Once the sum passes
  // tipDurationMs the popup is removed; tipMs_ is reset by hand because RemoveTip(false) leaves it
  // alone.
  tipMs_ += kTipTickMs;
  if (tipMs_ > tipDurationMs) {
    tipMs_ = 0;
    RemoveTip(false);
    return;
  }
  if (!tipShown_) {
    POINT cursor{};
    GetCursorPos(&cursor);
    tip_ = std::make_unique<Qor::Popup>(
        this, POINT{cursor.x + kTipOffset.x, cursor.y + kTipOffset.y}, tipText_);
    tipShown_ = true;
  }
}

LRESULT TBmpTxtButton::EvCancelMode(WPARAM, LPARAM) {
  // Giving up the capture also cancels the click, since EvLButtonUp sends a command only while the
  // button holds it.
  if (::GetCapture() == HWindow) ReleaseCapture();
  SendMessage(BM_SETSTATE, FALSE);
  Invalidate(false);
  return 0;
}

void TBmpTxtButton::EvKillFocus(HWND gets) {
  if (GetButtonState() & biPushed) SendMessage(BM_SETSTATE, FALSE);
  owl::TGlyphButton::EvKillFocus(gets);  // clears the focus bit
}

void TBmpTxtButton::EvEnable(bool enabled) {
  // A disabled window receives no mouse input, so the release that would raise a pressed button
  // might not arrive.
  if (!enabled && (GetButtonState() & biPushed)) SendMessage(BM_SETSTATE, FALSE);
  owl::TGlyphButton::EvEnable(enabled);  // the disabled bit follows; repaints
}

LRESULT TBmpTxtButton::EvThemeChanged(WPARAM, LPARAM) {
  // Theme handles are out of date after a theme change. Reopening also updates notThemed_, so the
  // button can switch between the plain and themed looks here.
  OpenTheme();
  Invalidate();
  return 0;
}

}  // namespace QorControls
