// pv_relations.cpp — the relations over loop points, and the results model's ESPVR, EDPVR, their
// intersection, the saline line and PVA against ESP.
#include "analysis/pv_relations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/extlib/curve_fit.h"
#include "analysis/extlib/fit_statistics.h"
#include "analysis/line_fit.h"
#include "analysis/vchan_data.h"
#include "hostclient/nearly_equal.h"

namespace Cardyx {

// Fits the pressure-volume relations to the computed loops and finds where the end-systolic and
// end-diastolic ones meet. Points come from ComputedLoopPoints; straight lines are solved from
// LineSums, while the parabola and the exponential go through LMFit on scaled points, with
// QuadraticFunc and ExponFunc as models. The CardyxData methods at the end choose points and units
// and pass them to these functions. IntersectEspvrEdpvr keeps its result in the model, and
// FitPvaVsEsp refuses to run until that intersection is valid, so the order of the two calls
// matters.
void QuadraticFunc::InitialEstimate(std::span<const double>, std::span<const double>,
                                    std::vector<double>& params) const {
  params = {0.0, 0.0, -1.0};
}

// Parameters run from the constant up to the square term: {1, 2, 3} at x = 2 gives 1 + 4 + 12 =
// 17.
double QuadraticFunc::Value(double x, std::span<const double> p) const {
  return p[2] * x * x + p[1] * x + p[0];
}

// The order must match that of the parameters. The model is linear in them, so the derivatives
// depend on x alone.
void QuadraticFunc::Partials(double x, std::span<const double>, std::vector<double>& g) const {
  g = {1.0, x, x * x};
}

// Draws the exponential through the points of lowest and highest volume, using the logarithms of
// their pressures. For (10, 5) and (30, 20), k = ln(4) / 20 = 0.0693 and A = 5 * exp(-0.693) =
// 2.5, returned in the order k, A.
void ExponFunc::InitialEstimate(std::span<const double> x, std::span<const double> y,
                                std::vector<double>& params) const {
  std::ptrdiff_t lo = -1, hi = -1;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    // Written as negated comparisons so that NaN is skipped along with negative values.
    if (!(x[i] >= 0) || !(y[i] >= 0)) continue;
    if (lo < 0 || x[i] < x[static_cast<std::size_t>(lo)]) lo = static_cast<std::ptrdiff_t>(i);
    if (hi < 0 || x[i] > x[static_cast<std::size_t>(hi)]) hi = static_cast<std::ptrdiff_t>(i);
  }
  if (lo < 0) {
    params = {1.0, 1.0};
    return;
  }
  const double x1 = x[static_cast<std::size_t>(lo)], y1 = y[static_cast<std::size_t>(lo)];
  const double x2 = x[static_cast<std::size_t>(hi)], y2 = y[static_cast<std::size_t>(hi)];
  // One usable point, or two equal ones, would make the slope below 0 / 0.
  if (NearlyEqual(x1, x2) && NearlyEqual(y1, y2)) {
    params = {1.0, 1.0};
    return;
  }
  const double k = (std::log(y1) - std::log(y2)) / (x1 - x2);
  params = {k, std::exp(-k * x1) * y1};
}

double ExponFunc::Value(double x, std::span<const double> p) const {
  return p[1] * std::exp(p[0] * x);
}

// The derivative by k comes first, then the one by A, matching the parameter order that Value
// reads.
void ExponFunc::Partials(double x, std::span<const double> p, std::vector<double>& g) const {
  const double e = std::exp(p[0] * x);
  g = {x * p[1] * e, e};
}

