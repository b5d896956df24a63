// table_view_mgr.h — TVF_TableViewMgr: the object through which a view of the module shows a
// table. The view creates one (CreateTableViewMgr), hands it its parent window, its host objects
// and the objects that supply the table and receive the user's actions; the manager creates and
// drives the table window (table_view.h), keeps the user's column order and widths
// (column_layout.h), maps between displayed and data columns, keeps the layout as a stream, and
// forwards copy, Data Pad, CSV and print requests to the window.
//
// Display-to-data mapping: the column part of a cell is a display position; while it lies in the
// display order it is replaced by the data column id shown there, else it passes unchanged. Every
// data and action call from the grids passes through the manager's own ITableDataManager and
// ITableUserActionHandler, which map and forward to the user's objects (held without references:
// the view outlives its table window).
//
// Failures: operations that need the table window answer E_FAIL without it (also the column width
// and mapping calls, which read the main renderer's column state). MoveColumn, GetColumnWidth and
// SetColumnWidth answer E_FAIL for a position outside the layout. LoadLayout changes nothing unless
// the whole stream is good (E_FAIL otherwise) and throws XQor(QOR_E_NEWERVERSION) for a newer
// stream. Everything runs on the user-interface thread.
#pragma once
#include <atomic>
#include <memory>

#include "platform/owl/window.h"
#include "tableview/column_layout.h"
#include "tableview/table_interfaces.h"

class TVF_TableView;

// The default column width of a new manager, in pixels.
inline constexpr LONG kManagerDefaultColumnWidth = 100;

class TVF_TableViewMgr final : public ITableViewManager,
                               public ITableViewManagerMac,
                               public ITableViewMgrInternal,
                               public ITableDataManager,
                               public ITableUserActionHandler {
 public:
  TVF_TableViewMgr() = default;
  TVF_TableViewMgr(const TVF_TableViewMgr&) = delete;
  TVF_TableViewMgr& operator=(const TVF_TableViewMgr&) = delete;

  // IUnknown: IUnknown and ITableViewManager are the same pointer; ITableViewManagerMac,
  // ITableViewMgrInternal, ITableUserActionHandler and ITableDataManager; E_NOINTERFACE else.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- ITableViewManager
  HRESULT CreateTableWindow(DWORD options, HWND parent, IUnknown* hostDocument,
                            IUnknown* hostViewHandler, ITableDataManager* data,
                            ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actions,
                            IListGenerator* listGenerator) override;
  HRESULT Move(DWORD reserved, LONG x, LONG y, LONG width, LONG height, LONG rowLabelWidth,
               LONG defaultColumnWidth, LONG extra) override;
  HRESULT DestroyTableWindow() override;
  HRESULT ColumnsChanged(DWORD reserved) override;
  HRESULT InvalidateCell(DWORD reserved, TableView::CellCoordinate cell) override;
  HRESULT SelectRows(DWORD area, LONG firstRow, LONG endRow) override;
  HRESULT SelectCells(DWORD area, const TableView::SelectedColumnRows* range) override;
  HRESULT SetOptions(DWORD options) override;
  HRESULT AddToDataPad(DWORD reserved) override;
  HRESULT LoadLayout(DWORD reserved, IStream* stream) override;
  // S_OK, or the stream's failure (a layout that did not reach the stream is not reported saved).
  HRESULT SaveLayout(DWORD reserved, IStream* stream) override;
  HRESULT Unused() override { return E_NOTIMPL; }
  HRESULT ScrollToRow(DWORD area, LONG row) override;
  HRESULT SetShowLatestRow(DWORD reserved, LONG state) override;
  HRESULT ExportCsv(DWORD reserved, const char16_t* fileName) override;
  HRESULT CreatePrintout(DWORD area, IKivPrintout** printout) override;

  // ---- ITableViewManagerMac
  HRESULT DisplayToDataCell(DWORD reserved, TableView::CellCoordinate cell,
                            TableView::CellCoordinate* out) override;
  HRESULT DataToDisplayCell(DWORD reserved, TableView::CellCoordinate cell,
                            TableView::CellCoordinate* out) override;

  // ---- ITableViewMgrInternal
  HRESULT MoveColumn(DWORD reserved, LONG from, LONG to) override;
  HRESULT GetColumnWidth(DWORD reserved, LONG position, LONG* width) override;
  HRESULT SetColumnWidth(DWORD reserved, LONG position, LONG width) override;

  // ---- ITableDataManager (mapped and forwarded to the user's)
  HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) override;
  HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell, std::uint32_t* style) override;
  HRESULT GetColumnCount(DWORD area, LONG* count) override;
  HRESULT GetSourceName(DWORD area, Qor::String* name) override;
  HRESULT GetTableName(DWORD area, Qor::String* name) override;

  // ---- ITableUserActionHandler (mapped and forwarded to the user's)
  HRESULT SelectionChanged(DWORD area, const TableView::SelectedColumnRows* ranges,
                           LONG count) override;
  HRESULT CellClicked(DWORD area, TableView::CellCoordinate cell) override;
  HRESULT CellEdited(DWORD area, TableView::CellCoordinate cell, const char16_t* newText) override;
  HRESULT CellCommand(DWORD first, LONG kind, TableView::CellCoordinate cell, LONG item) override;
  HRESULT ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) override;

  // ---- State (the module's own code and tests)
  const TableView::ColumnLayout& Layout() const { return layout_; }
  TVF_TableView* TableWindow() const { return window_; }
  LONG DefaultColumnWidth() const { return defaultWidth_; }
  bool ShowLatestRow() const { return showLatest_; }

 private:
  ~TVF_TableViewMgr();
  // Order 0 … n−1 and n default widths for the data manager's column count (nothing without one).
  void ResetLayout();
  LONG DataColumnCount() const;
  // True while the table window's main renderer has data columns.
  bool HasDataColumns() const;
  TableView::CellCoordinate ToData(TableView::CellCoordinate cell) const;
  bool ValidWidthPosition(LONG position) const;

  std::atomic<LONG> refs_{1};
  TVF_TableView* window_ = nullptr;
  std::unique_ptr<owl::TWindow> parentAlias_;  // the parent when it is no OWL window
  TableView::ColumnLayout layout_;
  ITableDataManager* data_ = nullptr;
  ITableUserActionHandler* actions_ = nullptr;
  LONG defaultWidth_ = kManagerDefaultColumnWidth;
  bool showLatest_ = false;
};

// A new manager with an empty layout, default width 100 and show-latest off, with one reference.
// E_POINTER for a null out pointer.
HRESULT CreateTableViewMgr(ITableViewManager** manager);
