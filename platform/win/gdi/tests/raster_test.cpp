// Pixel rules of lines, fills, clipping and mapping, checked against hand-worked pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/gdi/tests/test_canvas.h"
#include "platform/win/kernel/last_error.h"

namespace {

using gdi_test::Canvas;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = 0, kRed = RGB(255, 0, 0),
                   kBlue = RGB(0, 0, 255);

TEST(Lines, LineToDrawsEveryPixelButTheLast) {
  Canvas c(12, 12);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  MoveToEx(c.dc(), 2, 5, nullptr);
  LineTo(c.dc(), 8, 5);
  for (int x = 2; x < 8; ++x) EXPECT_EQ(c.At(x, 5), kBlack) << x;
  EXPECT_EQ(c.At(8, 5), kWhite);
  EXPECT_EQ(c.At(1, 5), kWhite);
  // A diagonal steps one pixel in both directions and also stops before its end.
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.At(i, i), kBlack) << i;
  EXPECT_EQ(c.At(4, 4), kWhite);
  POINT pos;
  GetCurrentPositionEx(c.dc(), &pos);
  EXPECT_EQ(pos.x, 4);
  EXPECT_EQ(pos.y, 4);
  // The display list keeps the end points of the call.
  const gdi::Op& op = c.ops().back();
  EXPECT_EQ(op.label, "LineTo");
  EXPECT_EQ(op.points[1].x, 4);
}

// Solid horizontal and vertical lines in either direction, through a clip of two rectangles: the
// start pixel drawn, the end pixel left out, nothing outside the clip.
TEST(Lines, StraightLinesEitherWayStopBeforeTheirEndInsideTheClip) {
  const struct {
    POINT a, b;
    bool horizontal;
    int first, last;  // the pixels along the line that a line without a clip sets
  } cases[] = {{{1, 4}, {9, 4}, true, 1, 8},  {{9, 4}, {1, 4}, true, 2, 9},
               {{4, 1}, {4, 9}, false, 1, 8}, {{4, 9}, {4, 1}, false, 2, 9},
               {{3, 3}, {3, 3}, true, 3, 2}};
  for (const auto& line : cases) {
    SCOPED_TRACE(testing::Message() << line.a.x << "," << line.a.y << " to " << line.b.x << ","
                                    << line.b.y);
    Canvas c(12, 12);
    HRGN clip = CreateRectRgn(0, 0, 3, 12);  // columns and rows 0-2 and 6-11 (minus 3-5)
    HRGN right = CreateRectRgn(6, 0, 12, 12);
    HRGN top = CreateRectRgn(0, 0, 12, 3), bottom = CreateRectRgn(0, 6, 12, 12);
    CombineRgn(clip, clip, right, RGN_OR);
    if (!line.horizontal) {
      CombineRgn(clip, top, bottom, RGN_OR);
    }
    SelectClipRgn(c.dc(), clip);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(c.dc(), pen);
    MoveToEx(c.dc(), line.a.x, line.a.y, nullptr);
    LineTo(c.dc(), line.b.x, line.b.y);
    for (int i = 0; i < 12; ++i) {
      const bool inClip = i < 3 || i >= 6;
      const COLORREF expected = inClip && i >= line.first && i <= line.last ? kRed : kWhite;
      const int x = line.horizontal ? i : line.a.x, y = line.horizontal ? line.a.y : i;
      EXPECT_EQ(c.At(x, y), expected) << i;
    }
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    for (HRGN r : {clip, right, top, bottom}) DeleteObject(r);
  }
}

TEST(Lines, AlternatePenSetsEveryOtherPixelAndGapsFollowBkMode) {
  Canvas c(10, 3);
  const LOGBRUSH lb{BS_SOLID, kRed, 0};
  HPEN pen = ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(c.dc(), pen);
  SetBkColor(c.dc(), kBlue);
  SetBkMode(c.dc(), TRANSPARENT);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 10, 0);
  SetBkMode(c.dc(), OPAQUE);
  MoveToEx(c.dc(), 0, 2, nullptr);
  LineTo(c.dc(), 10, 2);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(c.At(x, 0), x % 2 == 0 ? kRed : kWhite) << x;
    EXPECT_EQ(c.At(x, 2), x % 2 == 0 ? kRed : kBlue) << x;
  }
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

TEST(Lines, InvalidExtendedPensAreRefused) {
  const LOGBRUSH lb{BS_SOLID, kRed, 0};
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_ALTERNATE, 2, &lb, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2, nullptr, 0, nullptr), nullptr);
}

