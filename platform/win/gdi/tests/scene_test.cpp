// Whole drawings: a window paint's display list, metafile recording and playback, printer pages,
// and byte-identical PNG output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/gdi/tests/test_canvas.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace scene_test {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);

// A file under the system's temporary folder, named by the process as well: two runs of these
// tests at once (two builds, two orders) keep apart.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name))
      .string();
}

// A small graph: axes, a polyline, labels with a rotated title, a marker and a filled box.
void DrawGraph(HDC dc) {
  HPEN axis = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN curve = CreatePen(PS_SOLID, 2, RGB(0, 0, 200));
  LOGBRUSH lb{BS_SOLID, RGB(120, 120, 120), 0};
  HPEN dotted = ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT, 1, &lb, 0, nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                           0, FF_SWISS | VARIABLE_PITCH, u"MS Shell Dlg 2");
  HFONT vertical =
      CreateFontW(-11, 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0, 0,
                  FF_SWISS | VARIABLE_PITCH, u"MS Shell Dlg 2");
  HBRUSH fill = CreateSolidBrush(RGB(255, 220, 220));
  RECT bg{0, 0, 96, 72};
  FillRect(dc, &bg, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldPen = SelectObject(dc, axis);
  MoveToEx(dc, 20, 5, nullptr);
  LineTo(dc, 20, 60);
  LineTo(dc, 92, 60);
  SelectObject(dc, dotted);
  MoveToEx(dc, 20, 30, nullptr);
  LineTo(dc, 92, 30);
  SelectObject(dc, curve);
  const POINT pts[] = {{22, 55}, {35, 20}, {50, 40}, {65, 12}, {88, 50}};
  Polyline(dc, pts, 5);
  SelectObject(dc, axis);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Rectangle(dc, 70, 62, 90, 70);
  Ellipse(dc, 60, 8, 70, 18);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutW(dc, 56, 61, u"t [s]", 5);
  SelectObject(dc, vertical);
  SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
  TextOutW(dc, 14, 32, u"P", 1);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  for (HGDIOBJ o :
       {static_cast<HGDIOBJ>(axis), static_cast<HGDIOBJ>(curve), static_cast<HGDIOBJ>(dotted),
        static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(vertical), static_cast<HGDIOBJ>(fill)}) {
    DeleteObject(o);
  }
}

TEST(WindowPaint, DisplayListHoldsDeviceGeometryAndPixelsLandAtTheOrigin) {
  // A 30 x 20 client area placed at (10, 5) in its top-level window's 50 x 40 surface.
  auto surface = std::make_shared<gdi::Surface>(50, 40, 0xFFFFFFFFu);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{10, 5}, RECT{0, 0, 30, 20}, gdi::DcKind::kPaint);
  SetBkColor(dc, RGB(1, 2, 3));
  SetTextColor(dc, RGB(0, 0, 128));
  TextOutW(dc, 2, 3, u"A", 1);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 5, 0);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT big{-5, -5, 100, 100};
  FillRect(dc, &big, red);
  DeleteObject(red);

  const std::vector<gdi::Op>& ops = *gdi::GetDisplayList(dc);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].label, "TextOut");
  EXPECT_EQ(ops[0].points[0].x, 2);
  EXPECT_EQ(ops[0].points[0].y, 3);
  EXPECT_EQ(ops[0].bkColor, RGB(1, 2, 3));
  EXPECT_EQ(ops[0].textColor, RGB(0, 0, 128));
  EXPECT_EQ(ops[1].points[0].x, 0);
  EXPECT_EQ(ops[1].points[1].x, 5);
  EXPECT_EQ(ops[2].clipBox.right, 30);
  EXPECT_EQ(ops[2].clipBox.bottom, 20);
  // The fill is limited to the client area inside the surface.
  EXPECT_EQ(surface->ColorAt(10, 5), kRed);
  EXPECT_EQ(surface->ColorAt(39, 24), kRed);
  EXPECT_EQ(surface->ColorAt(40, 24), kWhite);
  EXPECT_EQ(surface->ColorAt(9, 5), kWhite);
  EXPECT_EQ(surface->ColorAt(10, 25), kWhite);
  DeleteDC(dc);
}

TEST(WindowPaint, SystemClipLimitsToTheUpdateRegion) {
  auto surface = std::make_shared<gdi::Surface>(20, 20, 0xFFFFFFFFu);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 20, 20}, gdi::DcKind::kPaint);
  gdi::SetSystemClip(dc, {RECT{0, 0, 5, 5}});
  SelectClipRgn(dc, nullptr);  // does not widen the update region
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, red);
  EXPECT_EQ(surface->ColorAt(4, 4), kRed);
  EXPECT_EQ(surface->ColorAt(5, 5), kWhite);
  DeleteObject(red);
  DeleteDC(dc);
}

