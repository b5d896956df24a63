/*
 * Answers the table framework's questions about rows, columns, styles and cell texts from a
 * document's loop results. Asking for the column count rebuilds the column list; cell requests
 * then map a column to a parameter through that list, fetch the value from a cached plot series
 * and format it with the parameter's own format entry. Summary cells take their figures from the
 * results model instead. The series is built on demand and replaced when the results model
 * changes, while the formats stay. The last part pairs the data object with a table view manager
 * for the document to keep.
 */
#include "views/hemodynamics_table_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "analysis/cardyx_data.h"
#include "analysis/loop_parameters.h"
#include "document/cardyx_document.h"
#include "document/message_handlers.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/locale_info.h"
#include "platform/base/utf.h"
#include "tableview/table_view_mgr.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

constexpr UINT kTableNameText = 109;  // "Hemodynamics Table"
constexpr std::uint32_t kDataCellStyle = 0x1000;
constexpr std::uint32_t kTitleCellStyle = 0x1010;
constexpr std::uint32_t kFirstColumnStyle = 0x20;
// The title row and the four figures below it.
constexpr LONG kSummaryRows = 5;

bool IsSummary(DWORD area) { return (area & TableView::kSummaryArea) != 0; }

Qor::String Text(std::u16string_view text) { return Qor::String(text); }

}  // namespace

Qor::String FormatTableValue(const ColumnFormat& format, double value) {
  // NaN and infinities leave here, so the rounding and the integer conversion below see finite
  // numbers.
  if (!std::isfinite(value)) return Text(u" ");
  value += 0.0;  // a zero is written 0, never -0
  if (format.mode == 0) {
    const double rounded = std::round(value);  // halves away from zero
    // Converting a double outside the int32 range is undefined, so the clamp must come before the
    // cast: 3e9 becomes 2147483647.
    const double clamped =
        std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return Text(IntToString(static_cast<std::int32_t>(clamped)));
  }
  const Qor::LocaleInfo& locale = Qor::LocaleInfo::Instance();
  std::ostringstream out;
  out.imbue(locale.Locale());
  out.setf(std::ios::showpoint);
  // Zero or negative precisions count as 1.
  out.precision(std::max<std::int32_t>(format.precision, 1));
  out << value;
  std::string text = out.str();
  // With the point forced on, 12 at precision 2 is written "12." and loses the separator here. One
  // followed by digits or an exponent stays, as the comparison looks at the end of the text.
  const char* separator = locale.DecimalSeparatorNarrow();
  const std::size_t length = std::strlen(separator);
  if (length > 0 && text.size() >= length &&
      text.compare(text.size() - length, length, separator) == 0)
    text.erase(text.size() - length);
  return Text(Utf8ToUtf16(text));
}

// ---- the data object --------------------------------------------------------------------------

CardyxHemodynamicsTableViewData::CardyxHemodynamicsTableViewData(CardyxDocument& document)
    : document_(document) {
  // The callback captures this object, so it must not outlive it; copying is deleted, which keeps
  // the captured pointer right.
  seriesSettings_.parameterUnit = [this](int parameter) {
    return GetParameterUnit(document_, static_cast<std::uint32_t>(parameter)).ToString();
  };
}

CardyxHemodynamicsTableViewData::~CardyxHemodynamicsTableViewData() = default;

HRESULT CardyxHemodynamicsTableViewData::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ITableDataManager)
    *out = static_cast<ITableDataManager*>(this);
  else if (iid == IID_ITableStoredRowInfo)
    *out = static_cast<ITableStoredRowInfo*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CardyxHemodynamicsTableViewData::AddRef() { return static_cast<ULONG>(++refs_); }

