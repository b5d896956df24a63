#include "views/cuvette_cal_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/plot_series.h"
#include "controls/bmp_txt_button.h"
#include "controls/error_provider.h"
#include "controls/suppress_edit_change.h"
#include "document/calibrator_base.h"
#include "document/calibrators.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/message_handlers.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/command_messages.h"
#include "hostclient/event_table.h"
#include "hostclient/graph_scale_interfaces.h"
#include "hostclient/host_channels.h"
#include "hostclient/host_commands.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/nearly_equal.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "hostclient/ui/doc_view.h"
#include "hostclient/ui/doc_view_class.h"
#include "platform/com/hglobal.h"
#include "platform/owl/controls.h"
#include "platform/win/user/clipboard.h"
#include "platform/win/user/winuser.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "views/copy_choice_dialog.h"
#include "views/cuvette_cal_table_data.h"
#include "views/view_texts.h"
#include "views/volume_calibration.h"

namespace Cardyx {

namespace {

// Resource ids of the view's texts.
constexpr UINT kViewNameText = 141;        // "Cuvette Calibration"
constexpr UINT kCaptionText = 142;         // "Cardyx Cuvette Calibration"
constexpr UINT kDeleteQuestionText = 155;  // "Are you sure you want to delete row %1?"
constexpr UINT kKnownVolumeText = 156;     // "Known volume"
constexpr UINT kConductanceText = 157;     // "Conductance"
constexpr UINT kCursorFormatText = 158;    // "Known volume = %1 uL%3 Conductance = %4 %5"
constexpr UINT kTwoBlocksText = 161;
constexpr UINT kNoValidSelectionText = 168;
constexpr UINT kNoSelectionText = 170;
constexpr UINT kHelpTipText = 173;
constexpr UINT kGroupText = 182;            // "Calculated calibration:"
constexpr UINT kInsufficientText = 183;
constexpr UINT kVolumeLabelText = 22936;    // "Volume [ µL ] = ("
constexpr UINT kEnableText = 22937;
constexpr UINT kConductanceLabelText = 22938;
constexpr UINT kApplyText = 22939;
// What the slope and intercept edits are sized for at the least.
constexpr char16_t kEditWidthSample[] = u"-0.0000000";
constexpr UINT kSetFromSelectionText = 22940;
constexpr UINT kDeleteRowText = 22922;
constexpr const char16_t* kHelpTopic = u"pv_cuvette_calibration";
constexpr const char16_t* kWorkflowsTopic = u"pv_workflows";
constexpr const char16_t* kClipboardBusyText = u"Unable to copy to clipboard at present";
constexpr std::int32_t kCuvetteStep = 5;
constexpr WORD kAddSelectionMessage = 256;
constexpr DWORD kHostTableCommand = 0x80170008u;
constexpr DWORD kHostSelectAllMessage = 0x8001000Eu;
constexpr std::uint32_t kRefreshAll = 0x18;
// The grid's clear codes that start a sweep over its selection: one cell, or the first cell.
constexpr DWORD kClearOneCell = 1, kClearFirstOfRange = 10;

const DWORD* SamplingStartedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStarted>();
}
const DWORD* SamplingStoppedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStopped>();
}

Qor::String Format1(UINT id, const Qor::String& value) {
  Qor::OFormatStringStream f(Qor::FormatResource{id});
  f << value.c_str();
  return f.GetString();
}

Qor::String Decimal(std::int32_t value) {
  const std::string digits = std::to_string(value);
  return Qor::String(std::u16string_view(std::u16string(digits.begin(), digits.end())));
}

// The edit's text.
std::u16string EditText(HWND edit) {
  const int length = ::GetWindowTextLengthW(edit);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  ::GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

// value × factor with NaNs (empty, invalid) passed through bit for bit.
double Scaled(double value, double factor) { return std::isnan(value) ? value : value * factor; }

// The known volumes and readings of model 5 as the scatter series reads them.
void FillCuvetteSettings(const ModelBaseNoTpl& model, PlotSeriesSettings& settings) {
  const DoubleVector* volumes = model.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
  const ValueMatrix* readings = model.GetMatrixSetting(kSettingCuvetteReadings);
  settings.cuvetteVolumes = volumes != nullptr ? *volumes : DoubleVector();
  settings.cuvetteReadings = readings != nullptr ? readings->values : std::vector<double>();
  settings.cuvetteRows = readings != nullptr ? readings->rows : 0;
  settings.cuvetteColumns = readings != nullptr ? readings->columns : 0;
}

}  // namespace

EventTableEntry CuvetteView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CuvetteView, LONG_PTR>(&SamplingStartedId, &CuvetteView::OnSamplingEvent),
    OnObserverEvent<CuvetteView, LONG_PTR>(&SamplingStoppedId, &CuvetteView::OnSamplingEvent),
    OnObserverEvent<CuvetteView, const ModelChangedPayload*>(&ModelChangedEventIdPointer,
                                                            &CuvetteView::OnModelChanged),
    OnObserverEvent<CuvetteView, const ModelCheckFailedPayload*>(
        &ModelCheckFailedEventIdPointer, &CuvetteView::OnValueCheckFailed),
    OnObserverEvent<CuvetteView, ModelBaseNoTpl*>(&ModelAppliedEventIdPointer,
                                                  &CuvetteView::OnCalibrationApplied),
    OnObserverEvent<CuvetteView, ModelBaseNoTpl*>(&ModelDisabledEventIdPointer,
                                                  &CuvetteView::OnCalibrationApplied),
    OnCommandUpdate<CuvetteView>(&FixedId<kHostTableCommand>, &CuvetteView::OnUpdateTableCommand),
    OnMessage<CuvetteView>(&FixedId<kHostSelectAllMessage>, 0xFFFF, &CuvetteView::OnSelectAll),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CuvetteView, CardyxGraphViewBase)
EV_WM_SIZE, EV_WM_ERASEBKGND, EV_WM_GETMINMAXINFO, EV_MESSAGE(WM_CTLCOLORBTN, EvCtlColor),
    EV_MESSAGE(WM_CTLCOLORSTATIC, EvCtlColor),
    EV_BN_CLICKED(kCuvetteSetFromSelectionId, OnSetFromSelection),
    EV_BN_CLICKED(kCuvetteDeleteRowId, OnDeleteRow), EV_BN_CLICKED(kCuvetteApplyId, OnApply),
    EV_BN_CLICKED(kCuvetteEnableId, OnEnableClicked),
    EV_CHILD_NOTIFY(kCuvetteSlopeEditId, EN_CHANGE, OnSlopeChanged),
    EV_CHILD_NOTIFY(kCuvetteInterceptEditId, EN_CHANGE, OnInterceptChanged), END_RESPONSE_TABLE;

