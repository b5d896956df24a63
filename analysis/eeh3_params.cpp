// eeh3_params.cpp — limits text and record range of the engine's parameters.
#include "analysis/eeh3_params.h"

#include <cmath>
#include <limits>

namespace EEH3 {

namespace {

// Parses and writes the analysis limits, and derives from them and recordIndex the current
// record's tick range at each call.
constexpr std::int32_t kMaxTick = 2147483647;

// The bounds are tested before the cast because converting an out-of-range double is undefined:
// 3e9 gives 2147483647, 2.5 gives 3.
std::int32_t RoundClamp(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // half away from zero
  if (r >= 2147483647.0) return kMaxTick;
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

void ParamsBase::ReadLimits(std::istream& in) {
  // Starts default to 0, ends to 2147483647 when they cannot be read.
  double v[4] = {0, 0, kMaxTick, kMaxTick};
  for (double& d : v) {
    double x;
    // A failed extraction can overwrite its target, so x shields the default; "5 200" leaves both
    // ends at 2147483647.
    if (!(in >> x)) break;
    d = x;
  }
  startRecord = RoundClamp(v[0]);
  startTick = RoundClamp(v[1]);
  endRecord = RoundClamp(v[2]);
  endTick = RoundClamp(v[3]);
  if (startRecord < 0) startRecord = 0;
  if (startTick < 0) startTick = 0;
  if (endRecord < 0) endRecord = kMaxTick;
  if (endTick < 0) endTick = kMaxTick;
}

void ParamsBase::WriteLimits(std::ostream& out) const {
  out << static_cast<double>(startRecord) << static_cast<double>(startTick)
      << static_cast<double>(endRecord) << static_cast<double>(endTick);
}

std::int32_t ParamsBase::RangeLow() const { return recordIndex == startRecord ? startTick : 0; }

// With records 2 to 4 and endTick 500, record 3 gives 2147483647, record 4 gives 500 and record 5
// gives 0, an empty range.
std::int32_t ParamsBase::RangeHigh() const {
  if (recordIndex < startRecord || recordIndex > endRecord) return 0;
  if (recordIndex == endRecord) return endTick;
  return kMaxTick;
}

}  // namespace EEH3
