// table_renderer.h — TVF_Renderer: what turns a table supplied through ITableDataManager into what
// a grid shows. It builds the grid's columns (titles from the title row, widths from the table
// view manager), paints the cells of one column by their style bits, gives the row labels, and
// writes rows of the table as spreadsheet text or into the host's Data Pad.
//
// Numbering: grid row r (data index) shows the data manager's row r + row offset, grid column c
// shows column c + column offset; the offsets are the grid's header line counts (1 and 1), so
// manager row 0 is the title row and manager column 0 the row labels.
//
// Printing. While the grid's printing flag is set (by the grid printout), placeholder cells
// (style 0x80) are drawn empty, trailing placeholder rows are not drawn, a column whose first data
// row is a placeholder is not drawn at all, and no font is selected (the printout selects the
// printer font). BeginPrintRange narrows the grid's rows to its valid selection (unless the grid
// prints all rows): printed row i is then the selection's first row + i, for the cells and the
// row labels alike; EndPrintRange gives the grid its row count back.
//
// Everything runs on the user-interface thread. The renderer is reference counted (one reference
// for its creator) and deletes itself at zero; it holds no reference on the interfaces bound to
// it, which must outlive the binding (Unbind before they go).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "tableview/grid_control.h"
#include "tableview/record_pixmap.h"

struct IHostDataPad;

// The colour of a cell with style 0x4000, and of placeholder (0x80) text.
inline constexpr COLORREF kHighlightedCellColour = RGB(230, 78, 28);
// What a list cell with the placeholder bit shows on screen.
inline constexpr char16_t kSelectChannelText[] = u"<Select Channel>";
// What a cell of style 0x1000 shows before its text (on screen and in row labels).
inline constexpr char16_t kIndentText[] = u"   ";
// The Data Pad's rows are 0 to kDataPadLastRow; its first kDataPadScanColumns columns tell a used
// row from an empty one.
inline constexpr std::int32_t kDataPadLastRow = 1048575;
inline constexpr std::int32_t kDataPadScanColumns = 26;
// Memory asked for per cell added to the Data Pad, in bytes.
inline constexpr std::uint64_t kDataPadBytesPerCell = 20;
// The default width of the one column of a table without data columns, in pixels.
inline constexpr int kDefaultColumnWidth = 100;

class TVF_Renderer : public TVF_Grid::GridRenderer {
 public:
  // Serves `grid` (not owned; it must outlive the renderer's use): takes its header line counts as
  // the row and column offsets and makes the title font (the default GUI face, 10 points, bold)
  // on a screen DC. Count 1 for the creator.
  explicit TVF_Renderer(TVF_Grid::GridControl* grid);
  TVF_Renderer(const TVF_Renderer&) = delete;
  TVF_Renderer& operator=(const TVF_Renderer&) = delete;

  ULONG AddRef();
  ULONG Release();

  // Binds the table: `rowInfo` is asked for ITableStoredRowInfo (by the renderer and by its new
  // pixel map); `area` is 8 (main) or 16 (summary). No reference is kept on mgr, data or the row
  // information (the pixel map keeps one on the row information).
  void Bind(ITableViewMgrInternal* mgr, ITableDataManager* data, IUnknown* rowInfo, DWORD area);
  // Forgets the bound interfaces and releases the pixel map.
  void Unbind();

  // Rebuilds the grid's columns from the data manager's column count (titles, widths), gives the
  // grid row offset + the pixel map's extent as its row count and invalidates it.
  void RefreshColumns();

  // ---- GridRenderer
  bool PaintColumn(HDC dc, const TVF_Grid::ColumnBox& box, TVF_Grid::RowPosCursor& rows,
                   const TVF_Grid::GridPos& end, int* widestText, int* lowestBottom) override;
  void FillCellBackground(HDC dc, const TVF_Grid::GridCell& cell, int kind,
                          const COLORREF* colour) override;
  void DrawCellFrame(HDC dc, const TVF_Grid::GridCell& cell, const RECT& r,
                     bool selected) override;
  // The text of column 0 of the row (three spaces before it for style 0x1000).
  void WriteRowLabel(const TVF_Grid::GridPos& row, std::u16string& text) override;
  void BeginPrintRange() override;
  void EndPrintRange() override;

