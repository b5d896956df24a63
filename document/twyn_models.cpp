// twyn_models.cpp — setting models 17, 18 and 19.
#include "document/twyn_models.h"

#include <algorithm>
#include <array>
#include <vector>

#include "document/calibration_checks.h"
#include "document/setting_ids.h"
#include "document/workflow_definitions.h"

namespace Cardyx {

namespace {

// A member calibration of a two-channel model and the set-up channel it depends on
// (kNoCondition: always consulted).
constexpr int kNoCondition = -1;
struct Member {
  int modelId;
  int setupChannel;
};

constexpr std::array<Member, 4> kAdmittanceMembers{{{kModelPressureCalib, kNoCondition},
                                                    {kModelVolumeCalib, kNoCondition},
                                                    {kModelPhaseCalib, kSettingPhaseChannel},
                                                    {kModelMagnitudeCalib,
                                                     kSettingMagnitudeChannel}}};
constexpr std::array<Member, 3> kConductanceMembers{{{kModelPressureCalib, kNoCondition},
                                                     {kModelConductanceCalib, kNoCondition},
                                                     {kModelPhaseCalib, kSettingPhaseChannel}}};

// The member settings relayed through setting 94, in relay order.
constexpr std::array<int, 22> kAdmittanceRelayed{7,  3,  5,  4,  6,  54, 50, 51, 49, 52, 53,
                                                 81, 77, 79, 78, 80, 88, 83, 85, 84, 86, 87};
constexpr std::array<int, 16> kConductanceRelayed{7,  3,  5,  4,  6,  12, 8,  10,
                                                  13, 9,  11, 81, 77, 79, 78, 80};

template <int N, std::size_t MemberCount, const std::array<Member, MemberCount>& Members,
          std::size_t RelayCount, const std::array<int, RelayCount>& Relayed>
class TwynCalibration final : public ModelBase<N> {
 public:
  explicit TwynCalibration(ModelHost& host) : ModelBase<N>(host) {
    // The id of the member setting relayed last, or 94 for none: no other value names one.
    std::vector<std::int32_t> ids(Relayed.begin(), Relayed.end());
    ids.push_back(kSettingLastChanged);
    std::sort(ids.begin(), ids.end());
    SettingRule rule;
    rule.kind = SettingRule::Kind::kChoices;
    rule.choices = std::move(ids);
    this->BindSetting(kSettingLastChanged, MakeSettingValue<SettingType::kInt>(lastChanged_),
                      std::move(rule));
    for (const Member& member : Members) members_.push_back(this->Host().GetModel(member.modelId));
    this->ObserveModel(this->Host().GetModel(kModelSetup));
    for (const auto& member : members_) this->ObserveModel(member);
  }

  ModelStatus ValidateValues() override {
    return FirstMemberFailure([](ModelBaseNoTpl& m) { return m.CheckValues(); });
  }
  ModelStatus GetApplyStatus() override {
    return FirstMemberFailure([](ModelBaseNoTpl& m) { return m.GetStatus(); });
  }

  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    // The admittance model answers the stream's state, the conductance model always true.
    return N == kModelTwynAdmittance ? in.Good() : true;
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl&, SettingIdSet ids) override {
    for (int id : Relayed) {
      if (!ids.Test(id)) continue;
      if (!this->IsLocked(kSettingLastChanged))
        SetSettingValue<SettingType::kInt>(*this, kSettingLastChanged, id);
      this->Commit();
    }
    lastChanged_ = kSettingLastChanged;
  }

 private:
  template <class Check>
  ModelStatus FirstMemberFailure(Check check) {
    std::shared_ptr<ModelBaseNoTpl> setup = this->Host().GetModel(kModelSetup);
    for (std::size_t i = 0; i < MemberCount; ++i) {
      if (!members_[i]) continue;
      if (Members[i].setupChannel != kNoCondition) {
        const std::int32_t* channel =
            setup ? setup->GetChannelSetting(Members[i].setupChannel) : nullptr;
        if (channel == nullptr || *channel == NoChannel) continue;
      }
      ModelStatus status = check(*members_[i]);
      if (status.failed) return status;
    }
    return OkModelStatus();
  }

