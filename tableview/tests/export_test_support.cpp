#include "tableview/tests/export_test_support.h"

#include "platform/win/gdi/gdi.h"
#include "platform/win/kernel/memory_status.h"
#include "platform/win/user/desktop.h"

namespace tableview_test {

using TableView::CellColumn;
using TableView::CellRow;

HRESULT SheetTable::QueryInterface(REFIID iid, void** out) {
  *out = nullptr;
  if (iid == IID_ITableStoredRowInfo) *out = static_cast<ITableStoredRowInfo*>(this);
  if (iid == IID_IUnknown || iid == IID_ITableDataManager)
    *out = static_cast<ITableDataManager*>(this);
  return *out ? S_OK : E_NOINTERFACE;
}

HRESULT SheetTable::GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) {
  const Sheet& s = Of(area);
  const std::uint32_t row = CellRow(cell), column = CellColumn(cell);
  std::u16string value;
  if (row == 0) {
    if (column >= 1 && column - 1 < s.titles.size()) value = s.titles[column - 1];
  } else if (row - 1 < s.rows.size() && column < s.rows[row - 1].size()) {
    value = s.rows[row - 1][column];
  }
  *text = Qor::String(std::u16string_view(value));
  return S_OK;
}

HRESULT SheetTable::GetCellStyle(DWORD area, TableView::CellCoordinate cell,
                                 std::uint32_t* style) {
  const Sheet& s = Of(area);
  auto it = s.styles.find(cell);
  if (it != s.styles.end())
    *style = it->second;
  else
    *style = CellRow(cell) == 0 && CellColumn(cell) > 0 ? TableView::kCellTitle
                                                         : TableView::kCellOrdinary;
  return S_OK;
}

HRESULT SheetTable::GetColumnCount(DWORD area, LONG* count) {
  *count = static_cast<LONG>(Of(area).titles.size()) + 1;
  return S_OK;
}

HRESULT SheetTable::GetTableName(DWORD, Qor::String* name) {
  *name = u"Sheet";
  return S_OK;
}

HRESULT SheetTable::GetStoredRowCount(DWORD area, LONG* count) {
  *count = static_cast<LONG>(Of(area).rows.size()) + 1;
  return S_OK;
}

void ExportTest::SetUp() {
  sw::ResetDesktop();
  gdi::ResetSysColors();
  sw::kernel::ResetMemoryStatus();
  host_.emplace();
}

void ExportTest::TearDown() {
  for (auto* grid : {mainGrid, summaryGrid})
    if (grid) grid->SetRenderer(nullptr);
  for (auto* renderer : {mainRenderer, summaryRenderer})
    if (renderer) renderer->Release();
  frame_.reset();
  if (owner_) ::DestroyWindow(owner_);
  sw::ResetDesktop();
  sw::kernel::ResetMemoryStatus();
  host_.reset();
}

void ExportTest::MakeTable() {
  owner_ = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 100, 100, 420, 320, nullptr,
                             nullptr, nullptr, nullptr);
  frame_ = std::make_unique<owl::TWindow>(owner_);
  int y = 0;
  for (DWORD area : {TableView::kMainArea, TableView::kSummaryArea}) {
    auto* grid = new TVF_Grid::EventGridControl(frame_.get());
    grid->SetIds(area, area);
    grid->SetInterfaces(&table, &table, nullptr, nullptr);
    grid->CreateSelection();
    grid->Attr.X = 0, grid->Attr.Y = y;
    grid->Attr.W = 400, grid->Attr.H = 150;
    y += 150;
    EXPECT_TRUE(grid->Create());
    auto* renderer = new TVF_Renderer(grid);
    renderer->Bind(nullptr, &table, static_cast<ITableStoredRowInfo*>(&table), area);
    grid->SetRenderer(renderer);
    renderer->RefreshColumns();
    (area == TableView::kMainArea ? mainGrid : summaryGrid) = grid;
    (area == TableView::kMainArea ? mainRenderer : summaryRenderer) = renderer;
  }
  sw::PumpUntilIdle();
}

TableView::TableExportSource ExportTest::Source(DWORD options) {
  mainGrid->rowMode = summaryGrid->rowMode = (options & TableView::kOptionRowMode) != 0;
  return {mainGrid, summaryGrid, mainRenderer, summaryRenderer, options, owner_};
}

std::u16string ExportTest::Text(DWORD options, std::u16string_view separator) {
  std::u16string text;
  EXPECT_EQ(TableView::BuildTableText(Source(options), separator, &text), S_OK);
  return text;
}

std::optional<std::vector<std::vector<std::u16string>>> ReadRfc4180(std::u16string_view text,
                                                                    char16_t separator) {
  std::vector<std::vector<std::u16string>> records;
  std::vector<std::u16string> record;
  std::u16string field;
  size_t i = 0;
  bool fieldStarted = false;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (!fieldStarted && c == u'"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return std::nullopt;  // unterminated
        if (text[i] == u'"') {
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            field.push_back(u'"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
      fieldStarted = true;
      if (i < text.size() && text[i] != separator && text[i] != u'\r') return std::nullopt;
      continue;
    }
    if (c == separator) {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = false;
      ++i;
    } else if (c == u'\r') {
      if (i + 1 >= text.size() || text[i + 1] != u'\n') return std::nullopt;
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      fieldStarted = false;
      i += 2;
    } else if (c == u'"' || c == u'\n') {
      return std::nullopt;  // a quote or a bare line feed inside an unquoted field
    } else {
      field.push_back(c);
      fieldStarted = true;
      ++i;
    }
  }
  if (fieldStarted || !record.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace tableview_test
