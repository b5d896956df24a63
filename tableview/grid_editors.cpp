// The grid's scroll bars, the in-place editors and their factories, the editor's window alias,
// and the grid pane's editing operations (open, end, commit, place, destroy).
#include "tableview/grid_editors.h"

#include <algorithm>
#include <string>

#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/controls.h"
#include "tableview/grid_control.h"

namespace TVF_Grid {

namespace {

SCROLLINFO ReadScrollInfo(const owl::TScrollBar& bar, UINT mask) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  if (bar.HWindow) bar.GetScrollInfo(&info);
  return info;
}

}  // namespace

// ---- Vertical bar

GridVScrollBar::GridVScrollBar(GridControl* control, int id)
    : owl::TScrollBar(control, id, 0, 0, 0, 0, false), control_(control) {}

void GridVScrollBar::Handle(uint code) {
  switch (code) {
    case SB_LINEUP: SBLineUp(); break;
    case SB_LINEDOWN: SBLineDown(); break;
    case SB_PAGEUP: SBPageUp(); break;
    case SB_PAGEDOWN: SBPageDown(); break;
    case SB_THUMBPOSITION: SBThumbPosition(); break;
    case SB_THUMBTRACK: SBThumbTrack(); break;
    case SB_TOP: SBTop(); break;
    case SB_BOTTOM: SBBottom(); break;
    default: break;
  }
}

void GridVScrollBar::SBLineUp() {
  const int first = control_->Pane()->firstRow, fixed = control_->fixedRows;
  if (first >= 1) control_->ScrollToRow({fixed + first - 1, fixed});
}

void GridVScrollBar::SBPageUp() { SBLineUp(); }

void GridVScrollBar::SBLineDown() { control_->ScrollRowsBy(1); }

// Two rows, not a page.
void GridVScrollBar::SBPageDown() { control_->ScrollRowsBy(2); }

// The released thumb's place becomes the bar's position, which the rows then follow.
void GridVScrollBar::SBThumbPosition() {
  SetPosition(ReadScrollInfo(*this, SIF_TRACKPOS).nTrackPos, true);
  const int fixed = control_->fixedRows;
  control_->ScrollToRow({ReadScrollInfo(*this, SIF_POS).nPos + fixed, fixed});
}

void GridVScrollBar::SBThumbTrack() {
  const int fixed = control_->fixedRows;
  control_->ScrollToRow({ReadScrollInfo(*this, SIF_TRACKPOS).nTrackPos + fixed, fixed});
}

void GridVScrollBar::SBTop() { control_->ScrollToRow({control_->fixedRows, control_->fixedRows}); }

// The row count as target shows the last full page.
void GridVScrollBar::SBBottom() {
  const int fixed = control_->fixedRows;
  control_->ScrollToRow({fixed + control_->Pane()->rowCount, fixed});
}

// ---- Horizontal bar

GridHScrollBar::GridHScrollBar(GridControl* control, int id)
    : owl::TScrollBar(control, id, 0, 0, 0, 0, true), control_(control) {}

void GridHScrollBar::Handle(uint code) {
  switch (code) {
    case SB_LINELEFT: SBLineUp(); break;
    case SB_LINERIGHT: SBLineDown(); break;
    case SB_PAGELEFT: SBPageUp(); break;
    case SB_PAGERIGHT: SBPageDown(); break;
    case SB_THUMBPOSITION: SBThumbPosition(); break;
    case SB_THUMBTRACK: SBThumbTrack(); break;
    case SB_LEFT: SBTop(); break;
    case SB_RIGHT: SBBottom(); break;
    default: break;
  }
}

void GridHScrollBar::StepColumns(int delta) {
  const GridPane& pane = *control_->Pane();
  if (pane.ColumnCount() == 0) return;
  const int target = std::clamp(pane.firstColumn + delta, 0, pane.ColumnCount() - 1);
  if (target != pane.firstColumn)
    control_->ScrollToColumn({target + control_->fixedColumns, control_->fixedColumns});
}

void GridHScrollBar::SBLineUp() { StepColumns(-1); }
void GridHScrollBar::SBPageUp() { StepColumns(-1); }

