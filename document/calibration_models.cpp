// calibration_models.cpp — setting models 2, 3, 10, 11, 14, 15 and 16.
#include "document/calibration_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "document/calibration_checks.h"
#include "document/setting_ids.h"
#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "hostclient/module_state.h"

namespace Cardyx {

namespace {

constexpr int kNoSetting = -1;

// What distinguishes one two-point calibration model from another.
struct TwoPointModelKind {
  int modelId;
  // Setting ids in the order of TwoPoints: base 1, base 2, converted 1, converted 2.
  std::array<int, 4> ids;
  // The record order of the four doubles, as indices into `ids`.
  std::array<int, 4> recordOrder;
  int applied;
  bool appliedFirstInRecord;
  int unit;  // kNoSetting: the model has no unit setting
  const char16_t* unitText;
  char16_t unitPrefix;
  SettingRule (*unitRule)();  // the rule of the unit's family (none without a unit)
  int channelSetting;  // the set-up model's setting of the calibrated channel
  TwoPointTexts texts;
  UINT setupMessage;  // the set-up step is incomplete
  UINT fillMessage;   // a value is missing
  // The magnitude the known (converted) values take at most; 0: any finite number. The known
  // conductances feed the cuvette line (a slope of at most 1e5 in size), whose volumes must stay
  // within what a sample holds: bounded as the parallel volume the saline calibration takes off
  // them is.
  double knownBound = 0.0;
};

// The known conductances' bound, the parallel volume's (cuvette_saline_models.cpp).
constexpr double kLargestKnownConductance = 1e20;

constexpr TwoPointModelKind kPressureCalib{
    kModelPressureCalib,
    {kSettingPressureBase1, kSettingPressureBase2, kSettingPressureConverted1,
     kSettingPressureConverted2},
    {0, 2, 1, 3},
    kSettingPressureApplied,
    false,
    kNoSetting,
    u"",
    0,
    nullptr,
    kSettingPressureChannel,
    {kCaptionNotANumber, 402, 403, 400, 401},
    412,
    411};

constexpr TwoPointModelKind kConductanceCalib{
    kModelConductanceCalib,
    {kSettingConductanceBase1, kSettingConductanceBase2, kSettingConductanceConverted1,
     kSettingConductanceConverted2},
    {0, 2, 1, 3},
    kSettingConductanceApplied,
    false,
    kSettingConductanceUnit,
    u"S",
    u'm',
    &SettingRule::ConductanceUnit,
    kSettingVolumeChannel,
    {kCaptionNotANumber, 413, 414, 415, 416},
    417,
    418,
    kLargestKnownConductance};

// The volume model keeps its applied flag first and its two base values before its two
// converted values, and names a not-a-number field with the caption of string 22906.
constexpr TwoPointModelKind kVolumeCalib{
    kModelVolumeCalib,
    {kSettingVolumeBase1, kSettingVolumeBase2, kSettingVolumeConverted1, kSettingVolumeConverted2},
    {0, 1, 2, 3},
    kSettingVolumeApplied,
    true,
    kSettingVolumeUnit,
    u"L",
    u'm',
    &SettingRule::VolumeUnit,
    kSettingVolumeChannel,
    {kCaptionTextNotANumber, 442, 443, 444, 445},
    446,
    447};

// The phase and magnitude models gate on the set-up step with the pressure model's wording.
constexpr TwoPointModelKind kPhaseCalib{
    kModelPhaseCalib,
    {kSettingPhaseBase1, kSettingPhaseBase2, kSettingPhaseConverted1, kSettingPhaseConverted2},
    {0, 2, 1, 3},
    kSettingPhaseApplied,
    false,
    kNoSetting,
    u"",
    0,
    nullptr,
    kSettingPhaseChannel,
    {kCaptionNotANumber, 476, 477, 474, 475},
    412,
    472};

constexpr TwoPointModelKind kMagnitudeCalib{
    kModelMagnitudeCalib,
    {kSettingMagnitudeBase1, kSettingMagnitudeBase2, kSettingMagnitudeConverted1,
     kSettingMagnitudeConverted2},
    {0, 2, 1, 3},
    kSettingMagnitudeApplied,
    false,
    kSettingMagnitudeUnit,
    u"S",
    u'm',
    &SettingRule::AdmittanceUnit,
    kSettingMagnitudeChannel,
    {kCaptionNotANumber, 480, 481, 478, 479},
    412,
    473};

template <const TwoPointModelKind& K>
class TwoPointCalibration final : public ModelBase<K.modelId> {
 public:
  explicit TwoPointCalibration(ModelHost& host) : ModelBase<K.modelId>(host) {
    using T = SettingType;
    // Each point takes any finite number, or none yet: the value check refuses one that does not
    // read as a number, the rule says so (and refuses the infinities).
    // The known values of a calibration with a bound take a number within it, or none yet.
    for (int i = 0; i < 4; ++i)
      this->BindSetting(K.ids[i], MakeSettingValue<T::kDouble>(values_[i]),
                        i >= 2 && K.knownBound > 0
                            ? SettingRule::Range(-K.knownBound, K.knownBound, true)
                            : SettingRule::Number());
    this->BindSetting(K.applied, MakeSettingValue<T::kBool>(applied_));
    if (K.unit != kNoSetting)
      this->BindSetting(K.unit, MakeSettingValue<T::kUnit>(unit_), K.unitRule());
    this->ObserveModel(this->Host().GetModel(kModelSetup));
  }

