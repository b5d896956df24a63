/*
 * Checks what the grid reports and what it reads: numbered events to the observer, calls to the
 * actions handler, and values and labels from the table and the renderer. The tests build a grid
 * with MakeGrid, call its methods or send it window messages, then compare the results and the
 * fixture's records. These records pile up, so they are cleared before a step whose reports are
 * counted. Positions handed to the grid are one-based, the pane's columns zero-based: position 3
 * is Column(2). A row count of position 1 means an empty table, for which reports are held back.
 */
#include <gtest/gtest.h>

#include "platform/owl/command_enabler.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/snap_gadget_window.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

using TVF_Grid::GridCell;
using TVF_Grid::GridPos;

TEST_F(GridTest, FirstColumnChangesAreReportedOncePerChangeWhileThereAreRows) {
  auto& g = MakeGrid(8, 10);
  observer.events.clear();
  g.ScrollToColumn({2 + 1, 1});
  g.ScrollToColumn({2 + 1, 1});  // no change
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, 0x8014000Bu);
  EXPECT_EQ(observer.events[0].payload, (std::vector<std::int32_t>{3}));
  // This goes past ScrollToColumn, so the check for an unchanged position has to hold in
  // FirstColumnChanged itself.
  g.FirstColumnChanged({3, 1});  // the stored position: nothing
  EXPECT_EQ(observer.events.size(), 1u);

  g.SetRowCount({1, 1});  // no rows: the change is stored, nothing is reported
  observer.events.clear();
  g.ScrollToColumn({0 + 1, 1});
  EXPECT_TRUE(observer.events.empty());
  EXPECT_EQ(g.Pane()->firstColumn, 0);
}

TEST_F(GridTest, WidthMoveAndFrameClicksBecomeObserverEvents) {
  auto& g = MakeGrid(4, 10);
  observer.events.clear();
  g.SetColumnWidth({2 + 1, 1}, 70);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, 0x80140007u);
  EXPECT_EQ(observer.events[0].payload, (std::vector<std::int32_t>{3, 70}));
  EXPECT_EQ(g.Pane()->Column(2)->width, 70);
  // A column takes its width plus one pixel: columns 0 and 1 fill 2 * 101 = 202, column 2 now
  // takes 70 + 1, so column 3 starts at 273.
  EXPECT_EQ(g.Pane()->Column(3)->x, 202 + 71);

  observer.events.clear();
  g.ColumnMoved({2, 1}, {4, 1});
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, 0x8014000Au);
  EXPECT_EQ(observer.events[0].payload, (std::vector<std::int32_t>{2, 4}));

  observer.events.clear();
  ::SendMessageW(g.HWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));  // the corner box
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].id, 0x8014000Du);

  g.SetRowCount({1, 1});
  observer.events.clear();
  g.ColumnMoved({2, 1}, {4, 1});
  EXPECT_TRUE(observer.events.empty());
}

TEST_F(GridTest, ClearingACellAsksTheHandlerAndReportsAnEmptyEdit) {
  auto& g = MakeGrid(4, 10);
  const GridCell cell{{3, 1}, {2, 1}};  // data row 2, data column 1: 0x2_00000003
  actions.commandAnswer = 0;
  g.ClearCell(0x2E, cell);
  ASSERT_EQ(actions.calls.size(), 1u);
  EXPECT_EQ(actions.calls[0], "CellCommand 46 1 200000003 0");
  actions.calls.clear();
  // The handler's answer decides: after 0 nothing followed the command, after 1 an edit with empty
  // text does.
  actions.commandAnswer = 1;
  g.ClearCell(0x08, cell);
  ASSERT_EQ(actions.calls.size(), 2u);
  EXPECT_EQ(actions.calls[0], "CellCommand 8 1 200000003 0");
  EXPECT_EQ(actions.calls[1], "CellEdited 8 200000003 ''");
  actions.calls.clear();
  // The answer is still 1, yet no empty edit follows: a menu choice ends with the command, which
  // carries the item number 2 and the final 1.
  g.MenuItemChosen(2, cell, 1);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"CellCommand 8 2 200000003 1"}));

  actions.calls.clear();
  g.SetRowCount({1, 1});  // without rows nothing is reported
  g.ClearCell(0x2E, cell);
  g.CellEdited(cell, u"x");
  EXPECT_TRUE(actions.calls.empty());
  // Ten rows again, so that the missing handler, not the empty table, is what the next calls meet.
  g.SetRowCount({11, 1});
  g.SetInterfaces(&table, &table, nullptr, nullptr);  // nor without a handler
  g.ClearCell(0x2E, cell);
  g.CellEdited(cell, u"x");
  EXPECT_TRUE(actions.calls.empty());
}

TEST_F(GridTest, CellValuesOfListAndTextCells) {
  auto& g = MakeGrid(3, 5);
  const GridCell list{{2, 1}, {2, 1}}, text{{3, 1}, {2, 1}};
  table.styles[TVF_Grid::ToCoordinate(list)] = TableView::kCellList;
  table.texts[TVF_Grid::ToCoordinate(list)] = u"12";
  table.texts[TVF_Grid::ToCoordinate(text)] = u"Stroke volume";
  auto value = g.GetCellData(list);
  auto* index = dynamic_cast<TVF_Grid::TVF_CellUint32Data*>(value.get());
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->GetValue(), 12u);
  // Text that is no number, a negative index and one beyond 32 bits all open on the first item.
  for (const char16_t* text : {u"abc", u"-1", u"4294967297"}) {
    table.texts[TVF_Grid::ToCoordinate(list)] = text;
    // index points into the object value holds, so it has to be fetched anew after each
    // assignment.
    index = dynamic_cast<TVF_Grid::TVF_CellUint32Data*>((value = g.GetCellData(list)).get());
    ASSERT_NE(index, nullptr);
    // 4294967297 is 2^32 + 1; simply cut to 32 bits it would give 1, so 0 shows that the overflow
    // is noticed.
    EXPECT_EQ(index->GetValue(), 0u);
  }
  // With the loop over, text is the grid cell again, not the loop's string of the same name.
  value = g.GetCellData(text);
  ASSERT_NE(dynamic_cast<TVF_Grid::TVF_CellStringData*>(value.get()), nullptr);
  EXPECT_EQ(value->GetText().ToStdString(), u"Stroke volume");
}

