// ux_sizable_button_gadget.cpp — the DPI-sized, themed button gadget.
#include "controls/ux_sizable_button_gadget.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/gdiplus_bitmap.h"
#include "controls/gdiplus_starter.h"
#include "controls/ux_gadget_window.h"
#include "controls/ux_theme_ui_face.h"
#include "controls/visual_styles.h"
#include "foundation/ui/window_utils.h"
#include "platform/owl/dc.h"
#include "platform/owl/module.h"
#include "platform/win/kernel/module.h"

namespace {

int Scaled(int size, double scale) { return static_cast<int>(std::lround(size * scale)); }

}  // namespace

// ---- UxSizableButtonGadgetEnabler ---------------------------------------------------------------

UxSizableButtonGadgetEnabler::UxSizableButtonGadgetEnabler(HWND receiver,
                                                           UxSizableButtonGadget& gadget)
    : owl::TButtonGadgetEnabler(receiver, gadget), gadget_(gadget) {}

// ---- Construction
// ---------------------------------------------------------------------------------

UxSizableButtonGadget::UxSizableButtonGadget(int id, int glyphResource, TStyle style, TType type,
                                             bool enabled, TState state, SIZE glyphSize,
                                             int alternateResource)
    : owl::TButtonTextGadget(id, nullptr, style, type, enabled, state, false, 4),
      requested_(glyphSize) {
  glyphs_[0].resource = glyphResource;
  glyphs_[1].resource = alternateResource;
  GdiplusStarter::Ensure();
  if (QorControls::StylesPossible()) {
    owl::TApplication* app = owl::GetApplicationObject();
    if (app && app->GetMainWindow() && app->GetMainWindow()->GetHandle())
      OpenTheme(app->GetMainWindow()->GetHandle());
  }
  UpdateGlyphSize();
}

UxSizableButtonGadget::UxSizableButtonGadget(int glyphResource, int id, TType type, SIZE glyphSize,
                                             int alternateResource)
    : UxSizableButtonGadget(id, glyphResource, sBitmap, type, true, Up, glyphSize,
                            alternateResource) {
  glyphOnly_ = true;
}

UxSizableButtonGadget::~UxSizableButtonGadget() {
  CloseTheme();
  Stop();
}

// ---- Theme
// ----------------------------------------------------------------------------------------

void UxSizableButtonGadget::OpenTheme(HWND window) {
  CloseTheme();
  theme_ = ::OpenThemeData(window, themeClass_ == 1 ? u"BUTTON" : u"TOOLBAR");
}

void UxSizableButtonGadget::CloseTheme() {
  if (theme_) ::CloseThemeData(theme_);
  theme_ = nullptr;
}

void UxSizableButtonGadget::SysColorChange() {
  CloseTheme();
  if (::IsAppThemed() && ::IsThemeActive() && WindowHandle()) OpenTheme(WindowHandle());
}

void UxSizableButtonGadget::Created() {
  owl::TButtonTextGadget::Created();
  if (!theme_ && WindowHandle()) OpenTheme(WindowHandle());
}

// ---- DPI and glyphs
// -------------------------------------------------------------------------------

HWND UxSizableButtonGadget::WindowHandle() const {
  return GetGadgetWindow() ? GetGadgetWindow()->GetHandle() : nullptr;
}

std::pair<double, double> UxSizableButtonGadget::DpiScale() const {
  const auto [x, y] = GetWindowDpi(WindowHandle());
  return {x / 96.0, y / 96.0};
}

bool UxSizableButtonGadget::LoadGlyph(Glyph& glyph, double sx, double sy) {
  if (glyph.resource == 0) return false;
  if (glyph.image && !(glyph.fromSvg && (glyph.scaleX != sx || glyph.scaleY != sy))) return false;
  const HINSTANCE module = ThisModuleHandle();
  const auto id = static_cast<UINT>(glyph.resource);
  if (requested_.cx > 0 && requested_.cy > 0) {
    TGdiPlusBitmapSVGResource svg;
    if (svg.Load(id, SIZE{Scaled(requested_.cx, sx), Scaled(requested_.cy, sy)}, module)) {
      glyph.image.reset(svg.Detach());
      glyph.fromSvg = true;
      glyph.scaleX = sx;
      glyph.scaleY = sy;
      return true;
    }
  }
  if (glyph.fromSvg) return false;  // keep the earlier rendering when a new one fails
  Gdiplus::Bitmap* image = LoadPngResourceBitmap(id);
  if (!image) {
    image = Gdiplus::Bitmap::FromResource(module, MAKEINTRESOURCEW(id));
    if (image && image->GetLastStatus() != Gdiplus::Ok) {
      delete image;
      image = nullptr;
    }
  }
  if (!image) return false;
  glyph.image.reset(image);
  glyph.fromSvg = false;
  return true;
}

