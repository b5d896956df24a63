#include "document/setting_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/prefix_letters.h"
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
// the whole number. A control character (a tab, a line end) is no blank: it is refused around a
// number as inside a unit's text.
std::string_view NumberCore(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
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
  // A negative zero is the number 0: held as -0 it would print as "-0" and read back as a sign
  // that no calibration, threshold or bound tells from 0.
  return v == 0.0 ? 0.0 : v;
}

// A whole number in any spelling a number has ("10", "1e1", "10.0", "-0"), as a macro's number
// or a command's argument is the same whole number; anything else is none.
std::optional<double> ReadWhole(std::string_view text) {
  double v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(v) ||
      v != std::trunc(v))
    return std::nullopt;
  return v == 0.0 ? 0.0 : v;
}

std::optional<std::int32_t> ReadInt(const std::string& whole) {
  const std::string_view text = NumberCore(whole);
  std::int32_t v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return v;
  const std::optional<double> number = ReadWhole(text);
  if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
      *number > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*number);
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

// "mS" is milli-siemens: a leading prefix letter before more text is the prefix, read by the
// table a recording's header units are read by (prefix_letters.h): "u" and the Greek small
// letter mu are the micro sign and are held as the sign, as a record reads it back.
std::optional<UnitSetting> ReadUnit(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  if (u.empty()) return UnitSetting();
  if (u == u"mmHg") return UnitSetting(u, 0);  // millimetres of mercury, not a prefix
  if (u.size() > 1 && HeldPrefixLetter(u[0]) != 0)
    return UnitSetting(u.substr(1), HeldPrefixLetter(u[0]));
  return UnitSetting(u, 0);
}

// The text of a list "[A,B,…]" split at its top-level commas (none inside parentheses or
// brackets); "[]" gives no items. Nothing when the text is not one bracketed list.
std::optional<std::vector<std::string_view>> ListItems(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::vector<std::string_view> items;
  if (text.empty()) return items;
  int depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') {
      if (--depth < 0) return std::nullopt;
    }
    if (c == ',' && depth == 0) {
      items.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  if (depth != 0) return std::nullopt;
  items.push_back(text.substr(from));
  return items;
}

std::optional<std::vector<double>> ReadNumberList(std::string_view text) {
  const auto items = ListItems(text);
  if (!items) return std::nullopt;
  std::vector<double> values;
  for (std::string_view item : *items) {
    const auto v = ReadNumber(std::string(item));
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

template <class Set>
std::optional<Set> ReadIntSet(std::string_view text) {
  const auto items = ListItems(text);
  if (!items) return std::nullopt;
  Set set;
  for (std::string_view item : *items) {
    const auto v = ReadInt(std::string(item));
    if (!v) return std::nullopt;
    set.insert(*v);
  }
  return set;
}

std::optional<DataPosition> ReadPosition(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto record = ReadInt(std::string(text.substr(0, colon)));
  const auto tick = ReadInt(std::string(text.substr(colon + 1)));
  if (!record || !tick) return std::nullopt;
  return DataPosition{*tick, *record};
}

std::string FormatPosition(std::int32_t record, std::int32_t tick) {
  return std::to_string(record) + ":" + std::to_string(tick);
}

// A bolus: "(VP,START,END,[LOOPS])": the Vp it gave, the analysis region it was taken over (each
// end a record:sample, the block before its offset as the state record keeps them) and the loops
// excluded then.
std::string FormatBolus(const BolusEntry& bolus) {
  std::string indices = "[";
  for (const std::int32_t i : bolus.indices)
    indices += (indices.size() > 1 ? "," : "") + std::to_string(i);
  return "(" + FormatNumber(bolus.value) + "," + FormatPosition(bolus.b, bolus.a) + "," +
         FormatPosition(bolus.d, bolus.c) + "," + indices + "])";
}

std::optional<BolusEntry> ReadBolus(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
  // The fields as a list's items: the same splitting at top-level commas.
  const std::string inside = "[" + std::string(text.substr(1, text.size() - 2)) + "]";
  const auto fields = ListItems(inside);
  if (!fields || fields->size() != 4) return std::nullopt;
  const auto value = ReadNumber(std::string((*fields)[0]));
  const auto start = ReadPosition((*fields)[1]);
  const auto end = ReadPosition((*fields)[2]);
  const auto indices = ReadIntSet<std::set<std::int32_t>>((*fields)[3]);
  if (!value || !start || !end || !indices) return std::nullopt;
  BolusEntry bolus;
  bolus.value = *value;
  bolus.b = start->record;
  bolus.a = start->tick;
  bolus.d = end->record;
  bolus.c = end->tick;
  bolus.indices = *indices;
  return bolus;
}

std::optional<BolusList> ReadBolusList(std::string_view text) {
  const auto items = ListItems(text);
  if (!items) return std::nullopt;
  BolusList list;
  for (std::string_view item : *items) {
    auto bolus = ReadBolus(item);
    if (!bolus) return std::nullopt;
    list.push_back(std::move(*bolus));
  }
  return list;
}

// "RxC[v,…]": R rows and C columns, R × C values row by row.
std::optional<ValueMatrix> ReadMatrix(std::string_view text) {
  const auto x = text.find('x');
  const auto open = text.find('[');
  if (x == std::string_view::npos || open == std::string_view::npos || x > open)
    return std::nullopt;
  const auto isWhole = [](std::string_view digits) {
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view rowText = text.substr(0, x), columnText = text.substr(x + 1, open - x - 1);
  if (!isWhole(rowText) || !isWhole(columnText)) return std::nullopt;
  const auto rows = ReadInt(std::string(rowText));
  const auto columns = ReadInt(std::string(columnText));
  auto values = ReadNumberList(text.substr(open));
  if (!rows || !columns || !values ||
      static_cast<std::uint64_t>(*rows) * static_cast<std::uint64_t>(*columns) != values->size())
    return std::nullopt;
  ValueMatrix m;
  m.rows = *rows;
  m.columns = *columns;
  m.values = std::move(*values);
  return m;
}

}  // namespace

bool IsWholeNumberText(const std::string& text) { return ReadWhole(NumberCore(text)).has_value(); }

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
      return FormatList(*SettingAs<SettingType::kBolusList>(value), &FormatBolus);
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
    case SettingType::kDataPosition:
      if (auto v = ReadPosition(text))
        return *SettingAs<SettingType::kDataPosition>(value) = *v, true;
      return false;
    case SettingType::kDoubleVector:
      if (auto v = ReadNumberList(text))
        return *SettingAs<SettingType::kDoubleVector>(value) = std::move(*v), true;
      return false;
    case SettingType::kBolusList:
      if (auto v = ReadBolusList(text))
        return *SettingAs<SettingType::kBolusList>(value) = std::move(*v), true;
      return false;
    case SettingType::kIntSet:
      if (auto v = ReadIntSet<IntSet>(text))
        return *SettingAs<SettingType::kIntSet>(value) = std::move(*v), true;
      return false;
    case SettingType::kIndexSet:
      if (auto v = ReadIntSet<IndexSet>(text))
        return *SettingAs<SettingType::kIndexSet>(value) = std::move(*v), true;
      return false;
    case SettingType::kMatrix:
      if (auto v = ReadMatrix(text))
        return *SettingAs<SettingType::kMatrix>(value) = std::move(*v), true;
      return false;
  }
  return false;
}

}  // namespace Cardyx
