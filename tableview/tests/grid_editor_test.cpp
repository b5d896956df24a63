// In-place editing: the edit box and the drop-down list, how an edit ends and is reported, where
// the editor sits while the grid scrolls and columns are resized.
#include <gtest/gtest.h>

#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "tableview/tests/grid_test_support.h"

// A namespace of the file's own: its helpers stay out of the other test files compiled with it
// in one unity batch.
namespace tableview_test::grid_editor_test {
namespace {

using Calls = std::vector<std::string>;
using TVF_Grid::GridRange;

POINT CellPoint(const TVF_Grid::GridControl& g, int row, int column) {
  return {column * 101 + 50 - g.Pane()->hOffset, row * 16 + 8 - g.Pane()->vOffset};
}

GridRange Cells(int row, int column) {
  return {{row + 1, 1}, {row + 2, 1}, {column + 1, 1}, {column + 2, 1}};
}

CellCoordinate At(int row, int column) {
  return TableView::MakeCell(static_cast<std::uint32_t>(row + 1),
                             static_cast<std::uint32_t>(column + 1));
}

RECT RectInPane(HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  POINT tl{r.left, r.top};
  ::ScreenToClient(::GetParent(child), &tl);
  return {tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
}

std::u16string Text(HWND hwnd) {
  char16_t buffer[600] = {};
  ::GetWindowTextW(hwnd, buffer, 600);
  return buffer;
}

class GridEditorTest : public GridTest {
 protected:
  TVF_Grid::EventGridControl& Editable(int rows = 100) {
    auto& g = MakeGrid(8, rows);
    g.editingAllowed = true;
    for (int r = 0; r < rows && r < 40; ++r)
      for (int c = 0; c < 8; ++c) table.styles[At(r, c)] = TableView::kCellClickEdits;
    return g;
  }
  HWND Editor() const {
    return grid->Pane()->EditorActive() ? grid->Pane()->Editor()->Window().HWindow : nullptr;
  }
  void ClickCell(int row, int column) {
    ui::Click(grid->Pane()->HWindow, CellPoint(*grid, row, column));
  }
  // Selects a cell without the mouse, the pane focused.
  void SelectCell(int row, int column) {
    grid->Selection()->SetSelectionRange(Cells(row, column));
    ::SetFocus(grid->Pane()->HWindow);
    actions.calls.clear();
  }
};

TEST_F(GridEditorTest, TypingALetterOpensTheEditWithThatLetterInLowerCase) {
  auto& g = Editable();
  SelectCell(2, 1);
  ui::Key('B');
  HWND edit = Editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(::GetDlgCtrlID(edit), 100);
  EXPECT_EQ(::GetFocus(), edit);
  EXPECT_EQ(Text(edit), u"b");
  DWORD start = 9, end = 9;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(RectInPane(edit).left, 101);
  EXPECT_EQ(RectInPane(edit).top, 32);
  EXPECT_EQ(g.Pane()->EditRow(), 2);
  EXPECT_EQ(g.Pane()->EditColumn(), 1);
}

TEST_F(GridEditorTest, ShiftControlAndAltAloneDoNotOpenTheEditor) {
  auto& g = Editable();
  SelectCell(2, 1);
  for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    EXPECT_FALSE(g.KeyDown(static_cast<uint>(key), 1, 0));
    EXPECT_FALSE(g.Pane()->EditorActive()) << key;
  }
  ui::KeyDown(VK_SHIFT);
  ui::Key(VK_DOWN);  // Shift+Down still extends
  ui::KeyUp(VK_SHIFT);
  EXPECT_FALSE(g.Pane()->EditorActive());
  EXPECT_EQ(g.Selection()->range.rowEnd.index, 5);
}

TEST_F(GridEditorTest, FirstKeyCharacters) {
  struct Key {
    uint key;
    char16_t c;
  };
  const Key keys[] = {{'0', u'0'},        {'9', u'9'},           {' ', u' '},
                      {'A', u'a'},        {'Z', u'z'},           {VK_NUMPAD0, u'0'},
                      {VK_NUMPAD0 + 7, u'7'}, {VK_NUMPAD9, u'9'},  {VK_SUBTRACT, u'-'},
                      {VK_OEM_MINUS, u'-'}, {VK_DECIMAL, u'.'},    {VK_OEM_PERIOD, u'.'},
                      {VK_OEM_COMMA, u','}, {VK_F1, 0},            {VK_ADD, 0}};
  for (const Key& k : keys) EXPECT_EQ(TVF_Grid::FirstKeyCharacter(k.key), k.c) << k.key;
  // Through the grid: a keypad digit, and a key without character opening the plain text.
  Editable();
  SelectCell(2, 1);
  ui::Key(VK_NUMPAD0 + 7);
  EXPECT_EQ(Text(Editor()), u"7");
  ui::Key(VK_ESCAPE);
  SelectCell(3, 1);
  ui::Key(VK_F1);
  EXPECT_EQ(Text(Editor()), u"4.2");
}

TEST_F(GridEditorTest, WithFirstKeyByReplacementTheCharacterGoesInAsAReplacedSelection) {
  auto& g = Editable();
  g.firstKeyReplaces = true;
  SelectCell(2, 1);
  sw::StartTrace();
  ui::Key(VK_OEM_COMMA);
  HWND edit = Editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(sw::TraceFor(edit, {EM_REPLACESEL}).size(), 1u);
  sw::StopTrace();
  EXPECT_EQ(Text(edit), u",");
}

TEST_F(GridEditorTest, HowAnEditEnds) {
  struct Case {
    const char* what;
    std::function<void()> end;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"Enter commits", [] { ui::Key(VK_RETURN); },
       {"CellEdited 8 200000003 '42'"}},
      {"Tab commits", [] { ui::Key(VK_TAB); }, {"CellEdited 8 200000003 '42'"}},
      {"Esc reports the old text", [] { ui::Key(VK_ESCAPE); },
       {"CellEdited 8 200000003 '3.2'"}},
      {"losing the focus commits",
       [this] { ::SetFocus(grid->Pane()->HWindow); },
       {"CellEdited 8 200000003 '42'"}},
      {"a click on another cell commits before the new selection",
       [this] {
         table.styles[At(5, 2)] = 0;
         ClickCell(5, 2);
       },
       {"CellEdited 8 200000003 '42'", "SelectionChanged 9 {3,6,7}", "CellClicked 9 300000006"}},
      {"a programmatic selection commits first",
       [this] { grid->Selection()->SetSelectionRange(Cells(7, 1)); },
       {"CellEdited 8 200000003 '42'", "SelectionChanged 8 {2,8,9}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (grid) {
      TearDown();
      SetUp();
      grid = nullptr;
    }
    Editable();
    ClickCell(2, 1);
    HWND edit = Editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Text(edit), u"3.2");
    ui::Type(edit, u"42");
    ui::Char(9);  // a Tab character is swallowed
    EXPECT_EQ(Text(edit), u"42");
    actions.calls.clear();
    c.end();
    EXPECT_EQ(actions.calls, c.calls);
    EXPECT_FALSE(grid->Pane()->EditorActive());
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_EQ(::GetFocus(), grid->Pane()->HWindow);
  }
}

TEST_F(GridEditorTest, ADoubleClickInTheEditorCommitsAndReopensOnTheSameCell) {
  auto& g = Editable();
  ClickCell(2, 1);
  ui::Type(Editor(), u"12");
  actions.calls.clear();
  ui::DoubleClick(Editor(), {10, 5});
  EXPECT_EQ(actions.calls, (Calls{"CellEdited 8 200000003 '12'"}));
  ASSERT_TRUE(g.Pane()->EditorActive());
  EXPECT_EQ(g.Pane()->EditRow(), 2);
  EXPECT_EQ(g.Pane()->EditColumn(), 1);
  EXPECT_EQ(Text(Editor()), u"3.2");  // the table's text again
  EXPECT_EQ(::GetFocus(), Editor());
}

TEST_F(GridEditorTest, ADoubleClickOpensACellThatAsksForIt) {
  auto& g = Editable();
  table.styles[At(4, 2)] = TableView::kCellDoubleClickEdits;
  ui::DoubleClick(g.Pane()->HWindow, CellPoint(g, 4, 2));
  ASSERT_TRUE(g.Pane()->EditorActive());
  EXPECT_EQ(g.Pane()->EditRow(), 4);
  g.editingAllowed = false;
  ui::Key(VK_ESCAPE);
  ui::DoubleClick(g.Pane()->HWindow, CellPoint(g, 4, 2));
  EXPECT_FALSE(g.Pane()->EditorActive());
}

TEST_F(GridEditorTest, APlaceholderCellOpensEmptyAndOnlyEditableCellsOpen) {
  auto& g = MakeGrid(8, 100);
  table.styles[At(1, 1)] = TableView::kCellClickEdits | TableView::kCellPlaceholder;
  table.styles[At(2, 1)] = TableView::kCellOrdinary | TableView::kCellPlaceholder;
  ClickCell(1, 1);  // editing not allowed: no text editor
  EXPECT_FALSE(g.Pane()->EditorActive());
  ClickCell(2, 1);
  EXPECT_FALSE(g.Pane()->EditorActive());
  g.editingAllowed = true;
  ClickCell(2, 1);  // no edit bit
  EXPECT_FALSE(g.Pane()->EditorActive());
  ClickCell(1, 1);
  ASSERT_TRUE(g.Pane()->EditorActive());
  EXPECT_EQ(Text(Editor()), u"");
}

TEST_F(GridEditorTest, ListCellsOpenADropDownOfTheTitlesInChannelOrder) {
  auto& g = MakeGrid(8, 100);  // editing not allowed: list cells open all the same
  const std::vector<std::u16string> titles = {u"Pressure", u"Volume", u"Conductance", u"Flow"};
  std::vector<Qor::String> strings;
  for (const auto& t : titles) strings.push_back(Qor::String::StringFromStdWString(t));
  g.SetListStrings(strings);
  table.styles[At(2, 1)] = TableView::kCellList;
  table.texts[At(2, 1)] = u"2";
  table.styles[At(3, 1)] = TableView::kCellList;
  table.texts[At(3, 1)] = u"abc";
  sw::StartTrace();
  ClickCell(2, 1);
  HWND combo = Editor();
  ASSERT_NE(combo, nullptr);
  auto limits = sw::TraceFor(combo, {CB_LIMITTEXT});
  sw::StopTrace();
  EXPECT_EQ(limits.size(), 1u);
  EXPECT_EQ(::GetDlgCtrlID(combo), 100);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(combo, GWL_STYLE));
  EXPECT_EQ(style & 0x3u, static_cast<DWORD>(CBS_DROPDOWNLIST));
  EXPECT_EQ(::GetWindowLongPtrW(combo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  for (int i = 0; i < 4; ++i) {
    char16_t item[64] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::u16string(item), titles[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);  // text "2"
  EXPECT_EQ(::SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 15 - 4);
  EXPECT_EQ(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 15);
  // Made five rows tall, field and open list together: closed it is its field (the cell's
  // height), open it reaches down over the list.
  RECT r = RectInPane(combo);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.bottom - r.top, 15);
  ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  r = RectInPane(combo);
  EXPECT_EQ(r.bottom - r.top, 5 * 15);
  ::SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(::GetFocus(), combo);
  // Choosing item 1 and Enter reports it by its index.
  ui::Select(combo, 1);
  actions.calls.clear();
  ui::Key(VK_RETURN);
  EXPECT_EQ(actions.calls, (Calls{"CellEdited 8 200000003 '1'"}));
  // Text that is no number starts on the first item.
  ClickCell(3, 1);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(::SendMessageW(Editor(), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(GridEditorTest, TheEditedRowIsNeverTheBottomLineAndCellsOffScreenDoNotOpen) {
  auto& g = Editable();
  auto& p = *g.Pane();
  ClickCell(15, 1);  // the last whole row on the page
  ASSERT_TRUE(p.EditorActive());
  EXPECT_EQ(p.firstRow, 1);
  EXPECT_EQ(RectInPane(Editor()).top, 14 * 16);
  ui::Key(VK_ESCAPE);
  EXPECT_FALSE(p.BeginEdit(0, 1, 0));   // above the first visible row
  EXPECT_FALSE(p.BeginEdit(20, 1, 0));  // below the page
  EXPECT_FALSE(p.BeginEdit(3, 7, 0));   // right of the pane
  EXPECT_FALSE(p.EditorActive());
}

TEST_F(GridEditorTest, TheEditorFollowsScrollingAndColumnResizing) {
  auto& g = Editable();
  g.columnsResizable = true;
  auto& p = *g.Pane();
  ClickCell(4, 1);
  HWND edit = Editor();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(RectInPane(edit).top, 64);
  g.ScrollRowsBy(2);
  EXPECT_EQ(RectInPane(edit).top, 32);
  g.ScrollRowsBy(-2);
  EXPECT_EQ(RectInPane(edit).top, 64);
  // Column 0 narrowed to 60: the edited column 1 starts at 61. (A drag in the title bar takes
  // the focus to the pane, which commits the edit first.)
  g.SetColumnWidth({0 + 1, 1}, 60);
  EXPECT_EQ(p.Column(1)->x, 61);
  EXPECT_EQ(RectInPane(edit).left, 61);
  EXPECT_EQ(RectInPane(edit).right, 161);
  EXPECT_TRUE(::IsWindow(edit));
  // A jump by more than a page moves it away with its row.
  g.ScrollToRow({60, 1});
  EXPECT_LT(RectInPane(edit).top, 0);
}

TEST_F(GridEditorTest, OpeningACellInAPartlyVisibleColumnKeepsItInSight) {
  auto& g = MakeGrid(10, 100);
  g.editingAllowed = true;
  table.styles[At(2, 3)] = TableView::kCellClickEdits;
  ui::Click(g.Pane()->HWindow, {320, 2 * 16 + 8});  // column 3 is cut by the pane's right edge
  ASSERT_TRUE(g.Pane()->EditorActive());
  EXPECT_EQ(g.Pane()->firstColumn, 3);
  EXPECT_EQ(RectInPane(Editor()).left, 0);
}

TEST_F(GridEditorTest, ASelectionSetWhileTypingReportsTheEditFirst) {
  auto& g = Editable();
  ClickCell(2, 1);
  ui::Type(Editor(), u"12");
  actions.calls.clear();
  g.Selection()->SetSelectionRange(Cells(6, 0));
  EXPECT_EQ(actions.calls, (Calls{"CellEdited 8 200000003 '12'", "SelectionChanged 8 {1,7,8}"}));
}

// A handler that selects another row when it hears of an edit ends the edit once.
class ReselectingActions : public RecordingActions {
 public:
  HRESULT CellEdited(DWORD area, CellCoordinate cell, const char16_t* text) override {
    RecordingActions::CellEdited(area, cell, text);
    if (grid) grid->Selection()->SetSelectionRange(Cells(9, 0));
    return S_OK;
  }
  TVF_Grid::GridControl* grid = nullptr;
};

TEST_F(GridEditorTest, AnEditHandlerThatSelectsDoesNotEndTheEditTwice) {
  auto& g = Editable();
  ReselectingActions reselecting;
  reselecting.grid = &g;
  g.SetInterfaces(&table, &table, &reselecting, nullptr);
  ClickCell(2, 1);
  ui::Type(Editor(), u"5");
  ui::Key(VK_RETURN);
  EXPECT_EQ(reselecting.calls,
            (Calls{"SelectionChanged 9 {2,3,4}", "CellEdited 8 200000003 '5'",
                   "SelectionChanged 8 {1,10,11}"}));
  EXPECT_FALSE(g.Pane()->EditorActive());
}

}  // namespace
}  // namespace tableview_test::grid_editor_test
