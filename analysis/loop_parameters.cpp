// loop_parameters.cpp — names, values and scaling of the loop parameters.
#include "analysis/loop_parameters.h"

#include <array>
#include <mutex>

#include "foundation/branded_string.h"
#include "hostclient/module_state.h"

namespace Cardyx {

namespace {

// Describes the numbered loop parameters through one table of name ids and scaling classes, and
// computes their values from a loop event. A number is range-checked, then used less one as the
// table index. Values are taken raw from the event, or derived from its fields, and multiplied by
// the caller's prefix factors according to the scaling class. Names come from a second table that
// is filled on first use and then shared by later calls.
struct ParameterInfo {
  unsigned shortId;
  unsigned longId;
  ParameterScaling scaling;
};

using S = ParameterScaling;
// Row n - 1 belongs to parameter n, so the rows must keep the order of LoopParameter. Time is not
// rescaled: dP/dt therefore scales as a pressure, and dV/dt and CO as volumes.
constexpr std::array<ParameterInfo, kLoopParameterCount> kInfo = {{
    {242, 112, S::kPressureTimesVolume},  // 1 SW
    {241, 125, S::kVolume},               // 2 CO
    {239, 113, S::kVolume},               // 3 SV
    {231, 114, S::kVolume},               // 4 Vmax
    {232, 115, S::kVolume},               // 5 Vmin
    {233, 121, S::kVolume},               // 6 Ves
    {234, 122, S::kVolume},               // 7 Ved
    {235, 116, S::kPressure},             // 8 Pmax
    {236, 117, S::kPressure},             // 9 Pmin
    {248, 119, S::kPressure},             // 10 Pmean
    {249, 118, S::kPressure},             // 11 Pdev
    {237, 120, S::kPressure},             // 12 Pes
    {238, 123, S::kPressure},             // 13 Ped
    {230, 124, S::kNone},                 // 14 HR
    {240, 130, S::kNone},                 // 15 EF
    {243, 132, S::kPressurePerVolume},    // 16 Ea
    {250, 131, S::kPressureTimesVolume},  // 17 PowMax
    {126, 126, S::kPressure},             // 18 dP/dt max
    {127, 127, S::kPressure},             // 19 dP/dt min
    {128, 128, S::kVolume},               // 20 dV/dt max
    {129, 129, S::kVolume},               // 21 dV/dt min
    {164, 164, S::kPressure},             // 22 P@dV/dt max
    {165, 165, S::kPressure},             // 23 P@dP/dt max
    {166, 166, S::kVolume},               // 24 V@dP/dt max
    {167, 167, S::kVolume},               // 25 V@dP/dt min
    {244, 153, S::kNone},                 // 26 PVA
    {245, 245, S::kNone},                 // 27 PE
    {246, 150, S::kNone},                 // 28 CE
    {247, 247, S::kNone},                 // 29 Tau
    {252, 252, S::kPressurePerVolume},    // 30 ESPVR
    {253, 253, S::kPressure},             // 31 Piso
}};

// Must hold before number - 1 is used as an index; 0 would otherwise wrap to a huge std::size_t.
bool InRange(int number) { return number >= 1 && number <= kLoopParameterCount; }

struct NameTables {
  std::array<Qor::String, kLoopParameterCount> shortNames;
  std::array<Qor::String, kLoopParameterCount> longNames;
};

const NameTables& Names() {
  // A function-local static is initialized once even when threads race here; if loading throws,
  // the next call tries again.
  static const NameTables tables = [] {
    NameTables t;
    const HMODULE module = ModuleState::Instance();
    for (std::size_t i = 0; i < kInfo.size(); ++i) {
      t.shortNames[i] = LoadBrandedString(module, kInfo[i].shortId, true);
      t.longNames[i] = LoadBrandedString(module, kInfo[i].longId, true);
    }
    return t;
  }();
  return tables;
}

double Scale(double x, ParameterScaling scaling, double pf, double vf) {
  switch (scaling) {
    case S::kPressure:
      return x * pf;
    case S::kVolume:
      return x * vf;
    case S::kPressureTimesVolume:
      return x * pf * vf;
    case S::kPressurePerVolume:
      // Dividing by the volume factor keeps the ratio right: 2 with pf 0.5 and vf 4 becomes 2 *
      // 0.5 / 4 = 0.25.
      return x * pf / vf;
    case S::kNone:
      break;
  }
  return x;
}

double RawValue(const CardyxEvent& e, int number) {
  switch (number) {
    case kParamSW:
      return e.sw;
    case kParamCO:
      // HR is per minute, so CO is volume per minute: 60 beats of 30 give 1800. An invalid HR or
      // SV makes the product NaN.
      return e.hr * e.sv;
    case kParamSV:
      return e.sv;
    case kParamVmax:
      return e.vmax;
    case kParamVmin:
      return e.vmin;
    case kParamVes:
      return e.ves;
    case kParamVed:
      return e.ved;
    case kParamPmax:
      return e.pmax;
    case kParamPmin:
      return e.pmin;
    case kParamPmean:
      return e.pmean;
    case kParamPdev:
      return e.pmax - e.pmin;
    case kParamPes:
      return e.pes;
    case kParamPed:
      return e.ped;
    case kParamHR:
      return e.hr;
    case kParamEF:
      return e.ef;
    case kParamEa:
      // A stroke volume of 0 gives an infinity, or NaN when Pes is 0 too; neither is caught here.
      return e.pes / e.sv;
    case kParamPowMax:
      return e.powMax;
    case kParamDpdtMax:
      return e.dpdtMax;
    case kParamDpdtMin:
      return e.dpdtMin;
    case kParamDvdtMax:
      return e.dvdtMax;
    case kParamDvdtMin:
      return e.dvdtMin;
    case kParamPAtDvdtMax:
      return e.pAtDvdtMax;
    case kParamPAtDpdtMax:
      return e.pAtDpdtMax;
    case kParamVAtDpdtMax:
      return e.vAtDpdtMax;
    case kParamVAtDpdtMin:
      return e.vAtDpdtMin;
    case kParamTau:
      return e.tau;
    case kParamEspvr:
      return e.espvrSlope;
    case kParamPiso:
      return e.piso;
    default:
      return 0.0;
  }
}

}  // namespace

ParameterScaling GetParameterScaling(int number) {
  return InRange(number) ? kInfo[static_cast<std::size_t>(number - 1)].scaling : S::kNone;
}

ParameterFactors GetParameterFactors(int number) {
  // Tested before the scaling class, because the table lists both as kNone although their values
  // need both factors. CE falls through to neither.
  if (number == kParamPVA || number == kParamPE) return {true, true};
  switch (GetParameterScaling(number)) {
    case S::kPressure:
      return {true, false};
    case S::kVolume:
      return {false, true};
    case S::kPressureTimesVolume:
    case S::kPressurePerVolume:
      return {true, true};
    case S::kNone:
      break;
  }
  return {};
}

unsigned GetParameterNameId(int number, bool abbreviated) {
  if (!InRange(number)) return 0;
  const ParameterInfo& info = kInfo[static_cast<std::size_t>(number - 1)];
  return abbreviated ? info.shortId : info.longId;
}

Qor::String GetParameterName(int number, bool abbreviated) {
  // 0 is also out of range, so it has to be handled before the check that answers "Bogus".
  if (number == 0) return Qor::String();
  if (!InRange(number)) return Qor::String(u"Bogus");
  const NameTables& t = Names();
  const std::size_t i = static_cast<std::size_t>(number - 1);
  return abbreviated ? t.shortNames[i] : t.longNames[i];
}

double LoopParameterValue(const CardyxEvent& loop, int number, double pressureFactor,
                          double volumeFactor) {
  // Comes before the range check, so a closing event gives the invalid number even for an unknown
  // number.
  if (loop.status == kLoopStatusClosing) return InvalidNumber();
  if (!InRange(number) || IsPvaParameter(number)) return 0.0;
  return Scale(RawValue(loop, number), GetParameterScaling(number), pressureFactor, volumeFactor);
}

double ScaleParameterValue(const CardyxEvent& loop, double value, int number, double pressureFactor,
                           double volumeFactor) {
  // Unlike LoopParameterValue, this hands the value back where no scaling applies, since the
  // caller has already computed it. Scaling is a plain multiplication, so a mean of raw values may
  // be scaled here just as a single one.
  if (loop.status == kLoopStatusClosing || !InRange(number) || IsPvaParameter(number)) return value;
  return Scale(value, GetParameterScaling(number), pressureFactor, volumeFactor);
}

}  // namespace Cardyx
