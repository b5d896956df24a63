#include "analysis/extlib/matrix_inverse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ExtLib {

namespace {
constexpr double kTiny = 1e-20;

// The inversion over any storage of rows indexed a[i][j] (rows exchanged with std::swap); scale,
// pivotRow and b hold n values, inverse n × n zeros. Leaves a unchanged when it throws.
template <class Rows, class Values, class Indices>
void InvertRows(Rows& a, std::size_t n, Values& scale, Indices& pivotRow, Rows& inverse,
                Values& b) {
  // Implicit pivoting: each row is weighed by the reciprocal of its largest element.
  for (std::size_t i = 0; i < n; ++i) {
    double big = 0.0;
    for (std::size_t j = 0; j < n; ++j) big = std::max(big, std::abs(a[i][j]));
    if (big == 0.0) throw MtxErr(u"Singular");
    scale[i] = 1.0 / big;
  }

  // Crout's method, column by column; L (unit diagonal implied) and U share the matrix.
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    std::size_t imax = j;
    for (std::size_t i = j; i < n; ++i) {
      double sum = a[i][j];
      for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double weighed = scale[i] * std::abs(sum);
      if (weighed >= big) {  // a later row wins ties
        big = weighed;
        imax = i;
      }
    }
    if (imax != j) {
      std::swap(a[imax], a[j]);
      std::swap(scale[imax], scale[j]);
    }
    pivotRow[j] = imax;
    if (std::abs(a[j][j]) < kTiny) a[j][j] = kTiny;
    const double inverse = 1.0 / a[j][j];
    for (std::size_t i = j + 1; i < n; ++i) a[i][j] *= inverse;
  }

  // Solve LU · x = e_c for every column c of the identity.
  for (std::size_t c = 0; c < n; ++c) {
    std::fill(&b[0], &b[0] + n, 0.0);
    b[c] = 1.0;
    std::size_t first = n;  // first element of b whose magnitude exceeds kTiny
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = pivotRow[i];
      double sum = b[p];
      b[p] = b[i];
      if (first != n) {
        for (std::size_t k = first; k < i; ++k) sum -= a[i][k] * b[k];
      } else if (std::abs(sum) > kTiny) {
        first = i;
      }
      b[i] = sum;
    }
    for (std::size_t i = n; i-- > 0;) {
      double sum = b[i];
      for (std::size_t k = i + 1; k < n; ++k) sum -= a[i][k] * b[k];
      b[i] = sum / a[i][i];
    }
    for (std::size_t i = 0; i < n; ++i) inverse[i][c] = b[i];
  }
}

}  // namespace

void InvertMatrix(Matrix& a) {
  const std::size_t n = a.size();
  if (n == 0) return;
  for (const std::vector<double>& row : a) {
    if (row.size() != n) throw std::invalid_argument("InvertMatrix: matrix is not square");
  }
  std::vector<double> scale(n), b(n);
  std::vector<std::size_t> pivotRow(n);
  Matrix inverse(n, std::vector<double>(n, 0.0));
  InvertRows(a, n, scale, pivotRow, inverse, b);
  a = std::move(inverse);
}

void InvertSmallMatrix(SmallMatrix& a, std::size_t n) {
  if (n > kSmallMatrixOrder) throw std::invalid_argument("InvertSmallMatrix: order above 4");
  std::array<double, kSmallMatrixOrder> scale{}, b{};
  std::array<std::size_t, kSmallMatrixOrder> pivotRow{};
  SmallMatrix inverse{};
  InvertRows(a, n, scale, pivotRow, inverse, b);
  a = inverse;
}

}  // namespace ExtLib
