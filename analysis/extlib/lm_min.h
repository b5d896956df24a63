// lm_min.h — unbounded Levenberg–Marquardt least squares with a forward-difference Jacobian.
//
// Minimises Σ f_i(p)², i = 0 … m−1, over the n parameters p by the MINPACK-1 algorithm (trust
// region Levenberg–Marquardt with automatic variable scaling), run by cminpack's lmdif. The
// residual function is a plug-in object; the Jacobian is formed by forward differences.
// Residuals that overflow at a trial point make the minimiser reject that step.
#pragma once

#include <vector>

namespace ExtLib {

// The residual function of a fit.
class LmPlugin {
 public:
  virtual ~LmPlugin() = default;
  // Writes the m residuals at the n parameters par into residuals. An exception stops the
  // minimiser (outcome kLmStopped); it does not leave LmMin.
  virtual void Evaluate(const double* par, int m, double* residuals) = 0;
};

// Control settings; the defaults are the ones the module's fits use.
struct LmControl {
  double ftol = 1e-8;        // relative error wanted in the sum of squares
  double xtol = 1e-8;        // relative error wanted in the parameter vector
  double gtol = 0.0;         // orthogonality wanted between residuals and Jacobian columns
  double epsilon = 1e-8;     // relative forward-difference step: sqrt(epsilon) · |p|
  double stepbound = 100.0;  // initial trust-region bound, as a factor of the scaled |p|
  int patience = 100;        // at most patience · (n + 1) residual evaluations
};

// Outcome codes.
enum LmOutcome : int {
  kLmFoundZero = 0,        // sum of squares reached zero (or below the underflow limit)
  kLmConvergedSumSq = 1,   // relative change of the sum of squares at most ftol
  kLmConvergedParams = 2,  // relative change of the parameters at most xtol
  kLmConvergedBoth = 3,    // both of the above
  kLmTrapped = 4,          // residuals orthogonal to the Jacobian (degeneracy) within gtol
  kLmExhausted = 5,        // evaluation limit reached
  kLmFtolTooSmall = 6,     // no further reduction of the sum of squares is possible
  kLmXtolTooSmall = 7,     // no further improvement of the parameters is possible
  kLmGtolTooSmall = 8,     // gtol too small: no further improvement is possible
  kLmNoMemory = 9,         // allocation failed
  kLmExploded = 10,        // non-finite residuals at the start or in a Jacobian column
  kLmStopped = 11,         // the residual function threw
  kLmInvalidInput = 12,    // n < 1, m < n or a negative tolerance setting
};

struct LmStatus {
  double fnorm = 0.0;  // Euclidean norm of the residuals at the returned parameters
  int nfev = 0;        // residual evaluations made
  int outcome = kLmInvalidInput;
};

// Minimises the sum of squared residuals of plugin over the n parameters par (in: start values,
// out: the last iterate, whatever the outcome). m is the number of residuals (m >= n).
// Never throws.
void LmMin(int n, double* par, int m, LmPlugin& plugin, const LmControl& control, LmStatus& status);

// True for the outcomes that count as a fit: found zero, converged (1–3) or trapped (4).
bool LmSucceeded(int outcome);

}  // namespace ExtLib
