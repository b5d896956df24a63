#include "document/setting_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/base/utf.h"

namespace Cardyx {

namespace {

std::string FormatNumber(double v) {
  if (IsEmptyNumberBits(v)) return "empty";
  if (std::isnan(v)) return "nan";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// A number's text as every door reads it, a page's box and the settings dialog included: blanks
// around it are forgiven, and so is one plus sign before it ("+100", " 5 "); what is left must be
// the whole number.
std::string_view NumberCore(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-')
    text.remove_prefix(1);
  return text;
}

std::optional<double> ReadNumber(const std::string& whole) {
  const std::string_view text = NumberCore(whole);
  if (text == "empty") return EmptyNumber();
  if (text == "nan") return InvalidNumber();
  double v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> ReadInt(const std::string& whole) {
  const std::string_view text = NumberCore(whole);
  std::int32_t v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

template <class Items, class Format>
std::string FormatList(const Items& items, Format format) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ",";
    out += format(item);
    first = false;
  }
  return out + "]";
}

std::string FormatUnit(const UnitSetting& unit) {
  return Utf16ToUtf8(std::u16string(unit.ToString().View()));
}

// "mS" is milli-siemens: a leading prefix letter before more text is the prefix; "u" is the
// ASCII form of the micro sign and is held as the sign, as a record reads it back.
std::optional<UnitSetting> ReadUnit(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  if (u.empty()) return UnitSetting();
  static constexpr std::u16string_view kPrefixes = u"afpnu\u00B5mkMG";
  if (u == u"mmHg") return UnitSetting(u, 0);  // millimetres of mercury, not a prefix
  if (u.size() > 1 && kPrefixes.find(u[0]) != std::u16string_view::npos)
    return UnitSetting(u.substr(1), u[0] == u'u' ? u'\u00B5' : u[0]);
  return UnitSetting(u, 0);
}

}  // namespace

std::string FormatSettingValue(const SettingValue& value) {
  switch (TypeOf(value)) {
    case SettingType::kInt:
      return std::to_string(*SettingAs<SettingType::kInt>(value));
    case SettingType::kChannel: {
      const std::int32_t channel = *SettingAs<SettingType::kChannel>(value);
      return channel == NoChannel ? "none" : std::to_string(channel);
    }
    case SettingType::kBool:
      return *SettingAs<SettingType::kBool>(value) ? "true" : "false";
    case SettingType::kDouble:
      return FormatNumber(*SettingAs<SettingType::kDouble>(value));
    case SettingType::kUnit:
      return FormatUnit(*SettingAs<SettingType::kUnit>(value));
    case SettingType::kString:
      return Utf16ToUtf8(std::u16string(SettingAs<SettingType::kString>(value)->View()));
    case SettingType::kDoubleVector:
      return FormatList(*SettingAs<SettingType::kDoubleVector>(value), &FormatNumber);
    case SettingType::kBolusList:
      return std::to_string(SettingAs<SettingType::kBolusList>(value)->size()) + " boluses";
    case SettingType::kIntSet:
      return FormatList(*SettingAs<SettingType::kIntSet>(value),
                        [](std::int32_t v) { return std::to_string(v); });
    case SettingType::kDataPosition: {
      const DataPosition& p = *SettingAs<SettingType::kDataPosition>(value);
      return std::to_string(p.record) + ":" + std::to_string(p.tick);
    }
    case SettingType::kIndexSet:
      return FormatList(*SettingAs<SettingType::kIndexSet>(value),
                        [](std::int32_t v) { return std::to_string(v); });
    case SettingType::kMatrix: {
      const ValueMatrix& m = *SettingAs<SettingType::kMatrix>(value);
      return std::to_string(m.rows) + "x" + std::to_string(m.columns) +
             FormatList(m.values, &FormatNumber);
    }
  }
  return std::string();
}

bool ParseSettingValue(const SettingValue& value, const std::string& text) {
  switch (TypeOf(value)) {
    case SettingType::kInt:
      if (auto v = ReadInt(text)) return *SettingAs<SettingType::kInt>(value) = *v, true;
      return false;
    case SettingType::kChannel:
      if (text == "none") return *SettingAs<SettingType::kChannel>(value) = NoChannel, true;
      if (auto v = ReadInt(text); v && *v >= 0)
        return *SettingAs<SettingType::kChannel>(value) = *v, true;
      return false;
    case SettingType::kBool:
      if (text != "true" && text != "false") return false;
      *SettingAs<SettingType::kBool>(value) = text == "true";
      return true;
    case SettingType::kDouble:
      if (auto v = ReadNumber(text)) return *SettingAs<SettingType::kDouble>(value) = *v, true;
      return false;
    case SettingType::kUnit:
      if (auto v = ReadUnit(text)) return *SettingAs<SettingType::kUnit>(value) = *v, true;
      return false;
    case SettingType::kString:
      *SettingAs<SettingType::kString>(value) = Qor::String(Utf8ToUtf16(text));
      return true;
    case SettingType::kDataPosition: {
      const auto colon = text.find(':');
      if (colon == std::string::npos) return false;
      const auto record = ReadInt(text.substr(0, colon));
      const auto tick = ReadInt(text.substr(colon + 1));
      if (!record || !tick) return false;
      *SettingAs<SettingType::kDataPosition>(value) = DataPosition{*tick, *record};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace Cardyx
