// The GDI+ shim's pixel arithmetic against hand-computed values: colour matrices of the disabled
// looks, the light-grey remap, compositing, LockBits and GetHBITMAP.
#include "platform/images/gdiplus.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/images/image_list.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace gdiplus_test {

namespace {

using namespace Gdiplus;

// Draws single pixels through bitmaps, attributes and brushes and compares the stored values with
// ones worked out by hand. Three helpers build colour matrices that the parameterised test runs on
// one pixel, and the tinted one returns in the remap test. The remaining cases are independent,
// creating and releasing their own bitmaps, device contexts and image lists. In the matrices, rows
// are the input channels red, green, blue, alpha and the constant, and columns are the output
// channels.
ColorMatrix Greyscale() {
  ColorMatrix m{};
  for (int j = 0; j < 3; ++j) {
    m.m[0][j] = 0.299f;
    m.m[1][j] = 0.587f;
    m.m[2][j] = 0.114f;
  }
  m.m[3][3] = 1;
  return m;
}

// The grey sum R+G+B is spread along a colour direction given by two angles, then lifted by the
// constant 0.4 in row 4. A quarter of pi makes a and b equal, about 0.223, so red and green match,
// while c is about 0.246 and leaves blue slightly stronger.
ColorMatrix TintedGrey() {
  const float angle = 0.6632251157578453f, quarter = 3.14159265358979f / 4;
  const float a = 0.4f * std::cos(angle) * std::cos(quarter);
  const float b = 0.4f * std::cos(angle) * std::sin(quarter);
  const float c = 0.4f * std::sin(angle);
  ColorMatrix m{};
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = a;
    m.m[i][1] = b;
    m.m[i][2] = c;
  }
  m.m[3][3] = 1;
  m.m[4][0] = m.m[4][1] = m.m[4][2] = 0.4f;
  return m;
}

// Rows 0 to 2 stay zero, so the input colour has no influence; only the constant row and the alpha
// pass-through remain.
ColorMatrix FortyPercentGrey() {
  ColorMatrix m{};
  m.m[3][3] = 1;
  m.m[4][0] = m.m[4][1] = m.m[4][2] = 0.4f;
  return m;
}

struct MatrixCase {
  const char* name;
  ColorMatrix (*matrix)();
  ARGB in, out;
};

class ColorMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

// Source and target are both one pixel, so no scaling takes part, and the target has not been
// painted before the draw.
TEST_P(ColorMatrixTest, DrawsHandComputedPixel) {
  const MatrixCase& c = GetParam();
  Bitmap src(1, 1, PixelFormat32bppARGB), dst(1, 1, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(c.in));
  ImageAttributes attr;
  const ColorMatrix m = c.matrix();
  attr.SetColorMatrix(&m);
  Graphics g(&dst);
  ASSERT_EQ(g.DrawImage(&src, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attr), Ok);
  Color out;
  dst.GetPixel(0, 0, &out);
  EXPECT_EQ(out.GetValue(), c.out) << std::hex << out.GetValue();
}

// The three input channels differ on purpose: with red and blue swapped, the first case would give
// 0.299*50 + 0.587*100 + 0.114*200 = 96 instead of 124. The names become part of the test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Looks, ColorMatrixTest,
    ::testing::Values(
        // 0.299*200 + 0.587*100 + 0.114*50 = 124.2 -> 124 in each channel, alpha kept.
        MatrixCase{"LuminanceGrey", Greyscale, 0xFFC86432u, 0xFF7C7C7Cu},
        // S = 175/255; 255*(a*S + 0.4) = 141.005, 255*(c*S + 0.4) = 145.096.
        MatrixCase{"TintedGrey", TintedGrey, 0xFF643219u, 0xFF8D8D91u},
        // 0.4 * 255 = 102 whatever the colour; alpha 255 kept.
        MatrixCase{"FortyPercentGrey", FortyPercentGrey, 0xFF123456u, 0xFF666666u}),
    [](const auto& info) { return std::string(info.param.name); });

