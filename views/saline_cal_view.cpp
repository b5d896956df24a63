#include "views/saline_cal_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/static_text_error_provider.h"
#include "controls/suppress_edit_change.h"
#include "document/calibrator_base.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "foundation/special_numbers.h"
#include "foundation/ui/window_utils.h"
#include "graph/glyph_plotter.h"
#include "hostclient/nearly_equal.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/owl/controls.h"
#include "platform/win/user/winuser.h"
#include "views/view_texts.h"
#include "views/volume_calibration.h"

namespace Cardyx {

namespace {

// Resource ids of the view's texts.
constexpr UINT kViewNameText = 139;
constexpr UINT kXAxisText = 122, kXShortText = 162, kYAxisText = 121, kYShortText = 178;
constexpr UINT kCursorFormatText = 136;
constexpr UINT kHelpTipText = 278, kHelpTopicText = 279;
constexpr UINT kApplyText = 22939, kEnableText = 22903, kAppliedText = 22904;
constexpr UINT kAnalysedVpFormat = 22902;
constexpr UINT kNotOnlineText = 22929, kParallelText = 22900, kTooFewText = 22901;
// The workflow's saline step and the topic when its kind has none.
constexpr std::int32_t kSalineStep = 6;
constexpr const char16_t* kWorkflowsTopic = u"pv_workflows";
// Band geometry at 96 DPI (pixels, scaled by the DPI and truncated).
constexpr int kTopBand = 35, kBottomBand = 40, kBottomBandControls = 27;
constexpr int kTextLeft = 65, kGap = 15, kApplyWidth = 64, kButtonHeight = 23;
constexpr int kCheckBoxExtra = 17, kCheckBoxHeight = 20, kLabelHeight = 13;
constexpr int kEditWidth = 55, kEditHeight = 21, kUnitGap = 5;
constexpr int kHelpButtonWidth = 30;
constexpr COLORREF kSeparatorColour = RGB(223, 223, 223);

const DWORD* SamplingStartedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStarted>();
}
const DWORD* SamplingStoppedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStopped>();
}
const DWORD* ModelChangedId() { return ModelChangedEventIdPointer(); }

// A glyph plotter that draws the identity line dotted.
class DottedLinePlotter final : public MGraph1::GlyphPlotter {
 public:
  DottedLinePlotter() {
    SetRasterOperation(R2_COPYPEN);
    SetLinePattern(PS_DOT);
  }
};

}  // namespace

EventTableEntry CardyxSalineCalGraphView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CardyxSalineCalGraphView, LONG_PTR>(
        &SamplingStartedId, &CardyxSalineCalGraphView::OnSamplingEvent),
    OnObserverEvent<CardyxSalineCalGraphView, LONG_PTR>(
        &SamplingStoppedId, &CardyxSalineCalGraphView::OnSamplingEvent),
    OnObserverEvent<CardyxSalineCalGraphView, const ModelChangedPayload*>(
        &ModelChangedId, &CardyxSalineCalGraphView::OnModelChanged),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CardyxSalineCalGraphView, CardyxGraphViewBase)
EV_WM_SIZE, EV_CHILD_NOTIFY(kSalineVpEditId, EN_CHANGE, OnAppliedVpChanged),
    EV_BN_CLICKED(kSalineApplyId, OnApply), EV_BN_CLICKED(kSalineEnableId, OnEnableClicked),
    EV_MESSAGE(WM_CTLCOLORBTN, EvCtlColor), EV_MESSAGE(WM_CTLCOLORSTATIC, EvCtlColor),
    END_RESPONSE_TABLE;