  std::vector<std::shared_ptr<ModelBaseNoTpl>> members_;
  std::int32_t lastChanged_ = kSettingLastChanged;
};

using TwynAdmittanceCalib = TwynCalibration<kModelTwynAdmittance, kAdmittanceMembers.size(),
                                            kAdmittanceMembers, kAdmittanceRelayed.size(),
                                            kAdmittanceRelayed>;
using TwynConductanceCalib = TwynCalibration<kModelTwynConductance, kConductanceMembers.size(),
                                             kConductanceMembers, kConductanceRelayed.size(),
                                             kConductanceRelayed>;

class RhoCalibration final : public ModelBase<kModelRhoCalib> {
 public:
  explicit RhoCalibration(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    BindSetting(kSettingSegmentLength, MakeSettingValue<T::kDouble>(segmentLength_),
                SettingRule::Number());
    BindSetting(kSettingRho, MakeSettingValue<T::kDouble>(rho_), SettingRule::Number());
    // -1 none, else an entry of the segment list of the catheter the set-up model chooses.
    BindSetting(kSettingSegmentEntry, MakeSettingValue<T::kInt>(segmentEntry_),
                SettingRule::CatheterSegment(kSettingCatheterPreset));
    BindSetting(kSettingRhoApplied, MakeSettingValue<T::kBool>(applied_));
    ObserveModel(Host().GetModel(kModelSetup));
  }

  ModelStatus ValidateValues() override {
    if (IsInvalidNumberBits(segmentLength_))
      return FormatCheckFailure(kCaptionNotANumber, 485, 486);
    if (IsInvalidNumberBits(rho_)) return FormatCheckFailure(kCaptionNotANumber, 485, 487);
    return OkModelStatus();
  }

  int AppliedSettingId() const override { return kSettingRhoApplied; }

  ModelStatus GetApplyStatus() override {
    return CalibrationApplyStatus(*this, kModelSetup, 484, {segmentLength_, rho_}, 483, applied_);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << segmentLength_ << rho_ << segmentEntry_ << applied_;
  }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    in >> segmentLength_ >> rho_ >> segmentEntry_ >> applied_;
    return in.Good();
  }

 protected:
  // Rho scales the volume derived from the chosen channels and catheter.
  void OnObservedChange(ModelBaseNoTpl&, SettingIdSet ids) override {
    // A catheter without the chosen segment entry leaves none chosen: the entry names a segment
    // of the catheter before it.
    if (ids.Test(kSettingCatheterPreset) && !IsLocked(kSettingSegmentEntry) &&
        CheckCatheterSegment(kSettingSegmentEntry).failed)
      SetSettingValue<SettingType::kInt>(*this, kSettingSegmentEntry, -1);
    if (ids.Test(kSettingPressureChannel) || ids.Test(kSettingVolumeChannel) ||
        ids.Test(kSettingPhaseChannel) || ids.Test(kSettingCatheterPreset))
      SwitchOffApplied(kSettingRhoApplied);
  }

 private:
  double segmentLength_ = EmptyNumber();
  double rho_ = EmptyNumber();
  std::int32_t segmentEntry_ = -1;
  bool applied_ = false;
};

}  // namespace

ModelClassObjBase& TwynAdmittanceCalibModelClass() {
  static ModelClassObj<TwynAdmittanceCalib> classObject;
  return classObject;
}
ModelClassObjBase& TwynConductanceCalibModelClass() {
  static ModelClassObj<TwynConductanceCalib> classObject;
  return classObject;
}
ModelClassObjBase& RhoCalibrationModelClass() {
  static ModelClassObj<RhoCalibration> classObject;
  return classObject;
}

}  // namespace Cardyx
