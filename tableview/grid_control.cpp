// The grid control: construction, layout, vertical and horizontal scrolling, columns, cell
// colours and values, row labels, the show-latest toggle, the control's frame, and the event
// grid's reports.
#include "tableview/grid_control.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ui/window_utils.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "tableview/snap_gadget_window.h"

namespace TVF_Grid {

bool GridRenderer::PaintColumn(HDC, const ColumnBox&, RowPosCursor&, const GridPos&, int*,
                               int*) {
  return false;
}

namespace {

int AbsoluteHeight(const ::FontAndMetrics& font) { return std::abs(font.font->GetHeight()); }

}  // namespace

GridControl::GridControl(owl::TWindow* parent) : owl::TWindow(parent, u"") {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP;
  pane_ = new GridPane(this);
  titleBar_ = new GridTitleBar(this, pane_);
  rowLabels_ = new RowNumbersPane(this, pane_);
  vbar_ = new GridVScrollBar(this, kVScrollBarId);
  hbar_ = new GridHScrollBar(this, kHScrollBarId);
  vbar_->Attr.Style |= WS_VISIBLE;
  hbar_->Attr.Style |= WS_VISIBLE;
  vbarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  hbarHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  HDC screen = ::GetDC(nullptr);
  MakeDefaultGuiFont(cellFont_, screen, false);
  MakeDefaultGuiFont(titleFont_, screen, false);
  ::ReleaseDC(nullptr, screen);
  cellFontHeight_ = AbsoluteHeight(cellFont_);
  titleFontHeight_ = AbsoluteHeight(titleFont_);
}

GridControl::~GridControl() = default;

void GridControl::SetupWindow() {
  owl::TWindow::SetupWindow();
  if (toggleWanted && !toggle_) {
    toggle_ = new SnapGadgetWindowBase(this);
    toggle_->Create();
  }
  UpdateVScrollRange();
}

void GridControl::SetInterfaces(ITableDataManager* data, ITableStoredRowInfo* rowInfo,
                                ITableUserActionHandler* actions, IListGenerator* lists) {
  data_ = data, rowInfo_ = rowInfo, actions_ = actions, lists_ = lists;
}

void GridControl::CreateSelection() {
  selection_ = std::make_unique<GridSelection>(this, rowMode);
}

void GridControl::AddColumn(int number, const Qor::String& title, int width) {
  if (width == -1) {
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, CellFont());
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(screen, title.c_str(), static_cast<int>(title.Length()), &size);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    width = size.cx + 10;
  }
  pane_->AddColumn(std::make_unique<UniformGridColumn>(pane_, number, title, width));
  UpdateScrollBarVisibility(true);
}

int GridControl::RowLabelWidth() const { return std::max(0, rowLabels_->width); }

void GridControl::SetRowLabelWidth(int width) { rowLabels_->width = width; }

// ---- Layout

void GridControl::OnWindowPosChanged() {
  RECT r{0, 0, 0, 0};
  ::GetClientRect(HWindow, &r);
  clientWidth = r.right, clientHeight = r.bottom;
  titleHeight = titleFontHeight_ + 3;
  dataHeight = clientHeight - titleFontHeight_ - 4;
  dataWidth = clientWidth - RowLabelWidth() - 1;
  UpdateScrollBarVisibility(false);
  Relayout();
  const int labels = RowLabelWidth();
  RECT corners[] = {{0, 0, labels + 1, titleHeight + 1},
                    {clientWidth - vbarWidth, 0, clientWidth, titleHeight + 1},
                    {clientWidth - vbarWidth, clientHeight - hbarHeight, clientWidth, clientHeight},
                    {0, clientHeight - hbarHeight, labels + 1, clientHeight},
                    {0, 0, clientWidth, 1},
                    {0, 0, 1, clientHeight}};
  for (const RECT& c : corners) ::InvalidateRect(HWindow, &c, FALSE);
}

