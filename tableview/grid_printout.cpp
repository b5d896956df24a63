/*
 * Lays a grid out over printer pages and draws them one at a time. Measure fills the stored layout
 * (fonts, row height, column widths, page walk) from the layout context; CountPages redoes it on
 * each call, DrawPage just when no measurement has succeeded yet, so both work from the same
 * numbers. DrawPage splits the page number into a vertical and a horizontal part, paints titles,
 * cells and vertical lines column by column, then hands the drawn extent to DrawRowLinesAndLabels.
 * The grid stays in its printing state from constructor to destructor, so counting and drawing
 * belong within that span.
 */
#include "tableview/grid_printout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win/gdi/wingdi.h"

namespace TVF_Grid {

namespace {

// Row height on paper: the printer cell font height times this, truncated.
constexpr double kRowHeightPerFontHeight = 1.4;
// The row-label column is this many average characters wider than the longest label.
constexpr int kRowLabelExtraChars = 6;
constexpr double kMillimetresPerInch = 25.4;

struct ScreenResolution {
  int x, y;
};

ScreenResolution ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const ScreenResolution r{::GetDeviceCaps(screen, LOGPIXELSX), ::GetDeviceCaps(screen, LOGPIXELSY)};
  ::ReleaseDC(nullptr, screen);
  // Both values end up as divisors in the scaling below, so a device that reports nothing usable
  // counts as 96 dots per inch.
  return {r.x > 0 ? r.x : 96, r.y > 0 ? r.y : 96};
}

// The font of `screenFont` for a device of (printerX, printerY) dots per inch.
std::unique_ptr<owl::TFont> PrinterFont(HFONT screenFont, ScreenResolution screen, int printerX,
                                        int printerY) {
  // Zeroed first, so a failing GetObjectW yields a default font description instead of stray stack
  // contents.
  LOGFONTW lf{};
  ::GetObjectW(screenFont, sizeof lf, &lf);
  // A zero width stays zero and a negative height stays negative, so GDI reads both as it did for
  // the screen font. Height -12 at 96 dpi becomes -75 at 600 dpi.
  lf.lfWidth = static_cast<LONG>(lf.lfWidth * (static_cast<double>(printerX) / screen.x));
  lf.lfHeight = static_cast<LONG>(lf.lfHeight * (static_cast<double>(printerY) / screen.y));
  return std::make_unique<owl::TFont>(lf);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

}  // namespace

// With page width 800 and labels 100 wide, widths {2000, 300} give {0, 100}, {0, -700}, {0,
// -1500}: the wide column ends at 500 on the third page and the next one still fits there, ending
// exactly at 800.
std::vector<PrintColumnPage> WalkPrintColumns(const std::vector<int>& widths, int rowLabelWidth,
                                              int pageWidth) {
  std::vector<PrintColumnPage> pages{{0, rowLabelWidth}};
  int used = rowLabelWidth;
  bool pageHasColumn = false;
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    const int w = widths[static_cast<size_t>(c)];
    // Subtracting a page width of zero or less would not bring x down, so the splitting loop below
    // would not end.
    if (pageWidth <= 0) {
      pageHasColumn = true;
      continue;
    }
    if (pageHasColumn && used + w > pageWidth) {
      pages.push_back({c, 0});
      used = 0;
    } else if (!pageHasColumn) {
      pages.back() = {c, used};
    }
    pageHasColumn = true;
    int x = used;  // the column's left edge on the current page
    while (x + w > pageWidth) {
      x -= pageWidth;
      pages.push_back({c, x});
    }
    used = x + w;
  }
  return pages;
}

// For 100 rows, 30 on the first page and 40 on later ones: 1 + (70 + 39) / 40 = 3. Zero rows still
// make one page.
int PrintPagesDown(int rows, int first, int later) {
  first = std::max(0, first);
  later = std::max(1, later);
  if (rows <= first) return 1;
  return 1 + (rows - first + later - 1) / later;
}

