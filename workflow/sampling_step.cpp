// sampling_step.cpp — the sampling step page.
#include "workflow/sampling_step.h"

#include "document/setting_ids.h"
#include "document/workflow_setup.h"
#include "platform/win/user/controls.h"
#include "workflow/page_buttons.h"

namespace Cardyx {

// Shows the recording instruction for the workflow kind, opens the settings on request and keeps
// the completion box in step with its setting. The instruction is set as the dialog is
// initialised. A click on the box goes through the shared check box rule to the model, and a model
// change comes back through OnModelChanged to the box.
UINT SamplingInstructionId(std::int32_t kind) {
  switch (kind) {
    case 1:
      return 453;
    case 2:
      return 454;
    default:
      return 455;
  }
}

SamplingStep::~SamplingStep() = default;

LRESULT SamplingStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  AlignToDescription(m_hWnd, kSeparatorTop);
  AlignToDescription(m_hWnd, kSeparatorBottom);
  SetDlgItemTextW(m_hWnd, kInstruction,
                  StepPageText(SamplingInstructionId(GetWorkflowKind(Document()))).c_str());
  SetUpImageButton(m_hWnd, kSettingsButton, kGearBitmap, settingsButton_, gear_);
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

LRESULT SamplingStep::OnDetectorSettings(WORD, WORD, HWND, BOOL&) {
  SendOpenCardyxSettings(Document());
  return 0;
}

LRESULT SamplingStep::OnSamplingComplete(WORD, WORD, HWND, BOOL&) {
  // Built before the rule runs and alive until the handler returns, so it spans the rule's whole
  // use of updating_.
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kCompleteBox, Model(), kSettingSamplingDone, &updating_);
  return 0;
}

void SamplingStep::OnModelChanged(const SettingIdSet& changed) {
  if (!changed.Test(kSettingSamplingDone)) return;
  // A setting without a value comes back as null and shows as an unticked box, just like false.
  const bool* complete = Model().GetBoolSetting(kSettingSamplingDone);
  ::CheckDlgButton(m_hWnd, kCompleteBox, complete != nullptr && *complete ? BST_CHECKED : BST_UNCHECKED);
}

StepDlgClassObjBase& SamplingStepClass() {
  static StepDlgClassObj<SamplingStep> classObject;
  return classObject;
}

}  // namespace Cardyx
