// pv_relations.h — the pressure–volume relations over the loops' corner points: the two fit
// models, the line, perpendicular, quadratic and exponential fits, and the secant search.
//
// QuadraticFunc: P = c2·V² + c1·V + c0, parameters [c0, c1, c2], start {0, 0, -1}.
// ExponFunc:     P = A·exp(k·V), parameters [k, A], start from the extreme points (below).
// The fits take the end-systolic (ESPVR) or end-diastolic (EDPVR) points of the included loops
// (ComputedLoopPoints); the results model (cardyx_data.h) chooses the points, the units and the
// relation, and caches the intersection.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "analysis/extlib/fit_models.h"
#include "analysis/results_host.h"

namespace Cardyx {

class VChanData;

// A loop's end-systolic (Ves, Pes) or end-diastolic (Ved, Ped) corner as its loop event holds it,
// in the channels' base units.
struct LoopPoint {
  double volume;
  double pressure;
};

// The corners of the computed loops (status 0) of `loops`, in loop order, values as stored (NaN
// included).
std::vector<LoopPoint> ComputedLoopPoints(VChanData& loops, bool endSystolic);

// Least-squares line P = slope·V + intercept through the points, each coordinate rounded to float
// first; points with a value that is not finite are left out. False as LineSums::FitRelation
// fails, with its outputs (NaN) written; pressures without spread give the level line, r² NaN.
bool FitPointLine(std::span<const LoopPoint> points, double& intercept, double& slope,
                  double& rSquared);

// Orthogonal regression line through the points (coordinates rounded to float, points that are
// not finite left out); r is the correlation coefficient (not squared, within [−1, 1]). False
// (outputs NaN) for fewer than 2 points, volumes without spread at the data's scale (LineSums),
// or a result that is not finite; pressures without spread give the level line with r NaN.
bool FitPerpendicularLine(std::span<const LoopPoint> points, double& intercept, double& slope,
                          double& r);

// The finite points as fit coordinates, x the volumes and y the pressures: with conversions,
// (value + offset) x scale of each channel's units conversion (display units); without, as
// stored. x and y are emptied first.
void PointCoordinates(std::span<const LoopPoint> points, const UnitsConversion* volume,
                      const UnitsConversion* pressure, std::vector<double>& x,
                      std::vector<double>& y);

// Both fits run on the points divided by each coordinate's largest magnitude (the same fit, after
// the unit factors, in whatever units the points are given) and scale the coefficients back.
// P = c[0] + c[1]·V + c[2]·V² by Levenberg–Marquardt from {0, 0, -1}, with r² from the fit's
// confidence intervals when asked for. False (coefficients and r² NaN) for fewer than 3 points or
// 3 different volumes, a failed fit or r² (which fails with exactly 3 points), or coefficients
// that are not finite. Pressures without spread (LineSums) give {level, 0, 0} with r² NaN (4
// points when r² is asked for).
bool FitQuadraticRelation(std::span<const double> x, std::span<const double> y,
                          std::vector<double>& coefficients, double* rSquared);

// P = A·exp(k·V) by Levenberg–Marquardt from ExponFunc's start estimate, with r² when asked for
// (left NaN when it cannot be computed). False (a, k and r² NaN) for fewer than 2 points or 2
// different volumes (every volume equal leaves k undetermined), a failed fit, a negative A or
// parameters that are not finite. Pressures without spread (LineSums) give A = their level,
// k = 0 and r² NaN (the solver is not run).
bool FitExponentialRelation(std::span<const double> x, std::span<const double> y, double& a,
                            double& k, double* rSquared);

// FitExponentialRelation that keeps its last outcome with the points it was given: the same
// points (bit for bit) get that outcome again without fitting. The analysis fits the exponential
// EDPVR for the PVA formula, and the relations' text and pictures fit the same points again; on
// loops whose end-diastolic points lie together the solver runs to its evaluation limit each
// time. A successful fit keeps its r² (NaN when it cannot be computed), asked for or not.
class ExponentialRelationFit {
 public:
  bool Fit(std::span<const double> x, std::span<const double> y, double& a, double& k,
           double* rSquared);

 private:
  bool kept_ = false;
  std::vector<double> x_, y_;
  bool fitted_ = false;
  double a_ = 0, k_ = 0, rSquared_ = 0;
};

class QuadraticFunc final : public ExtLib::FunctionBase {
 public:
  int GetParamCount() const override { return 3; }
  bool ScalesWithValues(int) const override { return true; }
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
  bool ScalesWithValues(int k) const override { return k == 1; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
};

// Secant search for a root of f from x0 = 0 and x1 = start: at most 100 steps
// step = (x1 − x0) / (f(x1) − f(x0)) · f(x1); the root is x1 once |step| < 1e-12 · |start| (the
// step is not applied; 1e-12 when start is 0): a test relative to the start, so that the root is
// as exact in any unit of x. False (root = the last x1) after 100 steps or when x1 stops being
// finite.
bool SecantSearch(const std::function<double(double)>& f, double start, double& root);

// The volume where the line slope·V + intercept meets A·exp(k·V), by SecantSearch from start.
bool SolveLineExponentialIntersection(double slope, double intercept, double a, double k,
                                      double start, double& volume);

}  // namespace Cardyx
