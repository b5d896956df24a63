// gdiplus.cpp — the GDI+ shim: straight-ARGB bitmaps, image attributes and compositing.
#include "platform/images/gdiplus.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/images/image_codecs.h"
#include "platform/win/kernel/resources.h"

namespace Gdiplus {
namespace {

// Keeps bitmaps as rows of straight, non-premultiplied ARGB pixels and draws them onto each other
// or into a device context. Decoded images and GDI surfaces arrive premultiplied and are converted
// on entry; the way back to GDI flattens or premultiplies again. Drawing first builds a block of
// pixels of the destination size, sampled from an image or filled with a brush colour, and one
// compositing step then blends it into the target. Errors found during construction are kept as a
// status, which the drawing calls check before they touch a target.
std::atomic<int> g_startups{0};

ARGB Unpremultiply(std::uint32_t p) {
  const unsigned a = p >> 24;
  // With alpha 0 no colour can be recovered, and the division below would be by zero.
  if (a == 0) return 0;
  if (a == 255) return p;
  // Adding a / 2 rounds to nearest: alpha 128 and channel 64 give (16320 + 64) / 128 = 128. The
  // cap matters for channels larger than their alpha, which valid premultiplied data does not
  // have: 200 at alpha 128 would give 398.
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return Color::MakeARGB(static_cast<BYTE>(a), static_cast<BYTE>(un((p >> 16) & 0xFF)),
                         static_cast<BYTE>(un((p >> 8) & 0xFF)), static_cast<BYTE>(un(p & 0xFF)));
}

std::uint32_t Premultiply(ARGB p) {
  const unsigned a = p >> 24;
  // Rounds to nearest, so 128 at alpha 128 becomes 64. Low alpha loses colour for good: at alpha 1
  // a channel becomes 0 or 1, and Unpremultiply turns that into 0 or 255.
  auto m = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
}

// Rounds halves up. The argument must lie between 0 and 255, as the cast does not clamp.
BYTE Round255(double v) { return static_cast<BYTE>(std::floor(v + 0.5)); }

// Source-over of straight `s` onto straight `d`.
ARGB Over(ARGB s, ARGB d) {
  const unsigned sa = s >> 24, da = d >> 24;
  // Returning s for an empty destination also covers two fully transparent pixels, where outA
  // below would be 0 and the division meaningless.
  if (sa == 255 || da == 0) return s;
  if (sa == 0) return d;
  const double a = sa / 255.0;
  // Over an opaque destination the result stays opaque and needs no division: white at alpha 128
  // over black gives 255 * 128 / 255 = 128 in each channel.
  if (da == 255) {
    auto ch = [&](int shift) {
      return Round255(((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (1 - a));
    };
    return Color::MakeARGB(255, ch(16), ch(8), ch(0));
  }
  // The destination shows through by its own alpha times what the source leaves free. Two pixels
  // of alpha 128 give 128 + 128 * 127 / 255 = 191.7, stored as 192. Channels are weighted the same
  // way and divided by outA to become straight again.
  const double db = da / 255.0, outA = a + db * (1 - a);
  auto ch = [&](int shift) {
    return Round255((((s >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * db * (1 - a)) / outA);
  };
  return Color::MakeARGB(Round255(outA * 255), ch(16), ch(8), ch(0));
}

std::vector<std::uint8_t> ReadAll(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  if (!stream) return bytes;
  std::uint8_t buf[4096];
  while (true) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buf, sizeof buf, &got);
    // A failed read ends the loop like the end of the stream does, and the bytes gathered so far
    // are still returned.
    if (FAILED(hr) || got == 0) break;
    bytes.insert(bytes.end(), buf, buf + got);
    // Above 268435456 bytes everything is dropped. The caller then sees an empty result, the same
    // as for a null stream.
    if (bytes.size() > (1u << 28)) return {};  // larger than any image the module reads
  }
  return bytes;
}

}  // namespace

// The token is simply the new startup count, and GdiplusShutdown ignores it. What counts is that
// each successful startup is paired with one shutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
  if (!token || !input) return InvalidParameter;
  *token = static_cast<ULONG_PTR>(++g_startups);
  return Ok;
}
void GdiplusShutdown(ULONG_PTR) { --g_startups; }
int GdiplusStartupCount() { return g_startups; }

// ---- ImageAttributes ---------------------------------------------------------------------------
Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags,
                                       ColorAdjustType) {
  if (!matrix) return InvalidParameter;
  // The matrix is copied, so the caller's may go away afterwards. The flags and the adjust type
  // have no effect here.
  matrix_ = *matrix;
  return Ok;
}
Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
  matrix_.reset();
  return Ok;
}
Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType) {
  key_ = std::make_pair(low, high);
  return Ok;
}
Status ImageAttributes::ClearColorKey(ColorAdjustType) {
  key_.reset();
  return Ok;
}
Status ImageAttributes::SetRemapTable(UINT count, const ColorMap* map, ColorAdjustType) {
  if (count > 0 && !map) return InvalidParameter;
  // Replaces the whole table; a count of 0 empties it, and map may then be null.
  remap_.assign(map, map + count);
  return Ok;
}