CuvetteView::CuvetteView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                         IUnknown* hostDocument, owl::TModule* module)
    : CardyxGraphViewBase(parent, viewClass, docView, hostDocument,
                          ViewTexts::Load(kViewNameText), module, kModelCuvetteCalib) {
  groupBox_ = new owl::TGroupBox(this, kCuvetteGroupBoxId, ViewTexts::Load(kGroupText).c_str(),
                                 0, 0, 0, 0, module);
  groupBox_->Attr.ExStyle |= WS_EX_TRANSPARENT;
  setFromSelection_ =
      new owl::TButton(this, kCuvetteSetFromSelectionId,
                       ViewTexts::Load(kSetFromSelectionText).c_str(), 0, 0, 0, 0, false, module);
  deleteRow_ = new owl::TButton(this, kCuvetteDeleteRowId, ViewTexts::Load(kDeleteRowText).c_str(),
                                0, 0, 0, 0, false, module);
  apply_ = new owl::TButton(this, kCuvetteApplyId, ViewTexts::Load(kApplyText).c_str(), 0, 0, 0,
                            0, false, module);
  enable_ = new owl::TCheckBox(this, kCuvetteEnableId, ViewTexts::Load(kEnableText).c_str(), 0, 0,
                               0, 0, module);
  enable_->Attr.Style |= 0x50010300u;
  volumeLabel_ = new owl::TStatic(this, kCuvetteVolumeLabelId,
                                  ViewTexts::Load(kVolumeLabelText).c_str(), 0, 0, 0, 0, module);
  slopeEdit_ = new owl::TEdit(this, kCuvetteSlopeEditId, u"", 0, 0, 0, 0, 0, module);
  conductanceLabel_ = new owl::TStatic(this, kCuvetteConductanceLabelId,
                                       ViewTexts::Load(kConductanceLabelText).c_str(), 0, 0, 0, 0,
                                       module);
  interceptEdit_ = new owl::TEdit(this, kCuvetteInterceptEditId, u"", 0, 0, 0, 0, 0, module);
  for (owl::TEdit* edit : {slopeEdit_, interceptEdit_}) {
    edit->Attr.Style &= ~static_cast<DWORD>(WS_BORDER);
    edit->Attr.ExStyle |= WS_EX_CLIENTEDGE;
  }
  calibrationText_ =
      new owl::TStatic(this, kCuvetteCalibrationTextId, u"", 0, 0, 0, 0, module);
  calibrationText_->Attr.Style |= SS_NOPREFIX;
  error_ = new QorControls::ErrorProvider(this, kCuvetteErrorId, 0, 0, 0, 0, module);
}

CuvetteView::~CuvetteView() {
  if (data_ != nullptr) data_->Release();
}

HRESULT CuvetteView::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_ITableUserActionHandler) return E_NOINTERFACE;
  *out = static_cast<ITableUserActionHandler*>(this);
  AddRef();
  return S_OK;
}

owl::TButton* CuvetteView::Button(int id) const {
  switch (id) {
    case kCuvetteSetFromSelectionId:
      return setFromSelection_;
    case kCuvetteDeleteRowId:
      return deleteRow_;
    case kCuvetteApplyId:
      return apply_;
    case kCuvetteEnableId:
      return enable_;
    default:
      return nullptr;
  }
}

// ---- units and modes ----------------------------------------------------------------------------

bool CuvetteView::WorkflowMode() {
  if (!HasDocument()) return false;
  std::shared_ptr<ModelBaseNoTpl> setup = Document()->GetWorkflowSetupModel();
  return setup && ReadBool(*setup, kSettingGuidedWorkflow);
}

bool CuvetteView::HostSamples() { return HasDocument() && Document()->IsSampling(); }

PrefixedUnit CuvetteView::VolumeUnit() {
  const UnitSetting* unit = BoundModel() ? BoundModel()->GetUnitSetting(kSettingCuvetteUnit)
                                         : nullptr;
  return unit != nullptr ? *unit : PrefixedUnit();
}

PrefixedUnit CuvetteView::GetConductanceUnit() {
  if (!HasDocument()) return PrefixedUnit(u"V", 0);
  // The unit of the values the cuvette stage receives (the conductance line's unit where it
  // applies, else the channel's uncalibrated unit), never the unit the applied calibration
  // gives the channel: readings are stored in its base unit and shown in it.
  const bool workflow = WorkflowMode();
  if (!workflow && !conductanceCache_.ToString().IsEmpty()) return conductanceCache_;
  PrefixedUnit unit;
  Document()->GetVolumeCalibrator().CuvetteInputUnit(unit, Document()->GetVolumeChannel());
  if (unit.ToString().IsEmpty()) unit = PrefixedUnit(u"V", 0);
  if (!workflow) conductanceCache_ = unit;
  return unit;
}

// ---- graph-view answers -------------------------------------------------------------------------

Qor::String CuvetteView::GetViewName() { return Name(); }
std::int32_t CuvetteView::GetXChannel() {
  return HasDocument() ? Document()->GetVolumeChannel() : kNoChannel;
}
std::int32_t CuvetteView::GetYChannel() { return GetXChannel(); }
Qor::String CuvetteView::GetXAxisTitle() { return ViewTexts::Load(kConductanceText); }
Qor::String CuvetteView::GetXShortName() { return ViewTexts::Load(kConductanceText); }
Qor::String CuvetteView::GetYAxisTitle() { return ViewTexts::Load(kKnownVolumeText); }
Qor::String CuvetteView::GetYShortName() { return ViewTexts::Load(kKnownVolumeText); }
Qor::String CuvetteView::GetXUnitText() { return GetConductanceUnit().ToString(); }
double CuvetteView::GetXScale() { return UnitPrefixScale(GetConductanceUnit()); }
Qor::String CuvetteView::GetYUnitText() { return VolumeUnit().ToString(); }
double CuvetteView::GetYScale() { return UnitPrefixScale(VolumeUnit()); }
Qor::String CuvetteView::GetHelpTip() { return ViewTexts::Load(kHelpTipText); }

Qor::String CuvetteView::GetCursorTextFormat() {
  // The y value is shown in the unit of setting 33, not always in microlitres.
  std::u16string format(ViewTexts::Load(kCursorFormatText).View());
  const std::size_t fixed = format.find(u"uL");
  if (fixed != std::u16string::npos) format.replace(fixed, 2, u"%2");
  return Qor::String(std::u16string_view(format));
}

Qor::String CuvetteView::GetHelpTopic() {
  if (!WorkflowMode()) return Qor::String(kHelpTopic);
  const WorkflowStepInfo* step = FindWorkflowStepById(GetWorkflowKind(*Document()), kCuvetteStep);
  return Qor::String(step != nullptr && step->helpTopic != nullptr ? step->helpTopic
                                                                    : kWorkflowsTopic);
}

bool CuvetteView::FitShownLine(double& intercept, double& slope, double& rSquared) {
  if (!BoundModel()) return false;
  const ModelBaseNoTpl& model = *BoundModel();
  const DoubleVector* volumes = model.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
  const ValueMatrix* readings = model.GetMatrixSetting(kSettingCuvetteReadings);
  if (volumes == nullptr || readings == nullptr) return false;
  // The line is fitted to the numbers the table shows: values typed exactly on a line give
  // that line exactly, without the rounding that base units (1e-3 S, 1e-6 L) would add.
  const double volumeFactor = VolumeUnit().PrefixFactor();
  const double conductanceFactor = GetConductanceUnit().PrefixFactor();
  std::vector<double> x, y;
  for (std::size_t j = 0; j < volumes->size(); ++j)
    for (std::int32_t k = 0; k < readings->rows; ++k) {
      x.push_back(readings->Cell(k, static_cast<std::int32_t>(j)) / conductanceFactor);
      y.push_back((*volumes)[j] / volumeFactor);
    }
  return FitLeastSquaresLine(x, y, &intercept, &slope, &rSquared);
}

bool CuvetteView::ComputeRegression(double& intercept, double& slope, double& rSquared) {
  double a = 0, b = 0, r2 = 0;
  if (!FitShownLine(a, b, r2)) return false;
  const double volumeFactor = VolumeUnit().PrefixFactor();
  const double baseSlope = b * volumeFactor / GetConductanceUnit().PrefixFactor();
  if (!(std::fabs(baseSlope) >= 1e-32)) return false;
  intercept = a * volumeFactor, slope = baseSlope, rSquared = r2;
  return true;
}

bool CuvetteView::GetPlotRecord(std::int32_t plotId, std::int32_t* count, const float** x,
                                const float** y, COLORREF* colour) {
  *count = 0;
  if (plotId != GetFirstPlotId() || !BoundModel()) return false;
  const ModelBaseNoTpl& model = *BoundModel();
  const DoubleVector* volumes = model.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
  const ValueMatrix* readings = model.GetMatrixSetting(kSettingCuvetteReadings);
  pointsX_.clear();
  pointsY_.clear();
  if (volumes == nullptr || readings == nullptr) return false;
  // Stored (base) units, like every graph view's points: the graph shows them in the axes' units.
  for (std::size_t j = 0; j < volumes->size(); ++j)
    for (std::int32_t k = 0; k < readings->rows; ++k) {
      const double reading = readings->Cell(k, static_cast<std::int32_t>(j));
      const double volume = (*volumes)[j];
      if (std::isnan(reading) || std::isnan(volume)) continue;
      pointsX_.push_back(static_cast<float>(reading));
      pointsY_.push_back(static_cast<float>(volume));
    }
  *count = static_cast<std::int32_t>(pointsX_.size());
  if (*count == 0) return false;
  *x = pointsX_.data();
  *y = pointsY_.data();
  *colour = static_cast<COLORREF>(kSeriesColourCuvette);
  return true;
}