// Nothing once the page already reaches the end of the range.
void GridHScrollBar::SBLineDown() {
  SCROLLINFO info = ReadScrollInfo(*this, SIF_RANGE | SIF_PAGE | SIF_POS);
  if (info.nPos + static_cast<int>(info.nPage) >= info.nMax) return;
  StepColumns(1);
}

// One column, not a page.
void GridHScrollBar::SBPageDown() { StepColumns(1); }

void GridHScrollBar::SBThumbPosition() {
  control_->TrackHScroll(ReadScrollInfo(*this, SIF_TRACKPOS).nTrackPos, true);
}

void GridHScrollBar::SBThumbTrack() {
  control_->TrackHScroll(ReadScrollInfo(*this, SIF_TRACKPOS).nTrackPos, false);
}

void GridHScrollBar::SBTop() {
  control_->ScrollToColumn({control_->fixedColumns, control_->fixedColumns});
}

void GridHScrollBar::SBBottom() {
  const int fixed = control_->fixedColumns;
  control_->ScrollToColumn({fixed + control_->Pane()->LastPageFirstColumn(), fixed});
}

// ---- Editors

GridEditCtrl::GridEditCtrl(owl::TWindow* parent, CellData* value)
    : owl::TEdit(parent, kEditorId, u"", 0, 0, 0, 0), GridItemControl(value) {}

// At most 511 characters go back into the value.
void GridEditCtrl::Transfer(bool save) {
  auto* text = dynamic_cast<TVF_CellStringData*>(value_);
  if (!text || !HWindow) return;
  if (save) {
    std::u16string content = GetWindowText();
    if (content.size() > 511) content.resize(511);
    text->SetText(Qor::String::StringFromStdWString(content));
  } else {
    SetWindowText(text->GetText().c_str());
  }
}

StringComboBox::StringComboBox(owl::TWindow* parent, CellData* value,
                               std::vector<Qor::String> items)
    : owl::TComboBox(parent, kEditorId, 0, 0, 0, 0, CBS_DROPDOWNLIST, 32),
      GridItemControl(value),
      items_(std::move(items)) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_AUTOHSCROLL |
               CBS_DROPDOWNLIST;
  Attr.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

void StringComboBox::SetupWindow() {
  owl::TComboBox::SetupWindow();
  ::SetWindowLongPtrW(HWindow, GWL_EXSTYLE,
                      ::GetWindowLongPtrW(HWindow, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_CLIENTEDGE});
  SendMessage(CB_LIMITTEXT, 32);
  for (const Qor::String& item : items_) AddString(item.c_str());
}

void StringComboBox::Transfer(bool save) {
  auto* index = dynamic_cast<TVF_CellUint32Data*>(value_);
  if (!index || !HWindow) return;
  if (save)
    index->SetValue(static_cast<std::uint32_t>(GetSelIndex()));
  else
    SetSelIndex(static_cast<int>(index->GetValue()));
}

// ---- Factories

void GridControlClass::DrawValueText(HDC dc, const Qor::String& text, const RECT& r) {
  // Whole, shortened with an ellipsis or a number filled with '#', as the pane shows cells.
  const std::u16string fitted = FitCellText(dc, text.View(), r.right - r.left);
  ::ExtTextOutW(dc, r.left, r.top, ETO_CLIPPED | ETO_OPAQUE, &r, fitted.c_str(),
                static_cast<UINT>(fitted.size()), nullptr);
}

void GridControlClass::DrawValue(HDC dc, const CellData& value, const RECT& r) {
  DrawValueText(dc, value.GetText(), r);
}

std::unique_ptr<GridItemControl> GridText::CreateEditor(owl::TWindow* pane, CellData* value) {
  return std::make_unique<GridEditCtrl>(pane, value);
}

void GridStringList::DrawValue(HDC dc, const CellData& value, const RECT& r) {
  if (items_.empty()) return;
  const auto* index = dynamic_cast<const TVF_CellUint32Data*>(&value);
  size_t i = index ? index->GetValue() : 0;
  if (i >= items_.size()) i = 0;
  DrawValueText(dc, items_[i], r);
}

std::unique_ptr<GridItemControl> GridStringList::CreateEditor(owl::TWindow* pane,
                                                              CellData* value) {
  return std::make_unique<StringComboBox>(pane, value, items_);
}

// ---- The editor's window alias

