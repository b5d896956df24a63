#include "document/calibrators.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "document/calibration_checks.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/workflow_setup.h"

namespace Cardyx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kCubicMetreInMillilitres = 1e6;
constexpr double kCubicMetreInLitres = 1e3;

double DoubleOf(const std::shared_ptr<ModelBaseNoTpl>& model, int id) {
  const double* v = model ? model->GetDoubleSetting(id) : nullptr;
  return v != nullptr ? *v : kNaN;
}
bool BoolOf(const std::shared_ptr<ModelBaseNoTpl>& model, int id) {
  const bool* v = model ? model->GetBoolSetting(id) : nullptr;
  return v != nullptr && *v;
}
// Whether the model's calibration takes part: its applied setting `id` is set and its values pass
// the model's check. A refused commit keeps the values it refused, and a document saved then
// reopens with them; such a calibration is held but not used.
bool AppliedOf(const std::shared_ptr<ModelBaseNoTpl>& model, int id) {
  return BoolOf(model, id) && !model->ValidateSettings().failed;
}
PrefixedUnit UnitOf(const std::shared_ptr<ModelBaseNoTpl>& model, int id) {
  const UnitSetting* v = model ? model->GetUnitSetting(id) : nullptr;
  return v != nullptr ? *v : PrefixedUnit();
}
// The multiplier from base units to a prefix's units (an exact decimal constant: m 1e3, µ 1e6).
double ToPrefixed(char16_t prefix) { return prefix == 0 ? 1.0 : SiPrefixScale(prefix); }

// Whether the volume chain follows a workflow: the workflow mode on with a workflow chosen. A
// document in workflow mode whose user has not chosen a workflow (kind 0, a new document's state)
// calibrates as outside the workflow, so that a calibration applied there takes effect.
bool WorkflowModeOn(CardyxDocument& document) {
  return GetWorkflowKind(document) != 0;
}

// The input unit of a unit query: its text with the prefix of its prefix code.
PrefixedUnit InputUnit(const ConversionUnits& units) {
  PrefixedUnit unit(std::u16string(units.inputUnit.View()), 0);
  unit.SetPrefixFromCode(units.input.prefixCode);
  return unit;
}

std::u16string RawText(double value, const PrefixedUnit& input) {
  return FormatPointText(value * ToPrefixed(input.Prefix())) +
         std::u16string(input.ToString().View());
}

}  // namespace

std::u16string ShortestNumberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, result.ptr);
}

// ---- Two-point calibrators ----------------------------------------------------------------------

TwoPointCalibrator::TwoPointCalibrator(CardyxDocument& document, TwoPointSettingIds ids)
    : CalibratorBase(document), ids_(ids), model_(document.GetModel(ids.model)) {}

TwoPointCalibrator::~TwoPointCalibrator() = default;

bool TwoPointCalibrator::IsApplied() { return AppliedOf(model_, ids_.applied); }

bool TwoPointCalibrator::BuildConversion(std::int32_t channel, IHostUnitsConversion** conversion) {
  if (conversion == nullptr) return false;
  ComPtr<IHostUnitsConversion> base;
  ConversionUnits units;
  bool done = false;
  const bool prepared = PrepareBuild(channel, IsApplied(), conversion, base, units, done);
  if (done) return prepared;
  const double raw1 = DoubleOf(model_, ids_.raw1), raw2 = DoubleOf(model_, ids_.raw2);
  const double cal1 = DoubleOf(model_, ids_.calibrated1),
               cal2 = DoubleOf(model_, ids_.calibrated2);
  if (std::isnan(raw1) || std::isnan(raw2) || std::isnan(cal1) || std::isnan(cal2)) return false;
  const PrefixedUnit input = InputUnit(units);
  PrefixedUnit unit;
  GetUnit(unit, channel);
  // Calibrated points are stored in base units and written in the unit's prefix.
  const double toUnit = ToPrefixed(unit.Prefix());
  return CreateTwoPoint(units.input, units.inputUnit, RawText(raw1, input), RawText(raw2, input),
                        FormatPointText(cal1 * toUnit), FormatPointText(cal2 * toUnit), unit,
                        units.output.passThrough, conversion);
}