bool CuvetteView::GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId,
                            std::int32_t* count, const MGraph1::GlyphRecord** glyphs) {
  if (seriesId != GetFitPlotId())
    return CardyxGraphViewBase::GetGlyphs(xMinimum, xMaximum, seriesId, count, glyphs);
  *count = 0;
  *glyphs = nullptr;
  fitLine_.clear();
  double intercept = 0, slope = 0, r2 = 0, unused = 0;
  if (!ComputeRegression(unused, unused, unused) || !FitShownLine(intercept, slope, r2))
    return false;
  // The line across the shown x range, computed in the table's units (so that readings typed
  // exactly on a line give that line) and handed over in stored units like the points.
  double x0 = 0, x1 = 0;
  Graph()->Engine().GetXDomain(&x0, &x1);
  const double xScale = GetXScale(), yScale = GetYScale();
  MGraph1::GlyphRecord line;
  line.kind = MGraph1::GlyphKind::kLine;
  line.x = x0 / xScale, line.y = (slope * x0 + intercept) / yScale;
  line.x2 = x1 / xScale, line.y2 = (slope * x1 + intercept) / yScale;
  line.colour = RGB(128, 128, 128);
  fitLine_.push_back(line);
  *count = 1;
  *glyphs = fitLine_.data();
  return true;
}

bool CuvetteView::GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) {
  if (!BoundModel() || Results() == nullptr || Results()->Settings() == nullptr) return false;
  PlotSeriesSettings settings;
  FillCuvetteSettings(*BoundModel(), settings);
  PlotSeries series(*Results(), *Results()->Settings(), settings, Results()->Host());
  return series.GetCuvetteExtents(&yMin, &yMax, &xMin, &xMax);
}

RECT CuvetteView::GetGraphInsets() {
  if (HWindow == nullptr) return RECT{0, 0, 0, 0};
  const owl::TRect client = GetClientRect();
  const int w = client.right - client.left;
  const int u = static_cast<int>(13 * (GetWindowDpi(HWindow).second / 96.0));
  const int m = u / 2;
  const int t = w / 2 - 2 * m;
  const int g = w - 3 * m - t;
  return RECT{w - g, m, m, u + 2 * m};
}

void CuvetteView::SetupAxes(MGraph1::Graph2DDrawer& engine) {
  CardyxGraphViewBase::SetupAxes(engine);
  if (Graph() != nullptr && &engine == &Graph()->Engine()) FitYAxisTitle();
}

void CuvetteView::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  CardyxGraphViewBase::Paint(dc, erase, rect);
  // After the base's update: the axes' ranges, and so their numbers' widths, are the drawn ones.
  FitYAxisTitle();
}

void CuvetteView::FitYAxisTitle() {
  if (Graph() == nullptr || Graph()->GetHandle() == nullptr) return;
  MGraph1::Graph2DDrawer& engine = Graph()->Engine();
  IGraphScale* scale = engine.YScale();
  if (scale == nullptr) return;
  const Qor::String shownLabel = engine.GetYLabel(), shownUnits = engine.GetYUnits();
  // Measured with the title: the axis's width for its ticks, numbers and title.
  engine.SetYLabel(GetYAxisTitle());
  engine.SetYUnits(GetYUnitText());
  // The engine's rectangle: the graph window's client inside its frame.
  const RECT client = engine.ClientRectangle();
  HDC dc = ::GetDC(Graph()->GetHandle());
  LONG extent = 0;
  const bool measured = SUCCEEDED(scale->Measure(kGraphScaleMeasureExtent, dc, 0, &extent));
  ::ReleaseDC(Graph()->GetHandle(), dc);
  if (measured && client.right - client.left - 1 < extent) {
    engine.SetYLabel(Qor::String());
    engine.SetYUnits(Qor::String());
  }
  if (engine.GetYLabel() != shownLabel || engine.GetYUnits() != shownUnits)
    ::InvalidateRect(Graph()->GetHandle(), nullptr, FALSE);
}

// ---- window -------------------------------------------------------------------------------------

void CuvetteView::EnsureTable() {
  if (!HasDocument() || !BoundModel()) return;
  if (!manager_) CreateTableViewMgr(manager_.ReleaseAndGetAddressOf());
  if (data_ == nullptr) data_ = new CuvetteCalibData(*Document(), BoundModel(), GetConductanceUnit());
}

void CuvetteView::SetupWindow() {
  EnsureTable();
  if (manager_ && data_ != nullptr)
    manager_->CreateTableWindow(kCuvetteTableOptions, HWindow,
                                static_cast<ITrellDataDocument*>(Document()->DataDocument()),
                                static_cast<IMessageHandler*>(Proxy()), data_, data_->RowInfo(),
                                this, data_->ListGenerator());
  CardyxGraphViewBase::SetupWindow();
  HFONT font = ViewFont();
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{
           groupBox_, setFromSelection_, deleteRow_, apply_, enable_, volumeLabel_, slopeEdit_,
           conductanceLabel_, interceptEdit_, calibrationText_})
    ::SendMessageW(w->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  QorControls::SuppressEditChangeOnSetText(slopeEdit_->GetHandle());
  QorControls::SuppressEditChangeOnSetText(interceptEdit_->GetHandle());
  initialised_ = true;
  if (BoundModel()) {
    ModelChangedPayload payload{BoundModel().get(), BoundModel()->GetBoundSettingIds()};
    OnModelChanged(&payload);
  }
  Refresh(kRefreshAll);
}

void CuvetteView::CleanupWindow() {
  if (manager_) manager_->DestroyTableWindow();
  CardyxGraphViewBase::CleanupWindow();
}

bool CuvetteView::PreProcessMsg(MSG& msg) {
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_BACK || msg.wParam == VK_DELETE) &&
      ::GetKeyState(VK_CONTROL) >= 0 && DeleteRowEnabled()) {
    // The view clears the selected cells once; the key does not reach the grid, which would
    // clear them a second time.
    ClearSelectedCells(true);
    return true;
  }
  return CardyxGraphViewBase::PreProcessMsg(msg);
}

// ---- updates ------------------------------------------------------------------------------------

void CuvetteView::OnItemsUpdating(const Qor::Bitset& dirty) {
  if (!initialised_ || refreshing_ || data_ == nullptr) return;
  refreshing_ = true;
  if (dirty.Test(kUpdateAxes)) {
    conductanceCache_ = PrefixedUnit();
    data_->SetConductanceUnit(GetConductanceUnit());
  }
  ColumnsChanged();
  fitValid_ = ComputeRegression(intercept_, slope_, rSquared_);
  double shownIntercept = 0, shownSlope = 0, r2 = 0;
  const Qor::String text = fitValid_ && FitShownLine(shownIntercept, shownSlope, r2)
                               ? CalibrationText(shownIntercept, shownSlope, r2)
                               : ViewTexts::Load(kInsufficientText);
  ::SetWindowTextW(calibrationText_->GetHandle(), text.c_str());
  // A new text may fit the group box where the last did not, or the reverse: the table takes
  // the height the box leaves.
  const owl::TRect client = GetClientRect();
  Layout(client.right - client.left, client.bottom - client.top);
  UpdateControlStates();
  UpdateRowButtonStates();
  ::InvalidateRect(groupBox_->GetHandle(), nullptr, TRUE);
  refreshing_ = false;
}