// The remap has to come first: after the matrix the light grey would no longer equal the key
// 0xC0C0C0. Remapped to alpha 0, it stays transparent through the matrix, because the 0.4 offset
// touches only the colour channels.
TEST(Gdiplus, LightGreyRemapsToTransparentBeforeTheMatrix) {
  Bitmap src(2, 1, PixelFormat32bppRGB);
  src.SetPixel(0, 0, Color(0xFFC0C0C0u));
  src.SetPixel(1, 0, Color(0xFF000000u));
  Bitmap dst(2, 1, PixelFormat32bppRGB);
  Graphics g(&dst);
  g.Clear(Color(255, 10, 20, 30));
  ImageAttributes attr;
  ColorMap map{Color(0xFFC0C0C0u), Color(0x00000000u)};
  attr.SetRemapTable(1, &map);
  const ColorMatrix m = TintedGrey();
  attr.SetColorMatrix(&m);
  ASSERT_EQ(g.DrawImage(&src, Rect(0, 0, 2, 1), 0, 0, 2, 1, UnitPixel, &attr), Ok);
  Color c0, c1;
  dst.GetPixel(0, 0, &c0);
  dst.GetPixel(1, 0, &c1);
  EXPECT_EQ(c0.GetValue(), 0xFF0A141Eu);  // background kept
  EXPECT_EQ(c1.GetValue(), 0xFF666666u);  // black: S = 0 -> 0.4 * 255 = 102
}

TEST(Gdiplus, ColorKeyRangeMakesPixelsTransparent) {
  ImageAttributes attr;
  // The range is tested per channel: low is F0,00,F0 and high is FF,10,FF. FF00FF lies inside on
  // all three channels and becomes 0; FF20FF fails on green alone, 0x20 being above 0x10, and
  // comes back unchanged.
  attr.SetColorKey(Color(0xFF000000u | 0x00F000F0u), Color(0xFFFFFFFFu & 0xFFFF10FFu));
  EXPECT_EQ(attr.Apply(0xFFFF00FFu), 0u);
  EXPECT_EQ(attr.Apply(0xFFFF20FFu), 0xFFFF20FFu);
}

TEST(Gdiplus, FillRectangleBlendsArgbBrushOntoOpaqueBitmap) {
  Bitmap b(2, 2, PixelFormat32bppRGB);
  Graphics g(&b);
  g.Clear(Color(255, 255, 255));
  SolidBrush brush(Color(128, 0, 0, 255));
  // The rectangle is one wide and two high, so it covers column 0 in both rows; (1, 1) checks that
  // column 1 stays white.
  ASSERT_EQ(g.FillRectangle(&brush, 0, 0, 1, 2), Ok);
  Color c;
  b.GetPixel(0, 1, &c);
  // 255 * (1 - 128/255) = 127 for red and green; blue 255.
  EXPECT_EQ(c.GetValue(), 0xFF7F7FFFu);
  b.GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFFFFFFu);
}

TEST(Gdiplus, LockBitsGivesPremultipliedPixelsAndWritesBack) {
  Bitmap b(2, 1, PixelFormat32bppARGB);
  b.SetPixel(0, 0, Color(128, 255, 0, 0));
  BitmapData data;
  // A null rectangle locks the whole bitmap. Write mode is needed for the change to px[1] below to
  // reach the bitmap on unlocking.
  ASSERT_EQ(
      b.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppPARGB, &data),
      Ok);
  // A bitmap holds one lock at a time, so a second request is refused until UnlockBits.
  EXPECT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
  auto* px = static_cast<std::uint32_t*>(data.Scan0);
  // Red is multiplied by alpha: 255 * 128/255 = 128, or 0x80.
  EXPECT_EQ(px[0], 0x80800000u);
  px[1] = 0xFF00FF00u;
  ASSERT_EQ(b.UnlockBits(&data), Ok);
  Color c;
  b.GetPixel(1, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF00FF00u);
  // Starting at 1 with width 2 it would end at 3, past the bitmap's width of 2. The earlier lock
  // is released by now, so the refusal concerns the rectangle.
  Rect outside(1, 0, 2, 1);
  EXPECT_EQ(b.LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
}

