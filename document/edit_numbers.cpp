#include "document/edit_numbers.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"

namespace Cardyx {

namespace {

// Magnitudes below this count as zero when a value is written (the settings' equality rule).
constexpr double kZeroMagnitude = 1e-32;

// FormatNumberText's flags: fixed, scientific, the stream's general notation.
constexpr std::int32_t kFixed = 0, kScientific = 3, kGeneral = 1;

struct Notation {
  std::int32_t flags;
  unsigned precision;
};

Notation NotationFor(double value) {
  if (std::isnan(value)) return {kScientific, 3};
  const double m = std::fabs(value);
  if (m < kZeroMagnitude) return {kFixed, 0};
  if (m < 0.01) return {kScientific, 3};
  if (m < 10) return {kGeneral, 4};
  if (m < 10000) return {kGeneral, 5};
  if (m < 100000) return {kFixed, 0};
  if (m < 1e10) return {kScientific, 3};
  if (m < 1e100) return {kScientific, 2};
  return {kScientific, 1};
}

}  // namespace

double ParseDoubleText(std::u16string_view text) {
  const std::locale locale = Qor::StreamLocale();
  const auto& ctype = std::use_facet<std::ctype<char16_t>>(locale);
  auto space = [&](char16_t c) { return ctype.is(std::ctype_base::space, c); };
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  if (text.empty()) return EmptyNumber();
  std::basic_istringstream<char16_t> in{std::u16string(text)};
  in.imbue(locale);
  double value = 0;
  in >> value;
  if (in.fail() || in.bad()) return InvalidNumber();
  return value;
}

Qor::String FormatDoubleForEdit(double value) {
  const Notation n = NotationFor(value);
  // A zero is written as 0 whatever its sign (a tiny negative value is no "-0").
  const double shown = !std::isnan(value) && std::fabs(value) < kZeroMagnitude ? 0.0 : value;
  std::u16string text;
  if (!Qor::FormatNumberText(shown, text, n.precision, n.flags)) return Qor::String();
  return Qor::String(std::u16string_view(text));
}

double GetUnitPrefixFactor(std::int32_t prefixCode) {
  PrefixedUnit unit;
  unit.SetPrefixFromCode(prefixCode);
  return unit.PrefixFactor();
}

PrefixedValue MakePrefixedValue(double value, const PrefixedUnit& numerator,
                                const PrefixedUnit& denominator) {
  return {value, numerator.PrefixFactor(), denominator.PrefixFactor()};
}

PrefixedValue ConvertPrefixedRatio(const PrefixedValue& in, std::int32_t numeratorCode,
                                   std::int32_t denominatorCode) {
  const double a = GetUnitPrefixFactor(numeratorCode);
  const double b = GetUnitPrefixFactor(denominatorCode);
  if (std::isnan(in.value)) return {in.value, a, b};
  return {in.value * in.numeratorFactor / in.denominatorFactor * b / a, a, b};
}

}  // namespace Cardyx