// Secant method from the two points 0 and `start`. For f(v) = 2v - 10 with start 8, f(0) = -10 and
// f(8) = 6, so the first step is 8 / 16 * 6 = 3 and lands on 5; the next step is 0 and the search
// ends. It gives up after 100 rounds.
bool SecantSearch(const std::function<double(double)>& f, double start, double& root) {
  double x0 = 0.0, x1 = start;
  // Relative to the size of the start, so the accuracy does not depend on the volume's unit; a
  // start of 0 uses the plain 1e-12.
  const double tolerance = 1e-12 * (start != 0.0 ? std::abs(start) : 1.0);
  for (int i = 0; i < 100; ++i) {
    const double step = (x1 - x0) / (f(x1) - f(x0)) * f(x1);
    if (std::abs(step) < tolerance) {
      root = x1;
      return std::isfinite(x1);
    }
    x0 = x1;
    x1 -= step;
    // Two equal function values divide by zero in the step, and the resulting infinity or NaN ends
    // the search here.
    if (!std::isfinite(x1)) break;
  }
  // The last estimate is written even on failure, so the return value decides whether it is a
  // root.
  root = x1;
  return false;
}

// The crossing is the zero of line minus exponential. `start` must not be 0, as the two starting
// points of the search would then coincide.
bool SolveLineExponentialIntersection(double slope, double intercept, double a, double k,
                                      double start, double& volume) {
  return SecantSearch([&](double v) { return slope * v + intercept - a * std::exp(k * v); }, start,
                      volume);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Copies the fit whether or not it succeeded; callers have to go by the result, not by the
// numbers.
bool WriteLine(bool ok, const LineFit& fit, double& intercept, double& slope, double& r2) {
  intercept = fit.intercept;
  slope = fit.slope;
  r2 = fit.rSquared;
  return ok;
}
}  // namespace

// Takes all computed loops, in raw channel units and in loop order, without the plots' online
// window or display limit.
std::vector<LoopPoint> ComputedLoopPoints(VChanData& loops, bool endSystolic) {
  std::vector<LoopPoint> points;
  const std::int32_t n = loops.LoopCount();
  for (std::int32_t i = 0; i < n; ++i) {
    CardyxEvent loop;
    if (!loops.GetLoop(i, loop) || loop.status != kLoopStatusComputed) continue;
    points.push_back(endSystolic ? LoopPoint{loop.ves, loop.pes} : LoopPoint{loop.ved, loop.ped});
  }
  return points;
}

// The coordinates are narrowed to float before summing, the same precision the plotted points
// have.
bool FitPointLine(std::span<const LoopPoint> points, double& intercept, double& slope,
                  double& rSquared) {
  LineSums sums;
  for (const LoopPoint& point : points)
    sums.Add(static_cast<float>(point.volume), static_cast<float>(point.pressure));
  LineFit fit;
  const bool ok = sums.FitRelation(fit);
  return WriteLine(ok, fit, intercept, slope, rSquared);
}

// Minimises the distance at right angles to the line instead of the vertical one, so errors in
// volume and pressure count alike. The outputs stay NaN until a line has been accepted.
bool FitPerpendicularLine(std::span<const LoopPoint> points, double& intercept, double& slope,
                          double& r) {
  intercept = slope = r = NAN;
  LineSums sums;
  for (const LoopPoint& point : points)
    sums.Add(static_cast<float>(point.volume), static_cast<float>(point.pressure));
  // With a single volume the line would be vertical and have no finite slope.
  if (!sums.SpreadX()) return false;
  if (!sums.SpreadY()) {
    // Every pressure the same: the level line, whose correlation is undefined.
    LineFit level;
    if (!sums.FitRelation(level)) return false;
    intercept = level.intercept;
    slope = level.slope;
    return true;
  }
  const double b = sums.Sxx() - sums.Syy();
  const double c = 2.0 * sums.Sxy();
  const double d = std::sqrt(b * b + c * c);
  // With Sxx = 4, Syy = 1 and Sxy = 2, b = 3, c = 4 and d = 5, so the slope is 2 / 4 = 0.5. Of the
  // two roots, the wanted one has the sign of c, the sign of the correlation.
  double m = (d - b) / c;
  if (!(m * c > 0)) m = (-b - d) / c;
  const double icpt = sums.MeanY() - m * sums.MeanX();
  const double corr = sums.Correlation();
  // Also catches Sxy = 0 with spread in both coordinates: c is then 0 and neither root is finite.
  if (!std::isfinite(m) || !std::isfinite(icpt) || !std::isfinite(corr)) return false;
  intercept = icpt;
  slope = m;
  r = corr;
  return true;
}