namespace {
constexpr char16_t kAliasProp[] = u"TVF_Grid.ControlAlias";
}

ControlAlias::ControlAlias(HWND editor, GridPane* pane, int column, int row)
    : owl::TWindow(static_cast<owl::TWindow*>(nullptr)),
      pane_(pane),
      column_(column),
      row_(row),
      editor_(editor) {
  HWindow = editor;
  ::SetPropW(editor, kAliasProp, this);
  previous_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlAlias::AliasProc)));
}

ControlAlias::~ControlAlias() {
  if (editor_ && ::IsWindow(editor_)) {
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(editor_, GWLP_WNDPROC)) == &AliasProc)
      ::SetWindowLongPtrW(editor_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    ::RemovePropW(editor_, kAliasProp);
  }
  HWindow = nullptr;  // never the alias's to destroy
}

LRESULT CALLBACK ControlAlias::AliasProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* alias = static_cast<ControlAlias*>(::GetPropW(hwnd, kAliasProp));
  if (!alias) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  return alias->Handle(msg, wparam, lparam);
}

LRESULT ControlAlias::Pass(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!previous_) return ::DefWindowProcW(editor_, msg, wparam, lparam);
  return ::CallWindowProcW(previous_, editor_, msg, wparam, lparam);
}

// Whatever ends the edit destroys this object: nothing of it is touched afterwards.
LRESULT ControlAlias::Handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  GridPane* pane = pane_;
  switch (msg) {
    case WM_KEYDOWN:
      if (wparam == VK_TAB || wparam == VK_RETURN) {
        pane->CommitEditor();
        return 0;
      }
      if (wparam == VK_ESCAPE) {
        pane->EndEdit();
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == 9) return 0;
      break;
    case WM_KILLFOCUS: {
      LRESULT result = Pass(msg, wparam, lparam);
      // Not while the edit is already ending, nor while the grid's window is being taken down.
      if (!pane->EndingEdit() && pane->HWindow && ::IsWindowVisible(pane->HWindow))
        pane->CommitEditor();
      return result;
    }
    case WM_LBUTTONDBLCLK: {
      const int row = row_, column = column_;
      pane->OpenEditorAt(row, column);
      return 0;
    }
    case WM_NCDESTROY: {
      LRESULT result = Pass(msg, wparam, lparam);
      ::RemovePropW(editor_, kAliasProp);
      editor_ = nullptr;
      return result;
    }
    default: break;
  }
  return Pass(msg, wparam, lparam);
}

char16_t FirstKeyCharacter(uint key) {
  if ((key >= '0' && key <= '9') || key == ' ') return static_cast<char16_t>(key);
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(key - 'A' + 'a');
  if (key >= static_cast<uint>(VK_NUMPAD0) && key <= static_cast<uint>(VK_NUMPAD9))
    return static_cast<char16_t>(u'0' + (key - VK_NUMPAD0));
  if (key == static_cast<uint>(VK_SUBTRACT) || key == static_cast<uint>(VK_OEM_MINUS)) return u'-';
  if (key == static_cast<uint>(VK_DECIMAL) || key == static_cast<uint>(VK_OEM_PERIOD)) return u'.';
  if (key == static_cast<uint>(VK_OEM_COMMA)) return u',';
  return 0;
}

// ---- The grid pane's editing

bool GridPane::EditorActive() const { return editor_ && editor_->Window().HWindow; }

// The editor window, its factory, its alias and the value, in that order. No focus loss of the
// dying editor commits anything.
void GridPane::DestroyEditor() {
  const bool wasEnding = endingEdit_;
  endingEdit_ = true;
  if (editor_) {
    HWND h = editor_->Window().HWindow;
    if (h && ::IsWindow(h)) ::DestroyWindow(h);
    editor_.reset();
  }
  factory_.reset();
  alias_.reset();
  value_.reset();
  endingEdit_ = wasEnding;
}

bool GridPane::EditorRect(RECT* r) const {
  if (!CellRect(editRow_, editColumn_, r)) return false;
  if (editor_ && editor_->IsComboBox()) r->bottom = r->top + 5 * (r->bottom - r->top);
  return true;
}