  ModelStatus ValidateValues() override {
    ModelStatus status = CheckTwoPoints(Points(), K.texts);
    if (status.failed) return status;
    // Applied, the line must leave the channel's values within what a sample holds: beyond it
    // no value of the channel could be used.
    double largest = 0.0;
    if (applied_ && this->Host().LargestCalibratedValue(K.modelId, &largest) &&
        !(largest <= std::numeric_limits<float>::max())) {
      Qor::OFormatStringStream beyond{Qor::String(std::u16string_view(
          u"The calibration (settings %1.%2 to %1.%3) takes the channel's values to %4, beyond "
          u"what a sample holds (%5 in size)."))};
      const auto [first, last] = std::minmax({K.ids[0], K.ids[1], K.ids[2], K.ids[3]});
      beyond << K.modelId << first << last << largest
             << static_cast<double>(std::numeric_limits<float>::max());
      return {true, LoadBrandedString(ModuleState::Instance(), kCaptionOutOfRange, true),
              beyond.GetString()};
    }
    return OkModelStatus();
  }

  int AppliedSettingId() const override { return K.applied; }

  ModelStatus GetApplyStatus() override {
    return CalibrationApplyStatus(*this, kModelSetup, K.setupMessage,
                                  {values_[0], values_[1], values_[2], values_[3]},
                                  K.fillMessage, applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    if (K.appliedFirstInRecord) out << applied_;
    for (int index : K.recordOrder) out << values_[index];
    if (!K.appliedFirstInRecord) out << applied_;
    if (K.unit != kNoSetting) WriteUnitField(out, unit_);
  }

  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    if (K.appliedFirstInRecord) in >> applied_;
    for (int index : K.recordOrder) in >> values_[index];
    if (!K.appliedFirstInRecord) in >> applied_;
    if (K.unit != kNoSetting) return ReadUnitField(in, unit_);
    return in.Good();
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl&, SettingIdSet ids) override {
    if (ids.Test(K.channelSetting)) this->SwitchOffApplied(K.applied);
  }

 private:
  TwoPoints Points() const { return {values_[0], values_[1], values_[2], values_[3]}; }