CardyxSalineCalGraphView::CardyxSalineCalGraphView(owl::TWindow* parent,
                                                   IDocViewClass* viewClass, IDocView2* docView,
                                                   IUnknown* hostDocument, owl::TModule* module)
    : CardyxGraphViewBase(parent, viewClass, docView, hostDocument,
                          ViewTexts::Load(kViewNameText), module, kModelSalineCalib) {
  topBand_ = new owl::TStatic(this, kSalineTopBandId, u"", 0, 0, 0, 0, module);
  bottomBand_ = new owl::TStatic(this, kSalineBottomBandId, u"", 0, 0, 0, 0, module);
  separator_ = new owl::TStatic(this, kSalineSeparatorId, u"", 0, 0, 0, 0, module);
  apply_ = new owl::TButton(this, kSalineApplyId, ViewTexts::Load(kApplyText).c_str(), 0, 0, 0, 0,
                            false, module);
  vpText_ = new owl::TStatic(this, kSalineVpTextId, u"", 0, 0, 0, 0, module);
  vpText_->Attr.Style |= SS_NOPREFIX;
  enable_ = new owl::TCheckBox(this, kSalineEnableId, u"", 0, 0, 0, 0, module);
  appliedLabel_ = new owl::TStatic(this, kSalineAppliedLabelId, u"", 0, 0, 0, 0, module);
  vpEdit_ = new owl::TEdit(this, kSalineVpEditId, u"", 0, 0, 0, 0, 0, module);
  vpEdit_->Attr.Style &= ~static_cast<DWORD>(WS_BORDER);
  vpEdit_->Attr.ExStyle |= WS_EX_CLIENTEDGE;
  unit_ = new QorControls::StaticTextErrorProvider(this, kSalineUnitId, u"", 0, 0, 0, 0, module);
}

CardyxSalineCalGraphView::~CardyxSalineCalGraphView() = default;

bool CardyxSalineCalGraphView::HostSamples() { return HasDocument() && Document()->IsSampling(); }

bool CardyxSalineCalGraphView::WorkflowMode() {
  if (!HasDocument()) return false;
  std::shared_ptr<ModelBaseNoTpl> setup = Document()->GetWorkflowSetupModel();
  return setup && ReadBool(*setup, kSettingGuidedWorkflow);
}

double CardyxSalineCalGraphView::VolumeUnitFactor() {
  if (!HasDocument()) return 1.0;
  return Document()->GetChannelDisplay(GetXChannel()).unit.PrefixFactor();
}

Qor::String CardyxSalineCalGraphView::VolumeUnitText() {
  const Qor::String shown =
      HasDocument() ? Document()->GetChannelDisplay(GetXChannel()).unit.ToString() : Qor::String();
  return shown.IsEmpty() ? GetXUnitText() : shown;
}

double CardyxSalineCalGraphView::AnalysisToLitres() {
  return HasDocument() ? Document()->GetChannelDisplay(GetXChannel()).AnalysisToBase() : 1.0;
}

void CardyxSalineCalGraphView::SetupWindow() {
  CardyxGraphViewBase::SetupWindow();
  HFONT font = ViewFont();
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{apply_, vpText_, vpEdit_, unit_,
                                                             enable_, appliedLabel_})
    ::SendMessageW(w->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  ::SetWindowTextW(enable_->GetHandle(), ViewTexts::Load(kEnableText).c_str());
  ::SetWindowTextW(appliedLabel_->GetHandle(), ViewTexts::Load(kAppliedText).c_str());
  QorControls::SuppressEditChangeOnSetText(vpEdit_->GetHandle());
  initialised_ = true;
  if (BoundModel()) {
    ModelChangedPayload payload{BoundModel().get(), BoundModel()->GetBoundSettingIds()};
    OnModelChanged(&payload);
  }
  // The base's first update ran before the view was initialised: everything again, now with the
  // analysed Vp.
  Refresh(static_cast<std::uint32_t>(kChangeInitial));
}

// ---- answers ------------------------------------------------------------------------------------

Qor::String CardyxSalineCalGraphView::GetViewName() { return Name(); }
std::int32_t CardyxSalineCalGraphView::GetXChannel() {
  return HasDocument() ? Document()->GetVolumeChannel() : kNoChannel;
}
std::int32_t CardyxSalineCalGraphView::GetYChannel() { return GetXChannel(); }
Qor::String CardyxSalineCalGraphView::GetXAxisTitle() { return ViewTexts::Load(kXAxisText); }
Qor::String CardyxSalineCalGraphView::GetXShortName() { return ViewTexts::Load(kXShortText); }
Qor::String CardyxSalineCalGraphView::GetYAxisTitle() { return ViewTexts::Load(kYAxisText); }
Qor::String CardyxSalineCalGraphView::GetYShortName() { return ViewTexts::Load(kYShortText); }
Qor::String CardyxSalineCalGraphView::GetCursorTextFormat() {
  return ViewTexts::Load(kCursorFormatText);
}
Qor::String CardyxSalineCalGraphView::GetHelpTip() { return ViewTexts::Load(kHelpTipText); }

