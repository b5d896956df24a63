#include "views/loop_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/plot_series.h"
#include "commands/message_data.h"
#include "controls/error_provider.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/model_events.h"
#include "document/setting_ids.h"
#include "foundation/prefixed_unit.h"
#include "foundation/ui/window_utils.h"
#include "graph/glyph_plotter.h"
#include "graph/xyc_plotter.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "hostclient/ui/doc_view_class.h"
#include "hostclient/units_conversion.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/owl/checklist.h"
#include "platform/owl/controls.h"
#include "platform/owl/layout.h"
#include "platform/win/user/winuser.h"
#include "views/saline_cal_view.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

// Resource ids of the view's texts.
constexpr UINT kViewNameText = 106;
constexpr UINT kEspvrText = 146, kEdpvrText = 147;
constexpr UINT kLinearText = 143, kExponentialText = 145;
constexpr UINT kSineFitText = 1204, kMaxPvText = 1205;
constexpr UINT kEspvrTypeTexts[3] = {1206, 1207, 1208};
constexpr UINT kTangentLinearText = 1209;
constexpr UINT kShowPointsText = 1210, kShowTangentPointsText = 1211;
constexpr UINT kXAxisText = 22917, kYAxisText = 22918, kXShortText = 22919, kYShortText = 22920;
constexpr UINT kCursorFormatText = 184;
constexpr UINT kHelpTopicText = 280, kHelpTipText = 281;
constexpr UINT kNegativePressureTitle = 186, kNegativePressureText = 187;
constexpr UINT kNegativeVolumeTitle = 188, kNegativeVolumeText = 189;
constexpr UINT kLearnMoreText = 190;
constexpr UINT kQuadraticEspvrFormat = 200, kExponentialEdpvrFormat = 201;
constexpr UINT kShowAllLoopsText = 220;

// A layout unit is a quarter of the view's GUI font's average character width (pixels), this one
// when the font cannot be measured.
constexpr int kDefaultAverageCharWidth = 6;
// Warning thresholds as physical quantities: the lowest end-diastolic pressure (0.001 mmHg) and
// the lowest volume (0.0001 µL, in litres) that count as positive. The summaries are in the shown
// units; they are compared after their prefix is taken off (and pascals turned into mmHg), so
// that ordinary volumes shown in litres or millilitres, or pressures in kPa, are not taken for
// negative ones.
constexpr double kNegativePedLimit = 0.001;
constexpr double kNegativeVminLimit = 1e-10;
constexpr double kPascalsPerMmHg = 133.322387415;
constexpr int kPedParameter = 13;
constexpr int kVminParameter = 5;
// The plot (inside the axes) keeps at least this width (pixels at 96 DPI) beside the Help
// button's corner where the loop list can give way for it.
constexpr int kLeastPlotWidth = 40;
// The status text gets a width only when the control row leaves this much room at its left
// (pixels at 96 DPI); it then reaches to the row's first control.
constexpr int kStatusTextRoomLeft = 247;
// The smallest size the control row's font takes in a view too narrow for its controls at the
// GUI font's own size (the size of the smallest equation).
constexpr int kSmallestRowPoints = 6;
// Setting ids read here that the other headers do not name.
constexpr int kSettingEsDetectionMode = kSettingEndSystoleMethod;  // model 1, 73
constexpr int kOcclusionAnalysis = 1;
// At most this many loop curves are drawn online (plus the selected loop's).
constexpr std::int32_t kOnlineCurves = kOnlineLoopWindow;
constexpr std::int32_t kNoRegionLimit = 0x7FFFFFFF;
// Colours of the fitted relations.
constexpr COLORREF kEspvrColour = RGB(200, 100, 100);
constexpr COLORREF kEdpvrColour = RGB(8, 137, 170);

const char16_t* const kEspvrWords[4] = {u"Linear", u"Quadratic", u"Perpendicular", u"Tangent"};
const char16_t* const kEdpvrWords[2] = {u"Linear", u"Exponential"};
const char16_t* const kEsPointsWords[2] = {u"PerBeatESPoints", u"TangentFitESPoints"};

const DWORD* SamplingStartedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStarted>();
}
const DWORD* SamplingStoppedId() {
  return RunTimeIdPointer<KivSamplingEventGUID, kSamplingEventStarted + 1>();
}
const DWORD* AnalysisUpdatedId() {
  return RunTimeIdPointer<CardyxDocumentGUID, kAnalysisUpdatedEvent>();
}
const DWORD* ModelChangedId() { return ModelChangedEventIdPointer(); }

// "%1" in `format` replaced by `value`.
std::u16string Filled(const Qor::String& format, std::u16string_view value) {
  std::u16string text(format.View());
  const std::size_t at = text.find(u"%1");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

// Every "%n" (n = 1 … count) replaced by args[n - 1].
Qor::String FillArgs(const Qor::String& format, const std::u16string* args, int count) {
  std::u16string out;
  const std::u16string_view f = format.View();
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'%' && i + 1 < f.size() && f[i + 1] >= u'1' &&
        f[i + 1] < static_cast<char16_t>(u'1' + count)) {
      out += args[f[i + 1] - u'1'];
      ++i;
    } else {
      out += f[i];
    }
  }
  return Qor::String(std::u16string_view(out));
}

std::u16string Number(double value) { return ViewTexts::Number(value); }

// `format` (whose r² is its last placeholder, in the text from its last ", r" on) filled with
// `args` up to its r², then the shared r² clause: a level's "r² not computable" included.
Qor::String FillWithRSquared(const Qor::String& format, const std::u16string* args, int count,
                             double r2) {
  const std::u16string_view f = format.View();
  const std::size_t at = f.rfind(u", r");
  std::u16string text(
      FillArgs(Qor::String(at == std::u16string_view::npos ? f : f.substr(0, at)), args, count)
          .View());
  text += ViewTexts::RSquaredClause(r2, Number);
  return Qor::String(std::u16string_view(text));
}

// The corner notice: the time-out text, or the show-all-loops link while the region limit is
// active; a click on it while the limit is active shows all loops again.
class TextClickAnnotation final : public MGraph1::Annotation {
 public:
  explicit TextClickAnnotation(CardyxAnalysisGraphView* view) : view_(view) {}
  void OnDraw(HDC target, HDC, RECT plot, RECT) override {
    const Qor::String text = view_->CornerText();
    if (text.IsEmpty()) return;
    LOGFONTW lf{};
    const int dpi = ::GetDeviceCaps(target, LOGPIXELSY);
    lf.lfHeight = -::MulDiv(10, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const std::u16string face = u"MS Shell Dlg 2";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = ::CreateFontIndirectW(&lf);
    HGDIOBJ old = ::SelectObject(target, font);
    const int oldMode = ::SetBkMode(target, TRANSPARENT);
    RECT r{plot.left + 6, plot.top + 6, plot.right - 6, plot.bottom - 6};
    ::DrawTextW(target, text.c_str(), static_cast<int>(text.Length()), &r,
                DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    RECT measured = r;
    ::DrawTextW(target, text.c_str(), static_cast<int>(text.Length()), &measured,
                DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int w = measured.right - measured.left, h = measured.bottom - measured.top;
    hot_ = RECT{r.right - w, r.bottom - h, r.right, r.bottom};
    ::SetBkMode(target, oldMode);
    ::SelectObject(target, old);
    ::DeleteObject(font);
  }
  bool OnClick(const RECT&, UINT, POINT, POINT up) override {
    if (up.x < hot_.left || up.x >= hot_.right || up.y < hot_.top || up.y >= hot_.bottom)
      return false;
    view_->OnCornerTextClicked();
    return true;
  }

 private:
  CardyxAnalysisGraphView* view_;
  RECT hot_{0, 0, 0, 0};
};

// The tracking marker of a point series; a click on a point selects its loop.
class PointAnnotation final : public MGraph1::ClickAnnotation {
 public:
  PointAnnotation(CardyxAnalysisGraphView* view, ViewPlotData* data) : view_(view), data_(data) {
    SetRasterOperation(R2_NOT);
    SetHalfSize(5);
    SetValueSource(data, data->PlotId(), false);
  }
  bool OnSeriesClick(std::int32_t, const RECT& plot, UINT, POINT, POINT up) override {
    MGraph1::HitRecord hit;
    if (!data_->FindNearestHit(up.x - plot.left, up.y - plot.top,
                               MGraph1::XYCPlotDataBase::kHintRadius, &hit))
      return false;
    view_->SelectPointLoop(hit.pointIndex);
    return true;
  }

 private:
  CardyxAnalysisGraphView* view_;
  ViewPlotData* data_;
};

}  // namespace

// ---- equations ----------------------------------------------------------------------------------

void MapLineToAxes(double& slope, double& intercept, const AxisMap& x, const AxisMap& y) {
  // y' = sy (m x + b) + oy with x = (x' - ox) / sx: slope sy m / sx, intercept
  // sy (b - m ox / sx) + oy.
  const double m = slope;
  slope = y.scale * m / x.scale;
  intercept = y.scale * (intercept - m * x.offset / x.scale) + y.offset;
}

Qor::String FormatLinearRelation(bool endSystolic, double slope, double intercept, double r2) {
  std::u16string text = endSystolic ? u"ESPVR: Pes = " : u"EDPVR: Ped = ";
  text += Number(slope);
  text += endSystolic ? u" * Ves " : u" * Ved ";
  text += intercept >= 0 ? u"+ " : u"- ";
  text += Number(std::fabs(intercept));
  text += ViewTexts::RSquaredClause(r2, Number);
  return Qor::String(std::u16string_view(text));
}

Qor::String FormatQuadraticEspvr(const std::vector<double>& c, double r2) {
  if (c.size() < 3) return Qor::String();
  static const Qor::String format = ViewTexts::Load(kQuadraticEspvrFormat);
  const std::u16string args[5] = {Number(c[2]), c[1] < 0 ? u"-" : u"+", Number(std::fabs(c[1])),
                                  c[0] < 0 ? u"-" : u"+", Number(std::fabs(c[0]))};
  return FillWithRSquared(format, args, 5, r2);
}

Qor::String FormatExponentialEdpvr(double a, double k, double r2) {
  static const Qor::String format = ViewTexts::Load(kExponentialEdpvrFormat);
  const std::u16string args[2] = {Number(a), Number(k)};
  return FillWithRSquared(format, args, 2, r2);
}

// ---- the control row --------------------------------------------------------------------------

class CardyxAnalysisGraphView::LayoutWindow final : public owl::TLayoutWindow {
 public:
  explicit LayoutWindow(CardyxAnalysisGraphView* view) : owl::TLayoutWindow(view), view_(view) {}
  void OnEspvrBox() { view_->ToggleEspvr(); }
  void OnEdpvrBox() { view_->ToggleEdpvr(); }
  void OnEspvrType() { view_->OnEspvrTypeSelected(); }
  void OnEdpvrType() { view_->OnEdpvrTypeSelected(); }
  void OnEsPoints() { view_->OnEsPointsSelected(); }
  void GetWindowClass(WNDCLASSW& wc) override {
    owl::TLayoutWindow::GetWindowClass(wc);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_3DFACE);
  }
  LPCWSTR GetClassName() override { return u"CardyxLoopViewControlRow"; }

  DECLARE_RESPONSE_TABLE(LayoutWindow);

 private:
  CardyxAnalysisGraphView* view_;
};

DEFINE_RESPONSE_TABLE1(CardyxAnalysisGraphView::LayoutWindow, owl::TLayoutWindow)
EV_COMMAND(kEspvrBoxId, OnEspvrBox), EV_COMMAND(kEdpvrBoxId, OnEdpvrBox),
    EV_CHILD_NOTIFY(kEspvrTypeComboId, CBN_SELCHANGE, OnEspvrType),
    EV_CHILD_NOTIFY(kEdpvrTypeComboId, CBN_SELCHANGE, OnEdpvrType),
    EV_CHILD_NOTIFY(kEsPointsComboId, CBN_SELCHANGE, OnEsPoints), END_RESPONSE_TABLE;

// ---- tables -----------------------------------------------------------------------------------

EventTableEntry CardyxAnalysisGraphView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CardyxAnalysisGraphView, LONG_PTR>(&SamplingStartedId,
                                                       &CardyxAnalysisGraphView::OnSamplingStarted),
    OnObserverEvent<CardyxAnalysisGraphView, LONG_PTR>(&SamplingStoppedId,
                                                       &CardyxAnalysisGraphView::OnSamplingStopped),
    OnObserverEvent<CardyxAnalysisGraphView, const ModelChangedPayload*>(
        &ModelChangedId, &CardyxAnalysisGraphView::OnModelChanged),
    OnObserverEvent<CardyxAnalysisGraphView, LONG_PTR>(&AnalysisUpdatedId,
                                                       &CardyxAnalysisGraphView::OnAnalysisUpdated),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CardyxAnalysisGraphView, CardyxGraphViewBase)
