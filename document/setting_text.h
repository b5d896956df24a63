// setting_text.h — the one text form of a setting's value, written by `vireonix document` and
// read by it (and by the workflow script's setting checks): numbers in the classic locale with the
// shortest form that reads back exactly, "empty" and "nan" for EmptyNumber and InvalidNumber,
// "true"/"false", a unit as its prefix letter and unit ("mS"), a channel as its 0-based index or
// "none", a position as "record:sample", a text as it is (UTF-8), lists in brackets separated by
// commas ("[1,2]"), a matrix as "RxC[...]" row by row, a bolus list as its boluses
// "[(VP,START,END,[LOOPS]),…]" (each end a record:sample). Every text written reads back to
// the same value.
#pragma once
#include <optional>
#include <string>

#include "document/setting_values.h"

namespace Cardyx {

std::string FormatSettingValue(const SettingValue& value);

// Writes the value the text gives into the bound member; false (nothing written) when the text
// does not read as the member's type: lists and sets in the form written (blanks allowed around
// numbers, a set's elements in any order), a matrix with exactly rows × columns values.
bool ParseSettingValue(const SettingValue& value, const std::string& text);

// Whether `text` reads as a whole number of any size, in any spelling a number has ("12",
// "1e11", "10.0"), blanks and one plus sign around it forgiven as for every number: a whole
// setting reads such a text when the number fits its type.
bool IsWholeNumberText(const std::string& text);

}  // namespace Cardyx
