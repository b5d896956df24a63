// The table view manager: the table window's life, the column layout and its stream, the
// display-to-data mapping, and the forwarding to the user's objects.
#include "tableview/table_view_mgr.h"

#include <algorithm>
#include <vector>

#include "tableview/table_view.h"

using TableView::CellColumn;
using TableView::CellCoordinate;
using TableView::CellRow;
using TableView::MakeCell;
using TVF_Grid::EventGridControl;
using TVF_Grid::GridPos;
using TVF_Grid::GridRange;

HRESULT CreateTableViewMgr(ITableViewManager** manager) {
  if (manager == nullptr) return E_POINTER;
  *manager = new TVF_TableViewMgr();
  return S_OK;
}

// Runs the teardown while the members still exist: the window's destroyed hook holds this object's
// pointer and reads window_.
TVF_TableViewMgr::~TVF_TableViewMgr() { DestroyTableWindow(); }

// Each interface is answered with a cast to its own base, because with several bases those
// pointers differ. IUnknown goes through ITableViewManager every time, so its pointer stays the
// same for identity comparisons.
HRESULT TVF_TableViewMgr::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ITableViewManager)
    *out = static_cast<ITableViewManager*>(this);
  else if (iid == IID_ITableViewManagerMac)
    *out = static_cast<ITableViewManagerMac*>(this);
  else if (iid == IID_ITableViewMgrInternal)
    *out = static_cast<ITableViewMgrInternal*>(this);
  else if (iid == IID_ITableUserActionHandler)
    *out = static_cast<ITableUserActionHandler*>(this);
  else if (iid == IID_ITableDataManager)
    *out = static_cast<ITableDataManager*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG TVF_TableViewMgr::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG TVF_TableViewMgr::Release() {
  // The new count is kept in a local because refs_ is gone once the object has deleted itself.
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// ---- Layout helpers

LONG TVF_TableViewMgr::DataColumnCount() const {
  // A missing data source and a failed count both give 0, so callers see them as a table without
  // columns.
  LONG n = 0;
  if (data_ == nullptr || FAILED(data_->GetColumnCount(0, &n))) return 0;
  return n;
}

void TVF_TableViewMgr::ResetLayout() {
  // With no data source the layout stays as it is, so one loaded before the window is created is
  // not lost.
  if (data_ == nullptr) return;
  layout_.Reset(DataColumnCount(), defaultWidth_);
}

// The gate for the mapping methods below. While it is false, cell queries get neutral answers,
// widths are the default and the user's handler is not called.
bool TVF_TableViewMgr::HasDataColumns() const {
  return window_ && window_->MainRenderer() && window_->MainRenderer()->HasDataColumns();
}

// Only the column is mapped and the row passes through. If display position 0 shows data column 2,
// the cell at row 5, column 0 becomes row 5, column 2.
CellCoordinate TVF_TableViewMgr::ToData(CellCoordinate cell) const {
  const auto column = static_cast<std::uint32_t>(layout_.DataColumnOf(CellColumn(cell)));
  return MakeCell(CellRow(cell), column);
}

bool TVF_TableViewMgr::ValidWidthPosition(LONG position) const {
  // The position is mapped to a data id that indexes the widths.
  if (position < 0 || static_cast<size_t>(position) >= layout_.widths.size()) return false;
  // A position in range is not enough, since the id it maps to is the real index. With 3 widths,
  // position 3 already fails above, while position 1 mapped to id 5 fails here.
  const std::int64_t id = layout_.DataColumnOf(position);
  return id >= 0 && static_cast<size_t>(id) < layout_.widths.size();
}

// ---- ITableViewManager

HRESULT TVF_TableViewMgr::CreateTableWindow(DWORD options, HWND parent, IUnknown* hostDocument,
                                            IUnknown* hostViewHandler, ITableDataManager* data,
                                            ITableStoredRowInfo* rowInfo,
                                            ITableUserActionHandler* actions,
                                            IListGenerator* listGenerator) {
  // Checked before the old window is destroyed, so a call refused here leaves that window working.
  // A null actions is accepted, and the forwarding methods test for it.
  if (parent == nullptr || data == nullptr || rowInfo == nullptr) return E_FAIL;
  DestroyTableWindow();
  owl::TWindow* owner = owl::TWindow::GetWindowPtr(parent);
  if (owner == nullptr) {
    // A parent handle that has no owl window object gets a wrapper to serve as owner. The wrapper
    // must outlive the table window, which is why it is reset only after the window has been
    // deleted.
    parentAlias_ = std::make_unique<owl::TWindow>(parent);
    owner = parentAlias_.get();
  }
  auto* window = new TVF_TableView(owner, this, hostDocument, hostViewHandler);
  // Covers a window deleted by someone other than this manager, which would otherwise leave
  // window_ dangling. The comparison keeps the end of one window from clearing the pointer to
  // another, and does nothing for a window that failed to create.
  window->SetDestroyedHook([this, window] {
    if (window_ == window) window_ = nullptr;
  });
  RECT client{0, 0, 0, 0};
  ::GetClientRect(parent, &client);
  window->Attr.W = client.right, window->Attr.H = client.bottom;
  if (!window->Create()) {
    delete window;
    parentAlias_.reset();
    return E_FAIL;
  }
  // window_, data_ and actions_ are set before Bind, because Bind receives this manager as data
  // and action interface and calls arriving through it use them.
  window_ = window;
  data_ = data;
  actions_ = actions;
  // A layout whose column count matches, such as one read by LoadLayout, is kept with its order
  // and widths. With 5 columns in the layout and 7 in the table it is rebuilt.
  if (static_cast<size_t>(DataColumnCount()) != layout_.order.size()) ResetLayout();
  // The window gets this manager instead of the user's own data and action objects, so the grids
  // can work in display positions while the user's objects see data columns.
  window_->Bind(options, static_cast<ITableDataManager*>(this), rowInfo,
                static_cast<ITableUserActionHandler*>(this), listGenerator);
  return S_OK;
}

HRESULT TVF_TableViewMgr::Move(DWORD, LONG x, LONG y, LONG width, LONG height, LONG rowLabelWidth,
                               LONG defaultColumnWidth, LONG) {
  // Handled before the window check, so the default width can be set ahead of the window. With a
  // data source present, a changed value rebuilds the layout and drops moved columns and user
  // widths; the same value keeps them.
  if (defaultColumnWidth != defaultWidth_) {
    defaultWidth_ = defaultColumnWidth;
    ResetLayout();
  }
  if (window_ == nullptr) return E_FAIL;
  window_->SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOREDRAW);
  // A negative width marks row labels that have not been sized. Only those take rowLabelWidth, so
  // a later call does not override a width already set.
  for (EventGridControl* grid : {window_->MainGrid(), window_->SummaryGrid()})
    if (grid->RowLabels()->width < 0) grid->SetRowLabelWidth(rowLabelWidth);
  for (TVF_Renderer* renderer : {window_->MainRenderer(), window_->SummaryRenderer()})
    if (renderer) renderer->SetDefaultColumnWidth(defaultColumnWidth);
  window_->Layout();
  window_->Refresh(DataColumnCount());
  return S_OK;
}

