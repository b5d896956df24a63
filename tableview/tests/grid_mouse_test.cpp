// The title bar (cursor, resizing, moving, dragging along the titles), the row labels'
// auto-scroll, context menus, and pictures of a selection, the edit box, the drop-down list and
// a column being moved.
#include <gtest/gtest.h>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "tableview/tests/grid_test_support.h"

// A namespace of the file's own: its helpers stay out of the other test files compiled with it
// in one unity batch.
namespace tableview_test::grid_mouse_test {
namespace {

using Calls = std::vector<std::string>;
using TVF_Grid::GridRange;

GridRange Cells(int row, int column, int rows = 1, int columns = 1) {
  return {{row + 1, 1}, {row + 1 + rows, 1}, {column + 1, 1}, {column + 1 + columns, 1}};
}

size_t EventsOf(const RecordingObserver& o, DWORD id) {
  size_t n = 0;
  for (const auto& e : o.events) n += e.id == id;
  return n;
}

class GridMouseTest : public GridTest {
 protected:
  HWND Titles() const { return grid->TitleBar()->HWindow; }
  HWND Labels() const { return grid->RowLabels()->HWindow; }
  HWND Pane() const { return grid->Pane()->HWindow; }
};

TEST_F(GridMouseTest, TheCursorShowsAColumnEdgeOnlyWhenColumnsAreResizable) {
  auto& g = MakeGrid(8, 100);
  const HCURSOR sizeWE = ::LoadCursorW(nullptr, IDC_SIZEWE);
  const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  ui::MouseMove(Titles(), {50, 8});
  EXPECT_EQ(::GetCursor(), arrow);
  ui::MouseMove(Titles(), {100, 8});  // column 0's right edge, columns not resizable
  EXPECT_EQ(::GetCursor(), arrow);
  g.columnsResizable = true;
  for (int x : {97, 100, 103, 201}) {
    ui::MouseMove(Titles(), {x, 8});
    EXPECT_EQ(::GetCursor(), sizeWE) << x;
  }
  for (int x : {96, 104, 150}) {
    ui::MouseMove(Titles(), {x, 8});
    EXPECT_EQ(::GetCursor(), arrow) << x;
  }
}

TEST_F(GridMouseTest, DraggingAnEdgeResizesAndReportsTheWidthOnceAtRelease) {
  auto& g = MakeGrid(8, 100);
  g.columnsResizable = true;
  auto& p = *g.Pane();
  ui::MouseDown(Titles(), {201, 8});  // column 1's right edge
  EXPECT_TRUE(g.TitleBar()->Resizing());
  EXPECT_EQ(::GetCapture(), Titles());
  EXPECT_EQ(g.TitleBar()->LowerBound(), 10);  // the minimum widths of columns 0 and 1
  ui::MouseMove(Titles(), {240, 8});
  ui::MouseMove(Titles(), {170, 8});
  EXPECT_EQ(p.Column(1)->width, 69);
  EXPECT_EQ(p.Column(2)->x, 171);
  EXPECT_EQ(EventsOf(observer, TVF_Grid::kEventColumnWidthChanged), 0u);
  ui::MouseUp(Titles(), {170, 8});
  EXPECT_EQ(::GetCapture(), nullptr);
  ASSERT_EQ(EventsOf(observer, TVF_Grid::kEventColumnWidthChanged), 1u);
  EXPECT_EQ(observer.events.back().payload, (std::vector<std::int32_t>{2, 69}));
  // Far to the left: the edge stops at the lower bound; every column keeps its minimum and
  // the columns after it close up.
  ui::MouseDown(Titles(), {170, 8});
  ui::MouseMove(Titles(), {-50, 8});
  ui::MouseUp(Titles(), {-50, 8});
  EXPECT_EQ(p.Column(0)->width, 5);
  EXPECT_EQ(p.Column(1)->width, 5);
  EXPECT_EQ(p.Column(1)->x, p.Column(0)->Right() + 1);
  EXPECT_EQ(p.Column(2)->x, p.Column(1)->Right() + 1);
  EXPECT_EQ(observer.events.back().payload, (std::vector<std::int32_t>{2, 5}));
}

TEST_F(GridMouseTest, MovingAColumnDrawsItsHeaderAndDropsItOnAnother) {
  auto& g = MakeGrid(8, 100);
  g.columnsMovable = true;
  ui::MouseDown(Titles(), {150, 8});  // column 1, 51 pixels left of its right edge
  EXPECT_TRUE(g.TitleBar()->Moving());
  ui::MouseMove(Titles(), {260, 8});
  gdi::Surface s = sw::RenderWindow(g.HWindow);
  imagecheck::WritePicture(s, "grid_moving_header");
  // The moving header spans 211..311 of the title bar on the highlight colour, its right edge
  // in the shadow colour.
  EXPECT_EQ(s.ColorAt(41 + 214, 1 + 12), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(s.ColorAt(41 + 311, 1 + 5), ::GetSysColor(COLOR_BTNSHADOW));
  actions.calls.clear();
  ui::MouseUp(Titles(), {260, 8});  // over column 2
  EXPECT_FALSE(g.TitleBar()->Moving());
  ASSERT_EQ(EventsOf(observer, TVF_Grid::kEventColumnMoved), 1u);
  EXPECT_EQ(observer.events.back().payload, (std::vector<std::int32_t>{2, 3}));
  EXPECT_TRUE(actions.calls.empty());
  // Dropped on itself it is a click on its title.
  ui::MouseDown(Titles(), {150, 8});
  ui::MouseMove(Titles(), {160, 8});
  actions.calls.clear();
  ui::MouseUp(Titles(), {160, 8});
  EXPECT_EQ(EventsOf(observer, TVF_Grid::kEventColumnMoved), 1u);
  EXPECT_EQ(actions.calls, (Calls{"SelectionChanged 8 {2,1,101}", "CellClicked 9 200000000"}));
}

TEST_F(GridMouseTest, DraggingAlongTheTitlesExtendsTheColumnsAndScrolls) {
  auto& g = MakeGrid(8, 100);
  ui::MouseDown(Titles(), {50, 8});
  ui::MouseMove(Titles(), {250, 8});
  EXPECT_EQ(g.Selection()->range, Cells(0, 0, 100, 3));
  ui::MouseMove(Titles(), {330, 8});  // the partly visible column 3: one column on
  EXPECT_EQ(g.Selection()->range, Cells(0, 0, 100, 4));
  EXPECT_EQ(g.Pane()->firstColumn, 1);
  ui::MouseUp(Titles(), {330, 8});
}

TEST_F(GridMouseTest, HoldingTheButtonAboveTheRowsScrollsOneRowPerArming) {
  auto& g = MakeGrid(8, 100);
  auto& p = *g.Pane();
  g.ScrollToRow({10 + 1, 1});
  ui::MouseDown(Labels(), {20, 2 * 16 + 8});  // row 12
  EXPECT_EQ(g.Selection()->range, Cells(12, 0, 1, 8));
  ui::MouseMove(Labels(), {20, 0});  // the top of the first visible row (10)
  EXPECT_TRUE(g.RowLabels()->timerArmed);
  EXPECT_EQ(g.Selection()->range, Cells(10, 0, 3, 8));
  sw::clock::Advance(24);
  EXPECT_EQ(p.firstRow, 10);
  sw::clock::Advance(1);
  EXPECT_EQ(p.firstRow, 9);
  sw::clock::Advance(100);  // fired once: no further scrolling without a move
  EXPECT_EQ(p.firstRow, 9);
  ui::MouseMove(Labels(), {20, 0});
  sw::clock::Advance(25);
  EXPECT_EQ(p.firstRow, 8);
  EXPECT_EQ(g.Selection()->range, Cells(9, 0, 4, 8));
  // On the last visible row the labels scroll down.
  ui::MouseMove(Labels(), {20, 15 * 16 + 2});
  sw::clock::Advance(25);
  EXPECT_EQ(p.firstRow, 9);
  ui::MouseUp(Labels(), {20, 15 * 16 + 2});
  ui::MouseMove(Labels(), {20, 0});  // button up: nothing
  EXPECT_FALSE(g.RowLabels()->timerArmed);
}

TEST_F(GridMouseTest, APressBelowTheLastRowLabelClearsTheSelection) {
  auto& g = MakeGrid(2, 5);
  ui::Click(Labels(), {20, 2 * 16 + 8});
  actions.calls.clear();
  ui::Click(Labels(), {20, 8 * 16 + 8});
  EXPECT_EQ(actions.calls, (Calls{"SelectionChanged 8 {0,0,0}"}));
  EXPECT_FALSE(g.Selection()->range.IsValid());
}

TEST_F(GridMouseTest, ContextMenusComeFromTheListGenerator) {
  FakeLists lists;
  lists.items = {u"Insert Row", u"Delete Row..."};
  auto& g = MakeGrid(8, 100, 100, false, &lists);
  struct Case {
    const char* what;
    HWND window;
    POINT at;
    Calls calls;
  };
  const Case cases[] = {
      {"a cell", Pane(), {150, 2 * 16 + 8},
       {"SelectionChanged 9 {2,3,4}", "CellClicked 12 200000003", "CellCommand 8 2 200000003 1"}},
      {"a row label", Labels(), {20, 4 * 16 + 8},
       {"SelectionChanged 9 {1,5,6} {2,5,6} {3,5,6} {4,5,6} {5,5,6} {6,5,6} {7,5,6} {8,5,6}",
        "SelectionChanged 8 {1,5,6} {2,5,6} {3,5,6} {4,5,6} {5,5,6} {6,5,6} {7,5,6} {8,5,6}",
        "CellCommand 8 2 5 1"}},
      {"a title", Titles(), {250, 8},
       {"SelectionChanged 9 {3,1,101}", "SelectionChanged 8 {3,1,101}", "CellClicked 12 300000000",
        "CellCommand 8 2 300000000 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    actions.calls.clear();
    sw::test::AnswerPopupMenu(2);
    ui::RightClick(c.window, c.at);
    EXPECT_EQ(actions.calls, c.calls);
    ASSERT_FALSE(sw::test::PopupMenuLog().empty());
    const auto& menu = sw::test::PopupMenuLog().back();
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].id, 1u);
    EXPECT_EQ(menu.items[0].text, u"Insert Row");
    EXPECT_EQ(menu.items[1].id, 2u);
    EXPECT_EQ(menu.items[1].text, u"Delete Row...");
    EXPECT_EQ(menu.flags, static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON));
    EXPECT_EQ(menu.owner, g.HWindow);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    EXPECT_EQ(menu.x, cursor.x);
    EXPECT_EQ(menu.y, cursor.y);
  }
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  // Dismissed: nothing chosen. No items: no menu.
  const size_t shown = sw::test::PopupMenuLog().size();
  sw::test::AnswerPopupMenu(0);
  actions.calls.clear();
  ui::RightClick(Pane(), {150, 8});
  EXPECT_EQ(actions.calls.size(), 2u);
  EXPECT_EQ(sw::test::PopupMenuLog().size(), shown + 1);
  lists.items.clear();
  ui::RightClick(Pane(), {150, 8});
  EXPECT_EQ(sw::test::PopupMenuLog().size(), shown + 1);
}

TEST_F(GridMouseTest, WithoutAListGeneratorNoMenuIsShown) {
  MakeGrid(8, 100);
  ui::RightClick(Pane(), {150, 8});
  ui::RightClick(Labels(), {20, 8});
  ui::RightClick(Titles(), {150, 8});
  EXPECT_TRUE(sw::test::PopupMenuLog().empty());
}

TEST_F(GridMouseTest, PictureOfAColumnARowRangeAndACellRange) {
  gdi::Surface all(400, 3 * 300);
  const GridRange ranges[] = {Cells(0, 1, 20, 1), Cells(2, 0, 3, 8), Cells(4, 1, 3, 2)};
  int at = 0;
  for (const GridRange& range : ranges) {
    if (grid) {
      TearDown();
      SetUp();
    }
    auto& g = MakeGrid(8, 20, 70);
    g.Selection()->SetSelectionRange(range);
    gdi::Surface s = sw::RenderWindow(g.HWindow);
    ASSERT_EQ(s.width, 400);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) all.At(x, at * 300 + y) = s.At(x, y);
    ++at;
  }
  imagecheck::WritePicture(all, "grid_selection");
  // Column 1 selected: its cells and title; row 2-4 labels; cells (4..6, 1..2).
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(all.ColorAt(41 + 71 + 40, 17 + 8 * 16 + 1), highlight);
  EXPECT_EQ(all.ColorAt(41 + 71 + 3, 3), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(all.ColorAt(41 + 10, 17 + 8 * 16 + 1), RGB(255, 255, 255));
  EXPECT_EQ(all.ColorAt(3, 300 + 17 + 3 * 16 + 8), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(all.ColorAt(41 + 5 * 71 - 20, 300 + 17 + 3 * 16 + 1), highlight);
  EXPECT_EQ(all.ColorAt(41 + 142 + 40, 600 + 17 + 6 * 16 + 1), highlight);
  EXPECT_EQ(all.ColorAt(41 + 213 + 40, 600 + 17 + 6 * 16 + 1), RGB(255, 255, 255));
}

TEST_F(GridMouseTest, PicturesOfTheEditBoxAndTheOpenDropDownList) {
  auto& g = MakeGrid(8, 20, 70);
  g.editingAllowed = true;
  table.styles[TableView::MakeCell(4, 2)] = TableView::kCellClickEdits;
  ui::Click(Pane(), {71 + 30, 3 * 16 + 8});
  ASSERT_TRUE(g.Pane()->EditorActive());
  ui::Type(g.Pane()->Editor()->Window().HWindow, u"123.5");
  gdi::Surface edit = sw::RenderWindow(g.HWindow);
  imagecheck::WritePicture(edit, "grid_editor");
  // The edit box on the cell (pane x 71..141, y 48..63): window background inside, the cell's
  // neighbours as painted.
  EXPECT_EQ(edit.ColorAt(41 + 71 + 60, 17 + 48 + 7), ::GetSysColor(COLOR_WINDOW));
  ui::Key(VK_ESCAPE);

  std::vector<Qor::String> strings = {u"LV Pressure", u"LV Volume", u"Aortic Flow"};
  g.SetListStrings(strings);
  table.styles[TableView::MakeCell(3, 3)] = TableView::kCellList;
  table.texts[TableView::MakeCell(3, 3)] = std::u16string(1, u'1');
  ui::Click(Pane(), {142 + 30, 2 * 16 + 8});
  ASSERT_TRUE(g.Pane()->EditorActive());
  HWND combo = g.Pane()->Editor()->Window().HWindow;
  ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  gdi::Surface list = sw::RenderWindow(g.HWindow);
  imagecheck::WritePicture(list, "grid_combo");
  // The open list below the field: the selected item (1) on the highlight colour.
  EXPECT_EQ(list.ColorAt(41 + 142 + 2, 17 + 32 + 15 + 1 + 15 + 7),
            ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(list.ColorAt(41 + 142 + 2, 17 + 32 + 15 + 1 + 7), ::GetSysColor(COLOR_WINDOW));
}

}  // namespace
}  // namespace tableview_test::grid_mouse_test
