// renderer_test_support.h — a grid painted by a TVF_Renderer over the fake table, with a table
// view manager that answers column widths, and a helper that paints one column into a memory DC.
#pragma once
#include <map>
#include <vector>

#include "platform/win/gdi/gdi.h"
#include "tableview/table_renderer.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {

// Column widths by position (others fail, so the renderer's default applies).
class FakeManager : public ITableViewMgrInternal {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT MoveColumn(DWORD, LONG, LONG) override { return S_OK; }
  HRESULT GetColumnWidth(DWORD, LONG position, LONG* width) override {
    auto it = widths.find(position);
    if (it == widths.end()) return E_FAIL;
    *width = it->second;
    return S_OK;
  }
  HRESULT SetColumnWidth(DWORD, LONG position, LONG width) override {
    widths[position] = width;
    return S_OK;
  }
  std::map<LONG, LONG> widths;
};

class RendererTest : public GridTest {
 protected:
  void TearDown() override;
  // A grid of `rows` data rows over a table of `columns` data columns, painted by a renderer bound
  // to the table (area 8) whose columns are refreshed.
  TVF_Renderer& Bind(int columns, int rows);
  // Paints display column `column` for data rows [first, first + count) into a memory DC at x 10 …
  // 110, rows 16 pixels high from y 0; answers the DC's ops.
  std::vector<gdi::Op> PaintColumn(int column, int first, int count, int* widest = nullptr,
                                   int* lowest = nullptr);
  // The ExtTextOut of the row whose top is y, or null.
  static const gdi::Op* TextAt(const std::vector<gdi::Op>& ops, int y);

  FakeManager manager;
  TVF_Renderer* tv = nullptr;
};

}  // namespace tableview_test
