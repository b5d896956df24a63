// The table window: layout of the two grids, scrolling in step, the wheel, the grids' events and
// the data document's, the host's copy, print and preview messages, and keys.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/win/user/clipboard.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/gdi/gdi.h"
#include "tableview/tests/table_view_test_support.h"

namespace tableview_test {
namespace {

using TableView::MakeCell;
using Order = std::vector<std::int32_t>;

// Options as the module's views give them: 634 with the summary, 632 without.
constexpr DWORD kWithSummary = 634;
constexpr DWORD kWithoutSummary = 632;

std::array<LONG, 4> WindowRectIn(HWND window, HWND parent) {
  RECT r{};
  ::GetWindowRect(window, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ::MapWindowPoints(nullptr, parent, corners, 2);
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};  // left, top, right, bottom
}

// ---- Layout

TEST_F(TableViewTest, TheSummaryStripAndTheMainGridShareTheWindow) {
  MakeWindow(kWithSummary, 6, 40, 4, 600, 400);
  ASSERT_EQ(Main()->CellFontHeight(), 13);  // the 10-point GUI font at 96 DPI
  // 13 × (1 title row + 4 rows) + 32.
  EXPECT_EQ(View()->SummaryHeight(), 97);
  EXPECT_EQ(WindowRectIn(Summary()->HWindow, View()->HWindow), (std::array<LONG, 4>{0, 303, 600, 400}));
  EXPECT_EQ(WindowRectIn(Main()->HWindow, View()->HWindow), (std::array<LONG, 4>{0, 0, 600, 303}));
  EXPECT_TRUE(::IsWindowVisible(Summary()->HWindow));
  EXPECT_EQ(Main()->Pane()->rowHeight, 14);
  EXPECT_EQ(Summary()->Pane()->rowHeight, 14);
  EXPECT_FALSE(Main()->hbarAllowed);  // the summary's bar serves both
  EXPECT_TRUE(Summary()->hbarAllowed);

  EXPECT_EQ(mgr->SetOptions(kWithoutSummary), S_OK);
  EXPECT_EQ(View()->SummaryHeight(), 0);
  EXPECT_FALSE(::IsWindowVisible(Summary()->HWindow));
  EXPECT_EQ(WindowRectIn(Main()->HWindow, View()->HWindow), (std::array<LONG, 4>{0, 0, 600, 400}));
  EXPECT_TRUE(Main()->hbarAllowed);
  EXPECT_EQ(Main()->Pane()->rowHeight, 14);
}

// A loop grid holding more rows than it shows offers its vertical bar at every height the
// summary shares, at 96 and 144 DPI: the summary gives way until the grid holds its titles, one
// row and the bar at its least usable length (as long as it is thick), and where it gives way
// whole the grid carries the horizontal bar too (six columns of 100 px are wider than 320). Only a
// window lower than that has the grid's rows reached by giving the view more room.
class TableViewDpi : public TableViewTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    TableViewTest::TearDown();
    SetDpi(96);
  }
  static void SetDpi(int dpi) {
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = dpi;
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = static_cast<UINT>(dpi);
    sw::SetMonitorSpec(primary, spec);
  }
};