TEST(Metafile, PlaybackMatchesDirectDrawingPixelForPixelAndSavesSvg) {
  gdi_test::Canvas direct(96, 72), played(96, 72, RGB(0, 0, 0));
  DrawGraph(direct.dc());

  // 96 x 72 pixels at 96 dpi is 25.40 x 19.05 mm.
  const RECT frame{0, 0, 2540, 1905};
  HDC mf = CreateEnhMetaFileW(nullptr, nullptr, &frame, u"Cardyx\0Graph\0");
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(GetObjectType(mf), static_cast<DWORD>(OBJ_ENHMETADC));
  EXPECT_EQ(GetDeviceCaps(mf, TECHNOLOGY), DT_RASDISPLAY);  // the reference device's
  DrawGraph(mf);
  HENHMETAFILE emf = CloseEnhMetaFile(mf);
  ASSERT_NE(emf, nullptr);
  EXPECT_FALSE(gdi::IsValidDc(mf));

  RECT target{0, 0, 96, 72};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &target));
  EXPECT_EQ(played.surface().pixels, direct.surface().pixels);

  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.rclFrame.right, 2540);
  EXPECT_EQ(h.dSignature, 0x464D4520u);

  const std::string svg = TempPath("cardyx_gdi_graph.svg");
  ASSERT_TRUE(gdi::SaveEnhMetaFileAsSvg(emf, svg));
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<svg"), std::string::npos);
  EXPECT_NE(text.str().find("</svg>"), std::string::npos);
  std::filesystem::remove(svg);

  HENHMETAFILE copy = CopyEnhMetaFileW(emf, nullptr);
  EXPECT_EQ(gdi::GetEnhMetaFile(copy)->ops.size(), gdi::GetEnhMetaFile(emf)->ops.size());
  EXPECT_TRUE(DeleteEnhMetaFile(copy));
  EXPECT_TRUE(DeleteEnhMetaFile(emf));
  EXPECT_FALSE(DeleteEnhMetaFile(emf));
}

TEST(Metafile, PlaybackScalesIntoTheTargetRectangle) {
  const RECT frame{0, 0, 2540, 2540};  // 96 x 96 px
  HDC mf = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT quarter{0, 0, 48, 48};
  FillRect(mf, &quarter, red);
  DeleteObject(red);
  HENHMETAFILE emf = CloseEnhMetaFile(mf);
  gdi_test::Canvas c(60, 60);
  RECT target{10, 10, 58, 58};  // half size
  PlayEnhMetaFile(c.dc(), emf, &target);
  EXPECT_EQ(c.At(10, 10), kRed);
  EXPECT_EQ(c.At(33, 33), kRed);
  EXPECT_EQ(c.At(34, 34), kWhite);
  DeleteEnhMetaFile(emf);
}

TEST(Rendering, SameDrawingGivesByteIdenticalPng) {
  gdi_test::Canvas a(96, 72), b(96, 72);
  DrawGraph(a.dc());
  DrawGraph(b.dc());
  const auto pa = gdi::EncodePng(a.surface()), pb = gdi::EncodePng(b.surface());
  ASSERT_FALSE(pa.empty());
  EXPECT_EQ(pa, pb);
  // For people: CARDYX_GDI_PNG=dir keeps the picture.
  if (const char* dir = std::getenv("CARDYX_GDI_PNG")) {
    gdi::SaveDcAsPng(a.dc(), std::string(dir) + "/graph.png");
  }
}

