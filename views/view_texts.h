// view_texts.h — the resource texts the views show, each loaded once per process (thread-safe
// statics) from the module's string table, and the command texts built from a view name.
#pragma once
#include <functional>
#include <string>

#include "foundation/qor_string.h"
#include "platform/base/windef.h"

namespace Cardyx {
namespace ViewTexts {

// String `id` of the module's string table (loaded on every call; callers keep what they reuse).
Qor::String Load(UINT id);
// The text of a number a view draws (equation coefficients, r², a calibration line, a cursor's
// values, the analysed Vp, a table's known volume): every finite value with its significant
// digits, never rounded to a different value. Magnitudes m from 0.01 below 100000 as the edit
// boxes write them (FormatDoubleForEdit: 4 significant digits below 10, 5 below 10000, whole
// numbers below 100000); any other non-zero m in exponent form with 4 significant digits
// (4.728e-36, 1.235e5, -2.898e34), however small or large; 0 (either sign) as "0"; infinities and
// NaN as FormatDoubleForEdit writes them. Trailing zeros, the exponent's "+" and its leading
// zeros are dropped: 1e-300, 1e300.
std::u16string Number(double value);
// Resource 222: "Loop drawing timed out. Reduce size of analysis."
const Qor::String& TimedOut();
// Resource 212 with %1 = the view name: "Copy <view> Regression".
Qor::String CopyRegressionText(const Qor::String& viewName);
// Resource 251: the superscript two of "r²".
const Qor::String& SquaredMark();
// The end of a relation's equation text: ", r² = " and `number`'s text of r², or where r² is not
// finite ", r² not computable": every fitted value the same, the level relations.txt writes with
// "r2=not computable". The views' equations and the command line's pictures all end this way.
std::u16string RSquaredClause(double r2, const std::function<std::u16string(double)>& number);
// The host's Copy and Print command texts of a view: "&Copy <view>", "&Print <view>...".
Qor::String CopyText(const Qor::String& viewName);
Qor::String PrintText(const Qor::String& viewName);

}  // namespace ViewTexts
}  // namespace Cardyx
