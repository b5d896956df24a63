#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/base/utf.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/snap_gadget_window.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

using gdi::Op;
using gdi::OpKind;

// Paints the pane again (rect, or all) with the lists of the pane's bitmap and of the window
// cleared first; answers the bitmap's ops.
std::vector<Op> RepaintPane(TVF_Grid::GridControl& g, HWND owner, const RECT* rect = nullptr) {
  sw::PumpUntilIdle();
  if (g.Pane()->Offscreen()) gdi::GetBitmapDisplayList(g.Pane()->Offscreen())->clear();
  sw::ClearWindowDisplayList(owner);
  ::InvalidateRect(g.Pane()->HWindow, rect, FALSE);
  sw::PumpUntilIdle();
  return *gdi::GetBitmapDisplayList(g.Pane()->Offscreen());
}

// The lines of one colour: vertical ones by x, horizontal ones by y.
void LinesOf(const std::vector<Op>& ops, COLORREF colour, std::set<int>& xs, std::set<int>& ys) {
  for (const Op& op : ops) {
    if (op.kind != OpKind::kPolyline || op.pen.color != colour || op.points.size() < 2) continue;
    if (op.points[0].x == op.points[1].x) xs.insert(op.points[0].x);
    if (op.points[0].y == op.points[1].y) ys.insert(op.points[0].y);
  }
}

class GridPaintTest : public GridTest, public ::testing::WithParamInterface<int> {};

TEST_P(GridPaintTest, AFullPaintVisitsOnlyTheCellsItShows) {
  auto& g = MakeGrid(8, GetParam());
  renderer->prepared = 0;
  std::vector<Op> ops = RepaintPane(g, Owner());
  EXPECT_EQ(renderer->prepared, 72);  // rows 0-17 of columns 0-3
  std::set<int> xs, ys;
  LinesOf(ops, ::GetSysColor(COLOR_3DLIGHT), xs, ys);
  EXPECT_EQ(xs, (std::set<int>{100, 201, 302, 403}));
  std::set<int> rows;
  for (int r = 0; r < 18; ++r) rows.insert(r * 16 + 15);
  EXPECT_EQ(ys, rows);
  // The cells' texts, the first and the last painted.
  gdi::DrawLog log(ops);
  EXPECT_NE(log.FindText(u"1.1"), nullptr);
  EXPECT_NE(log.FindText(u"18.4"), nullptr);
  EXPECT_EQ(log.FindText(u"19.1"), nullptr);
  EXPECT_EQ(log.FindText(u"1.5"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(RowCounts, GridPaintTest, ::testing::Values(20, 1000, 100000));

TEST_F(GridTest, OnlyThePaintRectangleIsCopiedFromTheOffscreenBitmap) {
  auto& g = MakeGrid(8, 100);
  RECT r{10, 20, 50, 60};
  renderer->prepared = 0;
  RepaintPane(g, Owner(), &r);
  auto blits = OpsOfKind(*sw::GetWindowDisplayList(Owner()), OpKind::kBlit);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].rop, static_cast<DWORD>(SRCCOPY));
  EXPECT_EQ(blits[0].rect.left, 10);
  EXPECT_EQ(blits[0].rect.top, 20);
  EXPECT_EQ(blits[0].rect.right - blits[0].rect.left, 40);
  EXPECT_EQ(blits[0].rect.bottom - blits[0].rect.top, 40);
  // Rows floor(20 / 16) = 1 to ceil(60 / 16) + 1 = 5 (exclusive) of column 0.
  EXPECT_EQ(renderer->prepared, 4);
}

TEST_F(GridTest, AGridWithoutColumnsPaintsOnlyWhite) {
  auto& g = MakeGrid(0, 10);
  renderer->prepared = 0;
  std::vector<Op> ops = RepaintPane(g, Owner());
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, OpKind::kFillRect);
  EXPECT_EQ(ops[0].brush.color, RGB(255, 255, 255));
  EXPECT_EQ(renderer->prepared, 0);
}

