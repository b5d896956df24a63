// tiny_fit.h — the fast unbounded Levenberg–Marquardt pass of the Tau, sine and tangent ESPVR fits.
//
// Runs Ceres's TinySolver (a dense Levenberg–Marquardt on Eigen for problems of a few fixed
// parameters) with the exact Jacobian the caller supplies. The solver works on residuals scaled
// by the data's largest magnitude and on Jacobian columns scaled to unit norm, so its stopping
// tests do not depend on the units of the data. It stops on its own convergence tests only:
// the step below TinyFitOptions::parameterTolerance · (|p| + parameterTolerance). A pass that
// reaches TinyFitOptions::maxIterations, evaluates a residual or derivative that is not finite,
// or is refused by the caller's watch of the points (a limit left) reports no fit, and the
// caller falls back to its general solver.
#pragma once

#include <span>
#include <vector>

#include "analysis/extlib/fit_models.h"

namespace ExtLib {

struct TinyFitOptions {
  int maxIterations = 200;
  double parameterTolerance = 1e-9;
};

// Residuals r_i = (f(x_i; p) − y_i) / scale and, when jacobian is not null, ∂r_i/∂p_k into
// jacobian[k · m + i] (column-major, m rows). Returns false to refuse the point p (the pass then
// reports no fit). m is the number of points, n the number of parameters.
class TinyProblem {
 public:
  virtual ~TinyProblem() = default;
  virtual bool Evaluate(const double* p, int m, double* residuals, double* jacobian) = 0;
};

// Minimises Σ r_i² of problem over the n parameters params (in: start values, out: the fit when
// the pass converges, unchanged otherwise), n from 2 to 4 (fewer reports no fit), m >= n points.
// Returns true when the pass converged with finite parameters. Never throws. The solver's
// buffers are kept per thread and parameter count, so a problem's Evaluate must not itself run
// a pass with the same parameter count.
bool TinyUnboundedFit(TinyProblem& problem, int m, std::vector<double>& params,
                      const TinyFitOptions& options = {});

// The fast pass for a model over the points (x_i, y_i) (equal lengths, all finite): residuals
// f(x_i; p) − y_i with the model's ValuesAndPartials. Same contract as above.
bool TinyModelFit(const FunctionBase& model, std::span<const double> x, std::span<const double> y,
                  std::vector<double>& params, const TinyFitOptions& options = {});

}  // namespace ExtLib
