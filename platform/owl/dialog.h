// dialog.h — OWL's TDialog: a dialog built from a template (by resource id through the
// resource layer, or from memory with TDialogRes), modal (Execute) or modeless (Create).
// WM_INITDIALOG binds the dialog, runs SetupWindow (which binds the child objects made with
// the control ids) and returns EvInitDialog's answer. IDOK runs CmOk (CloseWindow(IDOK), which
// asks CanClose — the children's validators included), IDCANCEL runs CmCancel.
#pragma once
#include <optional>

#include "platform/owl/window.h"
#include "platform/win/user/dialog.h"

namespace owl {

// A dialog template held in memory, with the id scripted drivers match it by.
class TDialogRes {
 public:
  TDialogRes(const sw::DialogTemplate& t, int id = -1) : template_(t), id_(id) {}
  const sw::DialogTemplate& Template() const { return template_; }
  int Id() const { return id_; }

 private:
  sw::DialogTemplate template_;
  int id_;
};

class TDialog : public TWindow {
 public:
  // By resource id (loaded through sw::LoadDialogTemplate from the module).
  TDialog(TWindow* parent, int resource_id, TModule* module = nullptr);
  // By resource name.
  TDialog(TWindow* parent, LPCWSTR resource_name, TModule* module = nullptr);
  // From memory.
  TDialog(TWindow* parent, const TDialogRes& res, TModule* module = nullptr);

  // Runs the dialog modally; returns the code it ended with, -1 when it cannot be built.
  virtual int Execute();
  // Creates it modeless.
  bool Create() override;
  void CloseWindow(int ret_val = IDOK) override;
  void Destroy(int ret_val = IDCANCEL);
  virtual bool EvInitDialog(HWND focus);
  virtual void CmOk();
  virtual void CmCancel();
  bool IsModal() const { return modal_; }
  void SetupWindow() override;

  DECLARE_RESPONSE_TABLE(TDialog);

 protected:
  LRESULT DefWindowProcFor(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  std::optional<sw::DialogTemplate> LoadTemplate();
  static INT_PTR CALLBACK StdDlgProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  int resource_id_ = -1;
  std::u16string resource_name_;
  std::optional<sw::DialogTemplate> memory_;
  bool modal_ = false;
};

}  // namespace owl