TEST_F(GridTest, CellColoursFollowTheSelectionKindAndPrinting) {
  auto& g = MakeGrid(4, 10);
  g.Selection()->range = {{2, 1}, {4, 1}, {1, 1}, {3, 1}};
  HDC dc = ::CreateCompatibleDC(nullptr);
  const TVF_Grid::GridCell plain{{1, 1}, {1, 1}}, selected{{2, 1}, {2, 1}};
  const COLORREF given = RGB(1, 2, 3);
  struct Case {
    TVF_Grid::GridCell cell;
    int kind;
    const COLORREF* colour;
    bool printing;
    COLORREF back, text;
  } cases[] = {
      {plain, 0, nullptr, false, RGB(255, 255, 255), RGB(0, 0, 0)},
      {selected, 0, nullptr, false, ::GetSysColor(COLOR_HIGHLIGHT),
       ::GetSysColor(COLOR_HIGHLIGHTTEXT)},
      {selected, 0, &given, false, given, ::GetSysColor(COLOR_HIGHLIGHTTEXT)},
      {plain, 0, &given, false, RGB(255, 255, 255), given},
      {plain, 2, nullptr, false, RGB(255, 255, 255), RGB(64, 64, 64)},
      {selected, 2, nullptr, false, ::GetSysColor(COLOR_HIGHLIGHT), RGB(64, 64, 64)},
      // Printing: the background stays as it was (RGB(9, 9, 9) below), no highlight text.
      {selected, 0, nullptr, true, RGB(9, 9, 9), RGB(0, 0, 0)},
      {selected, 0, &given, true, RGB(9, 9, 9), given},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    g.printing = c.printing;
    ::SetBkColor(dc, RGB(9, 9, 9));
    g.FillCellBackground(dc, c.cell, c.kind, c.colour);
    EXPECT_EQ(::GetBkColor(dc), c.back) << i;
    EXPECT_EQ(::GetTextColor(dc), c.text) << i;
  }
  ::DeleteDC(dc);
}

// A title that fits its box is centred; one that does not falls back to its short title, and
// one that still does not fit is left out: a title is drawn whole or not at all, never shortened.
TEST_F(GridTest, TitlesAreCentredOrFallBackToTheShortTitleOrAreLeftOut) {
  auto& g = MakeGrid(4, 10, 60);
  auto& p = *g.Pane();
  p.Column(1)->title = u"Left ventricular end-systolic pressure";
  p.Column(1)->shortTitle = u"ESP";
  p.Column(2)->title = u"Left ventricular end-diastolic pressure";
  p.Column(2)->shortTitle = u"Still far too long a short title";
  p.Column(3)->title = u"Left ventricular stroke work index";
  g.Selection()->range = {{1, 1}, {11, 1}, {4, 1}, {5, 1}};  // column 3 selected
  sw::PumpUntilIdle();
  sw::ClearWindowDisplayList(Owner());
  g.TitleBar()->Invalidate(false);
  sw::PumpUntilIdle();
  gdi::DrawLog log(*sw::GetWindowDisplayList(Owner()));
  const Op* c0 = log.FindText(u"Column 0");
  const Op* c1 = log.FindText(u"ESP");
  ASSERT_TRUE(c0 && c1);
  // Nothing of the two titles too wide for their boxes is drawn, in part or shortened; their
  // boxes are still painted, the selected column's in the selection's colours.
  const Op* c3 = nullptr;
  for (const Op* op : log.Texts()) {
    EXPECT_EQ(op->text.find(u'\u2026'), std::u16string::npos) << Utf16ToUtf8(op->text);
    for (const std::u16string_view title :
         {u"Still far too long a short title", u"Left ventricular stroke work index",
          u"Left ventricular end-diastolic pressure"}) {
      if (!op->text.empty()) {
        EXPECT_NE(title.substr(0, std::min(title.size(), op->text.size())), op->text)
            << Utf16ToUtf8(op->text);
      }
    }
    if (!op->points.empty() && op->points[0].x == 184) c3 = op;
  }
  // In the title bar's own coordinates column c spans x = 61c .. 61c + 60, its text box from +1.
  const int bar = 0;
  EXPECT_EQ(c0->textAlign & TA_CENTER, static_cast<UINT>(TA_CENTER));
  EXPECT_EQ(c0->points[0].x, bar + (1 + 60) / 2);
  EXPECT_EQ(c1->textAlign & TA_CENTER, static_cast<UINT>(TA_CENTER));
  EXPECT_EQ(c1->points[0].x, bar + (62 + 121) / 2);
  if (c3 != nullptr) {
    EXPECT_TRUE(c3->text.empty());
    EXPECT_EQ(c3->bkColor, ::GetSysColor(COLOR_BTNSHADOW));
  }
  EXPECT_EQ(c0->bkColor, ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c0->textColor, RGB(0, 0, 0));
  // The raised-edge lines: highlight at each left edge and along the top, shadow at each right
  // edge.
  std::set<int> hx, hy, sx, sy;
  const std::vector<Op>& local = *sw::GetWindowDisplayList(Owner());
  LinesOf(local, ::GetSysColor(COLOR_BTNHIGHLIGHT), hx, hy);
  LinesOf(local, ::GetSysColor(COLOR_BTNSHADOW), sx, sy);
  EXPECT_TRUE(hx.count(0) && hx.count(61) && hx.count(122));
  EXPECT_TRUE(hy.count(0));
  EXPECT_TRUE(sx.count(60) && sx.count(121));
  EXPECT_TRUE(sy.count(15));  // along the bottom row
}

