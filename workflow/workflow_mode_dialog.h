// workflow_mode_dialog.h — Cardyx::WorkflowModeDlg, the modal dialog behind the document's
// "Workflow Mode..." command (template 123, caption "Cardyx Workflow Mode"): one check box, 1069
// "&Enable Cardyx Workflow", that switches the guided workflow on or off.
//
// The dialog reads and writes only the caller's bool: ticked at start when it is true; OK stores
// whether the box is ticked and ends with IDOK; Cancel ends with IDCANCEL and leaves it alone.
// The caller (the document's menu handler) stores the result into setting 34 of the set-up model
// and commits. The dialog is white with the 0xF0F0F0 footer band around OK and Cancel
// (Qor::WhiteDlg).
//
// Centring at WM_INITDIALOG (CentreDialogWindow): a child dialog is centred in its parent's client
// area and kept inside it; a top-level dialog is centred on its owner when the owner is visible
// and not minimised, else on the work area of the monitor nearest the owner (the dialog's own
// monitor without an owner), and is then kept inside that monitor's work area.
// User-interface thread only.
#pragma once
#include "platform/atl/atlwin.h"
#include "platform/win/kernel/module.h"
#include "workflow/white_dlg.h"

namespace Cardyx {

class WorkflowModeDlg : public ATL::CDialogImpl<WorkflowModeDlg>,
                        public Qor::WhiteDlg<WorkflowModeDlg> {
 public:
  enum { IDD = 123 };
  static constexpr int kEnableWorkflowId = 1069;

  // `workflowOn`: in, the current state; out on OK, the chosen one. Not owned.
  explicit WorkflowModeDlg(bool* workflowOn) : workflowOn_(workflowOn) {}
  static HINSTANCE Instance() { return ThisModuleHandle(); }

  BEGIN_MSG_MAP(WorkflowModeDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_ID_HANDLER(IDOK, OnOk)
  COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  CHAIN_MSG_MAP(Qor::WhiteDlg<WorkflowModeDlg>)
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnOk(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);

  bool* workflowOn_;
};

// Positions `dialog` as the file comment says (no activation, no z-order change).
void CentreDialogWindow(HWND dialog);

// Runs the dialog modally with `owner` as its owner; IDOK or IDCANCEL (-1 when the dialog cannot
// be made). The document's workflow-mode seam has this signature.
INT_PTR RunWorkflowModeDlg(HWND owner, bool& workflowOn);

// Fills the document's workflow-mode dialog seam with RunWorkflowModeDlg (module start-up).
void InstallWorkflowModeDialog();

}  // namespace Cardyx
