// number_text.h — the texts of numbers that the vireonix command writes, in the classic locale.
//
// Every text is built only from the characters std::to_chars reports as written: a form that does
// not fit its buffer is never used, so no byte that was not formatted reaches an output. A value
// whose fixed form would not fit (about 1e62 and beyond at the summary's widths) is written in
// scientific notation with as many decimals instead.
#pragma once
#include <charconv>
#include <string>
#include <system_error>

namespace Vireonix {

namespace number_text_detail {

// The largest text any form below can need: a sign, 17 significant digits, a point and an
// exponent fit in 32 bytes; fixed texts longer than this fall back to scientific notation.
inline constexpr int kNumberTextBytes = 64;
// The most decimals a scientific fallback keeps (a double holds 17 significant digits).
inline constexpr int kMostDecimals = 16;

template <typename... Format>
bool Append(std::string& out, double value, Format... format) {
  char buffer[kNumberTextBytes];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  if (result.ec != std::errc()) return false;
  out.append(buffer, result.ptr);
  return true;
}

inline std::string Scientific(double value, int decimals) {
  std::string text;
  decimals = decimals < 0 ? 0 : decimals > kMostDecimals ? kMostDecimals : decimals;
  Append(text, value, std::chars_format::scientific, decimals);  // always fits 64 bytes
  return text;
}

}  // namespace number_text_detail

// The shortest text that reads back as the same double ("0.001", "1e-300", "inf", "nan"),
// appended to `out`.
inline void AppendShortestNumber(std::string& out, double value) {
  if (!number_text_detail::Append(out, value)) out += number_text_detail::Scientific(value, 16);
}
inline std::string ShortestNumber(double value) {
  std::string text;
  AppendShortestNumber(text, value);
  return text;
}

// At most `significant` significant digits (printf's "%.<significant>g"), 1 to 17, appended.
inline void AppendSignificantNumber(std::string& out, double value, int significant) {
  if (!number_text_detail::Append(out, value, std::chars_format::general, significant))
    out += number_text_detail::Scientific(value, significant - 1);
}
inline std::string SignificantNumber(double value, int significant) {
  std::string text;
  AppendSignificantNumber(text, value, significant);
  return text;
}

// `decimals` digits after the point ("570.0"); a value too large for that in 64 characters is
// written "1.2346e+62" with the same number of decimals.
inline std::string FixedNumber(double value, int decimals) {
  std::string text;
  if (!number_text_detail::Append(text, value, std::chars_format::fixed, decimals))
    return number_text_detail::Scientific(value, decimals);
  return text;
}

}  // namespace Vireonix
