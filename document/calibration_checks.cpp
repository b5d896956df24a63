// calibration_checks.cpp — the shared value and apply checks of the calibration models.
#include "document/calibration_checks.h"

#include <cmath>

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

ModelStatus CalibrationApplyStatus(ModelBaseNoTpl& model, int prerequisiteModel,
                                   UINT prerequisiteMessage, std::initializer_list<double> values,
                                   UINT fillMessage, bool applied) {
  if (prerequisiteModel != 0 && !model.IsApplyGateSkipped() && model.IsWorkflowModeOn() &&
      model.IsOtherModelFailing(prerequisiteModel))
    return MakeFailedModelStatus(kCaptionCannotApply, prerequisiteMessage);
  for (double value : values)
    if (std::isnan(value)) return MakeFailedModelStatus(kCaptionCannotApply, fillMessage);
  return applied ? OkModelStatus() : MakeFailedModelStatus(0, 0);
}

}  // namespace Cardyx
