// Blit kernels against hand-computed pixels: SRCCOPY, the brush-through-mask ROP 0xB8074A with a
// monochrome source, stretching, colour keys and alpha blending.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/gdi/tests/test_canvas.h"
#include "platform/win/kernel/last_error.h"

namespace {

using gdi_test::Canvas;

// A monochrome 2 x 1 bitmap: pixel 0 black (bit 0), pixel 1 white (bit 1).
HBITMAP MonoBlackWhite() {
  const BYTE bits[2] = {0x40, 0x00};  // row of 16 bits, word aligned: 0 1 ...
  return CreateBitmap(2, 1, 1, 1, bits);
}

// The copy goes to an offset inside a larger canvas, so the test also sees pixels written outside
// the target rectangle.
TEST(Blit, SrcCopyCopiesPixelsExactly) {
  Canvas src(3, 1), dst(5, 2);
  SetPixel(src.dc(), 0, 0, RGB(1, 2, 3));
  SetPixel(src.dc(), 1, 0, RGB(4, 5, 6));
  SetPixel(src.dc(), 2, 0, RGB(7, 8, 9));
  ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 3, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(1, 1), RGB(1, 2, 3));
  EXPECT_EQ(dst.At(3, 1), RGB(7, 8, 9));
  // The target covers x 1 to 3 in row 1, so x = 4 and row 0 must still hold the canvas's white.
  EXPECT_EQ(dst.At(4, 1), RGB(255, 255, 255));
  EXPECT_EQ(dst.At(1, 0), RGB(255, 255, 255));
  // The canvas also records its drawing operations. The recorded rectangle is in destination
  // coordinates with an exclusive right edge: 1 + 3 = 4.
  const gdi::Op& op = dst.ops().back();
  EXPECT_EQ(op.kind, gdi::OpKind::kBlit);
  EXPECT_EQ(op.rop, static_cast<DWORD>(SRCCOPY));
  EXPECT_EQ(op.rect.left, 1);
  EXPECT_EQ(op.rect.right, 4);
}

// One text colour with the results expected for the two mask pixels; the brush, the background
// colour and the starting destination are the same in each case.
struct MaskCase {
  const char* name;
  COLORREF text;  // destination text colour: what 0 bits of the mask expand to
  COLORREF atBlack, atWhite;
};

class BrushThroughMask : public ::testing::TestWithParam<MaskCase> {};

// D' = (D & S) | (P & ~S) per colour byte, with D = RGB(10, 200, 30), P = RGB(255, 0, 0), and
// the mask's 0 bit expanded to the text colour and its 1 bit to the background (white).
TEST_P(BrushThroughMask, MatchesBitwiseFormula) {
  const MaskCase& c = GetParam();
  Canvas dst(2, 1, RGB(10, 200, 30));
  HDC mdc = CreateCompatibleDC(dst.dc());
  HBITMAP mask = MonoBlackWhite();
  // The previous object is kept so that it can be selected back at the end; GDI objects must not
  // be deleted while a DC still has them selected.
  HGDIOBJ oldMask = SelectObject(mdc, mask);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(dst.dc(), red);
  // The colours are set on the destination DC, not on the mask's DC, because a monochrome source
  // is expanded with the destination's text and background colours.
  SetTextColor(dst.dc(), c.text);
  SetBkColor(dst.dc(), RGB(255, 255, 255));
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 1, mdc, 0, 0, 0x00B8074A));
  EXPECT_EQ(dst.At(0, 0), c.atBlack);
  // The 1 bit expands to white, so P & ~S is 0 and D & S is D: the destination survives whatever
  // the text colour is.
  EXPECT_EQ(dst.At(1, 0), c.atWhite);
  SelectObject(dst.dc(), oldBrush);
  DeleteObject(red);
  SelectObject(mdc, oldMask);
  DeleteObject(mask);
  DeleteDC(mdc);
}