  double values_[4] = {EmptyNumber(), EmptyNumber(), EmptyNumber(), EmptyNumber()};
  bool applied_ = false;
  UnitSetting unit_{K.unitText, K.unitPrefix};
};

using PressureCalib = TwoPointCalibration<kPressureCalib>;
using ConductanceCalib = TwoPointCalibration<kConductanceCalib>;
using VolumeCalib = TwoPointCalibration<kVolumeCalib>;
using PhaseCalibration = TwoPointCalibration<kPhaseCalib>;
using MagnitudeAdmittanceCalibration = TwoPointCalibration<kMagnitudeCalib>;

// ---- model 10 -----------------------------------------------------------------------------------

constexpr std::int32_t kReferenceCardiacOutput = 1;
constexpr std::int32_t kReferenceStrokeVolume = 2;
constexpr double kSmallestAlpha = 1e-3;
constexpr double kLargestAlpha = 1e3;

class AlphaCalib final : public ModelBase<kModelAlphaCalib> {
 public:
  explicit AlphaCalib(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    // Alpha is the catheter's volume over a reference volume: far outside a thousandfold either
    // way it no longer describes a catheter, and the volumes divided by it leave what a sample
    // holds. Empty until filled in.
    BindSetting(kSettingAlpha, MakeSettingValue<T::kDouble>(alpha_),
                SettingRule::Range(kSmallestAlpha, kLargestAlpha, true));
    BindSetting(kSettingAlphaApplied, MakeSettingValue<T::kBool>(applied_));
    BindSetting(kSettingAlphaReference, MakeSettingValue<T::kInt>(reference_),
                SettingRule::Choices(kReferenceCardiacOutput, kReferenceStrokeVolume));
    BindSetting(kSettingAlphaBaseOutput, MakeSettingValue<T::kDouble>(baseOutput_),
                SettingRule::Number());
    BindSetting(kSettingAlphaScaledOutput, MakeSettingValue<T::kDouble>(scaledOutput_),
                SettingRule::Number());
    BindSetting(kSettingAlphaBaseStroke, MakeSettingValue<T::kDouble>(baseStroke_),
                SettingRule::Number());
    BindSetting(kSettingAlphaScaledStroke, MakeSettingValue<T::kDouble>(scaledStroke_),
                SettingRule::Number());
    for (int id : {kModelSetup, kModelCuvetteCalib, kModelSalineCalib, kModelVolumeCalib,
                   kModelConductanceCalib})
      ObserveModel(Host().GetModel(id));
  }

  ModelStatus ValidateValues() override {
    if (IsInvalidNumberBits(alpha_)) return MakeFailedModelStatus(kCaptionNotANumber, 424);
    if (alpha_ < 0) return FormatCheckFailure(kCaptionOutOfRange, 22947, Qor::String(u"0"));
    // Only 0 itself is "exactly 0"; a tiny alpha is refused by the setting's range in its words.
    if (alpha_ == 0.0) return MakeFailedModelStatus(kCaptionOutOfRange, 22948);
    if (reference_ == kReferenceCardiacOutput) {
      if (IsInvalidNumberBits(baseOutput_)) return MakeFailedModelStatus(kCaptionNotANumber, 426);
      if (IsInvalidNumberBits(scaledOutput_))
        return MakeFailedModelStatus(kCaptionNotANumber, 427);
    } else if (reference_ == kReferenceStrokeVolume) {
      if (IsInvalidNumberBits(baseStroke_)) return MakeFailedModelStatus(kCaptionNotANumber, 428);
      if (IsInvalidNumberBits(scaledStroke_))
        return MakeFailedModelStatus(kCaptionNotANumber, 429);
    }
    return OkModelStatus();
  }

  int AppliedSettingId() const override { return kSettingAlphaApplied; }

  ModelStatus GetApplyStatus() override {
    return CalibrationApplyStatus(*this, 0, 0, {alpha_}, 425, applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << alpha_ << applied_ << reference_ << baseOutput_ << scaledOutput_ << baseStroke_
        << scaledStroke_;
  }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    in >> alpha_ >> applied_ >> reference_ >> baseOutput_ >> scaledOutput_ >> baseStroke_ >>
        scaledStroke_;
    return in.Good();
  }