// Reads the renderer through the grid's pane, so grid and pane have to exist; the renderer itself
// may be null.
GridPrintout::GridPrintout(IUnknown* hostObject, const Qor::String& title,
                           ITableDataManager* data, DWORD area, GridControl* grid,
                           bool printRowLabels, bool printColumnTitles)
    : KivPrintout(hostObject, title, kKivPrintoutTable),
      data_(data),
      area_(area),
      grid_(grid),
      renderer_(grid->Pane()->renderer),
      printRowLabels_(printRowLabels),
      printColumnTitles_(printColumnTitles) {
  grid_->printing = true;
  if (renderer_) renderer_->BeginPrintRange();
}

// Ends the range on the renderer pointer the constructor cached, so that renderer has to outlive
// the printout.
GridPrintout::~GridPrintout() {
  grid_->printing = false;
  if (renderer_) renderer_->EndPrintRange();
}

int GridPrintout::LineWidth(const owl::TDC& dc) {
  // Truncates twice: 600 dpi gives 23 dots per millimetre and a width of 11. Under 51 dpi the
  // result is 0, which CreatePen draws one pixel wide.
  const int dotsPerMm =
      static_cast<int>(dc.GetDeviceCaps(LOGPIXELSX) / kMillimetresPerInch);
  return static_cast<int>(dotsPerMm * 0.5);
}

bool GridPrintout::IsPlaceholder(int dataRow, int displayColumn) const {
  if (!data_) return false;
  const GridPane* pane = grid_->Pane();
  // The data manager is asked by column number, not by display position. A position past the last
  // column passes as it is, which lets CountPrintedRows ask about column 0 of a grid without
  // columns.
  const int number = displayColumn < pane->ColumnCount()
                         ? pane->Column(displayColumn)->number
                         : displayColumn;
  std::uint32_t style = 0;
  data_->GetCellStyle(area_,
                      TableView::MakeCell(static_cast<std::uint32_t>(dataRow + grid_->fixedRows),
                                          static_cast<std::uint32_t>(number + grid_->fixedColumns)),
                      &style);
  return (style & TableView::kCellPlaceholder) != 0;
}

int GridPrintout::DataRowOfPrinted(int printed) const {
  const GridSelection* selection = grid_->Selection();
  if (selection && selection->range.IsValid() && !grid_->printAllRows)
    return selection->range.rowBegin.DataIndex() + printed;
  return printed;
}

// Six columns with the last three placeholders: m falls to 3, then goes back to 4. The scan stops
// at the first ordinary column from the right, so placeholders further left stay in.
int GridPrintout::CountPrintedColumns() const {
  const int n = grid_->Pane()->ColumnCount();
  int m = n;
  while (m > 0 && IsPlaceholder(0, m - 1)) --m;
  if (m < n) ++m;
  return m;
}

// Printed rows are mapped to data rows before asking: five rows selected from data row 10 are
// probed from row 14 backwards. Unlike with columns, no placeholder is kept.
int GridPrintout::CountPrintedRows() const {
  int e = grid_->Pane()->rowCount;
  while (e > 0 && IsPlaceholder(DataRowOfPrinted(e - 1), 0)) --e;
  return e;
}

bool GridPrintout::Measure() {
  owl::TDC* layout = LayoutDC();
  if (!layout) return false;
  const ScreenResolution screen = ScreenDpi();
  const int printerX = layout->GetDeviceCaps(LOGPIXELSX);
  const int printerY = layout->GetDeviceCaps(LOGPIXELSY);
  cellFont_ = PrinterFont(grid_->CellFont(), screen, printerX, printerY);
  titleFont_ = PrinterFont(grid_->TitleFont(), screen, printerX, printerY);
  cellFontHeight_ = std::abs(cellFont_->GetHeight());
  titleFontHeight_ = std::abs(titleFont_->GetHeight());
  // At least 1, because it divides the page height below. A font height of 83 gives 116.
  rowHeight_ = std::max(1, static_cast<int>(cellFontHeight_ * kRowHeightPerFontHeight));

  rowLabelWidth_ = 0;
  if (printRowLabels_) {
    const TEXTMETRICW tm = cellFont_->GetTextMetrics(layout->GetHDC());
    rowLabelWidth_ = (grid_->MaxRowLabelLength() + kRowLabelExtraChars) * tm.tmAveCharWidth;
  }

  printedColumns_ = CountPrintedColumns();
  printedRows_ = CountPrintedRows();
  widths_.clear();
  const GridPane* pane = grid_->Pane();
  // Covers the dropped placeholder columns too; the walk below takes the printed prefix. 64 pixels
  // at 96 dpi become 400 at 600 dpi.
  for (int c = 0; c < pane->ColumnCount(); ++c) {
    const float w = static_cast<float>(pane->Column(c)->width) / static_cast<float>(screen.x) *
                    static_cast<float>(printerX);
    widths_.push_back(static_cast<int>(w));
  }

  const RECT& page = TargetRect();
  const int pageW = page.right - page.left, pageH = page.bottom - page.top;
  // The header is taken off whether or not titles are printed, and DrawPage leaves the same space,
  // so the two have to change together. Page height 3000, title height 80 and row height 116 give
  // 24 rows first, 25 later.
  rowsFirst_ = std::max(0, (pageH - 2 * titleFontHeight_) / rowHeight_);
  rowsLater_ = std::max(1, pageH / rowHeight_);
  across_ = WalkPrintColumns(
      std::vector<int>(widths_.begin(), widths_.begin() + printedColumns_), rowLabelWidth_, pageW);
  pagesAcross_ = static_cast<int>(across_.size());
  pagesDown_ = PrintPagesDown(printedRows_, rowsFirst_, rowsLater_);
  measured_ = true;
  return true;
}