TEST_P(TableViewDpi, TheLoopGridsHiddenRowsStayReachableAtSmallHeights) {
  SetDpi(GetParam());
  MakeWindow(kWithSummary, 6, 188, 4, 320, 400);
  const int labels = 6 * AverageCharWidth(Main());
  int barred = 0, summaryShrunk = 0;
  for (int h = 20; h <= 400; h += 3) {
    SCOPED_TRACE(h);
    ASSERT_EQ(mgr->Move(0, 0, 0, 320, h, labels, 100, 0), S_OK);
    sw::PumpUntilIdle();
    TVF_Grid::GridPane* pane = Main()->Pane();
    const bool allShown = pane->ClientHeight() >= pane->rowHeight * pane->rowCount;
    const HWND bar = Main()->VScrollBar()->HWindow;
    const bool barShown = ::IsWindowVisible(bar) != 0;
    const int least = Main()->TitleFontHeight() + 4 + Main()->hbarHeight +
                      std::max(Main()->vbarWidth, pane->rowHeight);
    EXPECT_EQ(View()->LeastHeight(), least);
    if (h >= least) {
      EXPECT_TRUE(allShown || barShown);
      // The bar at least as long as it is thick, its arrows at least halved.
      if (barShown) {
        RECT r{};
        ::GetWindowRect(bar, &r);
        EXPECT_GE(r.bottom - r.top, r.right - r.left);
      }
    }
    if (barShown) ++barred;
    if (View()->SummaryHeight() > 0 &&
        WindowRectIn(Summary()->HWindow, View()->HWindow)[3] -
                WindowRectIn(Summary()->HWindow, View()->HWindow)[1] <
            View()->SummaryHeight()) {
      ++summaryShrunk;
    }
  }
  EXPECT_GT(barred, 100);
  EXPECT_GT(summaryShrunk, 0);
}

INSTANTIATE_TEST_SUITE_P(Dpis, TableViewDpi, ::testing::Values(96, 144));

TEST_F(TableViewTest, TheMainRowLabelsAreSixAverageCharactersWide) {
  MakeWindow(kWithoutSummary, 3, 0, 4);  // no labels that would widen the pane
  EXPECT_EQ(Main()->RowLabelWidth(), 6 * AverageCharWidth(Main()));
  EXPECT_EQ(AverageCharWidth(Main()), 6);
}

TEST_F(TableViewTest, OptionBitsReachBothGrids) {
  MakeWindow(kWithSummary | TableView::kOptionEditable | TableView::kOptionPrintAllRows, 3, 10, 4);
  for (auto* grid : {Main(), Summary()}) {
    EXPECT_TRUE(grid->editingAllowed);
    EXPECT_TRUE(grid->rowMode);
    EXPECT_TRUE(grid->Selection()->rowMode);
    EXPECT_TRUE(grid->columnsMovable);
    EXPECT_TRUE(grid->columnsResizable);
    EXPECT_TRUE(grid->printAllRows);
  }
  EXPECT_TRUE(Main()->toggleWanted);
  EXPECT_NE(Main()->ToggleWindow(), nullptr);
  EXPECT_FALSE(Summary()->toggleWanted);
  // Hiding the summary clears its selection.
  mgr->SelectRows(16, 1, 3);
  ASSERT_TRUE(Summary()->Selection()->range.IsValid());
  mgr->SetOptions(kWithoutSummary);
  EXPECT_FALSE(Summary()->Selection()->range.IsValid());
  mgr->SetOptions(kWithoutSummary | TableView::kOptionNoHorizontalBar);
  EXPECT_FALSE(Summary()->hbarAllowed);
  EXPECT_TRUE(Main()->hbarAllowed);  // the main grid's bar follows the summary alone
}

// ---- Scrolling

TEST_F(TableViewTest, TheGridsScrollHorizontallyInStep) {
  MakeWindow(kWithSummary, 31, 40, 4, 600, 400);
  Summary()->ScrollToColumn({5, 1});
  EXPECT_EQ(Summary()->Pane()->firstColumn, 4);
  EXPECT_EQ(Main()->Pane()->firstColumn, 4);
  Summary()->ScrollColumnsBy(-3);
  EXPECT_EQ(Main()->Pane()->firstColumn, 1);
  Main()->ScrollToColumn({1, 1});
  EXPECT_EQ(Summary()->Pane()->firstColumn, 0);
}