TEST_F(GridTest, RowLabelsNumberTheRowsAlignByStyleAndShowTheSelection) {
  auto& g = MakeGrid(3, 30);
  table.styles[TableView::MakeCell(2, 0)] = TableView::kCellOrdinary;  // row 1's label cell
  g.Selection()->range = {{3, 1}, {4, 1}, {1, 1}, {2, 1}};             // row 2 selected
  sw::PumpUntilIdle();
  sw::ClearWindowDisplayList(Owner());
  g.RowLabels()->Invalidate(false);
  sw::PumpUntilIdle();
  std::vector<const Op*> labels;
  for (const Op& op : *sw::GetWindowDisplayList(Owner()))
    if (op.kind == OpKind::kMarker && op.label == "DrawText") labels.push_back(&op);
  ASSERT_GE(labels.size(), 16u);
  EXPECT_EQ(labels[0]->text, u"1");
  EXPECT_EQ(labels[1]->text, u"2");
  EXPECT_EQ(labels[2]->text, u"3");
  EXPECT_TRUE(labels[0]->options & DT_CENTER);
  EXPECT_FALSE(labels[1]->options & DT_CENTER);  // style bit 0x1: left-aligned
  EXPECT_EQ(labels[2]->textColor, RGB(255, 255, 255));
  EXPECT_EQ(labels[0]->textColor, RGB(0, 0, 0));
  gdi::Surface s = sw::RenderWindow(Owner());
  // Row 2's label (y 17 + 32 .. 17 + 48 in the window) is on the shadow colour, row 0's on the
  // face colour.
  EXPECT_EQ(s.ColorAt(4, 17 + 40), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(s.ColorAt(4, 17 + 8), ::GetSysColor(COLOR_BTNFACE));
}

// A cell's text in a box of each width from nothing to wider than the text: whole where it fits;
// a number that does not fit is a fill of '#' as wide as fits (never a part of it); any other text
// is a beginning of it with an ellipsis that never ends within or with a word holding a digit.
TEST(CellText, NumbersAreWholeOrFilledWordsEndInAnEllipsisNeverAfterADigit) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  LOGFONTW face{};
  face.lfHeight = -13;
  std::u16string_view name = u"Tahoma";
  std::copy(name.begin(), name.end(), face.lfFaceName);
  HFONT font = ::CreateFontIndirectW(&face);
  HGDIOBJ old = ::SelectObject(dc, font);
  const auto width = [dc](std::u16string_view t) {
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &size);
    return static_cast<int>(size.cx);
  };
  struct Case {
    std::u16string text;
    bool number;
  };
  const Case cases[] = {{u"2.247e+04", true},
                        {u"-350.6", true},
                        {u"188", true},
                        {u"1,234.5", true},
                        {u"\u22123.25E-12", true},
                        {u" 12.5% ", true},
                        {u".5", true},
                        {u"1e", false},
                        {u"1.2.3", false},
                        {u"SW (mmHg*\u00b5L)", false},
                        {u"Loop 123 of 188", false},
                        {u"Known vol. (\u00b5L)", false},
                        {u"Vp 2.25 \u00b5L", false}};
  const int hash = width(u"#");
  ASSERT_GT(hash, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    EXPECT_EQ(TVF_Grid::IsNumberText(c.text), c.number);
    const int whole = width(c.text);
    for (int w = 0; w <= whole + 2; ++w) {
      SCOPED_TRACE(w);
      const std::u16string shown = TVF_Grid::FitCellText(dc, c.text, w);
      EXPECT_LE(width(shown), w);
      if (whole <= w) {
        EXPECT_EQ(shown, c.text);
      } else if (c.number) {
        EXPECT_EQ(shown, std::u16string(static_cast<std::size_t>(w / hash), u'#'));
      } else if (!shown.empty()) {
        ASSERT_EQ(shown.back(), u'\u2026');
        const std::u16string kept = shown.substr(0, shown.size() - 1);
        EXPECT_EQ(c.text.substr(0, kept.size()), kept);
        // The word the ellipsis follows, whole in the text, holds no digit (a plain word may be
        // cut).
        const std::size_t last = kept.find_last_of(u' ');
        const std::size_t start = last == std::u16string::npos ? 0 : last + 1;
        const std::u16string word = c.text.substr(start, c.text.find(u' ', start) - start);
        EXPECT_EQ(word.find_first_of(u"0123456789"), std::u16string::npos) << Utf16ToUtf8(word);
      }
    }
  }
  // "Loop 123 of 188" shortens to "Loop 123 of…" or "Loop…", never to "Loop 12…" or "Loop 123…".
  const std::u16string loop = u"Loop 123 of 188";
  EXPECT_EQ(TVF_Grid::FitCellText(dc, loop, width(u"Loop 123 of\u2026")), u"Loop 123 of\u2026");
  EXPECT_EQ(TVF_Grid::FitCellText(dc, loop, width(u"Loop 123 \u2026")), u"Loop\u2026");
  EXPECT_EQ(TVF_Grid::FitCellText(dc, loop, width(u"Loop 12\u2026")), u"Loop\u2026");
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::DeleteDC(dc);
}

}  // namespace
}  // namespace tableview_test
