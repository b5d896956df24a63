// The grid's selection, what the mouse does in the grid pane, the row labels and the title bar
// (selecting, dragging, auto-scrolling, resizing and moving columns, context menus), and the
// key table of the control.
#include <algorithm>
#include <vector>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "tableview/grid_control.h"

namespace TVF_Grid {

namespace {

// The right button outranks the double flag, so a click carrying both counts as a right click.
int ClickCode(int flags) {
  if (flags & kSelectRight) return TableView::kAreaRightClick;
  if (flags & kSelectDouble) return TableView::kAreaDoubleClick;
  return TableView::kAreaClick;
}

// Indexes count the fixed rows first, so one below the fixed count lies in the title. The same
// comparison on a column marks a row label.
bool IsTitle(const GridCell& cell) { return cell.row.index < cell.row.fixed; }

// The bounding box of two cells.
GridRange Box(const GridCell& a, const GridCell& b) {
  GridRange r;
  r.Extend(a);
  r.Extend(b);
  return r;
}

}  // namespace

// ---- GridSelection

GridRange GridSelection::AllRows(const GridPos& columnBegin, const GridPos& columnEnd) const {
  // Ends are exclusive and indexes include the fixed rows: with one fixed row and 100 data rows,
  // whole columns run from 1 to 101.
  const int fr = owner_->fixedRows;
  return {{fr, fr}, {fr + owner_->Pane()->rowCount, fr}, columnBegin, columnEnd};
}

GridRange GridSelection::AllColumns(const GridPos& rowBegin, const GridPos& rowEnd) const {
  const int fc = owner_->fixedColumns;
  return {rowBegin, rowEnd, {fc, fc}, {fc + owner_->Pane()->ColumnCount(), fc}};
}

// KeyDown moves from here. An anchor with either half unset is not used in part; the range's
// top-left cell stands in for it.
GridCell GridSelection::Anchor() const {
  if (anchor.row.IsSet() && anchor.column.IsSet()) return anchor;
  return {range.rowBegin, range.columnBegin};
}

// Records the press even when the range stays as it is, and returns true just when the range
// changed. A title cell selects whole columns, a label cell (or a cell in row mode) whole rows,
// another cell itself. The right and double flags do not alter the outcome here.
bool GridSelection::Select(const GridCell& cell, int flags) {
  pending = true;
  lastClick = cell;
  const GridRange old = range;
  const bool shift = flags & kSelectShift;
  // Shift outranks Control, and Control without a valid range has nothing to extend, so it acts as
  // a plain click.
  const bool control = (flags & kSelectControl) && !shift && old.IsValid();
  const GridPos& r = cell.row;
  const GridPos& c = cell.column;
  GridRange next = old;
  if (IsTitle(cell)) {
    // Row mode has no column selection, but lastClick is already set, so the release can still
    // report the title click.
    if (rowMode) return false;
    next = AllRows(c, {c.index + 1, c.fixed});
    // Control stretches the old columns and keeps the old rows, so the result is one block with
    // the gap included: columns 2 to 4 (exclusive) and a click on title 6 give 2 to 7.
    if (control) {
      next = old;
      next.columnBegin.index = std::min(old.columnBegin.index, c.index);
      next.columnEnd.index = std::max(old.columnEnd.index, c.index + 1);
    } else if (shift) {
      // The columns between anchor and click are taken in either direction: with anchor 5, a click
      // on 3 gives 3 to 6 (exclusive), a following click on 7 gives 5 to 8.
      if (!anchor.column.IsSet()) anchor = cell;
      next = AllRows({std::min(anchor.column.index, c.index), c.fixed},
                     {std::max(anchor.column.index, c.index) + 1, c.fixed});
    }
  } else if (c.index < c.fixed || rowMode) {
    // The mirror of the title case: Control stretches the rows and keeps the old column span,
    // Shift spans from the anchor row with full columns.
    next = AllColumns(r, {r.index + 1, r.fixed});
    if (control) {
      next = old;
      next.rowBegin.index = std::min(old.rowBegin.index, r.index);
      next.rowEnd.index = std::max(old.rowEnd.index, r.index + 1);
    } else if (shift) {
      if (!anchor.row.IsSet()) anchor = cell;
      next = AllColumns({std::min(anchor.row.index, r.index), r.fixed},
                        {std::max(anchor.row.index, r.index) + 1, r.fixed});
    }
  } else {
    next = {r, {r.index + 1, r.fixed}, c, {c.index + 1, c.fixed}};
    if (control) {
      next = old;
      next.Extend(cell);
    } else if (shift) {
      if (!anchor.row.IsSet() || !anchor.column.IsSet()) anchor = cell;
      next = Box(anchor, cell);
    }
  }
  // Shift leaves the anchor where it was, so repeated Shift clicks pivot on the same cell.
  if (!shift) anchor = cell;
  if (next == old) return false;
  range = next;
  if (range.IsValid()) NotifySelection();
  return true;
}

// Follows a drag. It needs the press that Select stored in lastClick; NotifyClick and
// ClearSelection wipe that, so later moves have no effect until the next press.
bool GridSelection::ExtendTo(const GridCell& cell, int flags) {
  if (!lastClick.row.IsSet() || !lastClick.column.IsSet()) return false;
  if (flags & kSelectRight) return Select(cell, flags);
  if (!range.IsValid()) return false;
  const int R = lastClick.row.index, C = lastClick.column.index;
  // A drag on the labels leaves the columns alone and one on the titles leaves the rows alone.
  // Otherwise the label or title index, which lies below the fixed count, would get into the
  // range.
  const bool rowsOnly = rowMode || cell.column.index < cell.column.fixed;
  const bool columnsOnly = !rowsOnly && IsTitle(cell);
  GridRange next = range;
  // Moves the edge on the pointer's side of the pressed index; at the pressed index both edges
  // close in on it. Pressed at 5, pointer at 8: the end becomes 9. Pointer back at 5: the span is
  // 5 to 6.
  auto follow = [](GridPos& begin, GridPos& end, const GridPos& p, int pressed) {
    if (p.index < pressed) {
      begin = p;
    } else if (p.index > pressed) {
      end = {p.index + 1, p.fixed};
    } else {
      begin = p;
      end = {p.index + 1, p.fixed};
    }
  };
  if (!columnsOnly) follow(next.rowBegin, next.rowEnd, cell.row, R);
  if (!rowsOnly) follow(next.columnBegin, next.columnEnd, cell.column, C);
  // Moves within the same cell end here, so the handler is not flooded with equal selections.
  if (next == range) return false;
  range = next;
  NotifySelection();
  return true;
}

// Ends a click: a one-cell range is reported as a cell click, a larger one by sending the
// selection again, and a title cell gets its own click report besides. Wiping lastClick at the
// end, with or without a handler, also ends the drag for ExtendTo.
void GridSelection::NotifyClick(const GridCell& cell, int flags) {
  if (ITableUserActionHandler* actions = owner_->ActionHandler()) {
    const DWORD area = owner_->ActionId() | static_cast<DWORD>(ClickCode(flags));
    if (range.IsOneCell())
      actions->CellClicked(area, ToCoordinate(cell));
    else if (range.IsValid())
      NotifySelection();
    if (IsTitle(cell)) actions->CellClicked(area, ToCoordinate(cell));
  }
  lastClick = {};
}

// A programmatic or keyboard selection is not the mouse's: it goes out without the by-mouse bit
// even when an earlier click left one pending.
bool GridSelection::SetSelectionRange(GridRange next) {
  // In row mode the caller's columns are overwritten, so the range spans full rows whatever was
  // passed.
  if (rowMode) {
    const int fc = owner_->fixedColumns;
    next.columnBegin = {fc, fc};
    next.columnEnd = {fc + owner_->Pane()->ColumnCount(), fc};
  }
  if (next == range) return false;
  range = next;
  pending = false;
  NotifySelection();
  // A larger range leaves the anchor alone, so that extending by keyboard keeps its pivot. An
  // unchanged range has returned before this, so a caller that needs the anchor moved has to set
  // it itself, as KeyDown does.
  if (range.IsOneCell()) anchor = {range.rowBegin, range.columnBegin};
  return true;
}

// Click and anchor are dropped even when nothing is selected; the handler hears of it just when a
// range goes away.
void GridSelection::ClearSelection() {
  lastClick = {};
  anchor = {};
  if (!range.IsValid()) return;
  range = {};
  NotifySelection();
}

// An open editor is committed first (its CellEdited comes before the SelectionChanged), so a
// selection made while the user types never drops the typed text.
void GridSelection::NotifySelection() {
  GridPane* pane = owner_->Pane();
  // Skipped while an edit is already ending, so that a selection change raised during the commit
  // does not start a second one.
  if (!pane->EndingEdit()) pane->CommitEditor();
  owner_->InvalidateAll();
  if (ITableUserActionHandler* actions = owner_->ActionHandler()) {
    // One record per selected column, all with the same row span and exclusive end: three columns
    // over rows 2 to 5 give three records. An empty selection sends a single zero record without
    // the by-mouse bit, so the handler still gets a pointer to one record.
    std::vector<TableView::SelectedColumnRows> records;
    DWORD area = owner_->ActionId();
    if (range.IsValid()) {
      if (pending) area |= TableView::kAreaByMouse;
      for (int c = range.columnBegin.index; c < range.columnEnd.index; ++c)
        records.push_back({c, range.rowBegin.index, range.rowEnd.index});
    } else {
      records.push_back({0, 0, 0});
    }
    actions->SelectionChanged(area, records.data(), static_cast<LONG>(records.size()));
  }
  pending = false;
}

// ---- Helpers of the control

int GridControl::MouseModifiers() {
  // Polls the keys at the time of the call, not as they were when the message was queued. The left
  // Shift and left Control keys count here, the right ones do not.
  return (::GetAsyncKeyState(VK_LSHIFT) < 0 ? kSelectShift : 0) |
         (::GetAsyncKeyState(VK_LCONTROL) < 0 ? kSelectControl : 0);
}

// GetAsyncKeyState reports physical buttons, so with swapped buttons the primary one has to be
// asked for as VK_RBUTTON. A held left Shift or left Control rules a drag out, so a range just
// built with a modifier is not changed by small mouse moves.
bool GridControl::PlainDrag() {
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return ::GetAsyncKeyState(primary) < 0 && ::GetAsyncKeyState(VK_LCONTROL) >= 0 &&
         ::GetAsyncKeyState(VK_LSHIFT) >= 0;
}

// Without a data manager the style is 0, so tests for editing or list bits fail.
std::uint32_t GridControl::CellStyleOf(const GridCell& cell) const {
  std::uint32_t style = 0;
  if (data_) data_->GetCellStyle(dataId_, ToCoordinate(cell), &style);
  return style;
}

// Returns the zero-based item, or -1 when there is no handler, no list source, no item or the menu
// was dismissed. It blocks while the menu is open.
int GridControl::TrackListMenu(HWND owner, const GridCell& cell) {
  if (!actions_ || !lists_) return -1;
  LONG count = 0;
  lists_->GetListItemCount(0, ToCoordinate(cell), &count);
  if (count <= 0) return -1;
  HMENU menu = ::CreatePopupMenu();
  // Menu ids start at 1, because TrackPopupMenu returns 0 for a dismissed menu. The third item has
  // id 3 and comes back as 2.
  for (LONG i = 0; i < count; ++i) {
    Qor::String text;
    lists_->GetListItemText(0, ToCoordinate(cell), i, &text);
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), text.c_str());
  }
  POINT at{0, 0};
  ::GetCursorPos(&at);
  const int chosen = static_cast<int>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  ::DestroyMenu(menu);
  return chosen > 0 ? chosen - 1 : -1;
}

