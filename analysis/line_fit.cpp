// line_fit.cpp — sums and the closed-form least-squares line.
#include "analysis/line_fit.h"

namespace Cardyx {

bool LineSums::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  ++n_;
  sx_ += x;
  sy_ += y;
  sxx_ += x * x;
  syy_ += y * y;
  sxy_ += x * y;
  return true;
}

double LineSums::Sxx() const {
  const double m = sx_ / static_cast<double>(n_);
  return sxx_ - static_cast<double>(n_) * m * m;
}

double LineSums::Syy() const {
  const double m = sy_ / static_cast<double>(n_);
  return syy_ - static_cast<double>(n_) * m * m;
}

double LineSums::Sxy() const {
  const double n = static_cast<double>(n_);
  return sxy_ - n * (sx_ / n) * (sy_ / n);
}

bool LineSums::Fit(LineFit& fit) const {
  fit = LineFit{};
  if (n_ < 2) return false;
  const double sxx = Sxx(), syy = Syy(), sxy = Sxy();
  if (!(std::abs(sxx) > kDegenerateSpread) || !(std::abs(syy) > kDegenerateSpread)) return false;
  const double slope = sxy / sxx;
  const double intercept = sy_ / static_cast<double>(n_) - slope * (sx_ / static_cast<double>(n_));
  const double r2 = sxy * sxy / (syy * sxx);
  if (!std::isfinite(slope) || !std::isfinite(intercept) || !std::isfinite(r2)) return false;
  fit = LineFit{intercept, slope, r2};
  return true;
}

}  // namespace Cardyx
