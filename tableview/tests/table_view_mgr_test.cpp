// The table view manager: its interfaces, the layout and the display-to-data mapping, the calls
// that need the table window, the forwarding to the user's objects, and the column layout stream.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/xqor.h"
#include "platform/com/hglobal.h"
#include "platform/com/mem_stream.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "tableview/tests/table_view_test_support.h"

namespace tableview_test {
namespace {

using TableView::MakeCell;
using Order = std::vector<std::int32_t>;

// ---- Interfaces and creation

TEST_F(TableViewTest, CreationAndTheSixInterfaces) {
  // A null result pointer is reported as an error and not written through.
  EXPECT_EQ(CreateTableViewMgr(nullptr), E_POINTER);
  EXPECT_TRUE(mgr->Layout().Empty());
  EXPECT_EQ(mgr->DefaultColumnWidth(), 100);
  EXPECT_FALSE(mgr->ShowLatestRow());
  const IID faces[] = {IID_IUnknown,          IID_ITableViewManager,   IID_ITableViewManagerMac,
                       IID_ITableViewMgrInternal, IID_ITableUserActionHandler,
                       IID_ITableDataManager};
  for (const IID& iid : faces) {
    void* out = nullptr;
    EXPECT_EQ(mgr->QueryInterface(iid, &out), S_OK);
    ASSERT_NE(out, nullptr);
    // A successful QueryInterface adds a reference, which must be given back. The cast from void*
    // works for all six interfaces because a COM interface begins with the methods of IUnknown.
    static_cast<IUnknown*>(out)->Release();
  }
  void* unknown = nullptr;
  void* manager = nullptr;
  mgr->QueryInterface(IID_IUnknown, &unknown);
  mgr->QueryInterface(IID_ITableViewManager, &manager);
  EXPECT_EQ(unknown, manager);  // one pointer for both
  static_cast<IUnknown*>(unknown)->Release();
  static_cast<IUnknown*>(manager)->Release();
  // Starting from a non-null value proves that a refused request writes null, so a caller can't go
  // on to use a stale pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(mgr->QueryInterface(IID_IObserver, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(mgr->QueryInterface(IID_ITableStoredRowInfo, &none), E_NOINTERFACE);
}

TEST_F(TableViewTest, CreateTableWindowNeedsParentDataAndRowInfo) {
  // Set before any window exists, since creation builds the layout from the column count: 4 data
  // columns and the row labels give the five entries 0 to 4 checked below.
  table.columns = 4;
  HWND frame = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  IUnknown* doc = static_cast<ITrellDataDocument*>(document);
  // Three attempts follow, lacking in turn the parent window, the data object and the row
  // information. None may leave a window or a partly built layout behind.
  IUnknown* view = static_cast<IMessageHandler*>(handler);
  EXPECT_EQ(mgr->CreateTableWindow(634, nullptr, doc, view, &table, &table, &actions, nullptr),
            E_FAIL);
  EXPECT_EQ(mgr->CreateTableWindow(634, frame, doc, view, nullptr, &table, &actions, nullptr),
            E_FAIL);
  EXPECT_EQ(mgr->CreateTableWindow(634, frame, doc, view, &table, nullptr, &actions, nullptr),
            E_FAIL);
  EXPECT_EQ(mgr->TableWindow(), nullptr);
  EXPECT_TRUE(mgr->Layout().Empty());
  // Host objects are optional.
  EXPECT_EQ(mgr->CreateTableWindow(632, frame, nullptr, nullptr, &table, &table, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 1, 2, 3, 4}));
  EXPECT_EQ(mgr->DestroyTableWindow(), S_OK);
  EXPECT_EQ(mgr->DestroyTableWindow(), S_OK);  // also without one
  ::DestroyWindow(frame);
}

TEST_F(TableViewTest, EveryCallThatNeedsTheWindowFailsWithoutIt) {
  TableView::SelectedColumnRows range{1, 1, 2};
  IKivPrintout* printout = nullptr;
  TableView::CellCoordinate cell = 0;
  LONG width = 0;
  // Names paired with deferred calls, so that one loop can run them and a failure tells which call
  // it was. The lambdas capture by reference and must run while the locals above are alive.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"ColumnsChanged", [&] { return mgr->ColumnsChanged(0); }},
      {"InvalidateCell", [&] { return mgr->InvalidateCell(0, MakeCell(1, 1)); }},
      {"SelectRows", [&] { return mgr->SelectRows(8, 1, 3); }},
      {"SelectCells", [&] { return mgr->SelectCells(8, &range); }},
      {"SetOptions", [&] { return mgr->SetOptions(634); }},
      {"AddToDataPad", [&] { return mgr->AddToDataPad(0); }},
      {"ScrollToRow", [&] { return mgr->ScrollToRow(8, -1); }},
      {"SetShowLatestRow", [&] { return mgr->SetShowLatestRow(0, 1); }},
      {"ExportCsv", [&] { return mgr->ExportCsv(0, u"x.csv"); }},
      {"CreatePrintout", [&] { return mgr->CreatePrintout(8, &printout); }},
      {"Move", [&] { return mgr->Move(0, 0, 0, 100, 100, 40, 100, 0); }},
      {"DisplayToDataCell", [&] { return mgr->DisplayToDataCell(0, MakeCell(1, 1), &cell); }},
      {"DataToDisplayCell", [&] { return mgr->DataToDisplayCell(0, MakeCell(1, 1), &cell); }},
      {"GetColumnWidth", [&] { return mgr->GetColumnWidth(0, 1, &width); }},
      {"SetColumnWidth", [&] { return mgr->SetColumnWidth(0, 1, 50); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_FAIL) << name;
  // A failed CreatePrintout leaves the caller's pointer null, so there is nothing to release.
  EXPECT_EQ(printout, nullptr);
  EXPECT_FALSE(mgr->ShowLatestRow());
  EXPECT_EQ(mgr->Unused(), E_NOTIMPL);
}

// ---- Layout, widths and the mapping

TEST_F(TableViewTest, FiveColumnsStoreDefaultWidthsThatReadTenLess) {
  // The arguments are options, data columns, rows and summary rows. Four data columns give five
  // layout entries, because entry 0 stands for the row labels.
  MakeWindow(632, 4, 20, 4);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 1, 2, 3, 4}));
  EXPECT_EQ(mgr->Layout().widths, (Order{100, 100, 100, 100, 100}));
  LONG width = 0;
  // Stored widths are 10 more than those passed in or out: a stored 100 reads as 90, and setting
  // 120 stores 130. Code that copies between the layout and these calls must keep the two apart.
  EXPECT_EQ(mgr->GetColumnWidth(0, 3, &width), S_OK);
  EXPECT_EQ(width, 90);
  EXPECT_EQ(Main()->Pane()->Column(0)->width, 90);  // what the grid was given
  EXPECT_EQ(mgr->SetColumnWidth(0, 2, 120), S_OK);
  EXPECT_EQ(mgr->Layout().widths[2], 130);
  EXPECT_EQ(mgr->GetColumnWidth(0, 2, &width), S_OK);
  EXPECT_EQ(width, 120);
  // Valid positions here are 0 to 4, so 5 is the first one beyond. Reading a bad position fails
  // but still fills in the default of 100, without taking 10 off; setting one fails and, as the
  // check after the loop shows, changes no stored width.
  for (LONG bad : {-1, 5, 1000}) {
    EXPECT_EQ(mgr->GetColumnWidth(0, bad, &width), E_FAIL) << bad;
    EXPECT_EQ(width, 100) << bad;  // the default width
    EXPECT_EQ(mgr->SetColumnWidth(0, bad, 50), E_FAIL) << bad;
  }
  EXPECT_EQ(mgr->Layout().widths, (Order{100, 100, 130, 100, 100}));
}

