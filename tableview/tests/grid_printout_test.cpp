// The grid printout: printer scaling, rows per page and pages down, the column walk across, what
// each page draws (titles, labels, grid lines, the renderer's boxes), placeholders, a printed
// selection, a column wider than the page, and a job through the host's printing service.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "tableview/grid_printout.h"
#include "tableview/tests/renderer_test_support.h"
#include "testsuite/imagecheck/golden.h"

namespace tableview_test {
namespace {

using TVF_Grid::GridPos;
using TVF_Grid::GridPrintout;
using TVF_Grid::PrintColumnPage;

// A renderer that does what the table renderer does for a printout: BeginPrintRange narrows the
// grid's rows to a valid selection (printed row i is the selection's first row + i), and
// PaintColumn writes each row's cell text in the box it is given and reports the lowest bottom.
class PrintRenderer : public TVF_Grid::GridRenderer {
 public:
  PrintRenderer(TVF_Grid::GridControl& grid, FakeTable& table) : grid_(grid), table_(table) {}
  void BeginPrintRange() override {
    const auto* selection = grid_.Selection();
    if (selection && selection->range.IsValid() && !grid_.printAllRows) {
      remembered_ = GridPos{grid_.fixedRows + grid_.Pane()->rowCount, grid_.fixedRows};
      first_ = selection->range.rowBegin.DataIndex();
      grid_.SetRowCount({grid_.fixedRows + (selection->range.rowEnd.index -
                                            selection->range.rowBegin.index),
                         grid_.fixedRows});
    }
  }
  void EndPrintRange() override {
    if (remembered_.IsSet()) grid_.SetRowCount(remembered_);
    remembered_ = GridPos{};
    first_ = 0;
  }
  bool PaintColumn(HDC dc, const TVF_Grid::ColumnBox& box, TVF_Grid::RowPosCursor& rows,
                   const GridPos& end, int*, int* lowest) override {
    boxes.push_back(box);
    for (; rows.HasRow() && rows.row.index < end.index; rows.Next()) {
      const int dataRow = rows.row.DataIndex() + first_;
      const TVF_Grid::GridCell cell{{dataRow + 1, 1}, {box.number + 1, 1}};
      grid_.FillCellBackground(dc, cell, 0, nullptr);
      Qor::String text;
      table_.GetCellText(8, TVF_Grid::ToCoordinate(cell), &text);
      const RECT r{box.left, rows.top, box.right, rows.bottom};
      ::ExtTextOutW(dc, r.left, r.top, ETO_CLIPPED | ETO_OPAQUE, &r, text.c_str(),
                    text.Length(), nullptr);
      *lowest = rows.bottom;
    }
    return true;
  }
  void FillCellBackground(HDC dc, const TVF_Grid::GridCell& cell, int kind,
                          const COLORREF* colour) override {
    grid_.FillCellBackground(dc, cell, kind, colour);
  }
  void DrawCellFrame(HDC, const TVF_Grid::GridCell&, const RECT&, bool) override {}

  std::vector<TVF_Grid::ColumnBox> boxes;

