// formula_texts.h — the calculation texts of beat detection and loop analysis, as the host's
// formula engine parses them.
//
// The builders read the analysis settings (SetupSettings: what the set-up model holds; the Tau
// type of the Tau model) and write, into a fresh wide string stream imbued with the classic
// locale, the call of the end-diastolic detector and the call of the loop analyzer with the
// detector call nested in it. Number formats: channel numbers 1-based as integers; records, ticks
// and setting integers as decimal integers; doubles with the stream's default format (at most 6
// significant digits: 0.3, 10, 1e-05, 2.5e+06). The builders never fail.
//
// Example (pressure channel 1, from pressure, minimum peak height 10, minimum period 0.2, whole
// channel from record 0 tick 0, all modes 0, not online):
//   CardyxAnalyzer(ch1, pvvolumewithoutvp, PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.2), 10, 0, 0,
//   2147483647, 2147483647), 0, 0, 0, 0, 2147483647, 2147483647, 0, 0)
#pragma once
#include <cstdint>

#include "analysis/data_position.h"
#include "foundation/qor_string.h"
#include "foundation/string_streams.h"

namespace Cardyx {

// The set-up model's settings the builders read (setting ids in brackets).
struct SetupSettings {
  std::int32_t pressureChannel = 0;         // [1] 0-based channel index
  std::int32_t volumeChannel = 1;           // [2] 0-based channel index
  std::int32_t wholeChannel = 1;            // [27] 1: analyse the whole channel
  std::int32_t loopDetectionFromEcg = 0;    // [28] 1: from the ECG, otherwise from the pressure
  Qor::String ecgEventSource;               // [29] the ECG event source as formula text
  double minimumPeakHeight = 10.0;          // [30] pressure units
  double minimumPeriod = 0.2;               // [31] seconds
  bool online = false;                      // [35]
  DataPosition analysisStart{};             // [59]
  DataPosition analysisEnd{};               // [60]
  std::int32_t strokeVolumeMode = 0;        // [72]
  std::int32_t endSystolicMode = 0;         // [73]
  std::int32_t ejectionFractionMethod = 0;  // [75]
};

// The Tau model's setting the analyzer text reads.
struct TauSettings {
  std::int32_t tauType = 0;  // [62]
};

// Appends ", start record, start tick, end record, end tick": start = `start`, or setting 59 when
// its record is kNoPositionRecord; online writes -1, -1 as the end; else the whole channel writes
// 2147483647 twice; else end = `end`, or setting 60 when its record is kNoPositionRecord.
void AppendAnalysisLimits(Qor::OStringStream& out, const SetupSettings& setup, DataPosition start,
                          DataPosition end);

// "PVEcgEdpDet(<ECG source text>" or "PVEdpDet(chP, CMPeakDet(chP, h, m), h", then the limits
// unless omitLimits, then ")".
Qor::String BuildEdpDetectorFormula(const SetupSettings& setup, bool omitLimits, DataPosition start,
                                    DataPosition end);

// "CardyxAnalyzer(chP, " then "chV" (useVolumeChannel) or "pvvolumewithoutvp", ", " the detector
// text with limits, ", " Tau type, ", " stroke-volume mode, the limits, ", " end-systolic
// detection mode, ", " ejection-fraction method, ")".
Qor::String BuildAnalyzerFormula(const SetupSettings& setup, const TauSettings& tau,
                                 bool useVolumeChannel, DataPosition start, DataPosition end);
Qor::String BuildAnalyzerFormulaWithVolume(const SetupSettings& setup, const TauSettings& tau,
                                           DataPosition start, DataPosition end);

}  // namespace Cardyx
