// The table renderer: the grid's columns, the cells it paints by their style bits, row labels and
// the print range.
#include <gtest/gtest.h>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "tableview/tests/renderer_test_support.h"

namespace tableview_test {
namespace {

using gdi::Op;
using TableView::MakeCell;

TEST_F(RendererTest, ColumnsTakeTitlesFromTitleCellsAndWidthsFromTheManager) {
  table.styles[MakeCell(0, 1)] = TableView::kCellTitle;
  table.texts[MakeCell(0, 1)] = u"EDV";
  table.texts[MakeCell(0, 2)] = u"not a title";  // style 0: no title
  table.styles[MakeCell(0, 3)] = TableView::kCellTitle | TableView::kCellOrdinary;
  table.texts[MakeCell(0, 3)] = u"ESP";
  manager.widths = {{1, 60}, {2, 70}, {3, 80}};
  TVF_Renderer& r = Bind(3, 10);
  TVF_Grid::GridPane* pane = grid->Pane();
  ASSERT_EQ(pane->ColumnCount(), 3);
  EXPECT_EQ(pane->Column(0)->title.View(), u"EDV");
  EXPECT_EQ(pane->Column(1)->title.View(), u"");
  EXPECT_EQ(pane->Column(2)->title.View(), u"ESP");
  EXPECT_EQ(pane->Column(0)->width, 60);
  EXPECT_EQ(pane->Column(1)->width, 70);
  EXPECT_EQ(pane->Column(2)->width, 80);
  EXPECT_EQ(r.LastColumnCount(), 4);
  EXPECT_EQ(r.LastColumnOffset(), 1);
  EXPECT_TRUE(r.HasDataColumns());
  // Row count: row offset + the pixel map's extent (stored rows 11 less the title row).
  EXPECT_EQ(pane->rowCount, 10);
  table.rows = 4;
  r.RefreshColumns();
  EXPECT_EQ(pane->rowCount, 4);
}

TEST_F(RendererTest, ATableWithoutDataColumnsGetsOneUntitledDefaultColumn) {
  TVF_Renderer& r = Bind(0, 3);
  ASSERT_EQ(grid->Pane()->ColumnCount(), 1);
  EXPECT_EQ(grid->Pane()->Column(0)->title.View(), u"");
  EXPECT_EQ(grid->Pane()->Column(0)->width, kDefaultColumnWidth);
  EXPECT_FALSE(r.HasDataColumns());
  // A width the manager does not know falls back to the default too.
  table.columns = 2;
  manager.widths = {{2, 33}};
  r.RefreshColumns();
  EXPECT_EQ(grid->Pane()->Column(0)->width, kDefaultColumnWidth);
  EXPECT_EQ(grid->Pane()->Column(1)->width, 33);
}

// One cell of data row 1, column 1 painted with a style and a text.
struct CellCase {
  const char* name;
  std::uint32_t style;
  std::u16string text;
  std::u16string shown;
  bool grey;
};

class CellPaintTest : public RendererTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellPaintTest, ShowsTheTextItsStyleAsksFor) {
  const CellCase& c = GetParam();
  table.styles[MakeCell(1, 1)] = c.style;
  table.texts[MakeCell(1, 1)] = c.text;
  Bind(1, 3);
  grid->SetListStrings({u"Pressure", u"Volume", u"ECG"});
  std::vector<Op> ops = PaintColumn(0, 0, 1);
  const Op* op = TextAt(ops, 0);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->text, c.shown);
  EXPECT_EQ(op->options, static_cast<UINT>(ETO_CLIPPED | ETO_OPAQUE));
  ASSERT_EQ(op->rects.size(), 1u);
  EXPECT_EQ(op->rects[0].left, 10);
  EXPECT_EQ(op->rects[0].right, 110);
  EXPECT_EQ(op->rects[0].top, 0);
  EXPECT_EQ(op->rects[0].bottom, 16);
  EXPECT_EQ(op->points[0].x, 10);
  EXPECT_EQ(op->textColor, c.grey ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
  EXPECT_EQ(op->bkColor, RGB(255, 255, 255));
  EXPECT_EQ(op->font.weight, FW_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CellPaintTest,
    ::testing::Values(
        CellCase{"ListCellShowsItsChannelTitle", 0x8 | 0x2, u"2", u"ECG", false},
        CellCase{"ListPlaceholderAsksForAChannel", 0x8 | 0x2 | 0x80, u"2", u"<Select Channel>",
                 true},
        CellCase{"ListCellWithoutClickEditShowsNothing", 0x8, u"2", u"", false},
        CellCase{"ListIndexWithoutEntryShowsNothing", 0x8 | 0x2, u"7", u"", false},
        CellCase{"NegativeListIndexShowsNothing", 0x8 | 0x2, u"-1", u"", false},
        // Neither wraps round to an index that has an entry.
        CellCase{"NegativeIndexOfAnEntryShowsNothing", 0x8 | 0x2, u"-4294967295", u"", false},
        CellCase{"IndexBeyond32BitsShowsNothing", 0x8 | 0x2, u"4294967296", u"", false},
        CellCase{"IndentedCellHasThreeSpaces", 0x1000, u"x", u"   x", false},
        CellCase{"DrawnEmptyShowsNothing", 0x100, u"x", u"", false},
        CellCase{"PlainPlaceholderIsGrey", 0x80, u"5", u"5", true},
        CellCase{"OrdinaryCellShowsItsText", 0x1, u"1.5", u"1.5", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererTest, HighlightedCellsAndTitleCellsChangeBackgroundAndFont) {
  table.styles[MakeCell(1, 1)] = TableView::kCellHighlighted;
  table.styles[MakeCell(2, 1)] = TableView::kCellTitle;
  table.styles[MakeCell(3, 1)] = TableView::kCellTitle | TableView::kCellPlaceholder;
  Bind(1, 5);
  std::vector<Op> ops = PaintColumn(0, 0, 4);
  ASSERT_NE(TextAt(ops, 0), nullptr);
  EXPECT_EQ(TextAt(ops, 0)->bkColor, RGB(230, 78, 28));
  EXPECT_EQ(TextAt(ops, 16)->font.weight, FW_BOLD);  // the renderer's title font
  EXPECT_EQ(TextAt(ops, 32)->font.weight, FW_NORMAL);  // a placeholder title: the cell font
  EXPECT_EQ(TextAt(ops, 48)->font.weight, FW_NORMAL);
  EXPECT_EQ(TextAt(ops, 48)->bkColor, RGB(255, 255, 255));
}

TEST_F(RendererTest, ReportsTheWidestTextAndTheLowestStoredRow) {
  table.texts[MakeCell(2, 1)] = u"a much longer text";
  Bind(1, 3);
  int widest = 0, lowest = 0;
  // Five rows asked for, three stored: rows 4 and 5 are painted empty and end no stored data.
  std::vector<Op> ops = PaintColumn(0, 0, 5, &widest, &lowest);
  EXPECT_EQ(lowest, 48);
  SIZE size{0, 0};
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, grid->CellFont());
  ::GetTextExtentPoint32W(screen, u"a much longer text", 18, &size);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(widest, size.cx);
  ASSERT_NE(TextAt(ops, 64), nullptr);
  EXPECT_EQ(TextAt(ops, 64)->text, u"");
  // A grid column beyond the renderer's columns paints nothing.
  EXPECT_TRUE(PaintColumn(5, 0, 2).empty() || TextAt(PaintColumn(5, 0, 2), 0) == nullptr);
}

TEST_F(RendererTest, RowLabelsCarryTheIndent) {
  table.styles[MakeCell(2, 0)] = TableView::kCellIndented;
  table.texts[MakeCell(2, 0)] = u"Mean";
  Bind(1, 3);
  std::u16string label;
  grid->WriteRowLabel({1, 1}, label);
  EXPECT_EQ(label, u"1.0");
  grid->WriteRowLabel({2, 1}, label);
  EXPECT_EQ(label, u"   Mean");
}

TEST_F(RendererTest, PrintingBlanksPlaceholdersAndLeavesTrailingOnesOut) {
  // Rows 4 and 5 are trailing placeholder rows (their first data cell has 0x80); column 2 is a
  // placeholder column (its first data row has 0x80).
  table.styles[MakeCell(4, 1)] = TableView::kCellPlaceholder;
  table.styles[MakeCell(5, 1)] = TableView::kCellPlaceholder;
  table.styles[MakeCell(2, 1)] = TableView::kCellPlaceholder;
  table.styles[MakeCell(1, 2)] = TableView::kCellPlaceholder;
  Bind(2, 5);
  grid->printing = true;
  int lowest = 0;
  std::vector<Op> ops = PaintColumn(0, 0, 5, nullptr, &lowest);
  EXPECT_EQ(TextAt(ops, 0)->text, u"1.1");
  EXPECT_EQ(TextAt(ops, 16)->text, u"");  // a placeholder inside the table: empty
  EXPECT_EQ(TextAt(ops, 32)->text, u"3.1");
  EXPECT_EQ(TextAt(ops, 48)->text, u"");  // trailing rows: not printed
  EXPECT_EQ(TextAt(ops, 64)->text, u"");
  EXPECT_EQ(lowest, 48);
  // No font is selected while printing: the printout's stays.
  for (const Op& op : ops) {
    if (op.kind == gdi::OpKind::kText) {
      EXPECT_EQ(op.font.weight, FW_NORMAL);
    }
  }
  // A highlighted cell's colour stays with its cell.
  table.styles[MakeCell(1, 1)] = TableView::kCellHighlighted;
  ops = PaintColumn(0, 0, 3);
  EXPECT_EQ(TextAt(ops, 0)->bkColor, RGB(230, 78, 28));
  EXPECT_EQ(TextAt(ops, 32)->bkColor, RGB(255, 255, 255));
  std::vector<Op> placeholderColumn = PaintColumn(1, 0, 3);
  EXPECT_EQ(TextAt(placeholderColumn, 0), nullptr);
  grid->printing = false;
  EXPECT_EQ(TextAt(PaintColumn(1, 0, 1), 0)->text, u"1.2");
}

TEST_F(RendererTest, APrintRangeNarrowsTheGridToTheSelectionAndRestoresIt) {
  TVF_Renderer& r = Bind(2, 30);
  table.styles[MakeCell(12, 0)] = TableView::kCellIndented;
  ASSERT_TRUE(grid->Selection()->SetSelectionRange({{10, 1}, {20, 1}, {1, 1}, {3, 1}}));
  grid->printing = true;
  r.BeginPrintRange();
  EXPECT_EQ(grid->Pane()->rowCount, 10);
  // Printed row i is the selection's row 10 + i, for cells and labels.
  std::vector<Op> ops = PaintColumn(0, 0, 10);
  EXPECT_EQ(TextAt(ops, 0)->text, u"10.1");
  EXPECT_EQ(TextAt(ops, 144)->text, u"19.1");
  std::u16string label;
  grid->WriteRowLabel({3, 1}, label);
  EXPECT_EQ(label, u"   12.0");
  r.EndPrintRange();
  grid->printing = false;
  EXPECT_EQ(grid->Pane()->rowCount, 30);
  EXPECT_EQ(TextAt(PaintColumn(0, 0, 1), 0)->text, u"1.1");
  // Printing all rows (or printing without a selection) leaves the count alone.
  grid->printAllRows = true;
  r.BeginPrintRange();
  EXPECT_EQ(grid->Pane()->rowCount, 30);
  r.EndPrintRange();
  EXPECT_EQ(grid->Pane()->rowCount, 30);
}

TEST_F(RendererTest, PaintsTheGridThroughItsPane) {
  table.styles[MakeCell(0, 1)] = TableView::kCellTitle;
  table.texts[MakeCell(0, 1)] = u"Heart rate";
  Bind(2, 20);
  grid->InvalidateAll();
  sw::PumpUntilIdle();
  Render();
  const auto& list = *gdi::GetBitmapDisplayList(grid->Pane()->Offscreen());
  gdi::DrawLog log(list);
  EXPECT_NE(log.FindText(u"1.1"), nullptr);
  EXPECT_NE(log.FindText(u"17.2"), nullptr);
}

TEST_F(RendererTest, PictureOfATableByItsStyles) {
  for (std::uint32_t c = 1; c <= 4; ++c) {
    table.styles[MakeCell(0, c)] = TableView::kCellTitle;
  }
  table.texts[MakeCell(0, 1)] = u"Channel";
  table.texts[MakeCell(0, 2)] = u"EDV";
  table.texts[MakeCell(0, 3)] = u"ESP";
  table.texts[MakeCell(0, 4)] = u"Notes";
  for (std::uint32_t r = 1; r <= 6; ++r) {
    table.styles[MakeCell(r, 1)] = TableView::kCellList | TableView::kCellClickEdits;
    table.texts[MakeCell(r, 1)] = r == 2 ? u"" : u"1";
  }
  table.styles[MakeCell(2, 1)] |= TableView::kCellPlaceholder;
  table.styles[MakeCell(3, 2)] = TableView::kCellHighlighted;
  table.styles[MakeCell(4, 0)] = TableView::kCellIndented | TableView::kCellOrdinary;
  table.texts[MakeCell(4, 0)] = u"Mean";
  table.styles[MakeCell(4, 3)] = TableView::kCellIndented;
  table.styles[MakeCell(5, 4)] = TableView::kCellTitle;
  table.texts[MakeCell(5, 4)] = u"bold";
  table.styles[MakeCell(6, 4)] = TableView::kCellDrawnEmpty;
  manager.widths = {{1, 110}, {2, 70}, {3, 70}, {4, 90}};
  Bind(4, 12);
  grid->SetListStrings({u"Pressure", u"Volume"});
  grid->InvalidateAll();
  gdi::Surface s = sw::RenderWindow(grid->HWindow);
  imagecheck::WritePicture(s, "table_renderer");
  // Row 3 of the EDV column (pane x 111 … 180, y 32 … 47) is filled with the highlight colour.
  const int paneLeft = grid->RowLabelWidth() + 1, paneTop = grid->titleHeight;
  EXPECT_EQ(s.ColorAt(paneLeft + 111 + 60, paneTop + 32 + 8), RGB(230, 78, 28));
  EXPECT_EQ(s.ColorAt(paneLeft + 111 + 60, paneTop + 48 + 8), RGB(255, 255, 255));
}

}  // namespace
}  // namespace tableview_test