HRESULT TVF_TableViewMgr::DestroyTableWindow() {
  if (window_ != nullptr) {
    TVF_TableView* window = window_;
    // Cleared before the delete, so the destroyed hook finds no match and calls arriving during
    // teardown see no window. The layout is left alone, and a next window with the same column
    // count opens with it.
    window_ = nullptr;
    window->Detach();
    delete window;
  }
  parentAlias_.reset();
  return S_OK;
}

HRESULT TVF_TableViewMgr::ColumnsChanged(DWORD) {
  if (window_ == nullptr || data_ == nullptr) return E_FAIL;
  const LONG n = DataColumnCount();
  // Added columns keep the existing order and widths, and Append takes the new total, not the
  // difference. Going from 5 to 7 columns passes 7; going from 7 to 5 resets the whole layout, and
  // an equal count only refreshes.
  if (static_cast<size_t>(n) > layout_.order.size())
    layout_.Append(n, defaultWidth_);
  else if (static_cast<size_t>(n) < layout_.order.size())
    ResetLayout();
  window_->Refresh(n);
  return S_OK;
}

HRESULT TVF_TableViewMgr::InvalidateCell(DWORD, CellCoordinate cell) {
  if (window_ == nullptr) return E_FAIL;
  CellCoordinate shown = 0;
  // The caller names a data column while the grids count display positions. The result can be
  // ignored because the window was checked above.
  DataToDisplayCell(0, cell, &shown);
  for (EventGridControl* grid : {window_->MainGrid(), window_->SummaryGrid()}) {
    if (grid == window_->SummaryGrid() && !window_->SummaryShown()) continue;
    const int fr = grid->fixedRows, fc = grid->fixedColumns;
    grid->InvalidateCell({{static_cast<int>(CellRow(shown)), fr},
                          {static_cast<int>(CellColumn(shown)), fc}});
  }
  return S_OK;
}

