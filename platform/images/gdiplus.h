// gdiplus.h — the members of the platform's GDI+ that the module uses: start-up, bitmaps (from
// streams, resources, or new), graphics over a bitmap or a DC, image attributes with colour
// matrices, colour keys and remap tables, solid brushes, LockBits.
//
// Pixel arithmetic is exact and documented so that tests can compute expectations by hand:
// - Bitmaps hold straight (non-premultiplied) ARGB; PixelFormat32bppRGB bitmaps keep alpha 255.
// - DrawImage through ImageAttributes, per source pixel: (1) the remap table replaces a colour
//   equal to an entry's old colour (all four channels) by its new colour; (2) the colour key
//   makes a pixel transparent (0,0,0,0) when each of R, G, B lies within [low, high]; (3) the
//   colour matrix maps v = (R, G, B, A, 1) / 255 (single precision) to out_j = sum_i v_i m[i][j],
//   clamped to [0, 1], and channel = floor(out_j * 255 + 0.5).
// - The result is composited source-over onto the target: with sa = A / 255,
//   C = round(Cs * sa + Cd * (1 - sa)) for an opaque target (alpha 255 stays 255); onto a
//   transparent target pixel the source is copied.
// - Scaling (a destination size different from the source size) samples the nearest pixel, so
//   scaled pixels stay hand-computable. No caller relies on smoothing: the glyphs that change
//   size with the DPI come from SVG resources rendered at the target size, and PNG images are
//   copied at their own size.
// Failures are Status codes; a Bitmap or Graphics that failed to construct reports them through
// GetLastStatus.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win/gdi/gdi.h"

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13
};

using ARGB = DWORD;
using PixelFormat = INT;
using REAL = float;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeHighQualityBicubic = 7 };
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeAntiAlias = 4 };

class Color {
 public:
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | b;
  }

 private:
  ARGB argb_;
};

struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};

struct ColorMatrix {
  REAL m[5][5];
};
struct ColorMap {
  Color oldColor;
  Color newColor;
};

struct BitmapData {
  UINT Width = 0;
  UINT Height = 0;
  INT Stride = 0;
  Gdiplus::PixelFormat PixelFormat = 0;  // NOLINT: the platform names the field after its type
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
// Counts start-ups; objects work regardless (the stand-in needs no global state).
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);
int GdiplusStartupCount();  // for tests: start-ups not yet shut down

class ImageAttributes {
 public:
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetColorKey(const Color& low, const Color& high,
                     ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetRemapTable(UINT count, const ColorMap* map,
                       ColorAdjustType type = ColorAdjustTypeDefault);
  // The colour a source pixel (straight ARGB) becomes.
  ARGB Apply(ARGB pixel) const;

 private:
  std::optional<ColorMatrix> matrix_;
  std::optional<std::pair<Color, Color>> key_;
  std::vector<ColorMap> remap_;
};

class Image {
 public:
  virtual ~Image() = default;
  UINT GetWidth() const { return width_; }
  UINT GetHeight() const { return height_; }
  PixelFormat GetPixelFormat() const { return format_; }
  Status GetLastStatus() const { return status_; }
  // Straight ARGB pixels, row-major.
  const std::vector<ARGB>& Pixels() const { return pixels_; }

 protected:
  UINT width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat32bppARGB;
  std::vector<ARGB> pixels_;
  mutable Status status_ = Ok;
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  // PNG or BMP bytes; a failed decode leaves a 0 x 0 bitmap with status UnknownImageFormat.
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  // An RT_BITMAP resource of the module.
  static Bitmap* FromResource(HINSTANCE instance, LPCWSTR name);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);

  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
  // A new 32 bpp GDI bitmap of the image composited over `background` (opaque result).
  Status GetHBITMAP(const Color& background, HBITMAP* out) const;
  // Exposes the pixels of `rect` in `format` (32bppARGB, 32bppPARGB or 32bppRGB). Nested locks
  // fail with WrongState. Written pixels are taken back on UnlockBits.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);

 private:
  Bitmap() = default;
  void InitFrom(const gdi::Surface& premultiplied);
  struct Lock {
    Rect rect;
    UINT flags;
    PixelFormat format;
    std::vector<std::uint32_t> buffer;
  };
  std::optional<Lock> lock_;
};

class Brush {
 public:
  virtual ~Brush() = default;
};
class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) : color_(c) {}
  Color GetColor() const { return color_; }

 private:
  Color color_;
};

class Graphics {
 public:
  explicit Graphics(Image* image);
  explicit Graphics(HDC hdc);
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  Status GetLastStatus() const { return status_; }

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight,
                   Unit unit, const ImageAttributes* attributes = nullptr, void* callback = nullptr,
                   void* callbackData = nullptr);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
  }
  Status Clear(const Color& color);
  Status SetInterpolationMode(InterpolationMode) { return Ok; }
  Status SetSmoothingMode(SmoothingMode) { return Ok; }

 private:
  // Writes straight-ARGB `src` (w x h) at (x, y) of the target, compositing source-over.
  void Composite(const std::vector<ARGB>& src, INT w, INT h, INT x, INT y);
  Image* image_ = nullptr;
  HDC hdc_ = nullptr;
  Status status_ = Ok;
};

}  // namespace Gdiplus