TEST_F(TableViewTest, AMovedColumnMapsBothWays) {
  MakeWindow(632, 3, 20, 4);  // order 0, 1, 2, 3
  // The entry is taken out first and then put in at the target position: 0, 1, 2, 3 becomes 1, 2,
  // 3 and then 1, 2, 0, 3.
  EXPECT_EQ(mgr->MoveColumn(0, 0, 2), S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{1, 2, 0, 3}));
  TableView::CellCoordinate out = 0;
  // Only the column is translated. Position 2 of the order holds data column 0, so (7, 2) becomes
  // (7, 0); DataToDisplayCell searches the order for 0 and finds position 2 again.
  EXPECT_EQ(mgr->DisplayToDataCell(0, MakeCell(7, 2), &out), S_OK);
  EXPECT_EQ(out, MakeCell(7, 0));
  EXPECT_EQ(mgr->DisplayToDataCell(0, MakeCell(7, 9), &out), S_OK);
  EXPECT_EQ(out, MakeCell(7, 9));  // beyond the order: unchanged
  EXPECT_EQ(mgr->DataToDisplayCell(0, MakeCell(7, 0), &out), S_OK);
  EXPECT_EQ(out, MakeCell(7, 2));
  // Success alone doesn't mean that the column is displayed: for a data column missing from the
  // order the call returns S_OK with cell 0. The other direction passes such a column through
  // instead.
  EXPECT_EQ(mgr->DataToDisplayCell(0, MakeCell(7, 9), &out), S_OK);
  EXPECT_EQ(out, 0u);  // not displayed
  // Positions outside the order are refused and change nothing.
  for (auto [from, to] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}})
    EXPECT_EQ(mgr->MoveColumn(0, from, to), E_FAIL) << from << "->" << to;
  EXPECT_EQ(mgr->Layout().order, (Order{1, 2, 0, 3}));
  EXPECT_EQ(mgr->MoveColumn(0, 3, 0), S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{3, 1, 2, 0}));
}

