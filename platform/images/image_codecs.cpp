// image_codecs.cpp — PNG through Cairo, BMP/DIB by hand, SVG through librsvg.
#include "platform/images/image_codecs.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace img {
namespace {

// Turns PNG, BMP/DIB and SVG bytes into premultiplied ARGB surfaces, with an empty optional for
// what it refuses. PNG and SVG pixels are produced in a Cairo surface and copied out by FromCairo,
// while DecodeBmp walks the rows itself and premultiplies at the end. The SVG calls share two
// process-wide states: a mutex-guarded context flag, which RenderSvg needs set before it goes on,
// and a table of librsvg functions filled in once on first use.
std::uint32_t ReadBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint16_t ReadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct Reader {
  std::span<const std::uint8_t> bytes;
  // Never exceeds bytes.size(), so the subtraction in ReadBytes cannot wrap.
  size_t pos = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // All or nothing: a request that runs past the end copies no bytes and makes Cairo report the
  // PNG as failed.
  if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

gdi::Surface FromCairo(cairo_surface_t* cs) {
  // Cairo may hold pending drawing, so the pixels are only valid to read after a flush.
  cairo_surface_flush(cs);
  const int w = cairo_image_surface_get_width(cs), h = cairo_image_surface_get_height(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  const unsigned char* data = cairo_image_surface_get_data(cs);
  const bool opaque = cairo_image_surface_get_format(cs) == CAIRO_FORMAT_RGB24;
  gdi::Surface s(w, h, 0u);
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    // Cairo leaves the top byte of an RGB24 pixel undefined, so alpha is forced to 255 there.
    // ARGB32 is already premultiplied and is copied as it is.
    for (int x = 0; x < w; ++x) s.At(x, y) = opaque ? (row[x] | 0xFF000000u) : row[x];
  }
  return s;
}

struct SvgContext {
  std::mutex mutex;
  bool created = false;
  bool failNext = false;
};
SvgContext& Svg() {
  // Never deleted, so the mutex stays usable by code that runs during static destruction.
  static SvgContext* c = new SvgContext;
  return *c;
}

bool EnsureContext() {
  SvgContext& c = Svg();
  std::lock_guard lock(c.mutex);
  // Tested before failNext, so a context that exists keeps working while creation is set to fail.
  if (c.created) return true;
  if (c.failNext) return false;
  c.created = true;
  return true;
}

// librsvg, loaded when the first SVG is read: the library and what it needs (GLib, GIO, Pango,
// HarfBuzz, libxml2, GdkPixbuf, ICU: some twenty libraries) would otherwise be loaded and
// relocated at every start of every program of this platform, SVG or not, which is most of a
// short job's start. Its functions are reached through these pointers; without the library an
// SVG reads as one that cannot be read.
struct Rsvg {
  // decltype does not evaluate its operand, so naming the functions here gives the types without
  // making the program link to them.
  decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicSizeInPixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsicDimensions = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
};
// The library's soname as Debian installs it (librsvg2-2).
constexpr const char kRsvgLibrary[] = "librsvg-2.so.2";
const Rsvg* LoadedRsvg() {
  // The static initialiser runs once, even with several threads calling. A failed load is
  // remembered too: later calls get nullptr without another dlopen.
  static const Rsvg* const loaded = []() -> const Rsvg* {
    void* library = ::dlopen(kRsvgLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // Kept loaded for the process's life: GLib's types cannot be unloaded.
    static Rsvg rsvg;
    const auto take = [library](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      return function != nullptr;
    };
    // The table is usable only when complete. The chain stops at the first missing symbol and the
    // result is then nullptr, so callers need one check and not one per function.
    const bool all = take(rsvg.newFromData, "rsvg_handle_new_from_data") &&
                     take(rsvg.intrinsicSizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels") &&
                     take(rsvg.intrinsicDimensions, "rsvg_handle_get_intrinsic_dimensions") &&
                     take(rsvg.renderDocument, "rsvg_handle_render_document") &&
                     take(rsvg.objectUnref, "g_object_unref") &&
                     take(rsvg.errorFree, "g_error_free");
    return all ? &rsvg : nullptr;
  }();
  return loaded;
}

// The caller owns the returned handle and releases it with objectUnref. The error text is freed
// and dropped; a null handle is the only sign of failure.
RsvgHandle* OpenSvg(const Rsvg& rsvg, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  GError* error = nullptr;
  RsvgHandle* h = rsvg.newFromData(bytes.data(), bytes.size(), &error);
  if (error) rsvg.errorFree(error);
  return h;
}

}  // namespace

std::optional<gdi::Surface> DecodePng(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, CRC 4. This
  // makes the fixed offsets 12, 16 and 20 readable below.
  if (bytes.size() < 33 || std::memcmp(bytes.data(), kSig, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const std::uint32_t w = ReadBe32(bytes.data() + 16), h = ReadBe32(bytes.data() + 20);
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return std::nullopt;
  Reader r{bytes, 0};
  cairo_surface_t* cs = cairo_image_surface_create_from_png_stream(ReadBytes, &r);
  std::optional<gdi::Surface> out;
  // Cairo reports failure through a surface in an error state, not a null pointer, so the status
  // is tested and the surface destroyed either way.
  if (cairo_surface_status(cs) == CAIRO_STATUS_SUCCESS) out = FromCairo(cs);
  cairo_surface_destroy(cs);
  return out;
}

std::optional<gdi::Surface> DecodeBmp(std::span<const std::uint8_t> bytes) {
  size_t off = 0;
  size_t bitsOffset = 0;
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
    off = 14;
    bitsOffset = ReadLe32(bytes.data() + 10);
  }
  if (bytes.size() < off + 40) return std::nullopt;
  const std::uint8_t* ih = bytes.data() + off;
  const std::uint32_t headerSize = ReadLe32(ih);
  // Written as a subtraction because off + 40 is known to fit, so it cannot wrap whatever size the
  // header claims.
  if (headerSize < 40 || headerSize > bytes.size() - off) return std::nullopt;
  const int32_t width = static_cast<int32_t>(ReadLe32(ih + 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadLe32(ih + 8));
  const int bpp = ReadLe16(ih + 14);
  const std::uint32_t compression = ReadLe32(ih + 16);
  std::uint32_t colorsUsed = ReadLe32(ih + 32);
  // INT32_MIN is refused before std::abs, which has no valid result for it. A negative height is
  // legal and means the rows are stored top first.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > kMaxImageSide ||
      std::abs(rawHeight) > kMaxImageSide) {
    return std::nullopt;
  }
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) return std::nullopt;
  if (!(compression == 0 || (compression == 3 && bpp == 32))) return std::nullopt;
  const bool topDown = rawHeight < 0;
  const int height = std::abs(rawHeight);
  if (bpp <= 8 && colorsUsed == 0) colorsUsed = 1u << bpp;
  if (bpp > 8) colorsUsed = 0;
  if (colorsUsed > 256) return std::nullopt;
  // With a 40-byte header, bit-field files put three 4-byte masks between header and palette;
  // larger headers contain them.
  size_t paletteOffset = off + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
  if (paletteOffset + size_t{colorsUsed} * 4 > bytes.size()) return std::nullopt;
  // Rows are padded to a multiple of 4 bytes: 2 pixels at 24 bpp are 48 bits, (48 + 31) / 32 = 2
  // words, so 8 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // A packed DIB has no file header to give the offset, so its bits follow the palette directly.
  if (bitsOffset == 0) bitsOffset = paletteOffset + size_t{colorsUsed} * 4;
  // The offset is checked first, so the subtraction cannot wrap. Passing this bounds every row
  // read in the loop.
  if (bitsOffset > bytes.size() || stride * height > bytes.size() - bitsOffset) return std::nullopt;
  const std::uint8_t* pal = bytes.data() + paletteOffset;
  const std::uint8_t* bits = bytes.data() + bitsOffset;
  gdi::Surface s(width, height, 0xFF000000u);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bits + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t r = 0, g = 0, b = 0, a = 255;
      if (bpp <= 8) {
        const int perByte = 8 / bpp;
        // The leftmost pixel sits in the highest bits. At 1 bpp, x = 2 gives shift (8 - 1 - 2) * 1
        // = 5, and 0xA0 >> 5 = 5, whose low bit is 1.
        const int shift = (perByte - 1 - x % perByte) * bpp;
        const unsigned idx = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
        // An index beyond a short palette stays opaque black, since the palette check covered only
        // colorsUsed entries.
        if (idx < colorsUsed) {
          b = pal[idx * 4];
          g = pal[idx * 4 + 1];
          r = pal[idx * 4 + 2];
        }
      } else if (bpp == 24) {
        b = row[x * 3];
        g = row[x * 3 + 1];
        r = row[x * 3 + 2];
      } else {
        b = row[x * 4];
        g = row[x * 4 + 1];
        r = row[x * 4 + 2];
        a = row[x * 4 + 3];
        anyAlpha = anyAlpha || a != 0;
      }
      s.At(x, y) = gdi::Argb(a, r, g, b);
    }
  }
  // A second pass, because whether alpha counts is known only after the last pixel has been seen.
  for (auto& px : s.pixels) {
    const unsigned a = px >> 24;
    if (bpp != 32 || !anyAlpha) {
      px |= 0xFF000000u;
      continue;
    }
    // Premultiplies with rounding to nearest: v = 200 at a = 128 gives (25600 + 127) / 255 = 100.
    auto m = [a](unsigned v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
    px = gdi::Argb(static_cast<std::uint8_t>(a), m((px >> 16) & 0xFF), m((px >> 8) & 0xFF),
                   m(px & 0xFF));
  }
  return s;
}

std::optional<gdi::Surface> DecodeImage(std::span<const std::uint8_t> bytes) {
  // A PNG that fails to decode also goes on to DecodeBmp, where its signature reads as a header
  // size of over a billion bytes and is normally refused.
  if (auto png = DecodePng(bytes)) return png;
  return DecodeBmp(bytes);
}

bool SvgIntrinsicSize(std::span<const std::uint8_t> bytes, double* width, double* height) {
  const Rsvg* rsvg = LoadedRsvg();
  if (rsvg == nullptr) return false;
  RsvgHandle* h = OpenSvg(*rsvg, bytes);
  if (!h) return false;
  double w = 0, ht = 0;
  bool ok = rsvg->intrinsicSizeInPixels(h, &w, &ht);
  // librsvg gives no pixel size when width or height is missing or a percentage; the viewBox then
  // supplies both numbers.
  if (!ok) {
    gboolean hasW, hasH, hasViewBox;
    RsvgLength lw, lh;
    RsvgRectangle vb;
    rsvg->intrinsicDimensions(h, &hasW, &lw, &hasH, &lh, &hasViewBox, &vb);
    if (hasViewBox) {
      w = vb.width;
      ht = vb.height;
      ok = true;
    }
  }
  rsvg->objectUnref(h);
  if (!ok || w <= 0 || ht <= 0) return false;
  // Either pointer may be null, and neither target is touched on failure.
  if (width) *width = w;
  if (height) *height = ht;
  return true;
}

std::optional<gdi::Surface> RenderSvg(std::span<const std::uint8_t> bytes, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return std::nullopt;
  }
  // Runs before the document is parsed, so the context can exist afterwards even though this call
  // returns nullopt.
  if (!EnsureContext()) return std::nullopt;
  const Rsvg* rsvg = LoadedRsvg();
  if (rsvg == nullptr) return std::nullopt;
  RsvgHandle* h = OpenSvg(*rsvg, bytes);
  if (!h) return std::nullopt;
  cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {  // no memory for its pixels
    cairo_surface_destroy(cs);
    rsvg->objectUnref(h);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(cs);
  const RsvgRectangle viewport{0, 0, double(width), double(height)};
  GError* error = nullptr;
  const bool ok = rsvg->renderDocument(h, cr, &viewport, &error);
  if (error) rsvg->errorFree(error);
  cairo_destroy(cr);
  std::optional<gdi::Surface> out;
  // A failed render may have drawn part of the document, so the surface is dropped and not
  // returned.
  if (ok) out = FromCairo(cs);
  cairo_surface_destroy(cs);
  rsvg->objectUnref(h);
  return out;
}

bool HasSvgDeviceContext() {
  SvgContext& c = Svg();
  std::lock_guard lock(c.mutex);
  return c.created;
}

void SetSvgDeviceContextFailsForTest(bool fails) {
  SvgContext& c = Svg();
  std::lock_guard lock(c.mutex);
  c.failNext = fails;
}

void ResetSvgDeviceContextForTest() {
  SvgContext& c = Svg();
  std::lock_guard lock(c.mutex);
  c.created = false;
}

}  // namespace img
