// workflow_mode_dialog.cpp — the workflow-mode dialog and its centring.
#include "workflow/workflow_mode_dialog.h"

#include "document/dialog_seams.h"

namespace Cardyx {

namespace {

// The left or top edge of a span of `size` centred on [low, high), then moved inside
// [areaLow, areaHigh) (the low edge wins when the span does not fit).
LONG CentredEdge(LONG low, LONG high, LONG size, LONG areaLow, LONG areaHigh) {
  // A span of 300 centred on [800, 1000) starts at 800 + (200 - 300) / 2 = 750; inside [0, 1000)
  // it would end at 1050, so it moves back to 700.
  LONG edge = low + (high - low - size) / 2;
  if (edge + size > areaHigh) edge = areaHigh - size;
  // Tested last so that the low edge wins: a span of 1200 in [0, 1000) is first pushed to -200,
  // then set to 0, which keeps the caption or left side reachable.
  if (edge < areaLow) edge = areaLow;
  return edge;
}

}  // namespace

void CentreDialogWindow(HWND dialog) {
  RECT window{};
  if (!::GetWindowRect(dialog, &window)) return;
  const LONG width = window.right - window.left, height = window.bottom - window.top;
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
  // A child's position is given in its parent's client coordinates, so the parent's client
  // rectangle serves both as the centre and as the bounds. The top-level path below works in
  // screen coordinates.
  if ((style & WS_CHILD) != 0) {
    HWND parent = ::GetParent(dialog);
    RECT area{};
    if (parent == nullptr || !::GetClientRect(parent, &area)) return;
    ::SetWindowPos(dialog, nullptr, CentredEdge(area.left, area.right, width, area.left, area.right),
                   CentredEdge(area.top, area.bottom, height, area.top, area.bottom), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  HWND owner = ::GetWindow(dialog, GW_OWNER);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size is filled in first.
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : dialog,
                                             MONITOR_DEFAULTTONEAREST),
                         &monitor))
    return;
  const RECT& work = monitor.rcWork;
  // The work area is the fallback centre; a hidden or minimised owner has no useful rectangle on
  // screen.
  RECT centre = work;
  if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner))
    ::GetWindowRect(owner, &centre);
  ::SetWindowPos(dialog, nullptr, CentredEdge(centre.left, centre.right, width, work.left, work.right),
                 CentredEdge(centre.top, centre.bottom, height, work.top, work.bottom), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT WorkflowModeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CentreDialogWindow(m_hWnd);
  ::CheckDlgButton(m_hWnd, kEnableWorkflowId, *workflowOn_ ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

LRESULT WorkflowModeDlg::OnOk(WORD, WORD, HWND, BOOL&) {
  *workflowOn_ = ::IsDlgButtonChecked(m_hWnd, kEnableWorkflowId) == BST_CHECKED;
  EndDialog(IDOK);
  return 0;
}

LRESULT WorkflowModeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}

INT_PTR RunWorkflowModeDlg(HWND owner, bool& workflowOn) {
  // The dialog keeps the address of the caller's variable, which is sound because DoModal returns
  // before that variable can go away.
  WorkflowModeDlg dialog(&workflowOn);
  return dialog.DoModal(owner);
}

void InstallWorkflowModeDialog() { SetRunWorkflowModeDialogSeam(&RunWorkflowModeDlg); }

}  // namespace Cardyx
