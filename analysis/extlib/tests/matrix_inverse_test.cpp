#include "analysis/extlib/matrix_inverse.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using ExtLib::InvertMatrix;
using ExtLib::Matrix;
using ExtLib::MtxErr;

TEST(InvertMatrix, TwoByTwoMatchesTheAdjugateFormula) {
  // det = 4·6 − 7·2 = 10; inverse = [[6, −7], [−2, 4]] / 10.
  Matrix m{{4, 7}, {2, 6}};
  InvertMatrix(m);
  const Matrix expected{{0.6, -0.7}, {-0.2, 0.4}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(m[r][c], expected[r][c], 1e-15);
  }
}

TEST(InvertMatrix, NeedsRowExchangesWhenTheLeadingElementIsZero) {
  // A · A⁻¹ = I checked with the original matrix.
  const Matrix a{{0, 1, 2}, {1, 0, 3}, {4, -3, 8}};
  Matrix inverse = a;
  InvertMatrix(inverse);
  // Known inverse: [[−4.5, 7, −1.5], [−2, 4, −1], [1.5, −2, 0.5]] (det = −2).
  const Matrix expected{{-4.5, 7, -1.5}, {-2, 4, -1}, {1.5, -2, 0.5}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inverse[r][c], expected[r][c], 1e-13);
  }
}

TEST(InvertMatrix, AZeroRowIsSingular) {
  Matrix m{{0, 0}, {0, 1}};
  try {
    InvertMatrix(m);
    FAIL() << "no exception";
  } catch (const MtxErr& e) {
    EXPECT_EQ(e.Message(), u"Singular");
  }
}

TEST(InvertMatrix, RejectsANonSquareMatrix) {
  Matrix m{{1, 2}, {3}};
  EXPECT_THROW(InvertMatrix(m), std::invalid_argument);
  EXPECT_EQ(m[1].size(), 1u);
}

TEST(InvertMatrix, EmptyMatrixStaysEmpty) {
  Matrix m;
  EXPECT_NO_THROW(InvertMatrix(m));
  EXPECT_TRUE(m.empty());
}

}  // namespace
