#include "analysis/extlib/tiny_fit.h"

#include <ceres/tiny_solver.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/extlib/all_finite.h"

// The solver forms JᵀJ of a Jacobian with a run-time count of rows and N = 2 … 4 columns. Eigen
// sends such a product (a small result over a long inner dimension) to its general blocked matrix
// product: packing and kernels sized for large matrices, many times slower here, and most of this
// file's compile time. This specialisation forms the Gram matrix of J's columns in one pass over
// the rows instead: each of the N (N + 1) / 2 distinct entries summed in two lanes (even and odd
// rows, in order, in SSE2 registers on every x86-64), the lanes added and then a last odd row;
// the mirrored entries are the same sums. This file is the only one that includes Eigen, so no
// other translation unit instantiates the product otherwise (one definition).
namespace Eigen::internal {

// dst = aᵀ b for column-major a and b of m rows and N columns (dst N x N). When a and b are the
// same matrix each entry below the diagonal is the one above it.
template <int N, bool kSame, typename Dst>
void GramProduct(const double* a, const double* b, Index m, Dst& dst) {
  using Double2 = double __attribute__((vector_size(16)));
  constexpr int kEntries = N * N;
  Double2 sum[kEntries] = {};
  Index i = 0;
  for (; i + 2 <= m; i += 2) {
    Double2 ac[N], bc[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      std::memcpy(&ac[k], a + k * m + i, sizeof(Double2));
      if constexpr (kSame) {
        bc[k] = ac[k];
      } else {
        std::memcpy(&bc[k], b + k * m + i, sizeof(Double2));
      }
    }
#pragma GCC unroll 4
    for (int r = 0; r < N; ++r) {
#pragma GCC unroll 4
      for (int c = kSame ? r : 0; c < N; ++c) sum[r * N + c] += ac[r] * bc[c];
    }
  }
  for (int r = 0; r < N; ++r) {
    for (int c = kSame ? r : 0; c < N; ++c) {
      double total = sum[r * N + c][0] + sum[r * N + c][1];
      if (i < m) total += a[r * m + i] * b[c * m + i];
      dst(r, c) = total;
      if (kSame) dst(c, r) = total;
    }
  }
}

template <int N>
struct generic_product_impl<Transpose<Matrix<double, Dynamic, N>>, Matrix<double, Dynamic, N>,
                            DenseShape, DenseShape, GemmProduct>
    : generic_product_impl<Transpose<Matrix<double, Dynamic, N>>, Matrix<double, Dynamic, N>,
                           DenseShape, DenseShape, CoeffBasedProductMode> {
  template <typename Dst>
  static void evalTo(Dst& dst, const Transpose<Matrix<double, Dynamic, N>>& lhs,
                     const Matrix<double, Dynamic, N>& rhs) {
    const Matrix<double, Dynamic, N>& a = lhs.nestedExpression();
    if (&a == &rhs) {
      GramProduct<N, true>(a.data(), rhs.data(), rhs.rows(), dst);
    } else {
      GramProduct<N, false>(a.data(), rhs.data(), rhs.rows(), dst);
    }
  }
};

// The solver's Jacobi scaling J = J · diag(d) in place: one multiplication per entry, column by
// column (Eigen's general loop for a run-time count of rows spends several times that on
// addressing and alignment). Each entry is the same product.
template <int N>
struct Assignment<
    Matrix<double, Dynamic, N>,
    Product<Matrix<double, Dynamic, N>, DiagonalWrapper<const Matrix<double, N, 1>>, LazyProduct>,
    assign_op<double, double>, Dense2Dense, void> {
  using Dst = Matrix<double, Dynamic, N>;
  using Src =
      Product<Matrix<double, Dynamic, N>, DiagonalWrapper<const Matrix<double, N, 1>>, LazyProduct>;
  static void run(Dst& dst, const Src& src, const assign_op<double, double>&) {
    const Dst& lhs = src.lhs();
    const Matrix<double, N, 1>& d = src.rhs().diagonal();
    const Index rows = lhs.rows();
    if (dst.rows() != rows) dst.resize(rows, N);  // never when scaling in place
    // Two entries at a time in SSE2 registers (the compiler does not vectorise a loop whose
    // input and output may be the same).
    using Double2 = double __attribute__((vector_size(16)));
    for (int j = 0; j < N; ++j) {
      const double dj = d[j];
      const Double2 dj2 = {dj, dj};
      const double* in = lhs.data() + j * rows;
      double* out = dst.data() + j * rows;
      Index i = 0;
      for (; i + 2 <= rows; i += 2) {
        Double2 x;
        std::memcpy(&x, in + i, sizeof x);
        x *= dj2;
        std::memcpy(out + i, &x, sizeof x);
      }
      if (i < rows) out[i] = in[i] * dj;
    }
  }
};
}  // namespace Eigen::internal

namespace ExtLib {

namespace {

// The function object TinySolver asks for: N parameters, a run-time number of residuals.
// It records a refused or non-finite evaluation, which makes the pass report no fit.
template <int N>
struct TinyFunction {
  using Scalar = double;
  enum { NUM_RESIDUALS = Eigen::Dynamic, NUM_PARAMETERS = N };

  TinyProblem* problem = nullptr;
  int m = 0;
  mutable bool failed = false;