TEST(Printing, PrinterDcKeepsPagesWithTheirOps) {
  gdi::PrinterSettings s;  // A4 at 600 dpi
  HDC pdc = gdi::CreatePrinterDC(s);
  ASSERT_NE(pdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(pdc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(pdc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(pdc, HORZRES), 4961);  // 210 mm * 600 / 25.4 = 4960.6
  EXPECT_EQ(GetDeviceCaps(pdc, VERTRES), 7016);  // 297 mm * 600 / 25.4 = 7015.7
  EXPECT_EQ(StartPage(pdc), SP_ERROR);           // no document yet
  DOCINFOW di{sizeof(DOCINFOW), u"Loops", nullptr, nullptr, 0};
  EXPECT_GT(StartDocW(pdc, &di), 0);
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(StartPage(pdc), 0);
    const std::u16string text = page == 1 ? u"Page 1" : u"Page 2";
    TextOutW(pdc, 100, 200 * page, text.c_str(), static_cast<int>(text.size()));
    ASSERT_GT(EndPage(pdc), 0);
  }
  EXPECT_GT(EndDoc(pdc), 0);
  const auto* pages = gdi::GetPrintedPages(pdc);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[1].ops.back().text, u"Page 2");
  EXPECT_EQ((*pages)[1].ops.back().points[0].y, 400);
  EXPECT_EQ(gdi::GetPrintDocName(pdc), u"Loops");
  const std::string pdf = TempPath("cardyx_gdi_pages.pdf");
  EXPECT_TRUE(gdi::SavePagesAsPdf(*pages, GetDeviceCaps(pdc, HORZRES), GetDeviceCaps(pdc, VERTRES),
                                  600, pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 100u);
  std::filesystem::remove(pdf);
  DeleteDC(pdc);
}

TEST(Printing, RasterisedPagesKeepTheirPixels) {
  gdi::PrinterSettings s;
  s.dpiX = s.dpiY = 10;  // 210 mm -> 83 px, 297 mm -> 117 px
  s.rasterise = true;
  HDC pdc = gdi::CreatePrinterDC(s);
  DOCINFOW di{sizeof(DOCINFOW), u"Raster", nullptr, nullptr, 0};
  StartDocW(pdc, &di);
  StartPage(pdc);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{0, 0, 10, 10};
  FillRect(pdc, &r, red);
  DeleteObject(red);
  EndPage(pdc);
  EndDoc(pdc);
  const auto& page = gdi::GetPrintedPages(pdc)->at(0);
  ASSERT_NE(page.pixels, nullptr);
  EXPECT_EQ(page.pixels->width, 83);
  EXPECT_EQ(page.pixels->height, 117);
  EXPECT_EQ(page.pixels->ColorAt(9, 9), kRed);
  EXPECT_EQ(page.pixels->ColorAt(10, 10), kWhite);
  DeleteDC(pdc);
}

TEST(Printing, PreviewDcAnswersThePrintersCaps) {
  auto surface = std::make_shared<gdi::Surface>(100, 140, 0xFFFFFFFFu);
  HDC dc = gdi::CreatePreviewDC(surface, gdi::PrinterCaps(gdi::PrinterSettings{}));
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  DeleteDC(dc);
}

TEST(FrameControls, CaptionCloseAndSizeGripDrawInsideTheirRect) {
  gdi_test::Canvas c(40, 20);
  RECT close{0, 0, 16, 14};
  ASSERT_TRUE(DrawFrameControl(c.dc(), &close, DFC_CAPTION, DFCS_CAPTIONCLOSE));
  RECT grip{24, 4, 40, 20};
  ASSERT_TRUE(DrawFrameControl(c.dc(), &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP));
  gdi::DrawLog log(c.ops());
  ASSERT_EQ(log.Labelled("DrawFrameControl").front()->kind, gdi::OpKind::kMarker);
  for (const gdi::Op* op : log.Labelled("DrawFrameControl")) {
    EXPECT_TRUE(op->rect.right <= 40 && op->rect.bottom <= 20);
  }
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));    // raised edge: highlight at the top-left
  EXPECT_EQ(c.At(15, 13), RGB(105, 105, 105));  // dark shadow at the bottom-right
  EXPECT_EQ(c.At(7, 7), RGB(0, 0, 0));          // the cross passes through the middle
  EXPECT_FALSE(DrawFrameControl(c.dc(), &close, 99, 0));
}

TEST(FrameControls, FocusRectIsAnXorFrameThatUndoesItself) {
  gdi_test::Canvas c(10, 10, RGB(40, 40, 40));
  RECT r{1, 1, 9, 9};
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.At(1, 1), RGB(215, 215, 215));
  EXPECT_EQ(c.At(2, 1), RGB(40, 40, 40));
  EXPECT_EQ(c.At(4, 4), RGB(40, 40, 40));
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.At(1, 1), RGB(40, 40, 40));
}

}  // namespace

namespace {

TEST(DrawState, DisabledTextIsEmbossedHighlightBelowShadow) {
  gdi_test::Canvas c(80, 24);
  ASSERT_TRUE(DrawStateW(c.dc(), nullptr, nullptr, reinterpret_cast<LPARAM>(u"Apply"), 0, 4, 2, 0,
                         0, DST_TEXT | DSS_DISABLED));
  gdi::DrawLog log(c.ops());
  const auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->textColor, GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(texts[0]->points[0].x, 5);
  EXPECT_EQ(texts[0]->points[0].y, 3);
  EXPECT_EQ(texts[1]->textColor, GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(texts[1]->points[0].x, 4);
  EXPECT_EQ(texts[1]->bkMode, TRANSPARENT);
  EXPECT_EQ(GetTextColor(c.dc()), RGB(0, 0, 0));  // the DC's colours are restored
}

}  // namespace

}  // namespace scene_test
