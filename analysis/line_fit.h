// line_fit.h — Cardyx::LineSums, the least-squares line through (x, y) points.
//
// Sums are accumulated in doubles: mx = Σx / n, my = Σy / n, Sxx = Σx² − n·mx², Syy = Σy² − n·my²,
// Sxy = Σxy − n·mx·my; slope = Sxy / Sxx, intercept = my − slope·mx, r² = Sxy² / (Syy·Sxx).
// Points with a NaN or infinite coordinate are left out (they never enter the sums).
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
  double Sxx() const;
  double Syy() const;
  double Sxy() const;
  double SumX() const { return sx_; }
  double SumY() const { return sy_; }
  double SumXX() const { return sxx_; }
  double SumYY() const { return syy_; }
  double SumXY() const { return sxy_; }
  // The line; false (fit all NaN) for fewer than 2 points, |Sxx| or |Syy| not above 2^-52, or a
  // slope, intercept or r² that is not finite.
  bool Fit(LineFit& fit) const;

 private:
  std::int64_t n_ = 0;
  double sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
};

// 2^-52: the smallest spread the line fits accept.
inline constexpr double kDegenerateSpread = 2.220446049250313e-16;

}  // namespace Cardyx
