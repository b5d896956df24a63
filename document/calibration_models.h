// calibration_models.h — the two-point calibration models of the recorded channels, the alpha
// factor and the known-volume calibration:
//   model 2  PressureCalib                    settings 3 to 7 (pressure channel, set-up 1)
//   model 3  ConductanceCalib                 settings 8 to 13 (volume channel, set-up 2)
//   model 11 VolumeCalib                      settings 49 to 54 (volume channel, set-up 2)
//   model 15 PhaseCalibration                 settings 77 to 81 (phase channel, set-up 76)
//   model 16 MagnitudeAdmittanceCalibration   settings 83 to 88 (magnitude channel, set-up 82)
//   model 10 AlphaCalib                       settings 42 to 48
//   model 14 KnownVolumeCalib                 settings 63 to 71
//
// A two-point model holds two base (raw channel) values, the two values they become in the
// calibrated unit, an applied flag and, for 3, 11 and 16, the calibrated unit. Its value check
// reports an InvalidNumber field ("first" or "second" in the message) or equal base or equal
// converted values; its apply check asks, in order, for a complete set-up step (workflow mode
// on), for all four values and for the applied flag. Each observes the set-up model and switches
// itself off (clears its applied flag and commits, so an applied calibration ends with events 34
// and 37) when the set-up changes the channel it calibrates.
//
// Settings records (kind-0 stream, little-endian, the version is not consulted):
//   2  double 3, 4, 5, 6, bool 7                    15  double 77, 78, 79, 80, bool 81
//   3  double 8, 9, 10, 11, bool 12, unit 13        16  double 83, 84, 85, 86, bool 88, unit 87
//   11 bool 54, double 50, 51, 52, 53, unit 49
//   10 double 42, bool 43, int32 44, double 45, 46, 47, 48
//   14 int32 63, bool 71, the four doubles of the mode (0: 65, 66, 68, 69; 1: 65, 67, 68, 70;
//      2: 66, 67, 69, 70; other modes none), unit 64
// A unit is the int32 host prefix code then the unit text as a stream string. Loaders answer
// false after a short read. None of these models has a state record.
#pragma once
#include <vector>

#include "document/model_base.h"

namespace Cardyx {

ModelClassObjBase& PressureCalibModelClass();      // 2
ModelClassObjBase& ConductanceCalibModelClass();   // 3
ModelClassObjBase& AlphaCalibModelClass();         // 10
ModelClassObjBase& VolumeCalibModelClass();        // 11
ModelClassObjBase& KnownVolumeCalibModelClass();   // 14
ModelClassObjBase& PhaseCalibModelClass();         // 15
ModelClassObjBase& MagnitudeCalibModelClass();     // 16

}  // namespace Cardyx
