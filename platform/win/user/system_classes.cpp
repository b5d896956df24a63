// system_classes.cpp — registration of the built-in window classes, and selection by the user
// in combo boxes, list boxes and report list views.
#include "platform/win/user/commctrl.h"
#include "platform/win/user/control_state.h"
#include "platform/win/user/ui_test.h"

namespace sw::impl {

// Fills the class table with the built-in controls and plays a user's choice of an item in one of
// them. Select and SelectMore find the window, branch on its lower-cased class name, hand the
// index to the routine for that class and pump messages until idle, so posted results have arrived
// on return.
void UserSelectComboItem(HWND hwnd, int index);
void UserSelectListItem(HWND hwnd, int index);

// A click on the row of a report list view (brought into view first), with Ctrl held when `add`.
void UserSelectListViewRow(HWND hwnd, int index, bool add) {
  // With 5 rows the indexes 0 to 4 pass; -1 and 5 return without a click.
  if (index < 0 || index >= static_cast<int>(SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0))) return;
  // Scrolling moves the row, so this has to come before its rectangle is read.
  SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  // The left field is input here: it names the wanted part, and the reply overwrites it with the
  // rectangle.
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  if (add) ui::SetModifiers(false, true);
  ui::Click(hwnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  // Ctrl is let go again, or later simulated input would still carry it.
  if (add) ui::SetModifiers(false, false);
}

void RegisterSystemClasses() {
  auto& d = D();
  auto add = [&](const char16_t* name, WNDPROC proc, UINT style, int extra, int cursor_id) {
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->style = style | CS_GLOBALCLASS;
    c->wnd_extra = extra;
    c->cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(cursor_id)));
    c->system = true;
    // The key is lower case, so "Button" is stored as "button", while the class keeps its name as
    // written.
    d.classes[Lower(name)] = c;
  };
  add(u"Button", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, 0, 32512);
  add(u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0, 32513);
  add(u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, 32512);
  add(u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, 0, 32512);
  add(u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 32512);
  add(u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, 0, 32512);
  add(u"#32770", DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, 32512);
  add(u"msctls_updown32", UpDownProc, CS_HREDRAW | CS_VREDRAW, 0, 32512);
  add(u"SysListView32", ListViewProc, CS_DBLCLKS, 0, 32512);
  add(u"tooltips_class32", ToolTipProc, CS_DBLCLKS | CS_SAVEBITS, 0, 32512);
}

}  // namespace sw::impl

namespace ui {

void SelectMore(HWND control, int index) {
  using namespace sw::impl;
  Window* w = Find(control);
  if (!w) return;
  // Adding to a selection is played for list views; for other classes only the pump runs.
  if (Lower(w->cls->name) == u"syslistview32") UserSelectListViewRow(control, index, true);
  sw::PumpUntilIdle();
}

void Select(HWND control, int index) {
  using namespace sw::impl;
  Window* w = Find(control);
  if (!w) return;
  auto name = Lower(w->cls->name);
  if (name == u"combobox")
    UserSelectComboItem(control, index);
  else if (name == u"listbox")
    UserSelectListItem(control, index);
  else if (name == u"syslistview32")
    UserSelectListViewRow(control, index, false);
  sw::PumpUntilIdle();
}

}  // namespace ui
