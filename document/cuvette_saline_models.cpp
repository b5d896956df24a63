// cuvette_saline_models.cpp — setting models 5 and 6.
#include "document/cuvette_saline_models.h"

#include <cmath>

#include "document/calibration_checks.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/workflow_setup.h"
#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "hostclient/module_state.h"

namespace Cardyx {

namespace {

// Slope and intercept of the cuvette line lie within ± this bound.
constexpr double kCuvetteBound = 100000.0;
// The parallel volume's magnitude, in litres: beyond it the volumes less it, in the smallest unit
// a volume channel shows, leave the range of a sample.
constexpr double kLargestParallelVolume = 1e20;
constexpr std::int32_t kNoBolusPosition = 0x7FFFFFFF;
// Saline state layouts.
constexpr std::int32_t kVersionBolusList = 11;
constexpr std::int32_t kVersionBolusLoops = 12;
// Bytes of one bolus in the saline state record without its loop set, and of one entry of the
// older layout.
constexpr std::uint64_t kBolusBytes = 8 + 4 * 4;
constexpr std::uint64_t kOldBolusBytes = 8 + 4;

// "… between %1 and %2." with the two bounds written by the format stream's number form.
ModelStatus RangeFailure(UINT captionId, UINT formatId) {
  Qor::OFormatStringStream message{Qor::FormatResource{formatId}};
  message << -kCuvetteBound << kCuvetteBound;
  return {true, LoadBrandedString(ModuleState::Instance(), captionId, true), message.GetString()};
}

// Reads `count` doubles, adding them one by one; false at the first short read.
bool ReadDoubles(Qor::BinIStream& in, std::uint64_t count, std::vector<double>& values) {
  values.clear();
  values.reserve(FitsInRemaining(in, count, sizeof(double)) && in.BytesRemaining() >= 0
                     ? static_cast<std::size_t>(count)
                     : 0);
  for (std::uint64_t i = 0; i < count; ++i) {
    double value = 0.0;
    in >> value;
    if (!in.Good()) return false;
    values.push_back(value);
  }
  return true;
}

// Reads an int32 count and that many int32 indices into `set` (emptied first).
bool ReadIndexSet(Qor::BinIStream& in, std::set<std::int32_t>& set) {
  std::int32_t count = 0;
  if (!ReadRecordCount(in, count, sizeof(std::int32_t))) return false;
  set.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t index = 0;
    in >> index;
    if (!in.Good()) return false;
    set.insert(index);
  }
  return true;
}

void WriteIndexSet(Qor::BinOStream& out, const std::set<std::int32_t>& set) {
  out << static_cast<std::int32_t>(set.size());
  for (std::int32_t index : set) out << index;
}

class CuvetteCalib final : public ModelBase<kModelCuvetteCalib> {
 public:
  explicit CuvetteCalib(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    // Empty until filled in; the check below words the range and the slope's 0.
    BindSetting(kSettingCuvetteSlope, MakeSettingValue<T::kDouble>(slope_),
                SettingRule::Range(-kCuvetteBound, kCuvetteBound, true));
    BindSetting(kSettingCuvetteIntercept, MakeSettingValue<T::kDouble>(intercept_),
                SettingRule::Range(-kCuvetteBound, kCuvetteBound, true));
    BindSetting(kSettingCuvetteApplied, MakeSettingValue<T::kBool>(applied_));
    // The unit of the volumes the line gives: its prefix scales them.
    BindSetting(kSettingCuvetteUnit, MakeSettingValue<T::kUnit>(unit_), SettingRule::VolumeUnit());
    BindSetting(kSettingCuvetteKnownVolumes, MakeSettingValue<T::kDoubleVector>(knownVolumes_),
                SettingRule::Numbers());
    BindSetting(kSettingCuvetteReadings, MakeSettingValue<T::kMatrix>(readings_),
                SettingRule::Numbers());
    ObserveModel(Host().GetModel(kModelConductanceCalib));
    ObserveModel(Host().GetModel(kModelSetup));
  }

  ModelStatus ValidateValues() override {
    if (IsInvalidNumberBits(slope_)) return MakeFailedModelStatus(kCaptionNotANumber, 22925);
    if (IsInvalidNumberBits(intercept_)) return MakeFailedModelStatus(kCaptionNotANumber, 22926);
    if (slope_ < -kCuvetteBound || slope_ > kCuvetteBound)
      return RangeFailure(kCaptionOutOfRange, 22923);
    // A slope smaller in size than 1e-32 is one the settings can not tell from 0 (two values
    // both below it count as equal): it is refused as 0 is.
    if (NearlyEqual(slope_, 0.0)) return MakeFailedModelStatus(22927, 22928);
    if (intercept_ < -kCuvetteBound || intercept_ > kCuvetteBound)
      return RangeFailure(kCaptionOutOfRange, 22924);
    return OkModelStatus();
  }

  int AppliedSettingId() const override { return kSettingCuvetteApplied; }