INSTANTIATE_TEST_SUITE_P(
    Rop, BrushThroughMask,
    ::testing::Values(
        // Black bits take the brush, white bits keep the destination.
        MaskCase{"BlackTextColour", RGB(0, 0, 0), RGB(255, 0, 0), RGB(10, 200, 30)},
        // Text colour 0x0F per channel: (D & 0x0F) | (P & 0xF0) = (250, 8, 14).
        MaskCase{"GreyTextColour", RGB(15, 15, 15), RGB(250, 8, 14), RGB(10, 200, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

// At twice the width each source pixel must fill two neighbouring destination pixels unchanged. A
// blend such as RGB(15, 0, 0) in the middle would fail.
TEST(Blit, StretchColorOnColorRepeatsNearestPixels) {
  Canvas src(2, 1), dst(4, 1);
  SetPixel(src.dc(), 0, 0, RGB(10, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(20, 0, 0));
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
  const COLORREF want[] = {RGB(10, 0, 0), RGB(10, 0, 0), RGB(20, 0, 0), RGB(20, 0, 0)};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0), want[x]) << x;
}

TEST(Blit, StretchMirrorsWhenWidthsDifferInSign) {
  Canvas src(2, 1), dst(2, 1);
  SetPixel(src.dc(), 0, 0, RGB(10, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(20, 0, 0));
  // The negative width runs leftwards from x = 1, so source pixel 0 lands on x = 1 and source
  // pixel 1 on x = 0.
  ASSERT_TRUE(StretchBlt(dst.dc(), 1, 0, -2, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), RGB(20, 0, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(10, 0, 0));
}

TEST(Blit, HalftoneShrinkAveragesBoxes) {
  Canvas src(4, 1), dst(2, 1);
  const BYTE v[] = {0, 100, 200, 50};
  for (int x = 0; x < 4; ++x) SetPixel(src.dc(), x, 0, RGB(v[x], v[x], v[x]));
  // The mode makes the difference here: COLORONCOLOR would pick or drop whole pixels, while
  // HALFTONE averages the two source pixels that fall on each destination pixel.
  SetStretchBltMode(dst.dc(), HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), RGB(50, 50, 50));     // (0 + 100) / 2
  EXPECT_EQ(dst.At(1, 0), RGB(125, 125, 125));  // (200 + 50) / 2
}

// The middle source pixel equals the white key, so the destination's RGB(1, 1, 1) must show
// through there while both neighbours are copied.
TEST(Blit, TransparentBltSkipsTheKeyColour) {
  Canvas src(3, 1), dst(3, 1, RGB(1, 1, 1));
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(255, 255, 255));
  SetPixel(src.dc(), 2, 0, RGB(0, 255, 0));
  ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, RGB(255, 255, 255)));
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(1, 1, 1));
  EXPECT_EQ(dst.At(2, 0), RGB(0, 255, 0));
  // A destination of zero width is an error, not a successful copy of nothing.
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 0, 1, src.dc(), 0, 0, 3, 1, 0));
}

TEST(Blit, AlphaBlendConstantAlpha) {
  Canvas src(1, 1, RGB(200, 100, 0)), dst(1, 1, RGB(0, 0, 255));
  // The third field is the constant alpha, 127 of 255. The last field is 0, so alpha in the source
  // pixels plays no part.
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 127, 0}));
  // round((S * 127 + D * 128) / 255): 200 -> 99.6 -> 100, 100 -> 49.8 -> 50, blue 255 -> 128.
  EXPECT_EQ(dst.At(0, 0), RGB(100, 50, 128));
}

