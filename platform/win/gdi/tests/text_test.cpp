// Fonts, text measurement and DrawText layout. Font facts used below come from the font files
// themselves: DejaVu Sans 2048 units per em, Windows ascent 1901, descent 483, average width
// 1038; the Tahoma-metric face of fonts-wine 2048 units per em, ascent 2049, descent 423.
// Extents of whole strings are derived from single-character extents, so the tests check the
// layout rules rather than glyph widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "platform/win/gdi/tests/test_canvas.h"

namespace {

using gdi_test::Canvas;

HFONT MakeFont(int height, const char16_t* face = u"DejaVu Sans", int weight = FW_NORMAL) {
  return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, face);
}

int Width(HDC dc, const std::u16string& s) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

struct MetricCase {
  const char* name;
  int lfHeight;
  int ascent, descent, aveWidth;
};

class FontMetricsTest : public ::testing::TestWithParam<MetricCase> {};

TEST_P(FontMetricsTest, FollowsTheFontFileScaledToTheEm) {
  const MetricCase& c = GetParam();
  Canvas canvas(4, 4);
  HFONT f = MakeFont(c.lfHeight);
  HGDIOBJ old = SelectObject(canvas.dc(), f);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
  EXPECT_EQ(tm.tmAscent, c.ascent);
  EXPECT_EQ(tm.tmDescent, c.descent);
  EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
  EXPECT_EQ(tm.tmAveCharWidth, c.aveWidth);
  SelectObject(canvas.dc(), old);
  DeleteObject(f);
}

