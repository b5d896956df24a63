// The scroll bars, and what clicks, drags and keys select and report.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

using Calls = std::vector<std::string>;
using TVF_Grid::GridPos;
using TVF_Grid::GridRange;

// The point of data cell (row, column) in the pane of a grid whose columns are 100 wide.
POINT CellPoint(const TVF_Grid::GridControl& g, int row, int column) {
  // Columns repeat every 101 pixels and rows every 16, and 50 and 8 aim at the middle of the cell.
  // Subtracting the pane's offsets turns grid positions into client ones, so in an unscrolled grid
  // cell (2, 1) gives {151, 40}.
  return {column * 101 + 50 - g.Pane()->hOffset, row * 16 + 8 - g.Pane()->vOffset};
}

// Tests count data rows and columns from 0, while the grid's indexes for them start at 1 and the
// ends are exclusive. Cells(2, 1) is therefore rows 3 up to 4 and columns 2 up to 3, which the
// reports print as {2,3,4}.
GridRange Cells(int row, int column, int rows = 1, int columns = 1) {
  return {{row + 1, 1}, {row + 1 + rows, 1}, {column + 1, 1}, {column + 1 + columns, 1}};
}

class GridSelectionTest : public GridTest {
 protected:
  // The click test also calls this between its cases, so keys must be released here or one case's
  // modifier would change the next. The right-hand keys are set one by one because SetModifiers is
  // not what pressed them.
  void TearDown() override {
    ui::SetModifiers(false, false);
    sw::SetKeyDown(VK_RSHIFT, false);
    sw::SetKeyDown(VK_RCONTROL, false);
    GridTest::TearDown();
  }
  void ClickCell(int row, int column) { ui::Click(grid->Pane()->HWindow, CellPoint(*grid, row, column)); }
  HWND Pane() const { return grid->Pane()->HWindow; }
  HWND Labels() const { return grid->RowLabels()->HWindow; }
  HWND Titles() const { return grid->TitleBar()->HWindow; }
  // Key tests that do not begin with a click call this first, so that the keys reach the pane.
  void Focus() { ::SetFocus(Pane()); }
};

// The steps are cumulative: each starts from the row the previous one left. A page holds 16 rows,
// so the last first row is 50000 - 16 = 49984. The bar's page codes move far less than the page
// keys do: from row 0 page down lands on 2, and page up then on 1.
TEST_F(GridSelectionTest, VerticalBarScrollsByRowsAndTheBottomShowsTheLastFullPage) {
  auto& g = MakeGrid(8, 50000);
  HWND bar = g.VScrollBar()->HWindow;
  struct Step {
    UINT code;
    // Matters only for SB_THUMBTRACK; the other steps leave it 0.
    int pos;
    int first;
  };
  const Step steps[] = {
      {SB_LINEDOWN, 0, 1}, {SB_LINEUP, 0, 0},        {SB_LINEUP, 0, 0},    {SB_PAGEDOWN, 0, 2},
      {SB_PAGEUP, 0, 1},   {SB_THUMBTRACK, 1234, 1234}, {SB_TOP, 0, 0},      {SB_BOTTOM, 0, 49984},
      {SB_PAGEDOWN, 0, 49984}, {SB_LINEUP, 0, 49983},
  };
  for (const Step& s : steps) {
    ui::Scroll(bar, SB_CTL, s.code, s.pos);
    EXPECT_EQ(g.Pane()->firstRow, s.first) << "code " << s.code;
    EXPECT_EQ(::GetScrollPos(bar, SB_CTL), s.first) << "code " << s.code;
  }
}

