// PNG, BMP and SVG decoding, the SVG device-context cache, and image sizes at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/sanitizers.h"
#include "platform/images/image_codecs.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// A packed DIB header (no file header) of w x h at bpp bits.
std::vector<std::uint8_t> DibHeader(int w, int h, int bpp, int colors = 0) {
  std::vector<std::uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<std::uint32_t>(w));
  Put32(v, static_cast<std::uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<std::uint16_t>(bpp));
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, static_cast<std::uint32_t>(colors));
  Put32(v, 0);
  return v;
}

// Left half red, right half blue (the same picture as kHalfSvg).
gdi::Surface HalfPicture(int side) {
  gdi::Surface s(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) s.At(x, y) = x < side / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  }
  return s;
}

const std::string kHalfSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
    "<rect x='0' y='0' width='8' height='16' fill='#ff0000'/>"
    "<rect x='8' y='0' width='8' height='16' fill='#0000ff'/></svg>";

TEST(Png, RoundTripKeepsOpaqueAndTransparentPixels) {
  gdi::Surface s(3, 2, 0u);
  s.At(0, 0) = 0xFF102030u;
  s.At(1, 0) = 0xFFFFFFFFu;
  s.At(2, 1) = 0xFF000000u;
  const auto png = gdi::EncodePng(s);
  auto back = img::DecodePng(png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, s.pixels);
}

TEST(Png, RejectsTruncatedAndForeignBytes) {
  auto png = gdi::EncodePng(HalfPicture(4));
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  EXPECT_FALSE(img::DecodePng(cut).has_value());
  EXPECT_FALSE(img::DecodePng(Bytes("GIF89a")).has_value());
  // A header that declares 100000 x 1 pixels is refused before decoding.
  auto wide = png;
  wide[16] = 0;
  wide[17] = 1;
  wide[18] = 0x86;
  wide[19] = 0xA0;
  EXPECT_FALSE(img::DecodePng(wide).has_value());
}

