// Resource images: PNG resources through a locked memory block, the independent PARGB copy, SVG
// resources rendered at a size, and the renderer's process-wide device context.
#include "controls/gdiplus_bitmap.h"

#include <gtest/gtest.h>

#include <memory>

#include "controls/tests/controls_test_support.h"
#include "platform/com/hglobal.h"
#include "platform/images/image_codecs.h"
#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"

namespace {

using controls_test::ControlsTest;
using ResourceImages = ControlsTest;

// The PNG resource's bytes decoded independently of the holders (straight ARGB at x, y).
Gdiplus::ARGB DecodedPixel(UINT id, int x, int y, int* width, int* height) {
  HMODULE module = ThisModuleHandle();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_PNG_NAME);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  auto surface = img::DecodePng({bytes, SizeofResource(module, found)});
  if (!surface) return 0;
  *width = surface->width;
  *height = surface->height;
  const std::uint32_t p = surface->At(x, y);  // premultiplied
  const unsigned a = p >> 24;
  auto straight = [&](unsigned c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
  return (a << 24) | (straight((p >> 16) & 0xFF) << 16) | (straight((p >> 8) & 0xFF) << 8) |
         straight(p & 0xFF);
}

TEST_F(ResourceImages, PngCopyHasTheFileSizeAndPixelsAndOutlivesItsHolder) {
  int width = 0, height = 0;
  const Gdiplus::ARGB centre = DecodedPixel(1005, 8, 8, &width, &height);
  ASSERT_EQ(width, 16);  // gadget_1005.png
  std::unique_ptr<Gdiplus::Bitmap> copy(LoadPngResourceBitmap(1005));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 16u);
  EXPECT_EQ(copy->GetHeight(), static_cast<UINT>(height));
  EXPECT_EQ(copy->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Color c;
  ASSERT_EQ(copy->GetPixel(8, 8, &c), Gdiplus::Ok);
  EXPECT_EQ(c.GetValue(), centre);
  EXPECT_EQ(LoadPngResourceBitmap(1004), nullptr);  // no PNG of that id
}

TEST_F(ResourceImages, HolderKeepsItsBlockLockedUntilItDies) {
  HGLOBAL block = nullptr;
  Gdiplus::Bitmap* detached = nullptr;
  {
    TGdiPlusBitmapResource holder;
    ASSERT_TRUE(holder.Load(1005, RT_PNG_NAME, ThisModuleHandle()));
    block = holder.MemoryBlock();
    ASSERT_NE(block, nullptr);
    HRSRC found = FindResourceW(ThisModuleHandle(), MAKEINTRESOURCEW(1005), RT_PNG_NAME);
    EXPECT_EQ(GlobalSize(block), SizeofResource(ThisModuleHandle(), found));
    EXPECT_NE(GlobalHandle(GlobalLock(block)), nullptr);  // a second lock of the locked block
    GlobalUnlock(block);
    // A second Load discards the first block.
    ASSERT_TRUE(holder.Load(1005, RT_PNG_NAME, ThisModuleHandle()));
    EXPECT_EQ(GlobalSize(block), 0u);
    block = holder.MemoryBlock();
    detached = holder.Detach();
  }
  EXPECT_EQ(GlobalSize(block), 0u);  // freed with the holder
  std::unique_ptr<Gdiplus::Bitmap> owned(detached);
  EXPECT_EQ(owned->GetWidth(), 16u);
}

TEST_F(ResourceImages, AbsentIdFailsWithoutAMemoryBlock) {
  TGdiPlusBitmapResource holder;
  EXPECT_FALSE(holder.Load(9999, RT_PNG_NAME, ThisModuleHandle()));
  EXPECT_EQ(holder.MemoryBlock(), nullptr);
  EXPECT_EQ(holder.Bitmap(), nullptr);
  // Bytes that are not an image: the block is freed again.
  EXPECT_FALSE(holder.Load(214, RT_SVG_NAME, ThisModuleHandle()));
  EXPECT_EQ(holder.MemoryBlock(), nullptr);
}

TEST_F(ResourceImages, SvgRendersAtTheRequestedSize) {
  TGdiPlusBitmapSVGResource svg;
  ASSERT_TRUE(svg.Load(214, SIZE{24, 24}, ThisModuleHandle()));
  Gdiplus::Bitmap* b = svg.Bitmap();
  EXPECT_EQ(b->GetWidth(), 24u);
  EXPECT_EQ(b->GetHeight(), 24u);
  EXPECT_EQ(b->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Color c;
  b->GetPixel(12, 12, &c);  // inside the play triangle, #2A9D3C
  EXPECT_EQ(c.GetValue(), 0xFF2A9D3Cu);
  for (POINT p : {POINT{0, 0}, POINT{23, 0}, POINT{0, 23}, POINT{23, 23}}) {
    b->GetPixel(p.x, p.y, &c);
    EXPECT_EQ(c.GetA(), 0) << p.x << "," << p.y;
  }
  EXPECT_FALSE(svg.Load(9999, SIZE{24, 24}, ThisModuleHandle()));
  EXPECT_EQ(svg.Bitmap(), nullptr);
}

TEST_F(ResourceImages, SvgOfZeroSideFailsBeforeTheRenderer) {
  img::ResetSvgDeviceContextForTest();
  TGdiPlusBitmapSVGResource svg;
  EXPECT_FALSE(svg.Load(214, SIZE{0, 24}, ThisModuleHandle()));
  EXPECT_FALSE(svg.Load(214, SIZE{24, 0}, ThisModuleHandle()));
  EXPECT_FALSE(img::HasSvgDeviceContext());  // nothing was rendered
}

TEST_F(ResourceImages, FailedRendererCreationIsTriedAgainOnTheNextLoad) {
  img::ResetSvgDeviceContextForTest();
  img::SetSvgDeviceContextFailsForTest(true);
  TGdiPlusBitmapSVGResource svg;
  EXPECT_FALSE(svg.Load(214, SIZE{24, 24}, ThisModuleHandle()));
  EXPECT_FALSE(img::HasSvgDeviceContext());
  img::SetSvgDeviceContextFailsForTest(false);
  EXPECT_TRUE(svg.Load(214, SIZE{24, 24}, ThisModuleHandle()));
  EXPECT_TRUE(img::HasSvgDeviceContext());
  // Once created it stays: a later failure switch does not matter.
  img::SetSvgDeviceContextFailsForTest(true);
  EXPECT_TRUE(svg.Load(214, SIZE{16, 16}, ThisModuleHandle()));
}

}  // namespace