TEST(Lines, RopNotInvertsAndTwiceRestores) {
  Canvas c(8, 2, RGB(10, 20, 30));
  SetROP2(c.dc(), R2_NOT);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 0);
  EXPECT_EQ(c.At(0, 0), RGB(245, 235, 225));
  EXPECT_EQ(c.At(4, 0), RGB(10, 20, 30));
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 0);
  EXPECT_EQ(c.At(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(GetROP2(c.dc()), R2_NOT);
}

TEST(Lines, WidePenCoversItsWidthAroundThePath) {
  Canvas c(20, 20);
  HPEN pen = CreatePen(PS_SOLID, 5, kRed);
  SelectObject(c.dc(), pen);
  MoveToEx(c.dc(), 5, 10, nullptr);
  LineTo(c.dc(), 15, 10);
  // Five rows centred on row 10.
  for (int y = 8; y <= 12; ++y) EXPECT_EQ(c.At(10, y), kRed) << y;
  EXPECT_EQ(c.At(10, 7), kWhite);
  EXPECT_EQ(c.At(10, 13), kWhite);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST(Fills, FillRectExcludesRightAndBottomEdges) {
  Canvas c(8, 8);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{2, 2, 5, 4};
  EXPECT_EQ(FillRect(c.dc(), &r, red), 1);
  EXPECT_EQ(c.At(2, 2), kRed);
  EXPECT_EQ(c.At(4, 3), kRed);
  EXPECT_EQ(c.At(5, 3), kWhite);
  EXPECT_EQ(c.At(4, 4), kWhite);
  EXPECT_EQ(c.At(1, 2), kWhite);
  DeleteObject(red);
}

TEST(Fills, SystemColourIndexPlusOneIsABrush) {
  Canvas c(2, 2);
  RECT r{0, 0, 2, 2};
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_HIGHLIGHT + 1)));
  EXPECT_EQ(c.At(0, 0), RGB(0, 120, 215));
}

TEST(Fills, RectangleFramesWithPenAndFillsWithBrush) {
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc(), red);
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.At(1, 1), kBlack);
  EXPECT_EQ(c.At(5, 4), kBlack);
  EXPECT_EQ(c.At(6, 5), kWhite);
  EXPECT_EQ(c.At(3, 3), kRed);
  // Without a pen the filled area is one pixel smaller on the right and bottom.
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 7, 7, 10, 10);
  EXPECT_EQ(c.At(7, 7), kRed);
  EXPECT_EQ(c.At(8, 8), kRed);
  EXPECT_EQ(c.At(9, 9), kWhite);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(Fills, PolygonFillCoversThePixelsItsRegionHolds) {
  // The triangle (0,0) (8,0) (0,8) holds 7 + 6 + ... + 0 = 28 pixel centres.
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc(), red);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  const POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  Polygon(c.dc(), tri, 3);
  int n = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) n += c.At(x, y) == kRed ? 1 : 0;
  }
  EXPECT_EQ(n, 28);
  EXPECT_EQ(c.At(6, 0), kRed);
  EXPECT_EQ(c.At(7, 0), kWhite);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

TEST(Fills, DcBrushFollowsSetDCBrushColor) {
  Canvas c(4, 4);
  SelectObject(c.dc(), GetStockObject(DC_BRUSH));
  EXPECT_EQ(SetDCBrushColor(c.dc(), kBlue), kWhite);
  RECT r{0, 0, 4, 4};
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EXPECT_EQ(c.At(1, 1), kBlue);
}

