// The table renderer: columns, cell painting, row labels, the print range, and the rows of the
// table as spreadsheet text and as a Data Pad block.
#include "tableview/table_renderer.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "hostclient/channel_helpers.h"
#include "hostclient/data_pad_interfaces.h"
#include "hostclient/host_commands.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/memory_status.h"
#include "tableview/export_progress.h"
#include "tableview/table_text.h"

using TVF_Grid::GridCell;
using TVF_Grid::GridPos;

using TableView::ExportProgress;

// Turns bound table data into grid columns, painted cells, row labels and exported rows. Bind
// supplies the interfaces, then RefreshColumns builds the columns and sets cache_ and stateCount_,
// without which PaintColumn draws no cell. Cell reads go through CellOf and StyleOf, which give
// empty content while nothing is bound. BeginPrintRange and EndPrintRange switch the row mapping
// that DataRowOf applies to cells and labels. WriteText and WriteToDataPad share RowsOf, ColumnsOf
// and ExportText, so both pick the same rows and columns.
TVF_Renderer::TVF_Renderer(TVF_Grid::GridControl* grid)
    : grid_(grid), rowOffset_(grid->fixedRows), columnOffset_(grid->fixedColumns) {
  HDC screen = ::GetDC(nullptr);
  MakeDefaultGuiFont(titleFont_, screen, true);
  ::ReleaseDC(nullptr, screen);
}

TVF_Renderer::~TVF_Renderer() { Unbind(); }

