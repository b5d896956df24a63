// grid_control.h — TVF_Grid::GridControl: the grid widget that shows a table with one title row
// and one row-label column, a pane of cells, two scroll bars and the optional show-latest toggle.
// It owns no data: it asks the table's data manager for texts and style bits, lets a renderer
// paint the cells and reports what the user does. EventGridControl turns column, scroll and click
// changes into observer events and cell edits into calls of the action handler.
//
// Rows and columns are addressed with absolute indexes in which the header lines come first
// (GridPos carries the header count). Long tables: a paint visits only the rows and columns that
// meet the paint rectangle and a scroll moves pixels; nothing does work in proportion to the row
// count except MaxRowLabelLength.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ui/window_utils.h"
#include "hostclient/kiv_subject.h"
#include "platform/owl/controls.h"
#include "platform/owl/dc.h"
#include "platform/owl/gdi_objects.h"
#include "platform/owl/window.h"
#include "tableview/grid_column.h"
#include "tableview/grid_editors.h"
#include "tableview/grid_types.h"
#include "tableview/table_interfaces.h"

namespace TVF_Grid {

class GridControl;
class SnapGadgetWindowBase;

// Observer events of the grid.
inline constexpr DWORD kEventColumnWidthChanged = 0x80140007;  // {absolute column, width}
inline constexpr DWORD kEventColumnMoved = 0x8014000A;         // {from, to}
inline constexpr DWORD kEventFirstColumnChanged = 0x8014000B;  // {absolute column}
inline constexpr DWORD kEventControlClicked = 0x8014000D;      // no payload
// The show-latest toggle's command, and its PNG resource.
inline constexpr int kCmdToggleShowLatest = 1006;
inline constexpr int kShowLatestImage = 1005;
inline constexpr int kVScrollBarId = 100;
inline constexpr int kHScrollBarId = 101;

struct ColumnBox {
  int number;
  int left, right;
  int clientLeft, clientRight;
};

// What the grid pane asks of whoever paints its cells; the control is its own default.
class GridRenderer {
 public:
  virtual ~GridRenderer() = default;
  virtual void BeginPaint() {}
  virtual void BeginColumn(const GridCell& first) { (void)first; }
  // True when the grid is to paint the column's cells one by one.
  virtual bool PaintColumn(HDC dc, const ColumnBox& box, RowPosCursor& rows, const GridPos& end,
                           int* widestText, int* lowestBottom);
  virtual void PrepareCell(const GridCell& cell) { (void)cell; }
  // colour: null for the default colours.
  virtual void FillCellBackground(HDC dc, const GridCell& cell, int kind,
                                  const COLORREF* colour) = 0;
  virtual void DrawCellFrame(HDC dc, const GridCell& cell, const RECT& r, bool selected) = 0;
  virtual void EndPaint() {}
  virtual void WriteRowLabel(const GridPos& row, std::u16string& text) { (void)row, (void)text; }
  virtual void BeginPrintRange() {}
  virtual void EndPrintRange() {}
};

// Modifier flags of Select, ExtendTo and NotifyClick.
inline constexpr int kSelectRight = 1;
inline constexpr int kSelectShift = 2;
inline constexpr int kSelectControl = 4;
inline constexpr int kSelectDouble = 8;

// The grid's rectangular selection. Select is a button-down, ExtendTo a drag, NotifyClick the
// button-up that ends it; every change reaches the action handler as SelectionChanged (with the
// by-mouse bit while a Select is pending), clicks as CellClicked.
class GridSelection {
 public:
  GridSelection(GridControl* owner, bool rowMode) : rowMode(rowMode), owner_(owner) {}

  bool Select(const GridCell& cell, int flags);
  bool ExtendTo(const GridCell& cell, int flags);
  void NotifyClick(const GridCell& cell, int flags);
  bool SetSelectionRange(GridRange range);
  void ClearSelection();
  void NotifySelection();
  // The anchor, or the range's top-left cell when there is none.
  GridCell Anchor() const;

  GridRange range;
  bool rowMode;
  GridCell lastClick;
  GridCell anchor;
  bool pending = false;

 private:
  GridRange AllRows(const GridPos& columnBegin, const GridPos& columnEnd) const;
  GridRange AllColumns(const GridPos& rowBegin, const GridPos& rowEnd) const;
  GridControl* owner_;
};

class GridPane : public owl::TWindow {
 public:
  GridPane(GridControl* control);
  ~GridPane() override;
  GridControl* Control() const { return control_; }
  LPCWSTR GetClassName() override { return u"GridPane"; }

  // Columns in display order.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  GridColumn* Column(int i) const { return columns_[static_cast<size_t>(i)].get(); }
  void AddColumn(std::unique_ptr<GridColumn> column);
  void RemoveAllColumns();