// The order is fixed: remap, then colour key, then matrix, each working on the result of the one
// before. The key therefore sees the remapped colour.
ARGB ImageAttributes::Apply(ARGB p) const {
  for (const ColorMap& m : remap_) {
    // The whole value must match, alpha included, and the first matching entry wins. A replaced
    // colour is not looked up again.
    if (m.oldColor.GetValue() == p) {
      p = m.newColor.GetValue();
      break;
    }
  }
  if (key_) {
    const Color c(p);
    const Color &lo = key_->first, &hi = key_->second;
    // Both bounds are inclusive and each channel is tested on its own; alpha plays no part.
    if (c.GetR() >= lo.GetR() && c.GetR() <= hi.GetR() && c.GetG() >= lo.GetG() &&
        c.GetG() <= hi.GetG() && c.GetB() >= lo.GetB() && c.GetB() <= hi.GetB()) {
      // The pixel becomes transparent black. If a matrix is set it still runs, and then only its
      // last row contributes.
      p = 0;
    }
  }
  if (matrix_) {
    // A row vector of red, green, blue, alpha and a constant 1, so row 4 of the matrix is an
    // offset. With an otherwise identity matrix and m[4][0] = 0.2, a red of 51 (0.2) becomes 0.4,
    // stored as 102.
    const float v[5] = {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f,
                        (p & 0xFF) / 255.0f, ((p >> 24) & 0xFF) / 255.0f, 1.0f};
    BYTE out[4];
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int i = 0; i < 5; ++i) s += v[i] * matrix_->m[i][j];
      // Clamping keeps the cast to BYTE in range when the matrix brightens or inverts beyond the
      // limits.
      s = std::clamp(s, 0.0f, 1.0f);
      out[j] = static_cast<BYTE>(std::floor(s * 255.0f + 0.5f));
    }
    p = Color::MakeARGB(out[3], out[0], out[1], out[2]);
  }
  return p;
}

// ---- Bitmap ------------------------------------------------------------------------------------
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > img::kMaxImageSide || height > img::kMaxImageSide) {
    status_ = InvalidParameter;
    return;
  }
  width_ = static_cast<UINT>(width);
  height_ = static_cast<UINT>(height);
  format_ = format;
  // Formats without alpha start as opaque black, the others as fully transparent.
  const ARGB fill =
      (format == PixelFormat32bppRGB || format == PixelFormat24bppRGB) ? 0xFF000000u : 0u;
  pixels_.assign(static_cast<size_t>(width) * height, fill);
}

void Bitmap::InitFrom(const gdi::Surface& s) {
  width_ = static_cast<UINT>(s.width);
  height_ = static_cast<UINT>(s.height);
  format_ = PixelFormat32bppARGB;
  pixels_.resize(s.pixels.size());
  std::transform(s.pixels.begin(), s.pixels.end(), pixels_.begin(), Unpremultiply);
}

