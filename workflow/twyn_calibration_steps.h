// twyn_calibration_steps.h — the two pages of the two-channel control unit's calibrations:
//   step 12, TwynConductanceChanCalibrationStep (template 197, page model 18), workflow kinds 5
//     and 6: pressure (model 2), conductance magnitude (model 3, unit 13: µS or mS) and phase
//     (model 15, disabled without a phase channel);
//   step 11, TwynAdmittanceChanCalibrationStep (template 196, page model 17), workflow kind 4:
//     pressure, volume (model 11, unit 49: µL or mL), phase and admittance magnitude (model 16,
//     unit 87: µS or mS, disabled without a magnitude channel).
// The rows and their behaviour are twyn_calibration_page.h's.
#pragma once
#include "workflow/twyn_calibration_page.h"

namespace Cardyx {

// The row tables of the two pages, in row order.
const TwynPageSpec& TwynConductancePageSpec();
const TwynPageSpec& TwynAdmittancePageSpec();

class TwynConductanceChanCalibrationStep
    : public TwynCalibrationPage<TwynConductanceChanCalibrationStep, 12> {
 public:
  enum { IDD = 197 };
  explicit TwynConductanceChanCalibrationStep(CardyxDocument& document)
      : TwynCalibrationPage(document, TwynConductancePageSpec()) {}

  BEGIN_DLGRESIZE_MAP(TwynConductanceChanCalibrationStep)
  DLGRESIZE_CONTROL(1074, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1072, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1073, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1099, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1100, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1101, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1102, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1082, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1234, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1071, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()
};

class TwynAdmittanceChanCalibrationStep
    : public TwynCalibrationPage<TwynAdmittanceChanCalibrationStep, 11> {
 public:
  enum { IDD = 196 };
  explicit TwynAdmittanceChanCalibrationStep(CardyxDocument& document)
      : TwynCalibrationPage(document, TwynAdmittancePageSpec()) {}

  BEGIN_DLGRESIZE_MAP(TwynAdmittanceChanCalibrationStep)
  DLGRESIZE_CONTROL(1074, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1072, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1073, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1099, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1100, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1101, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1102, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1104, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1082, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1234, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(1071, DLSZ_MOVE_X)
  END_DLGRESIZE_MAP()
};

// The class objects of the two pages.
StepDlgClassObjBase& TwynConductanceStepClass();
StepDlgClassObjBase& TwynAdmittanceStepClass();

}  // namespace Cardyx