 private:
  TVF_Grid::GridControl& grid_;
  FakeTable& table_;
  GridPos remembered_;
  int first_ = 0;
};

// A 192-dpi printer, and the page rectangle of the tests: 1000 x 1000 printer pixels.
constexpr int kDpi = 192;
constexpr RECT kPage{0, 0, 1000, 1000};

gdi::PrinterSettings Printer(int dpi) {
  gdi::PrinterSettings s;
  s.dpiX = s.dpiY = dpi;
  return s;
}

class GridPrintoutTest : public RendererTest {
 protected:
  void TearDown() override {
    ReleasePrintout();
    if (printer_) ::DeleteDC(printer_);
    RendererTest::TearDown();
  }
  // The grid painted by the table renderer over `columns` titled columns ("0.c", from the title
  // row) and `rows` rows, with row labels from the table's column 0 ("r.0").
  void MakeRendered(int columns, int rows) {
    for (int c = 1; c <= columns; ++c)
      table.styles[TableView::MakeCell(0, static_cast<std::uint32_t>(c))] = TableView::kCellTitle;
    Bind(columns, rows);
  }
  // The grid with the print renderer; columns of `width` screen pixels.
  void Make(int columns, int rows, int width = 100) {
    MakeGrid(columns, rows, width);
    print = std::make_unique<PrintRenderer>(*grid, table);
    grid->SetRenderer(print.get());
  }
  GridPrintout* NewPrintout(bool labels = true, bool titles = true, int dpi = kDpi,
                            RECT page = kPage) {
    ReleasePrintout();
    if (printer_) ::DeleteDC(printer_);
    printer_ = gdi::CreatePrinterDC(Printer(dpi));
    printout = new GridPrintout(nullptr, u"Doc: Test Table", &table, 8, grid, labels, titles);
    printout->AddRef();
    printout->SetDeviceContexts(&page, printer_, nullptr);
    LONG count = 0;
    printout->GetPageCount(&count);
    pageCount = count;
    return printout;
  }
  void ReleasePrintout() {
    if (printout) printout->Release();
    printout = nullptr;
  }
  // Every page printed on the printer; the ops of each.
  std::vector<std::vector<gdi::Op>> PrintAll() {
    const DOCINFOW info{sizeof(DOCINFOW), u"job", nullptr, nullptr, 0};
    ::StartDocW(printer_, &info);
    for (int p = 0; p < pageCount; ++p) {
      ::StartPage(printer_);
      printout->PrintPage(p, &kPage);
      ::EndPage(printer_);
    }
    ::EndDoc(printer_);
    std::vector<std::vector<gdi::Op>> pages;
    for (const auto& page : *gdi::GetPrintedPages(printer_)) pages.push_back(page.ops);
    return pages;
  }

  std::unique_ptr<PrintRenderer> print;
  GridPrintout* printout = nullptr;
  int pageCount = 0;

