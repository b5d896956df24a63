// dialog.cpp — TDialog.
#include "platform/owl/dialog.h"

#include <algorithm>

#include "platform/win/user/dialog.h"

namespace owl {

// Runs a template-based dialog as a window object. Execute and Create both load the template and
// pass this as the init parameter; StdDlgProc gets it back at WM_INITDIALOG, attaches the object
// and runs SetupWindow before EvInitDialog. Closing goes through Destroy, which uses modal_ to
// choose between ending the modal loop and destroying the window.
DEFINE_RESPONSE_TABLE1(TDialog, TWindow)
EV_COMMAND(IDOK, CmOk), EV_COMMAND(IDCANCEL, CmCancel), END_RESPONSE_TABLE;

TDialog::TDialog(TWindow* parent, int resource_id, TModule* module)
    : TWindow(parent, nullptr, module), resource_id_(resource_id) {
  if (parent) {
    // A dialog is not one of its parent's child controls.
    auto& sib = parent->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    Parent = parent;
  }
  Attr.Style = 0;
}

// A numeric id packed in the pointer is unpacked to resource_id_ (101 stays 101); a real name
// leaves the id at -1 and is copied.
TDialog::TDialog(TWindow* parent, LPCWSTR resource_name, TModule* module)
    : TDialog(parent,
              IS_INTRESOURCE(resource_name)
                  ? static_cast<int>(reinterpret_cast<std::uintptr_t>(resource_name))
                  : -1,
              module) {
  if (!IS_INTRESOURCE(resource_name)) resource_name_ = resource_name;
}

// The template is copied, so res need not outlive the constructor.
TDialog::TDialog(TWindow* parent, const TDialogRes& res, TModule* module)
    : TDialog(parent, res.Id(), module) {
  memory_ = res.Template();
}

std::optional<sw::DialogTemplate> TDialog::LoadTemplate() {
  if (memory_) return memory_;
  HINSTANCE inst = GetModule() ? GetModule()->GetHandle() : nullptr;
  LPCWSTR name = resource_name_.empty()
                     ? MAKEINTRESOURCEW(static_cast<std::uintptr_t>(resource_id_))
                     : resource_name_.c_str();
  return sw::LoadDialogTemplate(inst, name);
}

INT_PTR CALLBACK TDialog::StdDlgProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg != WM_INITDIALOG) return FALSE;
  auto* dlg = reinterpret_cast<TDialog*>(lparam);
  // Bind and subclass: from now on the dialog's messages reach the object, and its default
  // processing is the dialog class's (this procedure, then DefDlgProc).
  dlg->Attach(hwnd, true);
  // Makes WM_INITDIALOG the current message while the two hooks run; the pop below must match.
  dlg->current_.push_back(Current{msg, wparam, lparam});
  dlg->SetupWindow();
  bool focus = dlg->EvInitDialog(reinterpret_cast<HWND>(wparam));
  dlg->current_.pop_back();
  // TRUE lets the system focus the control in wparam; FALSE keeps the focus the handler set.
  return focus ? TRUE : FALSE;
}

LRESULT TDialog::DefWindowProcFor(UINT msg, WPARAM wparam, LPARAM lparam) {
  return TWindow::DefWindowProcFor(msg, wparam, lparam);
}

void TDialog::SetupWindow() { TWindow::SetupWindow(); }

bool TDialog::EvInitDialog(HWND) { return true; }

int TDialog::Execute() {
  auto t = LoadTemplate();
  if (!t) return -1;
  // Set before the loop starts, because a command handled inside it can reach Destroy.
  modal_ = true;
  HWND parent = Parent ? Parent->HWindow : nullptr;
  INT_PTR r =
      sw::DialogBoxFromTemplate(GetModule() ? GetModule()->GetHandle() : nullptr, *t, parent,
                                &StdDlgProc, reinterpret_cast<LPARAM>(this), resource_id_);
  modal_ = false;
  return static_cast<int>(r);
}

bool TDialog::Create() {
  if (HWindow) return true;
  auto t = LoadTemplate();
  if (!t) return false;
  HWND parent = Parent ? Parent->HWindow : nullptr;
  HWND h =
      sw::CreateDialogFromTemplate(GetModule() ? GetModule()->GetHandle() : nullptr, *t, parent,
                                   &StdDlgProc, reinterpret_cast<LPARAM>(this), resource_id_);
  return h != nullptr;
}

void TDialog::CloseWindow(int ret_val) {
  if (CanClose()) Destroy(ret_val);
}

void TDialog::Destroy(int ret_val) {
  if (!HWindow) return;
  // A modal loop must be ended with EndDialog, which also carries ret_val to Execute. A modeless
  // dialog drops the value.
  if (modal_)
    EndDialog(HWindow, ret_val);
  else
    ::DestroyWindow(HWindow);
}

void TDialog::CmOk() { CloseWindow(IDOK); }
void TDialog::CmCancel() { Destroy(IDCANCEL); }

}  // namespace owl