PressureCalibrator::PressureCalibrator(CardyxDocument& document)
    : TwoPointCalibrator(document,
                         {kModelPressureCalib, kSettingPressureBase1, kSettingPressureConverted1,
                          kSettingPressureBase2, kSettingPressureConverted2,
                          kSettingPressureApplied}) {}
PressureCalibrator::~PressureCalibrator() = default;
void PressureCalibrator::GetUnit(PrefixedUnit& unit, std::int32_t) {
  unit = PrefixedUnit(u"mmHg", 0);
}

PhaseCalibrator::PhaseCalibrator(CardyxDocument& document)
    : TwoPointCalibrator(document, {kModelPhaseCalib, kSettingPhaseBase1, kSettingPhaseConverted1,
                                    kSettingPhaseBase2, kSettingPhaseConverted2,
                                    kSettingPhaseApplied}) {}
PhaseCalibrator::~PhaseCalibrator() = default;
void PhaseCalibrator::GetUnit(PrefixedUnit& unit, std::int32_t) {
  unit = PrefixedUnit(u"\u00B0", 0);
}

MagnitudeAdmittanceCalibrator::MagnitudeAdmittanceCalibrator(CardyxDocument& document)
    : TwoPointCalibrator(document,
                         {kModelMagnitudeCalib, kSettingMagnitudeBase1,
                          kSettingMagnitudeConverted1, kSettingMagnitudeBase2,
                          kSettingMagnitudeConverted2, kSettingMagnitudeApplied}) {}
MagnitudeAdmittanceCalibrator::~MagnitudeAdmittanceCalibrator() = default;
void MagnitudeAdmittanceCalibrator::GetUnit(PrefixedUnit& unit, std::int32_t) {
  const std::int32_t kind = GetWorkflowKind(Document());
  const bool* applied = Model()->GetBoolSetting(kSettingMagnitudeApplied);
  if (kind >= 4 && kind <= 6 && applied != nullptr && *applied) {
    if (const UnitSetting* u = Model()->GetUnitSetting(kSettingMagnitudeUnit)) {
      unit = *u;
      return;
    }
  }
  unit = PrefixedUnit(u"S", u'm');
}

// ---- Volume calibrator --------------------------------------------------------------------------

struct VolumeCalibrator::Gates {
  bool conductance, volume, knownVolume, rho, cuvette, saline, alpha;
};

VolumeCalibrator::VolumeCalibrator(CardyxDocument& document)
    : CalibratorBase(document),
      conductance_(document.GetModel(kModelConductanceCalib)),
      volume_(document.GetModel(kModelVolumeCalib)),
      cuvette_(document.GetModel(kModelCuvetteCalib)),
      saline_(document.GetModel(kModelSalineCalib)),
      alpha_(document.GetModel(kModelAlphaCalib)),
      knownVolume_(document.GetModel(kModelKnownVolumeCalib)),
      rho_(document.GetModel(kModelRhoCalib)) {}

VolumeCalibrator::~VolumeCalibrator() = default;

VolumeCalibrator::Gates VolumeCalibrator::StageGates() {
  // The kinds each stage belongs to are the apply checks' (CalibrationActsInKind): a calibration
  // they let stay applied acts here, one that acts nowhere is refused there.
  const std::int32_t k = GetWorkflowKind(Document());
  Gates g{};
  g.conductance = CalibrationActsInKind(kModelConductanceCalib, k);
  g.volume = CalibrationActsInKind(kModelVolumeCalib, k);
  g.knownVolume = CalibrationActsInKind(kModelKnownVolumeCalib, k);
  g.rho = CalibrationActsInKind(kModelRhoCalib, k);
  g.cuvette = CalibrationActsInKind(kModelCuvetteCalib, k);
  g.saline = CalibrationActsInKind(kModelSalineCalib, k);
  g.alpha = CalibrationActsInKind(kModelAlphaCalib, k);
  return g;
}