  ModelStatus GetApplyStatus() override {
    return CalibrationApplyStatus(*this, kModelConductanceCalib, 419, {slope_, intercept_}, 420,
                                  applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << slope_ << intercept_ << applied_;
    WriteUnitField(out, unit_);
    out << static_cast<std::int32_t>(knownVolumes_.size());
    for (double volume : knownVolumes_) out << volume;
  }

  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    double slope = EmptyNumber(), intercept = EmptyNumber();
    bool applied = false;
    UnitSetting unit = unit_;
    std::int32_t count = 0;
    in >> slope >> intercept >> applied;
    if (!ReadUnitField(in, unit) || !ReadRecordCount(in, count, sizeof(double))) return false;
    DoubleVector volumes;
    if (!ReadDoubles(in, static_cast<std::uint64_t>(count), volumes)) return false;
    slope_ = slope;
    intercept_ = intercept;
    applied_ = applied;
    unit_ = unit;
    knownVolumes_ = std::move(volumes);
    return true;
  }

  void SaveState(Qor::BinOStream& out) const override {
    out << readings_.rows << readings_.columns;
    const std::size_t cells = readings_.rows > 0 && readings_.columns > 0
                                  ? static_cast<std::size_t>(readings_.rows) *
                                        static_cast<std::size_t>(readings_.columns)
                                  : 0;
    for (std::size_t i = 0; i < cells; ++i)
      out << (i < readings_.values.size() ? readings_.values[i] : EmptyNumber());
  }

  bool LoadState(Qor::BinIStream& in, std::int32_t) override {
    std::int32_t rows = 0, columns = 0;
    in >> rows >> columns;
    if (!in.Good() || rows < 0 || columns < 0) return false;
    const std::uint64_t cells =
        static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
    if (!FitsInRemaining(in, cells, sizeof(double))) return false;
    ValueMatrix readings;
    if (!ReadDoubles(in, cells, readings.values)) return false;
    readings.rows = rows;
    readings.columns = columns;
    readings_ = std::move(readings);
    return true;
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl& changed, SettingIdSet ids) override {
    if (ids.Test(kSettingGuidedWorkflow)) NotifyAllSettingsChanged();
    if (changed.GetModelId() == kModelConductanceCalib || ids.Test(kSettingVolumeChannel))
      SwitchOffApplied(kSettingCuvetteApplied);
  }

 private:
  double slope_ = EmptyNumber();
  double intercept_ = EmptyNumber();
  bool applied_ = false;
  UnitSetting unit_{u"L", u'\u00B5'};
  DoubleVector knownVolumes_;
  ValueMatrix readings_;
};

class SalineCalib final : public ModelBase<kModelSalineCalib> {
 public:
  explicit SalineCalib(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    BindSetting(kSettingParallelVolume, MakeSettingValue<T::kDouble>(parallelVolume_),
                SettingRule::Range(-kLargestParallelVolume, kLargestParallelVolume, true));
    BindSetting(kSettingSalineApplied, MakeSettingValue<T::kBool>(applied_));
    BindSetting(kSettingBoluses, MakeSettingValue<T::kBolusList>(boluses_),
                SettingRule::BolusRegions(-kLargestParallelVolume, kLargestParallelVolume));
    BindSetting(kSettingBolusSelection, MakeSettingValue<T::kIndexSet>(selection_),
                SettingRule::ListPositions(kSettingBoluses));
    for (int id : {kModelSetup, kModelCuvetteCalib, kModelVolumeCalib})
      ObserveModel(Host().GetModel(id));
  }

  ModelStatus ValidateValues() override {
    if (IsInvalidNumberBits(parallelVolume_))
      return MakeFailedModelStatus(kCaptionNotANumber, 421);
    // A parallel volume the volumes cannot have taken off (an infinity, or one so large that
    // every volume less it is beyond what a sample holds) would leave the calibration without
    // effect, or every volume without a value.
    if (!IsEmptyNumberBits(parallelVolume_) &&
        !(std::fabs(parallelVolume_) <= kLargestParallelVolume)) {
      Qor::OFormatStringStream range{Qor::String(std::u16string_view(
          u"The parallel volume (setting 6.18) must be a finite number from %1 L to %2 L."))};
      range << -kLargestParallelVolume << kLargestParallelVolume;
      return {true, LoadBrandedString(ModuleState::Instance(), kCaptionOutOfRange, true),
              range.GetString()};
    }
    // Applied, it is taken off the volume channel's volumes, which must be there and in litres
    // (a parallel volume taken off another unit's numbers means nothing), and it must lie within
    // them: one beyond every volume of the recording leaves no volume above zero (or, negative,
    // outweighs them all). A calibration that its apply check switches off (its value not filled
    // in, an earlier step not complete) takes nothing off.
    const bool acting = applied_ && !IsEmptyNumberBits(parallelVolume_) && !GetApplyStatus().failed;
    if (acting)
      if (auto* document = dynamic_cast<CardyxDocument*>(&Host()); document != nullptr)
        if (const std::u16string why = SalineChannelRefusal(*document); !why.empty())
        return {true, LoadBrandedString(ModuleState::Instance(), kCaptionCannotApply, true),
                Qor::String(std::u16string_view(why))};
    double largest = 0.0;
    if (acting && parallelVolume_ != 0.0 && Host().LargestVolumeBeforeSaline(&largest) &&
        std::fabs(parallelVolume_) >= largest) {
      Qor::OFormatStringStream beyond{Qor::String(std::u16string_view(
          u"The parallel volume (setting 6.18) of %1 L lies beyond the volumes of the volume "
          u"channel: it must be smaller in size than their largest, %2 L."))};
      beyond << parallelVolume_ << largest;
      return {true, LoadBrandedString(ModuleState::Instance(), kCaptionOutOfRange, true),
              beyond.GetString()};
    }
    return OkModelStatus();
  }

