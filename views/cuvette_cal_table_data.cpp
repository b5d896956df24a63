/*
 * Presents the cuvette calibration settings of the model as a table and writes row insertions and
 * deletions back to them. Text, style and count requests go through Volumes and Readings, which
 * look the settings up again on each call, so a changed model shows at the next request without
 * any cache to update. The matrix is shown transposed: its rows become table columns and its
 * columns table rows, both shifted past the labels. The row-count and menu interfaces are member
 * objects that forward to the same owner and its single reference count. Row edits change copies
 * of the settings, store those and then commit once.
 */
#include "views/cuvette_cal_table_data.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

constexpr UINT kTableNameText = 141;    // "Cuvette Calibration"
constexpr UINT kSourceNameText = 174;   // "Cardyx"
constexpr UINT kSampleTitleText = 260;  // "Conductance %1 (%2)"
constexpr UINT kVolumeTitleText = 261;  // "Known vol. (%1)"
constexpr UINT kInsertRowText = 22921;  // "Insert Row"
constexpr UINT kDeleteRowText = 22922;  // "Delete Row..."

// Static empties let Volumes and Readings return a reference even when there is no model or the
// setting is absent; the table then shrinks to its title row and the empty entry row.
const DoubleVector& NoVolumes() {
  static const DoubleVector none;
  return none;
}
const ValueMatrix& NoReadings() {
  static const ValueMatrix none;
  return none;
}

// A stored value shown in a prefixed unit; empty for NaN.
Qor::String ValueText(double value, const PrefixedUnit& unit) {
  if (std::isnan(value)) return Qor::String();
  // Stored values are in base units: 2e-6 litres in a unit with prefix factor 1e-6 is shown as 2.
  return Qor::String(std::u16string_view(ViewTexts::Number(value / unit.PrefixFactor())));
}

// The matrix without column `index`.
ValueMatrix WithoutColumn(const ValueMatrix& m, std::int32_t index) {
  // Cells are appended row by row: dropping column 1 of a 2 × 3 matrix keeps (0,0), (0,2), (1,0),
  // (1,2). The index must be a valid column, as otherwise no cell is skipped and the values no
  // longer match the reduced column count; DeleteRow checks this first.
  ValueMatrix out;
  out.rows = m.rows;
  out.columns = m.columns - 1;
  out.values.reserve(static_cast<std::size_t>(out.rows) * static_cast<std::size_t>(out.columns));
  for (std::int32_t r = 0; r < m.rows; ++r)
    for (std::int32_t c = 0; c < m.columns; ++c)
      if (c != index) out.values.push_back(m.Cell(r, c));
  return out;
}

}  // namespace

CuvetteCalibData::CuvetteCalibData(CardyxDocument& document, std::shared_ptr<ModelBaseNoTpl> model,
                                   const PrefixedUnit& conductanceUnit)
    : document_(document), model_(std::move(model)), conductanceUnit_(conductanceUnit) {}

CuvetteCalibData::~CuvetteCalibData() = default;

HRESULT CuvetteCalibData::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ITableDataManager)
    *out = static_cast<ITableDataManager*>(this);
  else if (iid == IID_ITableStoredRowInfo)
    *out = static_cast<ITableStoredRowInfo*>(&rowInfo_);
  else if (iid == IID_IListGenerator)
    *out = static_cast<IListGenerator*>(&lists_);
  else
    return E_NOINTERFACE;
  // The reference is counted on the whole object, whichever interface was handed out, so a caller
  // holding only a sub-object keeps its owner alive.
  AddRef();
  return S_OK;
}

