// calibration_checks.h — what the calibration models' checks share: the string-table ids of
// their texts, the two-point value check and the apply check.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "document/model_base.h"

namespace Cardyx {

// String-table ids shared by the calibration checks.
inline constexpr UINT kStringFirst = 404;
inline constexpr UINT kStringSecond = 405;
inline constexpr UINT kCaptionNotANumber = 22905;      // "Not A Number"
inline constexpr UINT kCaptionTextNotANumber = 22906;  // "The text entered is not a number."
inline constexpr UINT kCaptionOutOfRange = 22907;
inline constexpr UINT kCaptionInvalidValue = 22949;    // "Invalid Calibration Value"
inline constexpr UINT kCaptionCannotApply = 410;       // "Can't Apply Calibration"

// The texts of a two-point calibration's value check.
struct TwoPointTexts {
  UINT notANumberCaption;
  UINT baseNotANumber;       // "%1" = "first" or "second"
  UINT convertedNotANumber;  // "%1" = "first" or "second"
  UINT baseEqual;
  UINT convertedEqual;
};

// The two points of a two-point calibration: base (raw) and converted value of each.
struct TwoPoints {
  double base1, base2, converted1, converted2;
};

// The first failure of: base 1, base 2, converted 1, converted 2 is InvalidNumber (the failure
// names "first" or "second"); the base values of `line` are equal by NearlyEqual; its converted
// values are. `line` is the two points the calibration's line runs through, `points` itself
// unless the fields hold something else (a volume and a stroke volume). EmptyNumber passes (the
// apply check catches it); so does any NaN in the equality tests.
ModelStatus CheckTwoPoints(const TwoPoints& points, const TwoPointTexts& texts,
                           const TwoPoints* line = nullptr);

// The apply check of a calibration, columns tried left to right:
// 0. applied in a chosen workflow (kind 1 to 6) that has no such calibration
//    (CalibrationKindRefusal): "Can't Apply Calibration" with why;
// 1. with workflow mode on, `prerequisiteModel` (0 for none) reports a failed status:
//    "Can't Apply Calibration" with `prerequisiteMessage`;
// 2. any of `values` is a NaN (empty or not a number): "Can't Apply Calibration" with
//    `fillMessage`;
// 3. applied with no workflow chosen while the calibration belongs to one: as column 0;
// 4. OK when `applied`, else failed without texts.
// Columns 0, 1 and 3 are skipped while the model asks only whether its values are complete
// (ModelBaseNoTpl::GetApplyValuesStatus).
ModelStatus CalibrationApplyStatus(ModelBaseNoTpl& model, int prerequisiteModel,
                                   UINT prerequisiteMessage, std::initializer_list<double> values,
                                   UINT fillMessage, bool applied);

// Whether the calibration of model `modelId` takes part in the calibrated values in workflow kind
// `kind` (0: workflow mode off, or on with no workflow chosen). Each step of the volume chain
// belongs to some kinds only (the volume calibrator's stage gates ask this); the pressure, phase
// and magnitude calibrations act on their channels in every kind.
bool CalibrationActsInKind(int modelId, std::int32_t kind);

// Why the applied calibration of model `modelId` does nothing in workflow kind `kind`: "The chosen
// workflow has no conductance calibration." (or, with no workflow chosen, that it belongs to a
// guided workflow); an empty text when it acts.
std::u16string CalibrationKindRefusal(int modelId, std::int32_t kind);

}  // namespace Cardyx