EV_WM_SIZE, EV_CHILD_NOTIFY(kLoopListId, LBN_SELCHANGE, OnLoopListSelChange), END_RESPONSE_TABLE;

// ---- construction -----------------------------------------------------------------------------

CardyxAnalysisGraphView::CardyxAnalysisGraphView(owl::TWindow* parent, IDocViewClass* viewClass,
                                                 IDocView2* docView, IUnknown* hostDocument,
                                                 owl::TModule* module)
    : CardyxGraphViewBase(parent, viewClass, docView, hostDocument, ViewTexts::Load(kViewNameText),
                          module, kModelLoopView) {
  auto nearest = std::make_shared<NearestPointState>();
  esPointsData_ = std::make_unique<ViewPlotData>(this, kEsPointsPlotId, 0, nearest);
  edPointsData_ = std::make_unique<ViewPlotData>(this, kEdPointsPlotId, 0, nearest);
  loopList_ = new owl::TCheckList(this, kLoopListId, 0, 0, 60, 60, module);
  loopList_->Attr.Style |= LBS_NOTIFY;
  auto* layout = new LayoutWindow(this);
  layout_ = layout;
  espvrBox_ = new owl::TCheckBox(layout, kEspvrBoxId, ViewTexts::Load(kEspvrText).c_str(), 0, 0, 10,
                                 10, module);
  edpvrBox_ = new owl::TCheckBox(layout, kEdpvrBoxId, ViewTexts::Load(kEdpvrText).c_str(), 0, 0, 10,
                                 10, module);
  espvrType_ =
      new owl::TComboBox(layout, kEspvrTypeComboId, 0, 0, 10, 200, CBS_DROPDOWNLIST, 0, module);
  edpvrType_ =
      new owl::TComboBox(layout, kEdpvrTypeComboId, 0, 0, 10, 200, CBS_DROPDOWNLIST, 0, module);
  esPoints_ =
      new owl::TComboBox(layout, kEsPointsComboId, 0, 0, 10, 200, CBS_DROPDOWNLIST, 0, module);
  warning_ = new QorControls::ErrorProvider(layout, kLoopWarningId, 0, 0, 12, 12, module,
                                            QorControls::ErrorProvider::kBalloon |
                                                QorControls::ErrorProvider::kWarningIcon |
                                                QorControls::ErrorProvider::kLink);
  equationsNote_ = new owl::TStatic(layout, kEquationsNoteId, u"", 0, 0, 0, 0, module);
  equationsNote_->Attr.Style &= ~static_cast<DWORD>(WS_VISIBLE);
  listNote_ = new owl::TStatic(layout, kListNoteId, u"", 0, 0, 0, 0, module);
  listNote_->Attr.Style &= ~static_cast<DWORD>(WS_VISIBLE);
}

CardyxAnalysisGraphView::~CardyxAnalysisGraphView() {
  // The graph's plotters read the series: they go with the graph before the series.
  if (Graph() != nullptr) {
    Graph()->Engine().ClearPlotters();
    Graph()->Engine().ClearAnnotations();
  }
  if (rowFont_ != nullptr && rowFont_ != guiFont_) ::DeleteObject(rowFont_);
  if (guiFont_ != nullptr) ::DeleteObject(guiFont_);
  if (noteFont_ != nullptr) ::DeleteObject(noteFont_);
}

owl::TWindow* CardyxAnalysisGraphView::ControlRow() const { return layout_; }

std::shared_ptr<ModelBaseNoTpl> CardyxAnalysisGraphView::ModelOf(int id) {
  if (!HasDocument()) return nullptr;
  return Document()->GetModel(id);
}

bool CardyxAnalysisGraphView::LoopSetting(int id) {
  return BoundModel() && ReadBool(*BoundModel(), id);
}

std::int32_t CardyxAnalysisGraphView::LoopIntSetting(int id, std::int32_t fallback) {
  return BoundModel() ? ReadInt(*BoundModel(), id, fallback) : fallback;
}

std::int32_t CardyxAnalysisGraphView::SelectedLoop() {
  std::shared_ptr<ModelBaseNoTpl> setup = ModelOf(kModelSetup);
  return setup ? ReadInt(*setup, kSettingSelectedLoop, -1) : -1;
}

bool CardyxAnalysisGraphView::HostSamples() { return HasDocument() && Document()->IsSampling(); }

void CardyxAnalysisGraphView::SetupWindow() {
  CardyxGraphViewBase::SetupWindow();
  FillEsComboTexts(false);
  edpvrType_->ClearList();
  edpvrType_->AddString(ViewTexts::Load(kLinearText).c_str());
  edpvrType_->AddString(ViewTexts::Load(kExponentialText).c_str());
  EnableControls(!HostSamples());
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  // The system's GUI font at the view's DPI (the stock font keeps its 96-DPI pixel height): the
  // control row and the loop list scale with the window as their places do.
  if (guiFont_ == nullptr) {
    LOGFONTW lf{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfHeight = ::MulDiv(lf.lfHeight, static_cast<int>(dpiY), 96);
    guiFont_ = ::CreateFontIndirectW(&lf);
  }
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{
           layout_, espvrBox_, edpvrBox_, espvrType_, edpvrType_, esPoints_, loopList_})
    ::SendMessageW(w->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(guiFont_), 0);
  rowFont_ = guiFont_;
  loopList_->SetItemHeight(static_cast<int>(16.0 * dpiY / 96.0));
  ArrangeControlRow();
  if (HasDocument()) {
    for (int id : {kModelSetup, kModelAnalysisStep, kModelWorkflowView})
      if (std::shared_ptr<ModelBaseNoTpl> m = ModelOf(id))
        AddSubject(static_cast<ISubject*>(static_cast<Model*>(m.get())));
  }
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{espvrBox_, edpvrBox_, espvrType_,
                                                              edpvrType_, esPoints_, warning_})
    ::SetWindowPos(w->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  MGraph1::GraphMenu& menu = Graph()->Menu();
  menu.Clear();
  for (std::int32_t item : {kEspvrMenuItem, kEdpvrMenuItem}) {
    MGraph1::GraphMenu::Item entry;
    entry.id = item;
    entry.receiver = this;
    entry.state.text = ViewTexts::Load(item == kEspvrMenuItem ? kEspvrText : kEdpvrText);
    menu.Add(entry);
  }
  setupDone_ = true;
  DeliverBoundSettings();
}

void CardyxAnalysisGraphView::ArrangeControlRow() {
  if (HWindow == nullptr || layout_->GetHandle() == nullptr) return;
  const int lines = rowLines_;
  const owl::TRect client = GetClientRect();
  if (client.right - client.left <= 0 || client.bottom - client.top <= 0) return;
  PlaceControlRow(RowWidth(client.right - client.left));
  // A row that now takes another number of lines moves the loop list and the graph.
  if (rowLines_ != lines)
    EvSize(SIZE_RESTORED, owl::TSize(client.right - client.left, client.bottom - client.top));
}

int LeastGraphHeight(int viewHeight) { return (viewHeight + 1) / 2; }
int LeastGraphWidth(int viewWidth) { return (viewWidth + 1) / 2; }

