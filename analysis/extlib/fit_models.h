// fit_models.h — model functions for least-squares curve fitting.
//
// A model is a function f(x; p) of one abscissa and a few parameters p, with its analytic
// partial derivatives and a start estimate taken from the data. Models hold no state, so one
// object may serve any number of fits. The relaxation models (ExponFunc, GlantzFunc,
// LogisticFunc) describe the pressure decay of isovolumic relaxation; SineFunc describes the
// isovolumic pressure wave of a beat.
#pragma once

#include <span>
#include <vector>

namespace ExtLib {

// exp(k · x_i) for every x_i into e[i]. Points on the grid x_0 + i · (x_1 − x_0) (exactly, as the
// abscissae i · Δt of evenly spaced samples are) take the previous point's value times
// exp(k · (x_1 − x_0)), re-seeded by exp itself every 32 points, so each value is within about
// 32 + 16 |k · x_i| rounding errors of exp(k · x_i) (over a relaxation window, |k · x| of a few:
// about 1e-14); other points, and values near underflow or overflow, take exp directly.
void ExpOfScaled(std::span<const double> x, double k, double* e);

// The power of two 2^e for which the largest finite magnitude among values lies in
// (2^(e-1), 2^e]: dividing by it maps the values to order one without rounding (above the
// subnormal range), and values whose largest magnitude lies in (0.5, 1] are left as they are.
// 1 when no value is finite and nonzero.
double OrderOneScale(std::span<const double> values);

// The abstract model. Parameters are passed in the order the model documents.
class FunctionBase {
 public:
  virtual ~FunctionBase() = default;

  // Number of parameters of the model.
  virtual int GetParamCount() const = 0;

  // Start values from the data (x and y of equal length): resizes params to GetParamCount().
  // An estimate that cannot be formed from the data is left non-finite (inf or NaN), which the
  // fit drivers treat as a failed fit.
  virtual void InitialEstimate(std::span<const double> x, std::span<const double> y,
                               std::vector<double>& params) const = 0;

  // f(x; params); params holds at least GetParamCount() values.
  virtual double Value(double x, std::span<const double> params) const = 0;

  // f(x_i; params) for every x_i into values[i] (x.size() values). The default calls Value
  // point by point; a model may compute them together, to within a few rounding errors of
  // Value.
  virtual void Values(std::span<const double> x, std::span<const double> params,
                      double* values) const;
  // ∂f/∂p_k at x, for every parameter in order; gradient is resized to GetParamCount().
  virtual void Partials(double x, std::span<const double> params,
                        std::vector<double>& gradient) const = 0;
  // f(x_i; params) into values[i] and, when partials is not null, ∂f/∂p_k at x_i into
  // partials[k · x.size() + i] (one column of x.size() values per parameter, the layout of a
  // column-major Jacobian). The default calls Values and Partials point by point; the
  // relaxation models share one exponential per point between the value and its partials.
  virtual void ValuesAndPartials(std::span<const double> x, std::span<const double> params,
                                 double* values, double* partials) const;

  // Whether parameter k is proportional to the model's values: s · f(x; p) is f(x; p') where p'
  // is p with each such parameter multiplied by s and the others as they are (an amplitude or an
  // offset, not a rate). The fit drivers fit a model that names any on its ordinates divided by a
  // power of two near their largest magnitude and scale those parameters back, so that the
  // solver's steps and stopping tests see numbers of order one in any unit of the data. The
  // default: none (the ordinates are fitted as given).
  virtual bool ScalesWithValues(int k) const {
    (void)k;
    return false;
  }
};

// Monoexponential: f(x) = c · exp(k · x), parameters [k, c].
// Start estimate from the data's extreme abscissae: among the pairs with x >= 0 and y >= 0 (a
// NaN passes this test but never wins a comparison) the pair with the smallest x and the pair
// with the largest x (the first of equals in both cases); k is the log-slope between them and c
// the value extrapolated to x = 0. [1, 1] when no such pair exists or when both pairs are the
// same point by NearlyEqual. Two pairs at one x with different y, or a zero y, give a
// non-finite estimate.
class ExponFunc final : public FunctionBase {
 public:
  int GetParamCount() const override { return 2; }
  bool ScalesWithValues(int k) const override { return k == 1; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  // Over abscissae on an even grid the exponentials advance by multiplication (ExpOfScaled).
  void Values(std::span<const double> x, std::span<const double> params,
              double* values) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
  void ValuesAndPartials(std::span<const double> x, std::span<const double> params,
                         double* values, double* partials) const override;
};

// Exponential decay to an asymptote: f(x) = A · exp(k · x) + B, parameters [k, A, B].
// Start estimate from the first two pairs, taking the first abscissa as 0:
// k = ln(y1 / y0) / x1, A = y0, B = 0 (NaN parameters when fewer than two pairs are given).
class GlantzFunc final : public FunctionBase {
 public:
  int GetParamCount() const override { return 3; }
  bool ScalesWithValues(int k) const override { return k == 1 || k == 2; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  // Over abscissae on an even grid the exponentials advance by multiplication (ExpOfScaled).
  void Values(std::span<const double> x, std::span<const double> params,
              double* values) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
  void ValuesAndPartials(std::span<const double> x, std::span<const double> params,
                         double* values, double* partials) const override;
};

// Logistic decay: f(x) = A / (1 + exp(k · x)) + B, parameters [k, A, B].
// Start estimate from the first two pairs, taking the first abscissa as 0:
// k = ln(2 y0 / y1 − 1) / x1, A = 2 y0, B = 0 (NaN parameters when fewer than two pairs).
class LogisticFunc final : public FunctionBase {
 public:
  int GetParamCount() const override { return 3; }
  bool ScalesWithValues(int k) const override { return k == 1 || k == 2; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  // Over abscissae on an even grid the exponentials advance by multiplication (ExpOfScaled).
  void Values(std::span<const double> x, std::span<const double> params,
              double* values) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
  void ValuesAndPartials(std::span<const double> x, std::span<const double> params,
                         double* values, double* partials) const override;
};

// Sinusoid: f(x) = a0 + a1 · sin(a2 · x + a3), parameters [a0 offset, a1 amplitude,
// a2 angular frequency in radians per unit of x, a3 phase in radians].
// Start estimate [0, 1, 1, 0] whatever the data.
class SineFunc final : public FunctionBase {
 public:
  int GetParamCount() const override { return 4; }
  bool ScalesWithValues(int k) const override { return k == 0 || k == 1; }
  void InitialEstimate(std::span<const double> x, std::span<const double> y,
                       std::vector<double>& params) const override;
  double Value(double x, std::span<const double> params) const override;
  void Partials(double x, std::span<const double> params,
                std::vector<double>& gradient) const override;
};

}  // namespace ExtLib
