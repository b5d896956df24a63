// grid_column.h — the grid's columns and the row cursors that walk the rows to paint.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/qor_string.h"
#include "tableview/grid_types.h"

namespace TVF_Grid {

class GridPane;

// Walks rows of equal height: top and bottom pixel of the current row relative to the pane.
class RowPosCursor {
 public:
  virtual ~RowPosCursor() = default;
  virtual void Next() = 0;
  // Moves n rows on; the pixels moved.
  virtual int Advance(int n) = 0;
  virtual bool HasRow() const = 0;

  int top = 0;
  int bottom = 0;
  GridPos row;
  GridPos end;
  int rowHeight = 16;
};

class UniformRowPosCursor : public RowPosCursor {
 public:
  void Next() override;
  int Advance(int n) override;
  bool HasRow() const override { return row.index < end.index; }
};

// Kinds of column: 0 plain, 1 not painted cell by cell, 3 fitted to its content at the next
// paint; ColumnKind reads 2 for a column with the hidden-kind flag.
inline constexpr int kColumnPlain = 0;
inline constexpr int kColumnNotPainted = 1;
inline constexpr int kColumnHiddenKind = 2;
inline constexpr int kColumnFitToContent = 3;

class GridColumn {
 public:
  GridColumn(GridPane* owner, int number, Qor::String title, int width)
      : owner_(owner), title(std::move(title)), number(number), width(width) {}
  virtual ~GridColumn() = default;
  virtual std::unique_ptr<RowPosCursor> CreateRowCursor(const GridPos& begin,
                                                        const GridPos& end) const = 0;
  GridPane* Owner() const { return owner_; }
  int Right() const { return x + width; }

 private:
  GridPane* owner_;

 public:
  Qor::String title;
  Qor::String shortTitle;
  int kind = kColumnPlain;
  int number = 0;
  int x = 0;
  int width = 0;
  int minWidth = 5;
  bool hiddenKind = false;
  bool resizable = true;
};

// All rows have the pane's row height.
class UniformGridColumn : public GridColumn {
 public:
  using GridColumn::GridColumn;
  std::unique_ptr<RowPosCursor> CreateRowCursor(const GridPos& begin,
                                                const GridPos& end) const override;
};

}  // namespace TVF_Grid