TEST_F(TableViewTest, ColumnsChangedAppendsOrResetsAndMoveWithANewDefaultResets) {
  MakeWindow(632, 3, 20, 4);  // 4 columns
  mgr->MoveColumn(0, 1, 3);   // 0, 2, 3, 1
  // The position is a display column but widths are stored by data column. Display 1 now shows
  // data column 2, so the 60 (50 plus 10) lands in widths[2].
  mgr->SetColumnWidth(0, 1, 50);
  // Growing keeps the user's order and widths: the new columns 4 and 5 go to the end with the
  // default width. The pane then counts 5, since it leaves out the row labels.
  table.columns = 5;          // 6 columns
  EXPECT_EQ(mgr->ColumnsChanged(0), S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 2, 3, 1, 4, 5}));
  EXPECT_EQ(mgr->Layout().widths, (Order{100, 100, 60, 100, 100, 100}));
  EXPECT_EQ(Main()->Pane()->ColumnCount(), 5);
  table.columns = 3;  // back to 4: the whole layout resets
  EXPECT_EQ(mgr->ColumnsChanged(0), S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 1, 2, 3}));
  EXPECT_EQ(mgr->Layout().widths, (Order{100, 100, 100, 100}));
  mgr->MoveColumn(0, 1, 3);
  // The seventh argument is the default column width. Passing the current 100 merely moves the
  // window, while 120 below discards both order and widths and fills the layout with the new
  // default.
  EXPECT_EQ(mgr->Move(0, 0, 0, 600, 400, 40, 100, 0), S_OK);  // same default: kept
  EXPECT_EQ(mgr->Layout().order, (Order{0, 2, 3, 1}));
  EXPECT_EQ(mgr->Move(0, 0, 0, 600, 400, 40, 120, 0), S_OK);
  EXPECT_EQ(mgr->Layout().order, (Order{0, 1, 2, 3}));
  EXPECT_EQ(mgr->Layout().widths, (Order{120, 120, 120, 120}));
}

