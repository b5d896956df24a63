// nearly_equal.cpp — relative comparison of doubles.
#include "hostclient/nearly_equal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

bool NearlyEqual(double a, double b) {
  // Settles equal infinities and two zeros, whose difference or quotient below would be NaN.
  if (a == b) return true;
  const double fa = std::fabs(a), fb = std::fabs(b);
  if (fa < 1e-32 && fb < 1e-32) return true;
  // 1 and 1 + 1e-14 pass; 0 and 1e-20 divide by zero, give infinity and fail.
  return std::fabs(a - b) / std::min(fa, fb) < 1e-13;  // NaN makes every comparison false
}

namespace {
bool SameNanPattern(double a, double b) {
  // Testing a alone is enough, since equal bits make b the same NaN.
  return std::isnan(a) && std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
}  // namespace

bool SameSettingDouble(double a, double b) { return NearlyEqual(a, b) || SameNanPattern(a, b); }

bool SameExactDouble(double a, double b) { return a == b || SameNanPattern(a, b); }
