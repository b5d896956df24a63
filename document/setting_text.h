// setting_text.h — the one text form of a setting's value, written by `vireonix document` and
// read by it (and by the workflow script's setting checks): numbers in the classic locale with the
// shortest form that reads back exactly, "empty" and "nan" for EmptyNumber and InvalidNumber,
// "true"/"false", a unit as its prefix letter and unit ("mS"), a channel as its 0-based index or
// "none", a position as "record:sample", a text as it is (UTF-8), lists in brackets separated by
// commas ("[1,2]"), a matrix as "RxC[...]" row by row, a bolus list as its count ("2 boluses").
#pragma once
#include <optional>
#include <string>

#include "document/setting_values.h"

namespace Cardyx {

std::string FormatSettingValue(const SettingValue& value);

// Writes the value the text gives into the bound member; false (nothing written) when the text
// does not read as the member's type. Lists, sets, matrices and bolus lists are not set from text.
bool ParseSettingValue(const SettingValue& value, const std::string& text);

}  // namespace Cardyx