bool VolumeCalibrator::IsApplied() {
  return AppliedOf(conductance_, kSettingConductanceApplied) ||
         AppliedOf(volume_, kSettingVolumeApplied) || AppliedOf(cuvette_, kSettingCuvetteApplied) ||
         AppliedOf(saline_, kSettingSalineApplied) || AppliedOf(alpha_, kSettingAlphaApplied) ||
         AppliedOf(knownVolume_, kSettingKnownVolumeApplied) || AppliedOf(rho_, kSettingRhoApplied);
}

namespace {

// The line through the model's two calibration points {base, converted}.
void TwoPointLine(const std::shared_ptr<ModelBaseNoTpl>& model, int base1, int converted1,
                  int base2, int converted2, double& slope, double& intercept) {
  const double a = DoubleOf(model, base1), ca = DoubleOf(model, converted1),
               b = DoubleOf(model, base2), cb = DoubleOf(model, converted2);
  slope = (ca - cb) / (a - b);
  intercept = ca - slope * a;
}

}  // namespace

void VolumeCalibrator::ConductanceLine(double& slope, double& intercept) const {
  TwoPointLine(conductance_, kSettingConductanceBase1, kSettingConductanceConverted1,
               kSettingConductanceBase2, kSettingConductanceConverted2, slope, intercept);
}

void VolumeCalibrator::VolumeLine(double& slope, double& intercept) const {
  TwoPointLine(volume_, kSettingVolumeBase1, kSettingVolumeConverted1, kSettingVolumeBase2,
               kSettingVolumeConverted2, slope, intercept);
}

void VolumeCalibrator::KnownVolumeLine(double& slope, double& intercept) const {
  const std::int32_t* mode = knownVolume_ ? knownVolume_->GetIntSetting(kSettingKnownVolumeMode)
                                          : nullptr;
  const double esv = DoubleOf(knownVolume_, kSettingBaseEsv),
               edv = DoubleOf(knownVolume_, kSettingBaseEdv),
               sv = DoubleOf(knownVolume_, kSettingBaseSv),
               kEsv = DoubleOf(knownVolume_, kSettingKnownEsv),
               kEdv = DoubleOf(knownVolume_, kSettingKnownEdv),
               kSv = DoubleOf(knownVolume_, kSettingKnownSv);
  double e0 = kNaN, e1 = kNaN, d0 = kNaN, d1 = kNaN;  // ESV point (base, known), EDV point
  switch (mode != nullptr ? *mode : -1) {
    case 0:
      e0 = esv, e1 = kEsv, d0 = edv, d1 = kEdv;
      break;
    case 1:
      e0 = esv, e1 = kEsv, d0 = esv + sv, d1 = kEsv + kSv;
      break;
    case 2:
      e0 = edv - sv, e1 = kEdv - kSv, d0 = edv, d1 = kEdv;
      break;
    default:
      break;
  }
  slope = (e1 - d1) / (e0 - d0);
  intercept = e1 - slope * e0;
}

double VolumeCalibrator::RhoFactor() const {
  const double length = DoubleOf(rho_, kSettingSegmentLength);
  return length * length * DoubleOf(rho_, kSettingRho);
}