Qor::String CuvetteView::CalibrationText(double intercept, double slope, double rSquared) {
  std::u16string text(GetYShortName().View());
  text += u" = ";
  text += ViewTexts::Number(slope);
  text += u" \u00D7 ";
  text += GetXShortName().View();
  text += intercept >= 0 ? u" + " : u" - ";
  text += ViewTexts::Number(std::fabs(intercept));
  text += u", r";
  text += ViewTexts::SquaredMark().View();
  text += u" = ";
  text += ViewTexts::Number(rSquared);
  return Qor::String(std::u16string_view(text));
}

void CuvetteView::UpdateControlStates() {
  if (apply_->GetHandle() == nullptr) return;
  const bool sampling = HostSamples();
  const bool applied = BoundModel() && ReadBool(*BoundModel(), kSettingCuvetteApplied);
  ::EnableWindow(apply_->GetHandle(), fitValid_ && !sampling);
  ::EnableWindow(enable_->GetHandle(), !sampling);
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{volumeLabel_, slopeEdit_,
                                                             conductanceLabel_, interceptEdit_})
    ::EnableWindow(w->GetHandle(), applied && !sampling);
  const bool workflow = WorkflowMode();
  ::ShowWindow(enable_->GetHandle(), workflow ? SW_HIDE : SW_SHOW);
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{volumeLabel_, slopeEdit_,
                                                              conductanceLabel_, interceptEdit_})
    ::ShowWindow(w->GetHandle(), workflow || !bandFits_ ? SW_HIDE : SW_SHOW);
  ::ShowWindow(apply_->GetHandle(), fitValid_ && applyFits_ && !workflow ? SW_SHOW : SW_HIDE);
}

bool CuvetteView::CanTakeSelection(bool oneBlock) {
  if (!HasDocument() || selectedRow_ < 1 || selectedColumn_ < 1 || !(singleCell_ || severalCells_))
    return false;
  CardyxDocument& document = *Document();
  LONG records = 0;
  auto recording = QueryComFace<IHostRecording>(document.DataDocument(), IID_IHostRecording);
  const bool recorded =
      (recording && SUCCEEDED(recording->GetRecordCount(&records)) && records > 0) ||
      document.IsSampling();
  HostPosition start, end;
  ReadSelectionRange(document.SelectionComponent(), start, end);
  const bool selection = start.offset != 0x7FFFFFFF || start.block != 0x7FFFFFFF;
  const std::int32_t channel = document.GetVolumeChannel();
  auto channels = QueryComFace<IHostSelectionChannels>(document.SelectionComponent(),
                                                       IID_IHostSelectionChannels);
  VARIANT_BOOL covered = VARIANT_FALSE;
  if (!recorded || !selection || !channels ||
      FAILED(channels->IncludesChannel(channel, &covered)) || !covered)
    return false;
  return !oneBlock || HasSingleRecordSelection(document, channel);
}

void CuvetteView::UpdateRowButtonStates() {
  if (setFromSelection_->GetHandle() == nullptr) return;
  ::EnableWindow(setFromSelection_->GetHandle(), CanTakeSelection(true));
  ::EnableWindow(deleteRow_->GetHandle(), DeleteRowEnabled());
}

bool CuvetteView::DeleteRowEnabled() const {
  if (data_ == nullptr) return false;
  return selectedRow_ > 0 && selectedRow_ < data_->RowCount() - 1 && (singleCell_ || severalCells_);
}

void CuvetteView::OnSamplingEvent(LONG_PTR) {
  UpdateControlStates();
  UpdateRowButtonStates();
}

void CuvetteView::OnModelChanged(const ModelChangedPayload* payload) {
  if (!initialised_ || payload == nullptr || !BoundModel()) return;
  if (payload->model != nullptr && payload->model != BoundModel().get()) return;
  const ModelBaseNoTpl& model = *BoundModel();
  ::SendMessageW(enable_->GetHandle(), BM_SETCHECK,
                 ReadBool(model, kSettingCuvetteApplied) ? BST_CHECKED : BST_UNCHECKED, 0);
  UpdateControlStates();
  const double volumeFactor = VolumeUnit().PrefixFactor();
  const double conductanceFactor = GetConductanceUnit().PrefixFactor();
  if (!editing_) {
    SetEditDouble(Scaled(ReadDouble(model, kSettingCuvetteSlope), conductanceFactor / volumeFactor),
                  slopeEdit_->GetHandle());
    SetEditDouble(Scaled(ReadDouble(model, kSettingCuvetteIntercept), 1.0 / volumeFactor),
                  interceptEdit_->GetHandle());
  }
  // The label's brackets name the unit the edits show volumes in.
  std::u16string label(ViewTexts::Load(kVolumeLabelText).View());
  const std::size_t micro = label.find(u"\u00B5L");
  if (micro != std::u16string::npos) label.replace(micro, 2, VolumeUnit().ToString().View());
  ::SetWindowTextW(volumeLabel_->GetHandle(), label.c_str());
  ColumnsChanged();
  const SettingIdSet& changed = payload->changed;
  if (changed.Test(kSettingCuvetteKnownVolumes) || changed.Test(kSettingCuvetteReadings) ||
      changed.Test(kSettingCuvetteUnit))
    Refresh(kRefreshAll);  // the fit, its text and the graph follow the table
  const owl::TRect client = GetClientRect();
  Layout(client.right - client.left, client.bottom - client.top);
}

void CuvetteView::OnValueCheckFailed(const ModelCheckFailedPayload* payload) {
  if (payload == nullptr || !BoundModel() ||
      (payload->model != nullptr && payload->model != BoundModel().get()))
    return;
  error_->SetError(std::u16string(payload->caption.View()), std::u16string(payload->message.View()));
}

void CuvetteView::OnCalibrationApplied(ModelBaseNoTpl* model) {
  if (model != nullptr && BoundModel() && model != BoundModel().get()) return;
  error_->ClearError();
}

void CuvetteView::OnUpdateTableCommand(IKivCommandEnabler* enabler) {
  if (enabler != nullptr)
    enabler->Enable(data_ != nullptr && data_->RowCount() > 0 ? VARIANT_TRUE : VARIANT_FALSE);
}

LONG CuvetteView::OnSelectAll() {
  if (manager_ && data_ != nullptr) manager_->SelectRows(0, 1, data_->RowCount());
  return 1;
}

// ---- the table's actions ------------------------------------------------------------------------

HRESULT CuvetteView::SelectionChanged(DWORD, const TableView::SelectedColumnRows* ranges,
                                      LONG count) {
  if (count < 0 || (count > 0 && ranges == nullptr)) return E_POINTER;
  if (count == 1 && ranges[0].rowEnd <= ranges[0].rowBegin) {
    singleCell_ = false;
    selectedRow_ = selectedColumn_ = 0;
  }
  severalCells_ = count > 1;
  for (LONG i = 0; i < count; ++i)
    if (ranges[i].rowEnd - ranges[i].rowBegin > 1) severalCells_ = true;
  ranges_.assign(ranges, ranges + count);
  if (count == 1 && ranges[0].rowEnd - ranges[0].rowBegin == 1) {
    selectedRow_ = ranges[0].rowBegin;
    selectedColumn_ = ranges[0].column;
    singleCell_ = true;
  }
  if (count > 0) {
    const TableView::SelectedColumnRows& last = ranges[count - 1];
    selectedRow_ = last.rowEnd - last.rowBegin == 1 ? last.rowBegin : 0;
  }
  UpdateRowButtonStates();
  return S_OK;
}

HRESULT CuvetteView::CellClicked(DWORD, TableView::CellCoordinate cell) {
  singleCell_ = severalCells_ = false;
  selectedRow_ = static_cast<std::int32_t>(TableView::CellRow(cell));
  selectedColumn_ = static_cast<std::int32_t>(TableView::CellColumn(cell));
  singleCell_ = true;
  UpdateRowButtonStates();
  return S_OK;
}