void UxSizableButtonGadget::UpdateGlyphSize() {
  const auto [sx, sy] = DpiScale();
  LoadGlyph(glyphs_[1], sx, sy);
  if (!LoadGlyph(glyphs_[0], sx, sy)) return;
  const Glyph& normal = glyphs_[0];
  if (normal.fromSvg)
    current_ = requested_;
  else
    current_ = SIZE{static_cast<LONG>(normal.image->GetWidth()),
                    static_cast<LONG>(normal.image->GetHeight())};
}

SIZE UxSizableButtonGadget::GetGlyphDesiredSize() {
  if (!glyphs_[0].image) return SIZE{0, 0};
  const auto [sx, sy] = DpiScale();
  return SIZE{Scaled(current_.cx, sx), Scaled(current_.cy, sy)};
}

void UxSizableButtonGadget::SetGlyph(int which, Gdiplus::Bitmap* image, SIZE size) {
  if (which != 0 && which != 1) {
    delete image;
    return;
  }
  const SIZE before = current_;
  Glyph& glyph = glyphs_[which];
  glyph.image.reset(image);
  glyph.fromSvg = false;
  if (which == 0) {
    glyph.resource = 0;  // no longer reloaded from a resource
    if (image && (size.cx < 1 || size.cy < 1))
      current_ = SIZE{static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())};
    else if (image)
      current_ = size;
  }
  owl::TGadgetWindow* window = GetGadgetWindow();
  if (!window || !window->GetHandle()) return;
  if (current_.cx != before.cx || current_.cy != before.cy) {
    window->LayoutSession();
    Invalidate();
  } else if (::IsWindowVisible(window->GetHandle())) {
    owl::TClientDC dc(window->GetHandle());
    Paint(dc);
  }
}

// ---- Size and layout
// ------------------------------------------------------------------------------

HFONT UxSizableButtonGadget::TextFont() const {
  if (font_) return font_;
  return GetGadgetWindow() ? GetGadgetWindow()->GetFont() : nullptr;
}

SIZE UxSizableButtonGadget::TextSize() {
  HDC dc = ::GetDC(nullptr);
  HFONT font = TextFont();
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  SIZE extent{0, 0};
  const std::u16string& text = GetText();
  if (!text.empty())
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return SIZE{extent.cx, tm.tmHeight};
}

void UxSizableButtonGadget::GetDesiredSize(owl::TSize& size) {
  if (!IsVisible()) {
    size = owl::TSize(0, 0);
    return;
  }
  UpdateGlyphSize();
  const auto [sx, sy] = DpiScale();
  owl::TGadget::GetDesiredSize(size);  // borders and margins
  const owl::TSize border = size;
  if ((GetStyle() & sBitmap) && glyphs_[0].image) {
    const SIZE glyph = GetGlyphDesiredSize();
    if (shrink_wrap_width_) size.cx += glyph.cx;
    if (shrink_wrap_height_) size.cy += glyph.cy;
  }
  if (GetStyle() & sText) {
    const SIZE text = TextSize();
    const TLayoutStyle layout = GetLayoutStyle();
    if (layout == lTextLeft || layout == lTextRight) {
      if (shrink_wrap_width_) size.cx += Scaled(2, sx) + text.cx;
      if (shrink_wrap_height_) size.cy = std::max<int>(size.cy, border.cy + text.cy);
    } else {
      if (shrink_wrap_height_) size.cy += text.cy + Scaled(2, sy);
      // The glyph is counted once: the wider of glyph and text.
      if (shrink_wrap_width_) size.cx = std::max<int>(size.cx, border.cx + text.cx);
    }
  }
  size.cx += Scaled(extra_.cx, sx);
  size.cy += Scaled(extra_.cy, sy);
}

