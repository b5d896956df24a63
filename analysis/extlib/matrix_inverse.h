// matrix_inverse.h — dense matrix inverse by LU decomposition (Crout, implicit pivoting).
#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace ExtLib {

// A matrix as an array of rows.
using Matrix = std::vector<std::vector<double>>;

// Raised by InvertMatrix. The only message is u"Singular".
class MtxErr : public std::exception {
 public:
  explicit MtxErr(std::u16string message) : message_(std::move(message)) {}
  const std::u16string& Message() const { return message_; }
  const char* what() const noexcept override { return "Singular"; }

 private:
  std::u16string message_;
};

// Replaces the square matrix by its inverse.
// Method: Crout LU decomposition with implicit (row-scaled) partial pivoting, then one forward
// and one back substitution per column of the identity. A pivot smaller than 1e-20 in magnitude
// is replaced by 1e-20, so a nearly singular matrix yields very large elements rather than an
// error. Raises MtxErr u"Singular" when a row is entirely zero (the matrix is then left
// unchanged). An empty matrix stays empty. A matrix that is not square raises
// std::invalid_argument and is left unchanged.
void InvertMatrix(Matrix& matrix);

// A matrix of at most four rows and columns in fixed storage, a[row][column].
inline constexpr std::size_t kSmallMatrixOrder = 4;
using SmallMatrix = std::array<std::array<double, kSmallMatrixOrder>, kSmallMatrixOrder>;

// InvertMatrix for the leading n × n block of a (n at most 4; above, std::invalid_argument):
// the same arithmetic in the same order, so the same inverse and the same MtxErr, without
// allocating. The rest of a is zero afterwards.
void InvertSmallMatrix(SmallMatrix& a, std::size_t n);

}  // namespace ExtLib