LRESULT GridControl::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The left button on the control's own area (corners and frame).
  if (msg == WM_LBUTTONDOWN) ControlClicked();
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
    const uint code = LOWORD(wparam), thumb = HIWORD(wparam);
    HWND bar = reinterpret_cast<HWND>(lparam);
    if (msg == WM_VSCROLL)
      EvVScroll(code, thumb, bar);
    else
      EvHScroll(code, thumb, bar);
    return 0;
  }
  LRESULT result = owl::TWindow::WindowProc(msg, wparam, lparam);
  if (msg == WM_WINDOWPOSCHANGED) OnWindowPosChanged();
  return result;
}

void GridControl::Relayout() {
  // The vertical bar's strip holds the show-latest toggle whole: as wide as the toggle's window
  // wants (its glyph at the screen's DPI, the button's margins and borders) when that is wider.
  vbarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  if (toggle_ && toggleWanted && toggle_->HWindow) {
    owl::TSize wanted;
    toggle_->GetDesiredSize(wanted);
    vbarWidth = std::max(vbarWidth, static_cast<int>(wanted.cx));
  }
  titleHeight = titleFontHeight_ + 3;
  dataHeight = clientHeight - titleFontHeight_ - 4;
  dataWidth = clientWidth - RowLabelWidth() - 1;
  const int hbar = hbarShown ? hbarHeight : 0;
  const int vbar = vbarShown ? vbarWidth : 0;
  const int g = dataHeight - hbar;
  const int labels = RowLabelWidth();
  // The strip's windows whole or not at all: the toggle where the strip holds it below the
  // titles (in a lower one it would stand over them and past the control's top) and leaves the
  // bar room for its arrows, each as long as the bar is thick; the bar, which tells that there
  // are more rows than the pane shows, before the toggle. A bar shorter than its two arrows (a
  // low strip) has them shrunk to half its length each, as the platform draws a short bar; only
  // one shorter than it is thick, whose arrows would be too small to read, is hidden. The
  // horizontal bar likewise.
  const auto showIf = [](owl::TWindow* w, bool show) {
    const bool shown = (::GetWindowLongW(w->HWindow, GWL_STYLE) & WS_VISIBLE) != 0;
    if (show != shown) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
  };
  const auto barShown = [](int length, int thickness) {
    return thickness > 0 && length >= thickness;
  };
  if (vbarShown) {
    int h = 0;
    if (toggle_ && toggleWanted && toggle_->HWindow) {
      RECT tr{0, 0, 0, 0};
      ::GetWindowRect(toggle_->HWindow, &tr);
      const int toggleHeight = tr.bottom - tr.top;
      const int top = titleFontHeight_ + g - toggleHeight + 5;
      const bool fits = top >= titleHeight + 1 &&
                        (!vbar_->HWindow || ScrollBarHoldsArrows(g - toggleHeight + 2, vbar));
      if (fits) {
        h = toggleHeight;
        toggle_->MoveWindow(clientWidth - vbar - 1, top, vbar, h, true);
      }
      showIf(toggle_, fits);
    }
    if (vbar_->HWindow) {
      // Down to the toggle, or to the horizontal bar or the control's bottom: no further, where
      // the clip would cut its lower arrow.
      const int height = h > 0 ? g - h + 2 : g;
      vbar_->MoveWindow(clientWidth - vbar, titleHeight + 1, vbar, std::max(height, 0), true);
      showIf(vbar_, barShown(height, vbar));
    }
  }
  if (hbarShown && hbar_->HWindow) {
    hbar_->MoveWindow(labels + 1, clientHeight - hbar, std::max(dataWidth - vbar, 0), hbar, true);
    showIf(hbar_, barShown(dataWidth - vbar, hbar));
  }
  if (pane_->HWindow) pane_->MoveWindow(labels + 1, titleHeight + 1, dataWidth - vbar, g, true);
  if (rowLabels_->HWindow)
    rowLabels_->MoveWindow(1, titleHeight + 1, std::max(0, std::min(labels, clientWidth - vbar)),
                           g, true);
  // The column titles whole or not at all: a control lower than its title strip (the loop rows
  // squeezed out by the summary below them) shows no half titles.
  if (titleBar_->HWindow) {
    const bool fits = clientHeight >= titleHeight + 1;
    titleBar_->MoveWindow(labels + 1, 1, dataWidth - vbar, titleHeight, true);
    const bool shown = (::GetWindowLongW(titleBar_->HWindow, GWL_STYLE) & WS_VISIBLE) != 0;
    if (fits != shown) titleBar_->ShowWindow(fits ? SW_SHOW : SW_HIDE);
  }
  if (vbarShown) UpdateVScrollRange();
  if (hbarShown) UpdateHScrollRange();
}