 protected:
  // Alpha scales the volume that the conductance, cuvette, saline and volume calibrations
  // produce: any change of theirs, or of the volume channel, leaves it meaningless.
  void OnObservedChange(ModelBaseNoTpl& changed, SettingIdSet ids) override {
    const int id = changed.GetModelId();
    if (id == kModelConductanceCalib || id == kModelCuvetteCalib || id == kModelSalineCalib ||
        id == kModelVolumeCalib || ids.Test(kSettingVolumeChannel))
      SwitchOffApplied(kSettingAlphaApplied);
  }

 private:
  double alpha_ = EmptyNumber();
  bool applied_ = false;
  std::int32_t reference_ = kReferenceStrokeVolume;
  double baseOutput_ = EmptyNumber();
  double scaledOutput_ = EmptyNumber();
  double baseStroke_ = EmptyNumber();
  double scaledStroke_ = EmptyNumber();
};

// ---- model 14 -----------------------------------------------------------------------------------

constexpr std::int32_t kModeEsvEdv = 0;
constexpr std::int32_t kModeEsvSv = 1;
constexpr std::int32_t kModeEdvSv = 2;

class KnownVolumeCalib final : public ModelBase<kModelKnownVolumeCalib> {
 public:
  explicit KnownVolumeCalib(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    BindSetting(kSettingKnownVolumeMode, MakeSettingValue<T::kInt>(mode_),
                SettingRule::Choices(kModeEsvEdv, kModeEdvSv));
    BindSetting(kSettingKnownVolumeUnit, MakeSettingValue<T::kUnit>(unit_),
                SettingRule::VolumeUnit());
    BindSetting(kSettingBaseEsv, MakeSettingValue<T::kDouble>(baseEsv_), SettingRule::Number());
    BindSetting(kSettingBaseEdv, MakeSettingValue<T::kDouble>(baseEdv_), SettingRule::Number());
    BindSetting(kSettingBaseSv, MakeSettingValue<T::kDouble>(baseSv_), SettingRule::Number());
    BindSetting(kSettingKnownEsv, MakeSettingValue<T::kDouble>(knownEsv_),
                SettingRule::Number());
    BindSetting(kSettingKnownEdv, MakeSettingValue<T::kDouble>(knownEdv_),
                SettingRule::Number());
    BindSetting(kSettingKnownSv, MakeSettingValue<T::kDouble>(knownSv_), SettingRule::Number());
    BindSetting(kSettingKnownVolumeApplied, MakeSettingValue<T::kBool>(applied_));
    ObserveModel(Host().GetModel(kModelSetup));
  }

  // Only InvalidNumber counts as not a number: an empty field is not yet entered, so that the
  // first of two points taken from selections can be committed (the apply check rejects it).
  // The order of two values is checked only when both are numbers.
  ModelStatus ValidateValues() override {
    Fields f{};
    if (!ModeFields(f)) return OkModelStatus();
    const TwoPoints points{*f[0], *f[1], *f[2], *f[3]};
    // The line runs through the ESV and EDV points; with a stroke volume one of them is a sum or
    // a difference, and only equal volumes (a zero stroke volume) make the line degenerate.
    TwoPoints line = points;
    if (mode_ == kModeEsvSv)
      line = {baseEsv_, baseEsv_ + baseSv_, knownEsv_, knownEsv_ + knownSv_};
    else if (mode_ == kModeEdvSv)
      line = {baseEdv_ - baseSv_, baseEdv_, knownEdv_ - knownSv_, knownEdv_};
    ModelStatus status =
        CheckTwoPoints(points, {kCaptionTextNotANumber, 442, 443, 444, 445}, &line);
    if (status.failed) return status;
    const auto numbers = [](double a, double b) { return !std::isnan(a) && !std::isnan(b); };
    switch (mode_) {
      case kModeEsvEdv:
        if (numbers(baseEsv_, baseEdv_) && !(baseEsv_ < baseEdv_))
          return MakeFailedModelStatus(kCaptionInvalidValue, 459);
        if (numbers(knownEsv_, knownEdv_) && !(knownEsv_ < knownEdv_))
          return MakeFailedModelStatus(kCaptionInvalidValue, 461);
        break;
      case kModeEsvSv: {
        const double base = baseEsv_ - baseSv_;
        const double known = knownEsv_ - knownSv_;
        if ((base > 0 && known < 0) || (baseEsv_ > 0 && base < 0 && known > 0))
          return MakeFailedModelStatus(465, 466);
        break;
      }
      case kModeEdvSv:
        if (baseSv_ > baseEdv_) return MakeFailedModelStatus(kCaptionInvalidValue, 460);
        if (knownSv_ > knownEdv_) return MakeFailedModelStatus(kCaptionInvalidValue, 462);
        break;
      default:
        break;
    }
    return OkModelStatus();
  }