int GridPrintout::CountPages() {
  if (!Measure()) return 0;
  return pagesAcross_ * pagesDown_;
}

void GridPrintout::DrawPage(int page, owl::TDC& tdc, const RECT& clip) {
  if (!measured_ && !Measure()) return;
  if (page < 0 || page >= pagesAcross_ * pagesDown_) return;
  const HDC dc = tdc.GetHDC();
  // With three pages across, page 7 is vertical page 2 and horizontal page 1.
  const int v = page / pagesAcross_, h = page % pagesAcross_;
  const int lineWidth = LineWidth(tdc);
  const RECT& rect = TargetRect();
  const int header = 2 * titleFontHeight_;

  // The page's rows, as printed-row indexes [rowBegin, rowEnd).
  const int start = v == 0 ? 0 : rowsFirst_ + (v - 1) * rowsLater_;
  // With 24 rows first and 25 later, vertical page 2 starts at printed row 49. The min calls cut
  // the last page short.
  const int count = v == 0 ? rowsFirst_ : rowsLater_;
  const int rowBegin = std::min(start, printedRows_);
  const int rowEnd = std::min(start + count, printedRows_);
  const int bodyTop = rect.top + (v == 0 ? header : 0);

  const HGDIOBJ oldFont = ::GetCurrentObject(dc, OBJ_FONT);
  const HGDIOBJ oldPen = ::GetCurrentObject(dc, OBJ_PEN);
  const HGDIOBJ oldBrush = ::GetCurrentObject(dc, OBJ_BRUSH);
  const UINT oldAlign = ::GetTextAlign(dc);
  // A geometric pen: a cosmetic PS_DOT pen wider than one pixel would draw solid.
  const LOGBRUSH gridBrush{BS_SOLID, kPrintGridColour, 0};
  HPEN gridPen = ::ExtCreatePen(PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT, kPrintGridPenWidth,
                                &gridBrush, 0, nullptr);
  HPEN outlinePen = ::CreatePen(PS_SOLID, lineWidth, RGB(0, 0, 0));
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));

  const GridPane* pane = grid_->Pane();
  const PrintColumnPage& across = across_[static_cast<size_t>(h)];
  // Negative on the later parts of a split column, which shifts it left so that the page shows its
  // next part.
  int x = rect.left + across.firstX;
  int lastLeft = x, lastRight = x;
  bool lastIsPlaceholder = false;
  for (int c = across.firstColumn; c < printedColumns_; ++c) {
    const GridColumn* column = pane->Column(c);
    const int right = x + widths_[static_cast<size_t>(c)];
    // The same fit test as in WalkPrintColumns. The page's first column is exempt, since it may be
    // wider than the page.
    if (c != across.firstColumn && right > rect.right) break;
    if (printColumnTitles_ && v == 0) {
      RECT box{std::max(x, static_cast<int>(rect.left)), rect.top,
               std::min(right, static_cast<int>(rect.right)), bodyTop};
      ::SelectObject(dc, *titleFont_);
      ::SetTextAlign(dc, TA_BASELINE);
      ::ExtTextOutW(dc, x, (rect.top + bodyTop) / 2, ETO_CLIPPED, &box, column->title.c_str(),
                    static_cast<UINT>(column->title.Length()), nullptr);
      ::SelectObject(dc, outlinePen);
      ::Rectangle(dc, x, rect.top, right, bodyTop - lineWidth / 2);
    }

    ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // Positions include the fixed rows and the end is exclusive. The clip set above is lifted
    // after painting, so it does not cut the grid lines.
    UniformRowPosCursor rows;
    rows.rowHeight = rowHeight_;
    rows.row = GridPos{grid_->fixedRows + rowBegin, grid_->fixedRows};
    rows.end = GridPos{grid_->fixedRows + rowEnd, grid_->fixedRows};
    rows.top = bodyTop;
    rows.bottom = bodyTop + rowHeight_;
    ::SelectObject(dc, *cellFont_);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    int widest = 0, lowest = 0;
    if (renderer_) {
      renderer_->PaintColumn(dc, ColumnBox{column->number, x + kPrintCellInset,
                                           right - kPrintCellInset, rect.left, rect.right},
                             rows, rows.end, &widest, &lowest);
    }
    // Without a painted bottom lowest stays 0, and the vertical lines shrink to nothing.
    const int bottom = std::min(lowest != 0 ? lowest : rows.top, static_cast<int>(rect.bottom));
    ::SelectClipRgn(dc, nullptr);

    ::SelectObject(dc, gridPen);
    Line(dc, x, bodyTop, x, bottom);
    lastLeft = x, lastRight = right;
    lastIsPlaceholder = IsPlaceholder(0, c);
    // The right edge lies on a later page, so neither its line nor a further column belongs here.
    if (right > rect.right) break;
    if (!lastIsPlaceholder) Line(dc, right, bodyTop, right, bottom);
    x = right;
  }

  ::SelectObject(dc, gridPen);
  DrawRowLinesAndLabels(dc, h, bodyTop, rowBegin, rowEnd, lastLeft, lastRight,
                        lastIsPlaceholder, lineWidth);

  ::SetTextAlign(dc, oldAlign);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldFont);
  ::DeleteObject(gridPen);
  ::DeleteObject(outlinePen);
}

