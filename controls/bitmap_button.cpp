/*
 * Lays a picture over a push button after the button has painted itself. The setters store the
 * picture as a pair of GDI bitmaps, an icon or a borrowed GDI+ image and record its kind; painting
 * later reads that kind to measure, centre and draw the matching picture. Switching kinds leaves
 * the pictures of the other kinds stored. The disabled look is prepared in advance for bitmaps,
 * but made during painting for icons and GDI+ images.
 */
#include "controls/bitmap_button.h"

#include "platform/win/gdi/wingdi.h"

namespace WTLControls {

// Rows are source channels and columns are results, so pure red (255, 0, 0) gives 0.299 x 255,
// about 76, in each of red, green and blue. The zero last row adds no brightness. Callers pass the
// matrix by address, which stays valid because it is static.
const Gdiplus::ColorMatrix& GreyColorMatrix() {
  static const Gdiplus::ColorMatrix matrix{{{0.299f, 0.299f, 0.299f, 0, 0},
                                            {0.587f, 0.587f, 0.587f, 0, 0},
                                            {0.114f, 0.114f, 0.114f, 0, 0},
                                            {0, 0, 0, 1, 0},
                                            {0, 0, 0, 0, 0}}};
  return matrix;
}

namespace {

// Transparent parts of a picture turn black over this colour, so a picture with a transparent
// corner has black as the colour left out in the blit.
const Gdiplus::Color kOpaqueBlack(255, 0, 0, 0);

// Draws `bitmap` into `rect` leaving out every pixel of the colour of its pixel (0, 0).
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, const RECT& rect, SIZE size) {
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const COLORREF transparent = GetPixel(memory, 0, 0);
  TransparentBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0,
                 0, size.cx, size.cy, transparent);
  SelectObject(memory, old);
  DeleteDC(memory);
}

// `slot` becomes an HBITMAP of `image` over opaque black; the previous one is deleted. Nothing
// changes when the bitmap cannot be made.
void ReplaceBitmap(Gdiplus::Bitmap* image, HBITMAP& slot) {
  HBITMAP made = nullptr;
  if (image->GetHBITMAP(kOpaqueBlack, &made) != Gdiplus::Ok || made == nullptr) return;
  if (slot != nullptr && slot != made) DeleteObject(slot);
  slot = made;
}

}  // namespace

CWtlBitmapButton::~CWtlBitmapButton() {
  if (icon_ != nullptr) DestroyIcon(icon_);
  if (normal_ != nullptr) DeleteObject(normal_);
  if (disabled_ != nullptr) DeleteObject(disabled_);
}

void CWtlBitmapButton::SetImage(Gdiplus::Bitmap* image) {
  if (image == nullptr) return;
  ReplaceBitmap(image, normal_);
  kind_ = kBitmap;

  const auto width = static_cast<INT>(image->GetWidth());
  const auto height = static_cast<INT>(image->GetHeight());
  // This format has no alpha and a new bitmap starts black, so the grey copy lies over black too.
  // The inner block ends the Graphics object before the pixels are read for the HBITMAP.
  Gdiplus::Bitmap grey(width, height, Gdiplus::PixelFormat32bppRGB);
  {
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&GreyColorMatrix());
    Gdiplus::Graphics graphics(&grey);
    graphics.DrawImage(image, Gdiplus::Rect(0, 0, width, height), 0, 0, width, height,
                       Gdiplus::UnitPixel, &attributes);
  }
  ReplaceBitmap(&grey, disabled_);
}

void CWtlBitmapButton::SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* disabled) {
  if (normal == nullptr) return;
  ReplaceBitmap(normal, normal_);
  if (disabled != nullptr) ReplaceBitmap(disabled, disabled_);
  kind_ = kBitmap;
}

void CWtlBitmapButton::SetIcon(HICON icon, int width, int height) {
  // Setting the same icon again, for example with a new size, must not destroy the handle that is
  // about to be kept.
  if (icon_ != nullptr && icon_ != icon) DestroyIcon(icon_);
  icon_ = icon;
  iconWidth_ = width;
  iconHeight_ = height;
  kind_ = kIcon;
}

