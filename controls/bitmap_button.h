// bitmap_button.h — WTLControls::CWtlBitmapButton: subclasses an existing dialog push button and
// draws an image over it, with a luminance-grey copy while the button is disabled.
//
// The owner creates the object and subclasses the button (SubclassWindow); the button's own
// procedure paints first, then the image is drawn centred into the button's window DC. The
// image's pixel (0, 0) colour is transparent in the blit. User-interface thread only.
#pragma once
#include "platform/atl/atlctrls.h"
#include "platform/atl/atlwin.h"
#include "platform/images/gdiplus.h"

namespace WTLControls {

// The grey look: every colour channel becomes 0.299 R + 0.587 G + 0.114 B, alpha is kept.
const Gdiplus::ColorMatrix& GreyColorMatrix();

class CWtlBitmapButton
    : public ATL::CWindowImpl<CWtlBitmapButton, WTL::CButton,
                              ATL::CWinTraits<WS_CHILD | WS_VISIBLE | BS_BITMAP, 0>> {
 public:
  enum ImageKind { kBitmap = 0, kIcon = 1, kGdiplusImage = 2 };

  CWtlBitmapButton() = default;
  ~CWtlBitmapButton() override;

  BEGIN_MSG_MAP(CWtlBitmapButton)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  END_MSG_MAP()

  // Does nothing for null. Otherwise the normal bitmap becomes the image over opaque black and
  // the disabled bitmap its grey copy over opaque black (each replacing the previous one only
  // when it could be made); the kind becomes kBitmap. The caller keeps the image; the button
  // does not repaint by itself.
  void SetImage(Gdiplus::Bitmap* image);
  // The bitmap kind with a picture of its own for the disabled state: the normal bitmap becomes
  // `normal` and the disabled bitmap `disabled` (no grey copy), each over opaque black. Nothing
  // for a null `normal`; a null `disabled` leaves the disabled bitmap as it was. The caller keeps
  // both images (one pair may serve several buttons).
  void SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* disabled);
  // The icon kind (the button takes the icon and destroys it) and the GDI+ image kind (the
  // caller keeps the image, which must outlive the button's use of it).
  void SetIcon(HICON icon, int width, int height);
  void SetGdiplusImage(Gdiplus::Image* image);

  // The client rectangle's centre minus half the image size, each side computed in double
  // precision and truncated toward zero; right and bottom add the image size.
  virtual RECT GetImageRect() const;
  SIZE GetImageSize() const;

  int Kind() const { return kind_; }
  HBITMAP NormalBitmap() const { return normal_; }
  HBITMAP DisabledBitmap() const { return disabled_; }

 private:
  LRESULT OnPaint(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled);
  void DrawImage(HDC dc, const RECT& rect) const;

  HBITMAP normal_ = nullptr;
  HBITMAP disabled_ = nullptr;
  HICON icon_ = nullptr;
  Gdiplus::Image* image_ = nullptr;
  int kind_ = kBitmap;
  int iconHeight_ = 0;
  int iconWidth_ = 0;
};

}  // namespace WTLControls