TEST(Blit, AlphaBlendPerPixelAlphaUsesPremultipliedSource) {
  Canvas dst(1, 1, RGB(0, 0, 255));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 1;
  // A negative height asks for a top-down bitmap.
  bmi.bmiHeader.biHeight = -1;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dst.dc(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The pixel is written straight through this pointer, so the test has to stop here if the
  // section was not created.
  ASSERT_NE(bits, nullptr);
  // The value also tells premultiplied from straight alpha: multiplying red by alpha once more
  // would give 128 * 128 / 255, about 64, instead of the 128 expected below.
  const std::uint32_t halfRed = 0x80800000u;  // alpha 128, red 128 premultiplied
  std::memcpy(bits, &halfRed, 4);
  HDC sdc = CreateCompatibleDC(dst.dc());
  HGDIOBJ old = SelectObject(sdc, dib);
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 1, 1, sdc, 0, 0, 1, 1,
                         BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  // Red 128 + 0; blue 0 + 255 * (255 - 128) / 255 = 127.
  EXPECT_EQ(dst.At(0, 0), RGB(128, 0, 127));
  // A source rectangle beyond the source bitmap is refused.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 1, 1, sdc, 0, 0, 2, 1,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  SelectObject(sdc, old);
  DeleteObject(dib);
  DeleteDC(sdc);
}

// Each call covers one pixel, so the two operations can't hide each other. The inverse is taken
// per channel: 255 - 10 = 245, 255 - 20 = 235, 255 - 30 = 225.
TEST(Blit, PatBltPaintsTheBrushAndDstInvertInverts) {
  Canvas c(2, 1, RGB(10, 20, 30));
  HBRUSH b = CreateSolidBrush(RGB(7, 7, 7));
  SelectObject(c.dc(), b);
  ASSERT_TRUE(PatBlt(c.dc(), 0, 0, 1, 1, PATCOPY));
  ASSERT_TRUE(PatBlt(c.dc(), 1, 0, 1, 1, DSTINVERT));
  EXPECT_EQ(c.At(0, 0), RGB(7, 7, 7));
  EXPECT_EQ(c.At(1, 0), RGB(245, 235, 225));
  // A stock brush takes the place of b, which must be out of the DC before it is deleted; stock
  // objects need no cleanup.
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(b);
}

// SRCCOPY reads a source, so a null source DC has to be refused, whereas the pattern and
// destination operations of PatBlt above do without one.
TEST(Blit, SourceRopWithoutSourceFails) {
  Canvas c(1, 1);
  EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(Icons, AlphaIconKeepsTransparentCornersAndMaskIconsUseAndXor) {
  Canvas c(32, 32);
  HICON warn = gdi::CreateSystemIcon(32515, 32);
  ASSERT_NE(warn, nullptr);
  ASSERT_TRUE(DrawIconEx(c.dc(), 0, 0, warn, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  // This checks just that something was painted inside the icon, not which colour, so the artwork
  // may change while the corner must stay untouched.
  EXPECT_NE(c.At(16, 27), RGB(255, 255, 255));
  DestroyIcon(warn);

  // A 2 x 1 mask icon: mask bit 1 with a black image keeps the destination; mask 0 paints.
  Canvas d(2, 1, RGB(9, 9, 9));
  // The bits read 0 1 from the left: pixel 0 is painted and pixel 1 is kept.
  const BYTE maskBits[2] = {0x40, 0};
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, maskBits);
  HBITMAP color = CreateBitmap(2, 1, 1, 32, nullptr);  // black
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, color);
  SetPixel(mdc, 0, 0, RGB(0, 0, 200));
  // The colour bitmap is taken out of the DC before the icon is built from it, since a bitmap can
  // be selected into just one DC at a time.
  SelectObject(mdc, old);
  DeleteDC(mdc);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  // The result is (destination AND mask) XOR image. Pixel 0 has mask 0, so the destination is
  // cleared and the image's blue 200 remains; pixel 1 has mask 1 and a black image, so 9 stays 9.
  EXPECT_EQ(d.At(0, 0), RGB(0, 0, 200));
  EXPECT_EQ(d.At(1, 0), RGB(9, 9, 9));
  DestroyIcon(icon);
  // CreateIconIndirect copies the bitmaps, so the caller still owns mask and color and deletes
  // them separately from the icon.
  DeleteObject(mask);
  DeleteObject(color);
}

}  // namespace

namespace {

TEST(Blit, OverlappingCopyWithinOneBitmapMovesPixelsIntact) {
  // Scrolling a ring bitmap by copying it onto itself two pixels to the right.
  gdi_test::Canvas c(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(c.dc(), x, 0, RGB(10 * x, 0, 0));
  ASSERT_TRUE(BitBlt(c.dc(), 2, 0, 4, 1, c.dc(), 0, 0, SRCCOPY));
  // Source pixels 0, 10, 20, 30 must arrive as they were before the call. A plain left-to-right
  // copy would read pixels it had already overwritten and end in 0, 10, 0, 10, 0, 10.
  const BYTE want[] = {0, 10, 0, 10, 20, 30};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(c.At(x, 0), RGB(want[x], 0, 0)) << x;
}

TEST(Blit, FailedTransparentBltSetsTheLastError) {
  gdi_test::Canvas c(2, 2);
  // Clearing the error first ensures that a value left by an earlier call can't satisfy the check
  // below.
  SetLastError(0);
  EXPECT_FALSE(TransparentBlt(c.dc(), 0, 0, 2, 2, nullptr, 0, 0, 2, 2, RGB(255, 255, 255)));
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace

namespace {

TEST(Blit, StretchedColumnWithBrushThroughMaskPaintsRowsWhereBlack) {
  // A 1 x 2 column (black over white) stretched across 3 pixels with ROP 0xB8074A: the black row
  // takes the brush, the white row keeps the destination.
  gdi_test::Canvas column(1, 2), dst(3, 2, RGB(50, 50, 50));
  SetPixel(column.dc(), 0, 0, RGB(0, 0, 0));
  SetPixel(column.dc(), 0, 1, RGB(255, 255, 255));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dst.dc(), blue);
  SetStretchBltMode(dst.dc(), COLORONCOLOR);
  // The source is one pixel wide and as tall as the target, so the stretch is horizontal only and
  // each row must come out in a single colour.
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 3, 2, column.dc(), 0, 0, 1, 2, 0x00B8074A));
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(dst.At(x, 0), RGB(0, 0, 255)) << x;
    EXPECT_EQ(dst.At(x, 1), RGB(50, 50, 50)) << x;
  }
  SelectObject(dst.dc(), old);
  DeleteObject(blue);
}

// MaskBlt picks the ROP per pixel: mask bit 1 the foreground ROP, 0 the background ROP.
struct MaskBltCase {
  const char* name;
  DWORD back;         // background ROP3
  COLORREF unmasked;  // expected colour where the mask is 0 (destination white, brush red)
};

class MaskBltRops : public ::testing::TestWithParam<MaskBltCase> {};

TEST_P(MaskBltRops, ForegroundWhereTheMaskIsSetBackgroundElsewhere) {
  const MaskBltCase& c = GetParam();
  // The source is black and the destination white, so a pixel that wrongly took SRCCOPY shows up
  // in the cases that expect white or red.
  Canvas src(4, 1, RGB(0, 0, 0)), dst(4, 1);
  const BYTE maskBits[2] = {0xA0, 0x00};  // 1 0 1 0
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskBits);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dst.dc(), red);
  // MAKEROP4 takes the foreground ROP first and the background ROP second, packing both into one
  // value.
  ASSERT_TRUE(MaskBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, c.back)));
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(1, 0), c.unmasked);
  EXPECT_EQ(dst.At(2, 0), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(3, 0), c.unmasked);
  SelectObject(dst.dc(), old);
  DeleteObject(red);
  DeleteObject(mask);
}

