// setup_step.h — the set-up step (step 1, model 1): the workflow kind and the source channels.
//
// Template 124. List 1070 offers the six workflow kinds (GetWorkflowKindNames order); lists 1005,
// 1006, 1213 and 1212 the recording's channel titles, read once per opening (a list position is a
// channel index). A choice writes setting 0, 1, 2, 76 or 82 (a locked setting is not written)
// and commits model 1. The kind shows or hides the phase (1263, 1213) and magnitude (1264, 1212)
// rows and names the volume row (1265). The five lists show "Choose ..." while nothing is chosen.
#pragma once
#include <vector>

#include "workflow/step_dlg_base.h"

namespace Cardyx {

// The texts of the kind list in list order: strings 510, 511, 512, 263, 22941 and 503.
void GetWorkflowKindNames(std::vector<Qor::String>& names);
// The workflow kind of kind-list entry `entry` (0–5 give 4, 5, 6, 1, 2, 3; anything else 0), and
// the entry that shows kind `kind` (-1 for kind 0 and any value outside 1–6).
std::int32_t WorkflowKindOfEntry(int entry);
int EntryOfWorkflowKind(std::int32_t kind);

class SetupStep : public StepDlgBase<SetupStep, 1> {
 public:
  enum { IDD = 124 };
  // Control ids of template 124.
  static constexpr int kKindList = 1070, kPressureList = 1005, kVolumeList = 1006,
                       kPhaseList = 1213, kMagnitudeList = 1212, kVolumeLabel = 1265,
                       kPhaseLabel = 1263, kMagnitudeLabel = 1264;

  explicit SetupStep(CardyxDocument& document) : StepDlgBase(document) {}

  BEGIN_MSG_MAP(SetupStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnSelectionChanged)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(SetupStep)
  DLGRESIZE_CONTROL(kKindList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kPressureList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kVolumeList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kPhaseList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kMagnitudeList, DLSZ_SIZE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;

  // Adds the texts to the list in order (FillDropDownList).
  void FillCombo(HWND list, const std::vector<Qor::String>& texts);

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnSelectionChanged(WORD code, WORD id, HWND control, BOOL& handled);
  void ShowRow(int label, int list, bool show);
  void SelectChannel(int list, int settingId);

  ChooseCombo combos_[5];
};

// The class object of the set-up page.
StepDlgClassObjBase& SetupStepClass();

}  // namespace Cardyx