void PointCoordinates(std::span<const LoopPoint> points, const UnitsConversion* vc,
                      const UnitsConversion* pc, std::vector<double>& x, std::vector<double>& y) {
  x.clear();
  y.clear();
  for (const LoopPoint& point : points) {
    const double v = point.volume;
    const double p = point.pressure;
    // A point is dropped as a pair, so x and y stay aligned. The offset is added before scaling:
    // 10 with offset -2 and scale 0.5 becomes 4.
    if (!std::isfinite(v) || !std::isfinite(p)) continue;
    x.push_back(!vc ? v : (v + vc->offset) * vc->scale);
    y.push_back(!pc ? p : (p + pc->offset) * pc->scale);
  }
}

namespace {
// The largest finite magnitude among the values; 1 when there is none.
double Magnitude(std::span<const double> values) {
  double m = 0;
  for (const double v : values)
    if (std::isfinite(v)) m = std::max(m, std::abs(v));
  // Values that are all zero also give 1, since the result is used as a divisor.
  return m > 0 ? m : 1;
}

// Whether the finite values hold at least `n` different numbers: a relation of n parameters is
// determined only then (with every volume equal, any k of P = A·exp(k·V) fits as well as any
// other, and the solver's answer would be its start).
bool HasDistinctValues(std::span<const double> values, std::size_t n) {
  std::vector<double> seen;
  for (const double v : values) {
    // Compares exactly, so values that differ in the last bit count as different. The list holds
    // fewer than n values while searching, which keeps the scan short.
    if (!std::isfinite(v) || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    if (seen.size() >= n) return true;
  }
  return false;
}

// Whether y has no spread while x has (LineSums): every fitted value is then the same, and the
// relation is that level (`level`, the mean of y, a zero written +0) whatever its form.
bool Level(std::span<const double> x, std::span<const double> y, double& level) {
  LineSums sums;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) sums.Add(x[i], y[i]);
  LineFit fit;
  if (!sums.SpreadX() || sums.SpreadY() || !sums.FitRelation(fit)) return false;
  level = fit.intercept;
  return true;
}

std::vector<double> Divided(std::span<const double> values, double scale) {
  std::vector<double> out(values.begin(), values.end());
  for (double& v : out) v /= scale;
  return out;
}
}  // namespace

// The nonlinear fits below run on the points divided by the largest magnitude of each
// coordinate, so that the solver's start, steps and stopping tests see numbers of order one
// whatever the channels' units are; the coefficients are scaled back afterwards (r² does not
// change with the scales).
bool FitQuadraticRelation(std::span<const double> x, std::span<const double> y,
                          std::vector<double>& coefficients, double* rSquared) {
  // Set first, so that each failing return below leaves NaN in the outputs.
  coefficients.assign(3, NAN);
  if (rSquared) *rSquared = NAN;
  // Three different volumes are needed for three coefficients; repeated volumes do not help,
  // however many points there are.
  if (x.size() < 3 || !HasDistinctValues(x, 3)) return false;
  if (double level; Level(x, y, level)) {
    // The flat parabola; its r², like the others', needs a point more than the coefficients.
    if (rSquared && x.size() < 4) return false;
    coefficients = {level, 0.0, 0.0};
    return true;
  }
  const double xs = Magnitude(x), ys = Magnitude(y);
  const std::vector<double> sx = Divided(x, xs), sy = Divided(y, ys);
  const QuadraticFunc model;
  std::vector<double> params;
  const double start[3] = {0.0, 0.0, -1.0};
  // The start is the parabola y = -x², which opens downward.
  bool ok = ExtLib::LMFit(sx, sy, params, model, start);
  if (ok && rSquared) {
    std::vector<double> se, lo, hi;
    double sse, r2, s;
    int dof;
    // Asking for r² makes the fit stricter: three points succeed without it, but leave no degree
    // of freedom for the intervals and fail with it.
    ok = ExtLib::FitConfidenceIntervals(sx, sy, params, se, lo, hi, sse, r2, s, dof, model) &&
         std::isfinite(r2);
    if (ok) *rSquared = r2;
  }
  // Undoes the scaling: with xs = 100 and ys = 50, a scaled square term of -1 becomes -50 / 10000
  // = -0.005, and a scaled linear term of 2 becomes 1.
  if (ok) params = {params[0] * ys, params[1] * ys / xs, params[2] * ys / (xs * xs)};
  ok = ok && std::isfinite(params[0]) && std::isfinite(params[1]) && std::isfinite(params[2]);
  if (ok) coefficients = {params[0], params[1], params[2]};
  return ok;
}