  bool CellRect(int row, int column, RECT* out) const;
  void ResizeColumn(int index, int right);
  int ColumnAt(int x) const;
  void SyncOffsets();
  void SetFirstColumn(int n);
  int LastPageFirstColumn() const;
  int VisibleColumnCount() const;
  // The client x of the first shown column the right edge cuts (its texts shortened), or the
  // client width when every shown column lies whole inside.
  int CutColumnLeft() const;
  // After the rows were scrolled by dy pixels: the band of the row the bottom edge cuts (its
  // texts left out), where that row lay before and lies now, is drawn again.
  void InvalidateCutRow(int dy);
  int ColumnsTotalWidth() const;  // sum of width + 1

  int rowHeight = 16;
  int rowCount = 0;
  int firstColumn = 0;
  int firstRow = 0;
  int hOffset = 0;
  int vOffset = 0;
  int visibleRows = 0;
  int dirtyLeft = 0x7FFFFFFF;
  int dirtyRight = 0;
  bool gridLines = true;
  GridRenderer* renderer = nullptr;

  int ClientWidth() const;
  int ClientHeight() const;
  // The offscreen bitmap the cells are painted into (null before the first paint).
  HBITMAP Offscreen() const { return offscreen_; }

  // ---- in-place editing (row: data index; column: display index)
  bool BeginEdit(int row, int column, uint key);
  void EndEdit();
  void OpenEditorAt(int row, int column);
  bool EditorActive() const;
  void DestroyEditor();
  // Saves the open editor's content into its value and ends the edit (reporting it).
  void CommitEditor();
  // Puts an open editor on its cell's rectangle (after a column resize).
  void PlaceEditor();
  // Moves an open editor with the pane's contents when they are redrawn instead of scrolled.
  void MoveEditorBy(int dx, int dy);
  GridItemControl* Editor() const { return editor_.get(); }
  GridControlClass* EditorFactory() const { return factory_.get(); }
  CellData* EditedValue() const { return value_.get(); }
  int EditColumn() const { return editColumn_; }
  int EditRow() const { return editRow_; }
  bool EndingEdit() const { return endingEdit_; }

  // ---- mouse: the data row under a client y, the cell at a client point
  int RowAt(int y) const { return (y + vOffset) / rowHeight; }
  GridCell CellAt(int row, int column) const;
  // True when the point lies on a cell (not right of the last column, not below the last row).
  bool InsideCells(int x, int y) const;

 protected:
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // WM_SIZE and WM_WINDOWPOSCHANGED: visible rows = client height / row height; the mouse, keys
  // and the context menu.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  bool OnMouse(UINT msg, int x, int y);
  void OnContextMenu();
  bool EditorRect(RECT* r) const;

  GridControl* control_;
  std::unique_ptr<GridItemControl> editor_;
  std::unique_ptr<GridControlClass> factory_;
  std::unique_ptr<ControlAlias> alias_;
  std::unique_ptr<CellData> value_;
  int editColumn_ = -1;
  int editRow_ = -1;
  bool endingEdit_ = false;
  std::vector<std::unique_ptr<GridColumn>> columns_;
  HBITMAP offscreen_ = nullptr;
  int offscreenW_ = 0, offscreenH_ = 0;
};

class GridTitleBar : public owl::TWindow {
 public:
  GridTitleBar(GridControl* control, GridPane* pane);
  LPCWSTR GetClassName() override { return u"GridTitleBar"; }

  // The column whose right edge lies within 3 pixels of x, or -1.
  int EdgeHit(int x) const;
  // The first column with x < its right edge - 4, or -1 right of the last column.
  int ColumnUnder(int x) const;
  bool Resizing() const { return resizing_; }
  bool Moving() const { return moving_; }
  int LowerBound() const { return lowerBound_; }

 protected:
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  bool OnMouse(UINT msg, int x);
  void OnContextMenu();
  GridCell TitleCell(int column) const;
  void DrawMovingHeader(HDC dc, int x);

  GridControl* control_;
  GridPane* pane_;
  int pressed_ = -1;
  int lowerBound_ = 0;
  bool resizing_ = false;
  bool moving_ = false;
  int distance_ = 0;
  int movingX_ = 0;
};

class RowNumbersPane : public owl::TWindow {
 public:
  RowNumbersPane(GridControl* control, GridPane* pane);
  LPCWSTR GetClassName() override { return u"RowNumbersPane"; }

  int firstRow = 0;
  int width = -1;  // set by the table view; grows with a wider label
  int timerTarget = 0;
  bool focused = false;
  bool timerArmed = false;

  // Dragging over the labels (or along the titles): arms the auto-scroll timer when the point
  // lies above the first or on the last visible row; with extend the selection follows.
  void DragRows(POINT point, bool extend);
  // The label cell of a data row.
  GridCell LabelCell(int row) const;
  // A mouse message at a client point (the grid pane passes its own in row mode); true when
  // handled, false when the default processing is to follow.
  bool HandleMouse(UINT msg, int x, int y);