TEST_F(TableViewTest, ScrollToRowAndTheShowLatestFlag) {
  MakeWindow(632, 3, 200, 4);
  const int visible = Main()->Pane()->visibleRows;
  ASSERT_GT(visible, 5);
  EXPECT_EQ(mgr->ScrollToRow(8, 50), S_OK);
  EXPECT_EQ(Main()->Pane()->firstRow, 49);  // manager row 50 is data index 49
  EXPECT_EQ(mgr->ScrollToRow(8, 0), S_OK);  // the title row: as it was
  EXPECT_EQ(Main()->Pane()->firstRow, 49);
  // Row -1 asks for the end of the table. The first row shown is then 200 less the visible rows,
  // so that the last page is full.
  EXPECT_EQ(mgr->ScrollToRow(8, -1), S_OK);
  EXPECT_EQ(Main()->Pane()->firstRow, 200 - visible);  // the last full page
  EXPECT_EQ(mgr->ScrollToRow(8, 10), S_OK);
  struct Case {
    LONG state;
    bool on;
  };
  // The low 16 bits decide. 0x10000 and 0x7FFF0000 are non-zero as a LONG but have a low word of 0
  // and turn the flag off; -1 has the low word 0xFFFF and turns it on.
  for (Case c : {Case{1, true}, Case{0x10000, false}, Case{-1, true}, Case{0x7FFF0000, false}}) {
    EXPECT_EQ(mgr->SetShowLatestRow(0, c.state), S_OK);
    EXPECT_EQ(mgr->ShowLatestRow(), c.on) << std::hex << c.state;
    EXPECT_EQ(Main()->ShowLatest(), c.on) << std::hex << c.state;
  }
  // While the flag is on, ScrollToRow reports success without scrolling. The position 9 still
  // comes from the earlier call for row 10.
  mgr->SetShowLatestRow(0, 1);
  EXPECT_EQ(mgr->ScrollToRow(8, -1), S_OK);
  EXPECT_EQ(Main()->Pane()->firstRow, 9);  // nothing moved
}

// A selection brings its own rows into view, never the row after them: at every page height from
// one row up, selecting the first cell of a table scrolled away leaves it at its top (row 1 the
// first row drawn, the thumb at the top), each single row selected is shown, and so is every row
// of a range that fits the page.
TEST_F(TableViewTest, ASelectionShowsItsOwnRowsAtEveryPageHeight) {
  constexpr int kRows = 10;
  MakeWindow(0, 3, kRows, 0, 300, 400);
  TVF_Grid::EventGridControl* grid = Main();
  const int fr = grid->fixedRows;
  const int labels = 6 * AverageCharWidth(grid);
  std::set<int> pages;
  // Goes up pixel by pixel, so that partly visible rows at the bottom occur in all sizes, where a
  // wrong count of full rows would show.
  for (int h = 8; h <= 12 * grid->Pane()->rowHeight; ++h) {
    ASSERT_EQ(mgr->Move(0, 0, 0, 300, h, labels, 100, 0), S_OK);
    sw::PumpUntilIdle();
    const int page = grid->Pane()->visibleRows;
    // Heights with no full row can't show a selection whole, and a page of all ten rows leaves
    // nothing to scroll.
    if (page < 1 || page >= kRows) continue;
    pages.insert(page);
    SCOPED_TRACE("height " + std::to_string(h) + ", " + std::to_string(page) + " rows a page");
    mgr->ScrollToRow(8, 6);
    // The fields are column, first row and the row after the last, so {1, 1, 2} is row 1 alone.
    // Taking the end for a selected row would scroll a one-row page to row 2.
    const TableView::SelectedColumnRows first{1, 1, 2};
    ASSERT_EQ(mgr->SelectCells(8, &first), S_OK);
    EXPECT_EQ(grid->Pane()->firstRow, 0);
    EXPECT_EQ(grid->VScrollBar()->GetPosition(), 0);
    // The labels drawn: the first is row 1's.
    std::vector<std::u16string> drawn;
    // Collects the texts that start with L and have more to them, which are the row labels. The
    // observer holds a reference to `drawn`, so it has to be removed before that vector goes out
    // of scope.
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
      if (op.kind == gdi::OpKind::kText && op.text.size() > 1 && op.text[0] == u'L')
        drawn.push_back(op.text);
    });
    // Repaints are delivered through the message queue; without pumping here, the labels would not
    // be drawn while the observer is listening.
    grid->RowLabels()->Invalidate(false);
    sw::PumpUntilIdle();
    gdi::SetOpObserver(nullptr);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), u"L1");
    for (int k = 1; k <= kRows; ++k) {
      const TableView::SelectedColumnRows one{1, k, k + 1};
      ASSERT_EQ(mgr->SelectCells(8, &one), S_OK);
      EXPECT_TRUE(grid->IsRowVisible({k, fr})) << "row " << k << ", first shown " << grid->Pane()->firstRow + 1;
    }
    // Tries each range of exactly one page. With 3 rows a page, `a` runs from 1 to 8 and the last
    // range is rows 8 to 10.
    for (int a = 1; a + page <= kRows + 1; ++a) {
      // Starts from the far end of the table, row 10 for ranges in the upper half and row 1 for
      // the others, so that the selection itself has to do the scrolling.
      mgr->ScrollToRow(8, a <= kRows / 2 ? kRows : 1);
      ASSERT_EQ(mgr->SelectRows(8, a, a + page), S_OK);
      for (int k = a; k < a + page; ++k)
        EXPECT_TRUE(grid->IsRowVisible({k, fr})) << "rows " << a << " to " << a + page - 1 << ": " << k;
    }
  }
  // Pages of one, two and three rows were among them.
  EXPECT_TRUE(pages.count(1) && pages.count(2) && pages.count(3));
}