void UxSizableButtonGadget::LayoutTextGlyph(const owl::TRect& inner, owl::TRect& text_rect,
                                            owl::TRect& glyph_rect) {
  text_rect = glyph_rect = inner;
  if (GetStyle() != sBitmapText) return;
  const auto [sx, sy] = DpiScale();
  const SIZE glyph = GetGlyphDesiredSize();
  const SIZE text = TextSize();
  const int gapX = Scaled(2, sx), gapY = Scaled(2, sy);
  switch (GetLayoutStyle()) {
    case lTextLeft:
      text_rect.right = std::min<int>(inner.right, inner.left + text.cx);
      glyph_rect.left = std::min<int>(inner.right, text_rect.right + gapX);
      break;
    case lTextTop:
      text_rect.bottom = std::min<int>(inner.bottom, inner.top + text.cy);
      glyph_rect.top = std::min<int>(inner.bottom, text_rect.bottom + gapY);
      break;
    case lTextRight:
      glyph_rect.right = std::min<int>(inner.right, inner.left + glyph.cx);
      text_rect.left = std::min<int>(inner.right, glyph_rect.right + gapX);
      break;
    case lTextBottom:
      glyph_rect.bottom = std::min<int>(inner.bottom, inner.top + glyph.cy);
      text_rect.top = std::min<int>(inner.bottom, glyph_rect.bottom + gapY);
      break;
  }
}

void UxSizableButtonGadget::GetTextGlyphRects(owl::TRect& text, owl::TRect& glyph) {
  LayoutTextGlyph(GetInnerRect(), text, glyph);
}

// ---- Command enabling, mouse, timer
// ---------------------------------------------------------------

void UxSizableButtonGadget::CommandEnable() {
  HWND window = WindowHandle();
  if (!window) return;
  UxSizableButtonGadgetEnabler enabler(window, *this);
  ::SendMessageW(window, owl::WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&enabler));
}

void UxSizableButtonGadget::MouseEnter(owl::uint keys, const owl::TPoint& point) {
  owl::TButtonTextGadget::MouseEnter(keys, point);
  if (!GetEnabled()) return;
  mouseState_ |= kHot;
  Invalidate(false);
}

void UxSizableButtonGadget::MouseLeave(owl::uint keys, const owl::TPoint& point) {
  owl::TButtonTextGadget::MouseLeave(keys, point);
  mouseState_ &= ~kHot;
  Invalidate(false);
}

void UxSizableButtonGadget::LButtonDown(owl::uint keys, const owl::TPoint& point) {
  mouseState_ = (mouseState_ & ~kHot) | kPressed;
  Invalidate(false);
  owl::TButtonTextGadget::LButtonDown(keys, point);
}

void UxSizableButtonGadget::LButtonUp(owl::uint keys, const owl::TPoint& point) {
  mouseState_ &= ~kPressed;
  Invalidate(false);
  owl::TButtonTextGadget::LButtonUp(keys, point);  // activates: the command goes out
}

void UxSizableButtonGadget::OnTimer() {
  Invalidate(false);
  Update();
}

// ---- Painting
// -------------------------------------------------------------------------------------

Gdiplus::ARGB UxSizableButtonGadget::FlashColour(int t) {
  const int alpha = std::clamp(
      static_cast<int>(std::sin(t * 1.2 * std::numbers::pi / 1000.0) * 128 + 128), 0, 255);
  return (static_cast<Gdiplus::ARGB>(alpha) << 24) + 0x00C8F0FFu;
}

void UxSizableButtonGadget::Paint(owl::TDC& dc) {
  UpdateGlyphSize();
  const owl::TRect bounds = GetBounds();
  if (bounds.IsEmpty()) return;
  owl::TMemoryDC buffer(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, bounds.Width(), bounds.Height());
  HGDIOBJ old = buffer.SelectObject(bitmap);
  ::BitBlt(buffer, 0, 0, bounds.Width(), bounds.Height(), dc, bounds.left, bounds.top, SRCCOPY);
  ::SetWindowOrgEx(buffer, bounds.left, bounds.top, nullptr);
  PaintUnbuffered(buffer);
  ::SetWindowOrgEx(buffer, 0, 0, nullptr);
  ::BitBlt(dc, bounds.left, bounds.top, bounds.Width(), bounds.Height(), buffer, 0, 0, SRCCOPY);
  buffer.SelectObject(old);
  ::DeleteObject(bitmap);
}