// ---- The grid pane's mouse

GridCell GridPane::CellAt(int row, int column) const {
  // Turns a display position into a cell address, which carries the column's number. With one
  // fixed row and column, row 4 at display column 2 with number 5 becomes row 5, column 6. A
  // column outside the display range passes unmapped.
  const int fr = control_->fixedRows, fc = control_->fixedColumns;
  const int number = column >= 0 && column < ColumnCount() ? Column(column)->number : column;
  return {{row + fr, fr}, {number + fc, fc}};
}

// Adds the horizontal scroll offset to x, because column edges are kept in unscrolled coordinates.
bool GridPane::InsideCells(int x, int y) const {
  if (ColumnCount() == 0 || y < 0 || x + hOffset > columns_.back()->Right()) return false;
  return RowAt(y) < rowCount;
}

// Returns true when the message is dealt with; false lets WindowProc go on to the default
// processing.
bool GridPane::OnMouse(UINT msg, int x, int y) {
  GridSelection* selection = control_->Selection();
  if (!selection) return false;
  const bool rowMode = control_->rowMode;
  // In row mode release, double click and drag act as on the labels. The press stays here, where
  // Select itself widens the cell to a row.
  if (rowMode && (msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK || msg == WM_MOUSEMOVE))
    return control_->RowLabels()->HandleMouse(msg, x, y);
  const int mods = GridControl::MouseModifiers();
  const bool inside = InsideCells(x, y);
  const int column = ColumnAt(x);
  switch (msg) {
    case WM_LBUTTONDOWN: {
      ::SetFocus(HWindow);
      if (!inside) {
        selection->ClearSelection();
        return true;
      }
      const int row = RowAt(y);
      const GridCell cell = CellAt(row, column);
      // The selection comes before the edit: a changed selection commits an open editor, which
      // would otherwise be the one just opened.
      selection->Select(cell, mods);
      if (control_->CellStyleOf(cell) & (TableView::kCellClickEdits | TableView::kCellList))
        BeginEdit(row, column, 0);
      return true;
    }
    case WM_LBUTTONUP: {
      // Clamped, so that a release above or below the rows still ends the click. With no rows the
      // result is row 0.
      const int row = std::max(0, std::min(RowAt(y), rowCount - 1));
      selection->NotifyClick(CellAt(row, column), mods);
      return true;
    }
    case WM_LBUTTONDBLCLK: {
      if (!inside) return true;
      const int row = RowAt(y);
      const GridCell cell = CellAt(row, column);
      // Brings the selection down to this cell first, so that without modifiers NotifyClick finds
      // a one-cell range and reports a cell click with the double-click code.
      selection->SetSelectionRange(
          {cell.row, {cell.row.index + 1, cell.row.fixed}, cell.column,
           {cell.column.index + 1, cell.column.fixed}});
      selection->Select(cell, mods | kSelectDouble);
      selection->NotifyClick(cell, mods | kSelectDouble);
      if (control_->editingAllowed &&
          (control_->CellStyleOf(cell) & TableView::kCellDoubleClickEdits))
        OpenEditorAt(row, column);
      return true;
    }
    case WM_RBUTTONDOWN:
      ::SetFocus(HWindow);
      // The selection moves to the cell on the press already, so the menu raised after the
      // release, which takes the range's top-left cell, belongs to the cell clicked.
      if (inside)
        selection->Select(CellAt(RowAt(y), column), kSelectRight | mods);
      else
        selection->ClearSelection();
      return true;
    case WM_RBUTTONUP:
      if (inside) selection->NotifyClick(CellAt(RowAt(y), column), kSelectRight | mods);
      return false;  // the default processing raises the context menu
    case WM_MOUSEMOVE: {
      if (rowCount == 0 || ColumnCount() == 0 || !GridControl::PlainDrag()) return true;
      const int row = std::max(0, std::min(RowAt(y), rowCount - 1));
      // The selection follows before the scrolling. A move scrolls by at most one column and one
      // row and no timer runs here, so scrolling lasts as long as the mouse keeps moving.
      selection->ExtendTo(CellAt(row, column), 0);
      const int fc = control_->fixedColumns;
      if (column >= firstColumn + VisibleColumnCount())
        control_->ScrollToColumn(
            {std::min(firstColumn + 1, ColumnCount() - 1) + fc, fc});
      if (row > firstRow + visibleRows - 1) control_->ScrollRowsBy(1);
      return true;
    }
    default: return false;
  }
}