 private:
  HDC printer_ = nullptr;
};

std::vector<std::u16string> Texts(const std::vector<gdi::Op>& ops) {
  std::vector<std::u16string> out;
  for (const auto& op : ops)
    if (op.kind == gdi::OpKind::kText) out.push_back(op.text);
  return out;
}

bool HasText(const std::vector<gdi::Op>& ops, const std::u16string& text) {
  const auto t = Texts(ops);
  return std::find(t.begin(), t.end(), text) != t.end();
}

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST_F(GridPrintoutTest, ScalesFontsRowsAndLinesToThePrinter) {
  Make(3, 54);
  ASSERT_EQ(grid->CellFontHeight(), 13);
  ASSERT_EQ(grid->TitleFontHeight(), 13);
  NewPrintout();
  // 13 px on a 96-dpi screen is 26 px at 192 dpi; rows are 26 x 1.4 = 36.4 -> 36 px high.
  EXPECT_EQ(printout->CellFontHeight(), 26);
  EXPECT_EQ(printout->TitleFontHeight(), 26);
  EXPECT_EQ(printout->RowHeight(), 36);
  // (1000 - 2 x 26) / 36 = 26 rows under the titles, 1000 / 36 = 27 on later pages.
  EXPECT_EQ(printout->RowsOnFirstPage(), 26);
  EXPECT_EQ(printout->RowsOnLaterPages(), 27);
  // Columns print twice as wide as on the 96-dpi screen.
  EXPECT_EQ(printout->ColumnWidths(), (std::vector<int>{200, 200, 200}));
  // Outlines: half the dots per millimetre: 192 / 25.4 = 7 -> 3; 600 / 25.4 = 23 -> 11.
  HDC p192 = gdi::CreatePrinterDC(Printer(192)), p600 = gdi::CreatePrinterDC(Printer(600));
  EXPECT_EQ(GridPrintout::LineWidth(owl::TDC(p192)), 3);
  EXPECT_EQ(GridPrintout::LineWidth(owl::TDC(p600)), 11);
  ::DeleteDC(p192);
  ::DeleteDC(p600);
  // The row labels "1".."54" are at most 2 characters: (2 + 6) average characters of the
  // printer cell font.
  HDC measure = gdi::CreatePrinterDC(Printer(kDpi));
  const TEXTMETRICW tm = owl::TFont(printout->PrinterCellFont()).GetTextMetrics(measure);
  ::DeleteDC(measure);
  EXPECT_EQ(printout->RowLabelWidth(), 8 * tm.tmAveCharWidth);
}

TEST(GridPrintoutPaging, PagesDownCoverEveryPrintedRow) {
  struct Case {
    int rows, first, later, pages;
  };
  // 54 rows on 26 + 27 per page need a third page (counting by height would give 2 and lose
  // row 54).
  const Case cases[] = {{54, 26, 27, 3}, {53, 26, 27, 2}, {26, 26, 27, 1}, {27, 26, 27, 2},
                        {0, 26, 27, 1},  {1, 0, 1, 2},    {5, -3, 0, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(TVF_Grid::PrintPagesDown(c.rows, c.first, c.later), c.pages)
        << c.rows << " rows, " << c.first << " then " << c.later;
}

TEST(GridPrintoutPaging, ColumnWalkStartsPagesAndSplitsWideColumns) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int labels, page;
    std::vector<std::pair<int, int>> pages;  // {first column, its x on the page}
  };
  const Case cases[] = {
      {"AllFit", {200, 200, 200}, 80, 1000, {{0, 80}}},
      {"ExactFitStaysOnPage", {460, 460}, 80, 1000, {{0, 80}}},
      {"OverflowStartsPage", {300, 300, 300, 300}, 80, 1000, {{0, 80}, {3, 0}}},
      {"WideColumnAfterOthers", {200, 1200, 200}, 80, 1000, {{0, 80}, {1, 0}, {1, -1000}}},
      {"WideFirstColumnAfterLabels", {2500}, 100, 1000, {{0, 100}, {0, -900}, {0, -1900}}},
      {"ThreePageColumn", {100, 3000}, 0, 1000, {{0, 0}, {1, 0}, {1, -1000}, {1, -2000}}},
      {"NoColumns", {}, 80, 1000, {{0, 80}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const PrintColumnPage& p : TVF_Grid::WalkPrintColumns(c.widths, c.labels, c.page))
      got.emplace_back(p.firstColumn, p.firstX);
    EXPECT_EQ(got, c.pages) << c.name;
  }
}

TEST_F(GridPrintoutTest, FiftyFourRowsMakeThreePagesWithEveryRowOnce) {
  Make(3, 54);
  NewPrintout();
  EXPECT_EQ(printout->PagesAcross(), 1);
  EXPECT_EQ(printout->PagesDown(), 3);
  ASSERT_EQ(pageCount, 3);
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 3u);
  std::map<std::u16string, int> labels, cells;
  for (const auto& page : pages)
    for (const auto& text : Texts(page)) {
      if (text.starts_with(u"Column"))
        continue;
      if (text.find(u'.') == std::u16string::npos)
        ++labels[text];
      else
        ++cells[text];
    }
  for (int r = 1; r <= 54; ++r) {
    EXPECT_EQ(labels[U(std::to_string(r))], 1) << "label " << r;
    for (int c = 1; c <= 3; ++c)
      EXPECT_EQ(cells[U(std::to_string(r) + "." + std::to_string(c))], 1) << r << "." << c;
  }
  // Rows 1-26, 27-53 and 54 on the three pages.
  EXPECT_TRUE(HasText(pages[0], u"26.1") && !HasText(pages[0], u"27.1"));
  EXPECT_TRUE(HasText(pages[1], u"27.1") && HasText(pages[1], u"53.1"));
  EXPECT_TRUE(HasText(pages[2], u"54.1"));
  EXPECT_EQ(labels.size(), 54u);
}

TEST_F(GridPrintoutTest, TitlesOnFirstPageDownLabelsOnFirstPageAcross) {
  // Eight columns of 400 printer pixels: two per page after the labels, so four pages across.
  Make(8, 60, 200);
  NewPrintout();
  ASSERT_EQ(printout->PagesAcross(), 4);
  ASSERT_EQ(printout->PagesDown(), 3);
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 12u);
  for (int p = 0; p < 12; ++p) {
    const int v = p / 4, h = p % 4;
    const bool titles = HasText(pages[p], u"Column " + U(std::to_string(2 * h)));
    EXPECT_EQ(titles, v == 0) << "page " << p;
    const int firstRow = v == 0 ? 1 : 27 + (v - 1) * 27;
    EXPECT_EQ(HasText(pages[p], U(std::to_string(firstRow))), h == 0) << "page " << p;
    // Every page shows the cells of its own columns and rows.
    EXPECT_TRUE(HasText(pages[p], U(std::to_string(firstRow) + "." + std::to_string(2 * h + 1))))
        << "page " << p;
  }
}

TEST_F(GridPrintoutTest, CellBoxesGridPenAndOutlines) {
  Make(3, 5);
  NewPrintout();
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 1u);
  const int labels = printout->RowLabelWidth();
  // The renderer's text box lies 9 printer pixels inside each 200-pixel column.
  ASSERT_EQ(print->boxes.size(), 3u);
  for (int c = 0; c < 3; ++c) {
    const int x = labels + 200 * c;
    EXPECT_EQ(print->boxes[c].number, c);
    EXPECT_EQ(print->boxes[c].left, x + 9);
    EXPECT_EQ(print->boxes[c].right, x + 200 - 9);
    EXPECT_EQ(print->boxes[c].clientLeft, 0);
    EXPECT_EQ(print->boxes[c].clientRight, 1000);
  }
  // Body rows start under the 52-pixel header: row r's text at y = 52 + 36 r.
  for (const auto& op : pages[0]) {
    if (op.kind == gdi::OpKind::kText && op.text == u"3.2") {
      EXPECT_EQ(op.rect.top, 52 + 36 * 2);
    }
  }
  // Grid lines: dotted RGB(16, 16, 16) pens of width 4: four column edges from the body top and
  // six row lines (the top of each of the five rows and the one closing the table).
  int vertical = 0, horizontal = 0;
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kPolyline) continue;
    EXPECT_EQ(op.pen.Dash(), PS_DOT);
    EXPECT_EQ(op.pen.width, 4);
    EXPECT_EQ(op.pen.color, RGB(16, 16, 16));
    if (op.points[0].x == op.points[1].x) {
      ++vertical;
      EXPECT_EQ(op.points[0].y, 52);
      EXPECT_EQ(op.points[1].y, 52 + 5 * 36);
    } else {
      ++horizontal;
      EXPECT_EQ(op.points[0].x, labels);
      EXPECT_EQ(op.points[1].x, labels + 600);
    }
  }
  EXPECT_EQ(vertical, 6);  // each column's left edge and right edge
  EXPECT_EQ(horizontal, 6);
  // Title boxes and label boxes are outlined in black, 3 pixels wide.
  int titleBoxes = 0, labelBoxes = 0;
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kRectangle) continue;
    EXPECT_EQ(op.pen.width, 3);
    EXPECT_EQ(op.pen.color, RGB(0, 0, 0));
    EXPECT_TRUE(op.brush.Null());
    if (op.rect.top == 0) {
      ++titleBoxes;
      EXPECT_EQ(op.rect.bottom, 52 - 1);  // raised by 3 / 2
    } else {
      ++labelBoxes;
      EXPECT_EQ(op.rect.left, 1);
      EXPECT_EQ(op.rect.right, labels - 1);
    }
  }
  EXPECT_EQ(titleBoxes, 3);
  EXPECT_EQ(labelBoxes, 5);
  // Titles on their baseline in the middle of the header, in the 26-pixel title font; labels
  // centred at the bottom of their box.
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kText) continue;
    if (op.text == u"Column 1") {
      EXPECT_EQ(op.textAlign & TA_BASELINE, static_cast<UINT>(TA_BASELINE));
      EXPECT_EQ(op.points[0].x, labels + 200);
      EXPECT_EQ(op.points[0].y, 26);
    }
    if (op.text == u"2") {
      EXPECT_EQ(op.textAlign, static_cast<UINT>(TA_BOTTOM | TA_CENTER));
      EXPECT_EQ(op.points[0].x, labels / 2);
      EXPECT_EQ(op.points[0].y, 52 + 36 + 35);
    }
  }
}