 protected:
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  void OnContextMenu();
  void OnFocus(bool gained);

  GridControl* control_;
  GridPane* pane_;
};

// Id and period of the row labels' auto-scroll timer.
inline constexpr UINT_PTR kAutoScrollTimer = 1;
inline constexpr UINT kAutoScrollMs = 25;

// A raised 1-pixel edge inside r.
void DrawRaisedEdge(HDC dc, const RECT& r);

// `text` as it fits whole in `width` pixels in the DC's font: unchanged when it fits, else its
// longest beginning (less trailing spaces) followed by an ellipsis that fits, else empty. The
// beginning never ends within or with a word that holds a digit ("Loop 123 of 188" gives "Loop…"
// or "Loop 123 of…", never "Loop 12…" or "Loop 123…").
std::u16string FitWithEllipsis(HDC dc, std::u16string_view text, int width);

// Whether a cell's text is a number: a sign, digits (commas between thousands) with at most one
// decimal point, an exponent, a percent sign, spaces around.
bool IsNumberText(std::u16string_view text);

// A cell's text as it is shown in `width` pixels: whole when it fits; a number that does not fit
// as a fill of '#' (as many as fit; none in a box narrower than one); any other text as
// FitWithEllipsis gives it.
std::u16string FitCellText(HDC dc, std::u16string_view text, int width);

class GridControl : public owl::TWindow, public GridRenderer {
 public:
  explicit GridControl(owl::TWindow* parent);
  ~GridControl() override;
  LPCWSTR GetClassName() override { return u"GridControl"; }
  void SetupWindow() override;

  // ---- renderer defaults
  void FillCellBackground(HDC dc, const GridCell& cell, int kind,
                          const COLORREF* colour) override;
  void DrawCellFrame(HDC, const GridCell&, const RECT&, bool) override {}
  void WriteRowLabel(const GridPos& row, std::u16string& text) override;

  // ---- the control's own operations
  int ColumnKind(const GridCell& cell) const;
  std::unique_ptr<CellData> GetCellData(const GridCell& cell);
  virtual void ColumnPainting(const GridPos&) {}
  virtual void FirstColumnChanged(const GridPos&) {}
  virtual void ColumnWidthChanged(const GridPos&, int) {}
  virtual void ColumnMoved(const GridPos&, const GridPos&) {}
  virtual void ControlClicked() = 0;
  virtual void CellEdited(const GridCell&, const char16_t*) {}
  virtual void MenuItemChosen(int, const GridCell&, int) {}
  virtual void ClearCell(DWORD, const GridCell&) {}
  virtual bool KeyDown(uint key, uint repeat, uint flags);

  // ---- set by the table view
  void SetInterfaces(ITableDataManager* data, ITableStoredRowInfo* rowInfo,
                     ITableUserActionHandler* actions, IListGenerator* lists);
  void SetIds(DWORD actionId, DWORD dataId) { actionId_ = actionId, dataId_ = dataId; }
  void SetRenderer(GridRenderer* renderer) { pane_->renderer = renderer ? renderer : this; }
  void CreateSelection();
  // The list cells' strings: entry i is what a list value i shows and what item i of the
  // drop-down list reads.
  void SetListStrings(std::vector<Qor::String> strings) { listStrings_ = std::move(strings); }
  const std::vector<Qor::String>& ListStrings() const { return listStrings_; }
  IListGenerator* ListGenerator() const { return lists_; }
  // The left Shift and left Control keys as Select flags.
  static int MouseModifiers();
  // True while the primary button is down and neither left Control nor left Shift is.
  static bool PlainDrag();
  // The list generator's items for a cell as a popup menu at the cursor, owned by `owner`;
  // the chosen item's index, or -1.
  int TrackListMenu(HWND owner, const GridCell& cell);
  // The style bits of a cell.
  std::uint32_t CellStyleOf(const GridCell& cell) const;
  GridSelection* Selection() const { return selection_.get(); }
  void AddColumn(int number, const Qor::String& title, int width);
  void SetRowCount(const GridPos& end);
  void ScrollToRow(const GridPos& row);
  void EnsureRowVisible(const GridPos& row);
  bool IsRowVisible(const GridPos& row) const;
  void ScrollRowsBy(int n);
  void ScrollToColumn(const GridPos& column);
  int ScrollColumnsBy(int n);
  bool IsColumnVisible(const GridPos& column) const;
  void TrackHScroll(int position, bool snap);
  double HScrollFraction() const;
  void SetColumnWidth(const GridPos& column, int width);
  void InvalidateCell(const GridCell& cell);
  void InvalidateAll();
  void Relayout();
  void UpdateScrollBarVisibility(bool relayout);
  void UpdateVScrollRange();
  void UpdateHScrollRange();
  bool NeedsHScrollBar() const;
  void SetRowLabelWidth(int width);
  int RowLabelWidth() const;
  int MaxRowLabelLength();
  void ToggleShowLatest();
  // Sets the show-latest flag without reporting it; the toggle button, when there is one, shows
  // it pressed while the flag is set.
  void SetShowLatest(bool on);
  // Wants (or no longer wants) the show-latest toggle window; a grid whose window exists makes the
  // toggle window at once when it is first wanted.
  void SetToggleWanted(bool wanted);