void GridPane::OnContextMenu() {
  GridSelection* selection = control_->Selection();
  if (!selection || !selection->range.IsValid()) return;
  // The menu belongs to the top-left cell of the selection, not to the cell under the mouse, so it
  // also works from the keyboard.
  const GridCell cell{selection->range.rowBegin, selection->range.columnBegin};
  const int item = control_->TrackListMenu(control_->HWindow, cell);
  if (item >= 0) control_->MenuItemChosen(2, cell, item);
}

// ---- The row labels' mouse

GridCell RowNumbersPane::LabelCell(int row) const {
  // A column one below the fixed count marks a label, which makes Select take whole rows and
  // ExtendTo leave the columns alone.
  const int fr = control_->fixedRows, fc = control_->fixedColumns;
  return {{row + fr, fr}, {fc - 1, fc}};
}

// Serves the label window and, in row mode, messages the grid pane passes on. Both use the same y,
// since the row is looked up through the pane.
bool RowNumbersPane::HandleMouse(UINT msg, int x, int y) {
  GridSelection* selection = control_->Selection();
  if (!selection) return false;
  const int mods = GridControl::MouseModifiers();
  const int row = pane_->RowAt(y);
  // Covers points above the rows as well as those past the last one.
  const bool below = y < 0 || row >= pane_->rowCount;
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (below) {
        selection->ClearSelection();
        return true;
      }
      // The focus goes to the pane, not to the labels, because the pane's window procedure is
      // where keys reach KeyDown.
      selection->Select(LabelCell(row), mods);
      ::SetFocus(pane_->HWindow);
      return true;
    case WM_LBUTTONUP:
      selection->NotifyClick(LabelCell(std::max(0, std::min(row, pane_->rowCount - 1))), mods);
      return true;
    case WM_LBUTTONDBLCLK:
      if (below) {
        selection->ClearSelection();
        return true;
      }
      selection->Select(LabelCell(row), mods | kSelectDouble);
      selection->NotifyClick(LabelCell(row), mods | kSelectDouble);
      return true;
    case WM_RBUTTONUP:
      if (below) {
        selection->ClearSelection();
        return true;  // nothing selected: no menu
      }
      // No right press is handled here, so the release does both steps, selecting the row and
      // reporting the click.
      selection->Select(LabelCell(row), kSelectRight | mods);
      selection->NotifyClick(LabelCell(row), kSelectRight | mods);
      return false;  // the default processing raises the context menu
    case WM_MOUSEMOVE:
      if (GridControl::PlainDrag()) DragRows({x, y}, true);
      return true;
    default: return false;
  }
}

