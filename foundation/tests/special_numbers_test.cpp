/*
 * Checks two NaN constants that differ only in their bits. Comparing them as doubles tells
 * nothing, since a NaN is unequal even to itself, so the tests look at raw 64-bit patterns.
 */
#include "foundation/special_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// memcpy reads the bits without breaking the aliasing rules, as a pointer cast would.
std::uint64_t Bits(double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

TEST(SpecialNumbersTest, EachHasItsOwnBitPatternAndIsNaN) {
  EXPECT_EQ(Bits(Cardyx::InvalidNumber()), 0x7FF8600000000000ull);
  EXPECT_EQ(Bits(Cardyx::EmptyNumber()), 0x7FF8700000000000ull);
  EXPECT_TRUE(std::isnan(Cardyx::InvalidNumber()));
  EXPECT_TRUE(std::isnan(Cardyx::EmptyNumber()));
  EXPECT_FALSE(Cardyx::InvalidNumber() == Cardyx::InvalidNumber());
}

TEST(SpecialNumbersTest, RecognisedByTheWholePatternOnly) {
  const double invalid = Cardyx::InvalidNumber(), empty = Cardyx::EmptyNumber();
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(invalid));
  EXPECT_FALSE(Cardyx::IsInvalidNumberBits(empty));
  EXPECT_TRUE(Cardyx::IsEmptyNumberBits(empty));
  EXPECT_FALSE(Cardyx::IsEmptyNumberBits(invalid));
  // -invalid differs from invalid in the sign bit alone, so a match that ignored the sign would
  // fail here.
  for (double other : {std::nan(""), -invalid, 0.0, 1.0, static_cast<double>(INFINITY)}) {
    EXPECT_FALSE(Cardyx::IsInvalidNumberBits(other)) << other;
    EXPECT_FALSE(Cardyx::IsEmptyNumberBits(other)) << other;
  }
}

}  // namespace
