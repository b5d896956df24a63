// Region arithmetic: set operations, canonical equality, scan-converted shapes and frames.
#include "platform/win/gdi/region.h"

#include <gtest/gtest.h>

#include "platform/win/gdi/gdi.h"

namespace {

// One row of the table: two input rectangles, the CombineRgn mode, and the result worked out by
// hand. The type is checked twice, as the return value of CombineRgn and again from GetRgnBox. The
// name becomes the suffix of the test's name, so it has to be unique in the suite and made of
// letters and digits.
struct CombineCase {
  const char* name;
  RECT a, b;
  int mode;
  int type;
  RECT box;
  long area;  // number of pixels
};

// Counts pixels by asking PtInRegion about each one in the bounding box, so it measures what the
// region holds without relying on how it is stored as rectangles. An empty box runs no loop and
// gives 0. The result of GetRgnBox is not looked at here, so rgn has to be a live region.
long Area(HRGN rgn) {
  RECT box;
  GetRgnBox(rgn, &box);
  long n = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) n += PtInRegion(rgn, x, y) ? 1 : 0;
  }
  return n;
}

class CombineTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineTest, GivesHandComputedTypeBoxAndArea) {
  const CombineCase& c = GetParam();
  HRGN a = CreateRectRgnIndirect(&c.a);
  HRGN b = CreateRectRgnIndirect(&c.b);
  // CombineRgn writes into a region that already exists, so an empty one is made first to receive
  // the result.
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.type);
  RECT box;
  EXPECT_EQ(GetRgnBox(d, &box), c.type);
  EXPECT_EQ(box.left, c.box.left);
  EXPECT_EQ(box.top, c.box.top);
  EXPECT_EQ(box.right, c.box.right);
  EXPECT_EQ(box.bottom, c.box.bottom);
  // The type and box alone can't tell some modes apart: OR and XOR of the overlapping squares are
  // both complex with the box 0,0 to 15,15, and only the area, 175 against 150, separates them.
  EXPECT_EQ(Area(d), c.area);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(d);
}

