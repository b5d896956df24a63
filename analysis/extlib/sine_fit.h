// sine_fit.h — bounded four-parameter sinusoid fit of a pressure wave.
#pragma once

#include <span>
#include <vector>

#include "analysis/extlib/mp_fit.h"

namespace ExtLib {

// Fits p(x) = a0 + a1 · sin(a2 · x + a3) to the points (x_i, y_i) by weighted least squares,
// Σ ((y_i − p(x_i)) / error_i)², with analytic derivatives for all four parameters and the
// angular frequency a2 bounded above by 1.5 times its start value, no other limit. The limit is
// rarely reached, so an unbounded pass on a fixed-size solver runs first (TinyUnboundedFit, with
// the exact Jacobian); MpFit's bounded fit (the default MpConfig) runs from the same start only
// when that pass evaluates a frequency beyond the limit or does not converge. Units: a2 in
// radians per unit of x, a3 in radians. Along runs of evenly spaced x (a beat's sample indices)
// sin and cos of the phases advance by rotation, within a few 1e-15 of the functions taken
// directly. Both solvers run on the ordinates divided by a power of two near their largest
// magnitude (OrderOneScale), a0 and a1 with them, so that the fit is the same in any unit of y.
// start: [a0, a1, a2, a3]; params receives the fit (a copy of start when the fit fails early).
// errors: one measurement error per point, or empty for 1.0 everywhere.
// The unnamed int is accepted for call compatibility and ignored.
// Returns true when MpFit reports a positive status. Never throws; false when x, y and errors
// differ in length, start does not have four values or a value is not finite.
bool SineFitCmpfit(std::span<const double> y, std::span<const double> x,
                   std::span<const double> start, std::vector<double>& params, int,
                   std::span<const double> errors = {});
// The same fit, reusing the solver and buffers of workspace (one per caller that fits beat after
// beat); the result is that of the call without it.
bool SineFitCmpfit(std::span<const double> y, std::span<const double> x,
                   std::span<const double> start, std::vector<double>& params,
                   std::span<const double> errors, MpFitWorkspace& workspace);

// The residuals of the fit above at a = [a0, a1, a2, a3]: r_i = (y_i − p(x_i)) / error_i (errors
// empty: 1.0) into residuals[i] and, when jacobian is not null, ∂r_i/∂a_j into
// jacobian[j · m + i] (m = x.size(); the exact derivatives the fit uses). x, y and errors (when
// given) have equal lengths.
void SineFitResiduals(std::span<const double> y, std::span<const double> x,
                      std::span<const double> errors, const double* a, double* residuals,
                      double* jacobian);

}  // namespace ExtLib
