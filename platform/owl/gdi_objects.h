// gdi_objects.h — OWL's GDI object wrappers over the gdi stand-in: TColor, TGdiObject and its
// kinds TPen, TBrush, TFont (TDefaultGUIFont, TGadgetWindowFont), TBitmap, TRegion, and TIcon.
//
// A wrapper owns its handle when it created it (or was given it with autoDelete) and deletes it
// when destroyed; a wrapper of a stock object or a borrowed handle never deletes. Construction
// that cannot create its object throws TXGdi (as OWL does), so a wrapper always holds a handle.
#pragma once
#include <stdexcept>
#include <string>

#include "platform/owl/geometry.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace owl {

// A GDI object could not be created or loaded.
class TXGdi : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A colour: an RGB value, or a system colour index (Sys) resolved when asked (GetValue).
class TColor {
 public:
  constexpr TColor() = default;
  constexpr TColor(BYTE r, BYTE g, BYTE b) : value_(RGB(r, g, b)) {}
  constexpr TColor(COLORREF value) : value_(value) {}  // NOLINT: OWL converts implicitly
  // The system colour `index` (COLOR_*), followed when it changes.
  static constexpr TColor Sys(int index) { return TColor(kSysFlag | static_cast<COLORREF>(index)); }
  bool IsSysColor() const { return (value_ & kSysFlag) != 0; }
  // The RGB value now (system colours looked up).
  COLORREF GetValue() const {
    return IsSysColor() ? ::GetSysColor(static_cast<int>(value_ & 0xFF)) : value_;
  }
  operator COLORREF() const { return GetValue(); }  // NOLINT
  BYTE Red() const { return GetRValue(GetValue()); }
  BYTE Green() const { return GetGValue(GetValue()); }
  BYTE Blue() const { return GetBValue(GetValue()); }
  bool operator==(const TColor& other) const { return GetValue() == other.GetValue(); }

  static const TColor Black, White, LtGray, Gray, LtRed, LtGreen, LtBlue, Sys3dFace, SysBtnText,
      SysWindow, SysWindowText, SysGrayText, SysHighlight, SysHighlightText, Sys3dShadow,
      Sys3dHilight;

 private:
  static constexpr COLORREF kSysFlag = 0x80000000;
  COLORREF value_ = 0;
};

class TGdiObject {
 public:
  virtual ~TGdiObject();
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  HGDIOBJ GetHandle() const { return handle_; }
  bool IsOwned() const { return owned_; }

 protected:
  TGdiObject(HGDIOBJ handle, bool owned, const char* what);
  HGDIOBJ handle_;
  bool owned_;
};

class TPen : public TGdiObject {
 public:
  explicit TPen(const TColor& color, int width = 1, int style = PS_SOLID);
  explicit TPen(const LOGPEN& lp);
  // ExtCreatePen: a geometric or cosmetic pen with a solid brush of `color`.
  TPen(DWORD style, int width, const TColor& color);
  explicit TPen(HPEN handle, bool autoDelete = false);
  operator HPEN() const { return static_cast<HPEN>(handle_); }  // NOLINT
  LOGPEN GetObject() const;
};

class TBrush : public TGdiObject {
 public:
  explicit TBrush(const TColor& color);
  explicit TBrush(const class TBitmap& pattern);  // a pattern brush (the bitmap is copied)
  explicit TBrush(HBRUSH handle, bool autoDelete = false);
  operator HBRUSH() const { return static_cast<HBRUSH>(handle_); }  // NOLINT
  LOGBRUSH GetObject() const;
};