INSTANTIATE_TEST_SUITE_P(Heights, FontMetricsTest,
                         ::testing::Values(
                             // em 13: ascent round(1901*13/2048) = 12, descent round(483*13/2048) =
                             // 3, average round(1038*13/2048) = 7.
                             MetricCase{"TenPointAt96Dpi", -13, 12, 3, 7},
                             // em 11: 10.2 -> 10, 2.59 -> 3, 5.58 -> 6.
                             MetricCase{"EightPointAt96Dpi", -11, 10, 3, 6},
                             // Cell height 15 = em * 2384 / 2048 -> em round(12.89) = 13.
                             MetricCase{"PositiveHeightIsTheCell", 15, 12, 3, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Text, ExtentsAddUpAndEmptyTextHasTheLineHeight) {
  Canvas c(4, 4);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  const int a = Width(c.dc(), u"a"), b = Width(c.dc(), u"b");
  EXPECT_GT(a, 0);
  EXPECT_EQ(Width(c.dc(), u"ab"), a + b);
  SIZE sz{};
  GetTextExtentPoint32W(c.dc(), u"", 0, &sz);
  EXPECT_EQ(sz.cx, 0);
  EXPECT_EQ(sz.cy, 15);
  // GetTextExtentExPoint: cumulative widths and how many characters fit.
  INT fit = 0, dx[4] = {};
  GetTextExtentExPointW(c.dc(), u"abab", 4, a + b + a, &fit, dx, &sz);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[0], a);
  EXPECT_EQ(dx[3], 2 * (a + b));
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

struct FaceCase {
  const char* name;
  const char16_t* face;
  LONG weight;
  BYTE italic;
  BYTE pitchAndFamily;
  const char* file;  // the file name the face maps to
};

class FaceFiles : public ::testing::TestWithParam<FaceCase> {};

// The dialog and shell faces take the Tahoma-metric face (bold and italic from Liberation Sans,
// the package having no italic and a bold that draws hardly heavier), Arial / Times / Courier
// their metric-compatible Liberation faces, any other face DejaVu by its kind.
TEST_P(FaceFiles, FacesMapToTheirMetricCompatibleFiles) {
  const FaceCase& c = GetParam();
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = c.weight;
  lf.lfItalic = c.italic;
  lf.lfPitchAndFamily = c.pitchAndFamily;
  const std::u16string face = c.face;
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  const gdi::FontState f = gdi::ResolveFont(lf);
  const std::string name = f.file.substr(f.file.find_last_of('/') + 1);
  EXPECT_EQ(name, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceFiles,
    ::testing::Values(
        FaceCase{"ShellDlg", u"MS Shell Dlg", FW_NORMAL, 0, 0, "tahoma.ttf"},
        FaceCase{"ShellDlg2Bold", u"MS Shell Dlg 2", FW_BOLD, 0, 0, "LiberationSans-Bold.ttf"},
        FaceCase{"TahomaItalic", u"Tahoma", FW_NORMAL, 1, 0, "LiberationSans-Italic.ttf"},
        FaceCase{"SegoeUi", u"Segoe UI", FW_NORMAL, 0, 0, "tahoma.ttf"},
        FaceCase{"SegoeUiSemibold", u"Segoe UI Semibold", 0, 0, 0, "LiberationSans-Bold.ttf"},
        FaceCase{"MicrosoftSansSerif", u"Microsoft Sans Serif", 0, 0, 0, "tahoma.ttf"},
        FaceCase{"Arial", u"Arial", FW_NORMAL, 0, 0, "LiberationSans-Regular.ttf"},
        FaceCase{"TimesBoldItalic", u"Times New Roman", FW_BOLD, 1, 0,
                 "LiberationSerif-BoldItalic.ttf"},
        FaceCase{"CourierNew", u"Courier New", FW_NORMAL, 0, 0, "LiberationMono-Regular.ttf"},
        FaceCase{"OtherFace", u"Verdana", FW_BOLD, 0, 0, "DejaVuSans-Bold.ttf"},
        FaceCase{"NoFaceRoman", u"", FW_NORMAL, 0, FF_ROMAN | VARIABLE_PITCH, "DejaVuSerif.ttf"},
        FaceCase{"NoFaceFixed", u"", FW_NORMAL, 1, FIXED_PITCH, "DejaVuSansMono-Oblique.ttf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog face at 8 points and 96 DPI (em 11): ascent round(2049 * 11 / 2048) = 11, descent
// round(423 * 11 / 2048) = round(2.27) = 2; at 144 DPI (em 16) 16 and round(3.30) = 3.
TEST(Text, DialogFaceTakesTheTahomaMetrics) {
  Canvas canvas(4, 4);
  for (const auto& [em, ascent, descent] : {std::tuple{11, 11, 2}, std::tuple{16, 16, 3}}) {
    HFONT f = MakeFont(-em, u"MS Shell Dlg");
    HGDIOBJ old = SelectObject(canvas.dc(), f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmAscent, ascent) << em;
    EXPECT_EQ(tm.tmDescent, descent) << em;
    SelectObject(canvas.dc(), old);
    DeleteObject(f);
  }
}

TEST(Text, TextOutRecordsPositionColoursAndDrawsInsideItsBox) {
  Canvas c(60, 30);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  SetTextColor(c.dc(), RGB(0, 0, 0));
  SetBkColor(c.dc(), RGB(255, 255, 0));
  SetBkMode(c.dc(), OPAQUE);
  ASSERT_TRUE(TextOutW(c.dc(), 5, 4, u"Hi", 2));
  const gdi::Op& op = c.ops().back();
  EXPECT_EQ(op.kind, gdi::OpKind::kText);
  EXPECT_EQ(op.text, u"Hi");
  EXPECT_EQ(op.points[0].x, 5);
  EXPECT_EQ(op.points[0].y, 4);
  EXPECT_EQ(op.bkColor, RGB(255, 255, 0));
  const int w = Width(c.dc(), u"Hi");
  EXPECT_EQ(op.rect.right - op.rect.left, w);
  EXPECT_EQ(op.rect.bottom - op.rect.top, 15);
  // Opaque mode paints the cell: the top-left corner is background, beyond it is untouched.
  EXPECT_EQ(c.At(5, 4), RGB(255, 255, 0));
  EXPECT_EQ(c.At(5 + w, 4), RGB(255, 255, 255));
  int dark = 0;
  for (int y = 4; y < 19; ++y) {
    for (int x = 5; x < 5 + w; ++x) dark += GetRValue(c.At(x, y)) < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, AlignmentMovesTheBoxAroundTheReferencePoint) {
  Canvas c(100, 40);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  const int w = Width(c.dc(), u"Abc");
  SetTextAlign(c.dc(), TA_CENTER | TA_BOTTOM);
  TextOutW(c.dc(), 50, 30, u"Abc", 3);
  const RECT r = c.ops().back().rect;
  EXPECT_EQ(r.left, 50 - w / 2);
  EXPECT_EQ(r.bottom, 30);
  SetTextAlign(c.dc(), TA_LEFT | TA_BASELINE);
  TextOutW(c.dc(), 10, 20, u"Abc", 3);
  EXPECT_EQ(c.ops().back().rect.top, 20 - 12);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, ExtTextOutOpaqueFillsItsRectangleAndClips) {
  Canvas c(40, 20);
  SetBkColor(c.dc(), RGB(0, 0, 255));
  RECT r{2, 2, 10, 8};
  // The text starts below the rectangle, so all of it is clipped away.
  ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 8, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWWW", 4, nullptr));
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 255));
  EXPECT_EQ(c.At(9, 7), RGB(0, 0, 255));
  EXPECT_EQ(c.At(10, 7), RGB(255, 255, 255));
  for (int y = 8; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(c.At(x, y), RGB(255, 255, 255)) << x << "," << y;
  }
  const gdi::Op& op = c.ops().back();
  ASSERT_EQ(op.rects.size(), 1u);
  EXPECT_EQ(op.rects[0].right, 10);
  EXPECT_EQ(op.options, static_cast<UINT>(ETO_OPAQUE | ETO_CLIPPED));
}

TEST(DrawText, CalcRectOfOneLineIsItsExtent) {
  Canvas c(4, 4);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  RECT r{10, 20, 10, 20};
  EXPECT_EQ(DrawTextW(c.dc(), u"Pressure", -1, &r, DT_CALCRECT | DT_SINGLELINE), 15);
  EXPECT_EQ(r.right - r.left, Width(c.dc(), u"Pressure"));
  EXPECT_EQ(r.bottom - r.top, 15);
  EXPECT_TRUE(c.ops().empty());  // nothing drawn
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(DrawText, WordBreakWrapsAtSpacesAndKeepsLongWordsWhole) {
  Canvas c(200, 100);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  const int hello = Width(c.dc(), u"hello"), world = Width(c.dc(), u"world");
  RECT r{0, 0, std::max(hello, world) + 1, 0};
  EXPECT_EQ(DrawTextW(c.dc(), u"hello world", -1, &r, DT_CALCRECT | DT_WORDBREAK), 30);
  EXPECT_EQ(r.right, std::max(hello, world));
  RECT narrow{0, 0, 3, 0};
  DrawTextW(c.dc(), u"unbreakable", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(narrow.bottom, 15);
  EXPECT_EQ(narrow.right, Width(c.dc(), u"unbreakable"));
  // Drawn, the lines are two text ops one line apart.
  RECT box{0, 0, std::max(hello, world) + 1, 100};
  DrawTextW(c.dc(), u"hello world", -1, &box, DT_WORDBREAK);
  gdi::DrawLog log(c.ops());
  const gdi::Op* first = log.FindText(u"hello");
  const gdi::Op* second = log.FindText(u"world");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->rect.top - first->rect.top, 15);
  EXPECT_EQ(log.Labelled("DrawText").front()->kind, gdi::OpKind::kMarker);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(DrawText, SingleLineCentresBothWays) {
  Canvas c(100, 41);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  RECT r{0, 0, 100, 41};
  DrawTextW(c.dc(), u"Go", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  const gdi::Op* op = gdi::DrawLog(c.ops()).FindText(u"Go");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->rect.top, (41 - 15) / 2);
  EXPECT_EQ(op->rect.left, (100 - Width(c.dc(), u"Go")) / 2);
  RECT right{0, 0, 100, 41};
  DrawTextW(c.dc(), u"Go", -1, &right, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  EXPECT_EQ(c.ops().back().rect.right, 100);
  EXPECT_EQ(c.ops().back().rect.bottom, 41);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(DrawText, EndEllipsisShortensToFit) {
  Canvas c(200, 20);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  const int limit = Width(c.dc(), u"abc...");
  RECT r{0, 0, limit, 20};
  DrawTextW(c.dc(), u"abcdefghij", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(c.ops().back().text, u"abc...");
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(DrawText, PrefixesTabsAndNoPrefix) {
  Canvas c(300, 40);
  HFONT f = MakeFont(-13);
  SelectObject(c.dc(), f);
  RECT r{0, 0, 300, 40};
  DrawTextW(c.dc(), u"&File && Save", -1, &r, DT_SINGLELINE);
  gdi::DrawLog log(c.ops());
  ASSERT_NE(log.FindText(u"File & Save"), nullptr);
  // The mnemonic is underlined across the width of "F".
  const gdi::Op& underline = c.ops().back();
  EXPECT_EQ(underline.kind, gdi::OpKind::kFillRect);
  EXPECT_EQ(underline.rect.right - underline.rect.left, Width(c.dc(), u"F"));
  DrawTextW(c.dc(), u"&File", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(c.ops().back().text, u"&File");
  // A tab moves to the next multiple of 8 average widths (8 * 7 = 56 pixels).
  DrawTextW(c.dc(), u"a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
  EXPECT_EQ(c.ops().back().text, u"b");
  EXPECT_EQ(c.ops().back().rect.left, 56);
  SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

}  // namespace

namespace {

// The widest run of blank columns (rows for a text turned by 90°) between the first and the last
// inked one of the canvas, and the inked span's length.
struct Ink {
  int widestGap = 0;
  int span = 0;
};
Ink InkAlong(const Canvas& c, int w, int h, bool columns) {
  const int n = columns ? w : h, m = columns ? h : w;
  int first = -1, last = -1, gap = 0, widest = 0;
  for (int i = 0; i < n; ++i) {
    bool inked = false;
    for (int j = 0; j < m && !inked; ++j)
      inked = GetRValue(columns ? c.At(i, j) : c.At(j, i)) < 160;
    if (!inked) {
      if (first >= 0) ++gap;
      continue;
    }
    if (first < 0) first = i;
    widest = std::max(widest, gap);
    gap = 0;
    last = i;
  }
  return Ink{widest, first < 0 ? 0 : last - first + 1};
}

}  // namespace

// The dialog face's letters are placed at advances that match the outlines drawn, from below its
// smallest strike (em 8) to the largest (em 16), upright and turned by 90° (an axis title at 72
// DPI): the widest blank between two letters of "Pressure" is what the face's side bearings
// leave (one pixel to em 13, two from em 14), and the ink spans the measured extent within two
// pixels. Below the strikes the face's hinted advances left 2 pixels between "Pres" and "sure" at
// em 5 and 7.
TEST(Text, DialogFaceLettersSitTogetherAtEverySize) {
  for (const int em : {5, 6, 7, 8, 9, 11, 14, 16}) {
    for (const int escapement : {0, 900}) {
      SCOPED_TRACE(testing::Message() << "em " << em << ", escapement " << escapement);
      const int w = escapement == 0 ? 160 : 40, h = escapement == 0 ? 40 : 160;
      Canvas c(w, h);
      HFONT f = CreateFontW(-em, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg");
      HGDIOBJ old = SelectObject(c.dc(), f);
      SetTextColor(c.dc(), RGB(0, 0, 0));
      SetBkMode(c.dc(), TRANSPARENT);
      ASSERT_TRUE(escapement == 0 ? TextOutW(c.dc(), 5, 5, u"Pressure", 8)
                                  : TextOutW(c.dc(), 5, h - 5, u"Pressure", 8));
      SIZE extent{};
      GetTextExtentPoint32W(c.dc(), u"Pressure", 8, &extent);
      const Ink ink = InkAlong(c, w, h, escapement == 0);
      EXPECT_LE(ink.widestGap, std::max(1, em / 7));
      EXPECT_LE(std::abs(ink.span - extent.cx), 2) << ink.span << " against " << extent.cx;
      SelectObject(c.dc(), old);
      DeleteObject(f);
    }
  }
}
