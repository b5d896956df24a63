// rho_step.h — the rho calibration step (step 13, model 19) of the large-mammal two-channel
// workflow: the blood resistivity rho and the electrode segment length of the chosen catheter,
// from which the volume calibrator turns conductance into volume while setting 91 is set.
//
// Template 198. Edit 1266 is rho in ohm·m (setting 90, stored as typed); edit 1269 the segment
// length in millimetres (setting 89, stored in metres); combo 1268 (a ChooseCombo) picks one of
// the four segments of the set-up's catheter (setting 92 of model 1), storing its length and its
// index (setting 93); check box 1267 applies the calibration (setting 91). The caption 1273 names
// the catheter. Mouse and Rat (catheters 0 and 1) disable the segment and length rows; Manual (7)
// disables the segment row only.
//
// On opening, a rho or length that is not a number becomes 1.4 ohm·m or 0 m, written without a
// commit: the defaults join the next commit. While the page handles one of its own controls its
// model-changed handling does nothing, so typing never rewrites the edit typed into. Every valid
// edit is committed (an applied calibration is applied again, event 36); a keystroke the model
// refuses while the calibration is applied puts the model back as it was before the typed edit,
// flag and values (CommitTypedKeystroke), the box keeping its text and showing the refusal.
#pragma once
#include <span>

#include "workflow/step_dlg_base.h"

namespace Cardyx {

class TwynRhoCalibrationStep : public StepDlgBase<TwynRhoCalibrationStep, 13> {
 public:
  enum { IDD = 198 };
  static constexpr int kSeparatorTop = 1072, kHint = 1082, kSeparatorBottom = 1073,
                       kRhoEdit = 1266, kAppliedBox = 1267, kSegmentCombo = 1268,
                       kLengthEdit = 1269, kLengthUnit = 1271, kRhoUnit = 1272,
                       kCatheterCaption = 1273, kSegmentLabel = 1283, kLengthLabel = 1286;
  // Defaults of a rho (ohm·m) and a segment length (m) that are not numbers when the page opens.
  static constexpr double kDefaultRho = 1.4, kDefaultSegmentLength = 0.0;
  // Metres per millimetre: the factor of prefix "m".
  static constexpr double kMetresPerMillimetre = 0.001;
  // The segment combo's drop-down width grows by this factor once the page opens.
  static constexpr double kDropWidthFactor = 1.1;

  explicit TwynRhoCalibrationStep(CardyxDocument& document) : StepDlgBase(document) {}

  static std::span<const int> HintStatics() {
    static constexpr int kIds[] = {kDescriptionId, kHint, kCatheterCaption};
    return kIds;
  }

  BEGIN_MSG_MAP(TwynRhoCalibrationStep)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
  COMMAND_HANDLER(kAppliedBox, BN_CLICKED, OnApplyClicked)
  COMMAND_HANDLER(kSegmentCombo, CBN_SELCHANGE, OnSegmentChosen)
  CHAIN_MSG_MAP(StepDlgBase)
  END_MSG_MAP()

  BEGIN_DLGRESIZE_MAP(TwynRhoCalibrationStep)
  DLGRESIZE_CONTROL(kSegmentCombo, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kDescriptionId, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorTop, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kSeparatorBottom, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(kHint, DLSZ_SIZE_X)
  END_DLGRESIZE_MAP()

  void OnModelChanged(const SettingIdSet& changed) override;
  void OnCheckFailed() override;

  // Rho and segment length that are not numbers (any NaN) become their defaults; no commit.
  void ApplyDefaults();

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
  LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnApplyClicked(WORD code, WORD id, HWND control, BOOL& handled);
  LRESULT OnSegmentChosen(WORD code, WORD id, HWND control, BOOL& handled);

  // Setting 92 of the set-up model (7, Manual, when there is none).
  std::int32_t Catheter() const;

  ChooseCombo segmentCombo_;
};

// The class object of the rho page.
StepDlgClassObjBase& TwynRhoCalibrationStepClass();

}  // namespace Cardyx