TEST_F(GridSelectionTest, HorizontalBarScrollsByColumnsUpToTheLastPage) {
  auto& g = MakeGrid(5, 100);  // 101 pixels a column in a 342-pixel pane: last page from column 2
  HWND bar = g.HScrollBar()->HWindow;
  auto& p = *g.Pane();
  struct Step {
    UINT code;
    int pos;
    int first;
  };
  const Step steps[] = {
      {SB_PAGERIGHT, 0, 1}, {SB_PAGELEFT, 0, 0},  {SB_LINELEFT, 0, 0},  {SB_LINERIGHT, 0, 1},
      {SB_LINERIGHT, 0, 2},
      {SB_LINERIGHT, 0, 2},  // position 202 + page 303 reaches the maximum 505
      {SB_LINELEFT, 0, 1},  {SB_LEFT, 0, 0},      {SB_RIGHT, 0, 2},     {SB_THUMBTRACK, 120, 1},
  };
  // This bar's position is in pixels, unlike the vertical one that counts rows, so the loop
  // compares columns only. The thumb position 120 falls inside column 1, which starts at pixel
  // 101.
  for (const Step& s : steps) {
    ui::Scroll(bar, SB_CTL, s.code, s.pos);
    EXPECT_EQ(p.firstColumn, s.first) << "code " << s.code;
  }
  EXPECT_EQ(::GetScrollPos(bar, SB_CTL), 101);  // released, the thumb snaps to column 1
}

