// suppress_edit_change.cpp — SuppressEditChangeOnSetText.
#include "controls/suppress_edit_change.h"

#include "platform/win/user/controls.h"

namespace QorControls {

namespace {

constexpr const char16_t* kEditRecord = u"Cardyx.SuppressEditChange.Edit";
constexpr const char16_t* kParentRecord = u"Cardyx.SuppressEditChange.Parent";

struct EditRecord {
  WNDPROC previous;
  HWND edit;
};

struct ParentRecord {
  WNDPROC previous;
  HWND parent;
};

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* record = static_cast<ParentRecord*>(GetPropW(hwnd, kParentRecord));
  if (record == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (msg == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) return 0;
  return CallWindowProcW(record->previous, hwnd, msg, wparam, lparam);
}

// Subclasses the parent while it lives; a nested WM_SETTEXT finds the parent subclassed already
// and leaves it to the outer one.
class ParentSubclass {
 public:
  explicit ParentSubclass(HWND parent) : record_{nullptr, parent} {
    if (parent == nullptr ||
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC)) == &ParentProc)
      return;
    record_.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC));
    SetPropW(parent, kParentRecord, &record_);
    SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc));
    active_ = true;
  }
  ~ParentSubclass() {
    if (!active_ || !IsWindow(record_.parent)) return;
    SetWindowLongPtrW(record_.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record_.previous));
    RemovePropW(record_.parent, kParentRecord);
  }
  ParentSubclass(const ParentSubclass&) = delete;
  ParentSubclass& operator=(const ParentSubclass&) = delete;

 private:
  ParentRecord record_;
  bool active_ = false;
};

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* record = static_cast<EditRecord*>(GetPropW(hwnd, kEditRecord));
  if (record == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const WNDPROC previous = record->previous;
  if (msg == WM_SETTEXT) {
    ParentSubclass parent(GetParent(hwnd));
    return CallWindowProcW(previous, hwnd, WM_SETTEXT, 0, lparam);
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(hwnd, kEditRecord);
    delete record;
  }
  return CallWindowProcW(previous, hwnd, msg, wparam, lparam);
}

}  // namespace

bool SuppressEditChangeOnSetText(HWND edit) {
  if (!IsWindow(edit)) return false;
  if (GetPropW(edit, kEditRecord) != nullptr) return true;
  auto* record = new EditRecord{
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC)), edit};
  SetPropW(edit, kEditRecord, record);
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
  return true;
}

}  // namespace QorControls
