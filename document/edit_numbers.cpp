#include "document/edit_numbers.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <optional>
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

// Texts longer than this that hold nothing but a plain decimal number are read by ReadLongDecimal.
constexpr std::size_t kLongText = 64;

// Whether every unit of `digits` is an ASCII digit (0x30 to 0x39), with no early exit: eight
// units at a time in vector registers (a unit less 0x30 is above 9 as unsigned for any other
// unit), then four at a time in a word: a unit is a digit when its upper twelve bits are 0x003
// and its low four bits plus 6 do not carry into bit 4.
bool AllDigits(std::u16string_view digits) {
  constexpr std::uint64_t kHigh = 0xFFF0FFF0FFF0FFF0u, kDigitHigh = 0x0030003000300030u;
  constexpr std::uint64_t kLow = 0x000F000F000F000Fu, kSix = 0x0006000600060006u;
  constexpr std::uint64_t kCarry = 0x0010001000100010u;
  using Units = std::uint16_t __attribute__((vector_size(16)));
  using Lanes = std::int16_t __attribute__((vector_size(16)));
  constexpr Units kZeroes{0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30};
  constexpr Units kTop{0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
  constexpr std::int16_t kNine = -32768 + 9;
  constexpr Lanes kAboveNine{kNine, kNine, kNine, kNine, kNine, kNine, kNine, kNine};
  Lanes outside{};
  std::size_t i = 0;
  for (; i + 8 <= digits.size(); i += 8) {
    Units units;
    std::memcpy(&units, digits.data() + i, sizeof units);
    // Unsigned 16-bit lanes compare as signed ones once their top bit is flipped (SSE2 has only
    // the signed compare): above 9 is above -32768 + 9.
    const Units flipped = (units - kZeroes) ^ kTop;
    Lanes biased;
    std::memcpy(&biased, &flipped, sizeof biased);
    outside |= biased > kAboveNine;
  }
  std::uint64_t others = 0;
  for (std::size_t lane = 0; lane < 8; ++lane) others |= outside[lane] != 0 ? 1u : 0u;
  for (; i + 4 <= digits.size(); i += 4) {
    std::uint64_t word;
    std::memcpy(&word, digits.data() + i, sizeof word);
    others |= ((word & kHigh) ^ kDigitHigh) | (((word & kLow) + kSix) & kCarry);
  }
  for (; i < digits.size(); ++i) others |= static_cast<unsigned>(digits[i] - u'0') > 9u ? 1u : 0u;
  return others == 0;
}

// A trimmed text of an optional sign, digits and at most one decimal point (at least one digit,
// nothing else), read in one pass; nullopt for any other text. A box read on every keystroke
// makes the stream's reading, one character at a time through its layers, the main cost of typing
// a long number, quadratic in its length. The stream collects the same characters (leading zeros
// make no difference) and converts them with strtod in the classic locale; a result beyond the
// largest double fails there, as here. An integer part of 310 significant digits or more is at
// least 1e309, beyond the largest double (1.8e308), and needs no conversion.
std::optional<double> ReadLongDecimal(std::u16string_view text, char16_t point) {
  const std::size_t start = text.front() == u'+' || text.front() == u'-' ? 1 : 0;
  const std::u16string_view number = text.substr(start);
  // Digits alone are the common case: one pass decides it.
  const bool digitsOnly = AllDigits(number);
  const std::size_t at = digitsOnly ? number.npos : number.find(point);
  if (!digitsOnly && at == number.npos) return std::nullopt;
  const std::u16string_view whole = number.substr(0, at);
  const std::u16string_view fraction =
      digitsOnly ? std::u16string_view() : number.substr(at + 1);
  if (whole.size() + fraction.size() == 0 ||
      (!digitsOnly && (!AllDigits(whole) || !AllDigits(fraction))))
    return std::nullopt;
  const std::size_t significant = whole.size() - std::min(whole.find_first_not_of(u'0'),
                                                           whole.size());
  if (significant >= 310) return InvalidNumber();
  std::string narrow;
  narrow.reserve(text.size());
  if (start == 1) narrow += static_cast<char>(text.front());
  for (char16_t c : whole) narrow += static_cast<char>(c);
  if (at != number.npos) narrow += '.';
  for (char16_t c : fraction) narrow += static_cast<char>(c);
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (classic == locale_t{}) return std::nullopt;  // the stream reads it
  char* end = nullptr;
  const double value = strtod_l(narrow.c_str(), &end, classic);
  if (end == narrow.c_str() || std::isinf(value)) return InvalidNumber();
  return value;
}

}  // namespace

double ParseDoubleText(std::u16string_view text) {
  const std::locale locale = Qor::StreamLocale();
  const auto& ctype = std::use_facet<std::ctype<char16_t>>(locale);
  auto space = [&](char16_t c) { return ctype.is(std::ctype_base::space, c); };
  // Blanks around the number are forgiven, as every other door reads a setting's number; a tab,
  // a line end or another white-space character is not (the stream would skip it).
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  if (text.empty()) return EmptyNumber();
  if (space(text.front()) || space(text.back())) return InvalidNumber();
  if (text.size() > kLongText) {
    const auto& punctuation = std::use_facet<std::numpunct<char16_t>>(locale);
    const char16_t point = punctuation.decimal_point();
    if (punctuation.grouping().empty() && static_cast<unsigned>(point - u'0') > 9u &&
        point != u'+' && point != u'-')
      if (const std::optional<double> value = ReadLongDecimal(text, point)) return *value;
  }
  std::basic_istringstream<char16_t> in{std::u16string(text)};
  in.imbue(locale);
  double value = 0;
  in >> value;
  if (in.fail() || in.bad()) return InvalidNumber();
  // The whole text is the number, as a setting's text is read elsewhere: "100abc", "100 mmHg" or
  // "1e2x" is no number, never its leading part.
  if (in.peek() != std::char_traits<char16_t>::eof()) return InvalidNumber();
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