HRESULT CuvetteView::CellEdited(DWORD, TableView::CellCoordinate cell, const char16_t* text) {
  const auto row = static_cast<std::int32_t>(TableView::CellRow(cell));
  const auto column = static_cast<std::int32_t>(TableView::CellColumn(cell));
  if (row < 1 || column < 1 || !BoundModel() || data_ == nullptr) return S_OK;
  ModelBaseNoTpl& model = *BoundModel();
  const double value = ParseDoubleText(text != nullptr ? std::u16string_view(text) : u"");
  if (column == 1) {
    if (!model.IsLocked(kSettingCuvetteKnownVolumes)) {
      const DoubleVector* stored = model.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
      DoubleVector volumes = stored != nullptr ? *stored : DoubleVector();
      if (volumes.size() < static_cast<std::size_t>(row)) volumes.resize(row, EmptyNumber());
      volumes[static_cast<std::size_t>(row - 1)] = Scaled(value, VolumeUnit().PrefixFactor());
      SetCuvetteKnownVolumesSetting(model, volumes);
    }
  } else if (!model.IsLocked(kSettingCuvetteReadings)) {
    const ValueMatrix* stored = model.GetMatrixSetting(kSettingCuvetteReadings);
    ValueMatrix readings = stored != nullptr ? *stored : ValueMatrix();
    readings.SetCell(column - 2, row - 1, Scaled(value, data_->ConductanceUnit().PrefixFactor()));
    SetCuvetteConductanceMatrixSetting(model, readings);
  }
  model.Commit();
  ColumnsChanged();
  if (HasDocument()) Document()->SetSettingsModified();
  Refresh(kRefreshAll);
  StoreFitInWorkflow();
  return S_OK;
}

HRESULT CuvetteView::CellCommand(DWORD first, LONG kind, TableView::CellCoordinate cell,
                                 LONG item) {
  const auto row = static_cast<std::int32_t>(TableView::CellRow(cell));
  const auto column = static_cast<std::int32_t>(TableView::CellColumn(cell));
  if (kind == 1) {
    // The grid asks once per cell of its selection; the view's own clearing covers the whole
    // selection at the sweep's first request, so each cell is cleared (and committed) once.
    if (row >= 1 && column >= 1 && DeleteRowEnabled() &&
        (first == kClearOneCell || first == kClearFirstOfRange)) {
      ClearSelectedCells(false);
      UpdateRowButtonStates();
    }
    return S_OK;
  }
  if (kind != 2 || column != 0) return E_INVALIDARG;
  if (item == 0) {
    if (row > 0 && data_ != nullptr) {
      data_->InsertRow(row - 1);
      ColumnsChanged();
    }
    return S_OK;
  }
  if (item == 1) {
    DeleteRowWithConfirm(row);
    return S_OK;
  }
  return E_INVALIDARG;
}

void CuvetteView::ClearCell(std::int32_t row, std::int32_t column) {
  CellEdited(0, TableView::MakeCell(static_cast<std::uint32_t>(row),
                                    static_cast<std::uint32_t>(column)),
             nullptr);
}

void CuvetteView::ClearSelectedCells(bool report) {
  if (!DeleteRowEnabled()) {
    if (report) ShowError(kNoValidSelectionText, Qor::String());
    return;
  }
  if (severalCells_) {
    const std::vector<TableView::SelectedColumnRows> ranges = ranges_;
    for (const TableView::SelectedColumnRows& range : ranges)
      for (std::int32_t r = range.rowBegin; r < range.rowEnd; ++r)
        if (r > 0 && range.column > 0) ClearCell(r, range.column);
  } else if (singleCell_) {
    ClearCell(selectedRow_, selectedColumn_);
  }
  UpdateRowButtonStates();
  ::InvalidateRect(HWindow, nullptr, TRUE);
}

void CuvetteView::DeleteRowWithConfirm(std::int32_t row) {
  const Qor::String question = Format1(kDeleteQuestionText, Decimal(row));
  const int answer = ::MessageBoxW(HWindow, question.c_str(), ViewTexts::Load(kCaptionText).c_str(),
                                   MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES || data_ == nullptr || row <= 0 || row >= data_->RowCount()) return;
  data_->DeleteRow(row - 1);
  ColumnsChanged();
  ::InvalidateRect(HWindow, nullptr, TRUE);
  StoreFitInWorkflow();
}

void CuvetteView::StoreFitInWorkflow() {
  if (!BoundModel() || !WorkflowMode()) return;
  double intercept = 0, slope = 0, r2 = 0;
  if (!ComputeRegression(intercept, slope, r2)) return;
  ModelBaseNoTpl& model = *BoundModel();
  if (NearlyEqual(ReadDouble(model, kSettingCuvetteIntercept), intercept) &&
      NearlyEqual(ReadDouble(model, kSettingCuvetteSlope), slope))
    return;
  if (!model.IsLocked(kSettingCuvetteIntercept)) SetCuvetteInterceptSetting(model, intercept);
  if (!model.IsLocked(kSettingCuvetteSlope)) SetCuvetteSlopeSetting(model, slope);
  if (!model.IsLocked(kSettingCuvetteApplied))
    SetSettingValue<SettingType::kBool>(model, kSettingCuvetteApplied, false);
  model.Commit();
}

void CuvetteView::ShowError(UINT textId, const Qor::String& argument) {
  const Qor::String text =
      argument.IsEmpty() ? ViewTexts::Load(textId) : Format1(textId, argument);
  ::MessageBoxW(HWindow, text.c_str(), ViewTexts::Load(kCaptionText).c_str(),
                MB_OK | MB_ICONERROR);
}

// ---- Set From Selection -------------------------------------------------------------------------

void CuvetteView::OnSetFromSelection() {
  if (HasDocument()) Document()->SendNewMessage(Commands::MsgData0(kAddSelectionMessage).Record(), 0);
}

void CuvetteView::AddSelectionToCuvetteCell() {
  if (!HasDocument()) return;
  // The host's selection may have changed since the button was last updated. A selection over
  // two blocks gets its own, more precise message below.
  UpdateRowButtonStates();
  if (!CanTakeSelection(false)) {
    ShowError(kNoSelectionText, Decimal(Document()->GetVolumeChannel() + 1));
    return;
  }
  HostPosition start, end;
  ReadSelectionRange(Document()->SelectionComponent(), start, end);
  if (start.block != end.block) {
    ShowError(kTwoBlocksText, Qor::String());
    return;
  }
  SetCellFromSelection(selectedRow_, selectedColumn_);
  Refresh(kRefreshAll);
  StoreFitInWorkflow();
}

bool CuvetteView::SetCellFromSelection(std::int32_t row, std::int32_t column) {
  if (row < 1 || !BoundModel() || data_ == nullptr) return false;
  ModelBaseNoTpl& model = *BoundModel();
  const ValueMatrix* stored = model.GetMatrixSetting(kSettingCuvetteReadings);
  ValueMatrix readings = stored != nullptr ? *stored : ValueMatrix();
  std::int32_t target = column;
  if (column < 2) {
    target = data_->ColumnCount() - 1;  // every sample filled: a new one
    for (std::int32_t k = 0; k < readings.rows; ++k)
      if (std::isnan(readings.Cell(k, row - 1))) {
        target = k + 2;
        break;
      }
  }
  HostPosition start, end;
  ReadSelectionRange(Document()->SelectionComponent(), start, end);
  // The recorded values in base units through the stages before the cuvette line: the reading
  // in the base unit of the conductance unit, the scale of a typed reading and of the line.
  const std::int32_t channel = Document()->GetVolumeChannel();
  const double value = Document()->GetVolumeCalibrator().CuvetteInput(
      channel, AverageChannelSelection(Document()->DataDocument(), channel, start.block,
                                       start.offset, end.offset, false));
  // A mean that is no number (nothing selected, nothing read) is no reading.
  if (std::isfinite(value)) {
    readings.SetCell(target - 2, row - 1, value);
    if (!model.IsLocked(kSettingCuvetteReadings))
      SetCuvetteConductanceMatrixSetting(model, readings);
    model.Commit();
  }
  ColumnsChanged();
  Document()->SetSettingsModified();
  // The selection moves on: down the column, then to the top of the next column.
  std::int32_t nextRow = row, nextColumn = target;
  if (row < data_->RowCount() - 2) {
    nextRow = row + 1;
  } else if (target + 1 < data_->ColumnCount()) {
    nextRow = 1;
    nextColumn = target + 1;
  }
  if (manager_) {
    const TableView::SelectedColumnRows range{nextColumn, nextRow, nextRow + 1};
    manager_->SelectCells(0, &range);
  }
  selectedRow_ = nextRow;
  selectedColumn_ = nextColumn;
  singleCell_ = true;
  UpdateRowButtonStates();
  return true;
}