TEST_F(GridPrintoutTest, TrailingPlaceholderColumnsAndRowsAreLeftOut) {
  Make(5, 12);
  // Columns 3 and 4 (absolute 4 and 5) are placeholders in the first data row; so are rows 10
  // and 11 (absolute 11 and 12) in the first data column.
  table.styles[TableView::MakeCell(1, 4)] = TableView::kCellPlaceholder;
  table.styles[TableView::MakeCell(1, 5)] = TableView::kCellPlaceholder;
  table.styles[TableView::MakeCell(11, 1)] = TableView::kCellPlaceholder;
  table.styles[TableView::MakeCell(12, 1)] = TableView::kCellPlaceholder;
  NewPrintout();
  EXPECT_EQ(printout->PrintedColumns(), 4);  // one of the two placeholders stays
  EXPECT_EQ(printout->PrintedRows(), 10);
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasText(pages[0], u"Column 3"));
  EXPECT_FALSE(HasText(pages[0], u"Column 4"));
  EXPECT_TRUE(HasText(pages[0], u"10"));
  EXPECT_FALSE(HasText(pages[0], u"11"));
  EXPECT_FALSE(HasText(pages[0], u"11.1"));
  // The kept placeholder column has no right edge, and the row lines stop at its left edge.
  const int labels = printout->RowLabelWidth();
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kPolyline) continue;
    if (op.points[0].y == op.points[1].y) {
      EXPECT_EQ(op.points[1].x, labels + 600);
    } else {
      EXPECT_LE(op.points[0].x, labels + 600);
    }
  }
}