bool GridPane::BeginEdit(int row, int column, uint key) {
  RECT r{};
  if (endingEdit_ || row < firstRow || !CellRect(row, column, &r)) return false;
  DestroyEditor();
  const GridCell cell = CellAt(row, column);
  value_ = control_->GetCellData(cell);
  const std::uint32_t style = control_->CellStyleOf(cell);
  if (control_->editingAllowed || (style & TableView::kCellList)) {
    factory_ = std::make_unique<GridText>();
    if (style & TableView::kCellPlaceholder)
      if (auto* text = dynamic_cast<TVF_CellStringData*>(value_.get())) text->SetText(u"");
  }
  if (style & TableView::kCellList) {
    if (GridSelection* selection = control_->Selection()) selection->lastClick = {};
    factory_ = std::make_unique<GridStringList>(control_->ListStrings());
  }
  if (!factory_) {
    DestroyEditor();
    return false;
  }
  editor_ = factory_->CreateEditor(this, value_.get());
  owl::TWindow& window = editor_->Window();
  if (!window.HWindow) {
    window.Create();
    alias_ = std::make_unique<ControlAlias>(window.HWindow, this, column, row);
    window.SetWindowFont(control_->CellFont(), false);
  }
  ::SetFocus(window.HWindow);
  editColumn_ = column, editRow_ = row;
  window.ShowWindow(SW_SHOW);
  const int cellHeight = r.bottom - r.top;
  if (editor_->IsComboBox()) {
    window.SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), cellHeight - 4);
    window.SendMessage(CB_SETITEMHEIGHT, 0, cellHeight);
    r.bottom = r.top + 5 * cellHeight;
  }
  window.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, true);
  editor_->Transfer(false);
  if (!editor_->IsComboBox()) {
    window.SendMessage(EM_SETSEL, 0, -1);
    if (const char16_t typed[2] = {FirstKeyCharacter(key), 0}; typed[0]) {
      if (control_->firstKeyReplaces) {
        window.SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(typed));
      } else {
        window.SetWindowText(typed);
        window.SendMessage(EM_SETSEL, 1, 1);
      }
    }
  }
  // The cell after the edited one comes into view, so the edited row is not the bottom line.
  // Columns scroll only as far as the edited column, which must stay in sight while it is edited.
  const int fc = control_->fixedColumns, fr = control_->fixedRows;
  if (!control_->IsColumnVisible({column + 1 + fc, fc})) control_->ScrollToColumn({column + fc, fc});
  if (!control_->IsRowVisible({row + 1 + fr, fr})) control_->EnsureRowVisible({row + 1 + fr, fr});
  return true;
}

void GridPane::EndEdit() {
  if (endingEdit_ || !EditorActive()) return;
  endingEdit_ = true;
  const Qor::String text = value_ ? value_->GetText() : Qor::String();
  const int number =
      editColumn_ >= 0 && editColumn_ < ColumnCount() ? Column(editColumn_)->number : -1;
  const int row = editRow_;
  editor_->Window().ShowWindow(SW_HIDE);
  DestroyEditor();
  const int fr = control_->fixedRows, fc = control_->fixedColumns;
  // Still guarded: a handler that changes the selection or the rows cannot end the edit again.
  control_->CellEdited({{row + fr, fr}, {number + fc, fc}}, text.c_str());
  if (HWindow) ::SetFocus(HWindow);
  endingEdit_ = false;
}

void GridPane::CommitEditor() {
  if (endingEdit_ || !EditorActive()) return;
  editor_->Transfer(true);
  EndEdit();
}

void GridPane::OpenEditorAt(int row, int column) {
  CommitEditor();
  if (row >= 0 && row < rowCount && column >= 0 && column < ColumnCount())
    BeginEdit(row, column, 0);
}

void GridPane::PlaceEditor() {
  if (!EditorActive()) return;
  const int fr = control_->fixedRows;
  RECT r{};
  if (!control_->IsRowVisible({editRow_ + fr, fr}) || !EditorRect(&r)) return;
  editor_->Window().MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

void GridPane::MoveEditorBy(int dx, int dy) {
  if (!EditorActive()) return;
  HWND h = editor_->Window().HWindow;
  RECT r{};
  ::GetWindowRect(h, &r);
  POINT tl{r.left, r.top};
  ::ScreenToClient(HWindow, &tl);
  ::MoveWindow(h, tl.x + dx, tl.y + dy, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace TVF_Grid