// Above the first visible row the labels scroll up one row per arming of the timer, on the last
// visible row down one row.
void RowNumbersPane::DragRows(POINT point, bool extend) {
  // Needs a recorded press and at least one row. Title drags come through here as well, with
  // extend false outside row mode, so that they scroll without touching the selected rows.
  GridSelection* selection = control_->Selection();
  if (!selection || !selection->lastClick.row.IsSet() || pane_->rowCount == 0) return;
  const int rowHeight = pane_->rowHeight;
  const int h = std::min(pane_->RowAt(point.y), pane_->rowCount - 1);
  const int first = pane_->firstRow;
  const int last = std::min(pane_->rowCount, first + pane_->visibleRows);
  // Tops of the first and the last visible row in window coordinates; the scroll offset is taken
  // off because rows are laid out from the top of the data.
  const int firstTop = first * rowHeight - pane_->vOffset;
  const int lastTop = (last - 1) * rowHeight - pane_->vOffset;
  // Stores the target without the fixed rows; WindowProc adds them when the timer fires. The timer
  // is stopped there after one tick, so going on takes another mouse move to arm it again.
  auto arm = [this](int target) {
    timerTarget = target;
    timerArmed = true;
    if (HWindow) SetTimer(kAutoScrollTimer, kAutoScrollMs);
  };
  if (point.y <= firstTop && h > 0)
    arm(std::min(h, first) - 1);
  else if (point.y >= lastTop && h < pane_->rowCount)
    arm(first + 1);
  if (extend) selection->ExtendTo(LabelCell(h), GridControl::MouseModifiers());
}

// Takes the label of the first selected row, or that of the first data row when nothing is
// selected.
void RowNumbersPane::OnContextMenu() {
  GridSelection* selection = control_->Selection();
  if (!selection) return;
  const int fr = control_->fixedRows;
  const int row = selection->range.IsValid() ? selection->range.rowBegin.index - fr : 0;
  const GridCell cell = LabelCell(row);
  const int item = control_->TrackListMenu(control_->HWindow, cell);
  if (item >= 0) control_->MenuItemChosen(2, cell, item);
}