HRESULT TVF_TableViewMgr::SelectRows(DWORD area, LONG firstRow, LONG endRow) {
  if (window_ == nullptr) return E_FAIL;
  const bool summary = (area & TableView::kSummaryArea) != 0;
  if (summary && !window_->SummaryShown()) return S_OK;
  EventGridControl* grid = summary ? window_->SummaryGrid() : window_->MainGrid();
  TVF_Grid::GridSelection* selection = grid->Selection();
  if (selection == nullptr) return S_OK;
  const int fr = grid->fixedRows, fc = grid->fixedColumns;
  // Rows past the table's are none of its: a range that starts there clears the selection, one
  // that runs past its end is cut there.
  const LONG rowsEnd = static_cast<LONG>(fr) + grid->Pane()->rowCount;
  // Row numbers include the fixed title rows. With 1 fixed row and 10 table rows, rowsEnd is 11:
  // rows 8 to 20 are cut to 8 up to 11, end excluded, and a range starting at 11 clears the
  // selection.
  endRow = std::min(endRow, rowsEnd);
  if (endRow <= fr || firstRow >= endRow) {
    selection->ClearSelection();
    return S_OK;
  }
  const int columns = grid->Pane()->ColumnCount();
  selection->SetSelectionRange(
      GridRange{{static_cast<int>(firstRow), fr}, {static_cast<int>(endRow), fr}, {fc, fc},
                {fc + columns, fc}});
  // From the range's first row; then, where the page does not reach it, its last row (endRow is
  // past the range: the row after it is no part of what has to be seen).
  grid->ScrollToRow({static_cast<int>(firstRow), fr});
  if (!grid->IsRowVisible({static_cast<int>(endRow - 1), fr}))
    grid->EnsureRowVisible({static_cast<int>(endRow - 1), fr});
  return S_OK;
}

