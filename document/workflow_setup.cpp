// workflow_setup.cpp — setting model 1.
#include "document/workflow_setup.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include "document/setting_ids.h"
#include "document/workflow_definitions.h"
#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "hostclient/module_state.h"
#include "platform/base/utf.h"

namespace Cardyx {

namespace {

// String-table ids of the checks.
constexpr UINT kCaptionInvalidChannels = 192;
constexpr UINT kMessageSameChannels = 175;
constexpr UINT kCaptionCardyx = 174;
constexpr UINT kMessageCircularDependency = 177;
constexpr UINT kCaptionPeakHeightNaN = 22909;
constexpr UINT kMessagePeakHeightNaN = 22910;
constexpr UINT kCaptionPeriodNaN = 22913;
constexpr UINT kMessagePeriodNaN = 22914;

// The kind passed to the document's channel test for the source channels.
constexpr std::int32_t kSourceChannelKind = 0;

// Record layout versions.
constexpr std::int32_t kVersionStrokeVolumeMethod = 19;
constexpr std::int32_t kVersionEndSystoleMethod = 20;
constexpr std::int32_t kVersionEjectionFractionMethod = 21;
constexpr std::int32_t kVersionAdmittanceChannels = 22;

constexpr double kDefaultMinPeakHeight = 20.0;  // pressure base units
constexpr std::int32_t kPeriodUnitMilliseconds = 7;
constexpr std::int32_t kPeriodUnitSeconds = 8;
// The workflow kinds: 0 none, 1 to 6 the guided workflows.
constexpr std::int32_t kLastWorkflowKind = 6;
constexpr std::int32_t kPresetManual = 7;

// A source channel the recording does not have, named with its setting (channels count from 1,
// as the host shows them).
ModelStatus MissingChannel(std::u16string_view role, int setting, std::int32_t channel,
                           std::int32_t channels) {
  const auto number = [](long long n) { return Utf8ToUtf16(std::to_string(n)); };
  std::u16string message = u"The ";
  message += role;
  message += u" channel (setting 1." + number(setting) + u") is channel " +
             number(static_cast<long long>(channel) + 1) +
             u", which the recording does not have: it has " + number(channels) +
             (channels == 1 ? u" channel." : u" channels.");
  return {true, LoadBrandedString(ModuleState::Instance(), kCaptionInvalidChannels, true),
          Qor::String(std::u16string_view(message))};
}

// Two source channels that are one: "The pressure channel (setting 1.1) and the phase channel
// (setting 1.76) are the same channel, channel 1." (channels count from 1, as the host shows them).
ModelStatus SameChannel(std::u16string_view first, int firstSetting, std::u16string_view second,
                        int secondSetting, std::int32_t channel) {
  const auto number = [](long long n) { return Utf8ToUtf16(std::to_string(n)); };
  std::u16string message = u"The ";
  message += first;
  message += u" channel (setting 1." + number(firstSetting) + u") and the ";
  message += second;
  message += u" channel (setting 1." + number(secondSetting) +
             u") are the same channel, channel " + number(static_cast<long long>(channel) + 1) +
             u".";
  return {true, LoadBrandedString(ModuleState::Instance(), kCaptionInvalidChannels, true),
          Qor::String(std::u16string_view(message))};
}

class WorkflowSetup final : public ModelBase<kModelSetup> {
 public:
  explicit WorkflowSetup(ModelHost& host) : ModelBase(host) {
    using T = SettingType;
    using R = SettingRule;
    BindSetting(kSettingPressureChannel, MakeSettingValue<T::kChannel>(pressureChannel_),
                R::Channel(u"pressure"));
    BindSetting(kSettingVolumeChannel, MakeSettingValue<T::kChannel>(volumeChannel_),
                R::Channel(u"volume"));
    BindSetting(kSettingPhaseChannel, MakeSettingValue<T::kChannel>(phaseChannel_),
                R::Channel(u"phase"));
    BindSetting(kSettingMagnitudeChannel, MakeSettingValue<T::kChannel>(magnitudeChannel_),
                R::Channel(u"magnitude"));
    BindSetting(kSettingCatheterPreset, MakeSettingValue<T::kInt>(catheterPreset_),
                R::Choices(0, kCatheterCount - 1));
    BindSetting(kSettingWorkflowKind, MakeSettingValue<T::kInt>(workflowKind_),
                R::Choices(0, kLastWorkflowKind));
    BindSetting(kSettingAnalysisRegion, MakeSettingValue<T::kInt>(analysisRegion_),
                R::Choices(0, 1));
    BindSetting(kSettingDetectionSource, MakeSettingValue<T::kInt>(detectionSource_),
                R::Choices(0, 1));
    BindSetting(kSettingQrsSource, MakeSettingValue<T::kString>(qrsSource_),
                R::EventSource(kSettingDetectionSource));
    BindSetting(kSettingMinPeakHeight, MakeSettingValue<T::kDouble>(minPeakHeight_),
                R::Range(kLowestMinPeakHeight, kHighestMinPeakHeight));
    BindSetting(kSettingMinPeriod, MakeSettingValue<T::kDouble>(minPeriod_),
                R::Range(kShortestMinPeriod, kLongestMinPeriod));
    BindSetting(kSettingPeriodUnit, MakeSettingValue<T::kInt>(periodUnit_),
                R::Choices({kPeriodUnitMilliseconds, kPeriodUnitSeconds}));
    BindSetting(kSettingGuidedWorkflow, MakeSettingValue<T::kBool>(workflowMode_));
    BindSetting(kSettingOnlineMode, MakeSettingValue<T::kBool>(onlineMode_));
    BindSetting(kSettingLoopMarkers, MakeSettingValue<T::kBool>(loopMarkers_));
    BindSetting(kSettingAnalysisExists, MakeSettingValue<T::kBool>(analysisExists_));
    BindSetting(kSettingSelectedLoop, MakeSettingValue<T::kInt>(selectedLoop_), R::LoopIndex());
    BindSetting(kSettingRegionStart, MakeSettingValue<T::kDataPosition>(regionStart_),
                R::Region(false, kSettingRegionEnd));
    BindSetting(kSettingRegionEnd, MakeSettingValue<T::kDataPosition>(regionEnd_),
                R::Region(true, kSettingRegionStart));
    BindSetting(kSettingStrokeVolumeMethod, MakeSettingValue<T::kInt>(strokeVolumeMethod_),
                R::Choices(0, 1));
    BindSetting(kSettingEndSystoleMethod, MakeSettingValue<T::kInt>(endSystoleMethod_),
                R::Choices(0, 1));
    BindSetting(kSettingEjectionFractionMethod, MakeSettingValue<T::kInt>(ejectionFractionMethod_),
                R::Choices(0, 1));
  }

