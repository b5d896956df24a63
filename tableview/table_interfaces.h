// table_interfaces.h — the contract through which a view shows a table: the 64-bit cell
// coordinate, the two table areas, the cell style word, the selection record and the seven
// interfaces (three offered by the table view manager, four implemented by the table's user).
//
// A cell is one unsigned 64-bit value: the row in the low 32 bits, the column in the high 32
// bits. Row 0 is the title row, data rows follow from 1; column 0 holds the row labels.
#pragma once
#include <cstdint>

#include "foundation/qor_string.h"
#include "platform/base/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win/user/winuser.h"


namespace TableView {

using CellCoordinate = std::uint64_t;

inline constexpr CellCoordinate MakeCell(std::uint32_t row, std::uint32_t column) {
  return (static_cast<CellCoordinate>(column) << 32) | row;
}
inline constexpr std::uint32_t CellRow(CellCoordinate cell) {
  return static_cast<std::uint32_t>(cell & 0xFFFFFFFFu);
}
inline constexpr std::uint32_t CellColumn(CellCoordinate cell) {
  return static_cast<std::uint32_t>(cell >> 32);
}

// The area word of every call into the user's interfaces.
inline constexpr DWORD kMainArea = 8;
inline constexpr DWORD kSummaryArea = 16;
// Low bits the grid adds to the area word of SelectionChanged and CellClicked.
inline constexpr DWORD kAreaByMouse = 1;
inline constexpr DWORD kAreaClick = 1;
inline constexpr DWORD kAreaDoubleClick = 2;
inline constexpr DWORD kAreaRightClick = 4;

// The cell style word answered by GetCellStyle.
enum CellStyle : std::uint32_t {
  kCellOrdinary = 0x1,        // on a row label: drawn left-aligned
  kCellClickEdits = 0x2,      // a single click opens the editor
  kCellDoubleClickEdits = 0x4,
  kCellList = 0x8,            // the text is an index into the grid's list strings
  kCellTitle = 0x10,          // a row-0 cell giving its column's title
  kCellPlaceholder = 0x80,
  kCellDrawnEmpty = 0x100,
  kCellTabMovesDown = 0x800,
  kCellIndented = 0x1000,     // three leading spaces on screen
  kCellHighlighted = 0x4000,  // background RGB(230, 78, 28)
};

// The table window's option word (ITableViewManager::SetOptions).
enum TableOption : std::uint32_t {
  kOptionEditable = 0x1,
  kOptionSummaryShown = 0x2,
  kOptionRowMode = 0x8,          // selections cover whole rows; exports take all their columns
  kOptionColumnsMovable = 0x10,
  kOptionIncludeLeading = 0x20,  // exports include the row-label column
  kOptionWithTitles = 0x40,      // exports begin with a line of column titles
  kOptionNoHorizontalBar = 0x80,
  kOptionPrintAllRows = 0x100,
  kOptionShowLatestToggle = 0x200,
};

// One selected column and its half-open row range, in the data manager's row numbering.
struct SelectedColumnRows {
  std::int32_t column;
  std::int32_t rowBegin;
  std::int32_t rowEnd;
};

}  // namespace TableView

inline constexpr GUID IID_ITableViewManager = {
    0x6B0E3A21, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x01}};
inline constexpr GUID IID_ITableViewManagerMac = {
    0x6B0E3A22, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x02}};
inline constexpr GUID IID_ITableViewMgrInternal = {
    0x6B0E3A23, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x03}};
inline constexpr GUID IID_ITableDataManager = {
    0x6B0E3A24, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x04}};
inline constexpr GUID IID_ITableUserActionHandler = {
    0x6B0E3A25, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x05}};
inline constexpr GUID IID_ITableStoredRowInfo = {
    0x6B0E3A26, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x06}};
inline constexpr GUID IID_IListGenerator = {
    0x6B0E3A27, 0x54C7, 0x4F0B, {0x9A, 0x3E, 0x21, 0x7C, 0x44, 0x0D, 0x8B, 0x07}};

struct ITableDataManager;
struct ITableStoredRowInfo;
struct ITableUserActionHandler;
struct IListGenerator;
struct IKivPrintout;

