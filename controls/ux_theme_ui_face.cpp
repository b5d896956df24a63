// ux_theme_ui_face.cpp — text and image faces of the themed gadgets.
#include "controls/ux_theme_ui_face.h"

#include <algorithm>

// Draws one face part at a position given at paint time: text with GDI, or a bitmap with GDI+. The
// constructor used fixes the kind, and both paint overrides branch on it. Images of either look go
// through PaintImage, while disabled text is left to the base class. The bitmap's size is read
// once at construction, but its pixels are read at each paint, so the bitmap must outlive the
// face.
UxThemeUIFace::UxThemeUIFace(const owl::TRect& face, const std::u16string& text, UINT format,
                             COLORREF colour)
    : owl::TUIFace(face, text, owl::TColor::Sys3dFace, format), kind_(kText), colour_(colour) {}

UxThemeUIFace::UxThemeUIFace(const owl::TRect& face, Gdiplus::Bitmap* image, const owl::TRect& clip)
    : owl::TUIFace(face, static_cast<HBITMAP>(nullptr)), kind_(kImage), image_(image), clip_(clip) {
  if (image_)
    imageSize_ =
        SIZE{static_cast<LONG>(image_->GetWidth()), static_cast<LONG>(image_->GetHeight())};
}

void UxThemeUIFace::PaintFace(owl::TDC& dc, const owl::TPoint& dstPt) {
  if (kind_ == kImage) {
    PaintImage(dc, dstPt, false);
    return;
  }
  owl::TRect r(dstPt, faceRect_.Size());
  const int mode = dc.SetBkMode(TRANSPARENT);
  const COLORREF old = dc.SetTextColor(colour_);
  dc.DrawText(text_, r, format_);
  dc.SetTextColor(old);
  dc.SetBkMode(mode);
}

void UxThemeUIFace::PaintDisabled(owl::TDC& dc, const owl::TPoint& dstPt) {
  if (kind_ == kImage)
    PaintImage(dc, dstPt, true);
  else
    owl::TUIFace::PaintDisabled(dc, dstPt);  // etched text
}

void UxThemeUIFace::PaintImage(owl::TDC& dc, const owl::TPoint& dstPt, bool disabled) {
  if (!image_ || imageSize_.cx <= 0 || imageSize_.cy <= 0) return;
  // Centred in the face as placed at dstPt; the clip moves with it.
  const int dx = dstPt.x - faceRect_.left, dy = dstPt.y - faceRect_.top;
  owl::TRect clip = clip_;
  clip.Offset(dx, dy);
  // Half the spare room goes on each side: a 16-pixel image in a 20-pixel face starts 2 pixels in.
  // A larger image gets a negative offset and is then cut by the clip.
  const int x = dstPt.x + (faceRect_.Width() - imageSize_.cx) / 2;
  const int y = dstPt.y + (faceRect_.Height() - imageSize_.cy) / 2;
  const owl::TRect place(x, y, x + imageSize_.cx, y + imageSize_.cy);
  const owl::TRect shown = place & clip;
  if (shown.IsEmpty()) return;

  Gdiplus::ImageAttributes attributes;
  if (image_->GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB) {
    // Bitmaps drawn for a light grey button face: that grey is the background.
    const Gdiplus::ColorMap grey{Gdiplus::Color(0xFFC0C0C0u), Gdiplus::Color(0x00000000u)};
    attributes.SetRemapTable(1, &grey);
  }
  if (disabled) {
    Gdiplus::ColorMatrix silhouette{};
    silhouette.m[3][3] = 1.0f;  // alpha kept
    // Row 4 is added to the result; with the colour rows zero it alone sets the colour.
    silhouette.m[4][0] = silhouette.m[4][1] = silhouette.m[4][2] = 0.4f;
    attributes.SetColorMatrix(&silhouette);
  }
  Gdiplus::Graphics graphics(dc.GetHDC());
  // The source offset equals what the clip cut off at the left and top, so the image is not scaled
  // or shifted.
  graphics.DrawImage(image_, Gdiplus::Rect(shown.left, shown.top, shown.Width(), shown.Height()),
                     shown.left - place.left, shown.top - place.top, shown.Width(), shown.Height(),
                     Gdiplus::UnitPixel, &attributes);
}
