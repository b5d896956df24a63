// grid_editors.h — the grid's two scroll bars and its in-place cell editors: the editor factories
// (a text factory making an edit box, a list factory making a drop-down list over the grid's list
// strings), the two editors bound to a cell value, and the window alias that watches the open
// editor's keys, focus and double clicks for the grid pane.
#pragma once
#include <memory>
#include <vector>

#include "foundation/qor_string.h"
#include "platform/owl/controls.h"
#include "platform/owl/window.h"
#include "tableview/grid_types.h"

namespace TVF_Grid {

class GridControl;
class GridPane;

// The id every in-place editor window carries.
inline constexpr int kEditorId = 100;

// The vertical bar: each request scrolls the grid by rows (page down two rows, page up one).
class GridVScrollBar : public owl::TScrollBar {
 public:
  GridVScrollBar(GridControl* control, int id);
  // One scroll request (SB_ code) as the bar's owner receives it.
  void Handle(uint code);

  void SBLineUp();
  void SBLineDown();
  void SBPageUp();
  void SBPageDown();
  void SBThumbPosition();
  void SBThumbTrack();
  void SBTop();
  void SBBottom();

 private:
  GridControl* control_;
};

// The horizontal bar: scrolls by columns (the page buttons move one column).
class GridHScrollBar : public owl::TScrollBar {
 public:
  GridHScrollBar(GridControl* control, int id);
  void Handle(uint code);

  void SBLineUp();  // line left
  void SBLineDown();  // line right
  void SBPageUp();
  void SBPageDown();
  void SBThumbPosition();
  void SBThumbTrack();
  void SBTop();  // left edge
  void SBBottom();  // right edge

 private:
  // Scrolls to the first visible column + delta, clamped to the columns, when that differs.
  void StepColumns(int delta);
  GridControl* control_;
};

// What both editors are: a window bound to the cell value being edited (not owned).
class GridItemControl {
 public:
  explicit GridItemControl(CellData* value) : value_(value) {}
  virtual ~GridItemControl() = default;
  GridItemControl(const GridItemControl&) = delete;
  GridItemControl& operator=(const GridItemControl&) = delete;
  // save: the window's content into the value; otherwise the value into the window.
  virtual void Transfer(bool save) = 0;
  virtual owl::TWindow& Window() = 0;
  virtual bool IsComboBox() const { return false; }

 protected:
  CellData* value_;
};

// The edit box of a text cell.
class GridEditCtrl : public owl::TEdit, public GridItemControl {
 public:
  GridEditCtrl(owl::TWindow* parent, CellData* value);
  void Transfer(bool save) override;
  owl::TWindow& Window() override { return *this; }
};

// The drop-down list of a list cell: item i is list string i; the value is the item index.
class StringComboBox : public owl::TComboBox, public GridItemControl {
 public:
  StringComboBox(owl::TWindow* parent, CellData* value, std::vector<Qor::String> items);
  void SetupWindow() override;
  void Transfer(bool save) override;
  owl::TWindow& Window() override { return *this; }
  bool IsComboBox() const override { return true; }

 private:
  std::vector<Qor::String> items_;
};

// Editor factories: one per open editor, owned by the grid pane.
class GridControlClass {
 public:
  virtual ~GridControlClass() = default;
  // Draws the value's text at the rectangle's top-left, clipped to it (for renderers).
  virtual void DrawValue(HDC dc, const CellData& value, const RECT& r);
  // A new editor window object (not yet created) on the pane, bound to the value.
  virtual std::unique_ptr<GridItemControl> CreateEditor(owl::TWindow* pane, CellData* value) = 0;

 protected:
  static void DrawValueText(HDC dc, const Qor::String& text, const RECT& r);
};

class GridStaticText : public GridControlClass {};

class GridText : public GridStaticText {
 public:
  std::unique_ptr<GridItemControl> CreateEditor(owl::TWindow* pane, CellData* value) override;
};

class GridStringList : public GridControlClass {
 public:
  explicit GridStringList(std::vector<Qor::String> items) : items_(std::move(items)) {}
  // Draws the item the value's index names (the first item for an index outside the list).
  void DrawValue(HDC dc, const CellData& value, const RECT& r) override;
  std::unique_ptr<GridItemControl> CreateEditor(owl::TWindow* pane, CellData* value) override;
  const std::vector<Qor::String>& Items() const { return items_; }

 private:
  std::vector<Qor::String> items_;
};

// Watches the open editor's window for the pane: Tab and Enter commit, Esc ends the edit with
// the unchanged value, losing the focus commits, a double click commits and reopens the editor
// on the same cell. It sits in front of the editor's own window procedure.
class ControlAlias : public owl::TWindow {
 public:
  ControlAlias(HWND editor, GridPane* pane, int column, int row);
  ~ControlAlias() override;
  int Column() const { return column_; }
  int Row() const { return row_; }

 private:
  static LRESULT CALLBACK AliasProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT Pass(UINT msg, WPARAM wparam, LPARAM lparam);

  GridPane* pane_;
  int column_;
  int row_;
  HWND editor_;
  WNDPROC previous_ = nullptr;
};

// The character a key gives as the first key of an edit ('A'-'Z' in lower case, digits, space,
// keypad digits, minus, decimal point, comma); 0 for any other key.
char16_t FirstKeyCharacter(uint key);

}  // namespace TVF_Grid