bool FitExponentialRelation(std::span<const double> x, std::span<const double> y, double& a,
                            double& k, double* rSquared) {
  a = k = NAN;
  if (rSquared) *rSquared = NAN;
  if (x.size() < 2 || !HasDistinctValues(x, 2)) return false;
  if (double level; Level(x, y, level)) {
    // The flat curve A·exp(0·V); a negative level is refused as a negative A is.
    if (!(level >= 0)) return false;
    a = level;
    k = 0.0;
    return true;
  }
  const double xs = Magnitude(x), ys = Magnitude(y);
  const std::vector<double> sx = Divided(x, xs), sy = Divided(y, ys);
  const ExponFunc model;
  std::vector<double> start;
  model.InitialEstimate(sx, sy, start);
  std::vector<double> params;
  // params holds k first and A second. A negative A is refused, and the scaled-back values are
  // tested for overflow before anything is written.
  bool ok = ExtLib::LMFit(sx, sy, params, model, start) && params[1] >= 0 &&
            std::isfinite(params[0] / xs) && std::isfinite(params[1] * ys);
  if (!ok) return false;
  if (rSquared) {
    std::vector<double> se, lo, hi;
    double sse, r2, s;
    int dof;
    // With no degree of freedom left (two points: the curve passes through both) the intervals
    // do not exist, but r² = 1 − SSE/SST does, as for any fit of as many points as parameters.
    const bool intervals =
        ExtLib::FitConfidenceIntervals(sx, sy, params, se, lo, hi, sse, r2, s, dof, model);
    // Unlike in the quadratic fit, an r² that cannot be had stays NaN and does not fail the fit.
    if ((intervals || dof == 0) && std::isfinite(r2)) *rSquared = r2;
  }
  // k is per unit of volume and A is a pressure, hence the different scales: a scaled k of 3 with
  // xs = 150 becomes 0.02.
  k = params[0] / xs;
  a = params[1] * ys;
  return true;
}

// Remembers the last fit and repeats it only when the points change. There is room for one set, so
// callers alternating between raw and display units refit each time.
bool ExponentialRelationFit::Fit(std::span<const double> x, std::span<const double> y, double& a,
                                 double& k, double* rSquared) {
  const auto same = [](const std::vector<double>& kept, std::span<const double> given) {
    return kept.size() == given.size() &&
           (given.empty() ||
            std::memcmp(kept.data(), given.data(), given.size() * sizeof(double)) == 0);
  };
  if (!(kept_ && same(x_, x) && same(y_, y))) {
    // Cleared before the copies are overwritten, so an exception partway cannot leave new points
    // paired with the old result.
    kept_ = false;
    x_.assign(x.begin(), x.end());
    y_.assign(y.begin(), y.end());
    // r² is requested even if this caller does not want it, so that a later call with the same
    // points can have it. A failed fit is remembered as well.
    fitted_ = FitExponentialRelation(x, y, a_, k_, &rSquared_);
    kept_ = true;
  }
  a = fitted_ ? a_ : NAN;
  k = fitted_ ? k_ : NAN;
  if (rSquared) *rSquared = fitted_ ? rSquared_ : NAN;
  return fitted_;
}

// ---- the relations of the results model ---------------------------------------------------------

bool CardyxData::FitEspvrLinear(double& intercept, double& slope, double& rSquared) {
  return FitPointLine(ComputedLoopPoints(first_, true), intercept, slope, rSquared);
}

bool CardyxData::FitEdpvrLinear(double& intercept, double& slope, double& rSquared) {
  return FitPointLine(ComputedLoopPoints(first_, false), intercept, slope, rSquared);
}

bool CardyxData::FitEspvrPerpendicular(double& intercept, double& slope, double& r) {
  return FitPerpendicularLine(ComputedLoopPoints(first_, true), intercept, slope, r);
}

