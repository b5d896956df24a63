// grid_test_support.h — a grid in a window of its own over a fake table: a data manager whose
// cell (r, c) reads "r.c", an action handler and an observer that record what they are told, and
// a small renderer that paints cell texts one by one.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/owl/window.h"
#include "tableview/grid_control.h"
#include "testsuite/test_host.h"

namespace tableview_test {

using TableView::CellCoordinate;

class FakeTable : public ITableDataManager, public ITableStoredRowInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_ITableStoredRowInfo) *out = static_cast<ITableStoredRowInfo*>(this);
    if (iid == IID_IUnknown || iid == IID_ITableDataManager)
      *out = static_cast<ITableDataManager*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetCellText(DWORD area, CellCoordinate cell, Qor::String* text) override;
  HRESULT GetCellStyle(DWORD area, CellCoordinate cell, std::uint32_t* style) override;
  HRESULT GetColumnCount(DWORD, LONG* count) override {
    *count = columns + 1;
    return S_OK;
  }
  HRESULT GetSourceName(DWORD, Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetTableName(DWORD, Qor::String* name) override {
    *name = u"Test Table";
    return S_OK;
  }
  HRESULT GetStoredRowCount(DWORD, LONG* count) override {
    *count = rows + 1;
    return S_OK;
  }

  int rows = 0;
  int columns = 0;
  std::map<CellCoordinate, std::u16string> texts;   // overrides of "r.c"
  std::map<CellCoordinate, std::uint32_t> styles;   // overrides of style 0
  int styleCalls = 0;
};

class RecordingActions : public ITableUserActionHandler {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SelectionChanged(DWORD, const TableView::SelectedColumnRows*, LONG) override;
  HRESULT CellClicked(DWORD area, CellCoordinate cell) override;
  HRESULT CellEdited(DWORD area, CellCoordinate cell, const char16_t* text) override;
  HRESULT CellCommand(DWORD first, LONG kind, CellCoordinate cell, LONG item) override;
  HRESULT ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) override;

  std::vector<std::string> calls;
  HRESULT commandAnswer = 0;
};

// Context-menu items for every cell.
class FakeLists : public IListGenerator {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetListItemCount(DWORD, CellCoordinate, LONG* count) override {
    *count = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT GetListItemText(DWORD, CellCoordinate, LONG index, Qor::String* text) override {
    if (index < 0 || index >= static_cast<LONG>(items.size())) return E_FAIL;
    *text = Qor::String::StringFromStdWString(items[static_cast<size_t>(index)]);
    return S_OK;
  }
  std::vector<std::u16string> items;
};

class RecordingObserver : public IObserver {
 public:
  struct Event {
    DWORD id;
    std::vector<std::int32_t> payload;
  };
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) override;
  std::vector<Event> events;
};

// Paints every cell's text through the grid's colours; counts PrepareCell.
class TestRenderer : public TVF_Grid::GridRenderer {
 public:
  explicit TestRenderer(TVF_Grid::GridControl& grid) : grid_(grid) {}
  bool PaintColumn(HDC, const TVF_Grid::ColumnBox&, TVF_Grid::RowPosCursor&,
                   const TVF_Grid::GridPos&, int*, int*) override {
    return true;
  }
  void PrepareCell(const TVF_Grid::GridCell&) override { ++prepared; }
  void FillCellBackground(HDC dc, const TVF_Grid::GridCell& cell, int kind,
                          const COLORREF* colour) override {
    grid_.FillCellBackground(dc, cell, kind, colour);
  }
  void DrawCellFrame(HDC dc, const TVF_Grid::GridCell& cell, const RECT& r, bool) override;
  int prepared = 0;

 private:
  TVF_Grid::GridControl& grid_;
};

// Each test: a fresh desktop, colours and host.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A 400 x 300 grid (row labels 40 wide) of `columns` columns of `width` pixels titled
  // "Column c" and `rows` data rows, painted by the test renderer, observed by `observer`.
  TVF_Grid::EventGridControl& MakeGrid(int columns, int rows, int width = 100,
                                       bool toggle = false, IListGenerator* lists = nullptr,
                                       bool rowMode = false);
  // Paints what is pending and answers the top-level window's ops since the last clear.
  void Render();
  HWND Owner() const { return owner_; }

  FakeTable table;
  RecordingActions actions;
  RecordingObserver observer;
  std::unique_ptr<TestRenderer> renderer;
  TVF_Grid::EventGridControl* grid = nullptr;

 private:
  std::optional<TestSuite::TestHost> host_;
  HWND owner_ = nullptr;
  std::unique_ptr<owl::TWindow> frame_;
};

// The ops of a display list of the given kind.
std::vector<gdi::Op> OpsOfKind(const std::vector<gdi::Op>& ops, gdi::OpKind kind);

}  // namespace tableview_test