// Two 10 x 10 squares overlapping in a 5 x 5 corner: union 175, intersection 25, xor 150,
// difference 75.
INSTANTIATE_TEST_SUITE_P(Squares, CombineTest,
                         ::testing::Values(CombineCase{"OrOverlapping",
                                                       {0, 0, 10, 10},
                                                       {5, 5, 15, 15},
                                                       RGN_OR,
                                                       COMPLEXREGION,
                                                       {0, 0, 15, 15},
                                                       175},
                                           CombineCase{"AndOverlapping",
                                                       {0, 0, 10, 10},
                                                       {5, 5, 15, 15},
                                                       RGN_AND,
                                                       SIMPLEREGION,
                                                       {5, 5, 10, 10},
                                                       25},
                                           CombineCase{"XorOverlapping",
                                                       {0, 0, 10, 10},
                                                       {5, 5, 15, 15},
                                                       RGN_XOR,
                                                       COMPLEXREGION,
                                                       {0, 0, 15, 15},
                                                       150},
                                           CombineCase{"DiffOverlapping",
                                                       {0, 0, 10, 10},
                                                       {5, 5, 15, 15},
                                                       RGN_DIFF,
                                                       COMPLEXREGION,
                                                       {0, 0, 10, 10},
                                                       75},
                                           CombineCase{"AndDisjointIsEmpty",
                                                       {0, 0, 10, 10},
                                                       {20, 0, 30, 10},
                                                       RGN_AND,
                                                       NULLREGION,
                                                       {0, 0, 0, 0},
                                                       0},
                                           CombineCase{"AndSideBySideIsEmpty",
                                                       {0, 0, 10, 10},
                                                       {10, 0, 20, 10},
                                                       RGN_AND,
                                                       NULLREGION,
                                                       {0, 0, 0, 0},
                                                       0},
                                           CombineCase{"AndInsideIsTheInner",
                                                       {2, 3, 4, 9},
                                                       {0, 0, 10, 10},
                                                       RGN_AND,
                                                       SIMPLEREGION,
                                                       {2, 3, 4, 9},
                                                       12},
                                           CombineCase{"OrSideBySideMergesToOneRect",
                                                       {0, 0, 10, 10},
                                                       {10, 0, 20, 10},
                                                       RGN_OR,
                                                       SIMPLEREGION,
                                                       {0, 0, 20, 10},
                                                       200},
                                           CombineCase{"DiffCoveredIsEmpty",
                                                       {2, 2, 4, 4},
                                                       {0, 0, 10, 10},
                                                       RGN_DIFF,
                                                       NULLREGION,
                                                       {0, 0, 0, 0},
                                                       0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Region, EqualRgnComparesPixelsNotConstruction) {
  // A 20 x 10 rectangle built from two halves, and directly.
  HRGN left = CreateRectRgn(0, 0, 10, 10), right = CreateRectRgn(10, 0, 20, 10);
  HRGN joined = CreateRectRgn(0, 0, 0, 0);
  // Right edges are exclusive, so the halves meet at x = 10 with neither a gap nor a shared
  // column.
  CombineRgn(joined, left, right, RGN_OR);
  HRGN whole = CreateRectRgn(0, 0, 20, 10);
  EXPECT_TRUE(EqualRgn(joined, whole));
  // Moves the region in place to columns 1 to 20. Its size and shape stay the same, so the
  // inequality below comes from position alone.
  OffsetRgn(whole, 1, 0);
  EXPECT_FALSE(EqualRgn(joined, whole));
  for (HRGN r : {left, right, joined, whole}) DeleteObject(r);
}

TEST(Region, PolygonRegionCoversPixelCentresInside) {
  // Right triangle (0,0) (8,0) (0,8): row y holds the pixels with centre x + 0.5 < 8 - (y + 0.5),
  // that is 7 - y pixels; rows 0..7 give 7+6+...+0 = 28 pixels.
  const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  // The outline doesn't cross itself, so the fill mode makes no difference to this shape.
  HRGN r = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_EQ(Area(r), 28);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  // Row 0 ends here: pixel 6 has its centre at 6.5, and 6.5 + 0.5 = 7 is below 8. Pixel 7 gives
  // 7.5 + 0.5 = 8, exactly on the slanted edge, and is left out.
  EXPECT_TRUE(PtInRegion(r, 6, 0));
  EXPECT_FALSE(PtInRegion(r, 7, 0));
  DeleteObject(r);
}

TEST(Region, WindingAndAlternateDifferOnSelfOverlap) {
  // Two overlapping squares in one polygon list, both wound the same way: the overlap is a hole
  // with ALTERNATE and filled with WINDING.
  const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  // Splits the flat point list into two closed polygons of four points each.
  const INT counts[] = {4, 4};
  HRGN alt = CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE);
  HRGN wind = CreatePolyPolygonRgn(pts, counts, 2, WINDING);
  // The pixel (7,7) lies in both squares. A ray from it crosses two edges, an even number, so
  // ALTERNATE leaves it out; both edges run the same way, so the winding number is 2, not zero,
  // and WINDING fills it.
  EXPECT_FALSE(PtInRegion(alt, 7, 7));
  EXPECT_TRUE(PtInRegion(wind, 7, 7));
  // ALTERNATE loses the 5 x 5 overlap from both squares, 100 + 100 - 2 * 25 = 150; WINDING counts
  // it once, 175.
  EXPECT_EQ(Area(alt), 150);
  EXPECT_EQ(Area(wind), 175);
  DeleteObject(alt);
  DeleteObject(wind);
}

TEST(Region, FrameOfRectangleIsItsBorder) {
  gdi::Region r(RECT{0, 0, 10, 6});
  gdi::Region frame = r.Frame(1, 1);
  // 10 x 6 minus the 8 x 4 interior.
  long n = 0;
  // A pixel held by two rectangles would be added twice, so the total of 28 depends on the
  // rectangles being disjoint.
  for (const RECT& q : frame.Rects()) n += (q.right - q.left) * (q.bottom - q.top);
  EXPECT_EQ(n, 60 - 32);
  EXPECT_TRUE(frame.Contains(0, 0));
  EXPECT_FALSE(frame.Contains(1, 1));
}

// The last two arguments are the full width and height of the corner ellipse, so its radius is 5.
// The centre of pixel (0,0) is about 6.4 from the ellipse's centre (5,5) and falls outside, while
// (10,0) lies on the straight part of the top edge.
TEST(Region, RoundRectCutsCorners) {
  HRGN r = CreateRoundRectRgn(0, 0, 20, 20, 10, 10);
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  EXPECT_TRUE(PtInRegion(r, 10, 0));
  EXPECT_TRUE(PtInRegion(r, 10, 10));
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 20);
  DeleteObject(r);
}

TEST(Region, CallsOnStaleHandlesFail) {
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  // An assertion, since the checks below mean something only once the handle is dead. No object is
  // created after it, so the handle value can't have been given out again.
  ASSERT_TRUE(DeleteObject(r));
  RECT box;
  // ERROR is distinct from NULLREGION: a dead handle is not reported as an empty region.
  EXPECT_EQ(GetRgnBox(r, &box), ERROR);
  EXPECT_EQ(CombineRgn(r, r, r, RGN_OR), ERROR);
  EXPECT_FALSE(DeleteObject(r));
}

}  // namespace