bool GridControl::VBarNeeded() const {
  const int hbar = hbarShown ? hbarHeight : 0;
  return pane_->firstRow != 0 ||
         (dataHeight - hbar < pane_->rowHeight * pane_->rowCount && !neverShowVBar);
}

bool GridControl::NeedsHScrollBar() const {
  const int vbar = vbarShown ? vbarWidth : 0;
  return pane_->firstColumn != 0 || dataWidth - vbar < pane_->ColumnsTotalWidth();
}

void GridControl::UpdateScrollBarVisibility(bool relayout) {
  if (!vbar_->HWindow) return;
  const bool vneed = VBarNeeded();
  if (vneed != vbarShown) {
    vbarShown = vneed;
    vbar_->ShowWindow(vneed ? SW_SHOW : SW_HIDE);
    if (toggle_ && toggleWanted && toggle_->HWindow) toggle_->ShowWindow(vneed ? SW_SHOW : SW_HIDE);
  }
  const bool hneed = NeedsHScrollBar() && hbarAllowed;
  if (hneed != hbarShown) {
    hbarShown = hneed;
    if (hbar_->HWindow) hbar_->ShowWindow(hneed ? SW_SHOW : SW_HIDE);
  }
  if (relayout) Relayout();
}

void GridControl::UpdateVScrollRange() {
  if (!(VBarNeeded() || allowPastLastPage) || !vbar_->HWindow) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = pane_->rowCount - 1;
  info.nPage = static_cast<UINT>(
      std::max(0, std::min(pane_->visibleRows, pane_->rowCount - pane_->firstRow)));
  vbar_->SetScrollInfo(&info, true);
}

void GridControl::UpdateHScrollRange() {
  if (!NeedsHScrollBar() || !hbar_->HWindow) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  hbar_->GetScrollInfo(&info);
  const int total = pane_->ColumnsTotalWidth();
  bool changed = false;
  if (info.nMax != total || info.nMin != 0) info.nMin = 0, info.nMax = total, changed = true;
  int page = -1;
  if (pane_->firstColumn < pane_->ColumnCount()) {
    const int start = pane_->Column(pane_->firstColumn)->x;
    const int width = pane_->ClientWidth();
    for (int i = pane_->firstColumn; i < pane_->ColumnCount(); ++i) {
      if (pane_->Column(i)->Right() - start > width) break;
      page = pane_->Column(i)->Right() - start + 1;
    }
    if (page < 0 && pane_->firstColumn == 0) page = pane_->Column(0)->width + 1;
  }
  if (page >= 0 && page <= 0x7FFFFFFE) {
    if (hbar_->LineMagnitude != page) hbar_->LineMagnitude = page;
    if (hbar_->PageMagnitude != page) hbar_->PageMagnitude = page;
    if (static_cast<int>(info.nPage) != page) info.nPage = static_cast<UINT>(page), changed = true;
  }
  if (changed) hbar_->SetScrollInfo(&info, true);
}

// ---- Vertical scrolling

