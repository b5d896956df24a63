// step_models.cpp — setting models 4, 7 and 9.
#include "document/step_models.h"

#include "document/setting_ids.h"

namespace Cardyx {

namespace {

class SamplingStep final : public ModelBase<kModelSamplingStep> {
 public:
  explicit SamplingStep(ModelHost& host) : ModelBase(host) {
    BindSetting(kSettingSamplingDone, MakeSettingValue<SettingType::kBool>(done_));
    for (int id : {kModelPressureCalib, kModelConductanceCalib, kModelVolumeCalib, kModelSetup,
                   kModelKnownVolumeCalib})
      ObserveModel(Host().GetModel(id));
  }

  ModelStatus GetApplyStatus() override {
    return done_ ? OkModelStatus() : MakeFailedModelStatus(0, 0);
  }
  void SaveSettings(Qor::BinOStream& out) const override { out << done_; }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    in >> done_;
    return in.Good();
  }

 protected:
  void OnObservedChange(ModelBaseNoTpl& changed, SettingIdSet ids) override {
    if (changed.GetModelId() == kModelSetup && !ids.Test(kSettingWorkflowKind) &&
        !ids.Test(kSettingPressureChannel) && !ids.Test(kSettingVolumeChannel))
      return;
    if (!IsLocked(kSettingSamplingDone))
      SetSettingValue<SettingType::kBool>(*this, kSettingSamplingDone, false);
    Commit();
  }

 private:
  bool done_ = false;
};

class AnalysisStep final : public ModelBase<kModelAnalysisStep> {
 public:
  explicit AnalysisStep(ModelHost& host) : ModelBase(host) {
    // 0 baseline, 1 occlusion.
    BindSetting(kSettingAnalysisType, MakeSettingValue<SettingType::kInt>(analysisType_),
                SettingRule::Choices(0, 1));
  }
  ModelStatus GetApplyStatus() override { return MakeFailedModelStatus(0, 0); }
  void SaveSettings(Qor::BinOStream& out) const override { out << analysisType_; }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    return ReadInt32Field(in, analysisType_);
  }

 private:
  std::int32_t analysisType_ = 0;
};

constexpr std::int32_t kLastWorkflowStep = 13;

class WorkflowView final : public ModelBase<kModelWorkflowView> {
 public:
  explicit WorkflowView(ModelHost& host) : ModelBase(host) {
    // The workflow's steps are numbered 1 to 13.
    BindSetting(kSettingWorkflowStep, MakeSettingValue<SettingType::kInt>(step_),
                SettingRule::Choices(1, kLastWorkflowStep));
    BindSetting(kSettingAutoTile, MakeSettingValue<SettingType::kBool>(autoTile_));
  }
  void SaveSettings(Qor::BinOStream& out) const override { out << step_ << autoTile_; }
  bool LoadSettings(Qor::BinIStream& in, std::int32_t) override {
    in >> step_ >> autoTile_;
    return in.Good();
  }

 private:
  std::int32_t step_ = 1;
  bool autoTile_ = true;
};

}  // namespace

ModelClassObjBase& SamplingStepModelClass() {
  static ModelClassObj<SamplingStep> classObject;
  return classObject;
}
ModelClassObjBase& AnalysisStepModelClass() {
  static ModelClassObj<AnalysisStep> classObject;
  return classObject;
}
ModelClassObjBase& WorkflowViewModelClass() {
  static ModelClassObj<WorkflowView> classObject;
  return classObject;
}

}  // namespace Cardyx