class TFont : public TGdiObject {
 public:
  // CreateFont's parameters, in its order.
  TFont(const std::u16string& face, int height, int width = 0, int escapement = 0,
        int orientation = 0, int weight = FW_NORMAL, BYTE pitchAndFamily = DEFAULT_PITCH,
        BYTE italic = false, BYTE underline = false, BYTE strikeout = false,
        BYTE charSet = DEFAULT_CHARSET, BYTE outputPrecision = OUT_DEFAULT_PRECIS,
        BYTE clipPrecision = CLIP_DEFAULT_PRECIS, BYTE quality = DEFAULT_QUALITY);
  explicit TFont(const LOGFONTW& lf);
  explicit TFont(HFONT handle, bool autoDelete = false);
  operator HFONT() const { return static_cast<HFONT>(handle_); }  // NOLINT
  LOGFONTW GetObject() const;
  int GetHeight() const;  // lfHeight as created (negative: character height)
  std::u16string GetFaceName() const;
  // The font's height and average character width on `dc` (or a screen DC), as
  // GetTextMetrics reports them.
  TEXTMETRICW GetTextMetrics(HDC dc = nullptr) const;
};

// The stock DEFAULT_GUI_FONT (never deleted).
class TDefaultGUIFont : public TFont {
 public:
  TDefaultGUIFont();
};

// The font of gadget windows and tips: the default GUI font's face at `pointSize` points of the
// screen (owned, deleted with the object).
class TGadgetWindowFont : public TFont {
 public:
  explicit TGadgetWindowFont(int pointSize = 8, bool bold = false, bool italic = false);
};

class TBitmap : public TGdiObject {
 public:
  // Bitmap resource `name` of `module` (LoadBitmapW).
  TBitmap(HINSTANCE module, LPCWSTR name);
  // A bitmap compatible with `dc` (a 32-bit one when dc is null).
  TBitmap(HDC dc, int width, int height);
  // A monochrome or colour bitmap of the given planes and bits per pixel (CreateBitmap).
  TBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits = nullptr);
  explicit TBitmap(HBITMAP handle, bool autoDelete = false);
  operator HBITMAP() const { return static_cast<HBITMAP>(handle_); }  // NOLINT
  int Width() const;
  int Height() const;
  TSize Size() const { return TSize(Width(), Height()); }
  BITMAP GetObject() const;
};

class TRegion : public TGdiObject {
 public:
  TRegion();  // empty
  explicit TRegion(const TRect& r);
  TRegion(const POINT* points, int count, int fillMode = ALTERNATE);
  TRegion(const TRect& r, const TSize& corner);  // round rectangle, corner ellipse size
  explicit TRegion(HRGN handle, bool autoDelete = false);
  TRegion(const TRegion& other);                                // a copy of the region
  operator HRGN() const { return static_cast<HRGN>(handle_); }  // NOLINT
  bool Contains(const TPoint& p) const { return ::PtInRegion(*this, p.x, p.y) != 0; }
  bool Touches(const TRect& r) const { return ::RectInRegion(*this, &r) != 0; }
  TRect GetRgnBox() const;
  bool operator==(const TRegion& other) const { return ::EqualRgn(*this, other) != 0; }
  bool operator!=(const TRegion& other) const { return !(*this == other); }
  TRegion& operator+=(const TSize& delta);  // offset
  TRegion& operator-=(const TSize& delta);
  TRegion& operator|=(const TRegion& other);  // union
  TRegion& operator|=(const TRect& r);
  TRegion& operator&=(const TRegion& other);  // intersection
  TRegion& operator&=(const TRect& r);
  TRegion& operator-=(const TRegion& other);  // difference
  TRegion& operator^=(const TRegion& other);  // exclusive or
  void SetRectRgn(const TRect& r) { ::SetRectRgn(*this, r.left, r.top, r.right, r.bottom); }

 private:
  TRegion& Combine(HRGN other, int mode);
};

class TIcon {
 public:
  // Icon resource `name` of `module` (or a system icon with a null module), LoadIconW: shared,
  // never destroyed.
  TIcon(HINSTANCE module, LPCWSTR name);
  // An icon handle; destroyed with the wrapper when autoDelete.
  explicit TIcon(HICON handle, bool autoDelete = false);
  ~TIcon();
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;
  HICON GetHandle() const { return handle_; }
  operator HICON() const { return handle_; }  // NOLINT
  TSize GetSize() const;

 private:
  HICON handle_;
  bool owned_;
};

}  // namespace owl
