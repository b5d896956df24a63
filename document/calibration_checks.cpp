// calibration_checks.cpp — the shared value and apply checks of the calibration models.
#include "document/calibration_checks.h"

#include <cmath>
#include <string_view>

#include "document/setting_ids.h"
#include "document/workflow_setup.h"
#include "foundation/branded_string.h"
#include "hostclient/module_state.h"

namespace Cardyx {

ModelStatus CheckTwoPoints(const TwoPoints& p, const TwoPointTexts& t, const TwoPoints* line) {
  if (IsInvalidNumberBits(p.base1))
    return FormatCheckFailure(t.notANumberCaption, t.baseNotANumber, kStringFirst);
  if (IsInvalidNumberBits(p.base2))
    return FormatCheckFailure(t.notANumberCaption, t.baseNotANumber, kStringSecond);
  if (IsInvalidNumberBits(p.converted1))
    return FormatCheckFailure(t.notANumberCaption, t.convertedNotANumber, kStringFirst);
  if (IsInvalidNumberBits(p.converted2))
    return FormatCheckFailure(t.notANumberCaption, t.convertedNotANumber, kStringSecond);
  const TwoPoints& l = line != nullptr ? *line : p;
  if (NearlyEqual(l.base1, l.base2))
    return MakeFailedModelStatus(kCaptionInvalidValue, t.baseEqual);
  if (NearlyEqual(l.converted1, l.converted2))
    return MakeFailedModelStatus(kCaptionInvalidValue, t.convertedEqual);
  return OkModelStatus();
}

namespace {

// The refusal of a calibration applied where the workflow kind never uses it: stored applied, it
// would read as on while the values stay as recorded.
ModelStatus KindStatus(ModelBaseNoTpl& model, std::int32_t kind) {
  const std::u16string why = CalibrationKindRefusal(model.GetModelId(), kind);
  if (why.empty()) return OkModelStatus();
  return {true, LoadBrandedString(ModuleState::Instance(), kCaptionCannotApply, true),
          Qor::String(std::u16string_view(why))};
}

}  // namespace

ModelStatus CalibrationApplyStatus(ModelBaseNoTpl& model, int prerequisiteModel,
                                   UINT prerequisiteMessage, std::initializer_list<double> values,
                                   UINT fillMessage, bool applied) {
  const bool gated = applied && !model.IsApplyGateSkipped();
  const std::int32_t kind = gated ? GetWorkflowKind(model.Host()) : 0;
  // A chosen workflow without the calibration says so before any earlier step of it: that step
  // may not exist there either.
  if (gated && kind != 0)
    if (ModelStatus status = KindStatus(model, kind); status.failed) return status;
  if (prerequisiteModel != 0 && !model.IsApplyGateSkipped() && model.IsWorkflowModeOn() &&
      model.IsOtherModelFailing(prerequisiteModel))
    return MakeFailedModelStatus(kCaptionCannotApply, prerequisiteMessage);
  for (double value : values)
    if (std::isnan(value)) return MakeFailedModelStatus(kCaptionCannotApply, fillMessage);
  if (gated && kind == 0)
    if (ModelStatus status = KindStatus(model, kind); status.failed) return status;
  return applied ? OkModelStatus() : MakeFailedModelStatus(0, 0);
}

namespace {

// The volume chain's calibrations: the workflow kinds each takes part in (bit k for kind k) and
// the name its refusal gives it.
struct ChainStep {
  int model;
  unsigned kinds;
  const char16_t* name;
};
constexpr unsigned Kinds(std::initializer_list<int> kinds) {
  unsigned bits = 0;
  for (int k : kinds) bits |= 1u << k;
  return bits;
}
constexpr ChainStep kChainSteps[] = {
    {kModelConductanceCalib, Kinds({1, 5, 6}), u"conductance"},
    {kModelVolumeCalib, Kinds({2, 4}), u"volume"},
    {kModelKnownVolumeCalib, Kinds({3}), u"known-volume"},
    {kModelRhoCalib, Kinds({6}), u"Rho"},
    {kModelCuvetteCalib, Kinds({0, 1, 5}), u"cuvette"},
    {kModelSalineCalib, Kinds({0, 1, 2, 5, 6}), u"saline"},
    {kModelAlphaCalib, Kinds({1, 2, 5, 6}), u"alpha"},
};

const ChainStep* FindChainStep(int modelId) {
  for (const ChainStep& step : kChainSteps)
    if (step.model == modelId) return &step;
  return nullptr;
}

}  // namespace

bool CalibrationActsInKind(int modelId, std::int32_t kind) {
  const ChainStep* step = FindChainStep(modelId);
  if (step == nullptr) return true;
  return kind >= 0 && kind < 32 && (step->kinds & (1u << kind)) != 0;
}

std::u16string CalibrationKindRefusal(int modelId, std::int32_t kind) {
  if (CalibrationActsInKind(modelId, kind)) return {};
  const std::u16string name = FindChainStep(modelId)->name;
  if (kind != 0) return u"The chosen workflow has no " + name + u" calibration.";
  return u"No guided workflow is chosen, and the " + name +
         u" calibration belongs to one: switch workflow mode on and choose a workflow that has "
         u"it first.";
}

}  // namespace Cardyx
