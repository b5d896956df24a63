// OWL's GDI object wrappers, printer/preview/metafile DCs, TUIFace and TModule's resources.
#include "platform/owl/gdi_objects.h"

#include <gtest/gtest.h>

#include "platform/owl/dc.h"
#include "platform/owl/module.h"
#include "platform/owl/ui_face.h"
#include "platform/rc/rc_binary.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/desktop.h"

namespace {

using owl::TRect;

// Builds wrapper objects from known values and reads them back, through the wrapper or the raw GDI
// call. The face tests are table-driven: a FaceCase paints one glyph on a small bitmap, then two
// pixels are sampled, one that must be glyph and one that must stay background. The module test
// encodes a menu and a string block in memory, registers them under an instance handle and loads
// them back through TModule; the encoded bytes have to live until they are unregistered.
TEST(OwlGdiObjects, ColorsResolveSystemIndicesWhenAsked) {
  EXPECT_EQ(owl::TColor(10, 20, 30).GetValue(), RGB(10, 20, 30));
  owl::TColor face = owl::TColor::Sys(COLOR_BTNFACE);
  EXPECT_TRUE(face.IsSysColor());
  EXPECT_EQ(face.GetValue(), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(owl::TColor::Sys3dFace, face);
}

TEST(OwlGdiObjects, FontPenBrushKeepWhatTheyWereMadeOf) {
  // The negative height asks for a character height of 13 rather than a cell height, and 900 is in
  // tenths of a degree: text turned by 90 degrees.
  owl::TFont font(u"MS Shell Dlg 2", -13, 0, 900, 900, FW_BOLD, FF_SWISS | VARIABLE_PITCH);
  LOGFONTW lf = font.GetObject();
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(font.GetFaceName(), u"MS Shell Dlg 2");
  EXPECT_EQ(owl::TFont(lf).GetHeight(), -13);
  owl::TDefaultGUIFont gui;
  EXPECT_EQ(gui.GetHandle(), GetStockObject(DEFAULT_GUI_FONT));
  // Stock objects belong to the system, so the wrapper must not count this handle as its own to
  // delete.
  EXPECT_FALSE(gui.IsOwned());

  owl::TPen pen(owl::TColor(0, 0, 128), 1, PS_DOT);
  LOGPEN lp = pen.GetObject();
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));
  EXPECT_EQ(lp.lopnColor, RGB(0, 0, 128));
  EXPECT_EQ(owl::TPen(owl::TColor::Black, 4).GetObject().lopnWidth.x, 4);
  EXPECT_EQ(owl::TBrush(owl::TColor(1, 2, 3)).GetObject().lbColor, RGB(1, 2, 3));
}

TEST(OwlGdiObjects, RegionsCombineOffsetAndCompare) {
  owl::TRegion r(TRect(0, 0, 10, 10));
  // Right and bottom edges are exclusive, so the two squares meet at x = 10 without a gap and the
  // union is one 20 x 10 block.
  r |= TRect(10, 0, 20, 10);
  EXPECT_EQ(r.GetRgnBox(), TRect(0, 0, 20, 10));
  EXPECT_TRUE(r.Contains(owl::TPoint(15, 5)));
  r &= TRect(5, 0, 30, 5);
  EXPECT_EQ(r.GetRgnBox(), TRect(5, 0, 20, 5));
  r += owl::TSize(1, 2);
  EXPECT_EQ(r.GetRgnBox(), TRect(6, 2, 21, 7));
  owl::TRegion copy(r);
  EXPECT_TRUE(copy == r);
  // Takes x 6 to 11 away over the full height, so the box now starts at 11. The inequality below
  // shows that the copy has a region of its own: r did not change with it.
  copy -= owl::TRegion(TRect(6, 2, 11, 7));
  EXPECT_EQ(copy.GetRgnBox(), TRect(11, 2, 21, 7));
  EXPECT_TRUE(copy != r);
  EXPECT_TRUE(owl::TRegion().GetRgnBox().IsEmpty());
}

TEST(OwlGdiObjects, BitmapsAndFailures) {
  owl::TBitmap mono(8, 4, 1, 1);
  EXPECT_EQ(mono.Size(), owl::TSize(8, 4));
  EXPECT_EQ(mono.GetObject().bmBitsPixel, 1);
  owl::TBitmap colour(nullptr, 5, 6);
  EXPECT_EQ(colour.Size(), owl::TSize(5, 6));
  // Nothing is registered under this instance, so the load fails and the constructor throws
  // instead of leaving a wrapper around a null handle.
  EXPECT_THROW(owl::TBitmap(reinterpret_cast<HINSTANCE>(0x1234000), MAKEINTRESOURCEW(1)),
               owl::TXGdi);
  EXPECT_THROW(owl::TBitmap(static_cast<HBITMAP>(nullptr)), owl::TXGdi);
}

TEST(OwlDcs, PreviewAnswersThePrintersCapsAndDrawsIntoItsOwnDc) {
  gdi::PrinterSettings settings;  // 600 DPI A4
  owl::TPrintDC printer(gdi::CreatePrinterDC(settings), true);
  owl::TMemoryDC screen;
  owl::TBitmap target(nullptr, 50, 50);
  screen.SelectObject(target);
  owl::TPrintPreviewDC preview(screen, printer);
  EXPECT_EQ(preview.GetDeviceCaps(LOGPIXELSX), 600);
  EXPECT_EQ(preview.GetDeviceCaps(HORZRES), printer.GetDeviceCaps(HORZRES));
  EXPECT_EQ(preview.GetHDC(), screen.GetHDC());
  EXPECT_EQ(::GetDeviceCaps(preview, LOGPIXELSX), 96);  // the raw handle keeps its own caps
}

