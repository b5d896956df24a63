// curve_fit.h — least-squares fit of a model to paired data, with the coefficient of
// determination.
//
// The fit minimises Σ (y_i − f(x_i))² by Levenberg–Marquardt (LmMin with its default control:
// ftol = xtol = 1e-8, gtol = 0, difference step 1e-8, step bound 100, at most
// 100 · (parameters + 1) evaluations); the Jacobian is formed by forward differences, the
// models' analytic partials serve only the statistics. A model whose parameters include ones
// proportional to its values (FunctionBase::ScalesWithValues) is fitted, and its statistics
// taken, on the ordinates divided by a power of two near their largest magnitude, so that the
// result is the same in any unit of y. Pairs whose x or y is not finite are
// left out. No function here throws: every failure inside a fit, a singular statistics matrix
// included, makes the fit return false.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "analysis/extlib/fit_models.h"
#include "analysis/extlib/lm_min.h"

namespace ExtLib {

// The residual function of a model fit: residual_i = y_i − f(x_i), the model's values taken for
// all points at once (FunctionBase::Values). Holds the arrays and the model without owning them.
class TPlugin final : public LmPlugin {
 public:
  TPlugin(std::span<const double> x, std::span<const double> y, const FunctionBase& model)
      : x_(x), y_(y), model_(model) {}
  void Evaluate(const double* par, int m, double* residuals) override;

 private:
  std::span<const double> x_, y_;
  const FunctionBase& model_;
};

// Fits the model over the finite pairs. params is resized to the model's parameter count and
// starts from start when it is given (its size must match), else from the model's
// InitialEstimate over the finite pairs. On return params holds the last iterate.
// True when the minimiser found zero, converged or was trapped by degeneracy (LmSucceeded);
// false for a non-finite start, fewer finite pairs than parameters, or any other outcome.
bool LMFit(std::span<const double> x, std::span<const double> y, std::vector<double>& params,
           const FunctionBase& model, std::span<const double> start = {});

// The fit the calculations use. paramCount must equal model.GetParamCount().
// - Fewer finite pairs than parameters: false, params untouched.
// - Otherwise params receives the fitted (or last) parameters whether or not the fit succeeds.
// - rSquared, when given, asks for the statistics: the result is then true only when
//   FitConfidenceIntervals succeeds or the degrees of freedom are 0, and *rSquared receives
//   the coefficient of determination (NaN for constant data); on failure *rSquared is NaN.
bool FitModel(const FunctionBase& model, int paramCount, std::span<const double> y,
              std::span<const double> x, std::vector<double>& params, double* rSquared = nullptr,
              std::span<const double> start = {});

// The abscissa of data point i.
using AbscissaOfIndex = std::function<double(std::size_t)>;

// FitModel with ExponFunc [k, c], GlantzFunc [k, A, B] or LogisticFunc [k, A, B], the abscissa
// of y[i] being xOfIndex(i), and the model's own start estimate.
bool FitExponFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                  std::vector<double>& params, double* rSquared = nullptr);
bool FitGlantzFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                   std::vector<double>& params, double* rSquared = nullptr);
bool FitLogisticFunc(std::span<const double> y, const AbscissaOfIndex& xOfIndex,
                     std::vector<double>& params, double* rSquared = nullptr);

// The fit of the three above for any model, with rSquared asked for but not computed: the same
// parameters and the same result (true only when the parameters' standard errors exist or no
// degree of freedom is left), without the sums of squares the coefficient needs.
bool FitWithStandardErrors(const FunctionBase& model, std::span<const double> y,
                           const AbscissaOfIndex& xOfIndex, std::vector<double>& params);

}  // namespace ExtLib