ULONG TVF_Renderer::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG TVF_Renderer::Release() {
  // The new count is kept in a local because refs_ no longer exists once the object has deleted
  // itself.
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

void TVF_Renderer::Bind(ITableViewMgrInternal* mgr, ITableDataManager* data, IUnknown* rowInfo,
                        DWORD area) {
  // Releasing the former pixel map first matters: the assignment to pixmap_ below would otherwise
  // drop the pointer and leak its reference.
  Unbind();
  mgr_ = mgr, data_ = data, area_ = area;
  if (rowInfo != nullptr) {
    void* face = nullptr;
    if (SUCCEEDED(rowInfo->QueryInterface(IID_ITableStoredRowInfo, &face)) && face != nullptr) {
      rowInfo_ = static_cast<ITableStoredRowInfo*>(face);
      rowInfo_->Release();  // kept without a reference
    }
    // The pixel map is made even when the row information lacks ITableStoredRowInfo; rowInfo_ then
    // stays null and StoredRows gives 0. The reference added here is the one Unbind releases.
    pixmap_ = new TVF_PixMap(rowInfo, rowOffset_, columnOffset_, area);
    pixmap_->AddRef();
  }
}

void TVF_Renderer::Unbind() {
  // Clearing the pointer after the release lets Unbind run repeatedly, as it does from Bind, from
  // the destructor and from the table window's Detach.
  if (pixmap_) pixmap_->Release();
  pixmap_ = nullptr;
  mgr_ = nullptr, data_ = nullptr, rowInfo_ = nullptr;
}

// ---- Cells

LONG TVF_Renderer::StoredRows() const {
  // The count serves as an exclusive end in manager numbering, title row included: with one title
  // row, a count of 5 means data rows 1 to 4. Missing row information, a failing call or a
  // negative count all give 0.
  LONG rows = 0;
  if (rowInfo_ == nullptr || FAILED(rowInfo_->GetStoredRowCount(area_, &rows))) return 0;
  return std::max<LONG>(rows, 0);
}

std::uint32_t TVF_Renderer::StyleOf(std::int32_t row, std::int32_t column) const {
  std::uint32_t style = 0;
  // Negative indexes must be turned away before the casts below, which would make 4294967295 of
  // -1.
  if (data_ == nullptr || row < 0 || column < 0) return 0;
  if (FAILED(data_->GetCellStyle(area_,
                                 TableView::MakeCell(static_cast<std::uint32_t>(row),
                                                     static_cast<std::uint32_t>(column)),
                                 &style)))
    return 0;
  return style;
}

TVF_Renderer::CellContent TVF_Renderer::CellOf(std::int32_t row, std::int32_t column) const {
  CellContent cell;
  if (data_ == nullptr || row < 0 || column < 0) return cell;
  const TableView::CellCoordinate at =
      TableView::MakeCell(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
  // Text and style fail independently: a cell whose style cannot be read still shows its text, as
  // a cell with no style bits.
  if (FAILED(data_->GetCellText(area_, at, &cell.text))) cell.text = Qor::String();
  if (FAILED(data_->GetCellStyle(area_, at, &cell.style))) cell.style = 0;
  return cell;
}

Qor::String TVF_Renderer::ListString(const Qor::String& text) const {
  const std::vector<Qor::String>& strings = grid_->ListStrings();
  // A negative number, or one without entry, shows nothing.
  const std::optional<std::uint32_t> index = TVF_Grid::ParseListIndex(text.View());
  // The index is checked against the current list, which can be shorter than the number stored in
  // the cell.
  if (!index || *index >= strings.size()) return Qor::String();
  return strings[*index];
}

Qor::String TVF_Renderer::ColumnTitle(std::int32_t column) const {
  // The argument is a display column. Exports subtract the offset from an absolute column first,
  // so with an offset of 1 the leading column 0 arrives as -1 and is read from manager column 0
  // again.
  CellContent cell = CellOf(0, column + columnOffset_);
  if (!(cell.style & TableView::kCellTitle)) return Qor::String();
  return cell.text;
}

std::int32_t TVF_Renderer::DataRowOf(const GridPos& row) const {
  // A remembered row count doubles as the sign that a print range is set. With a selection
  // starting at row 5, the grid row with data index 2 reads manager row 7; without a range the
  // grid index already is the manager row.
  if (rememberedRows_ >= 0) return printFirstRow_ + row.DataIndex();
  return row.index;
}

// ---- Columns

void TVF_Renderer::RefreshColumns() {
  LONG count = 0;
  if (data_ == nullptr || FAILED(data_->GetColumnCount(area_, &count))) count = 0;
  const std::int32_t n = std::max<std::int32_t>(count, 0);
  // The count is remembered as delivered, leading columns included. TVF_TableView::Refresh
  // compares it with the next count to see whether columns went away.
  stateCount_ = n, stateOffset_ = columnOffset_;
  grid_->Pane()->RemoveAllColumns();
  // Five manager columns with an offset of 1 give four data columns; a count below the offset
  // gives none.
  const std::int32_t dataColumns = std::max(0, n - columnOffset_);
  // The cache gets one entry per data column, and PaintColumn uses its size to tell which columns
  // have cells to draw.
  cache_.assign(static_cast<size_t>(dataColumns), ColumnCache{});
  for (std::int32_t i = 0; i < dataColumns; ++i) {
    LONG width = defaultWidth_;
    if (mgr_ == nullptr || FAILED(mgr_->GetColumnWidth(0, i + columnOffset_, &width)))
      width = defaultWidth_;
    grid_->AddColumn(i, ColumnTitle(i), width);
  }
  // A table without data columns still gets one untitled column. As cache_ is empty then,
  // PaintColumn draws no cells in it.
  if (dataColumns == 0) grid_->AddColumn(0, Qor::String(), defaultWidth_);
  std::int64_t extent = 0;
  if (pixmap_) {
    // The map is reset before its extent is read, so that the row count below comes from the fresh
    // state. Without a map the extent stays 0 and no data rows remain.
    pixmap_->Reset(0);
    pixmap_->GetExtent(&extent);
  }
  grid_->SetRowCount({rowOffset_ + static_cast<std::int32_t>(extent), rowOffset_});
  grid_->InvalidateAll();
}

// ---- Painting

bool TVF_Renderer::PaintColumn(HDC dc, const TVF_Grid::ColumnBox& box,
                               TVF_Grid::RowPosCursor& rows, const GridPos& end, int* widestText,
                               int* lowestBottom) {
  int widest = 0, lowest = 0;
  const bool printing = grid_->printing;
  const std::int32_t column = box.number + columnOffset_;
  const bool cached = box.number >= 0 && static_cast<size_t>(box.number) < cache_.size();
  // A column outside the cache, or one left out of the printout, skips the whole loop: the row
  // cursor does not move, and both reported sizes are 0.
  if (cached && !(printing && (StyleOf(rowOffset_, column) & TableView::kCellPlaceholder))) {
    // Row limit: the stored rows, less the trailing placeholder rows while printing.
    std::int32_t stored = StoredRows();
    if (printing) {
      // With an offset of 1 and 5 stored rows this looks at row 4, the last one, and lowers the
      // limit to 4 if it is a placeholder. The test reads the first data column alone, so the
      // limit is the same for all columns, and it stops before the title row.
      while (stored > rowOffset_ &&
             (StyleOf(stored - rowOffset_, columnOffset_) & TableView::kCellPlaceholder))
        --stored;
    }
    ColumnCache& entry = cache_[static_cast<size_t>(box.number)];
    HGDIOBJ oldFont = ::GetCurrentObject(dc, OBJ_FONT);
    // The grid sets no background colour while printing: each cell starts from the printout's.
    const COLORREF printBackground = ::GetBkColor(dc);
    // The caller's cursor is advanced here, so after the loop it stands at the first row not
    // painted. The end row is excluded.
    for (; rows.HasRow() && rows.row.index < end.index; rows.Next()) {
      const std::int32_t row = DataRowOf(rows.row);
      if (pixmap_) {
        PixMapPlace place;
        std::int64_t recordEnd = 0;
        // The pixel map counts from the first data row, hence the offset taken off the manager
        // row.
        pixmap_->Locate(row - rowOffset_, &place, &recordEnd);
        entry.position = row - rowOffset_, entry.record = place.record;
      }
      const GridCell cell{rows.row, {column, columnOffset_}};
      // A highlighted cell changes the background colour of the device context; without this reset
      // the highlight would run on into the cells printed after it.
      if (printing) ::SetBkColor(dc, printBackground);
      grid_->FillCellBackground(dc, cell, grid_->ColumnKind(cell), nullptr);
      CellContent content;
      content.style = TableView::kCellOrdinary;
      // Rows past the stored ones still get a background and an empty cell, but no data is read
      // for them and they do not count towards the lowest bottom.
      const bool stored_row = row < stored && row >= 0;
      // A column beyond the count of the last refresh is drawn as an ordinary empty cell.
      if (stored_row && column < stateCount_) content = CellOf(row, column);
      const std::uint32_t style = content.style;
      Qor::String text = content.text;
      if (style & TableView::kCellDrawnEmpty) text = Qor::String();
      // A list cell holds a number, not its text. The string is looked up and then kept just for
      // cells with the click-edit bit; the placeholder prompt comes last so that it replaces
      // either result.
      if (style & TableView::kCellList) {
        text = text.IsEmpty() ? Qor::String() : ListString(text);
        if (!(style & TableView::kCellClickEdits)) text = Qor::String();
        if (style & TableView::kCellPlaceholder) text = kSelectChannelText;
      }
      if (style & TableView::kCellIndented) text = Qor::String(kIndentText) + text;
      if (style & TableView::kCellHighlighted) ::SetBkColor(dc, kHighlightedCellColour);
      // This has to follow the prompt and the indent, both of which would otherwise put text back
      // into a printed placeholder.
      if (printing && (style & TableView::kCellPlaceholder)) text = Qor::String();
      if (style & TableView::kCellPlaceholder) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
      if (!printing) {
        const bool title = (style & TableView::kCellTitle) &&
                           !(style & (TableView::kCellPlaceholder | TableView::kCellDrawnEmpty));
        ::SelectObject(dc, title ? TitleFont() : grid_->CellFont());
      }
      // The opaque fill covers the whole box even when the text is empty, which is how an empty
      // highlighted cell gets its colour.
      RECT r{box.left, rows.top, box.right, rows.bottom};
      // A text wider than the part of its cell that is shown (a narrow column, the column the
      // pane's edge cuts) is shortened with an ellipsis, a number filled with '#': nothing drawn
      // is cut, and no number is drawn in part. A title (a heading of the table's columns) is
      // drawn whole or not at all: the table scrolls sideways to show it.
      const int shown = std::min(box.right, box.clientRight) - box.left;
      const bool heading = (style & TableView::kCellTitle) != 0;
      std::u16string fitted = TVF_Grid::FitCellText(dc, text.View(), shown);
      if (heading && fitted != text.View()) fitted.clear();
      ::ExtTextOutW(dc, box.left, rows.top, ETO_CLIPPED | ETO_OPAQUE, &r, fitted.c_str(),
                    static_cast<UINT>(fitted.size()), nullptr);
      if (!text.IsEmpty()) {
        // The full text is measured, not the fitted one, so the caller learns the width the column
        // needs even where the text was shortened or a heading left out.
        SIZE size{0, 0};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.Length()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
      }
      if (stored_row) lowest = std::max(lowest, rows.bottom);
    }
    if (!printing) ::SelectObject(dc, oldFont);
  }
  if (widestText) *widestText = widest;
  if (lowestBottom) *lowestBottom = lowest;
  return true;
}

void TVF_Renderer::FillCellBackground(HDC dc, const GridCell& cell, int kind,
                                      const COLORREF* colour) {
  grid_->FillCellBackground(dc, cell, kind, colour);
}

void TVF_Renderer::DrawCellFrame(HDC dc, const GridCell& cell, const RECT& r, bool selected) {
  grid_->DrawCellFrame(dc, cell, r, selected);
}

void TVF_Renderer::WriteRowLabel(const GridPos& row, std::u16string& text) {
  // The row goes through DataRowOf as in PaintColumn, which keeps labels beside their cells while
  // a selection is printed.
  CellContent label = CellOf(DataRowOf(row), 0);
  text.clear();
  if (label.style & TableView::kCellIndented) text = kIndentText;
  text.append(label.text.View());
}

// ---- Print range

void TVF_Renderer::BeginPrintRange() {
  const TVF_Grid::GridSelection* selection = grid_->Selection();
  if (selection == nullptr || !selection->range.IsValid() || grid_->printAllRows) {
    // The value -1 marks that no range is set, so DataRowOf maps rows plainly and EndPrintRange
    // does nothing.
    rememberedRows_ = -1;
    return;
  }
  const TVF_Grid::GridRange& range = selection->range;
  // The count must be read before SetRowCount replaces it, as EndPrintRange restores the grid from
  // it.
  const std::int32_t count = grid_->Pane()->rowCount;
  // The end of the selection is excluded: rows 3 up to 6 give three data rows below the header
  // lines.
  grid_->SetRowCount({rowOffset_ + (range.rowEnd.index - range.rowBegin.index), rowOffset_});
  rememberedRows_ = count;
  printFirstRow_ = range.rowBegin.index;
}

void TVF_Renderer::EndPrintRange() {
  if (rememberedRows_ < 0) return;
  const std::int32_t count = rememberedRows_;
  // The range is cleared before the grid gets its rows back, so the plain row mapping already
  // holds when the count changes.
  rememberedRows_ = -1;
  grid_->SetRowCount({rowOffset_ + count, rowOffset_});
}

// ---- Text and Data Pad

TVF_Renderer::RowRange TVF_Renderer::RowsOf(const GridPos& first, const GridPos& last) const {
  const std::int32_t stored = StoredRows();
  // With 10 stored rows, first 3 and last 5 give the range 3 to 6, end excluded. With 4 stored
  // rows, first 3 and last 8 end at 4.
  RowRange range{rowOffset_, stored};
  if (first.index >= 0 && last.index >= 0) {
    range.first = std::max(first.index, rowOffset_);
    range.end = std::min(last.index + 1, stored);
  }
  // A first row past the stored ones gives an empty range, so the callers' loops and the size
  // estimate need no check of their own.
  if (range.end < range.first) range.end = range.first;
  return range;
}

TVF_Renderer::ColumnRange TVF_Renderer::ColumnsOf(bool includeLeading) const {
  LONG count = 0;
  if (data_ == nullptr || FAILED(data_->GetColumnCount(area_, &count))) count = 0;
  ColumnRange range;
  range.leading = includeLeading ? 0 : columnOffset_;
  range.first = range.leading;
  range.end = std::max<std::int32_t>(count, range.leading);
  const TVF_Grid::GridSelection* selection = grid_->Selection();
  // A selection replaces both ends, so includeLeading then has no say in which columns are
  // written; it still sets the leading field used by the size estimate. In row mode the full width
  // is written.
  if (selection && selection->range.IsValid() && !grid_->rowMode) {
    range.first = selection->range.columnBegin.index;
    range.end = std::min<std::int32_t>(selection->range.columnEnd.index, count);
    if (range.end < range.first) range.end = range.first;
  }
  return range;
}

Qor::String TVF_Renderer::ExportText(std::int32_t row, std::int32_t column,
                                     bool blankPlaceholder) const {
  CellContent cell = CellOf(row, column);
  if (cell.text.IsEmpty()) return cell.text;
  // The lookup ignores the click-edit and drawn-empty bits that PaintColumn obeys, so an export
  // can hold text the screen does not show.
  if (cell.style & TableView::kCellList) cell.text = ListString(cell.text);
  if (blankPlaceholder && (cell.style & TableView::kCellPlaceholder)) return Qor::String();
  return cell.text;
}

HRESULT TVF_Renderer::WriteText(std::u16string& out, const GridPos& first, const GridPos& last,
                                bool includeLeading, bool withTitles,
                                std::u16string_view separator) {
  ExportProgress progress(u"Copying");
  const RowRange rows = RowsOf(first, last);
  const ColumnRange columns = ColumnsOf(includeLeading);
  auto endCell = [&](std::int32_t column) {
    // The column end is excluded: for columns 1 to 3, column 1 is followed by the separator and
    // column 2 by the line end.
    if (column + 1 < columns.end)
      out.append(separator);
    else
      out.append(u"\r\n");
  };
  if (withTitles) {
    for (std::int32_t c = columns.first; c < columns.end; ++c) {
      TableText::AppendCell(out, ColumnTitle(c - columnOffset_).View(), separator);
      endCell(c);
    }
  }
  // Progress is measured against the stored rows of the whole table, so a part of it ends below
  // the full figure: three rows out of 100 report 3 of 100.
  const std::int64_t stored = StoredRows();
  for (std::int32_t r = rows.first; r < rows.end; ++r) {
    for (std::int32_t c = columns.first; c < columns.end; ++c) {
      TableText::AppendCell(out, ExportText(r, c, true).View(), separator);
      endCell(c);
    }
    // Cancelling is checked after a whole row, so the text does not end in the middle of a line.
    if (progress.Report(r - rows.first + 1, stored)) return S_FALSE;
  }
  return S_OK;
}

HRESULT TVF_Renderer::WriteToDataPad(IHostDataPad* pad, const GridPos& first,
                                     const GridPos& last, bool includeLeading,
                                     bool withTitles) {
  if (pad == nullptr) return E_POINTER;
  try {
    const RowRange rows = RowsOf(first, last);
    const ColumnRange columns = ColumnsOf(includeLeading);
    LONG count = 0;
    if (data_ == nullptr || FAILED(data_->GetColumnCount(area_, &count))) count = 0;
    // The memory a block of this size may take in the pad; failures of either call are ignored.
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1),
                               static_cast<SIZE_T>(-1));
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    if (::GlobalMemoryStatusEx(&memory)) {
      // The estimate takes the full column count, even when a selection narrows the columns: 1000
      // rows of 10 columns ask for 200,000 bytes at 20 bytes each.
      const std::uint64_t cells =
          static_cast<std::uint64_t>(std::max(0, rows.end - rows.first)) *
          static_cast<std::uint64_t>(std::max<std::int64_t>(0, count - columns.leading));
      if (memory.ullAvailVirtual < cells * kDataPadBytesPerCell) return E_OUTOFMEMORY;
    }
    ExportProgress progress(u"Adding to Data Pad");
    // The start: the second of the first two consecutive empty rows (row 1 in an empty pad).
    auto rowIsEmpty = [pad](std::int32_t row) {
      for (LONG c = 0; c < kDataPadScanColumns; ++c) {
        BSTR text = nullptr;
        const HRESULT hr = pad->GetCellText(row, c, &text);
        // A cell that cannot be read counts as empty, so a failing call does not mark the row as
        // used.
        const bool empty = FAILED(hr) || text == nullptr || text[0] == 0;
        SysFreeString(text);
        if (!empty) return false;
      }
      return true;
    };
    // With rows 0 to 4 used, rows 5 and 6 are the first empty pair and writing starts at row 6. If
    // no pair is found, row ends one past the last row, which the checks below turn into S_FALSE.
    std::int32_t row = 0;
    bool previousEmpty = false;
    for (; row <= kDataPadLastRow; ++row) {
      const bool empty = rowIsEmpty(row);
      if (empty && previousEmpty) break;
      previousEmpty = empty;
    }
    auto put = [pad](std::int32_t at, std::int32_t column, const Qor::String& text) {
      pad->SetCell(0, 0, at, column, text.c_str(), static_cast<SHORT>(-1));
    };
    if (withTitles) {
      if (row > kDataPadLastRow) return S_FALSE;
      for (std::int32_t c = columns.first; c < columns.end; ++c)
        put(row, c - columns.first, ColumnTitle(c - columnOffset_));
      ++row;
    }
    const std::int64_t stored = StoredRows();
    for (std::int32_t r = rows.first; r < rows.end; ++r, ++row) {
      if (row > kDataPadLastRow) return S_FALSE;
      // The pad column is counted from the first exported one, so a selection starting at column 3
      // still lands in the pad's column 0.
      for (std::int32_t c = columns.first; c < columns.end; ++c)
        put(row, c - columns.first, ExportText(r, c, false));
      if (progress.Report(r - rows.first + 1, stored)) return S_FALSE;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