TEST_F(TableViewTest, TheWheelScrollsTheMainGridByRows) {
  MakeWindow(kWithoutSummary, 3, 200, 4);
  auto wheel = [&](int delta) {
    ::SendMessageW(View()->HWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
  };
  Main()->ScrollToRow({1 + 10, 1});
  ASSERT_EQ(Main()->Pane()->firstRow, 10);
  wheel(120);
  EXPECT_EQ(Main()->Pane()->firstRow, 9);
  wheel(-240);
  EXPECT_EQ(Main()->Pane()->firstRow, 11);
  wheel(-100);  // less than a notch: truncated toward zero
  EXPECT_EQ(Main()->Pane()->firstRow, 11);
  Main()->ScrollToRow({1, 1});
  wheel(120);  // never above the first data row
  EXPECT_EQ(Main()->Pane()->firstRow, 0);
}

// ---- Events

TEST_F(TableViewTest, AResizedColumnIsRaisedAgainAndStoredThroughTheManager) {
  MakeWindow(kWithSummary, 4, 10, 4);
  observer.events.clear();
  Main()->ColumnWidthChanged({3, 1}, 77);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, TVF_Grid::kEventColumnWidthChanged);
  EXPECT_EQ(observer.events[0].payload, (std::vector<std::int32_t>{3, 77}));
  EXPECT_EQ(mgr->Layout().widths[3], 87);
  // Both grids were refreshed with the stored width.
  EXPECT_EQ(Main()->Pane()->Column(2)->width, 77);
  EXPECT_EQ(Summary()->Pane()->Column(2)->width, 77);
}

TEST_F(TableViewTest, AMovedColumnIsRaisedAgainAndReordersOnlyWithOption0x10) {
  MakeWindow(kWithSummary & ~TableView::kOptionColumnsMovable, 4, 10, 4);
  observer.events.clear();
  Main()->ColumnMoved({1, 1}, {3, 1});  // the grid's event, raised directly
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, TVF_Grid::kEventColumnMoved);
  EXPECT_EQ(observer.events[0].payload, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(mgr->Layout().order, (Order{0, 1, 2, 3, 4}));

  mgr->SetOptions(kWithSummary);
  observer.events.clear();
  Main()->ColumnMoved({1, 1}, {3, 1});
  EXPECT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 2, 3, 1, 4}));
  // The grids show the new order: title of display column 3 is data column 1's.
  EXPECT_EQ(Main()->Pane()->Column(2)->title.View(), u"P1");
  EXPECT_EQ(Summary()->Pane()->Column(0)->title.View(), u"P2");
}

TEST_F(TableViewTest, AClickOnAGridsFrameClearsBothSelections) {
  MakeWindow(kWithSummary, 4, 10, 4);
  mgr->SelectRows(8, 2, 4);
  mgr->SelectRows(16, 1, 2);
  ASSERT_TRUE(Main()->Selection()->range.IsValid());
  ASSERT_TRUE(Summary()->Selection()->range.IsValid());
  ui::Click(Summary()->HWindow, {2, 2});  // the corner of the summary grid's own frame
  EXPECT_FALSE(Main()->Selection()->range.IsValid());
  EXPECT_FALSE(Summary()->Selection()->range.IsValid());
}

TEST_F(TableViewTest, ARenamedChannelShowsInListCells) {
  table.styles[MakeCell(2, 1)] = TableView::kCellList | TableView::kCellClickEdits;
  table.texts[MakeCell(2, 1)] = u"1";  // the second channel
  MakeWindow(kWithSummary, 3, 10, 4);
  EXPECT_EQ(Main()->ListStrings(),
            (std::vector<Qor::String>{u"Pressure", u"Volume", u"ECG"}));
  std::u16string text;
  View()->BuildTableText(u"\t", &text);
  EXPECT_NE(text.find(u"L2\tVolume\t"), std::u16string::npos);

  ASSERT_TRUE(document->RenameChannel(1, u"LV Volume"));  // event 4
  EXPECT_EQ(Main()->ListStrings()[1].View(), u"LV Volume");
  EXPECT_EQ(Summary()->ListStrings()[1].View(), u"LV Volume");
  text.clear();
  View()->BuildTableText(u"\t", &text);
  EXPECT_NE(text.find(u"L2\tLV Volume\t"), std::u16string::npos);

  // Event 0 changes nothing: a title changed behind the table's back stays unseen.
  document->Document().SetChannelTitle(1, u"Hidden");
  document->RaiseDataEvent(0);
  EXPECT_EQ(Main()->ListStrings()[1].View(), u"LV Volume");
  ASSERT_TRUE(document->RenameChannel(0, u"Pressure"));  // the same title: event 0
  EXPECT_EQ(Main()->ListStrings()[1].View(), u"LV Volume");
}

