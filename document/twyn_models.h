// twyn_models.h — the models behind the two-channel control unit's calibration pages and the rho
// calibration:
//   model 17 TwynAdmittanceCalib: the pressure (2), volume (11), phase (15) and magnitude (16)
//     calibrations as one;
//   model 18 TwynConductanceCalib: the pressure (2), conductance (3) and phase (15) calibrations;
//   model 19 RhoCalibration: segment length (89, metres), blood resistivity rho (90), the chosen
//     segment entry of the catheter (93, -1 none) and the applied flag (91).
//
// Models 17 and 18 hold no values of their own besides setting 94, the id of the member setting
// changed last (94: none), which the two-channel pages read. Their checks are their members'
// (value checks through CheckValues, apply checks through GetStatus, first failure wins); the
// phase member counts only when the set-up has a phase channel, the magnitude member only when
// it has a magnitude channel. For every member setting a member's change reports, in a fixed
// order, they set 94 to that id and commit; then 94 goes back to 94 without a commit. They write
// no records. Model 19 switches off when the set-up changes the pressure, volume, phase channel
// or the catheter (92); its settings record is double 89, double 90, int32 93, bool 91 (21
// bytes).
#pragma once
#include "document/model_base.h"

namespace Cardyx {

ModelClassObjBase& TwynAdmittanceCalibModelClass();   // 17
ModelClassObjBase& TwynConductanceCalibModelClass();  // 18
ModelClassObjBase& RhoCalibrationModelClass();        // 19

}  // namespace Cardyx
