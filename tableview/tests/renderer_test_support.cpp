/*
 * Puts a TVF_Renderer over the fake table and paints single columns of it off screen. Bind has to
 * come first, as PaintColumn uses the grid and renderer it sets up; the ops PaintColumn returns
 * can then be searched by row with TextAt.
 */
#include "tableview/tests/renderer_test_support.h"

#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"

namespace tableview_test {

void RendererTest::TearDown() {
  // The grid must drop the renderer before it is released, or it would keep a dangling pointer
  // while the base class tears down.
  if (grid) grid->SetRenderer(nullptr);
  if (tv) tv->Release();
  tv = nullptr;
  GridTest::TearDown();
}

TVF_Renderer& RendererTest::Bind(int columns, int rows) {
  // The grid starts without columns; they come from the table when RefreshColumns runs, so the
  // table's count is set before that.
  MakeGrid(0, rows);
  table.columns = columns;
  tv = new TVF_Renderer(grid);
  tv->Bind(&manager, &table, static_cast<ITableStoredRowInfo*>(&table), TableView::kMainArea);
  grid->SetRenderer(tv);
  grid->rowLabelsFromRenderer = true;
  tv->RefreshColumns();
  sw::PumpUntilIdle();
  return *tv;
}

std::vector<gdi::Op> RendererTest::PaintColumn(int column, int first, int count, int* widest,
                                               int* lowest) {
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 200, 16 * count + 16);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
  HGDIOBJ oldFont = ::SelectObject(mem, grid->CellFont());
  TVF_Grid::UniformRowPosCursor cursor;
  cursor.rowHeight = 16;
  // Grid row 0 is the title row, so data row first is grid row first + 1.
  cursor.row = {first + 1, 1};
  cursor.end = {first + count + 1, 1};
  cursor.top = 0;
  cursor.bottom = 16;
  int w = 0, l = 0;
  EXPECT_TRUE(tv->PaintColumn(mem, {column, 10, 110, 0, 200}, cursor, {first + count + 1, 1}, &w,
                              &l));
  if (widest) *widest = w;
  if (lowest) *lowest = l;
  // Copied, because the list belongs to the DC deleted below.
  std::vector<gdi::Op> ops = *gdi::GetDisplayList(mem);
  ::SelectObject(mem, oldFont);
  ::SelectObject(mem, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(mem);
  return ops;
}

const gdi::Op* RendererTest::TextAt(const std::vector<gdi::Op>& ops, int y) {
  for (const gdi::Op& op : ops)
    if (op.kind == gdi::OpKind::kText && op.label == "ExtTextOut" && !op.points.empty() &&
        op.points[0].y == y)
      return &op;
  return nullptr;
}

}  // namespace tableview_test