  ModelStatus ValidateValues() override {
    // Each check across settings is made when the edit changed one of the settings it names: a
    // value a loaded document held is judged when the run uses it, not by another setting's write.
    const auto judged = [this](std::initializer_list<int> ids) {
      for (const int id : ids)
        if (IsJudged(id)) return true;
      return false;
    };
    // Two roles on one channel are judged at the last write of the two in a run of writes
    // judged together (a swap of two roles), by the state the run leaves: while a write of
    // either is still to come, the state this write leaves is not that one; at the last, a write
    // of either made before in the run counts as this edit's. Each value is still judged by its
    // own rule below.
    const auto sharing = [this, &judged](int first, int second) {
      const int a = Host().RunWrite(GetModelId(), first);
      const int b = Host().RunWrite(GetModelId(), second);
      return a != 1 && b != 1 && (a == -1 || b == -1 || judged({first, second}));
    };
    const bool pressureChosen = pressureChannel_ != NoChannel;
    const bool volumeChosen = volumeChannel_ != NoChannel;
    if (pressureChosen && pressureChannel_ == volumeChannel_ &&
        sharing(kSettingPressureChannel, kSettingVolumeChannel))
      return MakeFailedModelStatus(kCaptionInvalidChannels, kMessageSameChannels);
    // The two-channel calibration's channels, named by their roles and settings.
    if (pressureChosen && pressureChannel_ == magnitudeChannel_ &&
        sharing(kSettingPressureChannel, kSettingMagnitudeChannel))
      return SameChannel(u"pressure", kSettingPressureChannel, u"magnitude",
                         kSettingMagnitudeChannel, pressureChannel_);
    if (pressureChosen && pressureChannel_ == phaseChannel_ &&
        sharing(kSettingPressureChannel, kSettingPhaseChannel))
      return SameChannel(u"pressure", kSettingPressureChannel, u"phase", kSettingPhaseChannel,
                         pressureChannel_);
    if (volumeChosen && volumeChannel_ == phaseChannel_ &&
        sharing(kSettingVolumeChannel, kSettingPhaseChannel))
      return SameChannel(u"volume", kSettingVolumeChannel, u"phase", kSettingPhaseChannel,
                         volumeChannel_);
    // The phase and the magnitude calibrations each give their channel a conversion: on one
    // channel the later would replace the earlier.
    if (phaseChannel_ != NoChannel && phaseChannel_ == magnitudeChannel_ &&
        sharing(kSettingPhaseChannel, kSettingMagnitudeChannel))
      return SameChannel(u"phase", kSettingPhaseChannel, u"magnitude", kSettingMagnitudeChannel,
                         phaseChannel_);
    const std::int32_t channels = Host().GetChannelCount();
    const auto outside = [channels](std::int32_t c) { return c < 0 || c >= channels; };
    if (pressureChosen && outside(pressureChannel_) && judged({kSettingPressureChannel}))
      return MissingChannel(u"pressure", kSettingPressureChannel, pressureChannel_, channels);
    if (volumeChosen && outside(volumeChannel_) && judged({kSettingVolumeChannel}))
      return MissingChannel(u"volume", kSettingVolumeChannel, volumeChannel_, channels);
    if (judged({kSettingPressureChannel, kSettingVolumeChannel}) &&
        (Host().IsChannelAvailable(pressureChannel_, kSourceChannelKind) ||
         Host().IsChannelAvailable(volumeChannel_, kSourceChannelKind)))
      return MakeFailedModelStatus(kCaptionCardyx, kMessageCircularDependency);
    // An infinity is no height or period either: the settings dialog refuses both, as out of
    // its range.
    if ((IsInvalidNumberBits(minPeakHeight_) || std::isinf(minPeakHeight_)) &&
        judged({kSettingMinPeakHeight}))
      return MakeFailedModelStatus(kCaptionPeakHeightNaN, kMessagePeakHeightNaN);
    if (!judged({kSettingMinPeriod})) return OkModelStatus();
    if (IsInvalidNumberBits(minPeriod_) || std::isinf(minPeriod_))
      return MakeFailedModelStatus(kCaptionPeriodNaN, kMessagePeriodNaN);
    // A period outside the dialog's range is refused by the setting's rule (its range, bound
    // above), in the words every door gives, as the minimum peak height's is.
    return OkModelStatus();
  }

