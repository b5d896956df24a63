// End to end: a table window with option 634 (summary, row mode, movable columns, row labels and
// titles in exports, the show-latest toggle) in a host view frame, over 31 data columns, 500 rows
// and a 4-row summary: its picture, the copy, the CSV under a ";" locale, the Data Pad block, a
// printed job, and a selection of rows 10 to 19 copied and printed alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/locale_info.h"
#include "host/data_pad.h"
#include "platform/base/utf.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/table_text.h"
#include "tableview/tests/table_view_test_support.h"
#include "testsuite/imagecheck/golden.h"

// A namespace of the file's own: its helpers stay out of the other test files compiled with it
// in one unity batch.
namespace tableview_test::table_window_test {
namespace {

constexpr int kColumns = 31, kRows = 500, kSummaryRows = 4;
constexpr int kWidth = 1024, kHeight = 600;

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A line of the exported text by the table's rule: titles, or row r of the main table.
std::u16string TitleLine(const std::u16string& sep) {
  std::u16string line;
  for (int c = 1; c <= kColumns; ++c) line += sep + U("P" + std::to_string(c));
  return line + u"\r\n";
}
std::u16string RowLine(int r, const std::u16string& sep) {
  std::u16string line = U("L" + std::to_string(r));
  for (int c = 1; c <= kColumns; ++c) line += sep + U(std::to_string(r * 100 + c));
  return line + u"\r\n";
}

class TableWindowTest : public TableViewTest {
 protected:
  void SetUp() override {
    TableViewTest::SetUp();
    table.columns = kColumns, table.rows = kRows, table.summaryRows = kSummaryRows;
    // The host's frame and the view window in it; the table window fills the view.
    hostFrame_ = ::CreateWindowExW(0, u"STATIC", u"rat12 - Hemodynamics Table",
                                   WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                   nullptr, nullptr);
    view_ = ::CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight,
                              hostFrame_, nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr->CreateTableWindow(634, view_, static_cast<ITrellDataDocument*>(document),
                                     static_cast<IMessageHandler*>(handler), &table, &table,
                                     &actions, nullptr),
              S_OK);
    ASSERT_EQ(mgr->Move(0, 0, 0, kWidth, kHeight, 6 * AverageCharWidth(Main()), 100, 0), S_OK);
    sw::PumpUntilIdle();
  }
  void TearDown() override {
    mgr->DestroyTableWindow();
    ::DestroyWindow(hostFrame_);
    TableViewTest::TearDown();
  }
  HWND hostFrame_ = nullptr;
  HWND view_ = nullptr;
};

TEST_F(TableWindowTest, PictureOfTheWindow) {
  gdi::Surface s = sw::RenderWindow(hostFrame_);
  imagecheck::WritePicture(s, "table_window");
  ASSERT_EQ(s.width, kWidth);
  ASSERT_EQ(s.height, kHeight);
  // The summary strip: 13 × 5 + 32 = 97 pixels at the bottom.
  const int strip = kHeight - 97;
  EXPECT_EQ(View()->SummaryHeight(), 97);
  // Main grid: the first data row (y 14 + 3 + 1 … ) is white behind its cells; its title corner
  // box is the face colour. Summary: its corner box too, at the strip's top.
  const int labels = Main()->RowLabelWidth();
  EXPECT_EQ(s.ColorAt(labels + 60, 17 + 14 + 7), RGB(255, 255, 255));
  EXPECT_EQ(s.ColorAt(5, 5), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(s.ColorAt(5, strip + 5), ::GetSysColor(COLOR_BTNFACE));
  // The texts drawn: titles, the labels of the rows shown whole (34 of 14 pixels in the pane's
  // 485), the summary's labels; the 35th row, which the pane's bottom edge cuts, has no label.
  std::u16string drawn;
  for (HWND w : {Main()->Pane()->HWindow, Main()->TitleBar()->HWindow,
                 Main()->RowLabels()->HWindow, Summary()->RowLabels()->HWindow}) {
    gdi::DrawLog log(*sw::GetWindowDisplayList(w));
    for (const char* label : {"DrawText", "ExtTextOut"})
      for (const gdi::Op* op : log.Labelled(label)) drawn += op->text + u"|";
  }
  for (const char16_t* text : {u"P1|", u"P11|", u"L1|", u"L34|", u"Mean|", u"Max|"})
    EXPECT_NE(drawn.find(text), std::u16string::npos) << Utf16ToUtf8(text);
  EXPECT_EQ(drawn.find(u"L35|"), std::u16string::npos);
}

// The column the grid's right edge cuts shows its texts shortened and the row its bottom edge
// cuts shows none. Scrolled by columns and rows both ways, a step at a time, the window looks
// exactly as it does drawn afresh at the same place: a column or row that was cut and now lies
// whole (or the other way round) is drawn again, not kept as it was.
TEST_F(TableWindowTest, ScrolledGridsLookLikeGridsDrawnAfresh) {
  const int fc = Main()->fixedColumns, fr = Main()->fixedRows;
  struct Step {
    bool columns;
    int to;
  } steps[] = {{true, 1},  {true, 4},   {true, 3},  {false, 5}, {false, 6}, {true, 7},
               {false, 2}, {false, 40}, {true, 0},  {false, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.columns ? "column " : "row ") + std::to_string(step.to));
    if (step.columns) {
      for (TVF_Grid::EventGridControl* grid : {Main(), Summary()}) grid->ScrollToColumn({step.to + fc, fc});
    } else {
      Main()->ScrollToRow({step.to + fr, fr});
    }
    sw::PumpUntilIdle();
    const gdi::Surface scrolled = sw::RenderWindow(hostFrame_);
    for (TVF_Grid::EventGridControl* grid : {Main(), Summary()}) grid->InvalidateAll();
    sw::PumpUntilIdle();
    const gdi::Surface fresh = sw::RenderWindow(hostFrame_);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) differ += scrolled.ColorAt(x, y) != fresh.ColorAt(x, y);
    EXPECT_EQ(differ, 0);
    if (differ != 0) {
      imagecheck::WritePicture(scrolled, "table_window_scrolled");
      imagecheck::WritePicture(fresh, "table_window_fresh");
    }
  }
  // The last step left the pane ending inside a column and a row.
  TVF_Grid::GridPane* pane = Main()->Pane();
  EXPECT_LT(pane->CutColumnLeft(), pane->ClientWidth());
  EXPECT_NE(pane->ClientHeight() % pane->rowHeight, 0);
}

