// axis_width.h — the interval an axis can show: finite, no wider than the largest double, and
// wide enough that the doubles at its values tell its pixels apart.
#pragma once
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace MGraph1 {

struct AxisInterval {
  double minimum;
  double maximum;
};

// The spacing of the doubles about |value| (at least the smallest normal double, so that the
// pixel scale over a width of a few of them stays finite).
inline double DoubleSpacingAt(double value) {
  const double v = std::fabs(value);
  if (!(v >= DBL_MIN)) return DBL_MIN;
  return std::max(std::ldexp(DBL_EPSILON, std::ilogb(v)), DBL_MIN);
}

// The smallest width an axis of `pixels` pixels shows about `a` and `b`: one spacing of the
// doubles there per pixel.
inline double SmallestAxisWidth(double a, double b, int pixels) {
  return std::max(pixels, 1) * DoubleSpacingAt(std::max(std::fabs(a), std::fabs(b)));
}

// [a, b] made showable on an axis of `pixels` pixels: ends beyond the largest double are brought
// to it; an interval wider than the largest double is narrowed to that width about its middle;
// one narrower than SmallestAxisWidth is widened to it about its middle (moved inwards at the
// ends of the doubles). Either end NaN: returned as given. The orientation (a above b) is kept;
// a showable interval comes back unchanged, and so does the result when given again.
inline AxisInterval ShowableAxisInterval(double a, double b, int pixels) {
  if (std::isnan(a) || std::isnan(b)) return {a, b};
  const bool reversed = b < a;
  double lo = std::clamp(std::min(a, b), -DBL_MAX, DBL_MAX);
  double hi = std::clamp(std::max(a, b), -DBL_MAX, DBL_MAX);
  if (!(hi - lo <= DBL_MAX)) {
    // Both ends lie on either side of 0 here, so the middle is within half the largest double.
    const double middle = lo / 2 + hi / 2;
    lo = middle - DBL_MAX / 2;
    hi = middle + DBL_MAX / 2;
    for (int i = 0; i < 4 && !(hi - lo <= DBL_MAX); ++i) {
      lo = std::nextafter(lo, 0.0);
      hi = std::nextafter(hi, 0.0);
    }
  }
  // Widening may carry an end into the next power of two, where the doubles are twice as far
  // apart: the width is checked again against the spacing at its new ends.
  for (int i = 0; i < 8; ++i) {
    const double smallest = SmallestAxisWidth(lo, hi, pixels);
    if (hi - lo >= smallest) break;
    const double middle = lo / 2 + hi / 2;
    lo = middle - smallest / 2;
    hi = middle + smallest / 2;
    if (hi > DBL_MAX - smallest) {
      hi = DBL_MAX;
      lo = hi - smallest;
    } else if (lo < -DBL_MAX + smallest) {
      lo = -DBL_MAX;
      hi = lo + smallest;
    }
    while (hi - lo < smallest && hi < DBL_MAX) hi = std::nextafter(hi, DBL_MAX);
    while (hi - lo < smallest && lo > -DBL_MAX) lo = std::nextafter(lo, -DBL_MAX);
  }
  return reversed ? AxisInterval{hi, lo} : AxisInterval{lo, hi};
}

}  // namespace MGraph1
