// The display lists of screen drawing stay bounded: a whole-surface opaque paint drops what it
// hides, a cap keeps only the newest ops, and metafiles keep everything.
#include <gtest/gtest.h>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/tests/test_canvas.h"

namespace {

using gdi::OpKind;
using gdi_test::Canvas;

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TEST(DisplayListBound, AWholeSurfaceOpaquePaintDropsTheOpsItHides) {
  Canvas c(20, 10);
  const size_t start = c.ops().size();
  Fill(c.dc(), {2, 2, 5, 5}, RGB(1, 2, 3));
  SetPixel(c.dc(), 1, 1, RGB(4, 5, 6));
  ASSERT_EQ(c.ops().size(), start + 2);
  Fill(c.dc(), {0, 0, 19, 10}, RGB(9, 9, 9));  // one column short: nothing dropped
  EXPECT_EQ(c.ops().size(), start + 3);
  HBRUSH hollow = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  RECT all{0, 0, 20, 10};
  FillRect(c.dc(), &all, hollow);  // not opaque: nothing dropped
  EXPECT_EQ(c.ops().size(), start + 4);
  Fill(c.dc(), {-5, -5, 30, 30}, RGB(7, 7, 7));
  ASSERT_EQ(c.ops().size(), 1u);
  EXPECT_EQ(c.ops()[0].kind, OpKind::kFillRect);
  // A clipped whole-surface fill hides only part: nothing dropped.
  HRGN half = CreateRectRgn(0, 0, 10, 10);
  SelectClipRgn(c.dc(), half);
  Fill(c.dc(), all, RGB(5, 5, 5));
  EXPECT_EQ(c.ops().size(), 2u);
  SelectClipRgn(c.dc(), nullptr);
  DeleteObject(half);
  // A SRCCOPY blit over the whole surface does too; the pixels are unchanged by the trimming.
  Canvas src(20, 10, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(c.dc(), 0, 0, 20, 10, src.dc(), 0, 0, SRCCOPY));
  ASSERT_EQ(c.ops().size(), 1u);
  EXPECT_EQ(c.ops()[0].kind, OpKind::kBlit);
  EXPECT_EQ(c.At(19, 9), RGB(200, 100, 50));
}

TEST(DisplayListBound, ACapKeepsTheNewestOps) {
  const size_t before = gdi::DisplayListCap();
  gdi::SetDisplayListCap(80);
  Canvas c(50, 50);
  for (int i = 0; i < 200; ++i) SetPixel(c.dc(), i % 50, i / 50, RGB(i, 0, 0));
  EXPECT_GE(c.ops().size(), 80u);
  EXPECT_LE(c.ops().size(), 90u);
  EXPECT_EQ(c.ops().back().pen.color, RGB(199, 0, 0));
  // The cap keeps a contiguous tail: the newest op and those before it in order.
  const auto& ops = c.ops();
  for (size_t i = 1; i < ops.size(); ++i)
    EXPECT_EQ(GetRValue(ops[i].pen.color), GetRValue(ops[i - 1].pen.color) + 1);
  gdi::SetDisplayListCap(before);
}

TEST(DisplayListBound, MetafilesKeepEverything) {
  const size_t before = gdi::DisplayListCap();
  gdi::SetDisplayListCap(8);
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 30; ++i) SetPixel(meta, i, 0, RGB(i, 0, 0));
  Fill(meta, {-100, -100, 10000, 10000}, RGB(1, 1, 1));
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  const gdi::EnhMetaFile* file = gdi::GetEnhMetaFile(emf);
  ASSERT_NE(file, nullptr);
  EXPECT_GE(file->ops.size(), 31u);
  DeleteEnhMetaFile(emf);
  gdi::SetDisplayListCap(before);
}

}  // namespace