// Row lines from the label column's right edge (the page's left edge on pages without labels) to
// the last drawn column, one at the top of each row of the page and one closing its last row; on
// horizontal page 0 the row labels, each in its own outlined box.
void GridPrintout::DrawRowLinesAndLabels(HDC dc, int h, int bodyTop, int rowBegin, int rowEnd,
                                         int lastLeft, int lastRight, bool lastIsPlaceholder,
                                         int lineWidth) {
  const RECT& rect = TargetRect();
  const bool labels = printRowLabels_ && h == 0;
  const int lineStart = rect.left + (labels ? rowLabelWidth_ : 0);
  const int lineEnd = lastIsPlaceholder ? lastLeft : std::min(lastRight, static_cast<int>(rect.right));
  // The end is inclusive: three rows make four lines.
  for (int k = rowBegin; k <= rowEnd; ++k) {
    const int y = bodyTop + (k - rowBegin) * rowHeight_;
    Line(dc, lineStart, y, lineEnd, y);
  }
  if (!labels) return;

  HPEN outlinePen = ::CreatePen(PS_SOLID, lineWidth, RGB(0, 0, 0));
  const HGDIOBJ gridPen = ::SelectObject(dc, outlinePen);
  ::SelectObject(dc, *cellFont_);
  ::SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
  std::u16string label;
  for (int k = rowBegin; k < rowEnd; ++k) {
    const int y = bodyTop + (k - rowBegin) * rowHeight_;
    // The text point is the middle of the box's bottom edge. The outline follows the text and
    // relies on the null brush DrawPage selected to leave it visible.
    RECT box{rect.left, y, lineStart, y + rowHeight_ - 1};
    grid_->WriteRowLabel(GridPos{grid_->fixedRows + k, grid_->fixedRows}, label);
    ::TextOutW(dc, (box.left + box.right) / 2, box.bottom, label.c_str(),
               static_cast<int>(label.size()));
    ::Rectangle(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
  }
  ::SelectObject(dc, gridPen);
  ::DeleteObject(outlinePen);
}

}  // namespace TVF_Grid