  int NumResiduals() const { return m; }
  bool operator()(const double* p, double* residuals, double* jacobian) const {
    bool ok = problem->Evaluate(p, m, residuals, jacobian);
    ok = ok && AllFinite(residuals, static_cast<std::size_t>(m));
    if (ok && jacobian) ok = AllFinite(jacobian, static_cast<std::size_t>(m) * N);
    if (!ok) {
      // The pass already reports no fit; NaN residuals make the solver reject the point and
      // shrink its step until it stops.
      failed = true;
      std::fill(residuals, residuals + m, std::numeric_limits<double>::quiet_NaN());
    }
    return ok;
  }
};

template <int N>
bool Solve(TinyProblem& problem, int m, std::vector<double>& params,
           const TinyFitOptions& options) {
  // The step's normal equations JᵀJ + D are positive definite (the solver adds a positive
  // diagonal D to JᵀJ), so Cholesky (LLT) solves them, a third of the work of the pivoting LDLT
  // the solver takes by default. Should the factorisation break down (a matrix positive
  // definite only to within rounding), its step is a poor one: a trial that raises the cost is
  // rejected and the damping grows, and a step that is not finite makes the pass report no fit,
  // so the caller's general solver runs.
  using Solver = ceres::TinySolver<TinyFunction<N>, Eigen::LLT<Eigen::Matrix<double, N, N>>>;
  TinyFunction<N> function;
  function.problem = &problem;
  function.m = m;
  // One solver per thread and parameter count: its buffers of residuals and Jacobian are kept
  // from fit to fit (Solve sizes them again, which allocates only when the count of points
  // changes) instead of being allocated and freed for every fit.
  thread_local Solver solver;
  solver.options.max_num_iterations = options.maxIterations;
  solver.options.parameter_tolerance = options.parameterTolerance;
  // Only the step test stops the pass: the gradient, cost and cost-change tests compare
  // absolute values, which would tie the result to the data's units.
  solver.options.gradient_tolerance = 0.0;
  solver.options.function_tolerance = 0.0;
  solver.options.cost_threshold = 0.0;
  typename Solver::Parameters x;
  for (int k = 0; k < N; ++k) x[k] = params[k];
  const auto& summary = solver.Solve(function, &x);
  if (function.failed || summary.status == Solver::HIT_MAX_ITERATIONS) return false;
  for (int k = 0; k < N; ++k) {
    if (!std::isfinite(x[k])) return false;
  }
  for (int k = 0; k < N; ++k) params[k] = x[k];
  return true;
}

class ModelProblem final : public TinyProblem {
 public:
  // The kept values live in buffers the caller keeps from fit to fit.
  struct Buffers {
    std::vector<double> at, values, partials;
  };
  ModelProblem(const FunctionBase& model, std::span<const double> x, std::span<const double> y,
               double scale, Buffers& buffers)
      : model_(model),
        x_(x),
        y_(y),
        inverseScale_(1.0 / scale),
        keptAt_(buffers.at),
        kept_(buffers.values),
        keptPartials_(buffers.partials) {}

  // The solver takes the residuals at a trial point and, when it accepts the point, asks for
  // the residuals and the Jacobian there again. The model's values and partials come from one
  // call (the exponentials once), so a trial keeps both and an accepted point reuses them; the
  // values are those Values gives.
  bool Evaluate(const double* p, int m, double* residuals, double* jacobian) override {
    const std::size_t n = static_cast<std::size_t>(model_.GetParamCount());
    const std::size_t count = static_cast<std::size_t>(m) * n;
    const bool cached = keptValid_ && std::memcmp(p, keptAt_.data(), n * sizeof(double)) == 0;
    if (!cached) {
      keptAt_.assign(p, p + n);
      kept_.resize(static_cast<std::size_t>(m));
      keptPartials_.resize(count);
      model_.ValuesAndPartials(x_, std::span<const double>(p, n), kept_.data(),
                               keptPartials_.data());
      for (int i = 0; i < m; ++i) kept_[i] = (kept_[i] - y_[i]) * inverseScale_;
      for (std::size_t i = 0; i < count; ++i) keptPartials_[i] *= inverseScale_;
      keptValid_ = true;
    }
    std::copy(kept_.begin(), kept_.end(), residuals);
    if (jacobian) std::copy(keptPartials_.begin(), keptPartials_.end(), jacobian);
    return true;
  }

 private:
  const FunctionBase& model_;
  std::span<const double> x_, y_;
  double inverseScale_;
  std::vector<double>& keptAt_;
  std::vector<double>& kept_;
  std::vector<double>& keptPartials_;
  bool keptValid_ = false;
};

}  // namespace

bool TinyUnboundedFit(TinyProblem& problem, int m, std::vector<double>& params,
                      const TinyFitOptions& options) {
  try {
    const int n = static_cast<int>(params.size());
    if (n < 2 || m < n) return false;
    if (!std::all_of(params.begin(), params.end(), [](double v) { return std::isfinite(v); })) {
      return false;
    }
    switch (n) {
      case 2:
        return Solve<2>(problem, m, params, options);
      case 3:
        return Solve<3>(problem, m, params, options);
      case 4:
        return Solve<4>(problem, m, params, options);
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

bool TinyModelFit(const FunctionBase& model, std::span<const double> x, std::span<const double> y,
                  std::vector<double>& params, const TinyFitOptions& options) {
  if (x.size() != y.size() || static_cast<int>(params.size()) != model.GetParamCount()) {
    return false;
  }
  double scale = 0.0;
  for (double v : y) scale = std::max(scale, std::abs(v));
  if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
  // One set of buffers per thread (a model's Evaluate never runs a fit itself).
  thread_local ModelProblem::Buffers buffers;
  ModelProblem problem(model, x, y, scale, buffers);
  return TinyUnboundedFit(problem, static_cast<int>(x.size()), params, options);
}

}  // namespace ExtLib
