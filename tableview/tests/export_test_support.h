// export_test_support.h — a table window's parts for the export tests: a main and a summary grid
// (areas 8 and 16), each painted by a bound TVF_Renderer over a sheet of texts, in a window of
// their own against a stand-in host; and an RFC 4180 reader for what the exports write.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/owl/window.h"
#include "tableview/table_export.h"
#include "testsuite/test_host.h"

namespace tableview_test {

// Two sheets of texts (main: area 8, summary: area 16). Row 0 holds the titles (style 0x10),
// column 0 the row labels; data row r (from 1) is rows[r - 1], whose entry 0 is its label. Cells
// have style 1 unless `styles` says otherwise.
class SheetTable : public ITableDataManager, public ITableStoredRowInfo {
 public:
  struct Sheet {
    std::vector<std::u16string> titles;             // of the data columns 1 …
    std::vector<std::vector<std::u16string>> rows;  // label, then the data columns
    std::map<TableView::CellCoordinate, std::uint32_t> styles;
  };
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) override;
  HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell, std::uint32_t* style) override;
  HRESULT GetColumnCount(DWORD area, LONG* count) override;
  HRESULT GetSourceName(DWORD, Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetTableName(DWORD, Qor::String* name) override;
  HRESULT GetStoredRowCount(DWORD area, LONG* count) override;

  Sheet main, summary;

 private:
  Sheet& Of(DWORD area) { return (area & 0x10) ? summary : main; }
};

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes the grids and binds their renderers to the sheets as they are now.
  void MakeTable();
  // The parts with an option word (row mode follows its bit 0x8).
  TableView::TableExportSource Source(DWORD options);
  std::u16string Text(DWORD options, std::u16string_view separator = u"\t");
  Kiv::Host& Host() { return host_->host(); }
  HWND Owner() const { return owner_; }

  SheetTable table;
  TVF_Grid::EventGridControl* mainGrid = nullptr;
  TVF_Grid::EventGridControl* summaryGrid = nullptr;
  TVF_Renderer* mainRenderer = nullptr;
  TVF_Renderer* summaryRenderer = nullptr;

 private:
  std::optional<TestSuite::TestHost> host_;
  HWND owner_ = nullptr;
  std::unique_ptr<owl::TWindow> frame_;
};

// Reads RFC 4180 text: fields separated by `separator`, records ended by CR LF (a last record
// without it too), fields in double quotes may hold anything with quotes doubled. Nullopt for
// text that breaks the rules (a quote inside an unquoted field, an unterminated quote, text after
// a closing quote).
std::optional<std::vector<std::vector<std::u16string>>> ReadRfc4180(std::u16string_view text,
                                                                    char16_t separator);

}  // namespace tableview_test
