// cuvette_cal_view.h — Cardyx::CuvetteView, the view of the cuvette calibration, which turns the
// volume channel's raw conductance into volume.
//
// The user records the conductance of cuvette wells of known volume: the well table on the left
// (cuvette_cal_table_data.h, in a table window of the view's own TVF_TableViewMgr) holds the known
// volumes and the readings, typed or taken from the host's data-view selection ("Set From
// Selection", 3001, through the scriptable message 256 so that macros record it); "Delete
// Row..." (3002) removes a known volume. Under them the group box "Calculated calibration:"
// (3012) shows the least-squares line of known volume on reading (3010) and Apply (3008). On the
// right the graph plots every filled cell (x the reading, y its known volume) with the fitted
// line. The bottom band holds "Enable cuvette calibration" (3003) and the applied line as
// "Volume [ <unit> ] = (" (3004) [slope 3005] "× Conductance) +" (3006) [intercept 3007], with
// the error marker 3011 for a failed model check.
//
// The calibration is model 5: settings 15 slope (litres per siemens) and 16 intercept (litres),
// 17 applied, 33 the unit known volumes are shown in, 37 known volumes, 38 readings. The view
// changes only model 5 and commits it; the document re-applies the volume calibration. Edits show
// the slope in <setting 33 unit> per <conductance unit> and the intercept in the setting-33 unit.
// The conductance unit: in workflow mode the conductance calibration's unit (model 3, setting 13);
// otherwise the unit of the volume calibrator's conversion of the volume channel, else the
// channel's unit at the selection, else "V" (kept until the axes are set up again).
//
// In workflow mode the bottom band's controls and Apply are hidden and every change of the table
// stores the new fit in settings 15 and 16 at once, with 17 off.
//
// Copy asks with the copy-choice dialog (copy_choice_dialog.h) whether to copy the graph (an
// enhanced metafile) or the table (tab-separated text); the clipboard is opened only after OK,
// once, and always closed. User-interface thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/com/com_object.h"
#include "tableview/table_interfaces.h"
#include "views/cardyx_graph_view_base.h"

namespace owl {
class TButton;
class TCheckBox;
class TEdit;
class TStatic;
class TGroupBox;
}  // namespace owl
namespace QorControls {
class ErrorProvider;
}
struct IKivCommandEnabler;

namespace Cardyx {

class CuvetteCalibData;
struct ModelCheckFailedPayload;

inline constexpr int kCuvetteSetFromSelectionId = 3001;
inline constexpr int kCuvetteDeleteRowId = 3002;
inline constexpr int kCuvetteEnableId = 3003;
inline constexpr int kCuvetteVolumeLabelId = 3004;
inline constexpr int kCuvetteSlopeEditId = 3005;
inline constexpr int kCuvetteConductanceLabelId = 3006;
inline constexpr int kCuvetteInterceptEditId = 3007;
inline constexpr int kCuvetteApplyId = 3008;
inline constexpr int kCuvetteCalibrationTextId = 3010;
inline constexpr int kCuvetteErrorId = 3011;
inline constexpr int kCuvetteGroupBoxId = 3012;
// The table window's option word.
inline constexpr DWORD kCuvetteTableOptions = 289;
// The view type number of the cuvette calibration view's view class.
inline constexpr WORD kCuvetteViewType = 11;
inline constexpr COLORREF kCuvetteSeparatorColour = RGB(223, 223, 223);

class CuvetteView final : public CardyxGraphViewBase, public ITableUserActionHandler {
  KIV_DECLARE_EVENT_TABLE(CuvetteView, CardyxGraphViewBase)
  DECLARE_RESPONSE_TABLE(CuvetteView);

 public:
  CuvetteView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
              IUnknown* hostDocument, owl::TModule* module);
  ~CuvetteView() override;

  // IUnknown of the action handler: counted, never deleting (the window owns the view).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override { return static_cast<ULONG>(--refs_); }

  // ---- ITableUserActionHandler (cells in data coordinates)
  HRESULT SelectionChanged(DWORD area, const TableView::SelectedColumnRows* ranges,
                           LONG count) override;
  HRESULT CellClicked(DWORD area, TableView::CellCoordinate cell) override;
  // A known volume (column 1) or reading (column ≥ 2) typed: stored in base units, committed.
  HRESULT CellEdited(DWORD area, TableView::CellCoordinate cell, const char16_t* text) override;
  // Kind 1, the grid's request to clear cells: the first request of a sweep clears the stored
  // selection once (the rest of the sweep is already done); kind 2, a row label's menu item.
  HRESULT CellCommand(DWORD first, LONG kind, TableView::CellCoordinate cell, LONG item) override;
  HRESULT ShowLatestRowToggled(DWORD, VARIANT_BOOL) override { return E_NOTIMPL; }