TEST(Gdiplus, GetHBITMAPCompositesOverTheBackground) {
  Bitmap b(1, 1, PixelFormat32bppARGB);
  b.SetPixel(0, 0, Color(128, 255, 0, 0));
  HBITMAP h = nullptr;
  ASSERT_EQ(b.GetHBITMAP(Color(255, 255, 255), &h), Ok);
  // Red 255; green and blue 255 * 127/255 = 127.
  EXPECT_EQ(gdi::GetBitmapSurface(h)->ColorAt(0, 0), RGB(255, 127, 127));
  // The handle belongs to the caller, and the surface is read before it is deleted.
  DeleteObject(h);
}

TEST(Gdiplus, DrawingIntoADcRecordsAnAlphaBlend) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  Bitmap img(2, 2, PixelFormat32bppARGB);
  img.SetPixel(0, 0, Color(255, 0, 255, 0));
  Graphics g(dc);
  ASSERT_EQ(g.DrawImage(&img, 1, 1), Ok);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));  // transparent pixels leave the black bitmap
  EXPECT_EQ(gdi::GetDisplayList(dc)->back().kind, gdi::OpKind::kAlphaBlend);
  // The bitmap must leave the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(Gdiplus, StartupCountsAndBadStreamsReportStatus) {
  ULONG_PTR token = 0;
  GdiplusStartupInput in;
  // The count is compared with its earlier value, not with zero, so a startup still open elsewhere
  // in the process does no harm.
  const int before = GdiplusStartupCount();
  ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  EXPECT_EQ(GdiplusStartupCount(), before + 1);
  GdiplusShutdown(token);
  EXPECT_EQ(GdiplusStartupCount(), before);
  // Failure is reported in the object's status, not by a null pointer, so the object still has to
  // be deleted.
  Bitmap* b = Bitmap::FromStream(nullptr);
  EXPECT_NE(b->GetLastStatus(), Ok);
  delete b;
  Bitmap zero(0, 5);
  EXPECT_EQ(zero.GetLastStatus(), InvalidParameter);
}

TEST(ImageList, MaskColourBecomesTransparentWhenDrawn) {
  HIMAGELIST list = ImageList_Create(2, 1, ILC_COLOR32 | ILC_MASK, 2, 0);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateBitmap(4, 1, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, strip);
  SetPixel(mem, 0, 0, RGB(255, 0, 255));
  SetPixel(mem, 1, 0, RGB(0, 0, 200));
  SetPixel(mem, 2, 0, RGB(9, 9, 9));
  SetPixel(mem, 3, 0, RGB(255, 0, 255));
  // The strip is taken out of the device context before the image list reads it.
  SelectObject(mem, old);
  // A strip four wide is cut into two images of width 2. The result is the index of the first one
  // added, 0, while the count becomes 2.
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  HBITMAP target = CreateBitmap(2, 1, 1, 32, nullptr);
  SelectObject(mem, target);
  RECT all{0, 0, 2, 1};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(ImageList_Draw(list, 0, mem, 0, 0, ILD_NORMAL));
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem, 1, 0), RGB(0, 0, 200));
  // Valid indexes are 0 and 1, so 2 is refused.
  EXPECT_FALSE(ImageList_Draw(list, 2, mem, 0, 0, ILD_NORMAL));
  SelectObject(mem, old);
  DeleteObject(strip);
  DeleteObject(target);
  DeleteDC(mem);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
}

}  // namespace

}  // namespace gdiplus_test
