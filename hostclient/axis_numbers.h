// axis_numbers.h — how a graph axis writes its tick numbers, shared by the host's axis controls
// (the views' axes) and the module's own pictures, so that every axis of the system writes a value
// alike. Header-only: the host's programs link no library of the module.
//
// A tick is written with the fewest decimals that tell neighbouring ticks apart ("12.5", "-0"
// written "0"); when the widest of an axis's numbers written so is wider than "-00000000" in the
// axis's font (values of 10¹² units, or of 10⁻¹² units, in full), every number of that axis is
// written in scientific form with the fewest mantissa decimals that tell ticks `step` apart
// ("1.05e14", "-2.6e-12", "0" for a value that rounds to zero).
#pragma once
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace AxisNumbers {

// The widest number written in full: wider ones go to scientific form.
inline constexpr std::u16string_view kPlainRoom = u"-00000000";

// `value` with `decimals` decimals in the classic locale; "-0" and "-0.00" are written unsigned.
inline std::u16string Fixed(double value, int decimals) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                    std::chars_format::fixed, std::clamp(decimals, 0, 20));
  if (result.ec != std::errc()) return u"";
  std::u16string text(buffer, result.ptr);
  if (text.size() > 1 && text[0] == u'-' &&
      text.find_first_not_of(u"0.", 1) == std::u16string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// `value` in scientific form with the fewest mantissa decimals that tell ticks `step` apart.
inline std::u16string Scientific(double value, double step) {
  constexpr double kEpsilon = 1e-9;
  if (!std::isfinite(value) || !(step > 0.0) || std::fabs(value) < step / 2) return u"0";
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) + kEpsilon));
  const int stepExponent = static_cast<int>(std::floor(std::log10(step) + kEpsilon));
  double mantissa = value / std::pow(10.0, exponent);
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), mantissa, std::chars_format::fixed,
                              std::clamp(exponent - stepExponent, 0, 15));
  if (result.ec != std::errc()) return u"";
  std::string text(buffer, result.ptr);
  int shown = exponent;
  // A mantissa that rounds up to 10 ("9.99" → "10.0") is written with the next power.
  if (text == "10" || text.rfind("10.", 0) == 0 || text == "-10" || text.rfind("-10.", 0) == 0) {
    ++shown;
    mantissa = value / std::pow(10.0, shown);
    result = std::to_chars(buffer, buffer + sizeof(buffer), mantissa, std::chars_format::fixed,
                           std::clamp(shown - stepExponent, 0, 15));
    text.assign(buffer, result.ptr);
  }
  text += "e" + std::to_string(shown);
  return std::u16string(text.begin(), text.end());
}

// The numbers of an axis's ticks `values` (`decimals` and `step` of their layout), as the axis
// writes them; `width` measures a text in the axis's font (pixels).
template <class Width>
std::vector<std::u16string> Labels(const std::vector<double>& values, int decimals, double step,
                                   const Width& width) {
  std::vector<std::u16string> labels;
  int widest = 0;
  for (const double value : values) {
    labels.push_back(Fixed(value, decimals));
    widest = std::max(widest, static_cast<int>(width(labels.back())));
  }
  if (widest > static_cast<int>(width(std::u16string(kPlainRoom)))) {
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = Scientific(values[i], step);
  }
  return labels;
}

}  // namespace AxisNumbers
