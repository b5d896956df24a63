// alpha_step.h — the alpha calibration step (step 8, model 10): alpha = catheter value ÷
// reference value, from stroke volume or cardiac output, and "Apply alpha calibration".
//
// Template 141. The list 1115 holds "Stroke Volume" (item 0, setting 44 = 2) and "Cardiac Output"
// (item 1, setting 44 = 1). The catheter box 1117 and the reference box 1121 store settings 47 and
// 48 (stroke volume) or 45 and 46 (cardiac output) as typed, in the unit of loop parameter 3 or 2
// shown beside them (1118, 1122); each typed change recomputes alpha (setting 42, AlphaRatio),
// shown in 1123 as "= " and the number, and commits model 10 (a keystroke refused while applied
// puts the model back as before the typed edit: CommitTypedKeystroke). An emptied box switches an applied
// alpha off. Switching the quantity relabels the rows (1116, 1120) but leaves the boxes' texts as
// they are. The check box 1077 follows the framework's apply rule on setting 43.
#pragma once
#include "workflow/step_dlg_base.h"

namespace Cardyx {

// catheter ÷ reference: the empty-field NaN when the reference is nearly 0 (NearlyEqual), else the
// catheter's NaN when it is one, else the reference's NaN when it is one, else the quotient.
double AlphaRatio(double catheter, double reference);

class AlphaDlg : public StepDlgBase<AlphaDlg, 8> {
 public:
  enum { IDD = 141 };
  static constexpr int kQuantityList = 1115, kCatheterLabel = 1116, kCatheterEdit = 1117,
                       kCatheterUnit = 1118, kReferenceLabel = 1120, kReferenceEdit = 1121,
                       kReferenceUnit = 1122, kAlphaText = 1123, kSeparator = 1072,
                       kApplyBox = 1077;
  // Setting 44: 1 cardiac output, 2 stroke volume.
  static constexpr std::int32_t kFromCardiacOutput = 1, kFromStrokeVolume = 2;

  explicit AlphaDlg(CardyxDocument& document) : StepDlgBase(document) {}

  // The page has no description.
  static std::span<const int> HintStatics() { return {}; }

  BEGIN_MSG_MAP(AlphaDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_HANDLER(kQuantityList, CBN_SELCHANGE, OnQuantityChosen)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnTextChanged)
  COMMAND_HANDLER(kApplyBox, BN_CLICKED, OnApply)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(AlphaDlg)
  DLGRESIZE_CONTROL(kQuantityList, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparator, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kCatheterLabel, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kCatheterEdit, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kCatheterUnit, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(1119, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kReferenceLabel, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kReferenceEdit, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(kReferenceUnit, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnQuantityChosen(WORD, WORD, HWND control, BOOL&);
  LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnApply(WORD, WORD, HWND, BOOL&);
  void ShowRows(std::int32_t from);
};

// The class object of the alpha page.
StepDlgClassObjBase& AlphaStepClass();

}  // namespace Cardyx
