// edit_numbers.h — numbers as the step pages' edit boxes show and read them, and values between
// base units and prefixed units.
//
// Edit texts use the process's stream locale (foundation/locale_info.h: the user's decimal
// separator, never any digit grouping), never the C library's locale; formulas, macro text and
// settings text keep the classic locale and do not come here. A box shows a value in a prefixed
// unit while the model stores it in base units: stored = typed × prefix factor, shown = stored ÷
// the same factor.
//
// The two NaNs of special_numbers.h keep their meaning: an empty text reads as EmptyNumber and an
// unparsable one as InvalidNumber. Every helper here that scales or divides passes a NaN through
// bit for bit (it tests for NaN first and never relies on the payload surviving arithmetic).
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"

namespace Cardyx {

// The number `text` holds once the locale's white space is trimmed from both ends: EmptyNumber
// for a text that is empty after trimming, InvalidNumber when the whole text is no number (text
// after a number makes it none: "12abc", "12 mmHg" and "1e2x" are InvalidNumber).
double ParseDoubleText(std::u16string_view text);

// The text of `value` for an edit box, by magnitude m: 0 (or m < 1e-32) fixed without decimals;
// m < 0.01 scientific with 3 decimals; m < 10 general with 4 significant digits; m < 10000
// general with 5; m < 100000 fixed without decimals; m < 1e10 scientific with 3; m < 1e100
// scientific with 2; larger values and infinities scientific with 1; NaN scientific with 3.
// Trailing zeros, a bare decimal point, the exponent's "+" and leading zeros are removed
// (FormatNumberText): 12.3456 "12.346", 123456 "1.235e5", 0.001234 "1.234e-3", 100000 "1e5".
Qor::String FormatDoubleForEdit(double value);

// The factor of a host prefix code: 2 → 1e-18, 3 → 1e-15, 4 → 1e-12, 5 → 1e-9, 6 → 1e-6,
// 7 → 1e-3, 9 → 1e3, 10 → 1e6, 11 → 1e9; any other code (0, 1, 8 …) → 1.
double GetUnitPrefixFactor(std::int32_t prefixCode);

// A value of a quotient unit with the prefix factors of its numerator and denominator units.
struct PrefixedValue {
  double value;
  double numeratorFactor;
  double denominatorFactor;
};
// {value, numerator's prefix factor, denominator's prefix factor}.
PrefixedValue MakePrefixedValue(double value, const PrefixedUnit& numerator,
                                const PrefixedUnit& denominator);
// The same quantity expressed with the prefixes of host codes a (numerator) and b
// (denominator): {in.value × in.numeratorFactor ÷ in.denominatorFactor × factor(b) ÷ factor(a),
// factor(a), factor(b)}. With {base value, 1, 1}, the displayed prefix's code and code 8 it gives
// the number to show. A NaN value is passed on unchanged.
PrefixedValue ConvertPrefixedRatio(const PrefixedValue& in, std::int32_t numeratorCode,
                                   std::int32_t denominatorCode);

}  // namespace Cardyx