// Blackness and InvertDestination both expect black, the second because the destination starts
// white and 255 - 255 = 0.
INSTANTIATE_TEST_SUITE_P(
    Rops, MaskBltRops,
    ::testing::Values(MaskBltCase{"KeepDestination", 0x00AA0029, RGB(255, 255, 255)},
                      MaskBltCase{"PatternCopy", PATCOPY, RGB(255, 0, 0)},
                      MaskBltCase{"Blackness", BLACKNESS, RGB(0, 0, 0)},
                      MaskBltCase{"InvertDestination", DSTINVERT, RGB(0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskBltErrors, MaskMustBeMonochromeAndLargeEnough) {
  Canvas src(4, 1), dst(4, 1);
  // All four mask bits are set, so the calls below differ only in the mask's format and in whether
  // it is large enough.
  const BYTE bits[2] = {0xF0, 0};
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
  HBITMAP colour = CreateBitmap(4, 1, 1, 32, nullptr);
  const DWORD rop = MAKEROP4(SRCCOPY, 0x00AA0029);
  EXPECT_FALSE(MaskBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, colour, 0, 0, rop));
  // Four pixels starting at mask column 1 would need column 4, but the mask ends at column 3. The
  // next call asks for three, 1 + 3 = 4, and just fits.
  EXPECT_FALSE(MaskBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, mono, 1, 0, rop));  // runs past
  EXPECT_TRUE(MaskBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 0, 0, mono, 1, 0, rop));
  DeleteObject(mono);
  DeleteObject(colour);
}

}  // namespace

TEST(FailureSwitch, TheNextCallsFailWithTheChosenErrorThenWorkAgain) {
  gdi_test::Canvas canvas(4, 4);
  HDC screen = canvas.dc();
  HDC mem = CreateCompatibleDC(screen);
  // The arguments are the call to fail, how many times, and the error to report: the first two
  // creations below return null and the third succeeds.
  gdi::FailNextCalls(gdi::FailingCall::kCreateCompatibleBitmap, 2, 8);
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 4, 4), nullptr);
  EXPECT_EQ(GetLastError(), 8u);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 4, 4), nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
  ASSERT_NE(bmp, nullptr);
  // A new memory DC holds just a 1 x 1 monochrome bitmap, so the 4 x 4 one is needed for the
  // source square at (2, 2) to exist.
  HGDIOBJ old = SelectObject(mem, bmp);
  gdi::FailNextCalls(gdi::FailingCall::kTransparentBlt, 1, 1450);
  // The same arguments are used again two lines later with success, which shows that the failure
  // came from the switch and that it covered a single call.
  EXPECT_FALSE(TransparentBlt(mem, 0, 0, 2, 2, mem, 2, 2, 2, 2, RGB(255, 255, 255)));
  EXPECT_EQ(GetLastError(), 1450u);
  EXPECT_TRUE(TransparentBlt(mem, 0, 0, 2, 2, mem, 2, 2, 2, 2, RGB(255, 255, 255)));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
