// calibration_checks.h — what the calibration models' checks share: the string-table ids of
// their texts, the two-point value check and the three-column apply check.
#pragma once
#include <initializer_list>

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
// 1. with workflow mode on, `prerequisiteModel` (0 for none) reports a failed status:
//    "Can't Apply Calibration" with `prerequisiteMessage` (skipped while the model asks only
//    whether its values are complete, ModelBaseNoTpl::GetApplyValuesStatus);
// 2. any of `values` is a NaN (empty or not a number): "Can't Apply Calibration" with
//    `fillMessage`;
// 3. OK when `applied`, else failed without texts.
ModelStatus CalibrationApplyStatus(ModelBaseNoTpl& model, int prerequisiteModel,
                                   UINT prerequisiteMessage, std::initializer_list<double> values,
                                   UINT fillMessage, bool applied);

}  // namespace Cardyx
