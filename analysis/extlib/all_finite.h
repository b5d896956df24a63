// all_finite.h — whether every value of a list of doubles is finite, for the fits that check
// each evaluation's residuals and derivatives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ExtLib {

// Whether every value is finite. An exponent of all ones (infinity or NaN) carries into the sign
// bit when one more is added to it; the sums are or-ed together, two at a time (SSE2 integer
// operations), with no branch per value.
inline bool AllFinite(const double* values, std::size_t count) {
  using Bits2 = std::uint64_t __attribute__((vector_size(16)));
  constexpr std::uint64_t kExponent = 0x7FF0000000000000ull;
  constexpr std::uint64_t kExponentOne = 0x0010000000000000ull;
  const Bits2 exponent = {kExponent, kExponent};
  const Bits2 one = {kExponentOne, kExponentOne};
  Bits2 carried = {0, 0};
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    Bits2 bits;
    std::memcpy(&bits, values + i, sizeof bits);
    carried |= (bits & exponent) + one;
  }
  std::uint64_t any = carried[0] | carried[1];
  if (i < count) {
    std::uint64_t bits;
    std::memcpy(&bits, values + i, sizeof bits);
    any |= (bits & kExponent) + kExponentOne;
  }
  return (any >> 63) == 0;
}

}  // namespace ExtLib