// ---- calibration --------------------------------------------------------------------------------

void CuvetteView::OnDeleteRow() { DeleteRowWithConfirm(selectedRow_); }

void CuvetteView::OnApply() {
  if (!HasDocument() || !BoundModel()) return;
  double intercept = 0, slope = 0, r2 = 0;
  if (!ComputeRegression(intercept, slope, r2) || !MayApplyVolumeCalibration(*Document())) return;
  ModelBaseNoTpl& model = *BoundModel();
  if (!model.IsLocked(kSettingCuvetteIntercept)) SetCuvetteInterceptSetting(model, intercept);
  if (!model.IsLocked(kSettingCuvetteSlope)) SetCuvetteSlopeSetting(model, slope);
  if (!model.IsLocked(kSettingCuvetteApplied) && !ReadBool(model, kSettingCuvetteApplied))
    SetSettingValue<SettingType::kBool>(model, kSettingCuvetteApplied, true);
  model.Commit();
}

void CuvetteView::OnEnableClicked() {
  if (!HasDocument() || !BoundModel()) return;
  const bool checked = ::SendMessageW(enable_->GetHandle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked && !MayApplyVolumeCalibration(*Document())) {
    ::SendMessageW(enable_->GetHandle(), BM_SETCHECK, BST_UNCHECKED, 0);
    return;
  }
  ModelBaseNoTpl& model = *BoundModel();
  if (checked) {
    if (std::isnan(ReadDouble(model, kSettingCuvetteSlope)) &&
        !model.IsLocked(kSettingCuvetteSlope))
      SetCuvetteSlopeSetting(model, 1e-6);
    if (std::isnan(ReadDouble(model, kSettingCuvetteIntercept)) &&
        !model.IsLocked(kSettingCuvetteIntercept))
      SetCuvetteInterceptSetting(model, 0.0);
  }
  if (!model.IsLocked(kSettingCuvetteApplied) && ReadBool(model, kSettingCuvetteApplied) != checked)
    SetSettingValue<SettingType::kBool>(model, kSettingCuvetteApplied, checked);
  model.Commit();
}

void CuvetteView::OnEditChanged(int id) {
  if (!BoundModel()) return;
  const bool wasEditing = editing_;
  editing_ = true;
  owl::TEdit* edit = id == kCuvetteSlopeEditId ? slopeEdit_ : interceptEdit_;
  const double typed = ParseDoubleText(EditText(edit->GetHandle()));
  const double volumeFactor = VolumeUnit().PrefixFactor();
  ModelBaseNoTpl& model = *BoundModel();
  if (id == kCuvetteSlopeEditId) {
    if (!model.IsLocked(kSettingCuvetteSlope))
      SetCuvetteSlopeSetting(model,
                             Scaled(typed, volumeFactor / GetConductanceUnit().PrefixFactor()));
  } else if (!model.IsLocked(kSettingCuvetteIntercept)) {
    SetCuvetteInterceptSetting(model, Scaled(typed, volumeFactor));
  }
  model.Commit();
  editing_ = wasEditing;
}

void CuvetteView::OnSlopeChanged() { OnEditChanged(kCuvetteSlopeEditId); }
void CuvetteView::OnInterceptChanged() { OnEditChanged(kCuvetteInterceptEditId); }

// ---- copy ---------------------------------------------------------------------------------------

LONG CuvetteView::CopyGraph() {
  // The question comes first: the clipboard is opened only for the chosen copy.
  ResultsViewCopyDlg dialog(this, copyChoice_);
  if (dialog.Execute() != IDOK) return 1;
  copyChoice_ = dialog.Choice();
  if (copyChoice_ == ResultsViewCopyDlg::kCopyTable) {
    if (data_ != nullptr) CopyCuvetteTable(data_->ColumnCount());
    return 1;
  }
  return CardyxGraphViewBase::CopyGraph();
}

std::u16string CuvetteView::TableText(std::int32_t columns) {
  std::u16string text;
  if (data_ == nullptr) return text;
  const std::int32_t rows = data_->RowCount();
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t c = 0; c < columns; ++c) {
      Qor::String cell;
      data_->GetCellText(TableView::kMainArea,
                         TableView::MakeCell(static_cast<std::uint32_t>(r),
                                             static_cast<std::uint32_t>(c)),
                         &cell);
      text += cell.View();
      text += c + 1 < columns ? u"\t" : u"\r\n";
    }
  return text;
}

void CuvetteView::CopyCuvetteTable(std::int32_t columns) {
  const std::u16string text = TableText(columns);
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  NotifyHostBeforeClipboardCopy();
  if (!::OpenClipboard(HWindow)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    ::MessageBoxW(HWindow, kClipboardBusyText, ViewTexts::Load(kCaptionText).c_str(),
                  MB_OK | MB_ICONERROR);
    return;
  }
  const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* memory = block != nullptr ? ::GlobalLock(block) : nullptr;
  if (memory != nullptr) {
    std::memcpy(memory, text.c_str(), bytes);  // the text and its NUL
    ::GlobalUnlock(block);
    ::EmptyClipboard();
    if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) ::GlobalFree(block);
  } else if (block != nullptr) {
    ::GlobalFree(block);
  }
  ::CloseClipboard();
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

// ---- layout and painting ------------------------------------------------------------------------

void CuvetteView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  if (size.cx == 0 && size.cy == 0) {
    if (manager_) manager_->Move(0, 0, 0, 0, 0, 60, 120, 0);
  } else {
    Layout(size.cx, size.cy);
  }
  CardyxGraphViewBase::EvSize(sizeType, size);
}

void CuvetteView::ColumnsChanged() {
  if (!manager_) return;
  manager_->ColumnsChanged(0);
  FitColumnsToTitles();
}

void CuvetteView::FitColumnsToTitles() {
  auto* manager = dynamic_cast<TVF_TableViewMgr*>(manager_.Get());
  if (manager == nullptr || manager->TableWindow() == nullptr || data_ == nullptr) return;
  TVF_Grid::EventGridControl* grid = manager->TableWindow()->MainGrid();
  if (grid == nullptr || grid->GetHandle() == nullptr) return;
  // A title is drawn one pixel inside its column's left edge; it gets a margin on either side.
  const double dx = GetWindowDpi(HWindow).first / 96.0;
  const LONG margins = 1 + 2 * static_cast<LONG>(4 * dx);
  HDC dc = ::GetDC(grid->GetHandle());
  HGDIOBJ old = ::SelectObject(dc, grid->TitleFont());
  bool widened = false;
  for (LONG position = 1; position < data_->ColumnCount(); ++position) {
    Qor::String title;
    if (FAILED(manager->GetCellText(0, TableView::MakeCell(0, static_cast<std::uint32_t>(position)),
                                    &title)))
      continue;
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.Length()), &extent);
    LONG width = 0;
    if (FAILED(manager->GetColumnWidth(0, position, &width))) continue;
    if (width >= extent.cx + margins) continue;
    if (SUCCEEDED(manager->SetColumnWidth(0, position, extent.cx + margins))) widened = true;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(grid->GetHandle(), dc);
  if (widened) manager->ColumnsChanged(0);
}