TEST(Fills, GradientRowsInterpolateLinearly) {
  Canvas c(1, 4);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {1, 4, 0xFF00, 0x8000, 0, 0}};
  GRADIENT_RECT g{0, 1};
  ASSERT_TRUE(GradientFill(c.dc(), v, 2, &g, 1, GRADIENT_FILL_RECT_V));
  // Row i of 4: c0 + (c1 - c0) * i / 4 with integer division.
  const BYTE red[] = {0, 63, 127, 191}, green[] = {0, 32, 64, 96};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(c.At(0, y), RGB(red[y], green[y], 0)) << y;
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(GradientFill(c.dc(), v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
}

// Gouraud triangle (0,0) red, (10,0) green, (0,10) blue: a pixel centre (cx, cy) has the
// barycentric weights green = cx / 10, blue = cy / 10, red = the rest; each channel is the
// weighted 16-bit value shifted down by 8 (within 1 for the rounding of the weights).
TEST(Fills, GradientTrianglesAreGouraudShaded) {
  Canvas c(10, 10);
  TRIVERTEX v[3] = {{0, 0, 0xFF00, 0, 0, 0}, {10, 0, 0, 0xFF00, 0, 0}, {0, 10, 0, 0, 0xFF00, 0}};
  GRADIENT_TRIANGLE t{0, 1, 2};
  ASSERT_TRUE(GradientFill(c.dc(), v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  struct Pixel {
    int x, y;
    int r, g, b;
  };
  const Pixel expected[] = {
      {0, 0, 229, 12, 12},    // centre (0.5, 0.5): weights 0.9, 0.05, 0.05
      {3, 3, 76, 89, 89},     // centre (3.5, 3.5): 0.3, 0.35, 0.35
      {0, 5, 102, 12, 140},   // centre (0.5, 5.5): 0.4, 0.05, 0.55
      {8, 8, 255, 255, 255},  // outside the triangle: untouched
  };
  for (const Pixel& p : expected) {
    COLORREF got = c.At(p.x, p.y);
    EXPECT_NEAR(GetRValue(got), p.r, 1) << p.x << "," << p.y;
    EXPECT_NEAR(GetGValue(got), p.g, 1) << p.x << "," << p.y;
    EXPECT_NEAR(GetBValue(got), p.b, 1) << p.x << "," << p.y;
  }
  GRADIENT_TRIANGLE bad{0, 1, 3};
  EXPECT_FALSE(GradientFill(c.dc(), v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
}

TEST(Clipping, IntersectClipRectLimitsDrawingUntilRestoreDC) {
  Canvas c(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  const int saved = SaveDC(c.dc());
  EXPECT_EQ(IntersectClipRect(c.dc(), 2, 2, 4, 4), SIMPLEREGION);
  RECT all{0, 0, 10, 10};
  FillRect(c.dc(), &all, red);
  EXPECT_EQ(c.At(2, 2), kRed);
  EXPECT_EQ(c.At(4, 4), kWhite);
  EXPECT_EQ(c.At(0, 0), kWhite);
  RECT probe{5, 5, 6, 6};
  EXPECT_FALSE(RectVisible(c.dc(), &probe));
  EXPECT_EQ(c.ops().back().clipBox.right, 4);
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(RectVisible(c.dc(), &probe));
  EXPECT_FALSE(RestoreDC(c.dc(), -1));  // nothing saved any more
  DeleteObject(red);
}

TEST(Clipping, SelectClipRgnCopiesAndNullRemoves) {
  Canvas c(10, 10);
  HRGN r = CreateRectRgn(0, 0, 3, 3);
  EXPECT_EQ(SelectClipRgn(c.dc(), r), SIMPLEREGION);
  DeleteObject(r);  // the DC keeps its own copy
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 3);
  EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
  GetClipBox(c.dc(), &box);
  EXPECT_EQ(box.right, 10);
  ExcludeClipRect(c.dc(), 0, 0, 5, 10);
  GetClipBox(c.dc(), &box);
  EXPECT_EQ(box.left, 5);
}

TEST(Mapping, ViewportOriginMovesDrawing) {
  Canvas c(20, 20);
  SetViewportOrgEx(c.dc(), 10, 5, nullptr);
  SetPixel(c.dc(), 1, 2, kRed);
  EXPECT_EQ(c.At(11, 7), kRed);
  EXPECT_EQ(GetPixel(c.dc(), 1, 2), kRed);
  SetWindowOrgEx(c.dc(), 1, 2, nullptr);
  SetPixel(c.dc(), 1, 2, kBlue);
  EXPECT_EQ(c.At(10, 5), kBlue);
}

TEST(Mapping, AnisotropicExtentsScale) {
  Canvas c(20, 20);
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(c.dc(), 100, 100, nullptr);
  SetViewportExtEx(c.dc(), 10, 10, nullptr);
  POINT p{50, 120};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 12);
  SIZE we, ve;
  GetWindowExtEx(c.dc(), &we);
  GetViewportExtEx(c.dc(), &ve);
  EXPECT_EQ(we.cx, 100);
  EXPECT_EQ(ve.cx, 10);
}

TEST(Bitmaps, MemoryDcStartsMonochromeAndMonoBitmapsQuantise) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP compat = CreateCompatibleBitmap(dc, 4, 4);
  BITMAP bm{};
  ASSERT_EQ(GetObject(compat, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(dc, compat);
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(200, 200, 200)), kWhite);
  EXPECT_EQ(SetPixel(dc, 1, 0, RGB(100, 20, 20)), kBlack);
  EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
  SelectObject(dc, old);
  DeleteObject(compat);
  DeleteDC(dc);
}

TEST(Bitmaps, OversizedBitmapsAreRefused) {
  EXPECT_EQ(CreateBitmap(1 << 16, 1 << 16, 1, 32, nullptr), nullptr);
  // Callers turn the last error into their failure code: it must say what went wrong.
  HDC screen = CreateCompatibleDC(nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 1 << 16, 1 << 16), nullptr);
  EXPECT_EQ(GetLastError(), 8u);  // ERROR_NOT_ENOUGH_MEMORY
  DeleteDC(screen);
  EXPECT_EQ(CreateBitmap(-1, 4, 1, 32, nullptr), nullptr);
}

TEST(Objects, StockObjectsSurviveDeleteAndGetObjectReportsFonts) {
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  LOGFONTW lf{};
  ASSERT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf),
            static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
  const size_t before = gdi::LiveObjectCount();
  const size_t brushesCreated = gdi::CreatedObjectCount(OBJ_BRUSH);
  const size_t pensCreated = gdi::CreatedObjectCount(OBJ_PEN);
  HBRUSH b = CreateSolidBrush(kRed);
  EXPECT_EQ(gdi::LiveObjectCount(), before + 1);
  DeleteObject(b);
  EXPECT_EQ(gdi::LiveObjectCount(), before);
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_BRUSH), brushesCreated + 1);  // deleting keeps the count
  EXPECT_EQ(gdi::CreatedObjectCount(OBJ_PEN), pensCreated);
  EXPECT_EQ(MulDiv(10, 96, 72), 13);
  EXPECT_EQ(MulDiv(-10, 96, 72), -13);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(SysColors, OverrideAndReset) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  const INT idx[] = {COLOR_BTNFACE};
  const COLORREF col[] = {RGB(1, 2, 3)};
  SetSysColors(1, idx, col);
  EXPECT_EQ(GetSysColor(COLOR_3DFACE), RGB(1, 2, 3));
  LOGBRUSH lb{};
  GetObject(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  gdi::ResetSysColors();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
}

}  // namespace