int ComboFieldWidth(int textWidth) {
  return kComboTextLeft + textWidth + kComboTextGap + ::GetSystemMetrics(SM_CXVSCROLL) +
         kComboButtonInset;
}

int CardyxAnalysisGraphView::RowWidth(int clientWidth) const {
  const double f = GetWindowDpi(HWindow).first / 96.0;
  return std::max(clientWidth - 2 * static_cast<int>(2 * f), 0);
}

void CardyxAnalysisGraphView::PlaceControlRow(int width) {
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double f = dpiX / 96.0, l = dpiY / 96.0;
  const int rowHeight = static_cast<int>(24 * l);
  const int gap = static_cast<int>(22 * f);
  // Least widths in layout units (a quarter of the GUI font's average character width); offsets
  // and heights in pixels. A control whose text needs more gets what its text needs.
  int averageCharWidth = kDefaultAverageCharWidth;
  if (HDC dc = ::GetDC(HWindow)) {
    HGDIOBJ old = ::SelectObject(dc, guiFont_);
    TEXTMETRICW tm{};
    if (::GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0) averageCharWidth = tm.tmAveCharWidth;
    ::SelectObject(dc, old);
    ::ReleaseDC(HWindow, dc);
  }
  // The font is at the view's DPI: its character width carries the DPI's scale.
  const auto units = [&](int value) { return value * averageCharWidth / 4; };
  std::u16string espvrCaption, edpvrCaption;
  for (auto [w, caption] :
       {std::pair{espvrBox_, &espvrCaption}, std::pair{edpvrBox_, &edpvrCaption}}) {
    const HWND h = w->GetHandle();
    caption->assign(static_cast<std::size_t>(::GetWindowTextLengthW(h)) + 1, u'\0');
    caption->resize(static_cast<std::size_t>(
        std::max(::GetWindowTextW(h, caption->data(), static_cast<int>(caption->size())), 0)));
  }
  std::vector<std::u16string> edpvrItems;
  for (int i = 0, n = edpvrType_->GetCount(); i < n; ++i)
    edpvrItems.push_back(edpvrType_->GetString(i));
  const EsComboItems full = EsComboTexts(false), brief = EsComboTexts(true);

  // Each control with its width while its list shows the full items and the short ones (a check
  // box or a list without short items: the same).
  struct Item {
    owl::TWindow* window;
    int width[2];
    int height;  // 0: a drop-down list, one pixel below the line's top and ending on its bottom
    int dropped[2] = {0, 0};  // a list's drop-down: as wide as its longest item
  };
  // The row's groups from left to right (items by index), with the gap before each: the warning
  // and the ESPVR controls, the end-systolic points, the EDPVR controls. The row is set in the
  // first of these forms in which each of its groups fits the row's width: a group with its lists'
  // full items; with their short items; split into its parts, the check box (with the warning)
  // on one line and its list on the next. Where a part is wider than the row even so (a view
  // about as narrow as the loop list), the row's font is made smaller, down to 6 points; only a
  // part that does not fit at that size is hidden, so that what the row shows is whole.
  const std::vector<std::vector<int>> groupItems = {{0, 1, 2}, {3}, {4, 5}};
  constexpr std::size_t kPointsGroup = 1;
  const std::vector<std::vector<std::vector<int>>> groupParts = {{{0, 1}, {2}}, {{3}}, {{4}, {5}}};
  const int gapBefore[] = {0, gap / 2, gap};
  struct Placed {
    std::size_t group;
    std::vector<int> part;
    int line;
    int gapBefore;  // from the part before it on its line
  };
  struct Form {
    std::vector<Item> items;
    std::vector<int> formOf;  // per group: 0 full items, 1 short items
    std::vector<Placed> placed;
    int lines = 1;
    bool fits = true;    // every part within the row's width
    bool points = true;  // the end-systolic points' list is placed
  };
  const auto partWidth = [](const Form& form, const Placed& p) {
    int w = 0;
    for (const int i : p.part)
      w += form.items[static_cast<std::size_t>(i)].width[form.formOf[p.group]];
    return w;
  };
  const auto setIn = [&](HFONT font, bool mayBreak, bool statusRoomKept, bool withPoints) {
    const auto textWidth = [&](std::u16string_view text) {
      return static_cast<int>(GetTextExtent(text, font).cx);
    };
    // A drop-down list shows its longest item whole: the field that draws it (ComboFieldWidth).
    const auto combo = [&](const std::vector<std::u16string>& texts, int least) {
      int widest = 0;
      for (const std::u16string& text : texts) widest = std::max(widest, textWidth(text));
      return std::max(least, ComboFieldWidth(widest));
    };
    // A check box holds its glyph, the gap after it and its caption.
    const auto box = [&](std::u16string_view caption, int least) {
      return std::max(least, ::GetSystemMetrics(SM_CXMENUCHECK) +
                                 2 * ::GetSystemMetrics(SM_CXEDGE) + textWidth(caption));
    };
    // A list with its short items wider than the row still shows where its chosen item fits: its
    // field takes the row's width and its drop-down stays as wide as its longest item.
    const auto shortList = [&](const std::vector<std::u16string>& texts, owl::TComboBox* list) {
      const int widest = combo(texts, 0);
      const int chosen = static_cast<int>(::SendMessageW(list->GetHandle(), CB_GETCURSEL, 0, 0));
      if (widest <= width || chosen < 0 || chosen >= static_cast<int>(texts.size())) return widest;
      return combo({texts[static_cast<std::size_t>(chosen)]}, 0) <= width ? width : widest;
    };
    Form form;
    const int warningSize = static_cast<int>(12 * f);
    // The row's least widths hold for its full form; a short one takes what its texts need.
    form.items = {{warning_, {warningSize, warningSize}, static_cast<int>(12 * l)},
                  {espvrBox_, {box(espvrCaption, units(34)), box(espvrCaption, 0)}, rowHeight},
                  {espvrType_,
                   {combo(full.espvr, units(68)), shortList(brief.espvr, espvrType_)},
                   0,
                   {combo(full.espvr, units(68)), combo(brief.espvr, 0)}},
                  {esPoints_,
                   {combo(full.points, units(60)), shortList(brief.points, esPoints_)},
                   0,
                   {combo(full.points, units(60)), combo(brief.points, 0)}},
                  {edpvrBox_, {box(edpvrCaption, units(34)), box(edpvrCaption, 0)}, rowHeight},
                  {edpvrType_,
                   {combo(edpvrItems, units(34)), shortList(edpvrItems, edpvrType_)},
                   0,
                   {combo(edpvrItems, units(34)), combo(edpvrItems, 0)}}};
    const auto widthOf = [&](const std::vector<int>& part, int kind) {
      int w = 0;
      for (const int i : part) w += form.items[static_cast<std::size_t>(i)].width[kind];
      return w;
    };
    // Each group's form and its parts.
    form.formOf.assign(groupItems.size(), 0);
    form.points = withPoints;
    std::vector<std::vector<std::vector<int>>> parts;
    for (std::size_t g = 0; g < groupItems.size(); ++g) {
      if (widthOf(groupItems[g], 0) > width) form.formOf[g] = 1;
      if (g == kPointsGroup && !withPoints)
        parts.emplace_back();
      else if (!mayBreak || widthOf(groupItems[g], form.formOf[g]) <= width)
        parts.push_back({groupItems[g]});
      else
        parts.push_back(groupParts[g]);
    }
    // One right-aligned line while the row's width holds every group; otherwise the parts fill
    // lines from the left, each line right-aligned, so that no control is cut off. The first line
    // leaves the status text its room at the left when its first part fits beside it.
    const int statusRoom = static_cast<int>(kStatusTextRoomLeft * f);
    const int firstLine =
        statusRoomKept && widthOf(parts[0][0], form.formOf[0]) <= width - statusRoom
            ? width - statusRoom
            : width;
    int used = 0, line = 0;
    for (std::size_t g = 0; g < parts.size(); ++g) {
      for (std::size_t p = 0; p < parts[g].size(); ++p) {
        const int w = widthOf(parts[g][p], form.formOf[g]);
        const int before = p == 0 ? gapBefore[g] : 0;
        if (!form.placed.empty() &&
            (p > 0 || used + before + w > (line == 0 ? firstLine : width))) {
          ++line;
          used = w;
        } else {
          used += (form.placed.empty() ? 0 : before) + w;
        }
        form.fits = form.fits && w <= width;
        form.placed.push_back(Placed{g, parts[g][p], line, before});
      }
    }
    form.lines = line + 1;
    return form;
  };

  // The lines the view's height holds above the graph's least height: the plot with its axes
  // keeps at least half the view (and the Help button's room at its bottom-left corner), so
  // that a low view gives up the row's last lines, not its loops.
  RECT client{};
  ::GetClientRect(HWindow, &client);
  const int viewHeight = static_cast<int>(client.bottom - client.top);
  const int below = static_cast<int>(2 * l) + static_cast<int>(23 * l);
  const int leastGraph = std::max(below, LeastGraphHeight(viewHeight));
  const int lineRoom = std::max(
      (viewHeight - static_cast<int>(2 * l) - leastGraph) / std::max(rowHeight, 1), 0);
  // The GUI font, its groups whole, then broken into parts; then, while no form fits the row's
  // width and the view's height, the same a pixel smaller each time, down to 6 points. The first
  // form that fits both is taken; where none does, the fitting form of fewest lines (its lines
  // beyond the view's height hidden), else the smallest.
  LOGFONTW lf{};
  ::GetObjectW(guiFont_, sizeof lf, &lf);
  const int largest = std::abs(static_cast<int>(lf.lfHeight));
  const int smallest = std::min(largest, ::MulDiv(kSmallestRowPoints, static_cast<int>(dpiY), 72));
  // The row's font as it is, kept where the same size is chosen again.
  LOGFONTW current{};
  if (rowFont_ != nullptr) ::GetObjectW(rowFont_, sizeof current, &current);
  std::vector<HFONT> made;
  const auto fontOf = [&](int em) {
    if (em == largest) return guiFont_;
    if (rowFont_ != nullptr && std::abs(static_cast<int>(current.lfHeight)) == em) return rowFont_;
    lf.lfHeight = -em;
    made.push_back(::CreateFontIndirectW(&lf));
    return made.back();
  };
  HFONT font = nullptr;
  Form form;
  HFONT fewestFont = nullptr;
  Form fewest;
  // Where no size holds every control in the lines the view leaves the row, the end-systolic
  // points' list (how the points are shown, the row's least choice) is given up first, then the
  // row's last lines.
  for (const bool points : {true, false}) {
    for (int em = largest; em >= smallest && font == nullptr; --em) {
      HFONT candidate = fontOf(em);
      // The status text's room is given up before a control would be (a view too low for the
      // line the room takes).
      for (const auto& [mayBreak, statusRoomKept] :
           {std::pair{false, true}, std::pair{false, false}, std::pair{true, true},
            std::pair{true, false}}) {
        Form tried = setIn(candidate, mayBreak, statusRoomKept, points);
        if (tried.fits && tried.lines <= lineRoom) {
          form = std::move(tried);
          font = candidate;
          break;
        }
        // Of the forms too tall, the one of fewest lines; at as many lines, one without the
        // points' list, so that it goes before a later line's controls.
        if (tried.fits && (fewestFont == nullptr || !fewest.fits || tried.lines < fewest.lines ||
                           (fewest.points && !tried.points && tried.lines == fewest.lines))) {
          fewest = std::move(tried);
          fewestFont = candidate;
        } else if (em == smallest && mayBreak && (fewestFont == nullptr || !fewest.fits)) {
          // Nothing fits the row's width: the smallest, broken into parts.
          fewest = std::move(tried);
          fewestFont = candidate;
        }
      }
    }
    if (font != nullptr) break;
  }
  if (font == nullptr) {
    form = std::move(fewest);
    font = fewestFont;
  }
  for (HFONT made1 : made)
    if (made1 != font) ::DeleteObject(made1);
  if (font != rowFont_) {
    for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{espvrBox_, edpvrBox_, espvrType_,
                                                                edpvrType_, esPoints_})
      ::SendMessageW(w->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (rowFont_ != nullptr && rowFont_ != guiFont_) ::DeleteObject(rowFont_);
    rowFont_ = font;
  }
  // The lists show the items their form takes.
  const bool shortEspvr = form.formOf[0] == 1, shortPoints = form.formOf[1] == 1;
  if (shortEspvr != shortEspvrItems_ || shortPoints != shortPointsItems_) {
    shortEspvrItems_ = shortEspvr;
    shortPointsItems_ = shortPoints;
    FillEsComboTexts(true);
  }

  owl::TLayoutWindow& row = *layout_;
  owl::TWindow* rightNeighbour = nullptr;
  for (std::size_t k = form.placed.size(); k-- > 0;) {
    const Placed& p = form.placed[k];
    const bool lastOnLine = k + 1 == form.placed.size() || form.placed[k + 1].line != p.line;
    if (lastOnLine) rightNeighbour = nullptr;
    const int top = p.line * rowHeight;
    for (std::size_t i = p.part.size(); i-- > 0;) {
      const Item& item = form.items[static_cast<std::size_t>(p.part[i])];
      owl::TLayoutMetrics m;
      if (rightNeighbour == nullptr)
        m.X.Set(owl::lmRight, owl::lmSameAs, owl::lmParent, owl::lmRight, 0);
      else
        m.X.LeftOf(rightNeighbour, i + 1 == p.part.size() ? form.placed[k + 1].gapBefore : 0);
      // Combo boxes one pixel below the line's top and ending on its bottom, the others centred
      // on it.
      const int height = item.height > 0 ? item.height : rowHeight - 1;
      m.Y.Set(owl::lmTop, owl::lmSameAs, owl::lmParent, owl::lmTop,
              top + (item.height > 0 ? (rowHeight - item.height) / 2 : 1));
      m.Width.Absolute(owl::lmWidth, item.width[form.formOf[p.group]]);
      if (item.height == 0)
        ::SendMessageW(item.window->GetHandle(), CB_SETDROPPEDWIDTH,
                       static_cast<WPARAM>(std::max(item.dropped[form.formOf[p.group]],
                                                    item.width[form.formOf[p.group]])),
                       0);
      m.Height.Absolute(owl::lmHeight, height);
      row.SetChildLayoutMetrics(*item.window, m);
      rightNeighbour = item.window;
    }
  }
  // Hidden controls take no room: the row keeps one line for them.
  const int shownLines = std::max(std::min(form.lines, lineRoom), 1);
  rowFreeLeft_.assign(static_cast<std::size_t>(fitsShown_ ? shownLines : 1), width);
  for (std::size_t k = 0; k < form.placed.size(); ++k) {
    const Placed& p = form.placed[k];
    if (p.line >= static_cast<int>(rowFreeLeft_.size())) continue;
    const bool firstOnLine = k == 0 || form.placed[k - 1].line != p.line;
    rowFreeLeft_[static_cast<std::size_t>(p.line)] -=
        (firstOnLine ? 0 : p.gapBefore) + partWidth(form, p);
  }
  rowLines_ = fitsShown_ ? shownLines : 1;
  row.Layout();
  PlaceEquationsNote();
  // A part wider than the row would be cut at the row's left edge, a line below the view's height
  // by its bottom or the Help button: their controls are hidden, so that what the row shows is
  // whole.
  if (!fitsShown_) return;
  if (!form.points) ::ShowWindow(esPoints_->GetHandle(), SW_HIDE);
  for (const Placed& p : form.placed) {
    const bool fits = partWidth(form, p) <= width && p.line < shownLines;
    for (const int i : p.part) {
      owl::TWindow* w = form.items[static_cast<std::size_t>(i)].window;
      if (w == warning_) continue;
      ::ShowWindow(w->GetHandle(), fits ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
  }
}

void CardyxAnalysisGraphView::PlaceEquationsNote() {
  if (equationsNote_ == nullptr || equationsNote_->GetHandle() == nullptr) return;
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const int rowHeight = static_cast<int>(24 * dpiY / 96.0);
  const int gap = static_cast<int>(4 * dpiX / 96.0);
  if (noteFont_ == nullptr) {
    LOGFONTW lf{};
    ::GetObjectW(guiFont_, sizeof lf, &lf);
    lf.lfHeight = -::MulDiv(kSmallestRowPoints, static_cast<int>(dpiY), 72);
    noteFont_ = ::CreateFontIndirectW(&lf);
  }
  // "Equations left out" (or "Equation", where the plot left one out) on one line where it fits,
  // else broken after its first word. Whether the row holds the longer text decides where the
  // graph says an equation is left out: here, or in a note on the plot where the row has no room.
  // It stands at the left of the first of the row's lines with room for it (other than `skip`).
  int line = 0;
  const auto measure = [&](const std::u16string& first, int skip, int& width, int& lines) {
    const std::u16string whole = first + u" left out";
    const int lineHeight = static_cast<int>(GetTextExtent(whole, noteFont_).cy);
    for (line = 0; line < static_cast<int>(rowFreeLeft_.size()); ++line) {
      if (line == skip) continue;
      const int room = rowFreeLeft_[static_cast<std::size_t>(line)] - gap;
      width = static_cast<int>(GetTextExtent(whole, noteFont_).cx);
      lines = 1;
      if (width > room) {
        width =
            std::max(GetTextExtent(first, noteFont_).cx, GetTextExtent(u"left out", noteFont_).cx);
        lines = 2;
      }
      if (width <= room && lines * lineHeight <= rowHeight) return true;
    }
    return false;
  };
  const auto place = [&](owl::TStatic* control, const std::u16string& first, int width,
                         int lines) {
    if (control == nullptr || control->GetHandle() == nullptr) return;
    const HWND note = control->GetHandle();
    if (first.empty()) {
      ::ShowWindow(note, SW_HIDE);
      return;
    }
    const std::u16string whole = first + u" left out";
    const int lineHeight = static_cast<int>(GetTextExtent(whole, noteFont_).cy);
    ::SendMessageW(note, WM_SETFONT, reinterpret_cast<WPARAM>(noteFont_), FALSE);
    ::SetWindowTextW(note, whole.c_str());
    ::MoveWindow(note, 0, line * rowHeight + (rowHeight - lines * lineHeight) / 2, width,
                 lines * lineHeight, TRUE);
    ::ShowWindow(note, SW_SHOWNOACTIVATE);
  };
  int width = 0, lines = 1;
  const bool rowHolds = fitsShown_ && measure(u"Equations", -1, width, lines);
  if (Graph() != nullptr && rowHolds != equationsInRow_) {
    equationsInRow_ = rowHolds;
    Graph()->Engine().SetEquationNotesElsewhere(rowHolds);
    Graph()->Engine().Invalidate();
    if (Graph()->GetHandle() != nullptr) ::InvalidateRect(Graph()->GetHandle(), nullptr, FALSE);
  }
  const std::u16string equations = equationsLeftOut_ == 1 ? u"Equation" : u"Equations";
  const bool saysEquations = equationsUnsaid_ && rowHolds && measure(equations, -1, width, lines);
  place(equationsNote_, saysEquations ? equations : std::u16string(), width, lines);
  const int equationsLine = saysEquations ? line : -1;
  // A loop list given up for lack of room: "Loop list left out" (or "List") on another line.
  std::u16string listSubject;
  if (listLeftOut_ && fitsShown_) {
    for (const char16_t* subject : {u"Loop list", u"List"}) {
      if (measure(subject, equationsLine, width, lines)) {
        listSubject = subject;
        break;
      }
    }
  }
  place(listNote_, listSubject, width, lines);
}

CardyxAnalysisGraphView::EsComboItems CardyxAnalysisGraphView::EsComboTexts(bool shortItems) {
  std::shared_ptr<ModelBaseNoTpl> setup = ModelOf(kModelSetup);
  const bool sine = setup && ReadInt(*setup, kSettingEsDetectionMode, 0) != 0;
  EsComboItems texts;
  if (shortItems) {
    // The relation's kinds by their own names, and the points by where they come from.
    for (const char16_t* word : kEspvrWords) texts.espvr.emplace_back(word);
    texts.points = {u"Beat points", u"Tangent points"};
    return texts;
  }
  const Qor::String method = ViewTexts::Load(sine ? kSineFitText : kMaxPvText);
  for (UINT id : kEspvrTypeTexts) texts.espvr.push_back(Filled(ViewTexts::Load(id), method.View()));
  texts.espvr.push_back(ViewTexts::Load(kTangentLinearText).ToStdString());
  texts.points = {Filled(ViewTexts::Load(kShowPointsText), method.View()),
                  ViewTexts::Load(kShowTangentPointsText).ToStdString()};
  return texts;
}

void CardyxAnalysisGraphView::FillEsComboTexts(bool keepSelections) {
  const EsComboItems espvr = EsComboTexts(shortEspvrItems_);
  const EsComboItems points = EsComboTexts(shortPointsItems_);
  // Each list's items replaced in place, its selection kept (or none, when asked).
  const auto fill = [&](owl::TComboBox* combo, const std::vector<std::u16string>& texts) {
    const int selection = combo->GetSelIndex();
    combo->ClearList();
    for (const std::u16string& text : texts) combo->AddString(text.c_str());
    if (keepSelections) combo->SetSelIndex(selection);
  };
  fill(espvrType_, espvr.espvr);
  fill(esPoints_, points.points);
}

void CardyxAnalysisGraphView::DeliverBoundSettings() {
  if (!BoundModel()) return;
  ModelChangedPayload payload{BoundModel().get(), BoundModel()->GetBoundSettingIds()};
  OnModelChanged(&payload);
}

// ---- size and refresh ---------------------------------------------------------------------------

void CardyxAnalysisGraphView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  if (size.cx == 0 && size.cy == 0) {
    CardyxGraphViewBase::EvSize(sizeType, size);
    return;
  }
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double f = dpiX / 96.0, l = dpiY / 96.0;
  owl::TRect client = GetClientRect();
  client.left += static_cast<int>(2 * f);
  client.right -= static_cast<int>(2 * f);
  client.bottom -= static_cast<int>(2 * l);
  const int r = static_cast<int>(24 * l);
  const int width = std::max<int>(client.right - client.left, 0);
  if (layout_->GetHandle() != nullptr && guiFont_ != nullptr) PlaceControlRow(width);
  if (loopList_->GetHandle() != nullptr) {
    const int top = client.top + rowLines_ * r + static_cast<int>(2 * l);
    const int bottom = client.bottom - static_cast<int>(l);
    // Whole rows only: a row cut by the list's bottom edge would show half a loop number, or
    // a strip of a row with its number out of sight. The list's border takes what its window
    // has beyond its client area (nothing where the border is drawn inside the client).
    const int row = std::max(static_cast<int>(16.0 * dpiY / 96.0), 1);
    RECT outer{}, inner{};
    ::GetWindowRect(loopList_->GetHandle(), &outer);
    ::GetClientRect(loopList_->GetHandle(), &inner);
    const int border = std::max<int>((outer.bottom - outer.top) - (inner.bottom - inner.top), 0);
    const int rows = std::max(bottom - top - border, 0) / row;
    const int height = rows > 0 ? rows * row + border : std::max(bottom - top, 0);
    // The list is as wide as its widest number needs (at least its usual width) while the graph
    // keeps half the view's width, and room for the Help button's corner (the button, its margin
    // and the axes' gap) beside a plot of kLeastPlotWidth; narrower than its numbers it would cut
    // them, so it gives way.
    const int viewWidth = static_cast<int>(GetClientRect().Width());
    const int helpCorner = IsHelpButtonOnGraph() ? static_cast<int>(2 * f) +
                                                       static_cast<int>(30 * f) +
                                                       static_cast<int>(2 * f)
                                                 : 0;
    const int leastGraph = std::max(LeastGraphWidth(viewWidth),
                                    helpCorner + static_cast<int>(kLeastPlotWidth * f));
    const int room = viewWidth - leastGraph - static_cast<int>(2 * f);
    const int least = LoopListLeastWidth();
    listLeast_ = least;
    listHolds_ = loopList_->GetCount() > 0;
    const int listWidth = std::min(std::max(static_cast<int>(60 * f), least), room);
    ::MoveWindow(loopList_->GetHandle(), client.left, top, std::max(listWidth, 0), height, TRUE);
    // The list is shown only where its scroll bar holds its two arrows, each as long as the bar
    // is wide: a list of a row or two (a small view) would squash them.
    const bool holds = ScrollBarHoldsArrows(height - border, ::GetSystemMetrics(SM_CXVSCROLL)) &&
                       listWidth >= least;
    if (holds != ((::GetWindowLongW(loopList_->GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0))
      ::ShowWindow(loopList_->GetHandle(), holds ? SW_SHOWNA : SW_HIDE);
    listWidth_ = holds ? listWidth : 0;
    const bool leftOut = !holds && loopList_->GetCount() > 0;
    if (leftOut != listLeftOut_) {
      listLeftOut_ = leftOut;
      PlaceEquationsNote();
    }
  }
  if (layout_->GetHandle() != nullptr)
    ::MoveWindow(layout_->GetHandle(), client.left, client.top + static_cast<int>(2 * l), width,
                 rowLines_ * r, FALSE);
  CardyxGraphViewBase::EvSize(sizeType, size);
  ::InvalidateRect(HWindow, nullptr, TRUE);
}

RECT CardyxAnalysisGraphView::GetGraphInsets() {
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double f = dpiX / 96.0, l = dpiY / 96.0;
  // The graph starts below the control row's last line (EvSize places the row trunc(2 l) below
  // the top, each line trunc(24 l) high).
  const int rowBottom = static_cast<int>(2 * l) + rowLines_ * static_cast<int>(24 * l);
  // It starts right of the loop list, or at the margin while the list is hidden. A view too
  // narrow for the list is narrow enough for the x axis's title, centred under the plot, to reach
  // the size grip in the view's corner: there the graph ends left of the grip.
  const int left = static_cast<int>(2 * f) + listWidth_;
  const RECT grip = GripRect();
  const int right = listWidth_ == 0 && showSizeGrip_ ? static_cast<int>(grip.right - grip.left) : 0;
  return RECT{static_cast<LONG>(left), std::max<LONG>(static_cast<LONG>(24 * l + 2), rowBottom),
              static_cast<LONG>(right), 0};
}

int CardyxAnalysisGraphView::LoopListLeastWidth() {
  const HWND list = loopList_->GetHandle();
  // The check list draws each item's box 2 px in and 13 px wide, its text 4 px after the box.
  constexpr int kTextLeft = 2 + 13 + 4;
  int widest = 0;
  for (int i = 0; i < loopList_->GetCount(); ++i) {
    if (const owl::TCheckListItem* item = loopList_->GetItem(i))
      widest = std::max<int>(widest, GetTextExtent(item->GetText(), guiFont_).cx);
  }
  const int border =
      (list != nullptr && (::GetWindowLongW(list, GWL_STYLE) & WS_BORDER) != 0)
          ? 2 * ::GetSystemMetrics(SM_CXBORDER)
          : 0;
  return border + ::GetSystemMetrics(SM_CXVSCROLL) + kTextLeft + widest;
}

int CardyxAnalysisGraphView::GetStatusTextWidth() {
  if (warning_ == nullptr || warning_->GetHandle() == nullptr) return 0;
  RECT r{};
  ::GetWindowRect(warning_->GetHandle(), &r);
  ::MapWindowPoints(nullptr, HWindow, reinterpret_cast<POINT*>(&r), 2);
  const double f = GetWindowDpi(HWindow).first / 96.0;
  if (r.left < static_cast<int>(kStatusTextRoomLeft * f)) return 0;
  return r.left - static_cast<int>(2 * f);
}

void CardyxAnalysisGraphView::Refresh(std::uint32_t flags) {
  if ((flags & 2u) != 0) {
    loopList_->ClearList();
    listLoops_.clear();
    MarkDirty(4);
  }
  CardyxGraphViewBase::Refresh(flags);
}

void CardyxAnalysisGraphView::UpdateItem(int item) {
  if (item == 4 && !HostSamples()) RebuildLoopList();
  if (item == 5) SyncLoopList();
}

// ---- answers ------------------------------------------------------------------------------------

Qor::String CardyxAnalysisGraphView::GetViewName() { return Name(); }
std::int32_t CardyxAnalysisGraphView::GetXChannel() {
  return HasDocument() ? Document()->GetVolumeChannel() : kNoChannel;
}
std::int32_t CardyxAnalysisGraphView::GetYChannel() {
  return HasDocument() ? Document()->GetPressureChannel() : kNoChannel;
}
Qor::String CardyxAnalysisGraphView::GetXAxisTitle() { return ViewTexts::Load(kXAxisText); }
Qor::String CardyxAnalysisGraphView::GetXShortName() { return ViewTexts::Load(kXShortText); }
Qor::String CardyxAnalysisGraphView::GetYAxisTitle() { return ViewTexts::Load(kYAxisText); }
Qor::String CardyxAnalysisGraphView::GetYShortName() { return ViewTexts::Load(kYShortText); }
Qor::String CardyxAnalysisGraphView::GetCursorTextFormat() {
  return ViewTexts::Load(kCursorFormatText);
}
Qor::String CardyxAnalysisGraphView::GetHelpTip() { return ViewTexts::Load(kHelpTipText); }
Qor::String CardyxAnalysisGraphView::GetHelpTopic() { return ViewTexts::Load(kHelpTopicText); }

bool CardyxAnalysisGraphView::GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) {
  if (Results() == nullptr) return false;
  const ParameterExtents& e = Results()->Extents();
  yMin = e.pminMin, yMax = e.pmaxMax, xMin = e.vminMin, xMax = e.vmaxMax;
  return Results()->First().LoopCount() > 0;
}

// ---- controls -----------------------------------------------------------------------------------

void CardyxAnalysisGraphView::SendBool(WORD number, bool value) {
  if (!HasDocument()) return;
  Commands::MsgData1 message(number, value);
  Document()->SendNewMessage(message.Record(), 0);
}

void CardyxAnalysisGraphView::SendWord(WORD number, const char16_t* word) {
  if (!HasDocument()) return;
  const Qor::String text(word);
  Commands::MsgData1 message(number, static_cast<IQorString*>(text.GetRep()));
  Document()->SendNewMessage(message.Record(), 0);
}

void CardyxAnalysisGraphView::ToggleEspvr() {
  SendBool(kShowEspvrMessage, !LoopSetting(kSettingEspvrShown));
}
void CardyxAnalysisGraphView::ToggleEdpvr() {
  SendBool(kShowEdpvrMessage, !LoopSetting(kSettingEdpvrShown));
}
void CardyxAnalysisGraphView::OnEspvrTypeSelected() {
  const int i = espvrType_->GetSelIndex();
  if (i >= 0 && i < 4) SendWord(kEspvrTypeMessage, kEspvrWords[i]);
  // The field takes the width the chosen item needs now, not when the document answers.
  ArrangeControlRow();
}
void CardyxAnalysisGraphView::OnEdpvrTypeSelected() {
  const int i = edpvrType_->GetSelIndex();
  if (i >= 0 && i < 2) SendWord(kEdpvrTypeMessage, kEdpvrWords[i]);
  // The field takes the width the chosen item needs now, not when the document answers.
  ArrangeControlRow();
}
void CardyxAnalysisGraphView::OnEsPointsSelected() {
  const int i = esPoints_->GetSelIndex();
  if (i >= 0 && i < 2) SendWord(kEsPointsTypeMessage, kEsPointsWords[i]);
  // The field takes the width the chosen item needs now, not when the document answers.
  ArrangeControlRow();
}

bool CardyxAnalysisGraphView::IsFitShown() {
  std::shared_ptr<ModelBaseNoTpl> setup = ModelOf(kModelSetup);
  bool shown = true;
  if (setup && ReadBool(*setup, kSettingGuidedWorkflow)) {
    std::shared_ptr<ModelBaseNoTpl> workflow = ModelOf(kModelWorkflowView);
    std::shared_ptr<ModelBaseNoTpl> step = ModelOf(kModelAnalysisStep);
    shown = workflow && ReadInt(*workflow, kSettingWorkflowStep) == kAnalysisStep && step &&
            ReadInt(*step, kSettingAnalysisType) == kOcclusionAnalysis;
  }
  fitsShown_ = shown;
  return shown;
}

void CardyxAnalysisGraphView::EnableControls(bool enabled) {
  const bool espvr = LoopSetting(kSettingEspvrShown);
  const bool edpvr = LoopSetting(kSettingEdpvrShown);
  ::EnableWindow(espvrBox_->GetHandle(), enabled);
  ::EnableWindow(edpvrBox_->GetHandle(), enabled);
  ::EnableWindow(espvrType_->GetHandle(), enabled && espvr);
  ::EnableWindow(esPoints_->GetHandle(),
                 enabled && espvr && LoopIntSetting(kSettingEspvrType, 0) == kEspvrTangent);
  ::EnableWindow(edpvrType_->GetHandle(), enabled && edpvr);
  const int show = IsFitShown() ? SW_SHOWNOACTIVATE : SW_HIDE;
  for (owl::TWindow* w : std::initializer_list<owl::TWindow*>{espvrBox_, edpvrBox_, espvrType_,
                                                              edpvrType_, esPoints_})
    ::ShowWindow(w->GetHandle(), show);
  // The combo texts follow the detection mode and hidden controls take no room: the row is
  // placed again.
  if (setupDone_) ArrangeControlRow();
}

void CardyxAnalysisGraphView::OnModelChanged(const ModelChangedPayload* payload) {
  if (!setupDone_ || payload == nullptr) return;
  const std::int32_t espvrType = LoopIntSetting(kSettingEspvrType, 0);
  const std::int32_t edpvrType = LoopIntSetting(kSettingEdpvrType, 0);
  const std::int32_t points = LoopIntSetting(kSettingEndSystolicPoints, 0);
  if (espvrType >= 0 && espvrType <= 3) espvrType_->SetSelIndex(espvrType);
  if (edpvrType == 0 || edpvrType == 1) edpvrType_->SetSelIndex(edpvrType);
  if (points == 0 || points == 1) esPoints_->SetSelIndex(points);
  FillEsComboTexts(true);
  ::SendMessageW(espvrBox_->GetHandle(), BM_SETCHECK,
                 LoopSetting(kSettingEspvrShown) ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessageW(edpvrBox_->GetHandle(), BM_SETCHECK,
                 LoopSetting(kSettingEdpvrShown) ? BST_CHECKED : BST_UNCHECKED, 0);
  const bool before = fitsShown_;
  EnableControls(!HostSamples());
  const SettingIdSet& changed = payload->changed;
  bool relevant = false;
  for (int id : {kSettingAnalysisType, kSettingEspvrShown, kSettingEdpvrShown, kSettingEspvrType,
                 kSettingEdpvrType, kSettingWorkflowStep, kSettingEndSystolicPoints})
    relevant |= changed.Test(id);
  if (fitsShown_ == before && !relevant) return;
  BuildPlotters(Graph()->Engine());
  Graph()->Engine().Invalidate();
  if (Graph()->GetHandle() != nullptr) ::InvalidateRect(Graph()->GetHandle(), nullptr, FALSE);
}

void CardyxAnalysisGraphView::OnAnalysisUpdated(LONG_PTR) { DeliverBoundSettings(); }
void CardyxAnalysisGraphView::OnSamplingStarted(LONG_PTR) { EnableControls(false); }
void CardyxAnalysisGraphView::OnSamplingStopped(LONG_PTR) { EnableControls(true); }

bool CardyxAnalysisGraphView::Receive(const MessSys::Message& message) {
  if (const auto* pre = dynamic_cast<const MGraph1::PreDisplayMenuMessage*>(&message)) {
    if (pre->state != nullptr && pre->itemId == kEspvrMenuItem)
      pre->state->checked = LoopSetting(kSettingEspvrShown);
    if (pre->state != nullptr && pre->itemId == kEdpvrMenuItem)
      pre->state->checked = LoopSetting(kSettingEdpvrShown);
  } else if (const auto* item = dynamic_cast<const MGraph1::OnMenuItemMessage*>(&message)) {
    if (item->itemId == kEspvrMenuItem || item->itemId == kEdpvrMenuItem) {
      if (item->itemId == kEspvrMenuItem)
        ToggleEspvr();
      else
        ToggleEdpvr();
      MarkDirty(kUpdatePlotters);
      UpdateDirtyItems();
    }
  } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerNotifyEndRedraw*>(&message) != nullptr &&
             Graph() != nullptr) {
    // Equations the plot left out (it holds no note of them): the row says so.
    const bool unsaid = Graph()->Engine().EquationsLeftOutUnsaid();
    const int leftOut = Graph()->Engine().EquationsLeftOut();
    if (unsaid != equationsUnsaid_ || leftOut != equationsLeftOut_) {
      equationsUnsaid_ = unsaid;
      equationsLeftOut_ = leftOut;
      PlaceEquationsNote();
    }
  }
  return CardyxGraphViewBase::Receive(message);
}

// ---- the loop list ------------------------------------------------------------------------------

namespace {

// Whether loop i of the results model gets a list item, and whether that item is checked: every
// loop that is not invalid (a loop that cannot be read counts as valid and included).
bool ListedLoop(VChanData& loops, std::int32_t i, bool& checked) {
  CardyxEvent loop{};
  const std::int32_t status = loops.GetLoop(i, loop) ? loop.status : kLoopStatusComputed;
  checked = status != kLoopStatusExcluded;
  return status != kLoopStatusClosing;
}

std::u16string LoopNumberText(std::int32_t loopIndex) {
  const std::string digits = std::to_string(loopIndex + 1);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void CardyxAnalysisGraphView::RebuildLoopList() {
  if (Results() == nullptr) return;
  VChanData& loops = Results()->First();
  const std::int32_t n = loops.LoopCount();
  const std::int32_t selected = SelectedLoop();
  listLoops_.clear();
  int position = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    bool checked = true;
    if (!ListedLoop(loops, i, checked)) continue;
    const std::u16string text = LoopNumberText(i);
    if (owl::TCheckListItem* item = loopList_->GetItem(position)) {
      item->SetText(text.c_str());
      if (checked)
        item->Check();
      else
        item->Uncheck();
    } else {
      loopList_->AddItem(
          new owl::TCheckListItem(text.c_str(), checked ? BST_CHECKED : BST_UNCHECKED));
    }
    listLoops_.push_back(i);
    if (i == selected) loopList_->SetSelIndex(position);
    ++position;
  }
  while (loopList_->GetCount() > position) delete loopList_->DetachItem(loopList_->GetCount() - 1);
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  loopList_->SetItemHeight(static_cast<int>(16.0 * dpiY / 96.0));
  loopList_->Update();
  // Longer numbers (or a list that now holds loops) may widen the list, or leave it no room.
  if (HWindow != nullptr && loopList_->GetHandle() != nullptr) {
    if (LoopListLeastWidth() != listLeast_ || (position > 0) != listHolds_) {
      const owl::TRect client = GetClientRect();
      if (client.right - client.left > 0 && client.bottom - client.top > 0)
        EvSize(SIZE_RESTORED, owl::TSize(client.right - client.left, client.bottom - client.top));
    }
  }
}

void CardyxAnalysisGraphView::SyncLoopList() {
  if (Results() == nullptr) return;
  VChanData& loops = Results()->First();
  loopList_->SetSelIndex(-1);
  const std::int32_t selected = SelectedLoop();
  if (!HostSamples()) {
    const int count = std::min<int>(loopList_->GetCount(), static_cast<int>(listLoops_.size()));
    for (int i = 0; i < count; ++i) {
      const std::int32_t loop = listLoops_[static_cast<std::size_t>(i)];
      owl::TCheckListItem* item = loopList_->GetItem(i);
      if (loops.GetLoopState(loops.LoopIndexToEventIndex(loop)) == kLoopStateExcluded)
        item->Uncheck();
      else
        item->Check();
      if (loop == selected) loopList_->SetSelIndex(i);
    }
  } else {
    // While the host samples the list only grows: new loops are appended checked.
    const std::int32_t n = loops.LoopCount();
    const std::int32_t last = listLoops_.empty() ? -1 : listLoops_.back();
    for (std::int32_t i = last + 1; i < n; ++i) {
      bool checked = true;
      if (!ListedLoop(loops, i, checked)) continue;
      loopList_->AddItem(new owl::TCheckListItem(LoopNumberText(i).c_str(), BST_CHECKED));
      listLoops_.push_back(i);
    }
    const auto at = std::find(listLoops_.begin(), listLoops_.end(), selected);
    if (at != listLoops_.end()) loopList_->SetSelIndex(static_cast<int>(at - listLoops_.begin()));
  }
  loopList_->Update();
}

void CardyxAnalysisGraphView::OnLoopListSelChange() {
  const int position = loopList_->GetSelIndex();
  if (position < 0 || position >= loopList_->GetCount() ||
      static_cast<std::size_t>(position) >= listLoops_.size())
    return;
  std::shared_ptr<ModelBaseNoTpl> setup = ModelOf(kModelSetup);
  std::shared_ptr<ModelBaseNoTpl> loopView = BoundModel();
  if (!setup || !loopView) return;
  const std::int32_t loop = listLoops_[static_cast<std::size_t>(position)];
  SetSettingValue<SettingType::kInt>(*setup, kSettingSelectedLoop, loop, true);
  const IndexSet* current = loopView->GetIndexSetSetting(kSettingExcludedLoops);
  IndexSet excluded = current != nullptr ? *current : IndexSet{};
  if (loopList_->GetItem(position)->IsChecked())
    excluded.erase(loop);
  else
    excluded.insert(loop);
  SetSettingValue<SettingType::kIndexSet>(*loopView, kSettingExcludedLoops, excluded, true);
  loopView->Commit();
  setup->Commit();
}

void CardyxAnalysisGraphView::SelectPointLoop(std::int32_t point) {
  if (!HasDocument() || Results() == nullptr) return;
  // The point series hold the computed loops in loop order: the point-th of them.
  VChanData& loops = Results()->First();
  const std::int32_t n = loops.LoopCount();
  std::int32_t seen = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    CardyxEvent loop{};
    if (!loops.GetLoop(i, loop) || loop.status != kLoopStatusComputed) continue;
    if (seen++ != point) continue;
    Commands::MsgData1 message(kSelectLoopMessage, i);
    Document()->SendNewMessage(message.Record(), 0);
    return;
  }
}

// ---- warnings -----------------------------------------------------------------------------------

void CardyxAnalysisGraphView::OnDataChanged(MGraph1::Graph2DDrawer&) { CheckNegativeValues(); }

void CardyxAnalysisGraphView::CheckNegativeValues() {
  double minimum = 0, maximum = 0, mean = 0;
  std::int32_t count = 0;
  UINT title = 0, text = 0;
  const char16_t* topic = nullptr;
  // A shown value in the base unit of its channel's shown unit, a pressure in pascals in mmHg.
  const auto base = [this](std::int32_t channel, double shown) {
    PrefixedUnit unit;
    if (!ChannelUnit(channel, unit)) return shown;
    const double value = shown * unit.PrefixFactor();
    return unit.Unit() == u"Pa" ? value / kPascalsPerMmHg : value;
  };
  if (Results() != nullptr &&
      Results()->GetParameterSummary(kPedParameter, minimum, maximum, mean, count) && count > 0 &&
      base(GetYChannel(), minimum) < kNegativePedLimit) {
    title = kNegativePressureTitle, text = kNegativePressureText, topic = u"pv_pressure_error";
  } else if (Results() != nullptr &&
             Results()->GetParameterSummary(kVminParameter, minimum, maximum, mean, count) &&
             count > 0 && base(GetXChannel(), minimum) < kNegativeVminLimit) {
    title = kNegativeVolumeTitle, text = kNegativeVolumeText, topic = u"pv_volume_error";
  }
  if (topic == nullptr) {
    warning_->ClearError();
    return;
  }
  warning_->SetLink(ViewTexts::Load(kLearnMoreText).ToStdString(), [topic] {
    if (IHostAppServices* app = GetHostAppServices()) app->ShowHelpTopic(u"CardyxHelp", topic);
  });
  warning_->SetError(ViewTexts::Load(title).ToStdString(), ViewTexts::Load(text).ToStdString());
}

// ---- plotters -----------------------------------------------------------------------------------

bool CardyxAnalysisGraphView::GetPlotRecord(std::int32_t plotId, std::int32_t* count,
                                            const float** x, const float** y, COLORREF* colour) {
  *count = 0;
  if (plotId >= kLoopCurvePlotId && !ContinueDrawing()) return false;
  PlotSeries* series = Series();
  if (series == nullptr) return false;
  std::uint32_t c = 0;
  series->GetPointSeries(plotId, *count, x, y, nullptr, &c);
  *colour = static_cast<COLORREF>(c);
  if (*count <= 0) return false;
  // The corner points are loop values, already in base units; a loop trace is the channels'
  // stored samples and goes through their calibrations once.
  if (plotId < kLoopCurvePlotId) return true;
  const AxisMap volume = StoredToBase(GetXChannel()), pressure = StoredToBase(GetYChannel());
  if (volume.scale == 1.0 && volume.offset == 0.0 && pressure.scale == 1.0 &&
      pressure.offset == 0.0)
    return true;
  const auto n = static_cast<std::size_t>(*count);
  traceX_.resize(n);
  traceY_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    traceX_[i] = static_cast<float>(volume.scale * (*x)[i] + volume.offset);
    traceY_[i] = static_cast<float>(pressure.scale * (*y)[i] + pressure.offset);
  }
  *x = traceX_.data();
  *y = traceY_.data();
  return true;
}

AxisMap CardyxAnalysisGraphView::StoredToBase(std::int32_t channel) {
  // A converting conversion shows a stored sample s as (scale s g + offset) / D; the base-unit
  // value is D times that. Without one the samples are the values.
  AxisMap map;
  if (!HasDocument() || channel == kNoChannel) return map;
  const CardyxDocument::ChannelDisplay display = Document()->GetChannelDisplay(channel);
  if (!display.converting) return map;
  map.scale = display.scale * display.inputFactor;
  map.offset = display.offset;
  return map;
}

std::int32_t CardyxAnalysisGraphView::GetPlotFlags(std::int32_t plotId) {
  return plotId < kLoopCurvePlotId ? MGraph1::kSeriesMarkers
                                   : MGraph1::kSeriesJoin | MGraph1::kSeriesNoHits;
}

void CardyxAnalysisGraphView::OnPlotterAllocationFailed() {
  ::MessageBoxW(HWindow, u"Cardyx ran out of memory :(", u"Loop View", MB_ICONEXCLAMATION);
}

int CardyxAnalysisGraphView::LabelSize() {
  LONG g = DefaultDialogPointSize(0);
  const MGraph1::Graph2DDrawer& engine = Graph()->Engine();
  for (IGraphScale* axis : {engine.XScale(), engine.YScale()}) {
    ComPtr<IHostLabelSize> host;
    if (axis == nullptr ||
        FAILED(axis->QueryInterface(IID_IHostLabelSize, host.ReleaseAndGetVoidAddress())) || !host)
      continue;
    host->AdjustLabelSize(&g);
    break;
  }
  return static_cast<int>(g);
}

void CardyxAnalysisGraphView::BuildPlotters(MGraph1::Graph2DDrawer& engine) {
  engine.ClearPlotters();
  // A note that an equation is left out would hide the loops it stands on: the row says it where
  // it has room (PlaceEquationsNote).
  engine.SetEquationNotesElsewhere(equationsInRow_);
  engine.RemoveRedrawReceiver(this);
  engine.ClearAnnotations();
  const bool shown = IsFitShown();
  const bool espvr = shown && LoopSetting(kSettingEspvrShown);
  const bool edpvr = shown && LoopSetting(kSettingEdpvrShown);
  AddPlotters(engine, espvr, edpvr);
  if (edpvr) engine.AddAnnotation(new PointAnnotation(this, edPointsData_.get()), true);
  if (espvr) engine.AddAnnotation(new PointAnnotation(this, esPointsData_.get()), true);
  engine.AddAnnotation(new TextClickAnnotation(this), true);
  engine.AddRedrawReceiver(this);
}

// A plotter that cannot be allocated ends the pass's plotters: MakePlotter has removed every
// plotter and told the user.
void CardyxAnalysisGraphView::AddPlotters(MGraph1::Graph2DDrawer& engine, bool espvr, bool edpvr) {
  const std::int32_t n = Results() != nullptr ? Results()->First().LoopCount() : 0;
  if (n > 0) {
    const std::int32_t k = IsOnlineAnalysis() && n > kOnlineCurves ? kOnlineCurves : n;
    const bool selected = SelectedLoop() >= 0;
    auto nearest = std::make_shared<NearestPointState>();
    curves_.resize(static_cast<std::size_t>(k) + 1);
    for (std::int32_t j = k; j >= 0; --j) {
      const std::int32_t id = kLoopCurvePlotId + j;
      std::unique_ptr<ViewPlotData>& data = curves_[static_cast<std::size_t>(j)];
      if (data)
        data->Rebind(id, 0, nearest);
      else
        data = std::make_unique<ViewPlotData>(this, id, 0, nearest);
      auto* plotter = MakePlotter<MGraph1::XYCPlotter>(engine);
      if (plotter == nullptr) return;
      plotter->SetPlotData(data.get(), id, false);
      plotter->SetMarkerSize(2.0, 2.0);
      if (j == 0 && selected) plotter->SetLineWidth(2.0f);
      engine.AddPlotter(plotter, true);
    }
  }
  for (auto [on, data] :
       {std::pair{edpvr, edPointsData_.get()}, std::pair{espvr, esPointsData_.get()}}) {
    if (!on) continue;
    data->SetChanged(true);
    auto* points = MakePlotter<MGraph1::XYCPlotter>(engine);
    if (points == nullptr) return;
    points->SetPlotData(data, data->PlotId(), false);
    points->SetLineWidth(2.0f);
    engine.AddPlotter(points, true);
  }
  if (IsOnlineAnalysis()) return;
  auto* glyphData = static_cast<MGraph1::GlyphPlotData*>(this);
  if (espvr) {
    MGraph1::GlyphPlotter* line = LoopIntSetting(kSettingEspvrType, 0) == kEspvrQuadratic
                                      ? MakePlotter<MGraph1::PolynomialFunctionPlotter>(engine)
                                      : MakePlotter<MGraph1::GlyphPlotter>(engine);
    if (line == nullptr) return;
    line->SetPlotData(glyphData, kEspvrPlotId, false);
    line->SetLineWidth(1.0f);
    engine.AddPlotter(line, true);
  }
  // Label size g in points, and the EDPVR label placed one line and a fifth below the ESPVR's.
  const int g = LabelSize();
  if (edpvr) {
    MGraph1::GlyphPlotter* line = LoopIntSetting(kSettingEdpvrType, 0) == kEdpvrExponential
                                      ? MakePlotter<MGraph1::ExponentialFunctionPlotter>(engine)
                                      : MakePlotter<MGraph1::GlyphPlotter>(engine);
    if (line == nullptr) return;
    line->SetPlotData(glyphData, kEdpvrPlotId, false);
    line->SetLineWidth(1.0f);
    line->SetLabelOffset(static_cast<std::int32_t>(g * 1.2), 0);
    engine.AddPlotter(line, true);
  }
}

Qor::String CardyxAnalysisGraphView::CornerText() {
  if (DrawingAbandoned()) {
    ClearDrawingAbandoned();
    return ViewTexts::TimedOut();
  }
  if (Results() != nullptr && Results()->DisplayLimit().sample != kNoRegionLimit)
    return ViewTexts::Load(kShowAllLoopsText);
  return Qor::String();
}

void CardyxAnalysisGraphView::OnCornerTextClicked() {
  if (!HasDocument() || Results() == nullptr || Results()->DisplayLimit().sample == kNoRegionLimit)
    return;
  Document()->ResetAnalysisLimits(0);
}

// ---- fitted relations ---------------------------------------------------------------------------

AxisMap CardyxAnalysisGraphView::XAxis() { return AxisMap{GetXScale(), 0.0}; }
AxisMap CardyxAnalysisGraphView::YAxis() { return AxisMap{GetYScale(), 0.0}; }

bool CardyxAnalysisGraphView::LinearEspvr(std::int32_t type, double& intercept, double& slope,
                                          double& r2) {
  if (Results() == nullptr) return false;
  bool ok = false;
  if (type == kEspvrPerpendicular) {
    double r = 0;
    ok = Results()->FitEspvrPerpendicular(intercept, slope, r);
    r2 = r * r;
  } else if (type == kEspvrTangent) {
    ok = Results()->FitTangentEspvr(intercept, slope, r2);
  } else {
    ok = Results()->FitEspvrLinear(intercept, slope, r2);
  }
  return ok && std::isfinite(intercept) && std::isfinite(slope);
}

Qor::String CardyxAnalysisGraphView::EspvrEquation() {
  if (Results() == nullptr) return Qor::String();
  const std::int32_t type = LoopIntSetting(kSettingEspvrType, 0);
  if (type == kEspvrQuadratic) {
    std::vector<double> c;
    double r2 = NAN;
    if (!Results()->FitEspvrQuadratic(true, c, &r2) &&
        !Results()->FitEspvrQuadratic(true, c, nullptr))
      return Qor::String();
    const AxisMap x = XAxis(), y = YAxis();
    // P' = sy (c0 + c1 V'/sx + c2 V'²/sx²).
    const std::vector<double> shown = {y.scale * c[0], y.scale * c[1] / x.scale,
                                       y.scale * c[2] / (x.scale * x.scale)};
    return FormatQuadraticEspvr(shown, r2);
  }
  double a = 0, b = 0, r2 = 0;
  if (!LinearEspvr(type, a, b, r2)) return Qor::String();
  MapLineToAxes(b, a, XAxis(), YAxis());
  return FormatLinearRelation(true, b, a, r2);
}

Qor::String CardyxAnalysisGraphView::EdpvrEquation() {
  if (Results() == nullptr) return Qor::String();
  if (LoopIntSetting(kSettingEdpvrType, 0) == kEdpvrExponential) {
    double a = 0, k = 0, r2 = NAN;
    if (!Results()->FitEdpvrExponential(true, a, k, &r2)) return Qor::String();
    const AxisMap x = XAxis(), y = YAxis();
    return FormatExponentialEdpvr(y.scale * a, k / x.scale, r2);
  }
  double a = 0, b = 0, r2 = 0;
  if (!Results()->FitEdpvrLinear(a, b, r2) || !std::isfinite(a) || !std::isfinite(b))
    return Qor::String();
  MapLineToAxes(b, a, XAxis(), YAxis());
  return FormatLinearRelation(false, b, a, r2);
}

bool CardyxAnalysisGraphView::GetGlyphs(double, double, std::int32_t seriesId, std::int32_t* count,
                                        const MGraph1::GlyphRecord** glyphs) {
  *count = 0;
  *glyphs = nullptr;
  lines_.clear();
  if (IsOnlineAnalysis() || Results() == nullptr) return false;
  double a = 0, b = 0, r2 = 0;
  MGraph1::GlyphRecord line;
  if (seriesId == kEdpvrPlotId) {
    if (!Results()->FitEdpvrLinear(a, b, r2) || !std::isfinite(a) || !std::isfinite(b))
      return false;
    line.colour = kEdpvrColour;
    line.label = EdpvrEquation();
  } else {
    if (!LinearEspvr(LoopIntSetting(kSettingEspvrType, 0), a, b, r2)) return false;
    line.colour = kEspvrColour;
    line.label = EspvrEquation();
  }
  // The displayed x range in the plotted values' units.
  double x0 = 0, x1 = 0;
  Graph()->Engine().GetXDomain(&x0, &x1);
  x0 /= GetXScale();
  x1 /= GetXScale();
  line.kind = MGraph1::GlyphKind::kLine;
  line.x = x0;
  line.y = b * x0 + a;
  line.x2 = x1;
  line.y2 = b * x1 + a;
  lines_.push_back(line);
  *count = 1;
  *glyphs = lines_.data();
  return true;
}

bool CardyxAnalysisGraphView::GetFunctions(double, double, std::int32_t seriesId,
                                           std::int32_t* count,
                                           const MGraph1::ExponentialFunctionRecord** functions) {
  *count = 0;
  *functions = nullptr;
  exponential_.clear();
  if (seriesId != kEdpvrPlotId || IsOnlineAnalysis() || Results() == nullptr) return false;
  double a = 0, k = 0, r2 = NAN;
  if (!Results()->FitEdpvrExponential(true, a, k, &r2)) return false;
  // The curve takes and gives displayed values: P' = sy A exp(k V' / sx).
  const AxisMap x = XAxis(), y = YAxis();
  MGraph1::ExponentialFunctionRecord record;
  record.colour = kEdpvrColour;
  record.label = FormatExponentialEdpvr(y.scale * a, k / x.scale, r2);
  record.parameters.a = y.scale * a;
  record.parameters.b = k / x.scale;
  exponential_.push_back(record);
  *count = 1;
  *functions = exponential_.data();
  return true;
}

bool CardyxAnalysisGraphView::GetFunctions(double, double, std::int32_t seriesId,
                                           std::int32_t* count,
                                           const MGraph1::PolynomialFunctionRecord** functions) {
  *count = 0;
  *functions = nullptr;
  polynomial_.clear();
  if (seriesId != kEspvrPlotId || IsOnlineAnalysis() || Results() == nullptr) return false;
  std::vector<double> c;
  if (!Results()->FitEspvrQuadratic(true, c, nullptr)) return false;
  const AxisMap x = XAxis(), y = YAxis();
  MGraph1::PolynomialFunctionRecord record;
  record.colour = kEspvrColour;
  record.label = EspvrEquation();
  record.parameters.coefficients = {y.scale * c[0], y.scale * c[1] / x.scale,
                                    y.scale * c[2] / (x.scale * x.scale)};
  polynomial_.push_back(record);
  *count = 1;
  *functions = polynomial_.data();
  return true;
}

bool CardyxAnalysisGraphView::GetRegressionText(Qor::String& text) {
  std::u16string out;
  if (LoopSetting(kSettingEspvrShown)) {
    const Qor::String line = EspvrEquation();
    if (!line.IsEmpty()) out.append(line.View()).append(u"\r\n");
  }
  if (LoopSetting(kSettingEdpvrShown)) {
    const Qor::String line = EdpvrEquation();
    if (!line.IsEmpty()) out.append(line.View()).append(u"\r\n");
  }
  if (out.empty()) return false;
  out.resize(out.size() - 2);
  text = Qor::String(std::u16string_view(out));
  return true;
}

bool CardyxAnalysisGraphView::IsRegressionCopyable() {
  if (IsOnlineAnalysis()) return false;
  if (LoopSetting(kSettingEspvrShown) && !EspvrEquation().IsEmpty()) return true;
  return LoopSetting(kSettingEdpvrShown) && !EdpvrEquation().IsEmpty();
}

// ---- registration -------------------------------------------------------------------------------

namespace {
template <class View>
ViewBase* MakeView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, owl::TModule* module) {
  return new View(parent, viewClass, docView, hostDocument, module);
}
}  // namespace

void InstallLoopAndSalineViews() {
  SetViewWindowFactory(kLoopViewType, &MakeView<CardyxAnalysisGraphView>);
  SetViewWindowFactory(kSalineViewType, &MakeView<CardyxSalineCalGraphView>);
}

}  // namespace Cardyx
