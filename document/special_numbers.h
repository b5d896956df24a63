// special_numbers.h — the two NaNs that settings and numeric fields use as markers.
//
// EmptyNumber (bits 0x7FF8700000000000): a numeric field or setting that holds no value yet (a
// box left empty). InvalidNumber (bits 0x7FF8600000000000, analysis/loop_event.h): a text that
// does not parse as a number, and any value a calculation cannot compute. Code that tests for
// either compares the whole bit pattern; any other NaN is neither. Both are NaN for arithmetic.
#pragma once
#include <bit>
#include <cstdint>

#include "analysis/loop_event.h"

namespace Cardyx {

inline constexpr std::uint64_t kEmptyNumberBits = 0x7FF8700000000000ull;

inline double EmptyNumber() { return std::bit_cast<double>(kEmptyNumberBits); }
inline bool IsEmptyNumberBits(double value) {
  return std::bit_cast<std::uint64_t>(value) == kEmptyNumberBits;
}

}  // namespace Cardyx
