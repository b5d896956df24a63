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

// Model 1, workflow set-up.
inline constexpr int kSettingWorkflowKind = 0;             // [0] 0 none, 1 to 6
inline constexpr int kSettingAnalysisRegion = 27;          // [0] 0 selection, else whole channel
inline constexpr int kSettingDetectionSource = 28;         // [0] 0 pressure, 1 ECG QRS events
inline constexpr int kSettingQrsSource = 29;               // [5]
inline constexpr int kSettingMinPeakHeight = 30;           // [3] pressure base units
inline constexpr int kSettingMinPeriod = 31;               // [3] seconds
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

}  // namespace Cardyx