// The manager's interfaces (implemented by the table view manager).
struct ITableViewManager : IUnknown {
  virtual HRESULT CreateTableWindow(DWORD options, HWND parent, IUnknown* hostDocument,
                                    IUnknown* hostViewHandler, ITableDataManager* data,
                                    ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actions,
                                    IListGenerator* listGenerator) = 0;
  virtual HRESULT Move(DWORD reserved, LONG x, LONG y, LONG width, LONG height,
                       LONG rowLabelWidth, LONG defaultColumnWidth, LONG extra) = 0;
  virtual HRESULT DestroyTableWindow() = 0;
  virtual HRESULT ColumnsChanged(DWORD reserved) = 0;
  virtual HRESULT InvalidateCell(DWORD reserved, TableView::CellCoordinate cell) = 0;
  virtual HRESULT SelectRows(DWORD area, LONG firstRow, LONG endRow) = 0;
  virtual HRESULT SelectCells(DWORD area, const TableView::SelectedColumnRows* range) = 0;
  virtual HRESULT SetOptions(DWORD options) = 0;
  virtual HRESULT AddToDataPad(DWORD reserved) = 0;
  virtual HRESULT LoadLayout(DWORD reserved, IStream* stream) = 0;
  virtual HRESULT SaveLayout(DWORD reserved, IStream* stream) = 0;
  virtual HRESULT Unused() = 0;  // answers E_NOTIMPL
  virtual HRESULT ScrollToRow(DWORD area, LONG row) = 0;
  virtual HRESULT SetShowLatestRow(DWORD reserved, LONG state) = 0;
  virtual HRESULT ExportCsv(DWORD reserved, const char16_t* fileName) = 0;
  virtual HRESULT CreatePrintout(DWORD area, IKivPrintout** printout) = 0;
};

struct ITableViewManagerMac : IUnknown {
  virtual HRESULT DisplayToDataCell(DWORD reserved, TableView::CellCoordinate cell,
                                    TableView::CellCoordinate* out) = 0;
  virtual HRESULT DataToDisplayCell(DWORD reserved, TableView::CellCoordinate cell,
                                    TableView::CellCoordinate* out) = 0;
};

struct ITableViewMgrInternal : IUnknown {
  virtual HRESULT MoveColumn(DWORD reserved, LONG from, LONG to) = 0;
  virtual HRESULT GetColumnWidth(DWORD reserved, LONG position, LONG* width) = 0;
  virtual HRESULT SetColumnWidth(DWORD reserved, LONG position, LONG width) = 0;
};

// The user's interfaces (implemented by the view that owns the table).
struct ITableDataManager : IUnknown {
  virtual HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) = 0;
  virtual HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell,
                               std::uint32_t* style) = 0;
  virtual HRESULT GetColumnCount(DWORD area, LONG* count) = 0;
  virtual HRESULT GetSourceName(DWORD area, Qor::String* name) = 0;
  virtual HRESULT GetTableName(DWORD area, Qor::String* name) = 0;
};

struct ITableUserActionHandler : IUnknown {
  virtual HRESULT SelectionChanged(DWORD area, const TableView::SelectedColumnRows* ranges,
                                   LONG count) = 0;
  virtual HRESULT CellClicked(DWORD area, TableView::CellCoordinate cell) = 0;
  virtual HRESULT CellEdited(DWORD area, TableView::CellCoordinate cell,
                             const char16_t* newText) = 0;
  // kind 1: clear the cell (first is the grid's clear code); kind 2: context-menu item `item`
  // (first is the area). A non-zero answer to kind 1 makes the grid report the cell as edited.
  virtual HRESULT CellCommand(DWORD first, LONG kind, TableView::CellCoordinate cell,
                              LONG item) = 0;
  virtual HRESULT ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) = 0;
};

struct ITableStoredRowInfo : IUnknown {
  virtual HRESULT GetStoredRowCount(DWORD area, LONG* count) = 0;
};

struct IListGenerator : IUnknown {
  virtual HRESULT GetListItemCount(DWORD reserved, TableView::CellCoordinate cell,
                                   LONG* count) = 0;
  // E_FAIL with an empty text for an index without item.
  virtual HRESULT GetListItemText(DWORD reserved, TableView::CellCoordinate cell, LONG index,
                                  Qor::String* text) = 0;
};
