// cuvette_cal_table_data.h — Cardyx::CuvetteCalibData, the cuvette well table: the known volumes
// (setting 37 of model 5, litres) and their conductance readings (setting 38, a ValueMatrix with
// one row per sample and one column per known volume, siemens) shown as one editable table
// through the table view framework's interfaces.
//
// Layout, with V known volumes and S sample rows: rows 0 (titles), 1 … V (one per known volume,
// in the order of setting 37) and V + 1 (empty: a new known volume is typed there); columns 0
// (row number), 1 (known volume), 2 … S + 1 (sample 1 … S of the row's volume) and S + 2 (empty:
// a new sample is typed there). Cell (r ≥ 1, c ≥ 2) is matrix cell (c − 2, r − 1). A missing or
// NaN value is an empty cell. Known volumes are shown in the unit of setting 33, readings in the
// conductance unit the view sets; both divided by their unit's prefix factor and written by
// ViewTexts::Number.
//
// Styles: 17 title cell, 32 row label, 1027 known volume (a click edits), 1029 reading (a double
// click edits). Row-label menus: "Insert Row" and "Delete Row..." on every data row, only
// "Insert Row" on the empty last row, nothing on the title row. Cells outside the table answer
// E_FAIL. The object reads the model at every call and caches nothing but the conductance unit.
//
// InsertRow and DeleteRow edit both settings (unless locked) and commit model 5 once; the
// commit's model-changed event makes the view refresh. User-interface thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "document/model_base.h"
#include "foundation/prefixed_unit.h"
#include "tableview/table_interfaces.h"

namespace Cardyx {

class CardyxDocument;

// Cell style words of the table.
inline constexpr std::uint32_t kCuvetteTitleStyle = 17;
inline constexpr std::uint32_t kCuvetteRowLabelStyle = 32;
inline constexpr std::uint32_t kCuvetteVolumeStyle = 1027;
inline constexpr std::uint32_t kCuvetteReadingStyle = 1029;

class CuvetteCalibData final : public ITableDataManager {
 public:
  // One reference, held by the caller. `model` is model 5 of `document`; the document is not
  // owned and outlives the object.
  CuvetteCalibData(CardyxDocument& document, std::shared_ptr<ModelBaseNoTpl> model,
                   const PrefixedUnit& conductanceUnit);
  CuvetteCalibData(const CuvetteCalibData&) = delete;
  CuvetteCalibData& operator=(const CuvetteCalibData&) = delete;

  // IUnknown and ITableDataManager: this object; ITableStoredRowInfo and IListGenerator: its
  // sub-objects (one shared count); E_NOINTERFACE else.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- ITableDataManager (the area is ignored)
  HRESULT GetCellText(DWORD area, TableView::CellCoordinate cell, Qor::String* text) override;
  HRESULT GetCellStyle(DWORD area, TableView::CellCoordinate cell, std::uint32_t* style) override;
  HRESULT GetColumnCount(DWORD area, LONG* count) override;
  // "Cardyx" (174) and "Cuvette Calibration" (141).
  HRESULT GetSourceName(DWORD area, Qor::String* name) override;
  HRESULT GetTableName(DWORD area, Qor::String* name) override;

  ITableStoredRowInfo* RowInfo() { return &rowInfo_; }
  IListGenerator* ListGenerator() { return &lists_; }

  // ---- the view's operations
  std::int32_t RowCount() const;     // V + 2
  std::int32_t ColumnCount() const;  // S + 3
  // A new empty known volume before position `index` (0 … V + 1), its readings' column with it.
  void InsertRow(std::int32_t index);
  // Removes known volume `index` (0 … V + 1) and its readings.
  void DeleteRow(std::int32_t index);
  void SetConductanceUnit(const PrefixedUnit& unit) { conductanceUnit_ = unit; }
  const PrefixedUnit& ConductanceUnit() const { return conductanceUnit_; }
  // The unit of setting 33 (known volumes).
  PrefixedUnit VolumeUnit() const;
  const std::shared_ptr<ModelBaseNoTpl>& Model() const { return model_; }

 private:
  ~CuvetteCalibData();
  bool Inside(TableView::CellCoordinate cell) const;
  const DoubleVector& Volumes() const;
  const ValueMatrix& Readings() const;

  class RowInfoFace final : public ITableStoredRowInfo {
   public:
    explicit RowInfoFace(CuvetteCalibData& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      return owner_.QueryInterface(iid, out);
    }
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }
    HRESULT GetStoredRowCount(DWORD area, LONG* count) override;

   private:
    CuvetteCalibData& owner_;
  };
  class ListFace final : public IListGenerator {
   public:
    explicit ListFace(CuvetteCalibData& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      return owner_.QueryInterface(iid, out);
    }
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }
    HRESULT GetListItemCount(DWORD reserved, TableView::CellCoordinate cell,
                             LONG* count) override;
    HRESULT GetListItemText(DWORD reserved, TableView::CellCoordinate cell, LONG index,
                            Qor::String* text) override;

   private:
    CuvetteCalibData& owner_;
  };

  std::atomic<LONG> refs_{1};
  CardyxDocument& document_;
  std::shared_ptr<ModelBaseNoTpl> model_;
  PrefixedUnit conductanceUnit_;
  RowInfoFace rowInfo_{*this};
  ListFace lists_{*this};
};

}  // namespace Cardyx