void UxSizableButtonGadget::PaintUnbuffered(owl::TDC& dc) {
  PaintBorder(dc);
  if (GetButtonState() == Indeterminate) return;
  owl::TRect text, glyph;
  LayoutTextGlyph(GetInnerRect(), text, glyph);
  if (GetStyle() & sText) PaintText(dc, text, GetText());
  if (GetStyle() & sBitmap) PaintGlyph(dc, glyph);
}

void UxSizableButtonGadget::PaintBorder(owl::TDC& dc) {
  if (theme_)
    PaintThemedFace(dc, GetBounds());
  else
    owl::TButtonTextGadget::PaintBorder(dc);
}

void UxSizableButtonGadget::PaintThemedFace(owl::TDC& dc, const owl::TRect& rect) {
  DrawThemedFace(dc, rect, true);
}

void UxSizableButtonGadget::DrawThemedFace(owl::TDC& dc, const owl::TRect& rect, bool withFlash) {
  ::DrawThemeParentBackground(WindowHandle(), dc, &rect);
  const bool pressed = IsDown() || (mouseState_ & kPressed);
  const int state = !GetEnabled() ? 4 : pressed ? 3 : (mouseState_ & kHot) ? 2 : 1;
  ::DrawThemeBackground(theme_, dc, BP_PUSHBUTTON, state, &rect, nullptr);
  if (GetEnabled())
    mouseState_ &= ~kPaintedDisabled;
  else
    mouseState_ |= kPaintedDisabled;

  Gdiplus::ARGB fill = 0;
  if (GetEnabled() && pressed)
    fill = 0x14007ED2u;  // translucent blue
  else if (withFlash && (flashState_ & 0x3)) {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    fill = FlashColour(now.wSecond * 1000 + now.wMilliseconds);
  }
  if (fill == 0) return;
  const int w = rect.Width() - 4, h = rect.Height() - 4;
  if (w <= 0 || h <= 0) return;
  Gdiplus::Graphics graphics(dc.GetHDC());
  Gdiplus::SolidBrush brush{Gdiplus::Color(fill)};
  graphics.FillRectangle(&brush, rect.left + 2, rect.top + 2, w, h);
}

void UxSizableButtonGadget::PaintText(owl::TDC& dc, owl::TRect& rect, const std::u16string& text) {
  HFONT font = TextFont();
  HGDIOBJ old = font ? dc.SelectObject(font) : nullptr;
  const UINT align = GetAlign() == aLeft ? DT_LEFT : GetAlign() == aCenter ? DT_CENTER : DT_RIGHT;
  // A caption is drawn whole or not at all: one narrower than its text shows none of it (a
  // caption cut to "S..." or to the dots alone names nothing).
  SIZE extent{0, 0};
  if (!text.empty())
    ::GetTextExtentPoint32W(dc.GetHDC(), text.c_str(), static_cast<int>(text.size()), &extent);
  if (extent.cx > rect.Width()) {
    if (old) dc.SelectObject(old);
    return;
  }
  const UINT format = align | DT_SINGLELINE | DT_NOCLIP | DT_VCENTER;
  UxThemeUIFace face(rect, text, format, ::GetSysColor(COLOR_BTNTEXT));
  if (GetEnabled())
    face.PaintFace(dc, rect.TopLeft());
  else
    face.PaintDisabled(dc, rect.TopLeft());  // etched, in the 3D highlight and shadow colours
  if (old) dc.SelectObject(old);
}

void UxSizableButtonGadget::PaintGlyph(owl::TDC& dc, const owl::TRect& rect) {
  if (GetButtonState() == Indeterminate) return;
  Gdiplus::Bitmap* image =
      IsDown() && glyphs_[1].image ? glyphs_[1].image.get() : glyphs_[0].image.get();
  if (!image) return;
  owl::TRect face = GetBounds();
  face.Inflate(-1, -1);
  UxThemeUIFace glyph(rect, image, face);
  if (GetEnabled())
    glyph.PaintFace(dc, rect.TopLeft());
  else
    glyph.PaintDisabled(dc, rect.TopLeft());
}