  ModelStatus GetApplyStatus() override {
    if (std::isnan(minPeakHeight_))
      return MakeFailedModelStatus(kCaptionPeakHeightNaN, kMessagePeakHeightNaN);
    if (std::isnan(minPeriod_)) return MakeFailedModelStatus(kCaptionPeriodNaN, kMessagePeriodNaN);
    if (workflowKind_ != 0 && pressureChannel_ != NoChannel && volumeChannel_ != NoChannel)
      return OkModelStatus();
    return MakeFailedModelStatus(0, 0);
  }

  void SaveSettings(Qor::BinOStream& out) const override {
    out << workflowMode_ << pressureChannel_ << volumeChannel_ << workflowKind_ << analysisRegion_
        << detectionSource_ << qrsSource_ << minPeakHeight_ << minPeriod_ << periodUnit_
        << onlineMode_ << loopMarkers_ << analysisExists_ << strokeVolumeMethod_
        << endSystoleMethod_ << unboundText_ << ejectionFractionMethod_ << phaseChannel_
        << magnitudeChannel_ << catheterPreset_;
  }

  bool LoadSettings(Qor::BinIStream& in, std::int32_t version) override {
    in >> workflowMode_ >> pressureChannel_ >> volumeChannel_ >> workflowKind_ >> analysisRegion_ >>
        detectionSource_ >> qrsSource_ >> minPeakHeight_ >> minPeriod_ >> periodUnit_ >>
        onlineMode_ >> loopMarkers_ >> analysisExists_;
    if (version >= kVersionStrokeVolumeMethod)
      in >> strokeVolumeMethod_;
    else
      strokeVolumeMethod_ = 1;
    if (version >= kVersionEndSystoleMethod)
      in >> endSystoleMethod_ >> unboundText_;
    else
      endSystoleMethod_ = 0;
    if (version >= kVersionEjectionFractionMethod)
      in >> ejectionFractionMethod_;
    else
      ejectionFractionMethod_ = 0;
    if (version >= kVersionAdmittanceChannels)
      in >> phaseChannel_ >> magnitudeChannel_ >> catheterPreset_;
    return in.Good();
  }