TEST(Bmp, DecodesBottomUp24BitRowsWithPadding) {
  // 2 x 2, bottom row first: bottom = (blue, green), top = (red, white); rows padded to 8 bytes.
  auto v = DibHeader(2, 2, 24);
  const std::uint8_t bits[] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  v.insert(v.end(), bits, bits + sizeof bits);
  auto s = img::DecodeBmp(v);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->ColorAt(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(s->ColorAt(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(s->ColorAt(0, 1), RGB(0, 0, 255));
  EXPECT_EQ(s->ColorAt(1, 1), RGB(0, 255, 0));
}

TEST(Bmp, DecodesPalettedFileAndRejectsShortData) {
  // "BM" file, 1 bpp, 3 x 1: bits 1 0 1 with palette (black, magenta).
  std::vector<std::uint8_t> file = {'B', 'M'};
  auto dib = DibHeader(3, 1, 1, 2);
  const std::uint8_t palette[] = {0, 0, 0, 0, 255, 0, 255, 0};
  dib.insert(dib.end(), palette, palette + 8);
  const std::uint8_t row[] = {0xA0, 0, 0, 0};
  dib.insert(dib.end(), row, row + 4);
  Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 14 + 40 + 8);
  file.insert(file.end(), dib.begin(), dib.end());
  auto s = img::DecodeBmp(file);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->ColorAt(0, 0), RGB(255, 0, 255));
  EXPECT_EQ(s->ColorAt(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(s->ColorAt(2, 0), RGB(255, 0, 255));
  file.resize(file.size() - 2);
  EXPECT_FALSE(img::DecodeBmp(file).has_value());
  auto huge = DibHeader(100000, 1, 24);
  EXPECT_FALSE(img::DecodeBmp(huge).has_value());
}

struct DpiCase {
  const char* name;
  int dpi;
  int side;  // 16 * dpi / 96
};

class ImagesAtDpi : public ::testing::TestWithParam<DpiCase> {};

// A 16 x 16 picture (left half red, right half blue) as SVG and as PNG, brought to the size the
// DPI asks for: the boundary between the halves stays in the middle.
TEST_P(ImagesAtDpi, SvgAndPngScaleToTheDpiSize) {
  const DpiCase& c = GetParam();
  auto svg = img::RenderSvg(Bytes(kHalfSvg), c.side, c.side);
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(svg->width, c.side);
  EXPECT_EQ(svg->ColorAt(c.side / 2 - 1, c.side - 1), RGB(255, 0, 0));
  EXPECT_EQ(svg->ColorAt(c.side / 2, 0), RGB(0, 0, 255));

  auto png = img::DecodePng(gdi::EncodePng(HalfPicture(16)));
  ASSERT_TRUE(png.has_value());
  HBITMAP src = gdi::CreateBitmapFromSurface(*png);
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldS = SelectObject(sdc, src);
  HDC ddc = CreateCompatibleDC(nullptr);
  HBITMAP dst = CreateBitmap(c.side, c.side, 1, 32, nullptr);
  HGDIOBJ oldD = SelectObject(ddc, dst);
  SetStretchBltMode(ddc, COLORONCOLOR);
  StretchBlt(ddc, 0, 0, MulDiv(16, c.dpi, 96), MulDiv(16, c.dpi, 96), sdc, 0, 0, 16, 16, SRCCOPY);
  EXPECT_EQ(GetPixel(ddc, c.side / 2 - 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(ddc, c.side / 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(ddc, c.side - 1, c.side - 1), RGB(0, 0, 255));
  SelectObject(sdc, oldS);
  SelectObject(ddc, oldD);
  DeleteDC(sdc);
  DeleteDC(ddc);
  DeleteObject(src);
  DeleteObject(dst);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ImagesAtDpi,
                         ::testing::Values(DpiCase{"At96", 96, 16}, DpiCase{"At144", 144, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether librsvg is mapped into this process.
bool SvgLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("librsvg") != std::string::npos) return true;
  return false;
}

// The SVG library and its dependencies are loaded by the first SVG read, not at the start of every
// program that links the images (ctest runs each test in a process of its own).
TEST(Svg, LibraryLoadedByTheFirstSvgRead) {
  if (Cardyx::kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer build links the library (platform/images/CMakeLists.txt)";
  // Run with the other tests in one process, an earlier test has read an SVG already.
  if (SvgLibraryMapped()) GTEST_SKIP() << "an SVG was read earlier in this process";
  EXPECT_TRUE(img::DecodeImage(Bytes(std::string(40, 'x'))) == std::nullopt);
  EXPECT_FALSE(SvgLibraryMapped()) << "a PNG or BMP decode loaded it";
  double w = 0, h = 0;
  ASSERT_TRUE(img::SvgIntrinsicSize(Bytes(kHalfSvg), &w, &h));
  EXPECT_TRUE(SvgLibraryMapped());
}

TEST(Svg, IntrinsicSizeAndBadDocuments) {
  double w = 0, h = 0;
  ASSERT_TRUE(img::SvgIntrinsicSize(Bytes(kHalfSvg), &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_FALSE(img::RenderSvg(Bytes("<not svg"), 8, 8).has_value());
  EXPECT_FALSE(img::RenderSvg(Bytes(kHalfSvg), 0, 8).has_value());
}

TEST(Svg, FailedDeviceContextLeavesTheCacheEmptyAndIsRetried) {
  img::ResetSvgDeviceContextForTest();
  img::SetSvgDeviceContextFailsForTest(true);
  EXPECT_FALSE(img::RenderSvg(Bytes(kHalfSvg), 16, 16).has_value());
  EXPECT_FALSE(img::HasSvgDeviceContext());
  img::SetSvgDeviceContextFailsForTest(false);
  EXPECT_TRUE(img::RenderSvg(Bytes(kHalfSvg), 16, 16).has_value());
  EXPECT_TRUE(img::HasSvgDeviceContext());
  // Once cached, a later creation failure does not matter.
  img::SetSvgDeviceContextFailsForTest(true);
  EXPECT_TRUE(img::RenderSvg(Bytes(kHalfSvg), 16, 16).has_value());
  img::SetSvgDeviceContextFailsForTest(false);
}

}  // namespace