Bitmap::Bitmap(IStream* stream, BOOL) {
  const std::vector<std::uint8_t> bytes = ReadAll(stream);
  if (auto s = img::DecodeImage(bytes)) {
    InitFrom(*s);
  } else {
    // No bytes at all means a missing, empty or oversized stream; bytes that cannot be decoded are
    // reported as a format problem.
    status_ = bytes.empty() ? InvalidParameter : UnknownImageFormat;
  }
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  gdi::SurfacePtr s = gdi::GetBitmapSurface(bitmap);
  if (!s) {
    status_ = InvalidParameter;
    return;
  }
  InitFrom(*s);
  // InitFrom marks the bitmap as ARGB, so the format has to be changed after it.
  format_ = PixelFormat32bppRGB;
  for (auto& p : pixels_) p |= 0xFF000000u;
}

Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
  return new Bitmap(bitmap, palette);
}

// Returns an object even on failure, with the reason in its status. The caller has to check that
// status and delete the object in either case.
Bitmap* Bitmap::FromResource(HINSTANCE instance, LPCWSTR name) {
  auto* b = new Bitmap();
  HRSRC res = FindResourceW(instance, name, RT_BITMAP);
  HGLOBAL data = res ? LoadResource(instance, res) : nullptr;
  const auto* bytes = data ? static_cast<const std::uint8_t*>(LockResource(data)) : nullptr;
  const DWORD size = res ? SizeofResource(instance, res) : 0;
  if (!bytes || size == 0) {
    b->status_ = InvalidParameter;
    return b;
  }
  if (auto s = img::DecodeImage(std::span<const std::uint8_t>(bytes, size))) {
    b->InitFrom(*s);
    b->format_ = PixelFormat32bppRGB;
  } else {
    b->status_ = UnknownImageFormat;
  }
  return b;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!color || x < 0 || y < 0 || x >= static_cast<INT>(width_) || y >= static_cast<INT>(height_)) {
    return InvalidParameter;
  }
  *color = Color(pixels_[static_cast<size_t>(y) * width_ + x]);
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (x < 0 || y < 0 || x >= static_cast<INT>(width_) || y >= static_cast<INT>(height_)) {
    return InvalidParameter;
  }
  ARGB v = color.GetValue();
  // Pixels of an RGB bitmap are kept opaque on each write, so a translucent colour does not bring
  // alpha in.
  if (format_ == PixelFormat32bppRGB) v |= 0xFF000000u;
  pixels_[static_cast<size_t>(y) * width_ + x] = v;
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) const {
  if (!out) return InvalidParameter;
  *out = nullptr;
  // The failure is also recorded in the bitmap's own status.
  if (width_ == 0) return status_ = WrongState;
  gdi::Surface s(static_cast<int>(width_), static_cast<int>(height_));
  const ARGB bg = background.GetValue() | 0xFF000000u;
  // The background is forced opaque, so each blended pixel is opaque too. For those the straight
  // and premultiplied forms are equal, and no conversion is needed for the surface.
  for (size_t i = 0; i < pixels_.size(); ++i) s.pixels[i] = Over(pixels_[i], bg) | 0xFF000000u;
  *out = gdi::CreateBitmapFromSurface(s);
  return *out ? Ok : OutOfMemory;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!data) return InvalidParameter;
  // One lock at a time: a second call fails until UnlockBits has released the first.
  if (lock_) return WrongState;
  const Rect r = rect ? *rect : Rect(0, 0, static_cast<INT>(width_), static_cast<INT>(height_));
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 ||
      r.X + r.Width > static_cast<INT>(width_) || r.Y + r.Height > static_cast<INT>(height_)) {
    return InvalidParameter;
  }
  if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB &&
      format != PixelFormat32bppRGB) {
    return NotImplemented;
  }
  Lock lock{r, flags, format, {}};
  lock.buffer.resize(static_cast<size_t>(r.Width) * r.Height);
  // The region is copied whatever the flags say, so pixels that a writing caller leaves alone
  // still hold image data when they are written back.
  for (INT y = 0; y < r.Height; ++y) {
    for (INT x = 0; x < r.Width; ++x) {
      ARGB p = pixels_[static_cast<size_t>(r.Y + y) * width_ + (r.X + x)];
      if (format == PixelFormat32bppPARGB) p = Premultiply(p);
      if (format == PixelFormat32bppRGB) p |= 0xFF000000u;
      lock.buffer[static_cast<size_t>(y) * r.Width + x] = p;
    }
  }
  lock_ = std::move(lock);
  data->Width = static_cast<UINT>(r.Width);
  data->Height = static_cast<UINT>(r.Height);
  // Rows are packed at four bytes per pixel without padding, so a region 10 pixels wide has a
  // stride of 40.
  data->Stride = r.Width * 4;
  data->PixelFormat = format;
  // Scan0 points into the buffer owned by lock_, not into the bitmap. It stays valid until
  // UnlockBits, and changes made through it reach the bitmap no earlier than that.
  data->Scan0 = lock_->buffer.data();
  return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
  // Scan0 identifies the lock, so the caller has to hand back the pointer LockBits gave it.
  if (!data || !lock_ || data->Scan0 != lock_->buffer.data()) return WrongState;
  const Lock& l = *lock_;
  // Without the write flag, changes to the buffer are discarded.
  if (l.flags & ImageLockModeWrite) {
    for (INT y = 0; y < l.rect.Height; ++y) {
      for (INT x = 0; x < l.rect.Width; ++x) {
        ARGB p = l.buffer[static_cast<size_t>(y) * l.rect.Width + x];
        if (l.format == PixelFormat32bppPARGB) p = Unpremultiply(p);
        if (l.format == PixelFormat32bppRGB || format_ == PixelFormat32bppRGB) p |= 0xFF000000u;
        pixels_[static_cast<size_t>(l.rect.Y + y) * width_ + (l.rect.X + x)] = p;
      }
    }
  }
  // l refers into lock_, so the reset has to wait until the write-back is done. It also frees the
  // buffer, hence the null Scan0 that follows.
  lock_.reset();
  data->Scan0 = nullptr;
  return Ok;
}