TEST(OwlDcs, MetaFileDcRecordsUntilClosed) {
  RECT frame{0, 0, 2000, 1000};  // 20 mm x 10 mm
  // Metafile frames are in hundredths of a millimetre. The cast relies on TRect having the layout
  // of RECT.
  owl::TMetaFileDC dc(nullptr, reinterpret_cast<const TRect*>(&frame));
  dc.MoveTo(1, 1);
  dc.LineTo(30, 1);
  // Close ends the recording and hands the metafile to the caller, who deletes it; the DC has no
  // handle afterwards.
  HENHMETAFILE emf = dc.Close();
  ASSERT_TRUE(emf);
  const gdi::EnhMetaFile* recorded = gdi::GetEnhMetaFile(emf);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->frame.right, 2000);
  EXPECT_FALSE(recorded->ops.empty());
  EXPECT_EQ(dc.GetHDC(), nullptr);
  DeleteEnhMetaFile(emf);
}

// A 4 x 4 black glyph drawn on a white 8 x 8 face background at (2, 2).
struct FaceCase {
  const char* name;
  owl::TUIFace::TState state;
  bool pressed;
  POINT black;     // a pixel that must be the glyph colour
  COLORREF glyph;  // the colour it must be
  POINT clear;     // a pixel that must stay the background
};

class UIFacePaint : public ::testing::TestWithParam<FaceCase> {};

TEST_P(UIFacePaint, DrawsTheGlyphWhereTheStateSays) {
  const FaceCase& c = GetParam();
  sw::ResetDesktop();
  owl::TBitmap glyph(gdi::CreateBitmapFromSurface(gdi::Surface(4, 4, 0xFF000000)), true);
  owl::TBitmap canvas(nullptr, 10, 10);
  owl::TMemoryDC dc;
  HGDIOBJ old = dc.SelectObject(canvas);
  owl::TUIFace face(TRect(0, 0, 8, 8), glyph, owl::TColor::White);
  face.Paint(dc, owl::TPoint(2, 2), c.state, c.pressed, true);
  const gdi::Surface& s = *gdi::GetDcSurface(dc);
  EXPECT_EQ(s.ColorAt(c.black.x, c.black.y), c.glyph);
  EXPECT_EQ(s.ColorAt(c.clear.x, c.clear.y), RGB(255, 255, 255));
  dc.SelectObject(old);
}

// The 4 x 4 glyph at (2, 2) covers pixels 2 to 5 each way, so (6, 6) is clear. Pressed, it covers
// 3 to 6 and the two sample points swap roles. Disabled, the highlight copy also reaches 6, so the
// clear sample moves out to (7, 7).
INSTANTIATE_TEST_SUITE_P(
    States, UIFacePaint,
    ::testing::Values(
        FaceCase{
            "NormalAtTheDestination", owl::TUIFace::Normal, false, {2, 2}, RGB(0, 0, 0), {6, 6}},
        FaceCase{"PressedMovesOneRightAndDown",
                 owl::TUIFace::Normal,
                 true,
                 {6, 6},
                 RGB(0, 0, 0),
                 {2, 2}},
        // Embossed: the shadow colour in place, the highlight one pixel right and down.
        FaceCase{"DisabledIsEmbossed",
                 owl::TUIFace::Disabled,
                 false,
                 {2, 2},
                 GetSysColor(COLOR_BTNSHADOW),
                 {7, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwlModule, LoadsMenusAndStringsOfItsInstance) {
  sw::ResetDesktop();
  MenuTemplate menu;
  MenuTemplateItem edit;
  edit.text = u"&Edit";
  edit.id = 40008;
  menu.items = {edit};
  auto menu_bytes = rc::EncodeMenu(menu);
  std::array<std::u16string, 16> block;
  // String resources are stored in blocks of 16: id 113 is entry 113 % 16 = 1 of the block named
  // 113 / 16 + 1 = 8.
  block[113 % 16] = u"Bolus list";
  auto strings = rc::EncodeStringBlock(block);
  std::vector<ResourceItem> items{{RT_MENU, MAKEINTRESOURCEW(127), 0x0409, menu_bytes.data(),
                                   static_cast<DWORD>(menu_bytes.size())},
                                  {RT_STRING, MAKEINTRESOURCEW(113 / 16 + 1), 0x0409,
                                   strings.data(), static_cast<DWORD>(strings.size())}};
  HMODULE instance = reinterpret_cast<HMODULE>(0x3D0D000);
  ASSERT_TRUE(RegisterModuleResources(instance, items.data(), items.size()));
  owl::TModule module(instance);
  HMENU m = module.LoadMenu(MAKEINTRESOURCEW(127));
  ASSERT_TRUE(m);
  WCHAR text[32] = {};
  GetMenuStringW(m, 40008, text, 32, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"&Edit");
  DestroyMenu(m);
  EXPECT_EQ(module.LoadMenu(MAKEINTRESOURCEW(128)), nullptr);
  EXPECT_EQ(module.LoadString(113), u"Bolus list");
  // Id 114 falls in the same block, but its entry is blank, which reads as empty text.
  EXPECT_EQ(module.LoadString(114), u"");
  EXPECT_TRUE(module.FindResource(MAKEINTRESOURCEW(127), RT_MENU));
  UnregisterModuleResources(instance, items.data());
}

}  // namespace
