// loop_parameters.h — the numbering 1 to 31 of the haemodynamic loop parameters, their display
// names, their values taken from a loop event and their scaling to display units.
//
// Numbers: 1 SW, 2 CO (HR x SV), 3 SV, 4 Vmax, 5 Vmin, 6 Ves, 7 Ved, 8 Pmax, 9 Pmin, 10 Pmean,
// 11 Pdev (Pmax - Pmin), 12 Pes, 13 Ped, 14 HR, 15 EF, 16 Ea (Pes / SV), 17 PowMax, 18 dP/dt max,
// 19 dP/dt min, 20 dV/dt max, 21 dV/dt min, 22 P@dV/dt max, 23 P@dP/dt max, 24 V@dP/dt max,
// 25 V@dP/dt min, 26 PVA, 27 PE, 28 CE (26-28 belong to the PVA event, pva_event.h), 29 Tau,
// 30 single-beat ESPVR slope, 31 Piso.
// Scaling classes (the factors convert the channels' base units to display units): pressure
// (x pressure factor), volume (x volume factor), P x V (both), P / V (pressure / volume), none.
#pragma once
#include "analysis/loop_event.h"
#include "foundation/qor_string.h"

namespace Cardyx {

// The loop parameters by number (see above).
enum LoopParameter : int {
  kParamSW = 1,
  kParamCO,
  kParamSV,
  kParamVmax,
  kParamVmin,
  kParamVes,
  kParamVed,
  kParamPmax,
  kParamPmin,
  kParamPmean,
  kParamPdev,
  kParamPes,
  kParamPed,
  kParamHR,
  kParamEF,
  kParamEa,
  kParamPowMax,
  kParamDpdtMax,
  kParamDpdtMin,
  kParamDvdtMax,
  kParamDvdtMin,
  kParamPAtDvdtMax,
  kParamPAtDpdtMax,
  kParamVAtDpdtMax,
  kParamVAtDpdtMin,
  kParamPVA,
  kParamPE,
  kParamCE,
  kParamTau,
  kParamEspvr,
  kParamPiso,
};

inline constexpr int kLoopParameterCount = kParamPiso;

// Whether a number is one of the PVA event's parameters (PVA, PE, CE), whose values come from
// PvaParameterValue (pva_event.h) rather than from the loop event.
constexpr bool IsPvaParameter(int number) { return number >= kParamPVA && number <= kParamCE; }

enum class ParameterScaling { kNone, kPressure, kVolume, kPressureTimesVolume, kPressurePerVolume };

// The scaling class of a number; kNone outside 1 to 31 and for 26-28.
ParameterScaling GetParameterScaling(int number);

// Which of the channels' prefix factors a number's value is scaled by: those of its scaling class,
// and for PVA and PE (pressure times volume, PvaParameterValue) both. A factor not used may be
// passed as anything; a caller that asks the host for each factor asks only for these.
struct ParameterFactors {
  bool pressure = false, volume = false;
};
ParameterFactors GetParameterFactors(int number);

// The string-table id of a number's short (abbreviated) or long name; 0 outside 1 to 31.
unsigned GetParameterNameId(int number, bool abbreviated);

// The display name: for 1 to 31 the short or long name from the module's string table (product
// placeholders replaced), loaded once per process; for 0 the empty string; otherwise "Bogus".
Qor::String GetParameterName(int number, bool abbreviated);

// The value of a number for the loop, scaled. A closing event (status 2) gives InvalidNumber()
// for every number; numbers outside 1 to 31 and 26-28 give 0. A NaN field gives NaN.
double LoopParameterValue(const CardyxEvent& loop, int number, double pressureFactor,
                          double volumeFactor);

// Applies the scaling of `number` to a value computed elsewhere. Status 2, numbers outside 1 to
// 31 and 26-28 return the value unchanged.
double ScaleParameterValue(const CardyxEvent& loop, double value, int number, double pressureFactor,
                           double volumeFactor);

}  // namespace Cardyx