// ---- Forwarding through the mapping

TEST_F(TableViewTest, AfterAMoveTheUserSeesDataColumns) {
  MakeWindow(632 & ~0x8u, 3, 20, 4);  // cell selections, not rows
  mgr->MoveColumn(0, 1, 3);           // display 0, 2, 3, 1: display 3 shows data column 1
  // Texts are asked by data column: display column 3 of row 5 is data (5, 1) = 501.
  Qor::String text;
  EXPECT_EQ(mgr->GetCellText(8, MakeCell(5, 3), &text), S_OK);
  EXPECT_EQ(text.View(), u"501");
  actions.calls.clear();
  // Display columns 2 and 3 are data columns 3 and 1 after the move, and the user's object
  // receives them in that order. The row bounds 3 and 5 pass through unchanged.
  TableView::SelectedColumnRows records[] = {{2, 3, 5}, {3, 3, 5}};
  mgr->SelectionChanged(8, records, 2);
  // In the expected strings a cell is its column followed by eight digits for the row: display (4,
  // 3) arrives as 100000004, display (4, 2) as 300000004. ShowLatestRowToggled carries no cell and
  // is passed on as it is, VARIANT_TRUE printing as -1.
  mgr->CellClicked(9, MakeCell(4, 3));
  mgr->CellEdited(8, MakeCell(4, 2), u"x");
  mgr->CellCommand(1, 1, MakeCell(4, 3), 0);
  mgr->ShowLatestRowToggled(8, VARIANT_TRUE);
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{"SelectionChanged 8 {3,3,5} {1,3,5}",
                                      "CellClicked 9 100000004", "CellEdited 8 300000004 'x'",
                                      "CellCommand 1 1 100000004 0", "ShowLatestRowToggled 8 -1"}));
  // A click on the grid arrives mapped too: display column 3 is the grid's third data column.
  actions.calls.clear();
  RECT cell{};
  // The pane counts from zero and without titles or row labels, hence (0, 2) for row 1 and display
  // column 3.
  ASSERT_TRUE(Main()->Pane()->CellRect(0, 2, &cell));  // data row 1, display column 3
  ui::Click(Main()->Pane()->HWindow, {cell.left + 5, cell.top + 5});
  // A real click can cause further calls, such as a change of selection, so the test looks for the
  // one it needs instead of comparing the whole list.
  bool clicked = false;
  for (const std::string& call : actions.calls)
    if (call == "CellClicked 9 100000001") clicked = true;
  EXPECT_TRUE(clicked) << ::testing::PrintToString(actions.calls);
}