void CuvetteView::Layout(int width, int height) {
  if (HWindow == nullptr || setFromSelection_->GetHandle() == nullptr || width <= 0 ||
      height <= 0)
    return;
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double dx = dpiX / 96.0, dy = dpiY / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = width / 2 - 2 * m;
  const int band = u + 2 * m;
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  // The table takes the height the parts below it leave: the buttons under it only where
  // "Set From Selection" fits the table's width, the group box only as high as what it shows.
  const SIZE setText = GetChildTextExtent(kCuvetteSetFromSelectionId);
  bool buttonsFitAcross = m + 4 * m + setText.cx <= m + t;
  int box = GroupBoxHeight(width);
  const auto tableFor = [&](bool buttons, int boxHeight) {
    const int top = boxHeight > 0 ? height - boxHeight - m - band : height - band;
    return std::max(top - m - (buttons ? m + 2 * u + m : m), 0);
  };
  // Where the table would show no row, the parts below it give way to it one after another, in
  // the order they do at narrower widths: the row of buttons first, then the group box (Apply
  // keeps its strip), then Apply's strip.
  const int least = LeastTableHeight();
  if (buttonsFitAcross && tableFor(true, box) < least) buttonsFitAcross = false;
  if (box == 4 * u + 2 * m && tableFor(buttonsFitAcross, box) < least)
    box = ApplyStripHeight(width);
  if (box > 0 && tableFor(buttonsFitAcross, box) < least) box = 0;
  const int groupTop = box > 0 ? height - box - m - band : height - band;
  const int tableHeight = tableFor(buttonsFitAcross, box);
  if (manager_) {
    manager_->Move(0, m, m, std::max(t, 0), tableHeight, 60, static_cast<LONG>(120 * dx), 0);
    FitColumnsToTitles();
  }
  const int buttonsTop = m + tableHeight + m;
  ::SetWindowPos(setFromSelection_->GetHandle(), nullptr, m, buttonsTop, 4 * m + setText.cx, 2 * u,
                 kFlags);
  const SIZE deleteText = GetChildTextExtent(kCuvetteDeleteRowId);
  const int deleteWidth = 4 * m + deleteText.cx;
  ::SetWindowPos(deleteRow_->GetHandle(), nullptr, t - deleteWidth, buttonsTop, deleteWidth, 2 * u,
                 kFlags);
  // "Delete Row..." ends at T and keeps m from "Set From Selection": where the two do not fit
  // side by side it is left out rather than drawn over the other, and so is "Set From Selection"
  // where it is wider than the table's half, and both where the group box below would stand
  // over them (a view too low for the table).
  const bool setFits = buttonsFitAcross && buttonsTop + 2 * u <= groupTop;
  ::ShowWindow(setFromSelection_->GetHandle(), setFits ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(deleteRow_->GetHandle(),
               setFits && 2 * m + 4 * m + setText.cx <= t - deleteWidth ? SW_SHOWNA : SW_HIDE);
  LayoutGroupBox(width, height, box);
  // The band's equation reads as one: its label, edits and middle label are shown together, or
  // none of them where the last would pass the view's edge.
  bandFits_ = PlaceBand(height, true) <= width;
  UpdateControlStates();
}

int CuvetteView::PlaceBand(int height, bool move) {
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double dx = dpiX / 96.0, dy = dpiY / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int band = u + 2 * m;
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  // The bottom band: each control centred on the band's middle line.
  const int centre = height - band / 2;
  // The band starts right of where the Help button stands, its width and 2m from the view's
  // edge (beyond its left margin): the rectangle is computed, as the button is placed after this
  // layout, on the first one before it has any size at all.
  RECT client{};
  ::GetClientRect(HWindow, &client);
  const RECT helpRect = HelpButtonRect(client.right - client.left, client.bottom - client.top);
  int x = std::max<int>((helpRect.right - helpRect.left) + 2 * m, helpRect.right + 1);
  // The edits are at least as wide as a number of ten characters, even while empty.
  const SIZE number = GetTextExtent(Qor::String(kEditWidthSample));
  const auto place = [&](owl::TWindow* w, int id, int left, int extra, int heightExtra) {
    SIZE text = GetChildTextExtent(id);
    if (id == kCuvetteSlopeEditId || id == kCuvetteInterceptEditId)
      text = SIZE{std::max(text.cx, number.cx), std::max(text.cy, number.cy)};
    const int h = text.cy + heightExtra;
    const int wdt = text.cx + extra;
    if (move) ::SetWindowPos(w->GetHandle(), nullptr, left, centre - h / 2, wdt, h, kFlags);
    return wdt;
  };
  x += place(enable_, kCuvetteEnableId, x, 3 * m + static_cast<int>(17 * dx), 0);
  x += 3 * m;
  x += place(volumeLabel_, kCuvetteVolumeLabelId, x, 2 * m, 0);
  x += place(slopeEdit_, kCuvetteSlopeEditId, x, 2 * m, m);
  x += m;
  x += place(conductanceLabel_, kCuvetteConductanceLabelId, x, 2 * m, 0);
  const SIZE interceptText = GetChildTextExtent(kCuvetteInterceptEditId);
  const int interceptTop = centre - (std::max(interceptText.cy, number.cy) + m) / 2;
  x += place(interceptEdit_, kCuvetteInterceptEditId, x, 2 * m, m);
  x += m;
  const int icon = static_cast<int>(QorControls::ErrorProvider::kDesignSize * dx);
  if (move) ::SetWindowPos(error_->GetHandle(), nullptr, x, interceptTop, icon, icon, kFlags);
  return x + icon;
}

int CuvetteView::TwoLineTextWidth(const Qor::String& text) {
  HFONT font = CreateViewFont();
  HDC dc = ::GetDC(HWindow);
  HGDIOBJ old = ::SelectObject(dc, font);
  const auto height = [&](int width) {
    RECT r{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.Length()), &r,
                DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    return r.bottom - r.top;
  };
  SIZE one{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.Length()), &one);
  // The narrowest width at which the text breaks into at most two lines: between half its
  // one-line width and the whole.
  int low = one.cx / 2, high = std::max<int>(one.cx, 1);
  while (low < high) {
    const int mid = (low + high) / 2;
    if (height(mid) <= 2 * one.cy)
      high = mid;
    else
      low = mid + 1;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(HWindow, dc);
  ::DeleteObject(font);
  return high;
}

int CuvetteView::LeastWidth() {
  if (HWindow == nullptr || setFromSelection_->GetHandle() == nullptr) return 0;
  const double dy = GetWindowDpi(HWindow).second / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  // The band's controls, the error marker last, and a margin before the view's edge, or the
  // size grip in its corner.
  const RECT grip = GripRect();
  const int band =
      PlaceBand(0, false) + std::max<int>(m, showSizeGrip_ ? grip.right - grip.left : 0);
  // Under the table, "Set From Selection" (from x = m) and "Delete Row..." (ending at T) at
  // least m apart.
  const int buttons = m + (4 * m + GetChildTextExtent(kCuvetteSetFromSelectionId).cx) + m +
                      (4 * m + GetChildTextExtent(kCuvetteDeleteRowId).cx);
  // In the group box (T wide), the calibration text in at most two lines beside Apply.
  const int box = 3 * m + TwoLineTextWidth(GetChildText(kCuvetteCalibrationTextId)) +
                  (2 * m + GetChildTextExtent(kCuvetteApplyId).cx);
  // T = ⌊W / 2⌋ − 2m.
  return std::max(band, 2 * (std::max(buttons, box) + 2 * m));
}

void CuvetteView::EvGetMinMaxInfo(MINMAXINFO& info) {
  CardyxGraphViewBase::EvGetMinMaxInfo(info);
  RECT window{}, client{};
  ::GetWindowRect(HWindow, &window);
  ::GetClientRect(HWindow, &client);
  const int frame = (window.right - window.left) - (client.right - client.left);
  info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, LeastWidth() + frame);
}