TEST_F(GridPrintoutTest, ASelectionPrintsExactlyItsRowsWithoutSelectionColours) {
  Make(3, 40);
  TVF_Grid::GridRange rows{{11, 1}, {21, 1}, {1, 1}, {4, 1}};  // data rows 10-19
  ASSERT_TRUE(grid->Selection()->SetSelectionRange(rows));
  NewPrintout();
  EXPECT_TRUE(grid->printing);
  EXPECT_EQ(grid->Pane()->rowCount, 10);
  EXPECT_EQ(printout->PrintedRows(), 10);
  ASSERT_EQ(pageCount, 1);
  const auto pages = PrintAll();
  std::vector<std::u16string> printedRows;
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kText || op.text.size() < 3 || op.text.substr(op.text.size() - 2) != u".1")
      continue;
    printedRows.push_back(op.text);
    // Neither the highlight background nor the highlight text colour.
    EXPECT_EQ(op.bkColor, RGB(255, 255, 255));
    EXPECT_EQ(op.textColor, RGB(0, 0, 0));
  }
  std::vector<std::u16string> expected;
  for (int r = 11; r <= 20; ++r) expected.push_back(U(std::to_string(r)) + u".1");
  EXPECT_EQ(printedRows, expected);
  ReleasePrintout();
  EXPECT_FALSE(grid->printing);
  EXPECT_EQ(grid->Pane()->rowCount, 40);
}

TEST_F(GridPrintoutTest, ColumnWiderThanThePageTakesAsManyPagesAsDrawn) {
  // Printed widths 200, 1200 and 200 on 1000-pixel pages: page 0 holds the labels and column 0,
  // column 1 fills page 1 and shows its last 200 pixels on page 2, where column 2 follows.
  MakeGrid(3, 3, 100);
  print = std::make_unique<PrintRenderer>(*grid, table);
  grid->SetRenderer(print.get());
  grid->SetColumnWidth({2, 1}, 600);
  NewPrintout();
  ASSERT_EQ(printout->ColumnWidths(), (std::vector<int>{200, 1200, 200}));
  EXPECT_EQ(printout->PagesAcross(), 3);
  ASSERT_EQ(pageCount, 3);
  const auto pages = PrintAll();
  EXPECT_TRUE(HasText(pages[0], u"1.1"));
  EXPECT_FALSE(HasText(pages[0], u"1.2"));
  EXPECT_TRUE(HasText(pages[1], u"1.2"));
  EXPECT_TRUE(HasText(pages[2], u"1.2"));  // the rest of the wide column
  EXPECT_TRUE(HasText(pages[2], u"1.3"));
  ASSERT_EQ(print->boxes.size(), 4u);
  EXPECT_EQ(print->boxes[1].left, 0 + 9);
  EXPECT_EQ(print->boxes[2].left, -1000 + 9);
  EXPECT_EQ(print->boxes[3].left, 200 + 9);
  // Every printed column shows up: nothing is left beyond the counted pages.
  for (int c = 1; c <= 3; ++c) {
    bool shown = false;
    for (const auto& page : pages) shown = shown || HasText(page, u"3." + U(std::to_string(c)));
    EXPECT_TRUE(shown) << c;
  }
}

