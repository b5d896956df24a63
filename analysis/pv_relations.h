// pv_relations.h — the two fit models of the pressure–volume relations and the secant search.
//
// QuadraticFunc: P = c2·V² + c1·V + c0, parameters [c0, c1, c2], start {0, 0, -1}.
// ExponFunc:     P = A·exp(k·V), parameters [k, A], start from the extreme points (below).
// The relations themselves are members of CardyxData (cardyx_data.h).
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "analysis/extlib/fit_models.h"

namespace Cardyx {

class QuadraticFunc final : public ExtLib::FunctionBase {
 public:
  int GetParamCount() const override { return 3; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
};

// Start estimate: among the points with x >= 0 and y >= 0, the first of smallest x (x1, y1) and
// the first of largest x (x2, y2); k = (ln y1 − ln y2) / (x1 − x2), A = exp(−k·x1)·y1; {1, 1}
// when there is no such point or both are the same point (NearlyEqual).
class ExponFunc final : public ExtLib::FunctionBase {
 public:
  int GetParamCount() const override { return 2; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
};

// Secant search for a root of f from x0 = 0 and x1 = start: at most 100 steps
// step = (x1 − x0) / (f(x1) − f(x0)) · f(x1); the root is x1 once |step| < 5e-11 (the step is
// not applied). False (root = the last x1) after 100 steps or when x1 stops being finite.
bool SecantSearch(const std::function<double(double)>& f, double start, double& root);

// The volume where the line slope·V + intercept meets A·exp(k·V), by SecantSearch from start.
bool SolveLineExponentialIntersection(double slope, double intercept, double a, double k,
                                      double start, double& volume);

}  // namespace Cardyx
