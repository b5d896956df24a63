// grid_printout.h — TVF_Grid::GridPrintout: a grid printed through the host's printing service.
//
// A KivPrintout (kind 3) over one grid of the table view: it answers the page count and draws one
// page at a time on the context the host hands in. Columns are laid out left to right over pages
// across, rows top to bottom over pages down; page p is vertical page p / pages across and
// horizontal page p mod pages across. The grid's renderer paints the cell texts of each printed
// column; the printout paints the column titles (vertical page 0 only), the row labels
// (horizontal page 0 only), the grid lines and the pagination.
//
// Printer scaling: widths scale by the printer's LOGPIXELSX over the screen's, heights by the
// LOGPIXELSY ratio; the printer fonts are the grid's cell and title fonts scaled so. Row height =
// printer cell font height × 1.4 (truncated). The first page keeps a header of 2 × the printer
// title font height for the titles; the rows on it and on later pages are whole rows.
//
// Pagination follows the drawing (so no printed row or column is lost): pages down = 1 when the
// printed rows fit the first page, else 1 + ceil((rows − rows on the first page) ÷ rows on later
// pages); pages across come from the one column walk that the drawing uses, in which a column that
// does not fit after others starts a new page and a column wider than the page is split over
// ceil(width ÷ page width) pages (the next columns go on after its last part).
//
// Trailing placeholder columns and rows (style 0x80 in their first data row or first data column)
// are left out, except that one placeholder column is kept when any is dropped. Printing a
// selection prints all its rows: printed row i is the selection's first row + i (the renderer's
// BeginPrintRange sets the grid's row count to the selection's).
//
// While the printout lives the grid paints without selection colours (its printing flag) and the
// renderer prints the range BeginPrintRange set up; destruction ends both. The grid must outlive
// the printout. User-interface thread only.
#pragma once
#include <memory>
#include <vector>

#include "hostclient/ui/kiv_printout.h"
#include "platform/owl/gdi_objects.h"
#include "tableview/grid_control.h"
#include "tableview/table_interfaces.h"

namespace TVF_Grid {

// The grid lines of a printout: dotted, RGB(16, 16, 16), 4 device pixels wide.
inline constexpr COLORREF kPrintGridColour = RGB(16, 16, 16);
inline constexpr int kPrintGridPenWidth = 4;
// The renderer's text box is this many device pixels narrower than its column on each side.
inline constexpr int kPrintCellInset = 9;

// One horizontal page of the column walk: its first printed column and that column's left edge
// relative to the page's left (the row-label width on page 0, 0 for a column starting the page,
// negative for the later parts of a column wider than the page).
struct PrintColumnPage {
  int firstColumn;
  int firstX;
};

// The column walk over printed widths for a page width W: page 0 starts after `rowLabelWidth`;
// a column that does not fit after others on a page starts the next page; a column wider than
// what is left of an empty page is split, each further page showing the next W pixels of it. At
// least one page; with W <= 0 every column is on page 0.
std::vector<PrintColumnPage> WalkPrintColumns(const std::vector<int>& widths, int rowLabelWidth,
                                              int pageWidth);

// Pages down for `rows` printed rows: 1 when they fit the first page, else
// 1 + ceil((rows - first) ÷ later). `later` below 1 counts as 1 and `first` below 0 as 0 (a page
// lower than one row still prints one row per page).
int PrintPagesDown(int rows, int first, int later);

class GridPrintout : public KivPrintout {
 public:
  // The printout of `grid` (not owned), whose data manager (`data`, area 8 or 16) answers the
  // placeholders; `hostObject` nullable. Sets the grid's printing flag and calls its renderer's
  // BeginPrintRange.
  GridPrintout(IUnknown* hostObject, const Qor::String& title, ITableDataManager* data,
               DWORD area, GridControl* grid, bool printRowLabels, bool printColumnTitles);

  // Measures the grid on the layout context: fonts, widths, rows and pages. 0 without contexts.
  int CountPages() override;
  // Draws page `page` (measuring first when CountPages has not run).
  void DrawPage(int page, owl::TDC& dc, const RECT& clip) override;

  // ---- The layout of the last count ---------------------------------------------------------
  int RowHeight() const { return rowHeight_; }
  int RowsOnFirstPage() const { return rowsFirst_; }
  int RowsOnLaterPages() const { return rowsLater_; }
  int PagesAcross() const { return pagesAcross_; }
  int PagesDown() const { return pagesDown_; }
  int PrintedRows() const { return printedRows_; }
  int PrintedColumns() const { return printedColumns_; }
  int RowLabelWidth() const { return rowLabelWidth_; }
  int CellFontHeight() const { return cellFontHeight_; }
  int TitleFontHeight() const { return titleFontHeight_; }
  const std::vector<int>& ColumnWidths() const { return widths_; }
  HFONT PrinterCellFont() const { return cellFont_ ? HFONT(*cellFont_) : nullptr; }
  HFONT PrinterTitleFont() const { return titleFont_ ? HFONT(*titleFont_) : nullptr; }
  // The width of the black title and label outlines on `dc`: half its dots per millimetre.
  static int LineWidth(const owl::TDC& dc);

 protected:
  ~GridPrintout() override;

 private:
  bool Measure();
  bool IsPlaceholder(int dataRow, int displayColumn) const;
  int DataRowOfPrinted(int printed) const;
  int CountPrintedColumns() const;
  int CountPrintedRows() const;
  void DrawRowLinesAndLabels(HDC dc, int h, int bodyTop, int rowBegin, int rowEnd, int lastLeft,
                             int lastRight, bool lastIsPlaceholder, int lineWidth);

  ITableDataManager* data_;
  DWORD area_;
  GridControl* grid_;
  GridRenderer* renderer_;
  bool printRowLabels_;
  bool printColumnTitles_;
  std::unique_ptr<owl::TFont> cellFont_;
  std::unique_ptr<owl::TFont> titleFont_;
  std::vector<int> widths_;
  std::vector<PrintColumnPage> across_;
  int cellFontHeight_ = 0;
  int titleFontHeight_ = 0;
  int rowLabelWidth_ = 0;
  int rowHeight_ = 0;
  int rowsFirst_ = 0;
  int rowsLater_ = 0;
  int pagesAcross_ = 0;
  int pagesDown_ = 0;
  int printedRows_ = 0;
  int printedColumns_ = 0;
  bool measured_ = false;
};

}  // namespace TVF_Grid
