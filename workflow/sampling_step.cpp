// sampling_step.cpp — the sampling step page.
#include "workflow/sampling_step.h"

#include "commands/message_data.h"
#include "document/setting_ids.h"
#include "document/workflow_setup.h"
#include "platform/win/user/controls.h"

namespace Cardyx {
namespace {
constexpr WORD kOpenCardyxSettings = 276;
constexpr DWORD kOpenSettingsFlags = 4;
}  // namespace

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
  if (HWND button = GetDlgItem(kSettingsButton); button && settingsButton_.SubclassWindow(button)) {
    gear_.reset(Gdiplus::Bitmap::FromResource(Instance(),
                                              MAKEINTRESOURCEW(static_cast<UINT_PTR>(kGearBitmap))));
    if (gear_) settingsButton_.SetImage(gear_.get());
  }
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

LRESULT SamplingStep::OnDetectorSettings(WORD, WORD, HWND, BOOL&) {
  const Commands::MsgData0 record(kOpenCardyxSettings, kOpenSettingsFlags);
  Document().SendNewMessage(record.Record(), 0);
  return 0;
}

LRESULT SamplingStep::OnSamplingComplete(WORD, WORD, HWND, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kCompleteBox, Model(), kSettingSamplingDone);
  return 0;
}

void SamplingStep::OnModelChanged(const SettingIdSet& changed) {
  if (!changed.Test(kSettingSamplingDone)) return;
  const bool* complete = Model().GetBoolSetting(kSettingSamplingDone);
  ::CheckDlgButton(m_hWnd, kCompleteBox, complete != nullptr && *complete ? BST_CHECKED : BST_UNCHECKED);
}

StepDlgClassObjBase& SamplingStepClass() {
  static StepDlgClassObj<SamplingStep> classObject;
  return classObject;
}

}  // namespace Cardyx