TEST_F(GridPrintoutTest, WithTheTableRendererEveryRowAndCellIsPrintedOnceInItsBox) {
  MakeRendered(3, 54);
  NewPrintout();
  ASSERT_EQ(pageCount, 3);
  // The renderer's labels are "r.0": (4 + 6) average characters of the printer font.
  HDC measure = gdi::CreatePrinterDC(Printer(kDpi));
  const TEXTMETRICW tm = owl::TFont(printout->PrinterCellFont()).GetTextMetrics(measure);
  ::DeleteDC(measure);
  const int labels = 10 * tm.tmAveCharWidth;
  EXPECT_EQ(printout->RowLabelWidth(), labels);
  LOGFONTW cellFont{};
  ::GetObjectW(printout->PrinterCellFont(), sizeof cellFont, &cellFont);
  const int cellEm = gdi::ResolveFont(cellFont).emHeight;
  const auto pages = PrintAll();
  std::map<std::u16string, int> seen;
  for (const auto& page : pages)
    for (const auto& op : page) {
      if (op.kind != gdi::OpKind::kText) continue;
      ++seen[op.text];
      const int column = op.text.back() - u'0';
      if (op.label == "ExtTextOut" && op.text.starts_with(u"0.")) {
        EXPECT_EQ(op.points[0].x, labels + 200 * (column - 1)) << Narrow(op.text);  // a title
      } else if (column >= 1 && column <= 3) {
        // A cell: its text box is 9 pixels inside its 200-pixel column, in the printer font.
        ASSERT_EQ(op.rects.size(), 1u);
        EXPECT_EQ(op.rects[0].left, labels + 200 * (column - 1) + 9) << Narrow(op.text);
        EXPECT_EQ(op.rects[0].right, labels + 200 * column - 9) << Narrow(op.text);
        EXPECT_EQ(op.rects[0].bottom - op.rects[0].top, 36);
        EXPECT_EQ(op.font.emHeight, cellEm);
      }
    }
  for (int r = 1; r <= 54; ++r)
    for (int c = 0; c <= 3; ++c)
      EXPECT_EQ(seen[U(std::to_string(r) + "." + std::to_string(c))], 1) << r << "." << c;
  EXPECT_EQ(seen[u"0.1"], 1);  // titles on the first page only
}

TEST_F(GridPrintoutTest, WithTheTableRendererASelectionPrintsItsRowsInPlainColours) {
  MakeRendered(2, 40);
  table.styles[TableView::MakeCell(14, 1)] = TableView::kCellPlaceholder;  // inside: printed empty
  ASSERT_TRUE(grid->Selection()->SetSelectionRange({{11, 1}, {21, 1}, {1, 1}, {3, 1}}));
  NewPrintout();
  EXPECT_EQ(printout->PrintedRows(), 10);
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::u16string> labels, cells;
  for (const auto& op : pages[0]) {
    if (op.kind != gdi::OpKind::kText) continue;
    if (op.text.ends_with(u".0")) labels.push_back(op.text);
    if (op.text.starts_with(u"0.") || op.text.empty()) continue;  // titles; the placeholder
    if (op.text.ends_with(u".2")) cells.push_back(op.text);
    if (op.label == "ExtTextOut") {
      EXPECT_EQ(op.bkColor, RGB(255, 255, 255)) << Narrow(op.text);
      EXPECT_EQ(op.textColor, RGB(0, 0, 0)) << Narrow(op.text);
    }
  }
  std::vector<std::u16string> expectedLabels, expectedCells;
  for (int r = 11; r <= 20; ++r) {
    expectedLabels.push_back(U(std::to_string(r)) + u".0");
    expectedCells.push_back(U(std::to_string(r)) + u".2");
  }
  EXPECT_EQ(labels, expectedLabels);
  EXPECT_EQ(cells, expectedCells);
  EXPECT_FALSE(HasText(pages[0], u"14.1"));
  EXPECT_TRUE(HasText(pages[0], u"15.1"));
}

