// calibrators.h — the document's four calibrators.
//
// PressureCalibrator (model 2), PhaseCalibrator (model 15) and MagnitudeAdmittanceCalibrator
// (model 16) turn a two-point calibration (two raw values of the channel, the two calibrated
// values they stand for, all in base units) into a two-point conversion the host's units service
// makes from four texts: the raw points in the input's prefixed unit ("850mV"), the calibrated
// points in the calibrated unit's prefixed form. Not applied, the channel gets its base
// conversion back.
//
// VolumeCalibrator composes the volume chain (conductance, volume or known-volume line, cuvette
// line, rho, saline Vp, alpha) as a conversion through the chain's values at 1 and 10 input base
// units, and as calculation text for the analysis (BuildVolumeExpression), which takes the same
// primary line, cuvette and rho stages as the conversion and leaves saline and alpha out.
#pragma once
#include <memory>
#include <string>

#include "document/calibrator_base.h"
#include "document/model_base.h"

namespace Cardyx {

// The settings of a two-point calibration model.
struct TwoPointSettingIds {
  int model, raw1, calibrated1, raw2, calibrated2, applied;
};

class TwoPointCalibrator : public CalibratorBase {
 public:
  TwoPointCalibrator(CardyxDocument& document, TwoPointSettingIds ids);
  bool BuildConversion(std::int32_t channel, IHostUnitsConversion** conversion) override;
  bool IsApplied() override;

 protected:
  ~TwoPointCalibrator();
  ModelBaseNoTpl* Model() const { return model_.get(); }

 private:
  TwoPointSettingIds ids_;
  std::shared_ptr<ModelBaseNoTpl> model_;
};

class PressureCalibrator final : public TwoPointCalibrator {
 public:
  explicit PressureCalibrator(CardyxDocument& document);
  ~PressureCalibrator();
  // "mmHg", no prefix.
  void GetUnit(PrefixedUnit& unit, std::int32_t channel) override;
};

class PhaseCalibrator final : public TwoPointCalibrator {
 public:
  explicit PhaseCalibrator(CardyxDocument& document);
  ~PhaseCalibrator();
  // The degree sign, no prefix.
  void GetUnit(PrefixedUnit& unit, std::int32_t channel) override;
};

class MagnitudeAdmittanceCalibrator final : public TwoPointCalibrator {
 public:
  explicit MagnitudeAdmittanceCalibrator(CardyxDocument& document);
  ~MagnitudeAdmittanceCalibrator();
  // Setting 87 in workflow kinds 4 to 6 with the mode on and setting 88 set; otherwise mS. The
  // calibrated texts are written in this unit's prefix.
  void GetUnit(PrefixedUnit& unit, std::int32_t channel) override;
};

class VolumeCalibrator final : public CalibratorBase {
 public:
  explicit VolumeCalibrator(CardyxDocument& document);
  ~VolumeCalibrator();

  bool BuildConversion(std::int32_t channel, IHostUnitsConversion** conversion) override;
  // Any of the seven applied settings (12, 54, 17, 19, 43, 71, 91).
  bool IsApplied() override;
  void GetUnit(PrefixedUnit& unit, std::int32_t channel) override;

  // One raw value (input base units) through the chain; `unitScale` is the prefix factor of the
  // volume unit (the saline Vp is divided by it). NaN inputs give NaN. Without `throughSaline`
  // the chain stops before the parallel volume is taken off (and before alpha).
  double ConvertVolumeValue(std::int32_t channel, double value, double unitScale,
                            bool throughSaline = true);
  // The largest magnitude, in litres, of the channel's volumes before the parallel volume is taken
  // off, over every record; false when the channel has no samples or its chain is not in litres.
  bool LargestVolumeBeforeSaline(std::int32_t channel, double* litres);
  // The calculation text of the calibrated volume: "chN" when nothing calibrates the channel,
  // else ch(N, "base") wrapped in the primary line, the cuvette line and (workflow kind 6) the
  // rho stage, in base units (litres once rho applies: the saline fit runs on this volume),
  // numbers in the shortest classic-locale form that reads back; a stage with a coefficient that
  // is not finite is left out.
  Qor::String BuildVolumeExpression(std::int32_t channel);

  // Why a saline calibration cannot take effect on the channel, as a string id (0: it can):
  // no volume channel; a chain whose unit (GetUnit, given back in `unit`) is not litres, as a
  // conductance channel without its conductance or cuvette calibration shows; a chosen workflow
  // without the saline stage.
  UINT SalineRefusal(std::int32_t channel, PrefixedUnit& unit);

  // Slope and intercept of the conductance, volume and known-volume lines.
  void ConductanceLine(double& slope, double& intercept) const;
  void VolumeLine(double& slope, double& intercept) const;
  void KnownVolumeLine(double& slope, double& intercept) const;
  // The value the cuvette stage receives, in base units, for a recorded value of the channel in
  // base units: the conductance line where it applies (workflow kinds 1, 5 and 6), else the
  // channel's uncalibrated conversion (the stored base conversion, or the host's current one
  // before any calibration) when it converts, else the recorded value. Cuvette readings are
  // stored in this scale, so that a reading taken from a selection, one typed in the unit shown
  // and the applied line agree whatever prefix the channel is recorded or shown with.
  double CuvetteInput(std::int32_t channel, double recorded);
  // The unit CuvetteInput's values are shown in: the conductance unit (setting 13) with the
  // conductance line, else the unit of the channel's uncalibrated conversion (its output unit
  // when it converts, else the recorded unit), with its prefix.
  void CuvetteInputUnit(PrefixedUnit& unit, std::int32_t channel);
  // rho x L^2 of the rho model (ohm m^3): a conductance in siemens times it is cubic metres.
  double RhoFactor() const;

 private:
  struct Gates;
  // The channel's conversion before any calibration of the chain (a new reference, null when
  // the host gives none) and its unit.
  IHostUnitsConversion* UncalibratedConversion(std::int32_t channel);
  void UncalibratedUnit(PrefixedUnit& unit, std::int32_t channel);
  Gates StageGates();
  std::shared_ptr<ModelBaseNoTpl> conductance_, volume_, cuvette_, saline_, alpha_, knownVolume_,
      rho_;
};

// The shortest classic-locale text of a double that reads back to the same value.
std::u16string ShortestNumberText(double value);

}  // namespace Cardyx
