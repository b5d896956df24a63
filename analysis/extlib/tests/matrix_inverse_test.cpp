#include "analysis/extlib/matrix_inverse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// The fixed-size inversion does InvertMatrix's arithmetic in the same order: the same bits for
// every element, and the same refusal of a zero row (the matrix then unchanged).
TEST(InvertSmallMatrix, GivesInvertMatrixBitForBit) {
  const struct {
    const char* name;
    Matrix m;
  } cases[] = {
      {"OneByOne", {{-3.0}}},
      {"TwoByTwo", {{4, 7}, {2, 6}}},
      {"RowExchanges", {{0, 1, 2}, {1, 0, 3}, {4, -3, 8}}},
      // A moment matrix of the Glantz model's partials over a relaxation window (entries of very
      // different sizes).
      {"MomentsOfARelaxation",
       {{1.234e-3, -4.5e-2, 3.1e-2}, {-4.5e-2, 1.9, 1.2}, {3.1e-2, 1.2, 26.0}}},
      {"FourByFour", {{2, -1, 0, 3}, {-1, 5, 2, 0.5}, {0, 2, 7, -4}, {3, 0.5, -4, 9}}},
      // Exactly singular: a pivot below 1e-20 is replaced, giving huge elements.
      {"SingularWithoutAZeroRow", {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}},
  };
  for (const auto& c : cases) {
    Matrix expected = c.m;
    InvertMatrix(expected);
    const std::size_t n = c.m.size();
    ExtLib::SmallMatrix small{};
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t col = 0; col < n; ++col) small[r][col] = c.m[r][col];
    }
    ExtLib::InvertSmallMatrix(small, n);
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t col = 0; col < n; ++col) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(small[r][col]),
                  std::bit_cast<std::uint64_t>(expected[r][col]))
            << c.name << " [" << r << "][" << col << "]: " << small[r][col] << " against "
            << expected[r][col];
      }
    }
  }
}

TEST(InvertSmallMatrix, AZeroRowIsSingularAndAnOrderAboveFourIsRefused) {
  ExtLib::SmallMatrix m{};
  m[0] = {1, 2, 0, 0};
  try {
    ExtLib::InvertSmallMatrix(m, 2);
    FAIL() << "no exception";
  } catch (const MtxErr& e) {
    EXPECT_EQ(e.Message(), u"Singular");
  }
  EXPECT_EQ(m[0][1], 2.0);  // unchanged
  EXPECT_THROW(ExtLib::InvertSmallMatrix(m, 5), std::invalid_argument);
}

}  // namespace
