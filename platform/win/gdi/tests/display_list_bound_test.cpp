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

// A window repainted from buffers: each paint blits two lane bitmaps onto parts of the window's
// surface. The blits stay in the list, but a later blit over the same area releases the source
// copy of the one it hides; a blit only partly hidden keeps its copy.
TEST(DisplayListBound, AHiddenBlitReleasesItsSourceCopy) {
  auto surface = std::make_shared<gdi::Surface>(100, 60, 0xFFFFFFFFu);
  HDC window = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 100, 60}, gdi::DcKind::kWindow);
  Canvas top(100, 30, RGB(200, 0, 0)), bottom(100, 30, RGB(0, 0, 200));
  auto count = [&] {
    int sources = 0;
    for (const gdi::Op& op : *gdi::GetDisplayList(window)) sources += op.source ? 1 : 0;
    return sources;
  };
  for (int paint = 0; paint < 50; ++paint) {
    ASSERT_TRUE(BitBlt(window, 0, 0, 100, 30, top.dc(), 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(window, 0, 30, 100, 30, bottom.dc(), 0, 0, SRCCOPY));
  }
  EXPECT_EQ(gdi::GetDisplayList(window)->size(), 100u);  // recording stays on
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(surface->ColorAt(5, 5), RGB(200, 0, 0));
  EXPECT_EQ(surface->ColorAt(5, 45), RGB(0, 0, 200));
  // A fill over part of the lower lane hides nothing whole; one over the window hides both.
  Fill(window, {0, 30, 50, 60}, RGB(1, 1, 1));
  EXPECT_EQ(count(), 2);
  // A transparent copy is not opaque: it hides nothing.
  ASSERT_TRUE(TransparentBlt(window, 0, 0, 100, 60, top.dc(), 0, 0, 100, 30, RGB(0, 0, 0)));
  EXPECT_EQ(count(), 3);
  Fill(window, {0, 0, 100, 60}, RGB(2, 2, 2));
  EXPECT_EQ(count(), 0);
  DeleteDC(window);
}

// A lane kept as a ring buffer is copied in two pieces that meet at a column changing from paint
// to paint: the two pieces hide what one copy of the lane would, in a window and in a memory
// bitmap alike, and a bitmap painted whole by such pieces drops what lay under them.
TEST(DisplayListBound, APaintInTwoPiecesHidesWhatOneWouldHide) {
  Canvas lane(100, 30, RGB(0, 120, 0));
  auto sources = [](HDC dc) {
    int n = 0;
    for (const gdi::Op& op : *gdi::GetDisplayList(dc)) n += op.source && op.source->width > 0 ? 1 : 0;
    return n;
  };
  auto surface = std::make_shared<gdi::Surface>(100, 60, 0xFFFFFFFFu);
  HDC window = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 100, 60}, gdi::DcKind::kWindow);
  Canvas target(100, 60);
  for (int paint = 0; paint < 40; ++paint) {
    const int split = 1 + (paint * 37) % 98;  // the ring's wrap column
    for (HDC dc : {window, target.dc()}) {
      Fill(dc, {0, 30, 100, 60}, RGB(1, 1, 1));  // the rest of the window
      ASSERT_TRUE(BitBlt(dc, 0, 0, split, 30, lane.dc(), 100 - split, 0, SRCCOPY));
      ASSERT_TRUE(BitBlt(dc, split, 0, 100 - split, 30, lane.dc(), 0, 0, SRCCOPY));
    }
  }
  // The last paint's two pieces keep their copies; every earlier piece gave its copy up.
  EXPECT_EQ(sources(window), 2);
  EXPECT_EQ(gdi::GetDisplayList(window)->size(), 120u);  // recording stays on in a window
  // The memory bitmap's list keeps only the last paint: the fill and the two pieces.
  EXPECT_EQ(sources(target.dc()), 2);
  EXPECT_EQ(target.ops().size(), 3u);
  EXPECT_EQ(surface->ColorAt(0, 0), RGB(0, 120, 0));
  EXPECT_EQ(target.At(99, 29), RGB(0, 120, 0));
  // Pieces that do not share a whole edge do not join: the pieces under them keep their copies.
  ASSERT_TRUE(BitBlt(window, 0, 0, 80, 20, lane.dc(), 0, 0, SRCCOPY));
  ASSERT_TRUE(BitBlt(window, 80, 0, 20, 30, lane.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(sources(window), 4);
  DeleteDC(window);
}

// Blits into a memory bitmap keep their source copies up to the budget, the newest kept.
TEST(DisplayListBound, BitmapListsKeepSourceCopiesUpToABudget) {
  const std::size_t before = gdi::BitmapSourceBudget();
  gdi::SetBitmapSourceBudget(3 * 10 * 10 * 4);  // three copies of 10 x 10
  Canvas c(40, 40), src(10, 10, RGB(10, 20, 30));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(BitBlt(c.dc(), i * 4, 0, 10, 10, src.dc(), 0, 0, SRCCOPY));
  ASSERT_EQ(c.ops().size(), 8u);  // recording stays on
  int kept = 0;
  for (const gdi::Op& op : c.ops()) kept += op.source && op.source->width > 0 ? 1 : 0;
  EXPECT_EQ(kept, 3);
  EXPECT_GT(c.ops().back().source->width, 0);
  EXPECT_EQ(c.ops().front().source->width, 0);
  EXPECT_EQ(c.At(1, 1), RGB(10, 20, 30));  // the pixels are those drawn
  gdi::SetBitmapSourceBudget(before);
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