// Redraws the selected rows in the labels and in the pane when the focus changes. Without a window
// or a valid range just the flag is kept.
void RowNumbersPane::OnFocus(bool gained) {
  focused = gained;
  GridSelection* selection = control_->Selection();
  if (!selection || !selection->range.IsValid() || !HWindow) return;
  const int fr = control_->fixedRows;
  const int top = (selection->range.rowBegin.index - fr) * pane_->rowHeight - pane_->vOffset;
  // The range end is exclusive already, so the extra one takes in a further row: with one fixed
  // row, a selection of 3 to 5 repaints data rows 2 to 4.
  const int bottom = (selection->range.rowEnd.index - fr + 1) * pane_->rowHeight - pane_->vOffset;
  RECT band{0, top, 0x7FFF, bottom};
  ::InvalidateRect(HWindow, &band, FALSE);
  if (pane_->HWindow) ::InvalidateRect(pane_->HWindow, &band, FALSE);
  UpdateWindow();
}

LRESULT RowNumbersPane::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  // These macros keep the sign, so points left of or above the window come out negative, as the y
  // < 0 test in HandleMouse needs.
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      if (HandleMouse(msg, x, y)) return 0;
      break;
    case WM_RBUTTONUP:
      if (HandleMouse(msg, x, y)) return 0;
      break;
    case WM_CONTEXTMENU: OnContextMenu(); return 0;
    case WM_SIZE:
      // The row the bottom edge cut (no label) may now lie whole, or a whole one be cut.
      Invalidate(false);
      break;
    case WM_TIMER:
      if (wparam == kAutoScrollTimer) {
        // Stopped before scrolling, which makes the repeating Windows timer fire once per arming.
        KillTimer(kAutoScrollTimer);
        timerArmed = false;
        control_->ScrollToRow({timerTarget + control_->fixedRows, control_->fixedRows});
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The base class handles the focus message first; OnFocus then repaints with the new state,
      // and the base result is what goes back.
      LRESULT result = owl::TWindow::WindowProc(msg, wparam, lparam);
      OnFocus(msg == WM_SETFOCUS);
      return result;
    }
    default: break;
  }
  return owl::TWindow::WindowProc(msg, wparam, lparam);
}

// ---- The title bar's mouse

int GridTitleBar::EdgeHit(int x) const {
  // Hits within three pixels on either side: an edge at 100 answers to x from 97 to 103. Where
  // edges lie close together the leftmost match wins.
  for (int i = 0; i < pane_->ColumnCount(); ++i) {
    const int right = pane_->Column(i)->Right() - pane_->hOffset;
    if (right - 4 < x && x < right + 4) return i;
  }
  return -1;
}

// A column gives up its last four pixels to the next one: with edges at 100 and 200, x = 95 is
// column 0 and x = 96 column 1. The press and double-click handlers ask EdgeHit first, so near an
// edge they get the column on its left. -1 means past the last column.
int GridTitleBar::ColumnUnder(int x) const {
  for (int i = 0; i < pane_->ColumnCount(); ++i)
    if (x < pane_->Column(i)->Right() - pane_->hOffset - 4) return i;
  return -1;
}

// The row just below the fixed count makes IsTitle true. The column has to be a valid display
// position, as it is looked up unchecked.
GridCell GridTitleBar::TitleCell(int column) const {
  const int fr = control_->fixedRows, fc = control_->fixedColumns;
  return {{fr - 1, fr}, {pane_->Column(column)->number + fc, fc}};
}