TEST_F(TableViewTest, WithoutDataColumnsTextsAreEmptyAndStylesOrdinary) {
  MakeWindow(632, 0, 5, 4);  // the row labels only
  // Both results start with values that differ from the expected ones, which proves that the calls
  // write them: the text must be emptied and the style set to 1.
  Qor::String text(u"old");
  std::uint32_t style = 0;
  EXPECT_EQ(mgr->GetCellText(8, MakeCell(1, 0), &text), S_OK);
  EXPECT_TRUE(text.View().empty());
  EXPECT_EQ(mgr->GetCellStyle(8, MakeCell(0, 0), &style), S_OK);
  EXPECT_EQ(style, 1u);
  actions.calls.clear();
  mgr->CellClicked(9, MakeCell(1, 0));
  EXPECT_TRUE(actions.calls.empty());
  LONG width = 0;
  // With no data columns any position is accepted here, unlike position 5 of a five-column layout,
  // and the default comes back as 100 without the 10 taken off.
  EXPECT_EQ(mgr->GetColumnWidth(0, 7, &width), S_OK);  // the default while there are none
  EXPECT_EQ(width, 100);
  EXPECT_EQ(mgr->SetColumnWidth(0, 7, 10), S_OK);
}

// ---- The layout stream

std::vector<BYTE> StreamBytes(IStream* stream) {
  // The handle still belongs to the stream, so it is locked and copied but not freed. The copy
  // must be complete before the unlock.
  HGLOBAL block = nullptr;
  GetHGlobalFromStream(stream, &block);
  const auto* data = static_cast<const BYTE*>(::GlobalLock(block));
  std::vector<BYTE> bytes(data, data + ::GlobalSize(block));
  ::GlobalUnlock(block);
  return bytes;
}

