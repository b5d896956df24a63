// The workflow pane's PNG images as independent premultiplied bitmaps: the cross (192) and the
// hovered cross (193), drawn by resources/images/make_images.py.
#include <gtest/gtest.h>

#include <memory>

#include "controls/gdiplus_bitmap.h"
#include "controls/gdiplus_starter.h"
#include "testsuite/imagecheck/golden.h"

namespace {

Gdiplus::ARGB Pixel(Gdiplus::Bitmap& bitmap, int x, int y) {
  Gdiplus::Color c;
  EXPECT_EQ(bitmap.GetPixel(x, y, &c), Gdiplus::Ok);
  return c.GetValue();
}

// The image enlarged eight times over a light grey ground, for people to look at.
gdi::Surface Enlarged(Gdiplus::Bitmap& bitmap) {
  constexpr int kScale = 8;
  const int w = static_cast<int>(bitmap.GetWidth()), h = static_cast<int>(bitmap.GetHeight());
  gdi::Surface s(w * kScale, h * kScale, 0xFFE0E0E0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Gdiplus::ARGB p = Pixel(bitmap, x, y);
      const unsigned a = p >> 24;
      auto over = [&](unsigned c, unsigned ground) { return (c * a + ground * (255 - a)) / 255; };
      const std::uint32_t out = gdi::Argb(255, static_cast<BYTE>(over((p >> 16) & 0xFF, 0xE0)),
                                          static_cast<BYTE>(over((p >> 8) & 0xFF, 0xE0)),
                                          static_cast<BYTE>(over(p & 0xFF, 0xE0)));
      for (int dy = 0; dy < kScale; ++dy)
        for (int dx = 0; dx < kScale; ++dx) s.At(x * kScale + dx, y * kScale + dy) = out;
    }
  return s;
}

TEST(WorkflowImagesTest, CrossesAreTwelvePixelPargbBitmapsOfTheirOwn) {
  GdiplusStarter::Ensure();
  std::unique_ptr<Gdiplus::Bitmap> cross(LoadPngResourceBitmap(192));
  std::unique_ptr<Gdiplus::Bitmap> hot(LoadPngResourceBitmap(193));
  ASSERT_NE(cross, nullptr);
  ASSERT_NE(hot, nullptr);
  for (Gdiplus::Bitmap* b : {cross.get(), hot.get()}) {
    EXPECT_EQ(b->GetWidth(), 12u);
    EXPECT_EQ(b->GetHeight(), 12u);
    EXPECT_EQ(b->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  }
  // The resource holder is gone: the pixels are the copy's. Grey diagonals from (2, 2) to (9, 9)
  // and from (9, 2) to (2, 9) on a clear ground.
  constexpr Gdiplus::ARGB kGrey = 0xFF5A5A5A, kWhite = 0xFFFFFFFF, kRed = 0xFFC83232;
  EXPECT_EQ(Pixel(*cross, 2, 2), kGrey);
  EXPECT_EQ(Pixel(*cross, 9, 9), kGrey);
  EXPECT_EQ(Pixel(*cross, 9, 2), kGrey);
  EXPECT_EQ(Pixel(*cross, 0, 0) >> 24, 0u);
  EXPECT_EQ(Pixel(*cross, 5, 7) >> 24, 0u);
  EXPECT_EQ(Pixel(*cross, 1, 1) >> 24, 0u);
  // Hovered: a white cross on a red disc of radius 6 about the centre.
  EXPECT_EQ(Pixel(*hot, 6, 6), kWhite);
  EXPECT_EQ(Pixel(*hot, 2, 9), kWhite);
  EXPECT_EQ(Pixel(*hot, 1, 6), kRed);
  EXPECT_EQ(Pixel(*hot, 0, 0) >> 24, 0u);

  imagecheck::WritePicture(Enlarged(*cross), "workflow_cross_192");
  imagecheck::WritePicture(Enlarged(*hot), "workflow_cross_hot_193");
  EXPECT_EQ(LoadPngResourceBitmap(194), nullptr);  // no PNG of that id
}

}  // namespace