  // ---- graph-view answers
  LPCWSTR GetClassName() override { return u"CardyxCuvetteCalibViewClass"; }
  Qor::String GetViewName() override;
  bool ComputeRegression(double& intercept, double& slope, double& rSquared) override;
  std::int32_t GetXChannel() override;
  std::int32_t GetYChannel() override;
  Qor::String GetXAxisTitle() override;
  Qor::String GetXShortName() override;
  Qor::String GetYAxisTitle() override;
  Qor::String GetYShortName() override;
  Qor::String GetXUnitText() override;
  double GetXScale() override;
  Qor::String GetYUnitText() override;
  double GetYScale() override;
  std::int32_t GetFirstPlotId() override { return 13; }
  std::int32_t GetFitPlotId() override { return 12; }
  bool GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) override;
  // Text 158 with its fixed "uL" replaced by the y unit (%2).
  Qor::String GetCursorTextFormat() override;
  Qor::String GetHelpTip() override;
  Qor::String GetHelpTopic() override;
  bool HasStatusText() override { return false; }
  bool IsHelpButtonOnGraph() override { return false; }
  bool ShowsLoopData() override { return false; }
  bool ShowsRegressionText() override { return false; }
  RECT GetGraphInsets() override;
  void OnItemsUpdating(const Qor::Bitset& dirty) override;
  // The axes' titles and units, the y axis's title left out where it would stand over the
  // numbers (FitYAxisTitle).
  void SetupAxes(MGraph1::Graph2DDrawer& engine) override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // The points and the fitted line in the shown units (table units), as the graph's domain is.
  bool GetPlotRecord(std::int32_t plotId, std::int32_t* count, const float** x, const float** y,
                     COLORREF* colour) override;
  bool GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                 const MGraph1::GlyphRecord** glyphs) override;
  // Asks graph or table (copy-choice dialog), then copies the choice; answers 1.
  LONG CopyGraph() override;

  // ---- window
  void SetupWindow() override;
  void CleanupWindow() override;
  bool PreProcessMsg(MSG& msg) override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  bool EvEraseBkgnd(HDC dc) override;
  // The least width is the narrowest at which every control stays inside the view (LeastWidth).
  void EvGetMinMaxInfo(MINMAXINFO& info) override;
  // The narrowest client width at which the bottom band's controls, "Set From Selection" beside
  // "Delete Row..." and Apply beside the calibration text (in at most two lines) all fit.
  int LeastWidth();
  LRESULT EvCtlColor(WPARAM wparam, LPARAM lparam);

  // ---- user actions
  void OnSetFromSelection();
  void OnDeleteRow();
  void OnApply();
  void OnEnableClicked();
  void OnSlopeChanged();
  void OnInterceptChanged();
  // Message 256's end: the host selection's mean into the selected cell, or the reason why not.
  void AddSelectionToCuvetteCell();
  // Writes the whole table (every row, `columns` columns) as CF_UNICODETEXT.
  void CopyCuvetteTable(std::int32_t columns);
  // The table as text: cells separated by "\t", rows ended by "\r\n".
  std::u16string TableText(std::int32_t columns);
  void UpdateControlStates();
  void UpdateRowButtonStates();

  // ---- state (the module's own code and tests)
  ComPtr<ITableViewManager> Manager() const { return manager_; }
  CuvetteCalibData* Data() const { return data_; }
  bool FitValid() const { return fitValid_; }
  double FitSlope() const { return slope_; }
  double FitIntercept() const { return intercept_; }
  std::int32_t LastCopyChoice() const { return copyChoice_; }
  PrefixedUnit GetConductanceUnit();
  PrefixedUnit VolumeUnit();
  owl::TButton* Button(int id) const;

 private:
  // The graph's y axis takes its title only where the graph is wider than the axis with it (the
  // ticks, their numbers and the title side by side, and a plot at least a pixel wide): in a
  // narrower graph the axis is squeezed and the title would stand over the numbers, so it is
  // left out, as a title the window's edge would cut is.
  void FitYAxisTitle();
  void OnModelChanged(const ModelChangedPayload* payload);
  void OnValueCheckFailed(const ModelCheckFailedPayload* payload);
  void OnCalibrationApplied(ModelBaseNoTpl* model);
  void OnSamplingEvent(LONG_PTR);
  void OnUpdateTableCommand(IKivCommandEnabler* enabler);
  LONG OnSelectAll();
  void EnsureTable();
  void Layout(int width, int height);
  // Places the bottom band's controls (when `move`) for a view `height` pixels high; returns the
  // right edge of the last, the error marker.
  int PlaceBand(int height, bool move);
  // The narrowest width at which `text`, word-wrapped in the view's font, takes two lines.
  int TwoLineTextWidth(const Qor::String& text);
  // The size the text takes in the view font broken into lines no wider than `width`.
  SIZE WrappedTextSize(const Qor::String& text, int width);
  // The table manager's ColumnsChanged, then FitColumnsToTitles.
  void ColumnsChanged();
  // Widens every column narrower than its title (in the table's title font, with a margin on
  // either side) to hold it.
  void FitColumnsToTitles();
  // Places the group box (`box` high: whole, Apply's strip or 0 for neither) above the band.
  void LayoutGroupBox(int width, int height, int box);
  // The least height of the table that shows one row under its titles (0 before it exists).
  int LeastTableHeight();
  // The group box's height in a view `width` wide: whole where its title and the calibration
  // text (whole, beside Apply) fit, a strip for Apply alone where only Apply fits, else 0 (left
  // out).
  int GroupBoxHeight(int width);
  // The strip for Apply alone in a view `width` wide, or 0 where Apply does not fit.
  int ApplyStripHeight(int width);
  // The calibration text's place in a whole group box standing at `top` in a view `width` wide,
  // Apply's left edge beside it, and whether the text fits the box whole.
  struct BoxText {
    int top = 0, width = 0, height = 0, applyLeft = 0;
    bool fits = false;
  };
  BoxText PlaceBoxText(int width, int top);
  bool WorkflowMode();
  bool HostSamples();
  bool DeleteRowEnabled() const;
  void ClearSelectedCells(bool report);
  void ClearCell(std::int32_t row, std::int32_t column);
  void DeleteRowWithConfirm(std::int32_t row);
  bool SetCellFromSelection(std::int32_t row, std::int32_t column);
  void StoreFitInWorkflow();
  // The least-squares line of the shown known volumes on the shown readings (table units).
  bool FitShownLine(double& intercept, double& slope, double& rSquared);
  // Whether a selected cell, recorded data and a host selection covering the volume channel are
  // there (and, with `oneBlock`, the selection lies within one block).
  bool CanTakeSelection(bool oneBlock);
  void ShowError(UINT textId, const Qor::String& text);
  // "Known volume = <slope> × Conductance + <intercept>, r² = <R>" of a line in table units.
  Qor::String CalibrationText(double intercept, double slope, double rSquared);
  void OnEditChanged(int id);
  void RefreshCuvettePoints();

  std::atomic<LONG> refs_{0};
  ComPtr<ITableViewManager> manager_;
  CuvetteCalibData* data_ = nullptr;  // one reference
  owl::TGroupBox* groupBox_ = nullptr;
  owl::TButton* setFromSelection_ = nullptr;
  owl::TButton* deleteRow_ = nullptr;
  owl::TButton* apply_ = nullptr;
  owl::TCheckBox* enable_ = nullptr;
  owl::TStatic* volumeLabel_ = nullptr;
  owl::TEdit* slopeEdit_ = nullptr;
  owl::TStatic* conductanceLabel_ = nullptr;
  owl::TEdit* interceptEdit_ = nullptr;
  owl::TStatic* calibrationText_ = nullptr;
  QorControls::ErrorProvider* error_ = nullptr;
  bool fitValid_ = false;
  // Whether Apply fits in the group box and the band's equation (its label, edits and the label
  // between them) in the view's width: each is shown only where it fits.
  bool applyFits_ = true, bandFits_ = true;
  double slope_ = 0.0, intercept_ = 0.0, rSquared_ = 0.0;
  std::int32_t selectedRow_ = 0, selectedColumn_ = 0;
  bool singleCell_ = false, severalCells_ = false;
  std::vector<TableView::SelectedColumnRows> ranges_;
  PrefixedUnit conductanceCache_;
  bool refreshing_ = false, editing_ = false, initialised_ = false;
  std::int32_t copyChoice_ = 0;
  std::vector<float> pointsX_, pointsY_;
  std::vector<MGraph1::GlyphRecord> fitLine_;
};

// Registers the view window factory of view type 11 and fills the document's seam through which
// message 256 reaches an open cuvette view (module start-up).
void InstallCuvetteView();

}  // namespace Cardyx
