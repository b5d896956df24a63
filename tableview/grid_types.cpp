/*
 * Grows a cell rectangle one cell at a time, keeps a list index together with its text form, and
 * reads text back into such an index within 32-bit limits.
 */
#include "tableview/grid_types.h"

#include <string>


namespace TVF_Grid {

void GridRange::Extend(const GridCell& cell) {
  if (!rowBegin.IsSet() || cell.row.index < rowBegin.index) rowBegin = cell.row;
  // The end is exclusive, so a cell at row 5 moves an end of 5 to 6, while an end of 6 already
  // covers it.
  if (!rowEnd.IsSet() || rowEnd.index <= cell.row.index)
    rowEnd = {cell.row.index + 1, cell.row.fixed};
  if (!columnBegin.IsSet() || cell.column.index < columnBegin.index) columnBegin = cell.column;
  if (!columnEnd.IsSet() || columnEnd.index <= cell.column.index)
    columnEnd = {cell.column.index + 1, cell.column.fixed};
}

void TVF_CellUint32Data::SetValue(std::uint32_t value) {
  value_ = value;
  std::u16string text;
  for (char c : std::to_string(static_cast<std::int32_t>(value))) text.push_back(c);
  text_ = Qor::String::StringFromStdWString(text);
}

std::optional<std::uint32_t> ParseListIndex(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  if (i == text.size() || text[i] < u'0' || text[i] > u'9') return 0u;  // no number
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits; "4294967296" stops here.
    if (value > 0xFFFFFFFFu) return std::nullopt;  // beyond every index
  }
  // "-0" passes and gives 0.
  if (negative && value != 0) return std::nullopt;  // a negative index
  return static_cast<std::uint32_t>(value);
}

}  // namespace TVF_Grid