// Raw units pass null conversions, which leaves the numbers untouched; otherwise each axis uses
// the conversion of the channel chosen in the setup.
void CardyxData::CollectPoints(bool endSystolic, bool rawUnits, std::vector<double>& x,
                               std::vector<double>& y) {
  const UnitsConversion vc =
      rawUnits ? UnitsConversion{} : Conversion(Setting(kModelSetup, kSettingVolumeChannel));
  const UnitsConversion pc =
      rawUnits ? UnitsConversion{} : Conversion(Setting(kModelSetup, kSettingPressureChannel));
  PointCoordinates(ComputedLoopPoints(first_, endSystolic), rawUnits ? nullptr : &vc,
                   rawUnits ? nullptr : &pc, x, y);
}

bool CardyxData::FitEspvrQuadratic(bool rawUnits, std::vector<double>& coefficients,
                                   double* rSquared) {
  std::vector<double> x, y;
  CollectPoints(true, rawUnits, x, y);
  return FitQuadraticRelation(x, y, coefficients, rSquared);
}

bool CardyxData::FitExponentialOfPoints(std::span<const double> x, std::span<const double> y,
                                        double& a, double& k, double* rSquared) {
  return edpvrExponential_.Fit(x, y, a, k, rSquared);
}

// Shares its remembered fit with FitExponentialOfPoints, so the same points given through either
// are fitted once.
bool CardyxData::FitEdpvrExponential(bool rawUnits, double& a, double& k, double* rSquared) {
  std::vector<double> x, y;
  CollectPoints(false, rawUnits, x, y);
  return edpvrExponential_.Fit(x, y, a, k, rSquared);
}

// Works in raw units. `fitted` may carry relations the caller has already computed, which are used
// instead of fitting again.
bool CardyxData::IntersectEspvrEdpvr(double& pressure, double& volume,
                                     const FittedRelations* fitted) {
  // A valid intersection is returned without looking at the settings or loops, so whatever changes
  // either must clear the flag for the change to take effect.
  if (intersectionValid_) {
    pressure = intersectionPressure_;
    volume = intersectionVolume_;
    return true;
  }
  pressure = volume = NAN;
  const std::int32_t espvr = Setting(kModelLoopView, kSettingEspvrType);
  const std::int32_t edpvr = Setting(kModelLoopView, kSettingEdpvrType);
  // The largest end-diastolic volume is the starting guess for the searches; the direct solution
  // of two straight lines does not need it.
  double start = extents_.edvMax;
  double a = NAN, k = NAN;
  // Obtained before the end-systolic relation, since both branches below use it. A failure already
  // reported by the caller is taken as final and the fit is not tried again.
  if (edpvr == kEdpvrExponential) {
    if (fitted != nullptr && fitted->edpvrExponential) {
      a = fitted->edpvr[0];
      k = fitted->edpvr[1];
    } else if ((fitted != nullptr && fitted->edpvrExponentialFailed) ||
               !FitEdpvrExponential(true, a, k)) {
      return false;
    }
  }
  double v = NAN, p = NAN;
  bool solved = false;
  if (espvr == kEspvrLinear || espvr == kEspvrTangent || espvr == kEspvrPerpendicular) {
    double es0, es1, esr;
    // Coefficients are reused only when they belong to the type now selected; otherwise the fit is
    // made here.
    if (fitted != nullptr && fitted->espvrType == espvr) {
      es0 = fitted->espvr[0];
      es1 = fitted->espvr[1];
    } else {
      const bool esOk = espvr == kEspvrLinear    ? FitEspvrLinear(es0, es1, esr)
                        : espvr == kEspvrTangent ? FitTangentEspvr(es0, es1, esr)
                                                 : FitEspvrPerpendicular(es0, es1, esr);
      if (!esOk) return false;
    }
    if (edpvr == kEdpvrLinear) {
      double ed0, ed1, edr;
      // Parallel lines have no single crossing and would divide by zero below.
      if (!FitEdpvrLinear(ed0, ed1, edr) || es1 == ed1) return false;
      // Sets both lines equal. With pressures of -18 + 2v and 1 + 0.1v, v = -19 / -1.9 = 10, and
      // the pressure there is 2.
      v = (es0 - ed0) / (ed1 - es1);
      solved = true;
    } else if (edpvr == kEdpvrExponential) {
      solved = SolveLineExponentialIntersection(es1, es0, a, k, start, v);
    } else {
      return false;
    }
    p = v * es1 + es0;
  } else if (espvr == kEspvrQuadratic) {
    std::vector<double> c;
    if (!FitEspvrQuadratic(true, c)) return false;
    // The search starts no farther right than the parabola's turning point. With c = {-50, 4,
    // -0.02} that point is 4 / 0.04 = 100, so an edvMax of 130 is brought down to 100.
    start = std::min(-c[1] / (2.0 * c[2]), start);
    if (edpvr == kEdpvrExponential) {
      solved = SecantSearch(
          [&](double x) { return c[2] * x * x + c[1] * x + c[0] - a * std::exp(k * x); }, start, v);
    } else if (edpvr == kEdpvrLinear) {
      double ed0, ed1, edr;
      if (!FitEdpvrLinear(ed0, ed1, edr)) return false;
      solved = SecantSearch(
          [&](double x) { return c[2] * x * x + c[1] * x + c[0] - (ed1 * x + ed0); }, start, v);
    } else {
      return false;
    }
    // The pressure is read from the end-systolic curve, as in the straight-line branch; at a true
    // crossing the end-diastolic one gives the same.
    p = c[2] * v * v + c[1] * v + c[0];
  } else {
    return false;
  }
  // The members are written even if the search failed; intersectionValid_ is what tells whether
  // they may be used, and it is set after the checks.
  intersectionVolume_ = v;
  intersectionPressure_ = p;
  if (!solved || !std::isfinite(v) || !std::isfinite(p)) return false;
  intersectionValid_ = true;
  pressure = p;
  volume = v;
  return true;
}

