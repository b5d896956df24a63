// prefixed_unit.h — SI prefixes, units with a prefix letter, and 64-bit rationals.
//
// Prefix letters (case-sensitive; micro is "u" or U+00B5), their decimal exponents and the host's
// prefix codes: E 18 (-), P 15 (-), T 12 (-), G 9 (11), M 6 (10), k 3 (9), none 0 (1), m -3 (7),
// u/U+00B5 -6 (6), n -9 (5), p -12 (4), f -15 (3), a -18 (2). Code 0 means "no host code"; code 8
// is unused.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/qor_string.h"

// The host's unit-name interface (declared by the host client); an IUnknown.
struct IUnitName;

// Exponent of a prefix letter; 0 for no prefix and for any other character.
std::int32_t SiPrefixExponent(char16_t letter);
// The factor from base units to prefixed units, 10^-exponent, as exact decimal constants
// ("m" 1e3, "k" 1e-3 ...); 1.0 for 0 and U+00A0; 0.0 for any other character.
double SiPrefixScale(char16_t letter);

class PrefixedUnit {
 public:
  PrefixedUnit() = default;
  PrefixedUnit(std::u16string unit, char16_t prefix) : unit_(std::move(unit)), prefix_(prefix) {}

  const std::u16string& Unit() const { return unit_; }
  char16_t Prefix() const { return prefix_; }
  void SetUnit(std::u16string unit) { unit_ = std::move(unit); }
  void SetPrefix(char16_t prefix) { prefix_ = prefix; }

  // 10^exponent of the prefix; 1 without a prefix or for a letter outside the table.
  double PrefixFactor() const;
  // Prefix letter then unit ("mL"), or the unit alone.
  Qor::String ToString() const;
  // The host's code: 1 without a prefix, 0 for a letter without a code.
  std::int32_t PrefixCode() const;
  // 2 a, 3 f, 4 p, 5 n, 6 U+00B5, 7 m, 9 k, 10 M, 11 G; any other code clears the prefix.
  void SetPrefixFromCode(std::int32_t code);
  // Same unit text and the same prefix letter ("u" and U+00B5 differ here).
  bool operator==(const PrefixedUnit& other) const {
    return prefix_ == other.prefix_ && unit_ == other.unit_;
  }

  // The host's unit-name object for this unit: first releases and clears *result, then asks the
  // unit-name factory (the host's units service) for a name from (PrefixCode(), unit text, 0).
  // S_FALSE and a null result without a factory.
  HRESULT CreateUnitName(IUnitName** result) const;

 private:
  std::u16string unit_;
  char16_t prefix_ = 0;
};

// Creates a host unit name from (prefix code, unit text, 0); installed by the host client when
// its units service is available. Without it CreateUnitName gives null.
using UnitNameFactory = HRESULT (*)(std::int32_t prefixCode, const Qor::String& unit,
                                    IUnitName** result);
void SetUnitNameFactory(UnitNameFactory factory);

namespace QorRationalImp {
class bad_rational : public std::domain_error {
 public:
  bad_rational() : std::domain_error("bad rational: zero denominator") {}
};
}  // namespace QorRationalImp

namespace Qor {
// Always reduced; the denominator is positive; zero is 0/1.
struct Rational {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
};
}  // namespace Qor

// Throws QorRationalImp::bad_rational for a zero denominator.
Qor::Rational MakeRational(std::int64_t numerator, std::int64_t denominator);
// Continued-fraction convergents of |x| (at most 20 terms, numerator and denominator kept below
// 2147483646), the sign of x on the numerator.
void ApproximateRational(double x, std::int32_t* numerator, std::int32_t* denominator);