// A stream of the typed stream's header and the int32 fields.
IStream* LayoutStream(const std::vector<std::int32_t>& fields) {
  // Callers list just the int32 values, from the version to the end marker. memcpy writes them in
  // the machine's byte order, low byte first, as the stream has them.
  std::vector<BYTE> bytes = {0xAA, 0xAA, 21, 0x55};
  for (std::int32_t v : fields) {
    BYTE b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  // The stream takes its own copy of the bytes, so the vector may go. The caller owns the returned
  // reference and must release it.
  return SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
}

TEST_F(TableViewTest, TheLayoutStreamIsWrittenAsThirtySixBytesAndReadsBack) {
  MakeWindow(632, 2, 5, 4);  // 3 columns
  // Moving first matters, because the widths set next are addressed by display position: position
  // 1 is data column 0, position 2 is column 1 and position 0 is column 2.
  mgr->MoveColumn(0, 2, 0);  // 2, 0, 1
  mgr->SetColumnWidth(0, 1, 100);  // display 1 = data 0: 110
  mgr->SetColumnWidth(0, 2, 110);  // data 1: 120
  mgr->SetColumnWidth(0, 0, 120);  // data 2: 130
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(mgr->SaveLayout(0, stream), S_OK);
  // Four header bytes come before nine int32 fields, which are the 36 bytes of the test's name.
  // Ids are in display order, widths in data column order, so 110 belongs to column 0 although
  // column 2 is displayed first.
  const std::vector<BYTE> expected = {
      0xAA, 0xAA, 21,   0x55,                          // the typed stream's header
      0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // version 2, count 3
      0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // ids
      0x6E, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x82, 0x00, 0x00, 0x00,  // 110 120 130
      0x39, 0x05, 0x00, 0x00};                                                 // 1337
  EXPECT_EQ(StreamBytes(stream), expected);
  mgr->DestroyTableWindow();
  ITableViewManager* other = nullptr;
  CreateTableViewMgr(&other);
  LARGE_INTEGER zero{};
  // Saving left the position at the end of the stream; without going back, the load would find no
  // data. The second manager has no window, which loading doesn't need.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(other->LoadLayout(0, stream), S_OK);
  const auto& loaded = static_cast<TVF_TableViewMgr*>(other)->Layout();
  EXPECT_EQ(loaded.order, (Order{2, 0, 1}));
  EXPECT_EQ(loaded.widths, (Order{110, 120, 130}));
  other->Release();
  stream->Release();
}

struct BadStreamCase {
  const char* name;
  std::vector<std::int32_t> fields;
};

class BadLayoutStreamTest : public TableViewTest,
                            public ::testing::WithParamInterface<BadStreamCase> {};

TEST_P(BadLayoutStreamTest, IsRefusedAndTheLayoutStays) {
  // Order and widths both differ from the defaults, so a bad stream that was partly applied, or
  // that reset the layout, would be noticed below.
  IStream* good = LayoutStream({2, 3, 2, 0, 1, 110, 120, 130, 1337});
  ASSERT_EQ(mgr->LoadLayout(0, good), S_OK);
  good->Release();
  IStream* bad = LayoutStream(GetParam().fields);
  EXPECT_EQ(mgr->LoadLayout(0, bad), E_FAIL);
  bad->Release();
  EXPECT_EQ(mgr->Layout().order, (Order{2, 0, 1}));
  EXPECT_EQ(mgr->Layout().widths, (Order{110, 120, 130}));
}

// The ids must be a permutation of 0 to count - 1: with count 3, a second 0 or a 3 is refused. In
// WidthsMissing the 1337 stands where the first width belongs, and the stream then ends too early.
// The huge count has just three ids behind it and must fail like any other short stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadLayoutStreamTest,
    ::testing::Values(BadStreamCase{"Marker1336", {2, 3, 2, 0, 1, 110, 120, 130, 1336}},
                      BadStreamCase{"RepeatedId", {2, 3, 0, 0, 1, 110, 120, 130, 1337}},
                      BadStreamCase{"IdBeyondCount", {2, 3, 0, 1, 3, 110, 120, 130, 1337}},
                      BadStreamCase{"NegativeId", {2, 2, 0, -1, 110, 120, 1337}},
                      BadStreamCase{"ABillionColumns", {2, 1000000000, 0, 1, 2, 1337}},
                      BadStreamCase{"NegativeCount", {2, -1, 1337}},
                      BadStreamCase{"WidthsMissing", {2, 3, 2, 0, 1, 1337}},
                      BadStreamCase{"NoMarker", {2, 3, 2, 0, 1, 110, 120, 130}},
                      BadStreamCase{"Empty", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, ANewerStreamThrowsAndAnOlderOneGetsDefaultWidths) {
  // Equal to a good stream except for version 3, so the version alone causes the exception.
  // Callers of LoadLayout have to expect XQor as well as a failed HRESULT.
  IStream* newer = LayoutStream({3, 3, 2, 0, 1, 110, 120, 130, 1337});
  try {
    mgr->LoadLayout(0, newer);
    ADD_FAILURE() << "no exception";
  } catch (const XQor& e) {
    // Compared as unsigned because the code has its top bit set and would be negative as a signed
    // 32-bit value.
    EXPECT_EQ(static_cast<std::uint32_t>(e.Code()), 0xA0048205u);
  }
  newer->Release();
  EXPECT_TRUE(mgr->Layout().Empty());
  // Version 1 holds no widths: the marker follows the ids directly. Loading fills in the default
  // widths, which the saved stream makes visible.
  IStream* older = LayoutStream({1, 3, 2, 0, 1, 1337});
  EXPECT_EQ(mgr->LoadLayout(0, older), S_OK);
  older->Release();
  EXPECT_EQ(mgr->Layout().order, (Order{2, 0, 1}));
  IStream* saved = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &saved), S_OK);
  EXPECT_EQ(mgr->SaveLayout(0, saved), S_OK);
  const std::vector<BYTE> bytes = StreamBytes(saved);
  // Saving writes the version 2 form whatever was loaded: 4 header bytes and 9 fields of 4 bytes
  // are 40, where the older stream had 28.
  ASSERT_EQ(bytes.size(), 40u);
  std::int32_t widths[3];
  // The widths start at byte 24, after the header and five fields: version, count and three ids.
  std::memcpy(widths, bytes.data() + 4 + 5 * 4, sizeof widths);
  EXPECT_EQ(widths[0], 100);
  EXPECT_EQ(widths[1], 100);
  EXPECT_EQ(widths[2], 100);
  saved->Release();
  // A count of zero is a good, empty layout.
  IStream* empty = LayoutStream({2, 0, 1337});
  // The loaded 2, 0, 1 layout is still in place at this point, so the load has to replace it with
  // an empty one and not just return S_OK.
  EXPECT_EQ(mgr->LoadLayout(0, empty), S_OK);
  empty->Release();
  EXPECT_TRUE(mgr->Layout().Empty());
}

}  // namespace
}  // namespace tableview_test
