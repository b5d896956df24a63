// range_text.cpp — the analysis-range reader.
#include "hostclient/range_text.h"

#include <cmath>

namespace {

std::int32_t ToInt(double v) {
  // The negated test also catches NaN, which becomes 2147483647. Limiting before the cast keeps it
  // in range: 3e9 gives 2147483647, -2.5 gives -3.
  if (!(v <= 2147483647.0)) return v > 0 || std::isnan(v) ? 2147483647 : -2147483647 - 1;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(std::round(v));  // half away from zero
}

}  // namespace

void ReadRectText(std::basic_istream<char16_t>& in, RangeTextRecord& range) {
  double values[4] = {0.0, 0.0, 2147483647.0, 2147483647.0};
  for (double& v : values) {
    // A failed extraction can overwrite its target with 0, so a separate variable protects the
    // default. "3 100" sets only the start.
    double read = 0;
    if (!(in >> read)) break;
    v = read;
  }
  range.startSecond = ToInt(values[0]);
  range.startFirst = ToInt(values[1]);
  range.endSecond = ToInt(values[2]);
  range.endFirst = ToInt(values[3]);
  if (range.startFirst < 0) range.startFirst = 0;
  if (range.startSecond < 0) range.startSecond = 0;
  if (range.endFirst < 0) range.endFirst = 2147483647;
  if (range.endSecond < 0) range.endSecond = 2147483647;
}