double VolumeCalibrator::ConvertVolumeValue(std::int32_t channel, double value, double unitScale,
                                            bool throughSaline) {
  const Gates g = StageGates();
  double d = 1.0, slope = 0.0, intercept = 0.0;
  const bool conductanceLine = g.conductance && AppliedOf(conductance_, kSettingConductanceApplied);
  if (conductanceLine) {
    ConductanceLine(slope, intercept);
    d = UnitOf(conductance_, kSettingConductanceUnit).PrefixFactor();
    value = (slope * value + intercept) / d;
  } else if (g.volume && AppliedOf(volume_, kSettingVolumeApplied)) {
    VolumeLine(slope, intercept);
    d = UnitOf(volume_, kSettingVolumeUnit).PrefixFactor();
    value = (slope * value + intercept) / d;
  } else if (g.knownVolume && AppliedOf(knownVolume_, kSettingKnownVolumeApplied)) {
    KnownVolumeLine(slope, intercept);
    d = UnitOf(knownVolume_, kSettingKnownVolumeUnit).PrefixFactor();
    value = (slope * value + intercept) / d;
  } else {
    ComPtr<IHostUnitsConversion> base(GetChannelConversion(channel), false);
    ConversionUnits units;
    if (base && QueryConversionUnits(base.Get(), units)) {
      // The raw value is in the input's base unit; it shows in the output unit of a converting
      // base conversion, else in the input's own prefixed unit (1 L recorded in uL is 1e6 uL).
      const bool converting = units.output.converting != 0;
      d = GetUnitPrefixFactor(converting ? units.output.prefixCode : units.input.prefixCode);
      value = converting ? (units.output.scale * value + units.output.offset) / d : value / d;
    }
  }
  if (g.cuvette && AppliedOf(cuvette_, kSettingCuvetteApplied)) {
    const double p = UnitOf(cuvette_, kSettingCuvetteUnit).PrefixFactor();
    value = (DoubleOf(cuvette_, kSettingCuvetteSlope) / p) * d * value +
            DoubleOf(cuvette_, kSettingCuvetteIntercept) / p;
  }
  if (g.rho && AppliedOf(rho_, kSettingRhoApplied)) {
    // The value is a conductance in the prefixed unit d of the primary step (setting 13's with
    // the conductance line, else the unit the channel shows: S, mS or µS alike); rho x L^2 x G,
    // with G = value x d in siemens and L in metres, is cubic metres: x 1e6 gives the
    // millilitres the stage shows.
    value = RhoFactor() * (value * d) * kCubicMetreInMillilitres;
  }
  if (!throughSaline) return value;
  if (g.saline && AppliedOf(saline_, kSettingSalineApplied))
    value -= DoubleOf(saline_, kSettingParallelVolume) / unitScale;
  if (g.alpha && AppliedOf(alpha_, kSettingAlphaApplied)) value /= DoubleOf(alpha_, kSettingAlpha);
  return value;
}

bool VolumeCalibrator::LargestVolumeBeforeSaline(std::int32_t channel, double* litres) {
  if (channel == kNoChannel || channel < 0) return false;
  PrefixedUnit unit;
  GetUnit(unit, channel);
  if (unit.Unit() != u"L" && unit.Unit() != u"l") return false;
  double low = 0.0, high = 0.0;
  if (!RecordedChannelExtremes(Document().DataDocument(), channel, &low, &high)) return false;
  // The chain starts from the channel's base conversion, captured as building the calibration's
  // conversion captures it.
  if (ComPtr<IHostUnitsConversion> base(GetChannelConversion(channel), false); !base)
    CaptureBaseConversion(channel);
  const double e = PrefixLetterFactor(unit.Prefix());
  const double a = ConvertVolumeValue(channel, low, e, false) * e;
  const double b = ConvertVolumeValue(channel, high, e, false) * e;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  *litres = std::max(std::fabs(a), std::fabs(b));
  return true;
}

UINT VolumeCalibrator::SalineRefusal(std::int32_t channel, PrefixedUnit& unit) {
  constexpr UINT kNoVolumeChannel = 496, kNotLitres = 497, kNotInWorkflow = 498;
  unit = PrefixedUnit();
  if (channel == kNoChannel || channel < 0) return kNoVolumeChannel;
  if (!StageGates().saline) return kNotInWorkflow;
  GetUnit(unit, channel);
  return unit.Unit() == u"L" || unit.Unit() == u"l" ? 0 : kNotLitres;
}

