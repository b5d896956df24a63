// ux_theme_ui_face.h — UxThemeUIFace: the short-lived painter of one gadget face part (a text or
// a GDI+ image) for one paint of a themed gadget, in the normal or the disabled look.
//
// - Text (kind 0): DrawText of the text with the given format in the face rectangle, in the
//   DC's current font, transparent background, in the given colour. Disabled: etched (the 3D
//   highlight colour one pixel right and down, then the 3D shadow colour in place).
// - Image (kind 1): the image at its own pixel size, centred in the face rectangle and cut to the
//   clip rectangle, drawn with GDI+. An image that is not 32bpp PARGB has its opaque light grey
//   (ARGB 0xFFC0C0C0) drawn transparent. Disabled: every colour becomes 40 % grey
//   (102, 102, 102), the alpha is kept (a flat grey silhouette).
// The face neither owns the image nor selects a font. User-interface thread only.
#pragma once
#include <string>

#include "platform/images/gdiplus.h"
#include "platform/owl/ui_face.h"

class UxThemeUIFace : public owl::TUIFace {
 public:
  enum Kind { kText = 0, kImage = 1 };

  UxThemeUIFace(const owl::TRect& face, const std::u16string& text, UINT format, COLORREF colour);
  UxThemeUIFace(const owl::TRect& face, Gdiplus::Bitmap* image, const owl::TRect& clip);

  Kind GetKind() const { return kind_; }
  SIZE GetImageSize() const { return imageSize_; }
  UINT GetFormat() const { return format_; }

  // Draw at dstPt (the face rectangle's top-left moves there).
  void PaintFace(owl::TDC& dc, const owl::TPoint& dstPt) override;
  void PaintDisabled(owl::TDC& dc, const owl::TPoint& dstPt) override;

 private:
  void PaintImage(owl::TDC& dc, const owl::TPoint& dstPt, bool disabled);

  Kind kind_;
  COLORREF colour_ = 0;
  Gdiplus::Bitmap* image_ = nullptr;  // not owned
  SIZE imageSize_{0, 0};
  owl::TRect clip_;
};