Qor::String CardyxSalineCalGraphView::GetHelpTopic() {
  if (!WorkflowMode()) return ViewTexts::Load(kHelpTopicText);
  const WorkflowStepInfo* step = FindWorkflowStepById(GetWorkflowKind(*Document()), kSalineStep);
  return Qor::String(step != nullptr && step->helpTopic != nullptr ? step->helpTopic
                                                                    : kWorkflowsTopic);
}

std::int32_t CardyxSalineCalGraphView::GetFitPlotId() { return IsOnlineAnalysis() ? -1 : 4; }

bool CardyxSalineCalGraphView::ComputeRegression(double& intercept, double& slope,
                                                 double& rSquared) {
  return Results() != nullptr && Results()->FitSalineLine(intercept, slope, rSquared);
}

RECT CardyxSalineCalGraphView::GetGraphInsets() {
  const UINT dpi = HWindow != nullptr ? GetWindowDpi(HWindow).second : 96;
  const double dy = dpi / 96.0;
  // A top band left out (no text, or no room for it) gives its height to the graph.
  return RECT{0, topBandShown_ ? static_cast<LONG>(kTopBand * dy) : 0, 0,
              bottomInset_ >= 0 ? bottomInset_ : static_cast<LONG>(kBottomBand * dy)};
}

bool CardyxSalineCalGraphView::GetDataExtents(float& yMin, float& yMax, float& xMin,
                                              float& xMax) {
  if (Results() == nullptr) return false;
  CardyxData& results = *Results();
  VChanData& loops = results.First();
  SalineExtents& e = results.Saline();
  if (!results.SalineExtentsValid()) {
    const std::int32_t events = loops.EventCount();
    for (std::int32_t i = 0; i < events; ++i) {
      if (loops.GetLoopState(i) == kLoopStateInvalid) continue;
      CardyxEvent loop{};
      if (!loops.GetLoopWithoutVpByEventIndex(i, loop)) continue;
      const float ved = static_cast<float>(loop.ved), ves = static_cast<float>(loop.ves);
      if (!std::isnan(ved)) e.edvMin = std::min(e.edvMin, ved), e.edvMax = std::max(e.edvMax, ved);
      if (!std::isnan(ves)) e.esvMin = std::min(e.esvMin, ves), e.esvMax = std::max(e.esvMax, ves);
    }
    results.SetSalineExtentsValid(true);
  }
  yMin = e.esvMin, yMax = e.esvMax, xMin = e.edvMin, xMax = e.edvMax;
  if (loops.LoopCount() < 2) return false;
  if (vpAnalysed_) {
    // The axes reach the crossing point (the axes hold the analysis's values, Vp is in litres).
    const float v = static_cast<float>(vp_ / AnalysisToLitres());
    if (v < std::min(xMin, yMin)) {
      xMin = yMin = v;
    } else if (v > std::max(xMax, yMax)) {
      xMax = yMax = v;
    }
  }
  return true;
}

// ---- updates ------------------------------------------------------------------------------------

void CardyxSalineCalGraphView::OnItemsUpdating(const Qor::Bitset&) {
  if (!initialised_) return;
  refreshing_ = true;
  const Qor::String unitText = VolumeUnitText();
  unit_->SetText(unitText.c_str());
  parallel_ = false;
  if (IsOnlineAnalysis() || Results() == nullptr) {
    vpAnalysed_ = false;
  } else {
    double intercept = 0, slope = 0, r2 = 0;
    if (!Results()->FitSalineLine(intercept, slope, r2)) {
      vpAnalysed_ = false;
    } else {
      parallel_ = NearlyEqual(slope, 1.0);
      vpAnalysed_ = !parallel_;
      // The line is fitted to the analysis's volumes; Vp is kept in litres.
      if (vpAnalysed_) vp_ = ParallelConductanceFromFit(intercept, slope) * AnalysisToLitres();
    }
  }
  UpdateControlStates();
  Qor::String text;
  if (vpAnalysed_) {
    std::u16string s(ViewTexts::Load(kAnalysedVpFormat).View());
    const std::size_t one = s.find(u"%1");
    if (one != std::u16string::npos)
      s.replace(one, 2, ViewTexts::Number(vp_ / VolumeUnitFactor()));
    const std::size_t two = s.find(u"%2");
    if (two != std::u16string::npos) s.replace(two, 2, unitText.View());
    text = Qor::String(std::u16string_view(s));
  } else if (IsOnlineAnalysis()) {
    text = ViewTexts::Load(kNotOnlineText);
  } else if (parallel_) {
    text = ViewTexts::Load(kParallelText);
  } else {
    text = ViewTexts::Load(kTooFewText);
  }
  ::SetWindowTextW(vpText_->GetHandle(), text.c_str());
  const owl::TRect client = GetClientRect();
  Layout(client.right - client.left, client.bottom - client.top);
  refreshing_ = false;
}