// The number after each call name is the grid's id 8 plus low bits. On SelectionChanged, 1 is the
// pending bit: the press sends 9, and the release then sends either CellClicked, if one cell is
// selected, or the same range again with 8. Each record is {column, first row, end row}, one per
// selected column, and cells print as hex with the column above the low 32 bits, so 200000003 is
// column 2, row 3.
TEST_F(GridSelectionTest, ClicksDragsAndTheirReports) {
  struct Case {
    const char* what;
    int rows;
    bool rowMode;
    std::function<void()> act;
    Calls calls;
  };
  // The lambdas capture the fixture, not a grid, because each case gets a new grid after this
  // table is built. A title click reports row 0 of its column. With a single data row the selected
  // column is also a single cell, so the ordinary release report comes on top of the title's own,
  // which makes two equal CellClicked calls.
  const std::vector<Case> cases = {
      {"a click selects one cell", 100, false, [this] { ClickCell(2, 1); },
       {"SelectionChanged 9 {2,3,4}", "CellClicked 9 200000003"}},
      {"a control-click makes the bounding box and never shrinks it", 100, false,
       [this] {
         // The box around (2, 1) and (4, 2) covers columns 2-3 and rows 3 up to 6, hence two
         // records. The third click lies within it and adds one more report of the same two
         // records.
         ClickCell(2, 1);
         ui::SetModifiers(false, true);
         ClickCell(4, 2);
         ClickCell(3, 1);  // inside: nothing changes
         ui::SetModifiers(false, false);
       },
       {"SelectionChanged 9 {2,3,4}", "CellClicked 9 200000003",
        "SelectionChanged 9 {2,3,6} {3,3,6}", "SelectionChanged 8 {2,3,6} {3,3,6}",
        "SelectionChanged 9 {2,3,6} {3,3,6}"}},
      {"a shift-click before any click selects just the cell", 100, false,
       [this] {
         ui::SetModifiers(true, false);
         ClickCell(4, 2);
         ui::SetModifiers(false, false);
       },
       {"SelectionChanged 9 {3,5,6}", "CellClicked 9 300000005"}},
      {"a shift-click then extends from the anchor", 100, false,
       [this] {
         // The first click sets the anchor at row 2, column 1 in grid indexes; the second
         // stretches the range to row 3, column 2. Several cells are now selected, so the release
         // sends the range with 8 and no CellClicked.
         ClickCell(1, 0);
         ui::SetModifiers(true, false);
         ClickCell(2, 1);
         ui::SetModifiers(false, false);
       },
       {"SelectionChanged 9 {1,2,3}", "CellClicked 9 100000002",
        "SelectionChanged 9 {1,2,4} {2,2,4}", "SelectionChanged 8 {1,2,4} {2,2,4}"}},
      {"a shift-click on a row label before any click selects just that row", 5, false,
       [this] {
         ui::SetModifiers(true, false);
         // The label strip is 40 pixels wide, so x = 20 is its middle, and y = 56 lies in data row
         // 3. The two columns of this grid give two records, both with rows 4 up to 5.
         ui::Click(Labels(), {20, 3 * 16 + 8});
         ui::SetModifiers(false, false);
       },
       {"SelectionChanged 9 {1,4,5} {2,4,5}", "SelectionChanged 8 {1,4,5} {2,4,5}"}},
      {"a row-label click selects the whole row", 5, false,
       [this] { ui::Click(Labels(), {20, 1 * 16 + 8}); },
       {"SelectionChanged 9 {1,2,3} {2,2,3}", "SelectionChanged 8 {1,2,3} {2,2,3}"}},
      {"a title click selects the whole column and reports the title", 5, false,
       [this] { ui::Click(Titles(), {150, 8}); },
       {"SelectionChanged 9 {2,1,6}", "SelectionChanged 8 {2,1,6}", "CellClicked 9 200000000"}},
      {"a title click with one data row reports the title click twice", 1, false,
       [this] { ui::Click(Titles(), {150, 8}); },
       {"SelectionChanged 9 {2,1,2}", "CellClicked 9 200000000", "CellClicked 9 200000000"}},
      {"dragging from row 5 down to 8 and straight back to 3 leaves rows 3-8", 100, false,
       [this] {
         // The second move jumps from row 8 to row 3 without landing on the anchor row 5. The
         // range keeps its lower end of 10 and only its start moves, from 6 to 4. The release
         // repeats the last range.
         ui::MouseDown(Pane(), CellPoint(*grid, 5, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 8, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 3, 1));
         ui::MouseUp(Pane(), CellPoint(*grid, 3, 1));
       },
       {"SelectionChanged 9 {2,6,7}", "SelectionChanged 8 {2,6,10}", "SelectionChanged 8 {2,4,10}",
        "SelectionChanged 8 {2,4,10}"}},
      {"passing exactly over row 5 first leaves rows 3-5", 100, false,
       [this] {
         // Landing on the anchor row first brings the range back to {2,6,7}, so the next move up
         // ends at 7 and not at 10 as in the case above.
         ui::MouseDown(Pane(), CellPoint(*grid, 5, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 8, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 5, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 3, 1));
         ui::MouseUp(Pane(), CellPoint(*grid, 3, 1));
       },
       {"SelectionChanged 9 {2,6,7}", "SelectionChanged 8 {2,6,10}", "SelectionChanged 8 {2,6,7}",
        "SelectionChanged 8 {2,4,7}", "SelectionChanged 8 {2,4,7}"}},
      {"in row mode a title click changes nothing (the click is still reported)", 5, true,
       [this] { ui::Click(Titles(), {150, 8}); }, {"CellClicked 9 200000000"}},
      {"in row mode a cell click selects its row", 5, true,
       [this] { ClickCell(2, 1); },
       {"SelectionChanged 9 {1,3,4} {2,3,4}", "SelectionChanged 8 {1,3,4} {2,3,4}"}},
      {"a cleared selection is one empty record without the pending bit", 5, false,
       [this] {
         ClickCell(2, 1);
         // Five rows of 16 pixels end at y = 80, so y = 104 hits no cell.
         ui::Click(Pane(), {150, 6 * 16 + 8});  // below the last row
       },
       {"SelectionChanged 9 {2,3,4}", "CellClicked 9 200000003", "SelectionChanged 8 {0,0,0}"}},
      {"a right click reports code 4", 100, false,
       [this] { ui::RightClick(Pane(), CellPoint(*grid, 2, 1)); },
       {"SelectionChanged 9 {2,3,4}", "CellClicked 12 200000003"}},
      {"a double click reports code 2", 100, false,
       [this] { ui::DoubleClick(Pane(), CellPoint(*grid, 2, 1)); },
       {"SelectionChanged 9 {2,3,4}", "CellClicked 9 200000003", "CellClicked 10 200000003",
        "CellClicked 9 200000003"}},
      {"the right-hand Shift and Control keys do not modify clicks", 100, false,
       [this] {
         // Were the right Shift honoured, the second click would extend to {1,2,4} {2,2,4}, as in
         // the shift-click case above. Instead both later clicks select a single cell and report
         // it as clicked.
         ClickCell(1, 0);
         sw::SetKeyDown(VK_RSHIFT, true);
         ClickCell(2, 1);
         sw::SetKeyDown(VK_RSHIFT, false);
         sw::SetKeyDown(VK_RCONTROL, true);
         ClickCell(3, 2);
         sw::SetKeyDown(VK_RCONTROL, false);
       },
       {"SelectionChanged 9 {1,2,3}", "CellClicked 9 100000002", "SelectionChanged 9 {2,3,4}",
        "CellClicked 9 200000003", "SelectionChanged 9 {3,4,5}", "CellClicked 9 300000004"}},
      {"with the right-hand Control key held a drag still extends", 100, false,
       [this] {
         sw::SetKeyDown(VK_RCONTROL, true);
         ui::MouseDown(Pane(), CellPoint(*grid, 5, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 6, 1));
         ui::MouseUp(Pane(), CellPoint(*grid, 6, 1));
         sw::SetKeyDown(VK_RCONTROL, false);
       },
       {"SelectionChanged 9 {2,6,7}", "SelectionChanged 8 {2,6,8}", "SelectionChanged 8 {2,6,8}"}},
      {"with the left Control key held a drag does not extend", 100, false,
       [this] {
         // The move to row 6 is ignored, so one cell is still selected at the release and it
         // counts as a plain click.
         ui::SetModifiers(false, true);
         ui::MouseDown(Pane(), CellPoint(*grid, 5, 1));
         ui::MouseMove(Pane(), CellPoint(*grid, 6, 1));
         ui::MouseUp(Pane(), CellPoint(*grid, 6, 1));
         ui::SetModifiers(false, false);
       },
       {"SelectionChanged 9 {2,6,7}", "CellClicked 9 200000007"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case finds no grid yet. Later ones must tear down the old windows before MakeGrid
    // overwrites the fixture's handles to them.
    if (grid) {
      TearDown();
      SetUp();
      grid = nullptr;
    }
    // The small grids have two columns, which keeps the expected lists for whole rows down to two
    // records.
    MakeGrid(c.rows == 100 ? 8 : 2, c.rows, 100, false, nullptr, c.rowMode);
    // The recorder outlives each grid, so the calls of the previous case would otherwise be
    // compared too.
    actions.calls.clear();
    c.act();
    EXPECT_EQ(actions.calls, c.calls);
  }
}

// The drag must extend from row 5 to row 7 just as it does with unswapped buttons. A result of
// Cells(5, 1) would mean that the moves were not taken as made with the primary button down.
TEST_F(GridSelectionTest, WithSwappedButtonsTheRightButtonIsThePrimaryOneForDrags) {
  auto& g = MakeGrid(8, 100);
  sw::SetSystemMetric(SM_SWAPBUTTON, 1);
  ui::MouseDown(Pane(), CellPoint(g, 5, 1));  // the logical left button: physically the right
  ui::MouseMove(Pane(), CellPoint(g, 7, 1));
  ui::MouseUp(Pane(), CellPoint(g, 7, 1));
  EXPECT_EQ(g.Selection()->range, Cells(5, 1, 3));
}

// The first number marks the place in the series: 10 for the first cell, 8 for those between, 12
// for the last, and 1 for a cell on its own. Cells go across the columns before the next row, so
// column 3 of row 3 comes before column 2 of row 4.
TEST_F(GridSelectionTest, DeleteClearsEverySelectedCellRowByRow) {
  auto& g = MakeGrid(8, 100);
  g.Selection()->SetSelectionRange(Cells(2, 1, 2, 2));
  Focus();
  // Cleared only after the range is set, so that just the calls made by the key are compared.
  actions.calls.clear();
  ui::Key(VK_DELETE);
  EXPECT_EQ(actions.calls, (Calls{"CellCommand 10 1 200000003 0", "CellCommand 8 1 300000003 0",
                                  "CellCommand 8 1 200000004 0", "CellCommand 12 1 300000004 0"}));
  g.Selection()->SetSelectionRange(Cells(0, 0));
  actions.calls.clear();
  ui::Key(VK_BACK);
  EXPECT_EQ(actions.calls, (Calls{"CellCommand 1 1 100000001 0"}));
}

// Each Shift step adds one row or column on the side of the key and none shrinks the box: Left
// turns columns 3-4 into 2-4. Shift+Tab grows to the right like Tab alone, not backwards. The
// anchor stays at (6, 3) throughout, which the last step proves: a plain Down gives (7, 3),
// counted from the anchor and not from the box's bottom row 7.
TEST_F(GridSelectionTest, ArrowsTabAndEnterMoveOrExtendFromTheAnchor) {
  auto& g = MakeGrid(8, 100);
  struct Step {
    int key;
    bool shift;
    GridRange after;
  };
  // From cell (5, 2): moves, extensions, and the anchor staying where it was.
  const Step steps[] = {
      {VK_TAB, false, Cells(5, 3)},       {VK_RIGHT, false, Cells(5, 4)},
      {VK_LEFT, false, Cells(5, 3)},      {VK_RETURN, false, Cells(6, 3)},
      {VK_DOWN, false, Cells(7, 3)},      {VK_UP, false, Cells(6, 3)},
      {VK_RIGHT, true, Cells(6, 3, 1, 2)}, {VK_DOWN, true, Cells(6, 3, 2, 2)},
      {VK_LEFT, true, Cells(6, 2, 2, 3)},  {VK_UP, true, Cells(5, 2, 3, 3)},
      {VK_TAB, true, Cells(5, 2, 3, 4)},   {VK_DOWN, false, Cells(7, 3)},
  };
  g.Selection()->SetSelectionRange(Cells(5, 2));
  Focus();
  for (const Step& s : steps) {
    if (s.shift) ui::SetModifiers(true, false);
    ui::Key(s.key);
    ui::SetModifiers(false, false);
    EXPECT_EQ(g.Selection()->range, s.after) << "key " << s.key << " shift " << s.shift;
  }
  // The right-hand Shift works for the keys too.
  sw::SetKeyDown(VK_RSHIFT, true);
  ui::Key(VK_DOWN);
  sw::SetKeyDown(VK_RSHIFT, false);
  EXPECT_EQ(g.Selection()->range, Cells(7, 3, 2));

  // Moving right into a column out of sight scrolls it into view; down past the page too.
  g.ScrollToColumn({0 + 1, 1});
  g.Selection()->SetSelectionRange(Cells(15, 3));
  ui::Key(VK_RIGHT);
  EXPECT_EQ(g.Selection()->range, Cells(15, 4));
  EXPECT_TRUE(g.IsColumnVisible({4 + 1, 1}));
  // Sideways, the column moved to becomes the leftmost one. Downwards the pane scrolls just far
  // enough: with 16 rows to a page, showing row 16 puts row 1 on top.
  EXPECT_EQ(g.Pane()->firstColumn, 4);
  ui::Key(VK_DOWN);
  EXPECT_EQ(g.Selection()->range, Cells(16, 4));
  EXPECT_EQ(g.Pane()->firstRow, 1);  // row 16 is the bottom line
  // Clamped at the last column and the first row.
  g.Selection()->SetSelectionRange(Cells(0, 7));
  ui::Key(VK_RIGHT);
  ui::Key(VK_UP);
  EXPECT_EQ(g.Selection()->range, Cells(0, 7));
  EXPECT_EQ(g.Pane()->firstRow, 0);
}

TEST_F(GridSelectionTest, TabMovesDownOnACellThatAsksForIt) {
  auto& g = MakeGrid(8, 100);
  // MakeCell takes the row and then the column in grid indexes, so this is data cell (2, 1), the
  // one Tab leaves. The style of the cell being left decides the direction.
  table.styles[TableView::MakeCell(3, 2)] = TableView::kCellTabMovesDown;
  g.Selection()->SetSelectionRange(Cells(2, 1));
  Focus();
  ui::Key(VK_TAB);
  EXPECT_EQ(g.Selection()->range, Cells(3, 1));
}

TEST_F(GridSelectionTest, PagesHomeEndAndEscape) {
  auto& g = MakeGrid(8, 100);
  auto& p = *g.Pane();
  Focus();
  // Starting at row 5, less than a page from the top, makes page up stop at 0 instead of going
  // negative.
  g.ScrollToRow({5 + 1, 1});
  ui::Key(VK_PRIOR);  // on the first page: the first data row
  EXPECT_EQ(p.firstRow, 0);
  ui::Key(VK_NEXT);
  EXPECT_EQ(p.firstRow, 16);
  ui::Key(VK_NEXT);
  EXPECT_EQ(p.firstRow, 32);
  ui::Key(VK_PRIOR);
  EXPECT_EQ(p.firstRow, 16);
  ui::Key(VK_END);
  EXPECT_EQ(p.firstRow, 84);  // the last full page
  ui::Key(VK_HOME);
  EXPECT_EQ(p.firstRow, 0);
  // With Shift the selection is extended to the row scrolled to.
  g.Selection()->SetSelectionRange(Cells(3, 2));
  ui::SetModifiers(true, false);
  ui::Key(VK_NEXT);
  // Page down scrolls to row 16, so the range is rows 3-16, 14 in all. End reaches the last row,
  // 99, giving 97 rows, though the pane's first row stops at 84. Home then adds rows 0-2 without
  // giving up the others, which makes 100.
  EXPECT_EQ(g.Selection()->range, Cells(3, 2, 14));
  ui::Key(VK_END);
  EXPECT_EQ(g.Selection()->range, Cells(3, 2, 97));
  ui::Key(VK_HOME);
  EXPECT_EQ(g.Selection()->range, Cells(0, 2, 100));
  ui::SetModifiers(false, false);
  actions.calls.clear();
  ui::Key(VK_ESCAPE);
  EXPECT_EQ(actions.calls, (Calls{"SelectionChanged 8 {0,0,0}"}));
  EXPECT_FALSE(g.Selection()->range.IsValid());
}

// A moving key has no button release to wait for, so its report must carry 8 even when an earlier
// click has left the pending state set.
TEST_F(GridSelectionTest, KeySelectionsGoOutWithoutThePendingBit) {
  auto& g = MakeGrid(8, 100);
  ClickCell(2, 1);
  ClickCell(2, 1);  // the same cell again: nothing to report, a click still pending
  actions.calls.clear();
  ui::Key(VK_DOWN);
  EXPECT_EQ(actions.calls, (Calls{"SelectionChanged 8 {2,4,5}"}));
  // Data row 3 has index 4: the plain Down moved the anchor along with the selection.
  EXPECT_EQ(g.Selection()->anchor.row.index, 4);
}

TEST_F(GridSelectionTest, WithoutColumnsOrRowsTheMovingKeysDoNothing) {
  auto& g = MakeGrid(0, 10);
  actions.calls.clear();
  // KeyDown is called directly because its result is under test: a moving key counts as handled
  // even when there is nowhere to move.
  for (int key : {VK_LEFT, VK_RIGHT}) EXPECT_TRUE(g.KeyDown(static_cast<uint>(key), 1, 0));
  // This replaces the frame that holds the first grid, so g must not be used from here on.
  auto& h = MakeGrid(3, 0);
  for (int key : {VK_TAB, VK_RETURN, VK_ESCAPE, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN})
    EXPECT_TRUE(h.KeyDown(static_cast<uint>(key), 1, 0)) << key;
  EXPECT_FALSE(h.KeyDown('A', 1, 0));  // any other key is not handled
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_EQ(h.Pane()->firstColumn, 0);
}

// A row selection spans all 8 columns, so Left and Right have no cell to move to and scroll the
// pane by a column instead, leaving the range as it was.
TEST_F(GridSelectionTest, InRowModeLeftAndRightScrollAndDownMovesTheRow) {
  auto& g = MakeGrid(8, 100, 100, false, nullptr, true);
  ClickCell(2, 1);
  EXPECT_EQ(g.Selection()->range, Cells(2, 0, 1, 8));
  ui::Key(VK_RIGHT);
  EXPECT_EQ(g.Pane()->firstColumn, 1);
  EXPECT_EQ(g.Selection()->range, Cells(2, 0, 1, 8));
  ui::Key(VK_LEFT);
  EXPECT_EQ(g.Pane()->firstColumn, 0);
  ui::Key(VK_DOWN);
  EXPECT_EQ(g.Selection()->range, Cells(3, 0, 1, 8));
  // A programmatic range covers all columns in row mode.
  g.Selection()->SetSelectionRange(Cells(5, 2));
  EXPECT_EQ(g.Selection()->range, Cells(5, 0, 1, 8));
}

}  // namespace
}  // namespace tableview_test