  // Appends rows of the table to `out` as spreadsheet text: `first` and `last` are grid rows
  // (last included; a negative index in either means all data rows), clamped to the stored rows.
  // The columns are the leading ones (when includeLeading) and the data columns, or the grid
  // selection's columns when it has a valid selection and is not in row mode. With titles a line
  // of column titles comes first. Each cell ends with `separator`, the last of a line with CR LF;
  // list cells (0x8) give their list string, placeholders (0x80) nothing; a cell holding the
  // separator, a double quote, CR or LF is enclosed in double quotes with its quotes doubled.
  // Progress "Copying" shows the percentage of stored rows written. S_OK; S_FALSE when the user
  // cancelled through the progress (`out` then holds the rows written so far).
  HRESULT WriteText(std::u16string& out, const TVF_Grid::GridPos& first,
                    const TVF_Grid::GridPos& last, bool includeLeading, bool withTitles,
                    std::u16string_view separator);
  // Appends the same rows and titles to the Data Pad, after the last used block with one empty
  // row between (an empty pad: from row 1); list cells give their list string, other texts are
  // written unchanged. S_OK; S_FALSE when cancelled (the rows written stay) or when the pad's last
  // row would be passed; E_OUTOFMEMORY when the available virtual memory is below rows × columns
  // × 20 bytes (nothing written) or an allocation fails; E_POINTER without a pad.
  HRESULT WriteToDataPad(IHostDataPad* pad, const TVF_Grid::GridPos& first,
                         const TVF_Grid::GridPos& last, bool includeLeading, bool withTitles);

  // ---- State
  TVF_Grid::GridControl* Grid() const { return grid_; }
  DWORD Area() const { return area_; }
  std::int32_t RowOffset() const { return rowOffset_; }
  std::int32_t ColumnOffset() const { return columnOffset_; }
  // The column state of the last refresh: {count, offset}; {-1, -1} before the first.
  std::int32_t LastColumnCount() const { return stateCount_; }
  std::int32_t LastColumnOffset() const { return stateOffset_; }
  bool HasDataColumns() const { return stateCount_ != stateOffset_; }
  HFONT TitleFont() const { return *titleFont_.font; }
  int DefaultColumnWidth() const { return defaultWidth_; }
  void SetDefaultColumnWidth(int width) { defaultWidth_ = width; }
  TVF_PixMap* PixMap() const { return pixmap_; }
  // The title of display column i: the text of its row-0 cell when that has style 0x10.
  Qor::String ColumnTitle(std::int32_t column) const;
  // The data manager's row a grid row shows (the selection's rows while a print range is set).
  std::int32_t DataRowOf(const TVF_Grid::GridPos& row) const;

 private:
  ~TVF_Renderer() override;

  struct ColumnCache {
    std::int64_t position = -1;  // the pixel map's last located position
    std::int32_t record = 0;
  };
  struct CellContent {
    Qor::String text;
    std::uint32_t style = 0;
  };
  struct RowRange {
    std::int32_t first = 0, end = 0;  // manager rows, end excluded
  };
  struct ColumnRange {
    std::int32_t first = 0, end = 0;  // absolute columns, end excluded
    std::int32_t leading = 0;         // the leading offset
  };

  LONG StoredRows() const;
  std::uint32_t StyleOf(std::int32_t row, std::int32_t column) const;
  CellContent CellOf(std::int32_t row, std::int32_t column) const;
  // The list string of a list cell's text (empty for no entry).
  Qor::String ListString(const Qor::String& text) const;
  RowRange RowsOf(const TVF_Grid::GridPos& first, const TVF_Grid::GridPos& last) const;
  ColumnRange ColumnsOf(bool includeLeading) const;
  // The text an export writes for a cell: list cells their list string; with `blankPlaceholder`
  // placeholders empty.
  Qor::String ExportText(std::int32_t row, std::int32_t column, bool blankPlaceholder) const;

  std::atomic<LONG> refs_{1};
  TVF_Grid::GridControl* grid_;
  std::int32_t rowOffset_;
  std::int32_t columnOffset_;
  ITableViewMgrInternal* mgr_ = nullptr;
  ITableDataManager* data_ = nullptr;
  ITableStoredRowInfo* rowInfo_ = nullptr;
  DWORD area_ = TableView::kMainArea;
  TVF_PixMap* pixmap_ = nullptr;  // one reference
  std::int32_t stateCount_ = -1;
  std::int32_t stateOffset_ = -1;
  ::FontAndMetrics titleFont_;
  std::vector<ColumnCache> cache_;
  std::int32_t rememberedRows_ = -1;  // the grid's row count while a print range is set
  std::int32_t printFirstRow_ = 0;    // the selection's first row (manager numbering)
  int defaultWidth_ = kDefaultColumnWidth;
  int defaultFigures_ = 4;
};