TEST_F(TableViewTest, TheTableWindowLeavesTheHostWhenItGoes) {
  MakeWindow(kWithSummary, 3, 10, 4);
  EXPECT_EQ(handler->ChildCount(), 1u);
  const size_t attached = Host().AttachmentCount();
  mgr->DestroyTableWindow();
  EXPECT_EQ(handler->ChildCount(), 0u);
  EXPECT_LT(Host().AttachmentCount(), attached);
  EXPECT_EQ(SendHostMessage(kHostMessageCopy), S_FALSE);  // nobody takes it now
  document->RenameChannel(1, u"After");                   // and nobody is told
}

// ---- Host messages through the hub

TEST_F(TableViewTest, CopyReachesTheClipboardThroughTheHub) {
  MakeWindow(kWithoutSummary, 2, 2, 4);
  EXPECT_EQ(SendHostMessage(kHostMessageCopy), S_OK);
  // Titles (0x40), row labels (0x20): cell (r, c) is r × 100 + c.
  EXPECT_EQ(sw::clipboard::Text(), u"\tP1\tP2\r\nL1\t101\t102\r\nL2\t201\t202\r\n");
}

struct PrintCase {
  const char* name;
  DWORD options;
  bool mainSelection, summarySelection;
  std::vector<std::pair<int, int>> jobs;  // {area, printed rows} per job
};

