// mp_fit.h — bounded Levenberg–Marquardt least squares with per-parameter derivatives.
//
// Minimises Σ f_i(p)² over the free parameters p within optional lower and upper limits. Each
// parameter takes its column of the Jacobian either from the residual function (analytic) or
// from a one- or two-sided finite difference. Runs ALGLIB's box-constrained Levenberg–Marquardt
// (minlmcreatevj, minlmsetbc, minlmsetcond); the stopping test is ALGLIB's scaled step test with
// MpConfig::xtol and at most MpConfig::maxiter iterations. With MpConfig::unboundedFirst an
// unlimited run may come first (see there).
#pragma once

#include <memory>
#include <vector>

namespace ExtLib {

// Residual function: writes the m residuals at the n parameters x into fvec. When dvec is not
// null, dvec[j] is either null or an array of m values to receive ∂fvec_i/∂x_j (asked only for
// parameters with analytic derivatives). A non-zero return stops the fit with that status.
using MpFunc = int (*)(int m, int n, const double* x, double* fvec, double** dvec, void* data);

// Derivative source of a parameter.
enum MpSide : int {
  kMpSideAuto = 0,       // one-sided forward difference (backward when the upper limit is near)
  kMpSideForward = 1,    // one-sided forward difference
  kMpSideBackward = -1,  // one-sided backward difference
  kMpSideBoth = 2,       // two-sided difference
  kMpSideAnalytic = 3,   // from the residual function (dvec)
};

struct MpPar {
  bool fixed = false;
  bool limited[2] = {false, false};  // lower, upper limit in use
  double limits[2] = {0.0, 0.0};     // lower, upper limit
  double step = 0.0;                 // absolute difference step; 0: automatic
  double relstep = 0.0;              // relative difference step (times |x|); 0: automatic
  int side = kMpSideAuto;
};

struct MpConfig {
  double xtol = 1e-10;            // step-size stopping test
  double epsfcn = 2.2204460e-16;  // relative difference step is sqrt(epsfcn) when automatic
  int maxiter = 200;              // iteration limit (0: no limit)
  // Run first without the limits, watching every point the solver evaluates; the limited run
  // follows only when a point leaves the limits or that run does not converge. Ignored when a
  // parameter is fixed or none is limited. With every derivative analytic the unlimited run is
  // cminpack's lmder (MINPACK-1 Levenberg–Marquardt; ftol 1e-13, gtol 1e-10, xtol =
  // MpConfig::xtol, at most maxiter · (n + 1) evaluations); otherwise it is ALGLIB's
  // unconstrained run. Either stops where the limited fit stops to within its
  // stopping test (when no point leaves the limits the boxed step is the unconstrained step).
  // A stop asked by the residual function ends the fit with its status, limited run or not.
  bool unboundedFirst = false;
};

// Status codes: negative and 0 are failures, positive codes are fits.
enum MpStatus : int {
  kMpErrInput = 0,         // bad dimensions or a solver error
  kMpErrNan = -16,         // a residual or derivative was not finite
  kMpErrFunc = -17,        // the residual function asked to stop with a non-negative code
  kMpErrMemory = -20,      // allocation failed
  kMpErrInitBounds = -21,  // a start value lies outside its limits
  kMpErrBounds = -22,      // a lower limit above its upper limit
  kMpErrDof = -24,         // fewer residuals than free parameters
  kMpOkChi = 1,            // the sum of squares converged
  kMpOkPar = 2,            // the step fell below xtol
  kMpOkBoth = 3,           // both of the above
  kMpOkDir = 4,            // the residuals became orthogonal to the Jacobian
  kMpMaxIter = 5,          // iteration limit reached
  kMpXtol = 7,             // no further improvement is possible
};

struct MpResult {
  double bestnorm = 0.0;  // final Σ f_i²
  double orignorm = 0.0;  // starting Σ f_i²
  int niter = 0;
  int nfev = 0;
  int status = kMpErrInput;
};

// The solver state and buffers of a caller that fits many problems in a row (one per beat).
// MpFit with a workspace reuses the ALGLIB optimiser (restarted instead of re-created while the
// problem dimensions stay the same) and every buffer, so a fit allocates nothing once the
// workspace has seen its size. The outcome is the one MpFit without a workspace gives.
// Not shared between threads; a copy starts empty (the state is a cache, not a value).
class MpFitWorkspace {
 public:
  MpFitWorkspace();
  ~MpFitWorkspace();
  MpFitWorkspace(const MpFitWorkspace&);
  MpFitWorkspace& operator=(const MpFitWorkspace&);

  struct Impl;

 private:
  friend int MpFit(MpFunc, int, int, double*, const MpPar*, const MpConfig&, void*, MpResult&,
                   MpFitWorkspace&);
  std::unique_ptr<Impl> impl_;
};

// A negative return of the residual function ends the fit with that code as its status.
//
// Fits the n parameters x (in: start values; out: the fitted values when the status is
// positive, unchanged otherwise). pars may be null (no limits, automatic one-sided differences),
// else it has n entries. Returns result.status. Never throws.
int MpFit(MpFunc func, int m, int n, double* x, const MpPar* pars, const MpConfig& config,
          void* data, MpResult& result);
// The same fit, reusing the workspace's solver and buffers.
int MpFit(MpFunc func, int m, int n, double* x, const MpPar* pars, const MpConfig& config,
          void* data, MpResult& result, MpFitWorkspace& workspace);

}  // namespace ExtLib