  int AppliedSettingId() const override { return kSettingKnownVolumeApplied; }

  ModelStatus GetApplyStatus() override {
    Fields f{};
    if (!ModeFields(f)) return CalibrationApplyStatus(*this, kModelSetup, 446, {}, 447, applied_);
    return CalibrationApplyStatus(*this, kModelSetup, 446, {*f[0], *f[1], *f[2], *f[3]}, 447,
                                  applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << mode_ << applied_;
    Fields f{};
    if (ModeFields(f))
      for (double* field : f) out << *field;
    WriteUnitField(out, unit_);
  }

  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    in >> mode_ >> applied_;
    Fields f{};
    if (ModeFields(f))
      for (double* field : f) in >> *field;
    return ReadUnitField(in, unit_);
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl&, SettingIdSet ids) override {
    if (ids.Test(kSettingVolumeChannel)) SwitchOffApplied(kSettingKnownVolumeApplied);
  }

 private:
  using Fields = std::array<double*, 4>;
  // The four values the mode uses, base pair then known pair, in record order; false for a
  // mode outside 0 to 2.
  bool ModeFields(Fields& f) const {
    auto* self = const_cast<KnownVolumeCalib*>(this);
    switch (mode_) {
      case kModeEsvEdv:
        f = {&self->baseEsv_, &self->baseEdv_, &self->knownEsv_, &self->knownEdv_};
        return true;
      case kModeEsvSv:
        f = {&self->baseEsv_, &self->baseSv_, &self->knownEsv_, &self->knownSv_};
        return true;
      case kModeEdvSv:
        f = {&self->baseEdv_, &self->baseSv_, &self->knownEdv_, &self->knownSv_};
        return true;
      default:
        return false;
    }
  }

  std::int32_t mode_ = kModeEsvEdv;
  UnitSetting unit_{u"L", u'm'};
  double baseEsv_ = EmptyNumber();
  double baseEdv_ = EmptyNumber();
  double baseSv_ = EmptyNumber();
  double knownEsv_ = EmptyNumber();
  double knownEdv_ = EmptyNumber();
  double knownSv_ = EmptyNumber();
  bool applied_ = false;
};

}  // namespace

ModelClassObjBase& PressureCalibModelClass() {
  static ModelClassObj<PressureCalib> classObject;
  return classObject;
}
ModelClassObjBase& ConductanceCalibModelClass() {
  static ModelClassObj<ConductanceCalib> classObject;
  return classObject;
}
ModelClassObjBase& AlphaCalibModelClass() {
  static ModelClassObj<AlphaCalib> classObject;
  return classObject;
}
ModelClassObjBase& VolumeCalibModelClass() {
  static ModelClassObj<VolumeCalib> classObject;
  return classObject;
}
ModelClassObjBase& KnownVolumeCalibModelClass() {
  static ModelClassObj<KnownVolumeCalib> classObject;
  return classObject;
}
ModelClassObjBase& PhaseCalibModelClass() {
  static ModelClassObj<PhaseCalibration> classObject;
  return classObject;
}
ModelClassObjBase& MagnitudeCalibModelClass() {
  static ModelClassObj<MagnitudeAdmittanceCalibration> classObject;
  return classObject;
}

}  // namespace Cardyx