HRESULT TVF_TableViewMgr::SelectCells(DWORD area, const TableView::SelectedColumnRows* range) {
  if (window_ == nullptr) return E_FAIL;
  if (range == nullptr) return E_POINTER;
  const bool summary = (area & TableView::kSummaryArea) != 0;
  if (summary && !window_->SummaryShown()) return S_OK;
  EventGridControl* grid = summary ? window_->SummaryGrid() : window_->MainGrid();
  TVF_Grid::GridSelection* selection = grid->Selection();
  if (selection == nullptr) return S_OK;
  const int fr = grid->fixedRows, fc = grid->fixedColumns;
  if (range->rowBegin >= range->rowEnd) {
    selection->ClearSelection();
    return S_OK;
  }
  // The range names a data column. One without a display position comes back negative and falls to
  // position 0.
  const int column = std::max(0, layout_.DisplayPositionOf(range->column));
  selection->SetSelectionRange(GridRange{{range->rowBegin, fr}, {range->rowEnd, fr},
                                         {column, fc}, {column + 1, fc}});
  // The range's last row comes into view (rowEnd is past it): in a page of one row the selected
  // row, not the one after it.
  grid->EnsureRowVisible({range->rowEnd - 1, fr});
  if (!grid->IsColumnVisible({column, fc})) grid->ScrollToColumn({column, fc});
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetOptions(DWORD options) {
  if (window_ == nullptr) return E_FAIL;
  window_->SetOptions(options);
  // A summary shown now gets its columns.
  window_->Refresh(DataColumnCount());
  return S_OK;
}

HRESULT TVF_TableViewMgr::AddToDataPad(DWORD) {
  if (window_ == nullptr) return E_FAIL;
  return window_->AddToDataPad();
}

// Needs no window, so a layout can be loaded before CreateTableWindow, which keeps it if the
// column count fits. An open window is not refreshed here.
HRESULT TVF_TableViewMgr::LoadLayout(DWORD, IStream* stream) {
  return TableView::ReadColumnLayout(stream, defaultWidth_, &layout_);
}

HRESULT TVF_TableViewMgr::SaveLayout(DWORD, IStream* stream) {
  return TableView::WriteColumnLayout(stream, layout_, defaultWidth_);
}

HRESULT TVF_TableViewMgr::ScrollToRow(DWORD area, LONG row) {
  if (window_ == nullptr) return E_FAIL;
  // While the latest row is being shown, a requested position is ignored and still reported as
  // success.
  if (showLatest_) return S_OK;
  EventGridControl* grid =
      (area & TableView::kSummaryArea) ? window_->SummaryGrid() : window_->MainGrid();
  const int fr = grid->fixedRows;
  const int rows = fr + grid->Pane()->rowCount;
  // With 1 fixed row and 10 table rows, rows is 11: row 10 is scrolled to, while 11 or -1 goes to
  // the end.
  if (row >= 0 && row < rows)
    grid->ScrollToRow({static_cast<int>(row), fr});  // the title row leaves the grid as it is
  else
    grid->ScrollToRow({rows, fr});  // the end: the last full page
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetShowLatestRow(DWORD, LONG state) {
  if (window_ == nullptr) return E_FAIL;
  // Only the low 16 bits count, the size of a VARIANT_BOOL: -1 turns the state on, 0x10000 leaves
  // it off.
  showLatest_ = (static_cast<DWORD>(state) & 0xFFFFu) != 0;
  window_->MainGrid()->SetShowLatest(showLatest_);
  return S_OK;
}

HRESULT TVF_TableViewMgr::ExportCsv(DWORD, const char16_t* fileName) {
  if (window_ == nullptr) return E_FAIL;
  return window_->ExportTableCsv(fileName);
}

HRESULT TVF_TableViewMgr::CreatePrintout(DWORD area, IKivPrintout** printout) {
  if (window_ == nullptr) return E_FAIL;
  if (printout == nullptr) return E_POINTER;
  const bool summary = (area & TableView::kSummaryArea) != 0;
  *printout = window_->CreatePrintout(summary ? window_->SummaryGrid() : window_->MainGrid(),
                                      summary ? TableView::kSummaryArea : TableView::kMainArea);
  return S_OK;
}

// ---- ITableViewManagerMac

HRESULT TVF_TableViewMgr::DisplayToDataCell(DWORD, CellCoordinate cell, CellCoordinate* out) {
  if (out == nullptr) return E_POINTER;
  *out = cell;
  if (window_ == nullptr) return E_FAIL;
  // Without data columns the cell goes back unchanged.
  if (HasDataColumns()) *out = ToData(cell);
  return S_OK;
}

HRESULT TVF_TableViewMgr::DataToDisplayCell(DWORD, CellCoordinate cell, CellCoordinate* out) {
  if (out == nullptr) return E_POINTER;
  // The mapping needs only the layout, so out is filled even when the result is E_FAIL for want of
  // a window. A column with no display position gives plain 0, which drops the row as well.
  const std::int32_t position = layout_.DisplayPositionOf(CellColumn(cell));
  *out = position < 0 ? 0 : MakeCell(CellRow(cell), static_cast<std::uint32_t>(position));
  return window_ == nullptr ? E_FAIL : S_OK;
}

// ---- ITableViewMgrInternal

HRESULT TVF_TableViewMgr::MoveColumn(DWORD, LONG from, LONG to) {
  // Both arguments are display positions, so 4 columns accept 0 to 3. Only the layout changes;
  // nothing is redrawn from here.
  const auto n = static_cast<LONG>(layout_.order.size());
  if (from < 0 || from >= n || to < 0 || to >= n) return E_FAIL;
  layout_.Move(from, to);
  return S_OK;
}

// The default width is written first, so the caller has a usable value even on the failures that
// follow. Stored widths carry kUserWidthBias, added by SetColumnWidth and taken off here: a width
// set to 80 reads back as 80.
HRESULT TVF_TableViewMgr::GetColumnWidth(DWORD, LONG position, LONG* width) {
  if (width == nullptr) return E_POINTER;
  *width = defaultWidth_;
  if (window_ == nullptr) return E_FAIL;
  if (!HasDataColumns()) return S_OK;
  if (!ValidWidthPosition(position)) return E_FAIL;
  *width = layout_.widths[static_cast<size_t>(layout_.DataColumnOf(position))] -
           TableView::kUserWidthBias;
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetColumnWidth(DWORD, LONG position, LONG width) {
  if (window_ == nullptr) return E_FAIL;
  // Without data columns there is no layout entry to change, so the width is dropped and success
  // reported.
  if (!HasDataColumns()) return S_OK;
  if (!ValidWidthPosition(position)) return E_FAIL;
  layout_.widths[static_cast<size_t>(layout_.DataColumnOf(position))] =
      width + TableView::kUserWidthBias;
  return S_OK;
}

// ---- ITableDataManager

HRESULT TVF_TableViewMgr::GetCellText(DWORD area, CellCoordinate cell, Qor::String* text) {
  if (text == nullptr) return E_POINTER;
  // Cells drawn before there are data columns get empty text, and the user's source is not asked
  // about columns it does not have.
  if (!HasDataColumns()) {
    *text = Qor::String();
    return S_OK;
  }
  if (data_ == nullptr) return E_FAIL;
  return data_->GetCellText(area, ToData(cell), text);
}

HRESULT TVF_TableViewMgr::GetCellStyle(DWORD area, CellCoordinate cell, std::uint32_t* style) {
  if (style == nullptr) return E_POINTER;
  if (!HasDataColumns()) {
    *style = TableView::kCellOrdinary;
    return S_OK;
  }
  if (data_ == nullptr) return E_FAIL;
  return data_->GetCellStyle(area, ToData(cell), style);
}

HRESULT TVF_TableViewMgr::GetColumnCount(DWORD area, LONG* count) {
  return data_ ? data_->GetColumnCount(area, count) : E_FAIL;
}

HRESULT TVF_TableViewMgr::GetSourceName(DWORD area, Qor::String* name) {
  return data_ ? data_->GetSourceName(area, name) : E_FAIL;
}

HRESULT TVF_TableViewMgr::GetTableName(DWORD area, Qor::String* name) {
  return data_ ? data_->GetTableName(area, name) : E_FAIL;
}

// ---- ITableUserActionHandler

HRESULT TVF_TableViewMgr::SelectionChanged(DWORD area, const TableView::SelectedColumnRows* ranges,
                                           LONG count) {
  if (actions_ == nullptr || !HasDataColumns()) return S_OK;
  // The caller's ranges are const, so the columns are mapped in a copy. If position 0 shows data
  // column 2, a range on column 0 is reported on column 2 with its rows unchanged. An empty
  // selection passes on the original pointer and count, so the user's handler still hears of it.
  std::vector<TableView::SelectedColumnRows> mapped;
  if (ranges != nullptr && count > 0) {
    mapped.assign(ranges, ranges + count);
    for (TableView::SelectedColumnRows& r : mapped)
      r.column = static_cast<std::int32_t>(layout_.DataColumnOf(r.column));
  }
  return actions_->SelectionChanged(area, mapped.empty() ? ranges : mapped.data(), count);
}

HRESULT TVF_TableViewMgr::CellClicked(DWORD area, CellCoordinate cell) {
  if (actions_ == nullptr || !HasDataColumns()) return S_OK;
  return actions_->CellClicked(area, ToData(cell));
}

HRESULT TVF_TableViewMgr::CellEdited(DWORD area, CellCoordinate cell, const char16_t* newText) {
  if (actions_ == nullptr || !HasDataColumns()) return S_OK;
  return actions_->CellEdited(area, ToData(cell), newText);
}

HRESULT TVF_TableViewMgr::CellCommand(DWORD first, LONG kind, CellCoordinate cell, LONG item) {
  if (actions_ == nullptr || !HasDataColumns()) return S_OK;
  // Only the cell is mapped; first, kind and item reach the user's handler as they came.
  return actions_->CellCommand(first, kind, ToData(cell), item);
}

HRESULT TVF_TableViewMgr::ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) {
  if (actions_ == nullptr || !HasDataColumns()) return S_OK;
  // Only reports the change: showLatest_, which ScrollToRow reads, is not touched here.
  return actions_->ShowLatestRowToggled(area, state);
}
