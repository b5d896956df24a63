// line_fit.h — Cardyx::LineSums, the least-squares line through (x, y) points.
//
// The means and the centred sums Sxx = Σ(x − mx)², Syy = Σ(y − my)², Sxy = Σ(x − mx)(y − my) are
// updated point by point (Welford's method), so they keep their digits however far the data lie
// from zero: identical points give exactly 0, and no sum is ever the small difference of two large
// ones. slope = Sxy / Sxx, intercept = my − slope·mx, r² = Sxy² / (Syy·Sxx), which lies in [0, 1].
// Points with a NaN or infinite coordinate are left out (they never enter the sums).
//
// Degenerate data are judged against their own scale: a coordinate's spread is too small for a
// line when its root-mean-square deviation from the mean is no larger than one unit of rounding
// (2^-52) of its largest magnitude, so a fit gives the same answer in every unit.
//
// A relation's line (FitRelation) differs only where the fitted quantity y has no spread while x
// has: every y is then the same value, the least-squares line is that level (slope 0, intercept
// the mean of y) and r² = 1 − SSE/SST is 0/0, left NaN ("not computable").
#pragma once
#include <cmath>
#include <cstdint>

namespace Cardyx {

struct LineFit {
  double intercept = NAN;
  double slope = NAN;
  double rSquared = NAN;
};

class LineSums {
 public:
  // Adds a point; false (and nothing added) when either value is not finite.
  bool Add(double x, double y);
  std::int64_t Count() const { return n_; }
  double MeanX() const { return mx_; }
  double MeanY() const { return my_; }
  double Sxx() const { return sxx_; }
  double Syy() const { return syy_; }
  double Sxy() const { return sxy_; }
  // Whether x, and y, spread beyond rounding at the data's scale (see the file comment).
  bool SpreadX() const { return Spread(sxx_, scaleX_); }
  bool SpreadY() const { return Spread(syy_, scaleY_); }
  // Sxy / sqrt(Sxx·Syy), held within [−1, 1]; NaN unless both coordinates spread.
  double Correlation() const;
  // The line; false (fit all NaN) for fewer than 2 points, x or y without spread, or a slope,
  // intercept or r² that is not finite.
  bool Fit(LineFit& fit) const;
  // Fit, but y without spread (x spreading) gives the level line: slope 0, intercept the mean of
  // y (a zero written +0), r² NaN; true then unless the mean is not finite.
  bool FitRelation(LineFit& fit) const;

 private:
  bool Spread(double centred, double scale) const;
  std::int64_t n_ = 0;
  double mx_ = 0, my_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
  double scaleX_ = 0, scaleY_ = 0;  // largest magnitudes
};

// 2^-52: the unit of rounding against which a spread is judged.
inline constexpr double kDegenerateSpread = 2.220446049250313e-16;

}  // namespace Cardyx
