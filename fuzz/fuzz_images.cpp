// fuzz_images.cpp — the stand-in's image decoding (platform/images): PNG and BMP/DIB bytes into
// surfaces and GDI+ bitmaps, SVG documents rendered into surfaces.
//
// Checks beyond "no crash": a decoded surface has a size within kMaxImageSide on each side and
// exactly width x height pixels; a GDI+ bitmap made from the same bytes through a stream succeeds
// exactly when the decoder does, with the same size; a rendered SVG has the size asked for.
#include <span>

#include "fuzz/fuzz_support.h"
#include "platform/com/mem_stream.h"
#include "platform/images/gdiplus.h"
#include "platform/images/image_codecs.h"

namespace {

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  // The module's own pictures (drawn by resources/images/make_images.py).
  seeds.Copy("png", "resources/images/done_6020.png");
  seeds.Copy("png-hot", "resources/images/arrow_expanded_hot_6027.png");
  seeds.Copy("bmp", "resources/images/arrow_126.bmp");
  seeds.Copy("bmp-warning", "resources/images/warning_201.bmp");
  seeds.Copy("svg", "resources/images/start_214.svg");
  seeds.Copy("svg-monitor", "resources/images/monitor_216.svg");
}

void CheckSurface(const gdi::Surface& s) {
  FUZZ_CHECK(s.width > 0 && s.width <= img::kMaxImageSide);
  FUZZ_CHECK(s.height > 0 && s.height <= img::kMaxImageSide);
  FUZZ_CHECK(s.pixels.size() == static_cast<std::size_t>(s.width) * s.height);
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto decoded = img::DecodeImage(bytes);
  if (decoded) CheckSurface(*decoded);

  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  FUZZ_CHECK(stream != nullptr);
  {
    Gdiplus::Bitmap bitmap(stream);
    FUZZ_CHECK((bitmap.GetLastStatus() == Gdiplus::Ok) == decoded.has_value());
    if (decoded) {
      FUZZ_CHECK(bitmap.GetWidth() == static_cast<UINT>(decoded->width));
      FUZZ_CHECK(bitmap.GetHeight() == static_cast<UINT>(decoded->height));
    }
  }
  stream->Release();

  double width = 0, height = 0;
  if (img::SvgIntrinsicSize(bytes, &width, &height)) {
    FUZZ_CHECK(width > 0 && height > 0);
  }
  if (const auto svg = img::RenderSvg(bytes, 24, 16)) {
    CheckSurface(*svg);
    FUZZ_CHECK(svg->width == 24 && svg->height == 16);
  }
  return 0;
}