// ---- Graphics ----------------------------------------------------------------------------------
Graphics::Graphics(Image* image) : image_(image) {
  if (!image || image->GetWidth() == 0) status_ = InvalidParameter;
}
Graphics::Graphics(HDC hdc) : hdc_(hdc) {
  if (!gdi::IsValidDc(hdc)) status_ = InvalidParameter;
}

void Graphics::Composite(const std::vector<ARGB>& src, INT w, INT h, INT x, INT y) {
  if (image_) {
    const INT W = static_cast<INT>(image_->width_), H = static_cast<INT>(image_->height_);
    const bool opaque = image_->format_ == PixelFormat32bppRGB;
    for (INT j = 0; j < h; ++j) {
      for (INT i = 0; i < w; ++i) {
        const INT tx = x + i, ty = y + j;
        // Clips pixel by pixel, so x and y may be negative and the block may reach past the right
        // and bottom edges.
        if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
        ARGB& d = image_->pixels_[static_cast<size_t>(ty) * W + tx];
        d = Over(src[static_cast<size_t>(j) * w + i], d);
        if (opaque) d |= 0xFF000000u;
      }
    }
    return;
  }
  // Into a DC: a premultiplied image blended with per-pixel alpha.
  gdi::Surface s(w, h, 0u);
  // AlphaBlend with AC_SRC_ALPHA expects premultiplied source pixels. The constant alpha of 255
  // below adds no further fading.
  std::transform(src.begin(), src.end(), s.pixels.begin(), Premultiply);
  HBITMAP bmp = gdi::CreateBitmapFromSurface(s);
  HDC mem = CreateCompatibleDC(hdc_);
  HGDIOBJ old = SelectObject(mem, bmp);
  AlphaBlend(hdc_, x, y, w, h, mem, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The bitmap must be out of the memory DC before it is deleted, because GDI does not delete a
  // bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  // Checked here because the image's size is read before the call is passed on.
  if (!image) return InvalidParameter;
  return DrawImage(
      image, Rect(x, y, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight())));
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return DrawImage(image, Rect(x, y, width, height));
}
Status Graphics::DrawImage(Image* image, const Rect& dest) {
  if (!image) return InvalidParameter;
  return DrawImage(image, dest, 0, 0, static_cast<INT>(image->GetWidth()),
                   static_cast<INT>(image->GetHeight()), UnitPixel, nullptr);
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit, const ImageAttributes* attributes, void*, void*) {
  if (status_ != Ok) return status_;
  if (!image || image->GetWidth() == 0 || dest.Width < 0 || dest.Height < 0 || srcWidth <= 0 ||
      srcHeight <= 0 || srcX < 0 || srcY < 0 ||
      srcX + srcWidth > static_cast<INT>(image->GetWidth()) ||
      srcY + srcHeight > static_cast<INT>(image->GetHeight())) {
    return InvalidParameter;
  }
  // An empty destination counts as success. Returning now also keeps zero divisors out of the
  // scaling below.
  if (dest.Width == 0 || dest.Height == 0) return Ok;
  // The limit is 67108864 pixels. The product is formed in 64 bits because 65536 by 65536 would
  // already overflow an INT.
  if (static_cast<long long>(dest.Width) * dest.Height > (1LL << 26)) return OutOfMemory;
  // All samples are taken before anything is drawn, so an image can be drawn onto itself without
  // reading pixels it has just changed.
  std::vector<ARGB> src(static_cast<size_t>(dest.Width) * dest.Height);
  const INT W = static_cast<INT>(image->GetWidth());
  for (INT j = 0; j < dest.Height; ++j) {
    // Nearest neighbour, sampled at pixel centres. Stretching 2 rows to 4 picks rows 0, 0, 1, 1;
    // shrinking 4 to 2 picks 1 and 3. The quotient stays below srcHeight, so the sample never
    // leaves the source rectangle.
    const INT sy = srcY + static_cast<INT>((2LL * j + 1) * srcHeight / (2LL * dest.Height));
    for (INT i = 0; i < dest.Width; ++i) {
      const INT sx = srcX + static_cast<INT>((2LL * i + 1) * srcWidth / (2LL * dest.Width));
      ARGB p = image->pixels_[static_cast<size_t>(sy) * W + sx];
      if (attributes) p = attributes->Apply(p);
      src[static_cast<size_t>(j) * dest.Width + i] = p;
    }
  }
  Composite(src, dest.Width, dest.Height, dest.X, dest.Y);
  return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (status_ != Ok) return status_;
  // A null brush and any brush that is not solid both give null here and are refused below.
  const auto* solid = dynamic_cast<const SolidBrush*>(brush);
  if (!solid || width < 0 || height < 0) return InvalidParameter;
  if (static_cast<long long>(width) * height > (1LL << 26)) return OutOfMemory;
  // The fill goes through the same blending as images, so a translucent brush colour mixes with
  // what is already there.
  Composite(std::vector<ARGB>(static_cast<size_t>(width) * height, solid->GetColor().GetValue()),
            width, height, x, y);
  return Ok;
}

Status Graphics::Clear(const Color& color) {
  if (status_ != Ok) return status_;
  if (image_) {
    ARGB v = color.GetValue();
    if (image_->format_ == PixelFormat32bppRGB) v |= 0xFF000000u;
    // Overwrites instead of blending: clearing with a transparent colour makes an ARGB image
    // transparent.
    std::fill(image_->pixels_.begin(), image_->pixels_.end(), v);
    return Ok;
  }
  RECT box;
  GetClipBox(hdc_, &box);
  // A COLORREF carries no alpha, so a DC is painted with the plain colour, over the box that
  // encloses its clip region.
  HBRUSH b = CreateSolidBrush(color.ToCOLORREF());
  FillRect(hdc_, &box, b);
  DeleteObject(b);
  return Ok;
}

}  // namespace Gdiplus