void CardyxSalineCalGraphView::BuildPlotters(MGraph1::Graph2DDrawer& engine) {
  CardyxGraphViewBase::BuildPlotters(engine);
  if (!vpAnalysed_ && !parallel_) return;
  auto* identity = MakePlotter<DottedLinePlotter>(engine);
  if (identity == nullptr) return;
  identity->SetPlotData(static_cast<MGraph1::GlyphPlotData*>(this), kIdentityLinePlotId, false);
  engine.AddPlotter(identity, true);
}

bool CardyxSalineCalGraphView::GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId,
                                         std::int32_t* count,
                                         const MGraph1::GlyphRecord** glyphs) {
  if (seriesId != kIdentityLinePlotId)
    return CardyxGraphViewBase::GetGlyphs(xMinimum, xMaximum, seriesId, count, glyphs);
  *count = 0;
  *glyphs = nullptr;
  identity_.clear();
  double x0 = 0, x1 = 0;
  Graph()->Engine().GetXDomain(&x0, &x1);
  x0 /= GetXScale();
  x1 /= GetXScale();
  MGraph1::GlyphRecord line;
  line.kind = MGraph1::GlyphKind::kLine;
  line.x = x0, line.y = x0, line.x2 = x1, line.y2 = x1;
  line.colour = kIdentityLineColour;
  identity_.push_back(line);
  *count = 1;
  *glyphs = identity_.data();
  return true;
}

void CardyxSalineCalGraphView::UpdateControlStates() {
  const bool sampling = HostSamples();
  const bool applied = BoundModel() && ReadBool(*BoundModel(), kSettingSalineApplied);
  ::EnableWindow(apply_->GetHandle(), vpAnalysed_ && !sampling);
  ::EnableWindow(enable_->GetHandle(), !sampling);
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{vpEdit_, appliedLabel_, unit_})
    ::EnableWindow(w->GetHandle(), applied && !sampling);
  if (WorkflowMode()) {
    for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{apply_, enable_, appliedLabel_,
                                                               vpEdit_, unit_})
      ::ShowWindow(w->GetHandle(), SW_HIDE);
  } else {
    ::ShowWindow(enable_->GetHandle(), enableFits_ ? SW_SHOW : SW_HIDE);
    for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{appliedLabel_, vpEdit_, unit_})
      ::ShowWindow(w->GetHandle(), appliedFits_ ? SW_SHOW : SW_HIDE);
    ::ShowWindow(apply_->GetHandle(), vpAnalysed_ && applyFits_ ? SW_SHOW : SW_HIDE);
  }
}

void CardyxSalineCalGraphView::OnSamplingEvent(LONG_PTR) { UpdateControlStates(); }

void CardyxSalineCalGraphView::OnModelChanged(const ModelChangedPayload* payload) {
  if (!initialised_ || payload == nullptr || !BoundModel()) return;
  if (payload->model != nullptr && payload->model != BoundModel().get()) return;
  const ModelBaseNoTpl& model = *BoundModel();
  if (payload->changed.Test(kSettingSalineApplied))
    ::SendMessageW(enable_->GetHandle(), BM_SETCHECK,
                   ReadBool(model, kSettingSalineApplied) ? BST_CHECKED : BST_UNCHECKED, 0);
  if (payload->changed.Test(kSettingParallelVolume) && !editing_) {
    const double vp = ReadDouble(model, kSettingParallelVolume);
    SetEditDouble(std::isnan(vp) ? vp : vp / VolumeUnitFactor(), vpEdit_->GetHandle());
  }
  UpdateControlStates();
}

// ---- user actions -------------------------------------------------------------------------------