TEST_F(TableWindowTest, CopyCsvAndDataPadOfTheWholeTable) {
  EXPECT_EQ(SendHostMessage(kHostMessageCopy), S_OK);
  const std::u16string copied = sw::clipboard::Text();
  const std::u16string head = TitleLine(u"\t") + RowLine(1, u"\t");
  EXPECT_EQ(copied.substr(0, head.size()), head);
  EXPECT_EQ(copied.substr(head.size(), 7), u"L2\t201\t");
  // The summary follows the main table's 501 lines.
  EXPECT_NE(copied.find(RowLine(500, u"\t") + u"\n" + TitleLine(u"\t") + u"Mean\tS1.1\t"),
            std::u16string::npos);

  // CSV under a locale whose list separator is ";".
  LocaleRecord record;
  record.listSeparator = u";";
  record.decimalSeparator = u",";
  record.thousandsSeparator = u".";
  ScopedLocaleRecord scoped(record);
  const std::u16string separator = TableText::CsvSeparator(Qor::LocaleInfo(false));
  ASSERT_EQ(separator, u";");
  const std::string path = imagecheck::UiOutDir().empty()
                               ? ::testing::TempDir() + "table_window.csv"
                               : imagecheck::UiOutDir() + "/table_window.csv";
  const std::u16string name = Utf8ToUtf16(path);
  ASSERT_EQ(TableView::ExportTableCsv(View()->ExportSource(), name.c_str(), separator), S_OK);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::u16string csvHead = TitleLine(u";") + RowLine(1, u";");
  EXPECT_EQ(bytes.substr(0, csvHead.size()), std::string(csvHead.begin(), csvHead.end()));

  // The Data Pad: titles in row 1 (the label column's title empty), data from row 2, then one
  // empty row and the summary block.
  EXPECT_EQ(mgr->AddToDataPad(0), S_OK);
  Kiv::HostDataPad& pad = Host().DataPad();
  EXPECT_EQ(pad.Text(1, 0), u"");
  EXPECT_EQ(pad.Text(1, 1), u"P1");
  EXPECT_EQ(pad.Text(1, 31), u"P31");
  EXPECT_EQ(pad.Text(2, 0), u"L1");
  EXPECT_EQ(pad.Text(2, 1), u"101");
  EXPECT_EQ(pad.Text(501, 31), u"50031");
  EXPECT_EQ(pad.Text(502, 0), u"");
  EXPECT_EQ(pad.Text(503, 1), u"P1");
  EXPECT_EQ(pad.Text(504, 0), u"Mean");
  EXPECT_EQ(pad.Text(507, 31), u"S4.31");
  EXPECT_EQ(pad.CellCount(), static_cast<size_t>(501 * 32 - 1 + 5 * 32 - 1));
}

