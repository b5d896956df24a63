#include "tableview/grid_column.h"

#include "tableview/grid_control.h"

namespace TVF_Grid {

void UniformRowPosCursor::Next() {
  top = bottom;
  bottom += rowHeight;
  ++row.index;
}

int UniformRowPosCursor::Advance(int n) {
  top += n * rowHeight;
  bottom += n * rowHeight;
  row.index += n;
  return n * rowHeight;
}

std::unique_ptr<RowPosCursor> UniformGridColumn::CreateRowCursor(const GridPos& begin,
                                                                 const GridPos& end) const {
  auto cursor = std::make_unique<UniformRowPosCursor>();
  cursor->rowHeight = Owner()->rowHeight;
  cursor->row = begin;
  cursor->end = end;
  cursor->top = (begin.index - begin.fixed - Owner()->firstRow) * cursor->rowHeight;
  cursor->bottom = cursor->top + cursor->rowHeight;
  return cursor;
}

}  // namespace TVF_Grid