ULONG CuvetteCalibData::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG CuvetteCalibData::Release() {
  // The count is kept in a local because refs_ is gone once the object has deleted itself.
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// ---- the model ----------------------------------------------------------------------------------

const DoubleVector& CuvetteCalibData::Volumes() const {
  const DoubleVector* v = model_ ? model_->GetDoubleVectorSetting(kSettingCuvetteKnownVolumes)
                                 : nullptr;
  return v != nullptr ? *v : NoVolumes();
}

const ValueMatrix& CuvetteCalibData::Readings() const {
  const ValueMatrix* m = model_ ? model_->GetMatrixSetting(kSettingCuvetteReadings) : nullptr;
  return m != nullptr ? *m : NoReadings();
}

PrefixedUnit CuvetteCalibData::VolumeUnit() const {
  const UnitSetting* unit = model_ ? model_->GetUnitSetting(kSettingCuvetteUnit) : nullptr;
  return unit != nullptr ? *unit : PrefixedUnit();
}

std::int32_t CuvetteCalibData::RowCount() const {
  return static_cast<std::int32_t>(Volumes().size()) + 2;
}

// Matrix rows are samples, hence columns here: two samples give five columns, namely the row
// number, the volume, the two samples and the empty one.
std::int32_t CuvetteCalibData::ColumnCount() const { return Readings().rows + 3; }

bool CuvetteCalibData::Inside(TableView::CellCoordinate cell) const {
  // Coordinates are unsigned halves: a "negative" row or column is a huge one and falls outside.
  return TableView::CellRow(cell) < static_cast<std::uint32_t>(RowCount()) &&
         TableView::CellColumn(cell) < static_cast<std::uint32_t>(ColumnCount());
}

// ---- ITableDataManager --------------------------------------------------------------------------

HRESULT CuvetteCalibData::GetCellText(DWORD, TableView::CellCoordinate cell, Qor::String* text) {
  if (text == nullptr) return E_POINTER;
  *text = Qor::String();
  if (!Inside(cell)) return E_FAIL;
  const std::int32_t row = static_cast<std::int32_t>(TableView::CellRow(cell));
  const std::int32_t column = static_cast<std::int32_t>(TableView::CellColumn(cell));
  if (row == 0) {
    if (column == 1) {
      Qor::OFormatStringStream f(Qor::FormatResource{kVolumeTitleText});
      f << VolumeUnit().ToString().c_str();
      *text = f.GetString();
    } else if (column >= 2) {
      Qor::OFormatStringStream f(Qor::FormatResource{kSampleTitleText});
      // Column 2 holds sample 1, so the number in the title is the column less one.
      f << (column - 1) << conductanceUnit_.ToString().c_str();
      *text = f.GetString();
    }
    return S_OK;
  }
  if (column == 0) {
    const std::string number = std::to_string(row);
    *text = Qor::String(std::u16string_view(std::u16string(number.begin(), number.end())));
  } else if (column == 1) {
    const DoubleVector& volumes = Volumes();
    const auto index = static_cast<std::size_t>(row - 1);
    // The empty last row has no volume: with three volumes, row 4 gives index 3, which fails this
    // test and leaves the text empty.
    if (index < volumes.size()) *text = ValueText(volumes[index], VolumeUnit());
  } else {
    *text = ValueText(Readings().Cell(column - 2, row - 1), conductanceUnit_);
  }
  return S_OK;
}

HRESULT CuvetteCalibData::GetCellStyle(DWORD, TableView::CellCoordinate cell,
                                       std::uint32_t* style) {
  if (style == nullptr) return E_POINTER;
  *style = 1;
  if (!Inside(cell)) return E_FAIL;
  const std::uint32_t row = TableView::CellRow(cell), column = TableView::CellColumn(cell);
  // Column 0 is tested before row 0, so the corner cell takes the row label style rather than the
  // title style.
  if (column == 0)
    *style = kCuvetteRowLabelStyle;
  else if (row == 0)
    *style = kCuvetteTitleStyle;
  else if (column == 1)
    *style = kCuvetteVolumeStyle;
  else
    *style = kCuvetteReadingStyle;
  return S_OK;
}

HRESULT CuvetteCalibData::GetColumnCount(DWORD, LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = ColumnCount();
  return S_OK;
}

HRESULT CuvetteCalibData::GetSourceName(DWORD, Qor::String* name) {
  if (name == nullptr) return E_POINTER;
  *name = ViewTexts::Load(kSourceNameText);
  return S_OK;
}

HRESULT CuvetteCalibData::GetTableName(DWORD, Qor::String* name) {
  if (name == nullptr) return E_POINTER;
  *name = ViewTexts::Load(kTableNameText);
  return S_OK;
}

HRESULT CuvetteCalibData::RowInfoFace::GetStoredRowCount(DWORD, LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = owner_.RowCount();
  return S_OK;
}

// ---- row-label menus ----------------------------------------------------------------------------

HRESULT CuvetteCalibData::ListFace::GetListItemCount(DWORD, TableView::CellCoordinate cell,
                                                     LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  const std::uint32_t row = TableView::CellRow(cell);
  if (TableView::CellColumn(cell) != 0 || row == 0) return S_OK;
  // RowCount is at least 2, so this is never below 1 and the unsigned conversion cannot wrap.
  const auto last = static_cast<std::uint32_t>(owner_.RowCount() - 1);
  if (row == last)
    *count = 1;
  else if (row < last)
    *count = 2;
  return S_OK;
}

HRESULT CuvetteCalibData::ListFace::GetListItemText(DWORD, TableView::CellCoordinate cell,
                                                    LONG index, Qor::String* text) {
  if (text == nullptr) return E_POINTER;
  *text = Qor::String();
  // The indices must agree with CuvetteView::CellCommand, which receives the chosen one as its
  // item: 0 inserts, 1 asks and then deletes.
  if (TableView::CellColumn(cell) != 0 || (index != 0 && index != 1)) return E_FAIL;
  *text = ViewTexts::Load(index == 0 ? kInsertRowText : kDeleteRowText);
  return S_OK;
}

// ---- rows ---------------------------------------------------------------------------------------

void CuvetteCalibData::InsertRow(std::int32_t index) {
  // The index counts known volumes from 0, so it is the table row less one; the view passes row -
  // 1.
  if (!model_ || index < 0 || index >= RowCount()) return;
  ModelBaseNoTpl& model = *model_;
  if (!model.IsLocked(kSettingCuvetteKnownVolumes)) {
    DoubleVector volumes = Volumes();
    // Positions past the end append: with three volumes, index 3 (the empty last row) and index 4
    // both insert at 3.
    const auto at = std::min(static_cast<std::size_t>(index), volumes.size());
    // The new volume is an empty number rather than zero, so its cell shows blank and the plot
    // skips it.
    volumes.insert(volumes.begin() + static_cast<std::ptrdiff_t>(at), EmptyNumber());
    SetCuvetteKnownVolumesSetting(model, volumes);
  }
  // The readings move with their known volumes; a position past the matrix has none to move.
  if (!model.IsLocked(kSettingCuvetteReadings) && index < Readings().columns) {
    ValueMatrix readings = Readings();
    readings.InsertColumn(index);
    SetCuvetteConductanceMatrixSetting(model, readings);
  }
  model.Commit();
}

void CuvetteCalibData::DeleteRow(std::int32_t index) {
  if (!model_ || index < 0 || index >= RowCount()) return;
  ModelBaseNoTpl& model = *model_;
  // Volumes and readings are checked separately because their lengths may differ: with two volumes
  // and four matrix columns, index 3 removes only a readings column. The bound also keeps erase
  // away from the end iterator when the empty last row is given.
  if (!model.IsLocked(kSettingCuvetteKnownVolumes) &&
      static_cast<std::size_t>(index) < Volumes().size()) {
    DoubleVector volumes = Volumes();
    volumes.erase(volumes.begin() + index);
    SetCuvetteKnownVolumesSetting(model, volumes);
  }
  if (!model.IsLocked(kSettingCuvetteReadings) && index < Readings().columns)
    SetCuvetteConductanceMatrixSetting(model, WithoutColumn(Readings(), index));
  // Committing after both edits means the volumes and their readings take effect together.
  model.Commit();
}

}  // namespace Cardyx
