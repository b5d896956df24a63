// grid_types.h — the grid's coordinates and cell values.
//
// GridPos is a position on one axis that carries the number of header lines of its axis: index -
// fixed is the data index, index < fixed lies on a header line, a negative number means unset.
// GridRange is a rectangle of cells with exclusive ends.
#pragma once
#include <cstdint>
#include <optional>

#include "foundation/qor_string.h"
#include "tableview/table_interfaces.h"

namespace TVF_Grid {

struct GridPos {
  std::int32_t index = -1;
  std::int32_t fixed = -1;

  bool IsSet() const { return index >= 0 && fixed >= 0; }
  bool IsHeader() const { return index < fixed || fixed < 0; }
  std::int32_t DataIndex() const { return index - fixed; }
  // Equal when both are unset or both are set with equal indexes (fixed counts are not compared).
  friend bool operator==(const GridPos& a, const GridPos& b) {
    if (!a.IsSet() || !b.IsSet()) return !a.IsSet() && !b.IsSet();
    return a.index == b.index;
  }
};

struct GridCell {
  GridPos row;
  GridPos column;
  friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct GridRange {
  GridPos rowBegin, rowEnd, columnBegin, columnEnd;

  bool IsValid() const {
    return rowBegin.IsSet() && rowEnd.IsSet() && columnBegin.IsSet() && columnEnd.IsSet() &&
           rowBegin.index < rowEnd.index && columnBegin.index < columnEnd.index;
  }
  bool IsOneCell() const {
    return IsValid() && rowEnd.index - rowBegin.index == 1 &&
           columnEnd.index - columnBegin.index == 1;
  }
  bool HasRow(std::int32_t row) const {
    return IsValid() && row >= rowBegin.index && row < rowEnd.index;
  }
  bool HasColumn(std::int32_t column) const {
    return IsValid() && column >= columnBegin.index && column < columnEnd.index;
  }
  bool Contains(const GridCell& cell) const {
    return HasRow(cell.row.index) && HasColumn(cell.column.index);
  }
  // Grows the range to include the cell (an unset end takes the cell's position).
  void Extend(const GridCell& cell);
  friend bool operator==(const GridRange&, const GridRange&) = default;
};

// The 64-bit coordinate of a cell sent to the table's interfaces: absolute row low, absolute
// column high.
inline TableView::CellCoordinate ToCoordinate(const GridCell& cell) {
  return TableView::MakeCell(static_cast<std::uint32_t>(cell.row.index),
                             static_cast<std::uint32_t>(cell.column.index));
}

// A cell value being edited: text, or a list index with its text.
class CellData {
 public:
  virtual ~CellData() = default;
  virtual Qor::String GetText() const = 0;
};

class TVF_CellStringData : public CellData {
 public:
  explicit TVF_CellStringData(Qor::String text) : text_(std::move(text)) {}
  Qor::String GetText() const override { return text_; }
  void SetText(const Qor::String& text) { text_ = text; }

 private:
  Qor::String text_;
};

class TVF_CellUint32Data : public CellData {
 public:
  // Stores the value; the text is its decimal form read as a signed 32-bit number (so a list
  // with no selection, index 0xFFFFFFFF, reads "-1").
  void SetValue(std::uint32_t value);
  std::uint32_t GetValue() const { return value_; }
  Qor::String GetText() const override { return text_; }

 private:
  std::uint32_t value_ = 0;
  Qor::String text_;
};

// A list cell's text read as an index: leading blanks skipped, then an optional "+" and decimal
// digits (what follows them is ignored); text that is no number gives 0. A negative number or one
// beyond 32 bits is refused (none).
std::optional<std::uint32_t> ParseListIndex(std::u16string_view text);

}  // namespace TVF_Grid