void CardyxSalineCalGraphView::OnApply() {
  if (!vpAnalysed_ || !HasDocument() || !BoundModel()) return;
  if (!MayApplyVolumeCalibration(*Document())) return;
  unit_->SetText(VolumeUnitText().c_str());
  ModelBaseNoTpl& model = *BoundModel();
  if (!model.IsLocked(kSettingParallelVolume)) SetParallelConductanceSetting(model, vp_);
  if (!model.IsLocked(kSettingSalineApplied) && !ReadBool(model, kSettingSalineApplied))
    SetSettingValue<SettingType::kBool>(model, kSettingSalineApplied, true);
  model.Commit();
}

void CardyxSalineCalGraphView::OnEnableClicked() {
  if (refreshing_ || !HasDocument() || !BoundModel()) return;
  const bool checked = ::SendMessageW(enable_->GetHandle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked && !MayApplyVolumeCalibration(*Document())) {
    ::SendMessageW(enable_->GetHandle(), BM_SETCHECK, BST_UNCHECKED, 0);
    return;
  }
  ModelBaseNoTpl& model = *BoundModel();
  if (checked && std::isnan(ReadDouble(model, kSettingParallelVolume)) &&
      !model.IsLocked(kSettingParallelVolume))
    SetParallelConductanceSetting(model, 0.0);
  if (!model.IsLocked(kSettingSalineApplied) &&
      ReadBool(model, kSettingSalineApplied) != checked)
    SetSettingValue<SettingType::kBool>(model, kSettingSalineApplied, checked);
  model.Commit();
}

void CardyxSalineCalGraphView::OnAppliedVpChanged() {
  if (!BoundModel()) return;
  const bool wasEditing = editing_;
  editing_ = true;
  const int length = ::GetWindowTextLengthW(vpEdit_->GetHandle());
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  ::GetWindowTextW(vpEdit_->GetHandle(), text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  double value = ParseDoubleText(text);
  // NaNs keep their meaning (empty or not a number); numbers go to litres.
  if (!std::isnan(value)) value *= VolumeUnitFactor();
  ModelBaseNoTpl& model = *BoundModel();
  if (!model.IsLocked(kSettingParallelVolume)) SetParallelConductanceSetting(model, value);
  model.Commit();
  editing_ = wasEditing;
}

// ---- layout -------------------------------------------------------------------------------------

void CardyxSalineCalGraphView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  sizing_ = true;
  if (size.cx != 0 || size.cy != 0) Layout(size.cx, size.cy);
  sizing_ = false;
  CardyxGraphViewBase::EvSize(sizeType, size);
}

LRESULT CardyxSalineCalGraphView::EvCtlColor(WPARAM wparam, LPARAM lparam) {
  HDC dc = reinterpret_cast<HDC>(wparam);
  const HWND child = reinterpret_cast<HWND>(lparam);
  const int id = child != nullptr ? ::GetDlgCtrlID(child) : 0;
  if (id == kSalineVpTextId || id == kSalineApplyId || id == kSalineTopBandId ||
      id == kSalineBottomBandId) {
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
  }
  if (id == kSalineSeparatorId) {
    ::SetDCBrushColor(dc, kSeparatorColour);
    return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
  }
  return CardyxGraphViewBase::EvCtlColor(wparam, lparam);
}