void VolumeCalibrator::GetUnit(PrefixedUnit& unit, std::int32_t channel) {
  const bool m = WorkflowModeOn(Document());
  const std::int32_t k = GetWorkflowKind(Document());
  const bool conductance = AppliedOf(conductance_, kSettingConductanceApplied);
  if (k == 1 || k == 5 || !m) {
    if (AppliedOf(cuvette_, kSettingCuvetteApplied)) {
      // The cuvette stage gives its volumes in the cuvette's own unit (its slope and intercept
      // divided by that unit's prefix factor, ConvertVolumeValue): the channel shows that unit,
      // µL, mL or L, so that the numbers and their label agree.
      unit = UnitOf(cuvette_, kSettingCuvetteUnit);
      return;
    }
    if ((k == 1 || k == 5) && conductance) {
      unit = UnitOf(conductance_, kSettingConductanceUnit);
      return;
    }
  }
  if ((k == 2 || k == 4) && AppliedOf(volume_, kSettingVolumeApplied)) {
    unit = UnitOf(volume_, kSettingVolumeUnit);
    return;
  }
  if (k == 6) {
    if (AppliedOf(rho_, kSettingRhoApplied)) {
      unit = PrefixedUnit(u"L", u'm');
      return;
    }
    if (conductance) {
      unit = UnitOf(conductance_, kSettingConductanceUnit);
      return;
    }
  }
  if (k == 3 && AppliedOf(knownVolume_, kSettingKnownVolumeApplied)) {
    unit = UnitOf(knownVolume_, kSettingKnownVolumeUnit);
    return;
  }
  UncalibratedUnit(unit, channel);
}

IHostUnitsConversion* VolumeCalibrator::UncalibratedConversion(std::int32_t channel) {
  ComPtr<IHostUnitsConversion> source(GetChannelConversion(channel), false);
  if (!source) {
    ITrellDataDocument* data = Document().DataDocument();
    void* face = nullptr;
    if (data != nullptr && SUCCEEDED(data->QueryInterface(IID_IHostChannelConversions, &face))) {
      ComPtr<IHostChannelConversions> host(static_cast<IHostChannelConversions*>(face), false);
      host->GetNewDataConversion(channel, source.ReleaseAndGetAddressOf());
    }
  }
  if (!source)
    if (IHostConversionService* service = GetConversionService())
      service->CreateDefaultConversion(source.ReleaseAndGetAddressOf());
  return source.Detach();
}

void VolumeCalibrator::UncalibratedUnit(PrefixedUnit& unit, std::int32_t channel) {
  ComPtr<IHostUnitsConversion> source(UncalibratedConversion(channel), false);
  ConversionUnits units;
  if (!source || !QueryConversionUnits(source.Get(), units)) {
    unit = PrefixedUnit();
    return;
  }
  const bool converting = units.output.converting != 0;
  unit = PrefixedUnit(std::u16string((converting ? units.outputUnit : units.inputUnit).View()), 0);
  unit.SetPrefixFromCode(converting ? units.output.prefixCode : units.input.prefixCode);
}

double VolumeCalibrator::CuvetteInput(std::int32_t channel, double recorded) {
  const Gates g = StageGates();
  double slope = 0.0, intercept = 0.0;
  if (g.conductance && AppliedOf(conductance_, kSettingConductanceApplied)) {
    ConductanceLine(slope, intercept);
    return slope * recorded + intercept;
  }
  ComPtr<IHostUnitsConversion> source(UncalibratedConversion(channel), false);
  ConversionUnits units;
  if (source && QueryConversionUnits(source.Get(), units) && units.output.converting != 0)
    return units.output.scale * recorded + units.output.offset;
  return recorded;
}