  void SaveState(Qor::BinOStream& out) const override {
    out << selectedLoop_ << regionStart_.record << regionStart_.tick << regionEnd_.record
        << regionEnd_.tick;
  }

  bool LoadState(Qor::BinIStream& in, std::int32_t) override {
    in >> selectedLoop_ >> regionStart_.record >> regionStart_.tick >> regionEnd_.record >>
        regionEnd_.tick;
    return in.Good();
  }

 private:
  std::int32_t pressureChannel_ = NoChannel;
  std::int32_t volumeChannel_ = NoChannel;
  std::int32_t phaseChannel_ = NoChannel;
  std::int32_t magnitudeChannel_ = NoChannel;
  std::int32_t catheterPreset_ = kPresetManual;
  std::int32_t workflowKind_ = 0;
  std::int32_t analysisRegion_ = 0;
  std::int32_t detectionSource_ = 0;
  Qor::String qrsSource_;
  double minPeakHeight_ = kDefaultMinPeakHeight;
  double minPeriod_ = 0.0;
  std::int32_t periodUnit_ = kPeriodUnitSeconds;
  bool workflowMode_ = true;
  bool onlineMode_ = false;
  bool loopMarkers_ = true;
  bool analysisExists_ = false;
  std::int32_t selectedLoop_ = -1;
  DataPosition regionStart_{};
  DataPosition regionEnd_{};
  std::int32_t strokeVolumeMethod_ = 0;
  std::int32_t endSystoleMethod_ = 0;
  std::int32_t ejectionFractionMethod_ = 0;
  // Travels only in the settings record (from version 20); bound to no setting id.
  Qor::String unboundText_;
};

}  // namespace

ModelClassObjBase& WorkflowSetupModelClass() {
  static ModelClassObj<WorkflowSetup> classObject;
  return classObject;
}

std::int32_t GetWorkflowKind(ModelHost& host) {
  std::shared_ptr<ModelBaseNoTpl> setup = host.GetModel(kModelSetup);
  if (!setup) return 0;
  const bool* mode = setup->GetBoolSetting(kSettingGuidedWorkflow);
  const std::int32_t* kind = setup->GetIntSetting(kSettingWorkflowKind);
  return mode != nullptr && *mode && kind != nullptr ? *kind : 0;
}

}  // namespace Cardyx