// A press stores the display position in pressed_ and starts a resize, a column move or a plain
// selection drag. Moves and the release check resizing_ first and moving_ second, and capture
// keeps both going while the mouse is outside the bar.
bool GridTitleBar::OnMouse(UINT msg, int x) {
  GridSelection* selection = control_->Selection();
  if (!selection) return false;
  const int mods = GridControl::MouseModifiers();
  const int fc = control_->fixedColumns;
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (pane_->HWindow) ::SetFocus(pane_->HWindow);
      const int edge = EdgeHit(x);
      const int column = edge >= 0 ? edge : ColumnUnder(x);
      if (column < 0) {
        selection->ClearSelection();
        return true;
      }
      // Kept as a display position, not a column number, because the resize and the move reports
      // below work on positions.
      pressed_ = column;
      selection->Select(TitleCell(column), mods);
      if (edge >= 0 && control_->columnsResizable) {
        // Every column up to the dragged edge keeps at least its minimum width.
        lowerBound_ = 0;
        for (int i = 0; i <= column; ++i) lowerBound_ += pane_->Column(i)->minWidth;
        // Start values for the band repainted on release. The right side begins at the old end of
        // the last column, so the space given up by a narrower column can be cleared too.
        pane_->dirtyLeft = 0x7FFFFFFF;
        pane_->dirtyRight = pane_->Column(pane_->ColumnCount() - 1)->Right();
        resizing_ = true;
        SetCapture();
      } else if (control_->columnsMovable) {
        // Offset from the pointer to the column's right edge, taken once at the press. An edge
        // press gets here as well when columns are movable but not resizable.
        distance_ = pane_->Column(column)->Right() - pane_->hOffset - x;
        movingX_ = x;
        moving_ = true;
        Invalidate(false);
        UpdateWindow();
        SetCapture();
      }
      return true;
    }
    case WM_MOUSEMOVE: {
      if (resizing_) {
        // The scroll offset brings x into the coordinates of the column edges, where lowerBound_
        // is counted too. With three columns of minimum width 20, the third one's edge stops at 60
        // however far left the mouse goes.
        pane_->ResizeColumn(pressed_, std::max(lowerBound_, x + pane_->hOffset));
        Invalidate(false);
        UpdateWindow();
        return true;
      }
      if (moving_) {
        movingX_ = x;
        Invalidate(false);
        UpdateWindow();
        return true;
      }
      if (pane_->ColumnCount() == 0 || !GridControl::PlainDrag()) return true;
      int column = ColumnUnder(x);
      // Past the last column the drag counts as being on it, so pulling beyond the end still
      // selects up to the last column.
      if (column < 0) column = pane_->ColumnCount() - 1;
      selection->ExtendTo(TitleCell(column), 0);
      // At or beyond the partly visible column, as in the pane: a column beyond it never lies
      // under the mouse in the title bar.
      if (column >= pane_->firstColumn + pane_->VisibleColumnCount())
        control_->ScrollToColumn({std::min(pane_->firstColumn + 1, pane_->ColumnCount() - 1) + fc, fc});
      // The y of -1 stands for a point above the rows, so DragRows can scroll hidden rows above
      // into view. The rows of the selection follow just in row mode.
      control_->RowLabels()->DragRows({x, -1}, control_->rowMode);
      return true;
    }
    case WM_LBUTTONUP: {
      if (resizing_) {
        resizing_ = false;
        ReleaseCapture();
        if (pane_->HWindow) {
          // The dirty edges are unscrolled, so the offset comes off for the pane's window; the
          // extra pixel takes in the right edge itself.
          RECT band{pane_->dirtyLeft - pane_->hOffset, 0, pane_->dirtyRight - pane_->hOffset + 1,
                    pane_->ClientHeight()};
          ::InvalidateRect(pane_->HWindow, &band, FALSE);
        }
        pane_->dirtyLeft = 0x7FFFFFFF, pane_->dirtyRight = 0;
        pane_->PlaceEditor();
        control_->ColumnWidthChanged({pressed_ + fc, fc}, pane_->Column(pressed_)->width);
        return true;
      }
      const int under = ColumnUnder(x);
      if (moving_) {
        moving_ = false;
        ReleaseCapture();
        Invalidate(false);
        // Released over the same column, the move was just a click. Over another one, ColumnMoved
        // gets both display positions with the fixed columns added; nothing is rearranged here.
        // Past the last column the press is forgotten.
        if (under == pressed_)
          selection->NotifyClick(TitleCell(under), mods);
        else if (under >= 0)
          control_->ColumnMoved({pressed_ + fc, fc}, {under + fc, fc});
        else
          selection->lastClick = {};
        return true;
      }
      if (under >= 0)
        selection->NotifyClick(TitleCell(under), mods);
      else
        selection->lastClick = {};
      return true;
    }
    case WM_LBUTTONDBLCLK: {
      const int edge = EdgeHit(x);
      const int column = edge >= 0 ? edge : ColumnUnder(x);
      if (column < 0) {
        selection->ClearSelection();
        return true;
      }
      selection->Select(TitleCell(column), mods | kSelectDouble);
      selection->NotifyClick(TitleCell(column), mods | kSelectDouble);
      return true;
    }
    case WM_RBUTTONUP: {
      const int column = ColumnUnder(x);
      if (column < 0) {
        selection->ClearSelection();
        return true;
      }
      // As on the row labels, no right press is handled, so the release selects the column and
      // reports the click.
      selection->Select(TitleCell(column), kSelectRight | mods);
      selection->NotifyClick(TitleCell(column), kSelectRight | mods);
      return false;  // the default processing raises the context menu
    }
    default: return false;
  }
}

void GridTitleBar::OnContextMenu() {
  // Without columns the fallback below would look up position -1.
  if (pane_->ColumnCount() == 0) return;
  POINT at{0, 0};
  ::GetCursorPos(&at);
  ::ScreenToClient(HWindow, &at);
  // Goes by the mouse position, unlike the menus of the pane and the labels, which go by the
  // selection. Past the last column the last one is taken.
  int column = ColumnUnder(at.x);
  if (column < 0) column = pane_->ColumnCount() - 1;
  const GridCell cell = TitleCell(column);
  const int item = control_->TrackListMenu(control_->HWindow, cell);
  if (item >= 0) control_->MenuItemChosen(2, cell, item);
}