void VolumeCalibrator::CuvetteInputUnit(PrefixedUnit& unit, std::int32_t channel) {
  const Gates g = StageGates();
  if (g.conductance && AppliedOf(conductance_, kSettingConductanceApplied)) {
    unit = UnitOf(conductance_, kSettingConductanceUnit);
    return;
  }
  UncalibratedUnit(unit, channel);
}

bool VolumeCalibrator::BuildConversion(std::int32_t channel, IHostUnitsConversion** conversion) {
  if (conversion == nullptr) return false;
  ComPtr<IHostUnitsConversion> base;
  ConversionUnits units;
  bool done = false;
  const bool prepared = PrepareBuild(channel, IsApplied(), conversion, base, units, done);
  if (done) return prepared;
  PrefixedUnit unit;
  GetUnit(unit, channel);
  const double e = PrefixLetterFactor(unit.Prefix());
  const double at1 = ConvertVolumeValue(channel, 1.0, e), at10 = ConvertVolumeValue(channel, 10.0, e);
  if (std::isnan(at1) || std::isnan(at10)) return false;
  const PrefixedUnit input = InputUnit(units);
  return CreateTwoPoint(units.input, units.inputUnit, RawText(1.0, input), RawText(10.0, input),
                        FormatPointText(at1), FormatPointText(at10), unit,
                        units.output.passThrough, conversion);
}

Qor::String VolumeCalibrator::BuildVolumeExpression(std::int32_t channel) {
  const std::u16string n = ShortestNumberText(static_cast<double>(channel) + 1.0);
  ComPtr<IHostUnitsConversion> base(GetChannelConversion(channel), false);
  const bool cuvetteApplied = AppliedOf(cuvette_, kSettingCuvetteApplied);
  const Gates g = StageGates();
  const bool rhoApplied = g.rho && AppliedOf(rho_, kSettingRhoApplied);
  if (!base && !cuvetteApplied && !rhoApplied &&
      !AppliedOf(conductance_, kSettingConductanceApplied))
    return Qor::String(std::u16string_view(u"ch" + n));
  const std::u16string bare = u"ch(" + n + u", \"base\")";
  std::u16string x = bare;
  auto wrap = [&x](double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a prepended literal.
    std::u16string stage(u"(");
    stage += ShortestNumberText(a);
    stage += u" * ";
    stage += x;
    stage += u" + ";
    stage += ShortestNumberText(b);
    stage += u")";
    x = std::move(stage);
  };
  // The same primary line, cuvette and rho stages as the displayed volume, in base units.
  double slope = 0.0, intercept = 0.0;
  ConversionUnits units;
  if (g.conductance && AppliedOf(conductance_, kSettingConductanceApplied)) {
    ConductanceLine(slope, intercept);
    wrap(slope, intercept);
  } else if (g.volume && AppliedOf(volume_, kSettingVolumeApplied)) {
    VolumeLine(slope, intercept);
    wrap(slope, intercept);
  } else if (g.knownVolume && AppliedOf(knownVolume_, kSettingKnownVolumeApplied)) {
    KnownVolumeLine(slope, intercept);
    wrap(slope, intercept);
  } else if (base && QueryConversionUnits(base.Get(), units) && units.output.converting != 0) {
    wrap(units.output.scale, units.output.offset);
  }
  if (g.cuvette && cuvetteApplied)
    wrap(DoubleOf(cuvette_, kSettingCuvetteSlope), DoubleOf(cuvette_, kSettingCuvetteIntercept));
  // Every form of x above is in base units, here siemens: the rho stage makes litres of it, so
  // that the parallel volume fitted on this expression is the volume the saline stage subtracts.
  if (rhoApplied) wrap(RhoFactor() * kCubicMetreInLitres, 0.0);
  // Unwrapped, the expression must read the channel as the analysis's own chN does: in base
  // units while the host converts the channel, else as stored.
  if (x == bare && !Document().GetChannelDisplay(channel).converting)
    return Qor::String(std::u16string_view(u"ch" + n));
  return Qor::String(std::u16string_view(x));
}

}  // namespace Cardyx