void CardyxSalineCalGraphView::Layout(int width, int height) {
  if (HWindow == nullptr || apply_->GetHandle() == nullptr) return;
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double dx = dpiX / 96.0, dy = dpiY / 96.0;
  const auto px = [](double v) { return static_cast<int>(v); };
  constexpr UINT kFlags = SWP_NOZORDER | SWP_NOACTIVATE;
  // Top band: the Vp text and Apply, while the text has something to say, fits the view's width
  // and leaves the graph below it at least twice the band's height; else the band is left out
  // and the graph takes its room. A view too low for even that gives the graph the bottom band's
  // margin above its controls as well.
  const int fullBottom = px(kBottomBand * dy);
  bottomInset_ = height - fullBottom >= 2 * px(kTopBand * dy)
                     ? fullBottom
                     : px(kBottomBandControls * dy) + 1;
  bool bandShown = false;
  if (!GetChildText(kSalineVpTextId).IsEmpty()) {
    const SIZE text = GetChildTextExtent(kSalineVpTextId);
    const int band = px(kTopBand * dy);
    const int x = px(kTextLeft * dx);
    ::SetWindowPos(vpText_->GetHandle(), nullptr, x, (band - text.cy) / 2, text.cx, text.cy,
                   kFlags);
    ::SetWindowPos(apply_->GetHandle(), nullptr, x + text.cx + px(kGap * dx),
                   (band - px(kButtonHeight * dy)) / 2, px(kApplyWidth * dx),
                   px(kButtonHeight * dy), kFlags);
    ::SetWindowPos(topBand_->GetHandle(), nullptr, 0, 0, width, band, kFlags);
    // The value and its Apply button are one row, shown whole or left out as a whole: a value
    // without the button that applies it would offer what cannot be done. In the workflow,
    // where Apply is never shown, the value alone is the row.
    const int rowRight =
        WorkflowMode() ? x + text.cx : x + text.cx + px(kGap * dx) + px(kApplyWidth * dx);
    const bool rowFits = rowRight <= width && height - band - fullBottom >= 2 * band;
    bandShown = rowFits;
    ::ShowWindow(vpText_->GetHandle(), rowFits ? SW_SHOWNA : SW_HIDE);
    const bool applyFits = rowFits;
    if (applyFits != applyFits_) {
      applyFits_ = applyFits;
      UpdateControlStates();
    }
  }
  ::ShowWindow(topBand_->GetHandle(), bandShown ? SW_SHOWNA : SW_HIDE);
  if (bandShown != topBandShown_) {
    topBandShown_ = bandShown;
    // Outside a size change (the text changed) the graph is placed again for its new room.
    if (!sizing_) CardyxGraphViewBase::EvSize(SIZE_RESTORED, owl::TSize(width, height));
  }
  // The band backgrounds lie under the controls.
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{topBand_, bottomBand_})
    ::SetWindowPos(w->GetHandle(), HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Bottom band.
  const int bandTop = height - bottomInset_;
  ::SetWindowPos(bottomBand_->GetHandle(), nullptr, 0, bandTop, width,
                 bottomInset_ - px(kBottomBandControls * dy), kFlags);
  ::SetWindowPos(separator_->GetHandle(), nullptr, 0, height - px(kBottomBandControls * dy) - 1,
                 width, 1, kFlags);
  int x = px(kHelpButtonWidth * dx) + px(kGap * dx);
  const SIZE enableText = GetChildTextExtent(kSalineEnableId);
  const int enableWidth = enableText.cx + px(kCheckBoxExtra * dx);
  ::SetWindowPos(enable_->GetHandle(), nullptr, x, height - px(kButtonHeight * dy), enableWidth,
                 px(kCheckBoxHeight * dy), kFlags);
  x += enableWidth + px(kGap * dx);
  const SIZE labelText = GetChildTextExtent(kSalineAppliedLabelId);
  ::SetWindowPos(appliedLabel_->GetHandle(), nullptr, x, height - px(kCheckBoxHeight * dy),
                 labelText.cx, px(kLabelHeight * dy), kFlags);
  x += labelText.cx;
  ::SetWindowPos(vpEdit_->GetHandle(), nullptr, x, height - px(kButtonHeight * dy),
                 px(kEditWidth * dx), px(kEditHeight * dy), kFlags);
  x += px(kEditWidth * dx) + px(kUnitGap * dx);
  const SIZE unitText = GetChildTextExtent(kSalineUnitId);
  ::SetWindowPos(unit_->GetHandle(), nullptr, x, height - px(kCheckBoxHeight * dy), unitText.cx,
                 px(kLabelHeight * dy), kFlags);
  // The band's controls end left of the size grip in the corner (drawn over what lies under it)
  // and the view's edge: the check box, and the applied Vp read as one, are each left out where
  // they would pass it.
  const RECT grip = GripRect();
  const int right = width - (showSizeGrip_ ? static_cast<int>(grip.right - grip.left) : 0);
  const bool enableFits = px(kHelpButtonWidth * dx) + px(kGap * dx) + enableWidth <= right;
  const bool appliedFits = enableFits && x + unitText.cx <= right;
  if (enableFits != enableFits_ || appliedFits != appliedFits_) {
    enableFits_ = enableFits;
    appliedFits_ = appliedFits;
    UpdateControlStates();
  }
}

}  // namespace Cardyx
