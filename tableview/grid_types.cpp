#include "tableview/grid_types.h"

#include <sstream>
#include <string>


namespace TVF_Grid {

void GridRange::Extend(const GridCell& cell) {
  if (!rowBegin.IsSet() || cell.row.index < rowBegin.index) rowBegin = cell.row;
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

std::uint32_t ParseListIndex(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  std::istringstream in(narrow);
  in.imbue(std::locale::classic());
  unsigned int value = 0;
  if (!(in >> value)) return 0;
  return value;
}

}  // namespace TVF_Grid