TEST_F(GridPrintoutTest, WithTheTableRendererTwoPlaceholderColumnsOfFiveLeaveFour) {
  MakeRendered(5, 6);
  table.styles[TableView::MakeCell(1, 4)] = TableView::kCellPlaceholder;
  table.styles[TableView::MakeCell(1, 5)] = TableView::kCellPlaceholder;
  NewPrintout();
  EXPECT_EQ(printout->PrintedColumns(), 4);
  const auto pages = PrintAll();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasText(pages[0], u"0.4"));   // the kept placeholder's title
  EXPECT_FALSE(HasText(pages[0], u"0.5"));
  EXPECT_TRUE(HasText(pages[0], u"6.3"));
  EXPECT_FALSE(HasText(pages[0], u"2.4"));  // the renderer leaves the placeholder column empty
}

TEST_F(GridPrintoutTest, ThreePageJobAndPreviewThroughTheHostPrintingService) {
  MakeRendered(4, 60);
  table.styles[TableView::MakeCell(3, 2)] = TableView::kCellIndented;
  IHostAppServices* app = GetHostAppServices();
  ASSERT_NE(app, nullptr);
  IKivPrintService* service = nullptr;
  ASSERT_EQ(app->GetPrintService(&service), S_OK);
  Kiv::PrintService& printing = Kiv::Host::Instance().Printing();
  printing.SetPrinter(Printer(kDpi));
  printing.SetPageRect(kPage);
  auto* job = new GridPrintout(nullptr, u"Doc: Test Table", &table, 8, grid, true, true);
  job->AddRef();
  EXPECT_EQ(service->Print(job, kKivPrintNow), S_OK);
  ASSERT_EQ(printing.Jobs().size(), 1u);
  const auto& printed = printing.Jobs()[0];
  EXPECT_EQ(printed.title, u"Doc: Test Table");
  EXPECT_EQ(printed.pageCount, 3);
  EXPECT_EQ(printed.printedPages, (std::vector<LONG>{0, 1, 2}));
  EXPECT_TRUE(HasText(printed.pages[2].ops, u"60.4"));
  EXPECT_TRUE(HasText(printed.pages[2].ops, u"60.0"));  // the renderer's row label
  if (!imagecheck::UiOutDir().empty()) {
    EXPECT_TRUE(printing.SaveJobAsPdf(0, imagecheck::UiOutDir() + "/table_print.pdf"));
  }

  printing.SetPreviewSize(SIZE{1100, 1000});
  EXPECT_EQ(service->Preview(job), S_OK);
  ASSERT_EQ(printing.Previews().size(), 1u);
  const auto& preview = printing.Previews()[0];
  EXPECT_EQ(preview.pageCount, 3);
  // The square page fills the preview's height within its margins; the titles and the first
  // rows are drawn on it, scaled.
  EXPECT_EQ(preview.sheet.bottom - preview.sheet.top, 1000 - 32);
  EXPECT_TRUE(HasText(preview.ops, u"1.1"));
  EXPECT_TRUE(HasText(preview.ops, u"1.1"));
  EXPECT_EQ(preview.pixels->ColorAt(5, 5), RGB(128, 128, 128));
  imagecheck::WritePicture(*preview.pixels, "table_preview");
  job->Release();
  service->Release();
}

}  // namespace
}  // namespace tableview_test