TEST_F(TableWindowTest, APrintedJob) {
  EXPECT_EQ(SendHostMessage(kHostMessagePrint), S_OK);
  auto& printing = Host().Printing();
  ASSERT_EQ(printing.Jobs().size(), 2u);  // the main table, then the shown summary
  const auto& job = printing.Jobs()[0];
  EXPECT_EQ(job.title, u"rat12: Hemodynamics Table");
  EXPECT_GT(job.pageCount, 1);
  EXPECT_EQ(static_cast<LONG>(job.printedPages.size()), job.pageCount);
  if (!imagecheck::UiOutDir().empty()) {
    EXPECT_TRUE(printing.SaveJobAsPdf(0, imagecheck::UiOutDir() + "/table_window_print.pdf"));
  }
}

TEST_F(TableWindowTest, ASelectionOfRowsTenToNineteenIsCopiedAndPrintedAlone) {
  EXPECT_EQ(mgr->SelectRows(8, 10, 20), S_OK);
  EXPECT_EQ(Main()->Pane()->firstRow, 9);  // row 10 at the top
  EXPECT_EQ(SendHostMessage(kHostMessageCopy), S_OK);
  std::u16string expected = TitleLine(u"\t");
  for (int r = 10; r <= 19; ++r) expected += RowLine(r, u"\t");
  EXPECT_EQ(sw::clipboard::Text(), expected);

  EXPECT_EQ(SendHostMessage(kHostMessagePrint), S_OK);
  auto& printing = Host().Printing();
  ASSERT_EQ(printing.Jobs().size(), 1u);
  std::u16string labels;
  for (const auto& page : printing.Jobs()[0].pages)
    for (const gdi::Op& op : page.ops)
      if (!op.text.empty()) labels += op.text + u"|";
  for (int r = 10; r <= 19; ++r)
    EXPECT_NE(labels.find(U("L" + std::to_string(r) + "|")), std::u16string::npos) << r;
  EXPECT_EQ(labels.find(u"L9|"), std::u16string::npos);
  EXPECT_EQ(labels.find(u"L20|"), std::u16string::npos);
  EXPECT_NE(labels.find(u"1031|"), std::u16string::npos);  // row 10, column 31
  EXPECT_EQ(labels.find(u"Mean|"), std::u16string::npos);  // no summary job
  if (!imagecheck::UiOutDir().empty())
    printing.SaveJobAsPdf(0, imagecheck::UiOutDir() + "/table_window_print_rows_10_19.pdf");
  // Printing leaves the view where the user had it: row 10 at the top, selected.
  EXPECT_EQ(Main()->Pane()->firstRow, 9);
  EXPECT_EQ(Main()->Pane()->rowCount, kRows);
  gdi::Surface s = sw::RenderWindow(hostFrame_);
  imagecheck::WritePicture(s, "table_window_selection");
  // The first visible row (y 17 + 1 …) is selected: the highlight colour behind its cells.
  EXPECT_EQ(s.ColorAt(Main()->RowLabelWidth() + 60, 17 + 7), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(s.ColorAt(Main()->RowLabelWidth() + 60, 17 + 14 * 10 + 7), RGB(255, 255, 255));
}

}  // namespace
}  // namespace tableview_test::table_window_test
