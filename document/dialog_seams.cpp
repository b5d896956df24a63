#include "document/dialog_seams.h"

#include <atomic>

#include "hostclient/host_services.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"

namespace Cardyx {

namespace {

std::atomic<RunSetupDialogFn> g_setupDialog{nullptr};
std::atomic<RunWorkflowModeDialogFn> g_workflowModeDialog{nullptr};

// The host's scripted answer of a dialog that is not shown, else IDCANCEL.
INT_PTR HeadlessAnswer(DWORD dialogId) {
  try {
    IHostAppServices* app = GetHostAppServices();
    if (app == nullptr) return kDialogCancel;
    ComPtr<IHostModalAnswers> answers;
    LONG answer = 0;
    if (SUCCEEDED(app->QueryInterface(IID_IHostModalAnswers, answers.ReleaseAndGetVoidAddress())) &&
        answers && answers->TakeModalAnswer(dialogId, &answer) == S_OK)
      return answer;
  } catch (...) {
  }
  return kDialogCancel;
}

}  // namespace

void SetRunSetupDialogSeam(RunSetupDialogFn fn) { g_setupDialog.store(fn); }
RunSetupDialogFn GetRunSetupDialogSeam() { return g_setupDialog.load(); }
INT_PTR RunSetupDialog(HWND parent, CardyxDocument& document, ModelBaseNoTpl& setupCopy,
                       ModelBaseNoTpl& tauCopy) {
  const RunSetupDialogFn run = g_setupDialog.load();
  return run != nullptr ? run(parent, document, setupCopy, tauCopy)
                        : HeadlessAnswer(kSetupDialogId);
}

void SetRunWorkflowModeDialogSeam(RunWorkflowModeDialogFn fn) { g_workflowModeDialog.store(fn); }
RunWorkflowModeDialogFn GetRunWorkflowModeDialogSeam() { return g_workflowModeDialog.load(); }
INT_PTR RunWorkflowModeDialog(HWND owner, bool& workflowOn) {
  const RunWorkflowModeDialogFn run = g_workflowModeDialog.load();
  return run != nullptr ? run(owner, workflowOn) : HeadlessAnswer(kWorkflowModeDialogId);
}

void ResetDialogSeams() {
  g_setupDialog.store(nullptr);
  g_workflowModeDialog.store(nullptr);
}

}  // namespace Cardyx
