// special_numbers.h — the two quiet NaNs with a meaning of their own in the module.
//
// InvalidNumber() (bits 0x7FF8600000000000) is "no value": a result that cannot be computed (a
// loop parameter, a fit, a relation, a table cell of a loop that cannot be read) and a value typed
// as text that does not parse as a number.
// EmptyNumber() (bits 0x7FF8700000000000) is "not set": a numeric setting or field that holds no
// value yet.
// Both are NaN for arithmetic and comparisons. Code that tells them apart compares the whole
// 64-bit pattern (IsInvalidNumberBits, IsEmptyNumberBits), never a plain NaN test: any other NaN,
// such as the result of arithmetic on one of them, is neither.
#pragma once
#include <bit>
#include <cstdint>

namespace Cardyx {

inline constexpr std::uint64_t kInvalidNumberBits = 0x7FF8600000000000ull;
inline constexpr std::uint64_t kEmptyNumberBits = 0x7FF8700000000000ull;

constexpr double InvalidNumber() { return std::bit_cast<double>(kInvalidNumberBits); }
constexpr double EmptyNumber() { return std::bit_cast<double>(kEmptyNumberBits); }

constexpr bool IsInvalidNumberBits(double value) {
  return std::bit_cast<std::uint64_t>(value) == kInvalidNumberBits;
}
constexpr bool IsEmptyNumberBits(double value) {
  return std::bit_cast<std::uint64_t>(value) == kEmptyNumberBits;
}

}  // namespace Cardyx