// The count is taken once from the decrement, because after the delete the member can no longer be
// read.
ULONG CardyxHemodynamicsTableViewData::Release() {
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

CardyxData* CardyxHemodynamicsTableViewData::Results() {
  return results_ != nullptr ? results_ : &document_.Results();
}

// Dropping the series makes the next request build one on the new model. Column positions are
// unknown until then, but the precisions chosen by the user are kept.
void CardyxHemodynamicsTableViewData::SetResultsModel(CardyxData* results) {
  results_ = results;
  series_.reset();
}

PlotSeries* CardyxHemodynamicsTableViewData::Series() {
  CardyxData* results = Results();
  if (results == nullptr || results->Settings() == nullptr) return nullptr;
  // The pointer comparison also catches the document handing out a different results object since
  // the last call.
  if (!series_ || seriesResults_ != results) {
    series_ = std::make_unique<PlotSeries>(*results, *results->Settings(), seriesSettings_,
                                           results->Host());
    seriesResults_ = results;
  }
  return series_.get();
}

std::int32_t CardyxHemodynamicsTableViewData::BuildColumns() {
  PlotSeries* series = Series();
  if (series == nullptr) return 0;
  // Cleared first, so a choice from an earlier build does not linger when the table model or its
  // column setting is absent.
  seriesSettings_.visibleColumns.reset();
  if (std::shared_ptr<ModelBaseNoTpl> table = document_.GetModel(kModelHemoTable)) {
    if (const IntSet* shown = table->GetIntSetSetting(kSettingTableColumns))
      seriesSettings_.visibleColumns = std::set<std::int32_t>(shown->begin(), shown->end());
  }
  return series->BuildTableColumns();
}

// Looks up the list without building it, so callers that need the current columns call
// BuildColumns first.
std::int32_t CardyxHemodynamicsTableViewData::ParameterAt(std::int32_t column) const {
  if (!series_ || column < 0) return -1;
  const std::vector<std::int32_t>& columns = series_->TableColumns();
  return static_cast<std::size_t>(column) < columns.size()
             ? columns[static_cast<std::size_t>(column)]
             : -1;
}

ColumnFormat& CardyxHemodynamicsTableViewData::FormatOf(std::int32_t parameter) {
  // An existing entry is left as it is. Parameter 0 gets mode 0 and shows whole numbers; parameter
  // 7 would get mode 7 and show four significant figures. References stay valid when later entries
  // are added, as unordered_map does not move its elements.
  return formats_.try_emplace(parameter, ColumnFormat{4, parameter}).first->second;
}

// The first loop makes the missing entries and the second sets them all, so parameters formatted
// earlier but hidden now change too.
void CardyxHemodynamicsTableViewData::SetEveryPrecision(std::int32_t precision) {
  const std::int32_t count = BuildColumns();
  for (std::int32_t c = 0; c < count; ++c) FormatOf(ParameterAt(c));
  for (auto& [parameter, format] : formats_) format.precision = precision;
}

HRESULT CardyxHemodynamicsTableViewData::GetColumnCount(DWORD, LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = BuildColumns();
  return S_OK;
}

HRESULT CardyxHemodynamicsTableViewData::GetStoredRowCount(DWORD area, LONG* count) {
  if (count == nullptr) return E_POINTER;
  if (IsSummary(area)) {
    *count = kSummaryRows;
  } else {
    CardyxData* results = Results();
    *count = (results != nullptr ? results->First().LoopCount() : 0) + 1;
  }
  return S_OK;
}

HRESULT CardyxHemodynamicsTableViewData::GetTableName(DWORD, Qor::String* name) {
  if (name == nullptr) return E_POINTER;
  *name = ViewTexts::Load(kTableNameText);
  return S_OK;
}

HRESULT CardyxHemodynamicsTableViewData::GetCellStyle(DWORD, TableView::CellCoordinate cell,
                                                      std::uint32_t* style) {
  if (style == nullptr) return E_POINTER;
  *style = TableView::CellRow(cell) == 0 ? kTitleCellStyle : kDataCellStyle;
  // The title cell of column 0 thus gets 0x1030, and the cells below it 0x1020.
  if (TableView::CellColumn(cell) == 0) *style |= kFirstColumnStyle;
  return S_OK;
}

// The text is emptied first and success is returned even when there is nothing to show, so a
// missing analysis or an unknown column gives an empty cell instead of an error.
HRESULT CardyxHemodynamicsTableViewData::GetCellText(DWORD area, TableView::CellCoordinate cell,
                                                     Qor::String* text) {
  if (text == nullptr) return E_POINTER;
  *text = Qor::String();
  const std::uint32_t row = TableView::CellRow(cell);
  const auto column = static_cast<std::int32_t>(TableView::CellColumn(cell));
  PlotSeries* series = Series();
  if (series == nullptr) return S_OK;
  // A cell may be asked for before the column count, when the list is still empty.
  if (series->TableColumns().empty()) BuildColumns();
  if (IsSummary(area)) {
    if (column == 0) {
      static constexpr const char16_t* kLabels[] = {u"", u"Avg", u"Min", u"Max", u"Count"};
      if (row < 5) *text = Text(kLabels[row]);
    } else if (row == 0) {
      *text = series->GetColumnHeader(column);
    } else {
      *text = SummaryText(column, row);
    }
    return S_OK;
  }
  if (row == 0) {
    *text = series->GetColumnHeader(column);
    return S_OK;
  }
  // Row 0 has been dealt with, so row - 1 cannot wrap: row 1 reads loop 0.
  const std::int32_t parameter = ParameterAt(column);
  if (parameter < 0) return S_OK;
  *text = FormatTableValue(FormatOf(parameter),
                           series->GetTableCellValue(column, static_cast<std::int32_t>(row - 1)));
  return S_OK;
}

// Serves rows 1 to 4 of the summary; GetCellText answers row 0 itself. The test below also turns
// away parameter 0, since averaging loop numbers means nothing, and the -1 of an unknown column.
Qor::String CardyxHemodynamicsTableViewData::SummaryText(std::int32_t column, std::uint32_t row) {
  const std::int32_t parameter = ParameterAt(column);
  CardyxData* results = Results();
  if (parameter < 1 || row > 4 || results == nullptr) return Qor::String();
  double minimum = 0, maximum = 0, mean = 0;
  std::int32_t count = 0;
  bool summarised = false;
  if (IsPvaParameter(parameter)) {
    if (results->IsOnlineAnalysis()) return Qor::String();
    summarised = results->GetDerivedParameterSummary(parameter, minimum, maximum, mean, count);
  } else {
    // These three are left blank during online analysis while tangent points are in use.
    const bool tangentPoint =
        parameter == kParamVes || parameter == kParamPes || parameter == kParamEa;
    if (tangentPoint && results->IsOnlineAnalysis() && results->UseTangentEsPoints())
      return Qor::String();
    summarised = results->GetParameterSummary(parameter, minimum, maximum, mean, count);
  }
  // Without this test the zeros set above would be shown as if they were results.
  if (!summarised || count == 0) return Qor::String();
  const ColumnFormat& format = FormatOf(parameter);
  switch (row) {
    case 1:
      return FormatTableValue(format, mean);
    case 2:
      return FormatTableValue(format, minimum);
    case 3:
      return FormatTableValue(format, maximum);
    // Row 4, the count, is written as a plain integer and ignores the column's format.
    default:
      return Text(IntToString(count));
  }
}

// ---- the document's objects ------------------------------------------------------------------

namespace {

// What the document keeps: the table view manager and the data object, one reference each.
class DocumentTableObjects final : public DocumentTableViewManager {
 public:
  // Takes over one reference to each object without adding its own: the data object starts with a
  // count of 1, which the destructor gives back.
  DocumentTableObjects(ITableViewManager* manager, CardyxHemodynamicsTableViewData* data)
      : manager_(manager), data_(data) {}
  ~DocumentTableObjects() override {
    if (manager_ != nullptr) manager_->Release();
    if (data_ != nullptr) data_->Release();
  }
  // A copy would release the same two references a second time.
  DocumentTableObjects(const DocumentTableObjects&) = delete;
  DocumentTableObjects& operator=(const DocumentTableObjects&) = delete;

  HRESULT AddToDataPad(DWORD argument) override { return manager_->AddToDataPad(argument); }
  IUnknown* ManagerObject() override { return manager_; }
  // The data object inherits IUnknown through both of its interfaces, so the cast has to name one.
  // Whoever casts back must go through ITableDataManager as well.
  IUnknown* DataObject() override { return static_cast<ITableDataManager*>(data_); }

 private:
  ITableViewManager* manager_;
  CardyxHemodynamicsTableViewData* data_;
};

std::shared_ptr<DocumentTableViewManager> MakeDocumentTableObjects(CardyxDocument& document) {
  ITableViewManager* manager = nullptr;
  // On failure no data object has been made yet, so nothing needs releasing.
  if (FAILED(CreateTableViewMgr(&manager)) || manager == nullptr) return nullptr;
  return std::make_shared<DocumentTableObjects>(manager,
                                                new CardyxHemodynamicsTableViewData(document));
}

}  // namespace

void InstallHemodynamicsTableSeam() { SetCreateTableViewManagerSeam(&MakeDocumentTableObjects); }

}  // namespace Cardyx
