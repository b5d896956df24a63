// setting_ids.h — names of the model ids and setting ids the setting models bind.
//
// The ids the results model reads are named in analysis/settings_source.h (kModelSetup,
// kSettingPressureChannel, …); this header adds the rest of those the models of this library
// bind. Type codes in brackets (setting_values.h).
#pragma once
#include "analysis/settings_source.h"

namespace Cardyx {

// Model ids.
inline constexpr int kModelSamplingStep = 4;
inline constexpr int kModelHemoTable = 12;
inline constexpr int kModelTau = 13;
inline constexpr int kModelPressureCalib = 2;
inline constexpr int kModelConductanceCalib = 3;
inline constexpr int kModelVolumeCalib = 11;
inline constexpr int kModelKnownVolumeCalib = 14;
inline constexpr int kModelCuvetteCalib = 5;
inline constexpr int kModelSalineCalib = 6;
inline constexpr int kModelAlphaCalib = 10;
inline constexpr int kModelPhaseCalib = 15;
inline constexpr int kModelMagnitudeCalib = 16;
inline constexpr int kModelTwynAdmittance = 17;
inline constexpr int kModelTwynConductance = 18;
inline constexpr int kModelRhoCalib = 19;

// Model 1, workflow set-up.
inline constexpr int kSettingWorkflowKind = 0;             // [0] 0 none, 1 to 6
inline constexpr int kSettingAnalysisRegion = 27;          // [0] 0 selection, else whole channel
inline constexpr int kSettingDetectionSource = 28;         // [0] 0 pressure, 1 ECG QRS events
inline constexpr int kSettingQrsSource = 29;               // [5]
inline constexpr int kSettingMinPeakHeight = 30;           // [3] pressure base units
inline constexpr int kSettingMinPeriod = 31;               // [3] seconds
// The minimum peak height's range in pressure base units: the set-up model's rule, which the
// settings dialog shows in its own unit.
inline constexpr double kLowestMinPeakHeight = 1e-9;
inline constexpr double kHighestMinPeakHeight = 1000.0;
// The minimum period's range, the set-up model's and the settings dialog's alike.
inline constexpr double kShortestMinPeriod = 0.0;      // seconds
inline constexpr double kLongestMinPeriod = 10000.0;   // seconds
inline constexpr int kSettingPeriodUnit = 32;              // [0] 7 ms, 8 s
inline constexpr int kSettingLoopMarkers = 36;             // [2]
inline constexpr int kSettingAnalysisExists = 39;          // [2]
inline constexpr int kSettingSelectedLoop = 58;            // [0] -1 none
inline constexpr int kSettingRegionStart = 59;             // [9]
inline constexpr int kSettingRegionEnd = 60;               // [9]
inline constexpr int kSettingStrokeVolumeMethod = 72;      // [0]
inline constexpr int kSettingEndSystoleMethod = 73;        // [0]
inline constexpr int kSettingEjectionFractionMethod = 75;  // [0]
inline constexpr int kSettingPhaseChannel = 76;            // [1]
inline constexpr int kSettingMagnitudeChannel = 82;        // [1]
inline constexpr int kSettingCatheterPreset = 92;          // [0] 7 manual

// Step and view models.
inline constexpr int kSettingSamplingDone = 14;   // model 4 [2]
inline constexpr int kSettingEspvrShown = 21;     // model 8 [2]
inline constexpr int kSettingEdpvrShown = 22;     // model 8 [2]
inline constexpr int kSettingAutoTile = 26;       // model 9 [2]
inline constexpr int kSettingTableColumns = 55;   // model 12 [8]
inline constexpr int kSettingTableSummary = 56;   // model 12 [2]
inline constexpr int kSettingTableOption57 = 57;  // model 12 [2]
inline constexpr int kSettingTauModel = 62;       // model 13 [0]

// Calibration models (2, 3, 5, 6, 10, 11, 14 to 19).
inline constexpr int kSettingPressureBase1 = 3;        // model 2 [3]
inline constexpr int kSettingPressureConverted1 = 4;   // model 2 [3]
inline constexpr int kSettingPressureBase2 = 5;        // model 2 [3]
inline constexpr int kSettingPressureConverted2 = 6;   // model 2 [3]
inline constexpr int kSettingPressureApplied = 7;      // model 2 [2]
inline constexpr int kSettingConductanceBase1 = 8;     // model 3 [3]
inline constexpr int kSettingConductanceConverted1 = 9;
inline constexpr int kSettingConductanceBase2 = 10;
inline constexpr int kSettingConductanceConverted2 = 11;
inline constexpr int kSettingConductanceApplied = 12;  // model 3 [2]
inline constexpr int kSettingConductanceUnit = 13;     // model 3 [4]
inline constexpr int kSettingCuvetteSlope = 15;        // model 5 [3]
inline constexpr int kSettingCuvetteIntercept = 16;    // model 5 [3]
inline constexpr int kSettingCuvetteApplied = 17;      // model 5 [2]
inline constexpr int kSettingCuvetteUnit = 33;         // model 5 [4]
inline constexpr int kSettingCuvetteKnownVolumes = 37; // model 5 [6]
inline constexpr int kSettingCuvetteReadings = 38;     // model 5 [11]
inline constexpr int kSettingParallelVolume = 18;      // model 6 [3]
inline constexpr int kSettingSalineApplied = 19;       // model 6 [2]
inline constexpr int kSettingBoluses = 40;             // model 6 [7]
inline constexpr int kSettingBolusSelection = 41;      // model 6 [10]
inline constexpr int kSettingAlpha = 42;               // model 10 [3]
inline constexpr int kSettingAlphaApplied = 43;        // model 10 [2]
inline constexpr int kSettingAlphaReference = 44;      // model 10 [0] 1 cardiac output, 2 SV
inline constexpr int kSettingAlphaBaseOutput = 45;     // model 10 [3]
inline constexpr int kSettingAlphaScaledOutput = 46;
inline constexpr int kSettingAlphaBaseStroke = 47;
inline constexpr int kSettingAlphaScaledStroke = 48;
inline constexpr int kSettingVolumeUnit = 49;          // model 11 [4]
inline constexpr int kSettingVolumeBase1 = 50;         // model 11 [3]
inline constexpr int kSettingVolumeBase2 = 51;
inline constexpr int kSettingVolumeConverted1 = 52;
inline constexpr int kSettingVolumeConverted2 = 53;
inline constexpr int kSettingVolumeApplied = 54;       // model 11 [2]
inline constexpr int kSettingKnownVolumeMode = 63;     // model 14 [0] 0 ESV+EDV, 1 ESV+SV, 2 EDV+SV
inline constexpr int kSettingKnownVolumeUnit = 64;     // model 14 [4]
inline constexpr int kSettingBaseEsv = 65;             // model 14 [3]
inline constexpr int kSettingBaseEdv = 66;
inline constexpr int kSettingBaseSv = 67;
inline constexpr int kSettingKnownEsv = 68;
inline constexpr int kSettingKnownEdv = 69;
inline constexpr int kSettingKnownSv = 70;
inline constexpr int kSettingKnownVolumeApplied = 71;  // model 14 [2]
inline constexpr int kSettingPhaseBase1 = 77;          // model 15 [3]
inline constexpr int kSettingPhaseConverted1 = 78;
inline constexpr int kSettingPhaseBase2 = 79;
inline constexpr int kSettingPhaseConverted2 = 80;
inline constexpr int kSettingPhaseApplied = 81;        // model 15 [2]
inline constexpr int kSettingMagnitudeBase1 = 83;      // model 16 [3]
inline constexpr int kSettingMagnitudeConverted1 = 84;
inline constexpr int kSettingMagnitudeBase2 = 85;
inline constexpr int kSettingMagnitudeConverted2 = 86;
inline constexpr int kSettingMagnitudeUnit = 87;       // model 16 [4]
inline constexpr int kSettingMagnitudeApplied = 88;    // model 16 [2]
inline constexpr int kSettingSegmentLength = 89;       // model 19 [3] metres
inline constexpr int kSettingRho = 90;                 // model 19 [3]
inline constexpr int kSettingRhoApplied = 91;          // model 19 [2]
inline constexpr int kSettingSegmentEntry = 93;        // model 19 [0] -1 none
inline constexpr int kSettingLastChanged = 94;         // models 17 and 18 [0] 94 none

}  // namespace Cardyx