// Regresses Ves on Ved over the events, using volumes without the parallel volume. Loops marked as
// excluded are left out by their state, before the event is read.
bool CardyxData::FitSalineLine(double& intercept, double& slope, double& rSquared) {
  LineSums sums;
  const std::int32_t events = first_.EventCount();
  for (std::int32_t e = 0; e < events; ++e) {
    if (first_.GetLoopState(e) == kLoopStateExcluded) continue;
    CardyxEvent loop;
    if (!first_.GetLoopWithoutVpByEventIndex(e, loop) || loop.status != kLoopStatusComputed)
      continue;
    sums.Add(loop.ved, loop.ves);
  }
  LineFit fit;
  const bool ok = sums.Fit(fit);
  return WriteLine(ok, fit, intercept, slope, rSquared);
}

// Has two paths: without the tangent relation the first connection fits PVA against each loop's
// own Pes, and with it the sums are built here from the tangent pressures.
bool CardyxData::FitPvaVsEsp(double& intercept, double& slope, double& rSquared) {
  intercept = slope = rSquared = NAN;
  // The outputs are already NaN here, so a caller that ignores the result does not see old
  // numbers.
  if (!intersectionValid_) return false;
  if (!IsTangentEspvrActive())
    return first_.FitPvaAgainst([](const CardyxEvent& e) { return e.pes; }, intercept, slope,
                                rSquared);
  LineSums sums;
  const std::int32_t events = first_.EventCount();
  for (std::int32_t e = 0; e < events; ++e) {
    CardyxEvent loop;
    PVAEvent pva;
    std::int32_t record = 0;
    if (!first_.GetLoopByEventIndex(e, loop, &record) || loop.status != kLoopStatusComputed)
      continue;
    if (!first_.GetPvaByEventIndex(e, pva)) continue;
    float tv = 0, tp = 0;
    const double x = GetTangentEsPoint(record, loop.firstSample, tv, tp) < 0 ? NAN : tp;
    sums.Add(x, pva.pva);
  }
  LineFit fit;
  const bool ok = sums.FitRelation(fit);
  return WriteLine(ok, fit, intercept, slope, rSquared);
}

}  // namespace Cardyx