class PrintTest : public TableViewTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintTest, JobsFollowTheSelections) {
  const PrintCase& c = GetParam();
  MakeWindow(c.options, 3, 30, 4);
  if (c.mainSelection) mgr->SelectRows(8, 5, 8);      // three rows
  if (c.summarySelection) mgr->SelectRows(16, 2, 4);  // two rows
  auto& printing = Host().Printing();
  EXPECT_EQ(SendHostMessage(kHostMessagePrint), S_OK);
  ASSERT_EQ(printing.Jobs().size(), c.jobs.size());
  for (size_t j = 0; j < c.jobs.size(); ++j) {
    EXPECT_EQ(printing.Jobs()[j].title, u"rat12: Hemodynamics Table") << j;
    EXPECT_GE(printing.Jobs()[j].pageCount, 1) << j;
  }
  // The printed rows, read off the jobs' row labels.
  for (size_t j = 0; j < c.jobs.size(); ++j) {
    std::u16string labels;
    for (const auto& page : printing.Jobs()[j].pages)
      for (const gdi::Op& op : page.ops)
        if (!op.text.empty()) labels += op.text + u"|";
    const bool summary = c.jobs[j].first == 16;
    const int rows = c.jobs[j].second;
    // First and last printed row labels, and the one beyond must be absent.
    std::u16string first, last, beyond;
    const bool selectionPrinted = !(c.options & TableView::kOptionPrintAllRows);
    if (summary) {
      const bool part = c.summarySelection && selectionPrinted;  // summary rows 2 and 3
      first = part ? u"SD|" : u"Mean|";
      last = part ? u"Min|" : u"Max|";
      beyond = part ? u"Max|" : u"";
    } else {
      const int from = c.mainSelection && selectionPrinted ? 5 : 1;
      auto label = [](int r) {
        std::string s = "L" + std::to_string(r) + "|";
        return std::u16string(s.begin(), s.end());
      };
      first = label(from), last = label(from + rows - 1), beyond = label(from + rows);
    }
    EXPECT_NE(labels.find(first), std::u16string::npos) << c.name << " job " << j;
    EXPECT_NE(labels.find(last), std::u16string::npos) << c.name << " job " << j;
    if (!beyond.empty()) {
      EXPECT_EQ(labels.find(beyond), std::u16string::npos) << c.name << " job " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selections, PrintTest,
    ::testing::Values(
        PrintCase{"BothSelectionsTwoJobs", kWithSummary, true, true, {{8, 3}, {16, 2}}},
        PrintCase{"NoSelectionWholeMainAndShownSummary", kWithSummary, false, false,
                  {{8, 30}, {16, 4}}},
        PrintCase{"NoSelectionHiddenSummary", kWithoutSummary, false, false, {{8, 30}}},
        PrintCase{"SummarySelectionAlone", kWithSummary, false, true, {{16, 2}}},
        PrintCase{"Option0x100PrintsWholeTables", kWithSummary | 0x100, true, true,
                  {{8, 30}, {16, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, PreviewGoesToTheHostsPreview) {
  MakeWindow(kWithSummary, 3, 30, 4);
  EXPECT_EQ(SendHostMessage(kHostMessagePreview), S_OK);
  auto& printing = Host().Printing();
  EXPECT_TRUE(printing.Jobs().empty());
  ASSERT_EQ(printing.Previews().size(), 2u);  // the main table and the shown summary
  EXPECT_EQ(printing.Previews()[0].title, u"rat12: Hemodynamics Table");
  IKivPrintout* printout = nullptr;
  EXPECT_EQ(mgr->CreatePrintout(16, &printout), S_OK);
  ASSERT_NE(printout, nullptr);
  BSTR title = nullptr;
  printout->GetTitle(&title);
  EXPECT_EQ(std::u16string(title), u"rat12: Hemodynamics Table");
  SysFreeString(title);
  EXPECT_TRUE(Summary()->printing);
  printout->Release();
  EXPECT_FALSE(Summary()->printing);
}

// ---- Keys

MSG KeyMessage(HWND target, UINT message, WPARAM key) {
  MSG msg{};
  msg.hwnd = target;
  msg.message = message;
  msg.wParam = key;
  msg.lParam = 1;
  return msg;
}

TEST_F(TableViewTest, ArrowsAndPageDownReachTheMainGridUnlessCtrlIsDown) {
  MakeWindow(kWithoutSummary, 3, 200, 4);
  HWND pane = Main()->Pane()->HWindow;
  MSG down = KeyMessage(pane, WM_KEYDOWN, VK_DOWN);
  EXPECT_TRUE(View()->PreProcessMsg(down));  // without a selection: one row down
  EXPECT_EQ(Main()->Pane()->firstRow, 1);
  MSG page = KeyMessage(pane, WM_KEYDOWN, VK_NEXT);
  EXPECT_TRUE(View()->PreProcessMsg(page));
  EXPECT_GT(Main()->Pane()->firstRow, 1);
  const int first = Main()->Pane()->firstRow;
  MSG up = KeyMessage(pane, WM_KEYUP, VK_DOWN);
  EXPECT_FALSE(View()->PreProcessMsg(up));
  MSG character = KeyMessage(pane, WM_CHAR, u'a');
  EXPECT_FALSE(View()->PreProcessMsg(character));
  ui::SetModifiers(false, true);
  MSG withCtrl = KeyMessage(pane, WM_KEYDOWN, VK_DOWN);
  EXPECT_FALSE(View()->PreProcessMsg(withCtrl));
  ui::SetModifiers(false, false);
  EXPECT_EQ(Main()->Pane()->firstRow, first);
}

}  // namespace
}  // namespace tableview_test