  // The conductance workflow (kind 1) needs the cuvette step first, the admittance workflow
  // (kind 2) the volume calibration step; other kinds need nothing before.
  int AppliedSettingId() const override { return kSettingSalineApplied; }

  ModelStatus GetApplyStatus() override {
    int prerequisite = 0;
    UINT message = 0;
    switch (GetWorkflowKind(Host())) {
      case 1:
        prerequisite = kModelCuvetteCalib, message = 423;
        break;
      case 2:
        prerequisite = kModelVolumeCalib, message = 448;
        break;
      default:
        break;
    }
    return CalibrationApplyStatus(*this, prerequisite, message, {parallelVolume_}, 422, applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << parallelVolume_ << applied_ << std::uint8_t{0};
  }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    std::uint8_t unused = 0;
    in >> parallelVolume_ >> applied_ >> unused;
    return in.Good();
  }

  void SaveState(Qor::BinOStream& out) const override {
    out << static_cast<std::int32_t>(boluses_.size());
    // Each position block before offset (b, a and d, c), as the set-up state record writes its
    // region.
    for (const BolusEntry& bolus : boluses_)
      out << bolus.value << bolus.b << bolus.a << bolus.d << bolus.c;
    WriteIndexSet(out, selection_);
    for (const BolusEntry& bolus : boluses_) WriteIndexSet(out, bolus.indices);
  }

  bool LoadState(Qor::BinIStream& in, std::int32_t version) override {
    if (version < kVersionBolusList) return SkipOldState(in);
    std::int32_t count = 0;
    if (!ReadRecordCount(in, count, kBolusBytes)) return false;
    BolusList boluses = boluses_;
    ResizeBolusList(boluses, count);
    for (BolusEntry& bolus : boluses) {
      in >> bolus.value >> bolus.b >> bolus.a >> bolus.d >> bolus.c;
      if (!in.Good()) return false;
    }
    IndexSet selection;
    if (!ReadIndexSet(in, selection)) return false;
    if (version >= kVersionBolusLoops) {
      for (BolusEntry& bolus : boluses)
        if (!ReadIndexSet(in, bolus.indices)) return false;
    }
    boluses_ = std::move(boluses);
    selection_ = std::move(selection);
    return true;
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl& changed, SettingIdSet ids) override {
    if (ids.Test(kSettingGuidedWorkflow)) NotifyAllSettingsChanged();
    const int id = changed.GetModelId();
    if (id == kModelCuvetteCalib || id == kModelVolumeCalib || ids.Test(kSettingWorkflowKind))
      SwitchOffApplied(kSettingSalineApplied);
  }

 private:
  // The layout before version 11 carried no usable bolus list: read past it.
  static bool SkipOldState(Qor::BinIStream& in) {
    std::int32_t count = 0;
    if (!ReadRecordCount(in, count, kOldBolusBytes)) return false;
    for (std::int32_t i = 0; i < count && in.Good(); ++i) {
      double vp = 0.0;
      std::int32_t position = 0;
      in >> vp >> position;
    }
    std::int32_t trailing = 0;
    in >> trailing;
    return in.Good();
  }

  double parallelVolume_ = EmptyNumber();
  bool applied_ = false;
  BolusList boluses_;
  IndexSet selection_;
};

}  // namespace

ModelClassObjBase& CuvetteCalibModelClass() {
  static ModelClassObj<CuvetteCalib> classObject;
  return classObject;
}
ModelClassObjBase& SalineCalibModelClass() {
  static ModelClassObj<SalineCalib> classObject;
  return classObject;
}

std::u16string SalineChannelRefusal(CardyxDocument& document) {
  if (!document.IsReady()) return {};
  PrefixedUnit unit;
  const UINT reason = document.GetVolumeCalibrator().SalineRefusal(document.GetVolumeChannel(), unit);
  if (reason == 0) return {};
  std::u16string text(LoadBrandedString(ModuleState::Instance(), reason, true).View());
  if (const std::size_t at = text.find(u"%1"); at != std::u16string::npos) {
    const Qor::String shown = unit.ToString();
    text.replace(at, 2, shown.IsEmpty() ? std::u16string_view(u"no unit") : shown.View());
  }
  return text;
}

void ResizeBolusList(BolusList& list, std::int32_t n) {
  BolusEntry fresh;
  fresh.value = 0.0;
  fresh.a = fresh.b = fresh.c = fresh.d = kNoBolusPosition;
  list.resize(n > 0 ? static_cast<std::size_t>(n) : 0, fresh);
}

}  // namespace Cardyx
