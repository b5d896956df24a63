// cuvette_step.h — the cuvette calibration step (step 5, model 5): the line volume = slope ×
// conductance + intercept as one editable equation, and "Apply cuvette calibration".
//
// Template 138: "1 V =" (1112) [1113 slope] "× 1 G +" (1111) [1114 intercept], check box 1077.
// The slope is shown in V per G (setting 15 × f(G) ÷ f(V)) and stored in litres per siemens
// (typed ÷ f(G) × f(V)); the intercept is shown in V (setting 16 ÷ f(V)) and stored in litres
// (typed × f(V)); G is the conductance calibration's unit (model 3, setting 13), V the cuvette
// volume unit (setting 33), f a unit's prefix factor. Label 1112 is the template's "1 µL =" with
// V in place of µL; it follows setting 33 while the page is open, and a new V shows both boxes
// again in it. Typing stores at once and commits model 5 (a keystroke refused while applied puts
// the model back as before the typed edit: CommitTypedKeystroke); an emptied box switches an
// applied calibration off. The box follows the framework's apply rule on setting 17; the document sends
// the apply and disable commands itself when model 5 is applied or disabled.
#pragma once
#include <string>

#include "workflow/step_dlg_base.h"

namespace Cardyx {

class CuvetteStep : public StepDlgBase<CuvetteStep, 5> {
 public:
  enum { IDD = 138 };
  static constexpr int kDescription = 1074, kVolumeLabel = 1112, kSlopeEdit = 1113,
                       kUnitLabel = 1111, kInterceptEdit = 1114, kSeparator = 1072,
                       kApplyBox = 1077;
  static constexpr UINT kUnitLabelText = 268;  // "× 1 %1 +"

  explicit CuvetteStep(CardyxDocument& document) : StepDlgBase(document) {}

  BEGIN_MSG_MAP(CuvetteStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnTextChanged)
  COMMAND_HANDLER(kApplyBox, BN_CLICKED, OnApply)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(CuvetteStep)
  DLGRESIZE_CONTROL(kDescription, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparator, DLSZ_SIZE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnApply(WORD, WORD, HWND, BOOL&);
  // The conductance calibration's unit G (model 3, setting 13) and the cuvette volume unit V.
  UnitSetting ConductanceUnit() const;
  UnitSetting VolumeUnit() const;
  // Label 1112: the template's text with its "µL" replaced by V.
  void ShowVolumeLabel();

  std::u16string volumeLabelTemplate_;  // "1 µL =", as the template has it
};

// The class object of the cuvette page.
StepDlgClassObjBase& CuvetteStepClass();

}  // namespace Cardyx
