// fit_statistics.h — goodness of fit and 95 % confidence intervals of fitted parameters.
#pragma once

#include <span>
#include <vector>

#include "analysis/extlib/fit_models.h"

namespace ExtLib {

// The 97.5 % quantile of Student's t distribution with nu degrees of freedom (the two-sided
// 95 % factor), from the inverse of the regularised incomplete beta function:
// z = I⁻¹(nu/2, 1/2; 0.05), t = sqrt(nu/z − nu); 1e300 when nu > z · 1e300.
// NaN when nu is not positive. 12.7062… for nu = 1, 4.3027… for nu = 2.
double StudentT975(double nu);

// Statistics of a fitted model over the pairs (x_i, y_i) whose x and y are both finite (n of
// them; the others are left out), with p = model.GetParamCount() parameters:
//   dof = n − p; SSE = Σ (y_i − f(x_i))²; SST = Σ (y_i − ȳ)² (centred, two passes);
//   rSquared = 1 − SSE / SST held within [0, 1] (0 for a fit worse than the mean), NaN when the
//   y do not spread beyond rounding at their own scale (SST ≤ n·(2^-52·max|y|)²: constant data);
//   s = sqrt(SSE / dof) (NaN when dof <= 0).
// These four are written in every case. The standard error of parameter k is
// s · sqrt((M⁻¹)_kk) with M = Σ g_i g_iᵀ, g_i the model's gradient at x_i, and the bounds are
// parameter ∓ StudentT975(dof) · standard error.
// Returns false (standard errors and bounds NaN) when params has fewer than p values (then SSE,
// rSquared and s are NaN and dof 0), when p >= n, when M is singular or a diagonal
// element of its inverse is negative. Never throws.
bool FitConfidenceIntervals(std::span<const double> x, std::span<const double> y,
                            std::span<const double> params, std::vector<double>& stdErr,
                            std::vector<double>& lower, std::vector<double>& upper, double& sse,
                            double& rSquared, double& s, int& dof, const FunctionBase& model);

// FitConfidenceIntervals without the bounds: the same statistics, standard errors and result,
// for callers that need no t quantile (which costs more than the rest together).
bool FitStandardErrors(std::span<const double> x, std::span<const double> y,
                       std::span<const double> params, std::vector<double>& stdErr, double& sse,
                       double& rSquared, double& s, int& dof, const FunctionBase& model);

// FitStandardErrors's result alone: true exactly when it would return true for these pairs and
// parameters (the same moment matrix and inverse), without the sums of squares, the model's
// values and the standard errors themselves.
bool StandardErrorsExist(std::span<const double> x, std::span<const double> y,
                         std::span<const double> params, const FunctionBase& model);

}  // namespace ExtLib