// Pixels, solid one-pixel lines and solid fills under a one-rectangle clip are drawn straight
// into the pixels; under any other clip through the general painter. Both must give the same
// pixels: the same drawing under a box clip and under the box less one pixel that nothing
// touches (a clip of several rectangles) ends equal, with every rop2 and at every slope.
TEST(Clipping, DirectAndGeneralPathsDrawTheSamePixels) {
  const RECT box{7, 5, 113, 86};
  auto draw = [&](HDC dc, bool oneRectangle) {
    HRGN clip = CreateRectRgn(box.left, box.top, box.right, box.bottom);
    if (!oneRectangle) {
      // (115, 2) lies outside the box: nothing draws there, but the clip is no rectangle now.
      HRGN far = CreateRectRgn(115, 2, 116, 3);
      CombineRgn(clip, clip, far, RGN_OR);
      DeleteObject(far);
    }
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    for (int rop : {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MERGEPEN, R2_NOP}) {
      SetROP2(dc, rop);
      HPEN pen = CreatePen(PS_SOLID, rop == R2_COPYPEN ? 0 : 1, RGB(40 + rop * 9, 200 - rop, 90));
      HGDIOBJ old = SelectObject(dc, pen);
      // A fan of lines through the centre and across the clip's edges, every octant.
      for (int k = 0; k < 48; ++k) {
        const double a = k * 3.14159265358979 / 24;
        MoveToEx(dc, 60 + static_cast<int>(70 * std::cos(a)),
                 45 + static_cast<int>(50 * std::sin(a)), nullptr);
        LineTo(dc, 60 - static_cast<int>(30 * std::cos(a + 0.3)),
               45 - static_cast<int>(60 * std::sin(a + 0.3)));
      }
      const POINT zigzag[] = {{0, 0}, {30, 88}, {31, 88}, {31, 40}, {120, 41}, {6, 4}};
      Polyline(dc, zigzag, 6);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    SetROP2(dc, R2_COPYPEN);
    for (int i = 0; i < 150; ++i) SetPixel(dc, (i * 37) % 125, (i * 23) % 95, RGB(i, 255 - i, 7));
    HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
    const RECT fills[] = {{0, 0, 20, 12}, {100, 70, 125, 95}, {50, 30, 51, 31}, {60, 10, 40, 20}};
    for (const RECT& r : fills) FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  gdi_test::Canvas direct(125, 95, RGB(250, 240, 230)), general(125, 95, RGB(250, 240, 230));
  draw(direct.dc(), true);
  draw(general.dc(), false);
  int drawn = 0;
  for (int y = 0; y < 95; ++y) {
    for (int x = 0; x < 125; ++x) {
      ASSERT_EQ(direct.At(x, y), general.At(x, y)) << x << ", " << y;
      drawn += direct.At(x, y) != RGB(250, 240, 230) ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, 1500);                          // the drawing did reach the pixels
  EXPECT_EQ(direct.At(3, 3), RGB(250, 240, 230));  // nothing outside the clip
}