LRESULT GridTitleBar::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  const int x = GET_X_LPARAM(lparam);
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
      if (LOWORD(static_cast<std::uintptr_t>(lparam)) == HTCLIENT) {
        // WM_SETCURSOR carries a hit-test code in lparam rather than a point, so the position is
        // fetched and converted here. The size cursor needs columnsResizable, the same condition
        // under which a press starts a resize.
        POINT at{0, 0};
        ::GetCursorPos(&at);
        ::ScreenToClient(HWindow, &at);
        const bool edge = control_->columnsResizable && EdgeHit(at.x) >= 0;
        ::SetCursor(::LoadCursorW(nullptr, edge ? IDC_SIZEWE : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_RBUTTONUP:
      if (OnMouse(msg, x)) return 0;
      break;
    case WM_CONTEXTMENU: OnContextMenu(); return 0;
    default: break;
  }
  return owl::TWindow::WindowProc(msg, wparam, lparam);
}

// ---- The grid pane's messages

LRESULT GridPane::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_RBUTTONUP:
      if (OnMouse(msg, x, y)) return 0;
      break;
    case WM_CONTEXTMENU: OnContextMenu(); return 0;
    case WM_KEYDOWN:
      if (control_->KeyDown(static_cast<uint>(wparam), LOWORD(lparam), HIWORD(lparam))) return 0;
      break;
    default: break;
  }
  LRESULT result = owl::TWindow::WindowProc(msg, wparam, lparam);
  // Set after the base class has handled the new size, and needs a row height other than zero.
  // Just whole rows count: a height of 205 with rows of 20 gives 10.
  if (msg == WM_SIZE || msg == WM_WINDOWPOSCHANGED) visibleRows = ClientHeight() / rowHeight;
  // The row and the column the edges cut (texts left out or shortened) change with the size:
  // everything is drawn again.
  if (msg == WM_SIZE) Invalidate(false);
  return result;
}

// ---- The key table

