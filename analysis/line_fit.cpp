// line_fit.cpp — centred sums and the closed-form least-squares line.
#include "analysis/line_fit.h"

#include <algorithm>

namespace Cardyx {

bool LineSums::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  ++n_;
  const double n = static_cast<double>(n_);
  const double dx = x - mx_, dy = y - my_;
  mx_ += dx / n;
  my_ += dy / n;
  // The deviations from the old mean times those from the new one: each term is (n−1)/n times the
  // square of the old deviation, never negative.
  sxx_ += dx * (x - mx_);
  syy_ += dy * (y - my_);
  sxy_ += dx * (y - my_);
  scaleX_ = std::max(scaleX_, std::abs(x));
  scaleY_ = std::max(scaleY_, std::abs(y));
  return true;
}

bool LineSums::Spread(double centred, double scale) const {
  const double unit = kDegenerateSpread * scale;
  return n_ >= 2 && centred > static_cast<double>(n_) * unit * unit;
}

double LineSums::Correlation() const {
  if (!SpreadX() || !SpreadY()) return NAN;
  return std::clamp(sxy_ / std::sqrt(sxx_ * syy_), -1.0, 1.0);
}

bool LineSums::Fit(LineFit& fit) const {
  fit = LineFit{};
  if (n_ < 2 || !SpreadX() || !SpreadY()) return false;
  const double slope = sxy_ / sxx_;
  const double intercept = my_ - slope * mx_;
  const double r2 = std::min(1.0, sxy_ / sxx_ * (sxy_ / syy_));
  if (!std::isfinite(slope) || !std::isfinite(intercept) || !std::isfinite(r2)) return false;
  fit = LineFit{intercept, slope, r2};
  return true;
}

bool LineSums::FitRelation(LineFit& fit) const {
  if (n_ >= 2 && SpreadX() && !SpreadY()) {
    fit = LineFit{};
    if (!std::isfinite(my_)) return false;
    // + 0.0 turns a mean of -0 into 0.
    fit = LineFit{my_ + 0.0, 0.0, NAN};
    return true;
  }
  return Fit(fit);
}

}  // namespace Cardyx