int CuvetteView::GroupBoxHeight(int width) {
  const double dy = GetWindowDpi(HWindow).second / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = width / 2 - 2 * m;
  // The box is shown with its calibration text or not at all: where the text does not fit it
  // whole (more lines than it holds beside Apply), Apply stands alone in its strip.
  if (GetChildTextExtent(kCuvetteGroupBoxId).cx + 2 * m <= t && PlaceBoxText(width, 0).fits)
    return 4 * u + 2 * m;
  return ApplyStripHeight(width);
}

int CuvetteView::ApplyStripHeight(int width) {
  const double dy = GetWindowDpi(HWindow).second / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = width / 2 - 2 * m;
  return 2 * m + 2 * m + GetChildTextExtent(kCuvetteApplyId).cx <= m + t - m ? 2 * u + 2 * m : 0;
}

int CuvetteView::LeastTableHeight() {
  auto* manager = dynamic_cast<TVF_TableViewMgr*>(manager_.Get());
  if (manager == nullptr || manager->TableWindow() == nullptr) return 0;
  const TVF_Grid::EventGridControl* grid = manager->TableWindow()->MainGrid();
  if (grid == nullptr) return 0;
  // The grid's titles with their frame, one row and the horizontal bar under it.
  return grid->TitleFontHeight() + 4 + grid->Pane()->rowHeight +
         (grid->hbarShown ? grid->hbarHeight : 0);
}

void CuvetteView::LayoutGroupBox(int width, int height, int box) {
  if (HWindow == nullptr || groupBox_->GetHandle() == nullptr || width <= 0 || height <= 0) return;
  const double dy = GetWindowDpi(HWindow).second / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = width / 2 - 2 * m;
  const int band = u + 2 * m;
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  const int applyWidth = 2 * m + GetChildTextExtent(kCuvetteApplyId).cx;
  // Where the box's title or its text does not fit its width (or the table needs its height)
  // the box is left out, and with it the calibration text it names: Apply alone stands under the
  // table, in a strip as high as it needs; where Apply does not fit either (or the table needs
  // that height too), nothing stands there and the table takes the room.
  if (box < 4 * u + 2 * m) {
    const int top = height - (box > 0 ? box + m : 0) - band;
    ::ShowWindow(groupBox_->GetHandle(), SW_HIDE);
    ::ShowWindow(calibrationText_->GetHandle(), SW_HIDE);
    ::SetWindowPos(apply_->GetHandle(), nullptr, 2 * m, top + m, applyWidth, 2 * u, kFlags);
    applyFits_ = box > 0 && top >= 0;
    return;
  }
  const int top = height - box - m - band;
  ::SetWindowPos(groupBox_->GetHandle(), nullptr, m, top, std::max(t, 0), box, kFlags);
  const BoxText placed = PlaceBoxText(width, top);
  ::SetWindowPos(calibrationText_->GetHandle(), nullptr, 2 * m, placed.top, placed.width,
                 placed.height, kFlags);
  ::SetWindowPos(apply_->GetHandle(), nullptr, placed.applyLeft, top + box / 2 - m, applyWidth,
                 2 * u, kFlags);
  // The box stands here only with its title and its text whole (GroupBoxHeight); a view lower
  // than the box and the band below it leaves them all out: the box's top would pass the view's.
  const bool inView = top >= 0;
  ::ShowWindow(groupBox_->GetHandle(), inView ? SW_SHOWNA : SW_HIDE);
  ::ShowWindow(calibrationText_->GetHandle(), inView && placed.fits ? SW_SHOWNA : SW_HIDE);
  applyFits_ = inView && placed.applyLeft + applyWidth <= m + t - m;
}

CuvetteView::BoxText CuvetteView::PlaceBoxText(int width, int top) {
  const double dy = GetWindowDpi(HWindow).second / 96.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = width / 2 - 2 * m, box = 4 * u + 2 * m;
  const SIZE text = GetChildTextExtent(kCuvetteCalibrationTextId);
  const int applyWidth = 2 * m + GetChildTextExtent(kCuvetteApplyId).cx;
  BoxText placed;
  // Apply follows the text, but never past the box's right edge: a text too long for the box
  // beside the button wraps onto more lines instead.
  placed.applyLeft = std::max(2 * m, std::min(text.cx + 5 * m, m + t - m - applyWidth));
  const bool wraps = placed.applyLeft < text.cx + 5 * m;
  placed.width = wraps ? std::max(0, placed.applyLeft - 3 * m) : 3 * m + text.cx;
  // Wrapped, it takes the lines it needs, centred on the box's middle below the title (two
  // lines straddle the middle line).
  const SIZE wrapped = WrappedTextSize(GetChildText(kCuvetteCalibrationTextId), placed.width);
  placed.height = wraps ? std::max<int>(wrapped.cy, text.cy) : text.cy;
  placed.top =
      wraps ? std::max(top + u, top + box / 2 + text.cy / 2 - placed.height / 2) : top + box / 2;
  // Whole or not at all: no more lines than the box holds, no word wider than its width.
  placed.fits = placed.width > 0 && wrapped.cx <= placed.width &&
                placed.top + placed.height <= top + box - m / 2 && 2 * m + placed.width <= t;
  return placed;
}

SIZE CuvetteView::WrappedTextSize(const Qor::String& text, int width) {
  if (HWindow == nullptr || width <= 0) return SIZE{0, 0};
  HFONT font = CreateViewFont();
  HDC dc = ::GetDC(HWindow);
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.Length()), &r,
              DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(HWindow, dc);
  ::DeleteObject(font);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool CuvetteView::EvEraseBkgnd(HDC dc) {
  const owl::TRect client = GetClientRect();
  const int w = client.right - client.left, h = client.bottom - client.top;
  const double dy = HWindow != nullptr ? GetWindowDpi(HWindow).second / 96.0 : 1.0;
  const int u = static_cast<int>(13 * dy), m = u / 2;
  const int t = w / 2 - 2 * m, g = w - 3 * m - t, band = u + 2 * m;
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_WINDOW));
  RECT bottom{0, h - band, w, h};
  ::FillRect(dc, &bottom, ::GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  ::SetDCPenColor(dc, kCuvetteSeparatorColour);
  ::MoveToEx(dc, 0, h - band - 1, nullptr);
  ::LineTo(dc, w, h - band - 1);
  ::MoveToEx(dc, w - m - g, 0, nullptr);
  ::LineTo(dc, w - m - g, h - band);
  ::SelectObject(dc, old);
  return true;
}

LRESULT CuvetteView::EvCtlColor(WPARAM wparam, LPARAM lparam) {
  const HWND child = reinterpret_cast<HWND>(lparam);
  const int id = child != nullptr ? ::GetDlgCtrlID(child) : 0;
  if (id == kCuvetteEnableId || id == kCuvetteVolumeLabelId || id == kCuvetteConductanceLabelId) {
    ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
  }
  return CardyxGraphViewBase::EvCtlColor(wparam, lparam);
}

// ---- registration -------------------------------------------------------------------------------

namespace {

ViewBase* MakeCuvetteView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                          IUnknown* hostDocument, owl::TModule* module) {
  return new CuvetteView(parent, viewClass, docView, hostDocument, module);
}

// Message 256's way into the open view: the module's document view of type 11 and its window.
bool AddSelectionToOpenCuvetteView(IDocView2* view) {
  try {
    auto* docView = dynamic_cast<KivOwlDocView*>(view);
    auto* cuvette = docView != nullptr ? dynamic_cast<CuvetteView*>(docView->ViewWindow()) : nullptr;
    if (cuvette == nullptr || cuvette->GetHandle() == nullptr) return false;
    cuvette->AddSelectionToCuvetteCell();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void InstallCuvetteView() {
  SetViewWindowFactory(kCuvetteViewType, &MakeCuvetteView);
  SetAddSelectionToCuvetteSeam(&AddSelectionToOpenCuvetteView);
}

}  // namespace Cardyx
