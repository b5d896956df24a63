/*
 * Runs a modal dialog in a fixed order: the host's scripted answer first, then the function held
 * in the seam, then cancel when the seam is empty. Both Run functions share TakeScriptedAnswer and
 * differ only in the dialog id and the seam they read. A scripted answer returns before the seam
 * is read, so the setup copies or the workflow flag stay as the caller passed them.
 */
#include "document/dialog_seams.h"

#include <atomic>

#include "hostclient/host_services.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

std::atomic<RunSetupDialogFn> g_setupDialog{nullptr};
std::atomic<RunWorkflowModeDialogFn> g_workflowModeDialog{nullptr};

// The host's scripted answer of the next dialog (a headless host answers for the user, and the
// dialog is then not shown); false when the host has none.
bool TakeScriptedAnswer(DWORD dialogId, INT_PTR* answer) {
  try {
    IHostAppServices* app = GetHostAppServices();
    if (app == nullptr) return false;
    ComPtr<IHostModalAnswers> answers;
    LONG given = 0;
    // Only S_OK counts as an answer; another success code such as S_FALSE leaves *answer untouched
    // and lets the dialog run.
    if (SUCCEEDED(app->QueryInterface(IID_IHostModalAnswers, answers.ReleaseAndGetVoidAddress())) &&
        answers && answers->TakeModalAnswer(dialogId, &given) == S_OK) {
      *answer = given;
      return true;
    }
  } catch (...) {
  }
  // An exception from the host also ends here, so a failed query falls back to the dialog.
  return false;
}

}  // namespace

void SetRunSetupDialogSeam(RunSetupDialogFn fn) { g_setupDialog.store(fn); }
RunSetupDialogFn GetRunSetupDialogSeam() { return g_setupDialog.load(); }
INT_PTR RunSetupDialog(HWND parent, CardyxDocument& document, ModelBaseNoTpl& setupCopy,
                       ModelBaseNoTpl& tauCopy) {
  INT_PTR answer = kDialogCancel;
  if (TakeScriptedAnswer(kSetupDialogId, &answer)) return answer;
  // Loaded once, so the null test and the call use the same pointer even if the seam is reset in
  // between.
  const RunSetupDialogFn run = g_setupDialog.load();
  return run != nullptr ? run(parent, document, setupCopy, tauCopy) : kDialogCancel;
}

void SetRunWorkflowModeDialogSeam(RunWorkflowModeDialogFn fn) { g_workflowModeDialog.store(fn); }
RunWorkflowModeDialogFn GetRunWorkflowModeDialogSeam() { return g_workflowModeDialog.load(); }
INT_PTR RunWorkflowModeDialog(HWND owner, bool& workflowOn) {
  INT_PTR answer = kDialogCancel;
  if (TakeScriptedAnswer(kWorkflowModeDialogId, &answer)) return answer;
  const RunWorkflowModeDialogFn run = g_workflowModeDialog.load();
  return run != nullptr ? run(owner, workflowOn) : kDialogCancel;
}

// The two stores are separate, so a concurrent reader may see one seam emptied and the other still
// filled.
void ResetDialogSeams() {
  g_setupDialog.store(nullptr);
  g_workflowModeDialog.store(nullptr);
}

}  // namespace Cardyx