void GridControl::FollowRowLabels() {
  const int diff = rowLabels_->firstRow - pane_->firstRow;
  if (diff == 0 || !rowLabels_->HWindow) return;
  if (std::abs(diff) < pane_->visibleRows) {
    ::ScrollWindowEx(rowLabels_->HWindow, 0, diff * pane_->rowHeight, nullptr, nullptr, nullptr,
                     nullptr, SW_INVALIDATE | SW_ERASE);
    // The row the bottom edge cuts shows no label: the band it moved from or into is drawn
    // again, as in the grid pane.
    RECT client{0, 0, 0, 0};
    ::GetClientRect(rowLabels_->HWindow, &client);
    const int dy = diff * pane_->rowHeight;
    const int cut = client.bottom / pane_->rowHeight * pane_->rowHeight;
    RECT band{0, cut + std::min(0, dy), client.right, client.bottom};
    ::InvalidateRect(rowLabels_->HWindow, &band, FALSE);
  } else
    rowLabels_->Invalidate(false);
  rowLabels_->firstRow = pane_->firstRow;
  rowLabels_->UpdateWindow();
}

void GridControl::ScrollToRow(const GridPos& row) {
  if (row.IsHeader()) return;
  int target = std::max(0, row.DataIndex());
  GridPane& p = *pane_;
  if (target != p.firstRow && p.firstColumn < p.ColumnCount()) {
    if (target >= p.rowCount) target = p.rowCount - 1;
    if (!allowPastLastPage && p.rowCount - target < p.visibleRows)
      target = std::max(0, p.rowCount - p.visibleRows);
    target = std::max(0, target);
    if (target != p.firstRow) {
      const int dy = (p.firstRow - target) * p.rowHeight;
      p.firstRow = target;
      p.SyncOffsets();
      if (p.HWindow) {
        if (std::abs(dy) < p.ClientHeight()) {
          ::ScrollWindowEx(p.HWindow, 0, dy, nullptr, nullptr, nullptr, nullptr,
                           SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
          p.InvalidateCutRow(dy);
        } else {
          p.Invalidate(false);
          p.MoveEditorBy(0, dy);
        }
      }
    }
  }
  if (vbar_->HWindow) vbar_->SetPosition(p.firstRow, true);
  FollowRowLabels();
}

void GridControl::EnsureRowVisible(const GridPos& row) {
  if (row.index < 0 || row.fixed < 0) return;
  // In a width that cannot overflow (a row far past the table's, an empty table), the target
  // kept within the table's rows.
  const std::int64_t first = pane_->firstRow;
  const std::int64_t last = std::min<std::int64_t>(pane_->rowCount, first + pane_->visibleRows);
  const std::int64_t span =
      std::max<std::int64_t>(0, std::max(first, last) - std::min(first, last) - 1);
  const std::int64_t d = row.DataIndex();
  const std::int64_t target = std::min<std::int64_t>(d < span ? 0 : d - span, pane_->rowCount);
  ScrollToRow({static_cast<int>(target + row.fixed), row.fixed});
}

bool GridControl::IsRowVisible(const GridPos& row) const {
  const int first = pane_->firstRow;
  const int last = std::min(pane_->rowCount, first + pane_->visibleRows);
  const int d = row.DataIndex();
  return d >= std::min(first, last) && d < std::max(first, last);
}

void GridControl::ScrollRowsBy(int n) { ScrollToRow({fixedRows + pane_->firstRow + n, fixedRows}); }

void GridControl::SetRowCount(const GridPos& end) {
  const int count = end.index - end.fixed;
  if (count == pane_->rowCount) return;
  rowsEnd_ = end;
  const int old = pane_->rowCount;
  pane_->rowCount = count;
  if (pane_->HWindow) {
    const int top = (std::min(old, count) - pane_->firstRow) * pane_->rowHeight;
    if (top < pane_->ClientHeight()) {
      RECT band{0, std::max(0, top), pane_->ClientWidth(),
                (std::max(old, count) + 1 - pane_->firstRow) * pane_->rowHeight};
      ::InvalidateRect(pane_->HWindow, &band, FALSE);
    }
    if (count - pane_->visibleRows < pane_->firstRow)
      ScrollToRow({end.fixed + std::max(0, pane_->firstRow - pane_->visibleRows), end.fixed});
  }
  UpdateVScrollRange();
  UpdateScrollBarVisibility(true);
}

// ---- Horizontal scrolling

void GridControl::ScrollToColumn(const GridPos& column) {
  const int count = pane_->ColumnCount();
  if (count == 0) return;
  int d = column.index < column.fixed || column.fixed < 0 ? 0 : column.DataIndex();
  d = std::min(d, count - 1);
  if (d == pane_->firstColumn) return;
  pane_->SetFirstColumn(d);
  if (hbar_->HWindow) hbar_->SetPosition(pane_->Column(pane_->firstColumn)->x, true);
  titleBar_->Invalidate(false);
  FirstColumnChanged({pane_->firstColumn + fixedColumns, fixedColumns});
}

int GridControl::ScrollColumnsBy(int n) {
  const int count = pane_->ColumnCount();
  if (count == 0) return 0;
  const int target =
      std::clamp(fixedColumns + pane_->firstColumn + n, fixedColumns, fixedColumns + count - 1);
  if (target == fixedColumns + pane_->firstColumn) return pane_->firstColumn;
  ScrollToColumn({target, fixedColumns});
  return 0;
}

bool GridControl::IsColumnVisible(const GridPos& column) const {
  const int d = column.DataIndex();
  return d >= pane_->firstColumn && d <= pane_->firstColumn + pane_->VisibleColumnCount();
}

void GridControl::TrackHScroll(int position, bool snap) {
  const int count = pane_->ColumnCount();
  if (count == 0) return;
  int column = count - 1;
  for (int i = 0; i < count; ++i) {
    if (pane_->Column(i)->x <= position && position <= pane_->Column(i)->Right()) {
      column = i;
      break;
    }
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (hbar_->HWindow) hbar_->GetScrollInfo(&info);
  if (position + static_cast<int>(info.nPage) >= info.nMax && column != count - 1)
    column = pane_->LastPageFirstColumn();
  if (column != pane_->firstColumn) {
    pane_->SetFirstColumn(column);
    titleBar_->Invalidate(false);
    FirstColumnChanged({pane_->firstColumn + fixedColumns, fixedColumns});
  }
  // Released, the thumb snaps to the column now first in the pane.
  if (hbar_->HWindow)
    hbar_->SetPosition(snap ? pane_->Column(pane_->firstColumn)->x : position, true);
}

double GridControl::HScrollFraction() const {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (hbar_->HWindow) hbar_->GetScrollInfo(&info);
  if (info.nMin == 0 && info.nMax == 0) return 0.0;
  return static_cast<double>(static_cast<int>(info.nPage) + info.nPos - info.nMin) /
         (info.nMax - info.nMin);
}

// Each request goes to the bar it came from; then the bars are shown or hidden as needed.
void GridControl::EvVScroll(uint code, uint thumb_pos, HWND ctl) {
  if (ctl && ctl == vbar_->HWindow)
    vbar_->Handle(code);
  else
    owl::TWindow::EvVScroll(code, thumb_pos, ctl);
  UpdateScrollBarVisibility(true);
}

void GridControl::EvHScroll(uint code, uint thumb_pos, HWND ctl) {
  if (ctl && ctl == hbar_->HWindow)
    hbar_->Handle(code);
  else
    owl::TWindow::EvHScroll(code, thumb_pos, ctl);
  UpdateScrollBarVisibility(true);
}

// ---- Columns and cells

void GridControl::SetColumnWidth(const GridPos& column, int width) {
  const int i = column.DataIndex();
  if (i < 0 || i >= pane_->ColumnCount()) return;
  pane_->ResizeColumn(i, pane_->Column(i)->x + width);
  pane_->PlaceEditor();
  pane_->Invalidate(false);
  titleBar_->Invalidate(false);
  ColumnWidthChanged(column, width);
}

int GridControl::ColumnKind(const GridCell& cell) const {
  const int count = pane_->ColumnCount();
  if (count == 0) return 0;
  int i = cell.column.DataIndex();
  if (i < 0 || i >= count) i = 0;
  const GridColumn* c = pane_->Column(i);
  return c->hiddenKind ? kColumnHiddenKind : c->kind;
}

std::unique_ptr<CellData> GridControl::GetCellData(const GridCell& cell) {
  std::uint32_t style = 0;
  Qor::String text;
  if (data_) {
    data_->GetCellStyle(dataId_, ToCoordinate(cell), &style);
    data_->GetCellText(dataId_, ToCoordinate(cell), &text);
  }
  if (style & TableView::kCellList) {
    auto value = std::make_unique<TVF_CellUint32Data>();
    // An index the text refuses (negative, beyond 32 bits) opens the editor on the first item,
    // as text that is no number does.
    value->SetValue(ParseListIndex(text.View()).value_or(0));
    return value;
  }
  return std::make_unique<TVF_CellStringData>(text);
}

void GridControl::FillCellBackground(HDC dc, const GridCell& cell, int kind,
                                     const COLORREF* colour) {
  const bool selected = selection_ && selection_->range.Contains(cell);
  if (!printing) {
    COLORREF back = RGB(255, 255, 255);
    if (selected) back = colour ? *colour : ::GetSysColor(COLOR_HIGHLIGHT);
    ::SetBkColor(dc, back);
  }
  COLORREF text = RGB(0, 0, 0);
  if (kind == kColumnHiddenKind)
    text = RGB(64, 64, 64);
  else if (colour && !(selected && !printing))
    text = *colour;
  else if (selected && !printing)
    text = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  ::SetTextColor(dc, text);
}

void GridControl::InvalidateCell(const GridCell& cell) {
  if (cell.row.IsHeader() || cell.column.IsHeader() || !pane_->HWindow) return;
  const int row = cell.row.DataIndex();
  RECT r;
  if (row >= pane_->firstRow && pane_->CellRect(row, cell.column.DataIndex(), &r))
    ::InvalidateRect(pane_->HWindow, &r, FALSE);
}

void GridControl::InvalidateAll() {
  if (HWindow) Invalidate(false);
  if (rowLabels_->HWindow) rowLabels_->Invalidate(false);
  if (pane_->HWindow) pane_->Invalidate(false);
  if (titleBar_->HWindow) titleBar_->Invalidate(false);
}

// ---- Row labels

void GridControl::WriteRowLabel(const GridPos& row, std::u16string& text) {
  text.clear();
  if (row.DataIndex() >= pane_->rowCount) return;
  if (!rowLabelsFromRenderer) {
    for (char c : std::to_string(row.DataIndex() + 1)) text.push_back(c);
  } else if (pane_->renderer && pane_->renderer != this) {
    pane_->renderer->WriteRowLabel(row, text);
  }
}

int GridControl::MaxRowLabelLength() {
  int longest = 0;
  std::u16string text;
  for (int r = 0; r < pane_->rowCount; ++r) {
    WriteRowLabel({r + fixedRows, fixedRows}, text);
    longest = std::max(longest, static_cast<int>(text.size()));
  }
  return longest;
}

// ---- Show-latest toggle

void GridControl::ToggleShowLatest() {
  showLatest_ = !showLatest_;
  if (actions_ && HasRows())
    actions_->ShowLatestRowToggled(actionId_, showLatest_ ? VARIANT_TRUE : VARIANT_FALSE);
}

void GridControl::SetShowLatest(bool on) {
  showLatest_ = on;
  if (toggle_ && toggle_->Button())
    toggle_->Button()->SetButtonState(on ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
}

void GridControl::SetToggleWanted(bool wanted) {
  toggleWanted = wanted;
  if (wanted && !toggle_ && HWindow) {
    toggle_ = new SnapGadgetWindowBase(this);
    toggle_->Create();
  }
  if (toggle_ && toggle_->HWindow) toggle_->ShowWindow(wanted && vbarShown ? SW_SHOW : SW_HIDE);
  Relayout();
}

LRESULT GridControl::EvCommand(uint id, HWND ctl, uint notify_code) {
  if (id == kCmdToggleShowLatest) {
    ToggleShowLatest();
    return 0;
  }
  return owl::TWindow::EvCommand(id, ctl, notify_code);
}

// ---- The control's frame

void GridControl::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  const int labels = RowLabelWidth();
  auto face = [&](const RECT& r) {
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
    DrawRaisedEdge(dc, r);
  };
  face({1, 1, labels + 1, titleHeight + 1});
  if (erase) {
    RECT rest{std::max<int>(rect.left, labels + 1), std::max<int>(rect.top, titleHeight + 1),
              std::min<int>(rect.right, clientWidth - (vbarShown ? vbarWidth : 0)),
              std::min<int>(rect.bottom, clientHeight - (hbarShown ? hbarHeight : 0))};
    if (rest.left < rest.right && rest.top < rest.bottom)
      ::FillRect(dc, &rest, ::GetSysColorBrush(COLOR_WINDOW));
  }
  if (vbarShown) {
    face({clientWidth - vbarWidth, 1, clientWidth, titleHeight + 1});
    if (hbarShown)
      face({clientWidth - vbarWidth, clientHeight - hbarHeight, clientWidth, clientHeight});
  }
  if (hbarShown) face({1, clientHeight - hbarHeight, labels + 1, clientHeight});
  RECT window{0, 0, 0, 0};
  ::GetWindowRect(HWindow, &window);
  HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, 0, 0, nullptr);
  ::LineTo(dc, window.right - window.left, 0);
  ::MoveToEx(dc, 0, 0, nullptr);
  ::LineTo(dc, 0, window.bottom - window.top);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}


// ---- EventGridControl

namespace {
template <size_t N>
void Raise(KivSubject& subject, DWORD event, const std::int32_t (&record)[N]) {
  subject.Notify(event, reinterpret_cast<LONG_PTR>(record));
}
}  // namespace

void EventGridControl::FirstColumnChanged(const GridPos& column) {
  if (column == firstColumnPos_) return;
  firstColumnPos_ = column;
  UpdateHScrollRange();
  UpdateScrollBarVisibility(true);
  if (HasRows()) Raise(*this, kEventFirstColumnChanged, {column.index});
}

void EventGridControl::ColumnWidthChanged(const GridPos& column, int width) {
  UpdateHScrollRange();
  UpdateScrollBarVisibility(true);
  Raise(*this, kEventColumnWidthChanged, {column.index, width});
}

void EventGridControl::ColumnMoved(const GridPos& from, const GridPos& to) {
  if (HasRows()) Raise(*this, kEventColumnMoved, {from.index, to.index});
}

void EventGridControl::ControlClicked() { Notify(kEventControlClicked, 0); }

void EventGridControl::CellEdited(const GridCell& cell, const char16_t* text) {
  if (ActionHandler() && HasRows()) ActionHandler()->CellEdited(ActionId(), ToCoordinate(cell), text);
}

void EventGridControl::MenuItemChosen(int kind, const GridCell& cell, int item) {
  if (ActionHandler() && HasRows())
    ActionHandler()->CellCommand(ActionId(), kind, ToCoordinate(cell), item);
}

void EventGridControl::ClearCell(DWORD code, const GridCell& cell) {
  if (!ActionHandler() || !HasRows()) return;
  if (ActionHandler()->CellCommand(code, 1, ToCoordinate(cell), 0) != 0) CellEdited(cell, u"");
}

}  // namespace TVF_Grid
