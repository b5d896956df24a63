// image_codecs.h — decoding PNG and BMP/DIB bytes into gdi surfaces, and rendering SVG documents
// (the stand-in for the Direct2D SVG path).
//
// Surfaces are premultiplied ARGB32 (gdi.h). Decoders check the sizes a file declares before
// allocating: images wider or taller than kMaxImageSide pixels are refused (nullopt).
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "platform/win/gdi/gdi.h"

namespace img {

inline constexpr int kMaxImageSide = 16384;

// PNG bytes -> surface; nullopt for anything that is not a valid PNG.
std::optional<gdi::Surface> DecodePng(std::span<const std::uint8_t> bytes);
// A .bmp file ("BM" header) or a packed DIB (BITMAPINFOHEADER, palette, bits) of 1, 4, 8, 24 or
// 32 bits per pixel, uncompressed (or BI_BITFIELDS 32). 32-bit pixels keep their alpha byte only
// when some pixel has a non-zero alpha; otherwise they are opaque.
std::optional<gdi::Surface> DecodeBmp(std::span<const std::uint8_t> bytes);
// PNG or BMP/DIB, whichever the bytes are.
std::optional<gdi::Surface> DecodeImage(std::span<const std::uint8_t> bytes);

// The SVG document's own size in pixels (width/height attributes, else its viewBox); false when
// the bytes are not an SVG document or it declares no size.
bool SvgIntrinsicSize(std::span<const std::uint8_t> bytes, double* width, double* height);

// Renders the SVG document scaled to fill width x height (aspect kept, centred, as a viewport),
// into premultiplied BGRA (Cairo ARGB32 = the B8G8R8A8 premultiplied layout). nullopt when the
// bytes do not parse, the size is not positive or beyond kMaxImageSide, or the process-wide SVG
// device context cannot be created.
std::optional<gdi::Surface> RenderSvg(std::span<const std::uint8_t> bytes, int width, int height);

// The SVG renderer keeps one device context per process, created on first use. A failed creation
// leaves the cache empty, so a later call tries again.
bool HasSvgDeviceContext();
void SetSvgDeviceContextFailsForTest(bool fails);  // creation fails while set
void ResetSvgDeviceContextForTest();               // drops the cached context

}  // namespace img