bool GridControl::KeyDown(uint key, uint, uint) {
  // Returning true consumes the key; false passes it to the default processing. Keys for an open
  // editor are sorted out first, then navigation works on a copy of the range, and what remains
  // may start an edit.
  GridPane& p = *pane_;
  const int columns = p.ColumnCount(), rows = p.rowCount;
  const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
  if (columns == 0 && horizontal) return true;
  if (rows == 0 && (horizontal || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
                    key == VK_UP || key == VK_DOWN))
    return true;
  // Tab and Return commit the typed text, Escape ends the edit without a commit. Other keys go
  // through untouched, so arrows and Delete do not move or clear the selection during an edit.
  if (p.EditorActive()) {
    if (key == VK_TAB || key == VK_RETURN) {
      p.CommitEditor();
      return true;
    }
    if (key == VK_ESCAPE) {
      p.EndEdit();
      return true;
    }
    return false;
  }
  if (!selection_) return false;
  GridSelection& s = *selection_;
  const GridRange range = s.range;
  const bool valid = range.IsValid();
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  const int fr = fixedRows, fc = fixedColumns;
  const int lastRow = fr + rows - 1, lastColumn = fc + columns - 1;
  // Rewriting the key here makes the switch treat Tab as Down throughout, including its Shift and
  // no-selection cases. In other cells Tab acts as Right.
  if (key == VK_TAB && valid &&
      (CellStyleOf({range.rowBegin, range.columnBegin}) & TableView::kCellTabMovesDown))
    key = VK_DOWN;
  const int first = p.firstRow;
  const int last = std::min(rows, first + p.visibleRows);
  // The visible rows as a half-open span with the fixed rows added; min and max keep it in order
  // should the first row lie past the data.
  const int top = fr + std::min(first, last), bottom = fr + std::max(first, last);
  // The anchor kept inside the data cells.
  GridCell anchor = s.Anchor();
  // A click on a title or label leaves an anchor below the fixed counts. The inner max keeps the
  // upper bound from falling under the lower one, which std::clamp requires.
  anchor.row = {std::clamp(anchor.row.index, fr, std::max(fr, lastRow)), fr};
  anchor.column = {std::clamp(anchor.column.index, fc, std::max(fc, lastColumn)), fc};
  auto one = [](const GridPos& row, const GridPos& column) {
    return GridRange{row, {row.index + 1, row.fixed}, column, {column.index + 1, column.fixed}};
  };
  auto moveTo = [&](int row, int column) {
    s.SetSelectionRange(one({row, fr}, {column, fc}));
    // Set explicitly, because SetSelectionRange returns early on an unchanged range and would
    // leave an old anchor in place.
    s.anchor = {{row, fr}, {column, fc}};
  };
  auto showColumn = [&](int column) {
    if (!IsColumnVisible({column, fc})) ScrollToColumn({column, fc});
  };
  auto extendRows = [&](int row) {
    GridRange next = range;
    next.Extend({{row, fr}, range.columnBegin});
    s.SetSelectionRange(next);
  };
  switch (key) {
    case VK_BACK:
    case VK_DELETE: {
      if (!valid) return true;
      const bool single = range.IsOneCell();
      // The code passed along tells the cell's place in the row-by-row pass: 1 for a single cell,
      // 10 for the first, 12 for the last, 8 in between. A block of two by two gives 10, 8, 8, 12.
      for (int r = range.rowBegin.index; r < range.rowEnd.index; ++r)
        for (int c = range.columnBegin.index; c < range.columnEnd.index; ++c) {
          DWORD code = 8;
          if (single)
            code = 1;
          else if (r == range.rowBegin.index && c == range.columnBegin.index)
            code = 10;
          else if (r == range.rowEnd.index - 1 && c == range.columnEnd.index - 1)
            code = 12;
          ClearCell(code, {{r, fr}, {c, fc}});
        }
      return true;
    }
    case VK_TAB:
    case VK_RIGHT:
    case VK_LEFT: {
      const bool right = key != VK_LEFT;
      if (rowMode || !valid) {
        ScrollColumnsBy(right ? 1 : -1);
        return true;
      }
      if (!shift) {
        // Moves from the anchor rather than from a corner of the range, so after an extension with
        // Shift a plain arrow goes on from the cell where it began. At the border the column stays
        // put.
        const int column = std::clamp(anchor.column.index + (right ? 1 : -1), fc, lastColumn);
        moveTo(anchor.row.index, column);
        showColumn(column);
      } else if (right) {
        // The end is exclusive, so being at most lastColumn means one more column is left. Shift
        // with an arrow pushes the edge on that side outwards; it does not pull the opposite edge
        // in.
        if (range.columnEnd.index <= lastColumn) {
          GridRange next = range;
          next.columnEnd.index += 1;
          s.SetSelectionRange(next);
          showColumn(next.columnEnd.index - 1);
        }
      } else if (range.columnBegin.index > fc) {
        GridRange next = range;
        next.columnBegin.index -= 1;
        s.SetSelectionRange(next);
        showColumn(next.columnBegin.index);
      }
      return true;
    }
    case VK_RETURN:
    case VK_DOWN:
    case VK_UP: {
      const bool down = key != VK_UP;
      if (!valid) {
        ScrollRowsBy(down ? 1 : -1);
        return true;
      }
      auto show = [&](int row) {
        if (IsRowVisible({row, fr})) return;
        if (down)
          EnsureRowVisible({row, fr});
        else
          ScrollToRow({row, fr});
      };
      if (!shift) {
        if (rowMode) {
          // Row mode steps from the first selected row instead of the anchor, so a block of
          // several rows collapses to the row next to its top.
          const int row = std::clamp(range.rowBegin.index + (down ? 1 : -1), fr, lastRow);
          GridRange next = range;
          next.rowBegin = {row, fr};
          next.rowEnd = {row + 1, fr};
          s.SetSelectionRange(next);
          // A row over several columns is not a one-cell range, so SetSelectionRange would leave
          // the anchor behind.
          s.anchor = {{row, fr}, range.columnBegin};
          show(row);
        } else {
          const int row = std::clamp(anchor.row.index + (down ? 1 : -1), fr, lastRow);
          moveTo(row, anchor.column.index);
          show(row);
        }
      } else if (down) {
        if (range.rowEnd.index <= lastRow) {
          GridRange next = range;
          next.rowEnd.index += 1;
          s.SetSelectionRange(next);
          show(next.rowEnd.index - 1);
        }
      } else if (range.rowBegin.index > fr) {
        GridRange next = range;
        next.rowBegin.index -= 1;
        s.SetSelectionRange(next);
        show(next.rowBegin.index);
      }
      return true;
    }
    case VK_ESCAPE:
      s.ClearSelection();
      return true;
    case VK_PRIOR: {
      // One page above the first visible row: top 21 and bottom 31 give 11. Without Shift the
      // paging keys, Home and End scroll and leave the selection as it is.
      const int target = std::max(fr, 2 * top - bottom);
      if (shift && valid) extendRows(target);
      ScrollToRow({target, fr});
      return true;
    }
    case VK_NEXT: {
      // The first row after the visible ones, held to the last data row.
      const int target = std::min(bottom, std::max(fr, lastRow));
      if (shift && valid) extendRows(target);
      ScrollToRow({target, fr});
      return true;
    }
    case VK_HOME:
      if (shift && valid) extendRows(fr);
      ScrollToRow({fr, fr});
      return true;
    case VK_END:
      if (shift && valid) extendRows(lastRow);
      ScrollToRow({fr + rows, fr});
      return true;
    default: break;
  }
  // Any other key starts an edit of the selection's top-left cell, typed key first. Shift,
  // Control and Alt on their own do not: they come before Shift+arrow, Ctrl+C and the like.
  const bool modifier = key == static_cast<uint>(VK_SHIFT) || key == static_cast<uint>(VK_CONTROL) ||
                        key == static_cast<uint>(VK_MENU) ||
                        (key >= static_cast<uint>(VK_LSHIFT) && key <= static_cast<uint>(VK_RMENU));
  if (valid && !modifier && (CellStyleOf({range.rowBegin, range.columnBegin}) &
                (TableView::kCellClickEdits | TableView::kCellDoubleClickEdits |
                 TableView::kCellList))) {
    // The selection holds the column's number while BeginEdit takes a display position, so the
    // position is searched for. The key is still reported as not consumed afterwards and goes on
    // to the default processing.
    for (int i = 0; i < p.ColumnCount(); ++i)
      if (p.Column(i)->number + fc == range.columnBegin.index) {
        p.BeginEdit(range.rowBegin.index - fr, i, key);
        break;
      }
  }
  return false;
}

}  // namespace TVF_Grid
