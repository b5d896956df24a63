// The grid pane (cells, column geometry, horizontal position), the title bar and the row-label
// pane.
#include <algorithm>
#include <cstdlib>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "tableview/grid_control.h"

namespace TVF_Grid {

namespace {

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

// A 1-pixel pen of a colour, selected for the lifetime of the object.
class PenScope {
 public:
  PenScope(HDC dc, COLORREF colour)
      : dc_(dc), pen_(::CreatePen(PS_SOLID, 1, colour)), old_(::SelectObject(dc, pen_)) {}
  ~PenScope() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(pen_);
  }
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

int TextWidth(HDC dc, std::u16string_view text) {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

void DrawRaisedEdge(HDC dc, const RECT& r) {
  {
    PenScope pen(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::MoveToEx(dc, r.right - 1, r.top, nullptr);
    ::LineTo(dc, r.left, r.top);
    ::LineTo(dc, r.left, r.bottom - 1);
  }
  PenScope pen(dc, ::GetSysColor(COLOR_BTNSHADOW));
  ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  ::LineTo(dc, r.right - 1, r.bottom - 1);
  ::LineTo(dc, r.right - 1, r.top);
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

bool IsNumberText(std::u16string_view text) {
  std::size_t i = 0, end = text.size();
  while (i < end && IsSpace(text[i])) ++i;
  while (end > i && IsSpace(text[end - 1])) --end;
  if (i < end && text[end - 1] == u'%') --end;
  if (i < end && (text[i] == u'+' || text[i] == u'-' || text[i] == u'\u2212')) ++i;
  // Digits (a thousands comma between them allowed) with at most one decimal point.
  bool digits = false, point = false;
  for (; i < end; ++i) {
    if (IsDigit(text[i])) {
      digits = true;
    } else if (text[i] == u'.' && !point) {
      point = true;
    } else if (text[i] == u',' && digits && !point && i + 1 < end && IsDigit(text[i + 1])) {
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-' || text[i] == u'\u2212')) ++i;
    if (i == end || !IsDigit(text[i])) return false;
    while (i < end && IsDigit(text[i])) ++i;
  }
  return i == end;
}

std::u16string FitWithEllipsis(HDC dc, std::u16string_view text, int width) {
  if (TextWidth(dc, text) <= width) return std::u16string(text);
  // The beginning of n characters up to its last whole word, less trailing spaces and less the
  // words holding a digit at its end, with the ellipsis: a number cut short, or a whole one the
  // ellipsis follows ("12…" of "12 beats" or of "1234"), reads as another value.
  const auto shortened = [&](std::size_t n) {
    if (n < text.size() && !IsSpace(text[n])) {
      std::size_t start = n;
      while (start > 0 && !IsSpace(text[start - 1])) --start;
      std::size_t stop = n;
      while (stop < text.size() && !IsSpace(text[stop])) ++stop;
      const std::u16string_view word = text.substr(start, stop - start);
      if (std::any_of(word.begin(), word.end(), IsDigit)) n = start;
    }
    std::u16string s(text.substr(0, n));
    for (;;) {
      while (!s.empty() && IsSpace(s.back())) s.pop_back();
      std::size_t start = s.size();
      while (start > 0 && !IsSpace(s[start - 1])) --start;
      if (std::none_of(s.begin() + static_cast<std::ptrdiff_t>(start), s.end(), IsDigit)) break;
      s.resize(start);
    }
    return s.empty() ? s : s + u"\u2026";
  };
  // The widths grow with the length: the longest beginning that fits is found by halving.
  std::size_t fits = 0, over = text.size();
  while (over - fits > 1) {
    const std::size_t mid = (fits + over) / 2;
    const std::u16string s = shortened(mid);
    if (TextWidth(dc, s) <= width) {
      fits = mid;
    } else {
      over = mid;
    }
  }
  const std::u16string s = shortened(fits);
  return !s.empty() && TextWidth(dc, s) <= width ? s : std::u16string();
}

std::u16string FitCellText(HDC dc, std::u16string_view text, int width) {
  if (!IsNumberText(text)) return FitWithEllipsis(dc, text, width);
  if (TextWidth(dc, text) <= width) return std::u16string(text);
  // A number that does not fit fills what is shown with '#', as a spreadsheet does: no part of
  // it is drawn, and the fill reads as no value at all.
  const int hash = std::max(TextWidth(dc, u"#"), 1);
  return std::u16string(static_cast<std::size_t>(std::max(width, 0) / hash), u'#');
}

// ---- GridPane

GridPane::GridPane(GridControl* control) : owl::TWindow(control), control_(control) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  columns_.reserve(16);
  renderer = control;
}

GridPane::~GridPane() {
  DestroyEditor();
  if (offscreen_) ::DeleteObject(offscreen_);
}

int GridPane::ClientWidth() const {
  RECT r{0, 0, 0, 0};
  if (HWindow) ::GetClientRect(HWindow, &r);
  return r.right;
}

int GridPane::ClientHeight() const {
  RECT r{0, 0, 0, 0};
  if (HWindow) ::GetClientRect(HWindow, &r);
  return r.bottom;
}

void GridPane::AddColumn(std::unique_ptr<GridColumn> column) {
  if (columns_.size() == columns_.capacity()) columns_.reserve(columns_.size() * 3 / 2);
  column->x = columns_.empty() ? 0 : columns_.back()->Right() + 1;
  columns_.push_back(std::move(column));
}

void GridPane::RemoveAllColumns() {
  columns_.clear();
  firstColumn = 0;
  hOffset = 0;
}

int GridPane::ColumnsTotalWidth() const {
  int total = 0;
  for (const auto& c : columns_) total += c->width + 1;
  return total;
}

bool GridPane::CellRect(int row, int column, RECT* out) const {
  if (column < 0 || column >= ColumnCount()) return false;
  if (row > firstRow + visibleRows) return false;
  const GridColumn* c = Column(column);
  int left = c->x - hOffset, right = c->Right() - hOffset;
  if (right < 0 || left > ClientWidth()) return false;
  int top = row * rowHeight - vOffset;
  *out = {left, top, right, top + rowHeight - 1};
  return true;
}

int GridPane::ColumnAt(int x) const {
  int p = x + hOffset;
  for (int i = 0; i < ColumnCount(); ++i)
    if (Column(i)->x <= p && p <= Column(i)->Right()) return i;
  return ColumnCount() - 1;
}

void GridPane::SyncOffsets() {
  hOffset = firstColumn < ColumnCount() ? Column(firstColumn)->x : 0;
  vOffset = firstRow * rowHeight;
}

// Moves a column's right edge to e (unscrolled pixels). Columns that cannot take the change pass
// it on to the resizable ones on their left; every column passed keeps its 1-pixel grid line, so
// the dragged edge lands on e.
void GridPane::ResizeColumn(int index, int e) {
  if (index < 0 || index >= ColumnCount()) return;
  int changed = -1;
  if (e > Column(index)->Right()) {
    for (int i = index; i >= 0; --i) {
      GridColumn* c = Column(i);
      if (c->resizable) {
        c->width = e - c->x;
        changed = i;
        break;
      }
      e -= c->width + 1;  // the column and its grid line
    }
  } else {
    for (int i = index; i >= 0; --i) {
      GridColumn* c = Column(i);
      if (!c->resizable) {
        e -= c->width + 1;
        continue;
      }
      changed = i;
      if (c->x + c->minWidth < e) {
        c->width = e - c->x;
        break;
      }
      c->width = c->minWidth;
      c->x = std::max(0, e - c->minWidth);
      // At the left end: the columns after it are still laid out again, so that none of them
      // keeps its old place and leaves a gap or an overlap.
      if (e - c->minWidth <= 0) {
        dirtyLeft = 0;
        break;
      }
      e -= c->minWidth + 1;
    }
  }
  if (changed < 0) return;
  dirtyLeft = std::min(dirtyLeft, Column(changed)->x);
  for (int i = changed + 1; i < ColumnCount(); ++i) Column(i)->x = Column(i - 1)->Right() + 1;
  dirtyRight = std::max(dirtyRight, columns_.back()->Right());
}

int GridPane::LastPageFirstColumn() const {
  int width = ClientWidth(), sum = 0, last = ColumnCount() - 1;
  for (int i = last; i >= 0; --i) {
    sum += Column(i)->width + 1;
    if (sum > width) return i == last ? i : i + 1;
  }
  return 0;
}

int GridPane::VisibleColumnCount() const {
  if (firstColumn >= ColumnCount()) return 0;
  int width = ClientWidth(), sum = 0, count = 0;
  for (int i = firstColumn; i < ColumnCount(); ++i) {
    sum += Column(i)->width + 1;
    if (sum > width) break;
    ++count;
  }
  if (count == 0) return firstColumn == 0 ? 1 : 0;
  return count;
}

void GridPane::SetFirstColumn(int n) {
  n = std::max(0, n);
  if (n == firstColumn || n >= ColumnCount()) return;
  n = std::min(n, LastPageFirstColumn());
  if (n == firstColumn) return;
  int dx = Column(firstColumn)->x - Column(n)->x;
  const int cutBefore = CutColumnLeft();
  firstColumn = n;
  SyncOffsets();
  if (!HWindow) return;
  if (std::abs(dx) < ClientWidth()) {
    ::ScrollWindowEx(HWindow, dx, 0, nullptr, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    // The column the right edge cut shows its texts shortened: where it lay before the scroll
    // and the column the edge cuts now are drawn again.
    RECT band{std::max(0, std::min(cutBefore + dx, CutColumnLeft())), 0, ClientWidth(),
              ClientHeight()};
    ::InvalidateRect(HWindow, &band, FALSE);
  } else {
    Invalidate(false);
    MoveEditorBy(dx, 0);
  }
  UpdateWindow();
}

int GridPane::CutColumnLeft() const {
  const int width = ClientWidth();
  for (int i = std::max(0, firstColumn); i < ColumnCount(); ++i) {
    const int left = Column(i)->x - hOffset;
    if (left >= width) break;
    if (left + Column(i)->width > width) return left;
  }
  return width;
}

void GridPane::InvalidateCutRow(int dy) {
  if (!HWindow || rowHeight <= 0) return;
  const int cut = ClientHeight() / rowHeight * rowHeight;
  RECT band{0, std::max(0, cut + std::min(0, dy)), ClientWidth(), ClientHeight()};
  ::InvalidateRect(HWindow, &band, FALSE);
}

void GridPane::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  const int cw = ClientWidth(), ch = ClientHeight();
  if (!offscreen_ || offscreenW_ < cw || offscreenH_ < ch) {
    if (offscreen_) ::DeleteObject(offscreen_);
    HDC screen = ::GetDC(nullptr);
    offscreen_ = ::CreateCompatibleBitmap(screen, cw, ch);
    ::ReleaseDC(nullptr, screen);
    offscreenW_ = cw, offscreenH_ = ch;
  }
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = ::SelectObject(mem, offscreen_);
  RECT all{0, 0, cw, ch};
  FillSolid(mem, all, RGB(255, 255, 255));

  if (!columns_.empty()) {
    auto containing = [this](int p) {
      for (int i = 0; i < ColumnCount(); ++i)
        if (Column(i)->x <= p && p <= Column(i)->Right()) return i;
      return ColumnCount() - 1;
    };
    const int firstPainted = containing(hOffset + rect.left);
    const int lastPainted = containing(hOffset + rect.right);
    const int a = (vOffset + rect.top) / rowHeight;
    const int b = (vOffset + rect.bottom + rowHeight - 1) / rowHeight + 1;
    // Rows the pane's bottom edge cuts keep their background and lines but not their texts.
    const int rowsEnd = std::min({b, rowCount, (vOffset + ch) / rowHeight});
    const int fixedRows = control_->fixedRows, fixedColumns = control_->fixedColumns;
    GridRenderer* paint = renderer ? renderer : control_;
    paint->BeginPaint();
    PenScope pen(mem, ::GetSysColor(COLOR_3DLIGHT));
    HGDIOBJ oldFont = ::SelectObject(mem, control_->CellFont());
    const GridSelection* selection = control_->Selection();
    for (int ci = firstPainted; ci <= lastPainted; ++ci) {
      GridColumn* column = Column(ci);
      GridPos columnPos{column->number + fixedColumns, fixedColumns};
      control_->ColumnPainting(columnPos);
      paint->BeginColumn({{a + fixedRows, fixedRows}, columnPos});
      const int left = column->x - hOffset, right = left + column->width;
      if (gridLines) Line(mem, right, 0, right, ch);
      GridPos begin{a + fixedRows, fixedRows}, end{b + fixedRows, fixedRows};
      auto cursor = column->CreateRowCursor(begin, end);
      int widest = 0, lowest = 0;
      bool cellByCell = paint->PaintColumn(mem, {column->number, left, right, 0, cw}, *cursor,
                                           {fixedRows + rowsEnd, fixedRows}, &widest, &lowest);
      if (control_->fitColumns && column->kind == kColumnFitToContent && !column->hiddenKind &&
          widest > 0) {
        int titleWidth = TextWidth(mem, column->title.View());
        control_->SetColumnWidth(columnPos, std::max(widest, titleWidth) + 4);
        column->kind = kColumnPlain;
      }
      auto rows = column->CreateRowCursor(begin, end);
      for (; rows->HasRow(); rows->Next()) {
        const int y = rows->bottom - 1;
        if (gridLines) Line(mem, 0, y, cw, y);
        GridCell cell{rows->row, columnPos};
        if (!cellByCell || rows->row.DataIndex() >= rowCount) continue;
        int kind = control_->ColumnKind(cell);
        if (kind == kColumnNotPainted) continue;
        paint->PrepareCell(cell);
        paint->FillCellBackground(mem, cell, kind, nullptr);
        bool selected = selection && selection->range.HasRow(cell.row.index) &&
                        selection->range.HasColumn(cell.column.index);
        paint->DrawCellFrame(mem, cell, {left, rows->top, right, y}, selected);
      }
    }
    ::SelectObject(mem, oldFont);
    paint->EndPaint();
  }
  ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem,
           rect.left, rect.top, SRCCOPY);
  ::SelectObject(mem, oldBitmap);
  ::DeleteDC(mem);
}

// ---- GridTitleBar

GridTitleBar::GridTitleBar(GridControl* control, GridPane* pane)
    : owl::TWindow(control), control_(control), pane_(pane) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
}

void GridTitleBar::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  RECT client{0, 0, 0, 0};
  ::GetClientRect(HWindow, &client);
  const int height = client.bottom;
  HGDIOBJ oldFont = ::SelectObject(dc, control_->TitleFont());
  if (control_->fitColumns) {
    for (int i = pane_->firstColumn; i < pane_->ColumnCount(); ++i) {
      GridColumn* c = pane_->Column(i);
      if (c->kind != kColumnFitToContent || c->hiddenKind) continue;
      control_->SetColumnWidth({c->number + control_->fixedColumns, control_->fixedColumns},
                               TextWidth(dc, c->title.View()) + 4);
      c->kind = kColumnPlain;
    }
  }
  FillSolid(dc, rect, ::GetSysColor(COLOR_BTNFACE));
  const GridSelection* selection = control_->Selection();
  for (int i = pane_->firstColumn; i < pane_->ColumnCount(); ++i) {
    GridColumn* c = pane_->Column(i);
    const int left = c->x - pane_->hOffset, right = left + c->width;
    if (left > client.right) break;
    {
      PenScope pen(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      Line(dc, left, 0, left, height);
    }
    RECT box{left + 1, 0, right, height - 1};
    bool selected = selection && selection->range.HasColumn(c->number + control_->fixedColumns);
    ::SetBkColor(dc, selected ? ::GetSysColor(COLOR_BTNSHADOW) : ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    std::u16string_view text = c->title.View();
    const int boxWidth = box.right - box.left;
    int extent = TextWidth(dc, text);
    bool centred = true;
    if (extent > boxWidth) {
      if (!c->shortTitle.IsEmpty()) {
        text = c->shortTitle.View();
        extent = TextWidth(dc, text);
        centred = extent <= boxWidth;
      } else {
        centred = false;
      }
    }
    // Where the bar's edge cuts the box, a title centred in the box that would reach past the
    // edge starts at the box's left; one wider than the part of its box that is shown (a
    // narrow column, the column the edge cuts) is left out: a title is drawn whole or not at
    // all, and the table scrolls sideways to show it.
    const int shownRight = std::min<int>(box.right, client.right);
    const int shown = shownRight - box.left;
    std::u16string fitted(text);
    if (centred && (box.left + box.right) / 2 + extent - extent / 2 > shownRight) centred = false;
    if (extent > shown) {
      fitted.clear();
      centred = false;
    }
    ::SetTextAlign(dc, centred ? TA_CENTER : TA_LEFT);
    const int x = centred ? (box.left + box.right) / 2 : box.left;
    ::ExtTextOutW(dc, x, box.top, ETO_CLIPPED | ETO_OPAQUE, &box, fitted.data(),
                  static_cast<UINT>(fitted.size()), nullptr);
    PenScope pen(dc, ::GetSysColor(COLOR_BTNSHADOW));
    Line(dc, right, 0, right, height);
    Line(dc, left + 1, height - 1, right, height - 1);
  }
  ::SetTextAlign(dc, TA_LEFT);
  {
    PenScope pen(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(dc, 0, 0, client.right - 1, 0);
  }
  if (moving_) DrawMovingHeader(dc, movingX_);
  ::SelectObject(dc, oldFont);
}

// The header of the column being moved, drawn at the mouse's x over the titles.
void GridTitleBar::DrawMovingHeader(HDC dc, int x) {
  if (pressed_ < 0 || pressed_ >= pane_->ColumnCount()) return;
  RECT client{0, 0, 0, 0};
  ::GetClientRect(HWindow, &client);
  const int height = client.bottom;
  const GridColumn* c = pane_->Column(pressed_);
  const int right = x + distance_, left = right - c->width;
  {
    PenScope pen(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(dc, left, 0, left, height);
  }
  RECT box{left + 1, 0, right, height - 1};
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_CENTER);
  ::ExtTextOutW(dc, (box.left + box.right) / 2, box.top, ETO_CLIPPED | ETO_OPAQUE, &box,
                c->title.c_str(), static_cast<UINT>(c->title.Length()), nullptr);
  ::SetTextAlign(dc, TA_LEFT);
  PenScope pen(dc, ::GetSysColor(COLOR_BTNSHADOW));
  Line(dc, right, 0, right, height);
  Line(dc, left + 1, height - 1, right, height - 1);
  PenScope top(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  Line(dc, 0, 0, client.right - 1, 0);
}

// ---- RowNumbersPane

RowNumbersPane::RowNumbersPane(GridControl* control, GridPane* pane)
    : owl::TWindow(control), control_(control), pane_(pane) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
}

void RowNumbersPane::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  firstRow = pane_->firstRow;
  RECT client{0, 0, 0, 0};
  ::GetClientRect(HWindow, &client);
  HGDIOBJ oldFont = ::SelectObject(dc, control_->CellFont());
  const int rowHeight = pane_->rowHeight;
  const int fixedRows = control_->fixedRows, fixedColumns = control_->fixedColumns;
  const GridSelection* selection = control_->Selection();
  bool widened = false;
  int i = (pane_->vOffset + rect.top) / rowHeight;
  ::SetBkMode(dc, TRANSPARENT);
  for (int y = (i - firstRow) * rowHeight; y < rect.bottom; y += rowHeight, ++i) {
    RECT r{0, y, client.right, y + rowHeight};
    GridPos row{i + fixedRows, fixedRows};
    if (selection && selection->range.HasRow(row.index)) {
      FillSolid(dc, r, ::GetSysColor(COLOR_BTNSHADOW));
      ::SetTextColor(dc, RGB(255, 255, 255));
    } else {
      FillSolid(dc, r, ::GetSysColor(COLOR_BTNFACE));
      DrawRaisedEdge(dc, r);
      ::SetTextColor(dc, RGB(0, 0, 0));
    }
    if (!control_->drawRowLabels) continue;
    // A row the pane's bottom edge cuts shows no label, as its cells show no text.
    if (y + rowHeight > client.bottom) continue;
    // Inset by a pixel, but not above and below where the font's line is taller than the inset
    // box: centred in that box it would sit a pixel below its cells' texts and lose its
    // descenders to the box's edge; in the row's own height it stands as they do.
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int inset = metrics.tmHeight <= rowHeight - 2 ? 1 : 0;
    r = {r.left + 1, r.top + inset, r.right - 1, r.bottom - inset};
    std::u16string label;
    control_->WriteRowLabel(row, label);
    int extent = TextWidth(dc, label);
    if (extent > control_->RowLabelWidth()) {
      control_->SetRowLabelWidth(extent);
      widened = true;
    }
    // A label wider than the pane shows (a view narrower than the labels) is not cut: a row
    // number is filled with '#', a word shortened.
    if (extent > r.right - r.left) label = FitCellText(dc, label, r.right - r.left);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (i < pane_->rowCount && control_->DataManager()) {
      std::uint32_t style = 0;
      control_->DataManager()->GetCellStyle(
          control_->DataId(), ToCoordinate({row, {fixedColumns - 1, fixedColumns}}), &style);
      if (style & TableView::kCellOrdinary) format = DT_SINGLELINE | DT_VCENTER;
    }
    ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, format);
  }
  ::SelectObject(dc, oldFont);
  if (widened) {
    control_->Relayout();
    control_->InvalidateAll();
    if (control_->rowLabelsWidened) control_->rowLabelsWidened();
  }
}

}  // namespace TVF_Grid
