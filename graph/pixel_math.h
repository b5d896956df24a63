// pixel_math.h — conversion of real pixel coordinates to int, defined for every input.
#pragma once
#include <climits>
#include <cmath>

namespace MGraph1 {

// Truncates toward zero; NaN gives 0 and values beyond the int range give its ends.
inline int TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace MGraph1
