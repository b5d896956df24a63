// hemodynamics_table_data.h — the table behind every Hemodynamics Table view of a document: one
// row per loop of the analysis and one column per chosen loop parameter, with a summary table of
// average, minimum, maximum and count over the included loops.
//
// Columns: data column c shows the parameter at position c of the results model's table column
// list (PlotSeries::BuildTableColumns over setting 55 of model 12, without the parameters the
// guided workflow hides), rebuilt every time the column count is asked for. Parameter 0 is the
// loop number.
// Rows: main table row 0 titles, row r >= 1 loop r - 1 of the results model (plain loop index,
// invalid loops included); summary row 0 titles, rows 1 to 4 "Avg", "Min", "Max", "Count".
//
// Column formats: one entry per parameter number, made on first use as {precision 4, mode =
// parameter number}: mode 0 writes a whole number, any other mode `precision` significant
// figures. They live as long as the data object (the document) and are not stored.
//
// The document keeps one data object and one table view manager for its lifetime
// (CardyxDocument::GetTableViewManager / GetTableViewData); InstallHemodynamicsTableSeam fills
// the document's seam that makes them. User-interface thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "analysis/plot_series.h"
#include "foundation/qor_string.h"
#include "tableview/table_interfaces.h"

namespace Cardyx {

class CardyxDocument;
class CardyxData;

struct ColumnFormat {
  std::int32_t precision = 4;
  std::int32_t mode = 0;  // 0 whole number, else significant figures
};

// A cell's text: " " for NaN and infinities; mode 0 the value rounded half away from zero and
// clamped to the int32 range; otherwise `precision` significant figures in the default floating
// format with the point always shown, a decimal separator left at the very end removed (so 12
// at precision 2 is "12", at precision 4 "12.00", 123456 at precision 4 "1.235e+05"). Written
// in the foundation's locale, whose decimal separator it strips.
Qor::String FormatTableValue(const ColumnFormat& format, double value);

class CardyxHemodynamicsTableViewData final : public ITableDataManager,
                                              public ITableStoredRowInfo {
 public:
  // One reference, held by the caller. The document is not owned and outlives the object.
  explicit CardyxHemodynamicsTableViewData(CardyxDocument& document);
  CardyxHemodynamicsTableViewData(const CardyxHemodynamicsTableViewData&) = delete;
  CardyxHemodynamicsTableViewData& operator=(const CardyxHemodynamicsTableViewData&) = delete;

  // IUnknown and ITableDataManager: this object; ITableStoredRowInfo its second face.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- ITableDataManager (area bit 0x10: the summary table)
  HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) override;
  // 0x1000 data cell, 0x1010 title row; plus 0x20 in column 0.
  HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell, std::uint32_t* style) override;
  HRESULT GetColumnCount(DWORD area, LONG* count) override;
  HRESULT GetSourceName(DWORD, Qor::String*) override { return E_NOTIMPL; }
  HRESULT GetTableName(DWORD area, Qor::String* name) override;

  // ---- ITableStoredRowInfo: summary 5; main the loop count + 1 (1 without an analysis).
  HRESULT GetStoredRowCount(DWORD area, LONG* count) override;

  // ---- the module's own
  // The format entry of a parameter (made on first use).
  ColumnFormat& FormatOf(std::int32_t parameter);
  // The parameter shown in data column `column` of the last built column list; -1 outside.
  std::int32_t ParameterAt(std::int32_t column) const;
  // Rebuilds the column list; its length.
  std::int32_t BuildColumns();
  // Every displayed column gets its entry, then every entry takes `precision`.
  void SetEveryPrecision(std::int32_t precision);
  // The results model the table reads: the document's unless another was set (not owned).
  CardyxData* Results();
  void SetResultsModel(CardyxData* results);
  CardyxDocument& Document() const { return document_; }

 private:
  ~CardyxHemodynamicsTableViewData();
  PlotSeries* Series();
  Qor::String SummaryText(std::int32_t column, std::uint32_t row);

  std::atomic<LONG> refs_{1};
  CardyxDocument& document_;
  CardyxData* results_ = nullptr;
  std::unordered_map<std::int32_t, ColumnFormat> formats_;
  PlotSeriesSettings seriesSettings_;
  std::unique_ptr<PlotSeries> series_;
  CardyxData* seriesResults_ = nullptr;
};

// Fills the document's seam that makes its table view manager and data object.
void InstallHemodynamicsTableSeam();

}  // namespace Cardyx