  GridPane* Pane() const { return pane_; }
  GridTitleBar* TitleBar() const { return titleBar_; }
  RowNumbersPane* RowLabels() const { return rowLabels_; }
  owl::TScrollBar* VScrollBar() const { return vbar_; }
  owl::TScrollBar* HScrollBar() const { return hbar_; }
  SnapGadgetWindowBase* ToggleWindow() const { return toggle_; }
  HFONT CellFont() const { return *cellFont_.font; }
  HFONT TitleFont() const { return *titleFont_.font; }
  int TitleFontHeight() const { return titleFontHeight_; }
  int CellFontHeight() const { return cellFontHeight_; }
  bool HasRows() const { return rowsEnd_.index != rowsEnd_.fixed; }
  ITableDataManager* DataManager() const { return data_; }
  ITableUserActionHandler* ActionHandler() const { return actions_; }
  DWORD ActionId() const { return actionId_; }
  DWORD DataId() const { return dataId_; }
  bool ShowLatest() const { return showLatest_; }

  int fixedRows = 1;
  int fixedColumns = 1;
  // Options and state flags.
  bool hbarShown = true;
  bool hbarAllowed = true;
  bool vbarShown = true;
  bool neverShowVBar = false;
  bool allowPastLastPage = false;
  bool drawRowLabels = true;
  bool rowLabelsFromRenderer = false;
  bool printing = false;
  bool rowMode = false;
  bool fitColumns = false;
  bool editingAllowed = false;
  bool columnsMovable = false;
  bool columnsResizable = false;
  bool printAllRows = false;
  bool firstKeyReplaces = false;
  bool toggleWanted = false;
  // Called after a row label wider than the pane widened it (the table view keeps its two grids'
  // row-label columns one width, so their data columns stand under each other).
  std::function<void()> rowLabelsWidened;

  // Layout.
  int titleHeight = 0;
  int vbarWidth = 0;  // SM_CXVSCROLL, or the show-latest toggle's width when that is wider
  int hbarHeight = 0;
  int dataWidth = 0;
  int dataHeight = 0;
  int clientWidth = 0;
  int clientHeight = 0;

 protected:
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void EvVScroll(uint code, uint thumb_pos, HWND ctl) override;
  void EvHScroll(uint code, uint thumb_pos, HWND ctl) override;
  LRESULT EvCommand(uint id, HWND ctl, uint notify_code) override;

  GridPos rowsEnd_;
  GridPos firstColumnPos_;

 private:
  void OnWindowPosChanged();
  bool VBarNeeded() const;
  void FollowRowLabels();

  std::vector<Qor::String> listStrings_;
  ITableDataManager* data_ = nullptr;
  ITableStoredRowInfo* rowInfo_ = nullptr;
  ITableUserActionHandler* actions_ = nullptr;
  IListGenerator* lists_ = nullptr;
  DWORD actionId_ = 8;
  DWORD dataId_ = 8;
  GridPane* pane_;
  GridTitleBar* titleBar_;
  RowNumbersPane* rowLabels_;
  GridVScrollBar* vbar_;
  GridHScrollBar* hbar_;
  ::FontAndMetrics cellFont_;
  ::FontAndMetrics titleFont_;
  int cellFontHeight_ = 13;
  int titleFontHeight_ = 13;
  std::unique_ptr<GridSelection> selection_;
  SnapGadgetWindowBase* toggle_ = nullptr;
  bool showLatest_ = false;

  friend class GridPane;
};

// The grid the table view creates: column, scroll and click changes become observer events.
class EventGridControl : public GridControl, public KivSubject {
 public:
  using GridControl::GridControl;
  void FirstColumnChanged(const GridPos& column) override;
  void ColumnWidthChanged(const GridPos& column, int width) override;
  void ColumnMoved(const GridPos& from, const GridPos& to) override;
  void ControlClicked() override;
  void CellEdited(const GridCell& cell, const char16_t* text) override;
  void MenuItemChosen(int kind, const GridCell& cell, int item) override;
  void ClearCell(DWORD code, const GridCell& cell) override;
};

}  // namespace TVF_Grid