TEST_F(GridTest, ColumnKindsReadTheFirstColumnOutsideAndTwoForHiddenKind) {
  auto& g = MakeGrid(3, 5);
  // This kind reads as 3 and column 1 as 2, so the result for position 9 shows which column it
  // fell back to.
  g.Pane()->Column(0)->kind = TVF_Grid::kColumnFitToContent;
  g.Pane()->Column(1)->hiddenKind = true;
  EXPECT_EQ(g.ColumnKind({{1, 1}, {1, 1}}), 3);
  EXPECT_EQ(g.ColumnKind({{1, 1}, {2, 1}}), 2);
  EXPECT_EQ(g.ColumnKind({{1, 1}, {9, 1}}), 3);  // outside: the first column's
}

// A renderer whose labels are long.
class LongLabels : public TestRenderer {
 public:
  using TestRenderer::TestRenderer;
  void WriteRowLabel(const GridPos& row, std::u16string& text) override {
    // One digit keeps the labels equally long: data index 27 gives "Loop number 7".
    text = u"Loop number " + std::u16string(1, u'0' + static_cast<char16_t>(row.DataIndex() % 10));
  }
};

TEST_F(GridTest, AWiderRowLabelWidensTheLabelPaneForGood) {
  auto& g = MakeGrid(3, 30);
  std::u16string label;
  g.WriteRowLabel({5 + 1, 1}, label);
  EXPECT_EQ(label, u"6");
  g.WriteRowLabel({30 + 1, 1}, label);  // beyond the rows: empty
  EXPECT_EQ(label, u"");
  // The longest label of 30 rows is "30", two characters.
  EXPECT_EQ(g.MaxRowLabelLength(), 2);

  LongLabels longLabels(g);
  g.SetRenderer(&longLabels);
  g.rowLabelsFromRenderer = true;
  g.RowLabels()->Invalidate(false);
  // The labels are measured while painting, so the queued paint must run before the width is read.
  sw::PumpUntilIdle();
  const int widened = g.RowLabelWidth();
  EXPECT_GT(widened, 40);
  RECT pane{};
  ::GetWindowRect(g.Pane()->HWindow, &pane);
  RECT control{};
  ::GetWindowRect(g.HWindow, &control);
  EXPECT_EQ(pane.left - control.left, widened + 1);
  g.rowLabelsFromRenderer = false;  // short labels again: the pane keeps its width
  g.InvalidateAll();
  sw::PumpUntilIdle();
  EXPECT_EQ(g.RowLabelWidth(), widened);
  // longLabels ends with this test body while the grid lives on in the fixture, so the grid must
  // not keep pointing to it.
  g.SetRenderer(renderer.get());
}

TEST_F(GridTest, TheShowLatestToggleInvertsTheFlagAndReportsIt) {
  auto& g = MakeGrid(8, 100, 100, true);
  auto* toggle = g.ToggleWindow();
  ASSERT_NE(toggle, nullptr);
  UxSizableButtonGadget* button = toggle->Button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetId(), 1006);
  int gadgets = 0;
  for (owl::TGadget* gadget = toggle->FirstGadget(); gadget; gadget = toggle->NextGadget(*gadget))
    ++gadgets;
  EXPECT_EQ(gadgets, 1);
  EXPECT_NE(button->GetGlyphImage(0), nullptr);  // PNG 1005
  owl::TCommandEnabler enabler(1006, toggle->HWindow);
  toggle->EvCommandEnable(enabler);
  EXPECT_TRUE(enabler.GetHandled());
  EXPECT_TRUE(enabler.GetEnabled());
  EXPECT_EQ(enabler.GetText(), u"Toggle 'always show latest row when sampling'");

  // Pressing the button posts command 1006 to the grid.
  RECT b = button->GetBounds();
  const LPARAM at = MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  ::SendMessageW(toggle->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(toggle->HWindow, WM_LBUTTONUP, 0, at);
  // The posted command waits in the queue until it is pumped; the WM_COMMAND sent below is handled
  // at once and needs no pumping.
  sw::PumpUntilIdle();
  EXPECT_TRUE(g.ShowLatest());
  ::SendMessageW(g.HWindow, WM_COMMAND, 1006, 0);
  EXPECT_FALSE(g.ShowLatest());
  // The new state is reported as -1 for on and 0 for off.
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"ShowLatestRowToggled 8 -1",
                                                     "ShowLatestRowToggled 8 0"}));
  actions.calls.clear();
  g.SetRowCount({1, 1});  // an empty table: the flag changes, nothing is reported
  g.ToggleShowLatest();
  EXPECT_TRUE(g.ShowLatest());
  EXPECT_TRUE(actions.calls.empty());
}

}  // namespace
}  // namespace tableview_test
