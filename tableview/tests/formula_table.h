// formula_table.h — a table whose cells are computed from their place (no storage per cell), for
// the table window's tests and its benchmark: a main table of `rows` data rows and a summary of
// `summaryRows`, both with `columns` data columns after the row labels.
//
// Main table: title of data column c "P<c>", row label "L<r>", cell (r, c) the decimal
// r × 100 + c. Summary: row labels "Mean", "SD", "Min", "Max" (then "S<r>"), cell (r, c) "S<r>.<c>".
// Styles: title cells 0x10, everything else 0x1, unless `styles` names a cell (main table only).
// Header-only; no references are counted (the owner outlives every user).
#pragma once
#include <map>
#include <string>

#include "tableview/table_interfaces.h"

namespace tableview_test {

class FormulaTable : public ITableDataManager, public ITableStoredRowInfo {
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

  HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) override {
    const std::uint32_t r = TableView::CellRow(cell), c = TableView::CellColumn(cell);
    textCalls++;
    *text = Qor::String(std::u16string_view(Text(area, r, c)));
    return S_OK;
  }
  HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell,
                       std::uint32_t* style) override {
    if (!(area & 0x10)) {
      const auto it = styles.find(cell);
      if (it != styles.end()) {
        *style = it->second;
        return S_OK;
      }
    }
    *style = TableView::CellRow(cell) == 0 && TableView::CellColumn(cell) > 0
                 ? TableView::kCellTitle
                 : TableView::kCellOrdinary;
    return S_OK;
  }
  HRESULT GetColumnCount(DWORD, LONG* count) override {
    *count = columns + 1;
    return S_OK;
  }
  HRESULT GetSourceName(DWORD, Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetTableName(DWORD, Qor::String* name) override {
    *name = u"Hemodynamics Table";
    return S_OK;
  }
  HRESULT GetStoredRowCount(DWORD area, LONG* count) override {
    *count = ((area & 0x10) ? summaryRows : rows) + 1;
    return S_OK;
  }

  // The text of a cell as the table gives it (tests build their expectations from the rule in the
  // header comment, not from this function).
  std::u16string Text(DWORD area, std::uint32_t r, std::uint32_t c) const {
    std::u16string s;
    auto add = [&s](const std::string& ascii) { s.append(ascii.begin(), ascii.end()); };
    const bool summary = (area & 0x10) != 0;
    if (c >= static_cast<std::uint32_t>(columns) + 1) return s;
    if (r == 0) {
      if (c > 0) add("P" + std::to_string(c));
      return s;
    }
    if (summary) {
      static const char* const kLabels[] = {"Mean", "SD", "Min", "Max"};
      if (c == 0)
        add(r <= 4 ? std::string(kLabels[r - 1]) : "S" + std::to_string(r));
      else
        add("S" + std::to_string(r) + "." + std::to_string(c));
      return s;
    }
    const auto overridden = texts.find(TableView::MakeCell(r, c));
    if (overridden != texts.end()) return overridden->second;
    if (c == 0)
      add("L" + std::to_string(r));
    else
      add(std::to_string(static_cast<long long>(r) * 100 + c));
    return s;
  }

  int rows = 0;
  int columns = 0;
  int summaryRows = 0;
  std::map<TableView::CellCoordinate, std::uint32_t> styles;
  std::map<TableView::CellCoordinate, std::u16string> texts;
  long long textCalls = 0;
};

}  // namespace tableview_test