void CWtlBitmapButton::SetGdiplusImage(Gdiplus::Image* image) {
  image_ = image;
  kind_ = kGdiplusImage;
}

SIZE CWtlBitmapButton::GetImageSize() const {
  switch (kind_) {
    case kBitmap: {
      BITMAP bm{};
      if (normal_ == nullptr || GetObjectW(normal_, sizeof bm, &bm) == 0) return SIZE{0, 0};
      return SIZE{bm.bmWidth, bm.bmHeight};
    }
    case kIcon:
      return SIZE{iconWidth_, iconHeight_};
    default:
      if (image_ == nullptr) return SIZE{0, 0};
      return SIZE{static_cast<LONG>(image_->GetWidth()), static_cast<LONG>(image_->GetHeight())};
  }
}

RECT CWtlBitmapButton::GetImageRect() const {
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  const SIZE image = GetImageSize();
  const double width = client.right - client.left;
  const double height = client.bottom - client.top;
  RECT r;
  // A 75 by 23 client and a 16 by 16 image give 29.5 and 3.5, cut to left 29 and top 3, hence
  // right 45 and bottom 19. An image larger than the client can get negative edges.
  r.left = static_cast<LONG>(width * 0.5 - image.cx * 0.5);
  r.top = static_cast<LONG>(height * 0.5 - image.cy * 0.5);
  r.right = r.left + image.cx;
  r.bottom = r.top + image.cy;
  return r;
}

LRESULT CWtlBitmapButton::OnPaint(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  handled = TRUE;
  // The button's own painting goes first because it would cover the image. It also validates the
  // update region, so the image is drawn through a window DC, which is not limited to that region.
  const LRESULT result = DefWindowProc(msg, wparam, lparam);
  HDC dc = ::GetWindowDC(m_hWnd);
  if (dc == nullptr) return result;
  DrawImage(dc, GetImageRect());
  ::ReleaseDC(m_hWnd, dc);
  return result;
}

void CWtlBitmapButton::DrawImage(HDC dc, const RECT& rect) const {
  const bool enabled = IsWindowEnabled() != FALSE;
  // For the bitmap kind this is the size of normal_ even when disabled_ is drawn, so the two need
  // equal dimensions. A GetImageRect override that returns another size stretches the bitmap.
  const SIZE size = GetImageSize();
  switch (kind_) {
    case kBitmap: {
      HBITMAP bitmap = enabled ? normal_ : disabled_;
      if (bitmap != nullptr) DrawTransparentBitmap(dc, bitmap, rect, size);
      break;
    }
    case kIcon: {
      if (icon_ == nullptr) break;
      const int w = rect.right - rect.left, h = rect.bottom - rect.top;
      if (enabled) {
        DrawIconEx(dc, rect.left, rect.top, icon_, w, h, 0, nullptr, DI_NORMAL);
        break;
      }
      // Half-transparent: the icon in a 32-bit DIB, blended with constant alpha 127.
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (dib != nullptr) {
        HGDIOBJ old = SelectObject(memory, dib);
        DrawIconEx(memory, 0, 0, icon_, w, h, 0, nullptr, DI_NORMAL);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 127, AC_SRC_ALPHA};
        AlphaBlend(dc, rect.left, rect.top, w, h, memory, 0, 0, w, h, blend);
        SelectObject(memory, old);
        DeleteObject(dib);
      }
      DeleteDC(memory);
      break;
    }
    default: {
      if (image_ == nullptr) break;
      Gdiplus::Graphics graphics(dc);
      if (enabled) {
        graphics.DrawImage(image_, rect.left, rect.top);
      } else {
        Gdiplus::ImageAttributes attributes;
        attributes.SetColorMatrix(&GreyColorMatrix());
        graphics.DrawImage(image_, Gdiplus::Rect(rect.left, rect.top, size.cx, size.cy), 0, 0,
                           size.cx, size.cy, Gdiplus::UnitPixel, &attributes);
      }
      break;
    }
  }
}

}  // namespace WTLControls
