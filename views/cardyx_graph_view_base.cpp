#include "views/cardyx_graph_view_base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "analysis/settings_source.h"
#include "commands/message_data.h"
#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "hostclient/module_state.h"
#include "foundation/prefixed_unit.h"
#include "foundation/ui/window_utils.h"
#include "graph/glyph_plotter.h"
#include "graph/xyc_plotter.h"
#include "hostclient/host_channels.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/owl/controls.h"
#include "platform/owl/gdi_objects.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/winuser.h"
#include "views/graph_view_printout.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

// The notification GUID's numbers the views answer (N + 5, N + 7, N + 8).
const DWORD* HostRepaintEventId() { return RunTimeIdPointer<KivNotificationGUID, 5>(); }
const DWORD* HostRepaintGraphEventId() { return RunTimeIdPointer<KivNotificationGUID, 7>(); }
const DWORD* HostDisplayEventId() { return RunTimeIdPointer<KivNotificationGUID, 8>(); }
const DWORD* CopyRegressionCommandId() {
  return RunTimeIdPointer<CardyxDocumentGUID, kCopyRegressionCommand>();
}

// The text with every "%n" (n = 1..5) replaced by args[n - 1].
Qor::String FillPlaceholders(const Qor::String& format, const std::u16string* args, int count) {
  std::u16string out;
  const std::u16string_view text = format.View();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' &&
        text[i + 1] < static_cast<char16_t>(u'1' + count)) {
      out += args[text[i + 1] - u'1'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return Qor::String(std::u16string_view(out));
}

constexpr LONG kHostScaleFlag = 0x200;

// Equal within a relative tolerance, or both tiny in magnitude.
bool NearlyEqual(double a, double b, double relative, double tiny) {
  if (std::fabs(a) < tiny && std::fabs(b) < tiny) return true;
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// A tracking marker shared by the blocks of one pass: drawn only for the block that holds the
// nearest point, after which the pass's state is cleared.
class SharedBasicAnnotation final : public MGraph1::ClickAnnotation {
 public:
  SharedBasicAnnotation(ViewPlotData* data, std::shared_ptr<NearestPointState> nearest)
      : data_(data), nearest_(std::move(nearest)) {
    SetRasterOperation(R2_NOT);
    SetHalfSize(5);
    SetValueSource(data, data->PlotId(), false);
  }
  void OnDraw(HDC target, HDC attribute, RECT plot, RECT client) override {
    if (!nearest_->found || nearest_->plotId != data_->PlotId()) {
      // Erase a marker this block drew before.
      if (MarkerDrawn()) BasicAnnotation::OnDraw(target, attribute, plot, client);
      return;
    }
    BasicAnnotation::OnDraw(target, attribute, plot, client);
    nearest_->Reset();
  }
  bool OnSeriesClick(std::int32_t, const RECT& plot, UINT, POINT, POINT up) override {
    return data_->Click(up.x - plot.left, up.y - plot.top);
  }

 private:
  ViewPlotData* data_;
  std::shared_ptr<NearestPointState> nearest_;
};

}  // namespace

// The time-out notice, bottom-right 6 pixels inside the plot while a pass was abandoned.
class AbandonedDrawingAnnotation final : public MGraph1::Annotation {
 public:
  explicit AbandonedDrawingAnnotation(CardyxGraphViewBase* view) : view_(view) {}
  void OnDraw(HDC target, HDC, RECT plot, RECT) override {
    if (!view_->abandoned_) return;
    LOGFONTW lf{};
    const int dpi = ::GetDeviceCaps(target, LOGPIXELSY);
    lf.lfHeight = -::MulDiv(10, dpi > 0 ? dpi : 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::u16string face = u"MS Shell Dlg 2";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = ::CreateFontIndirectW(&lf);
    HGDIOBJ old = ::SelectObject(target, font);
    const int oldMode = ::SetBkMode(target, TRANSPARENT);
    RECT r{plot.left + 6, plot.top + 6, plot.right - 6, plot.bottom - 6};
    const Qor::String& text = ViewTexts::TimedOut();
    ::DrawTextW(target, text.c_str(), static_cast<int>(text.Length()), &r,
                DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    ::SetBkMode(target, oldMode);
    ::SelectObject(target, old);
    ::DeleteObject(font);
    view_->abandoned_ = 0;
  }

 private:
  CardyxGraphViewBase* view_;
};

// ---- ViewPlotData -----------------------------------------------------------------------------

ViewPlotData::ViewPlotData(CardyxGraphViewBase* owner, std::int32_t plotId,
                           std::int32_t firstLoop, std::shared_ptr<NearestPointState> nearest)
    : owner_(owner), plotId_(plotId), firstLoop_(firstLoop), nearest_(std::move(nearest)) {}

void ViewPlotData::Rebind(std::int32_t plotId, std::int32_t firstLoop,
                          std::shared_ptr<NearestPointState> nearest) {
  plotId_ = plotId;
  firstLoop_ = firstLoop;
  nearest_ = std::move(nearest);
  SetChanged(true);
}

bool ViewPlotData::GetSeries(std::int32_t seriesId, std::int32_t* count,
                             std::int32_t* firstIndex, const float** x, const float** y,
                             const COLORREF** colours, COLORREF* colour, std::int32_t* flags) {
  *count = 0;
  *firstIndex = 0;
  *colours = nullptr;
  *flags = owner_->GetPlotFlags(plotId_);
  if (seriesId != plotId_) return false;
  return owner_->GetPlotRecord(plotId_, count, x, y, colour);
}

bool ViewPlotData::GetHint(std::int32_t seriesId, MGraph1::HintRecord* hint, const RECT& plot) {
  if (hint == nullptr) return false;
  if (seriesId != plotId_) {
    hint->found = false;
    hint->text = Qor::String();
    return false;
  }
  if (!XYCPlotDataBase::GetHint(seriesId, hint, plot)) return false;
  const double dx = hint->pointX - hint->mouseValueX;
  const double dy = hint->pointY - hint->mouseValueY;
  const double distance = dx * dx + dy * dy;
  if (nearest_->found && !(distance < nearest_->squaredDistance)) {
    hint->found = false;
    return false;
  }
  nearest_->found = true;
  nearest_->squaredDistance = distance;
  nearest_->plotId = plotId_;
  hint->text = owner_->MakeCursorText(hint->pointX, hint->pointY);
  owner_->SetCursorText(hint->text);
  return true;
}

bool ViewPlotData::Click(std::int32_t plotX, std::int32_t plotY) {
  MGraph1::HitRecord hit;
  if (!FindNearestHit(plotX, plotY, kHintRadius, &hit)) return false;
  owner_->OnPointClicked(firstLoop_, hit.pointIndex);
  return true;
}

// ---- tables -----------------------------------------------------------------------------------

EventTableEntry CardyxGraphViewBase::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CardyxGraphViewBase, LONG_PTR>(&FixedId<kHostMinimumSizeEvent>,
                                                   &CardyxGraphViewBase::OnMinimumSizeEvent),
    OnObserverEvent<CardyxGraphViewBase, LONG_PTR>(&HostRepaintEventId,
                                                   &CardyxGraphViewBase::OnHostRepaint),
    OnObserverEvent<CardyxGraphViewBase, LONG_PTR>(&HostRepaintGraphEventId,
                                                   &CardyxGraphViewBase::OnHostRepaintGraph),
    OnObserverEvent<CardyxGraphViewBase, LONG_PTR>(&HostDisplayEventId,
                                                   &CardyxGraphViewBase::OnHostDisplayChanged),
    OnMessage<CardyxGraphViewBase>(&FixedId<kHostCopyMessage>, 0xFFFF,
                                   &CardyxGraphViewBase::OnCopyMessage),
    OnMessage<CardyxGraphViewBase>(&FixedId<kHostPrintMessage>, 0xFFFF,
                                   &CardyxGraphViewBase::OnPrintMessage),
    OnMessage<CardyxGraphViewBase>(&FixedId<kHostPrintPreviewMessage>, 0xFFFF,
                                   &CardyxGraphViewBase::OnPrintPreviewMessage),
    OnCommand<CardyxGraphViewBase>(&CopyRegressionCommandId,
                                   &CardyxGraphViewBase::OnCopyRegression),
    OnCommandUpdate<CardyxGraphViewBase>(&CopyRegressionCommandId,
                                         &CardyxGraphViewBase::OnCopyRegressionEnable),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CardyxGraphViewBase, CardyxViewBase)
EV_WM_SIZE, EV_COMMAND(kGraphHelpButtonId, OnHelp), EV_MESSAGE(WM_CTLCOLORBTN, EvCtlColor),
    EV_MESSAGE(WM_CTLCOLORSTATIC, EvCtlColor), END_RESPONSE_TABLE;

// ---- construction -----------------------------------------------------------------------------

CardyxGraphViewBase::CardyxGraphViewBase(owl::TWindow* parent, IDocViewClass* viewClass,
                                         IDocView2* docView, IUnknown* hostDocument,
                                         const Qor::String& viewName, owl::TModule* module,
                                         int modelId)
    : CardyxViewBase(parent, viewClass, docView, hostDocument, viewName, module, modelId) {
  CreateGraphWindow();
}

CardyxGraphViewBase::~CardyxGraphViewBase() {
  DetachPrintouts();
  // The graph's plotters refer to the block series: the graph window goes first.
  if (graph_ != nullptr) {
    graph_->Engine().RemoveRedrawReceiver(this);
    graph_->Engine().RemoveMouseReceiver(this);
  }
  delete graph_;
  graph_ = nullptr;
}

void CardyxGraphViewBase::CreateGraphWindow() {
  graph_ = new MGraph1::Graph2DWindow(this, Name().c_str(), ResourceModule());
  graph_->Attr.Style |= WS_CLIPSIBLINGS;  // the Help button lies over the graph
  help_ = new QorControls::TBmpTxtButton(this, kGraphHelpButtonId, u"");
}

void CardyxGraphViewBase::SetupWindow() {
  HFONT font = ViewFont();
  if (HasStatusText() && status_ == nullptr) {
    status_ = new owl::TStatic(this, -1, u"", 0, 0, 0, 19, ResourceModule());
    status_->Attr.Style |= SS_NOPREFIX;
  }
  CardyxViewBase::SetupWindow();
  if (status_ != nullptr) {
    ::SendMessageW(status_->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    ::SetWindowTextW(status_->GetHandle(), u"");
  }
  MGraph1::Graph2DDrawer& engine = graph_->Engine();
  engine.SetXRangeLimits(-DBL_MAX, DBL_MAX);
  engine.SetYRangeLimits(-DBL_MAX, DBL_MAX);
  engine.SetXRange(0.0, 1.0);
  engine.SetYRange(0.0, 1.0);
  engine.SetXDomain(0.0, 1.0);
  engine.SetYDomain(0.0, 1.0);
  for (IGraphScale* scale : {engine.XScale(), engine.YScale()}) {
    void* range = nullptr;
    if (scale == nullptr || FAILED(scale->QueryInterface(IID_IGraphScaleRange, &range)) || !range)
      continue;
    static_cast<IGraphScaleRange*>(range)->SetState(kHostScaleFlag);
    static_cast<IGraphScaleRange*>(range)->Release();
  }
  engine.AddRedrawReceiver(this);
  engine.AddMouseReceiver(this);
  help_->SetGlyphResource(kHelpGlyphBitmap);
  help_->SetTipText(std::u16string(GetHelpTip().View()));
  Refresh(static_cast<std::uint32_t>(kChangeAnalysisPass | kChangeLoopResults));
}

void CardyxGraphViewBase::GetWindowClass(WNDCLASSW& wc) {
  CardyxViewBase::GetWindowClass(wc);
  wc.style |= CS_HREDRAW | CS_VREDRAW;
  wc.hbrBackground = HasWhiteBackground()
                         ? static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))
                         : ::GetSysColorBrush(COLOR_BTNFACE);
}

LRESULT CardyxGraphViewBase::EvCtlColor(WPARAM wparam, LPARAM) {
  ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
  return reinterpret_cast<LRESULT>(HasWhiteBackground()
                                       ? static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))
                                       : ::GetSysColorBrush(COLOR_BTNFACE));
}

void CardyxGraphViewBase::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  if (HasDocument()) UpdateDirtyItems();
  if (status_ != nullptr && status_->GetHandle() != nullptr)
    ::InvalidateRect(status_->GetHandle(), nullptr, TRUE);
  CardyxViewBase::Paint(dc, erase, rect);
}

RECT CardyxGraphViewBase::GraphRect(const RECT& client) {
  const double l = GetWindowDpi(HWindow).second / 96.0;
  const RECT insets = GetGraphInsets();
  int statusBottomShift = insets.top;
  if (status_ != nullptr && status_->GetHandle() != nullptr) {
    const int below = static_cast<int>(7 * l) + static_cast<int>(std::min(status_->Attr.H, 19) * l);
    if (below >= insets.top) statusBottomShift = below;
  }
  return RECT{client.left + insets.left, client.top + statusBottomShift,
              client.right - insets.right, client.bottom - insets.bottom};
}

RECT CardyxGraphViewBase::HelpButtonRect(int width, int height) {
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double f = dpiX / 96.0, l = dpiY / 96.0;
  const RECT client{0, 0, width, height};
  const RECT anchor = IsHelpButtonOnGraph() ? GraphRect(client) : client;
  const int bw = static_cast<int>(30 * f), bh = static_cast<int>(23 * l);
  const int left = anchor.left + static_cast<int>(2 * f);
  const int top = anchor.bottom - static_cast<int>(2 * l) - bh;
  return RECT{left, top, left + bw, top + bh};
}

void CardyxGraphViewBase::EvSize(owl::uint sizeType, const owl::TSize& size) {
  CardyxViewBase::EvSize(sizeType, size);
  if (size.cx == 0 && size.cy == 0) return;
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  const double f = dpiX / 96.0, l = dpiY / 96.0;
  const owl::TRect client = GetClientRect();
  if (status_ != nullptr && status_->GetHandle() != nullptr) {
    // The width is already in pixels: it is not scaled by the DPI again.
    const int w = std::min<int>(GetStatusTextWidth(), client.right - client.left);
    const int t = std::min(status_->Attr.H, 19);
    const int x = client.left + static_cast<int>(7 * f);
    const int y = client.top + static_cast<int>(7 * l);
    const int h = static_cast<int>(t * l);
    ::SetWindowPos(status_->GetHandle(), nullptr, x, y, std::max(w - static_cast<int>(7 * f), 0),
                   h, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
  const RECT g = GraphRect(client);
  if (graph_->GetHandle() != nullptr)
    ::MoveWindow(graph_->GetHandle(), g.left, g.top, std::max<int>(g.right - g.left, 0),
                 std::max<int>(g.bottom - g.top, 0), TRUE);
  // The Help button lies over the graph: it is kept above it.
  const RECT help = HelpButtonRect(client.right - client.left, client.bottom - client.top);
  const RECT button{client.left + help.left, client.top + help.top, client.left + help.right,
                    client.top + help.bottom};
  if (help_->GetHandle() != nullptr)
    ::SetWindowPos(help_->GetHandle(), HWND_TOP, button.left, button.top,
                   button.right - button.left, button.bottom - button.top, SWP_NOACTIVATE);
  // Where it stands over the graph's corner, the axes keep clear of it (and of a gap as wide as
  // the axis's own gaps to the right and above), so that it covers none of their numbers.
  if (IsHelpButtonOnGraph() && help_->GetHandle() != nullptr) {
    const int gx = static_cast<int>(2 * f), gy = static_cast<int>(2 * l);
    graph_->Engine().SetKeepClear(RECT{button.left - g.left, button.top - g.top - gy,
                                       button.right - g.left + gx, button.bottom - g.top});
  } else {
    graph_->Engine().SetKeepClear(RECT{0, 0, 0, 0});
  }
  ::InvalidateRect(HWindow, nullptr, TRUE);
}

void CardyxGraphViewBase::OnHelp() {
  if (IHostAppServices* app = GetHostAppServices()) {
    const Qor::String topic = GetHelpTopic();
    app->ShowHelpTopic(u"CardyxHelp", topic.c_str());
  }
}

SIZE CardyxGraphViewBase::GetChildTextExtent(int controlId) {
  return GetTextExtent(GetChildText(controlId));
}

SIZE CardyxGraphViewBase::GetTextExtent(const Qor::String& text) {
  HFONT font = CreateViewFont();
  const SIZE size = GetTextExtent(text.View(), font);
  ::DeleteObject(font);
  return size;
}

SIZE CardyxGraphViewBase::GetTextExtent(std::u16string_view text, HFONT font) {
  SIZE size{0, 0};
  HDC dc = ::GetDC(HWindow);
  if (dc == nullptr) return size;
  HGDIOBJ old = ::SelectObject(dc, font);
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(HWindow, dc);
  return size;
}

void CardyxGraphViewBase::UpdateStatusText() {
  if (status_ == nullptr || status_->GetHandle() == nullptr) return;
  ::SetWindowTextW(status_->GetHandle(), cursorText_.c_str());
  if (graph_->GetHandle() != nullptr) ::InvalidateRect(graph_->GetHandle(), nullptr, FALSE);
  ::InvalidateRect(HWindow, nullptr, FALSE);
}

bool CardyxGraphViewBase::Receive(const MessSys::Message& message) {
  if (dynamic_cast<const MGraph1::MouseTrackHintMsg*>(&message) != nullptr) {
    UpdateStatusText();
  } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerNotifyBeginRedraw*>(&message)) {
    redrawStart_ = ::GetTickCount();
  } else if (dynamic_cast<const MGraph1::MsgGraph2DDrawerNotifyEndRedraw*>(&message)) {
    // The notice of an abandoned pass is drawn by the next paint; an uncut pass clears it.
  }
  return true;
}

// ---- host events ------------------------------------------------------------------------------

void CardyxGraphViewBase::OnMinimumSizeEvent(LONG_PTR data) {
  if (data != 0) *reinterpret_cast<SIZE*>(data) = GetMinimumSize();
}
void CardyxGraphViewBase::OnHostRepaint(LONG_PTR) { ::InvalidateRect(HWindow, nullptr, TRUE); }
void CardyxGraphViewBase::OnHostRepaintGraph(LONG_PTR) {
  if (graph_->GetHandle() != nullptr) ::InvalidateRect(graph_->GetHandle(), nullptr, TRUE);
  ::InvalidateRect(HWindow, nullptr, TRUE);
}
void CardyxGraphViewBase::OnHostDisplayChanged(LONG_PTR) {
  ApplyDisplayInfo(graph_->Engine());
  graph_->Engine().Invalidate();
}
LONG CardyxGraphViewBase::OnCopyMessage() {
  CopyGraph();
  return 0;
}
LONG CardyxGraphViewBase::OnPrintMessage() {
  PrintGraph(false);
  return 0;
}
LONG CardyxGraphViewBase::OnPrintPreviewMessage() {
  PrintGraph(true);
  return 0;
}

// ---- updates ----------------------------------------------------------------------------------

void CardyxGraphViewBase::Refresh(std::uint32_t) {
  dirty_.SetRange(0, kUpdateItemCount - 1);
  if (graph_->GetHandle() != nullptr) ::InvalidateRect(graph_->GetHandle(), nullptr, FALSE);
  if (HasDocument()) UpdateDirtyItems();
  if (HWindow != nullptr) ::InvalidateRect(HWindow, nullptr, TRUE);
}

void CardyxGraphViewBase::UpdateDirtyItems() {
  if (dirty_.FindFirstSet() == 0xFFFFFFFFu) return;
  OnItemsUpdating(dirty_);
  MGraph1::Graph2DDrawer& engine = graph_->Engine();
  for (int round = 0; round < kUpdateItemCount + 2; ++round) {
    const std::uint32_t n = dirty_.FindFirstSet();
    if (n == 0xFFFFFFFFu) break;
    dirty_.Set(n, false);
    switch (n) {
      case kUpdateDataChanged:
        OnDataChanged(engine);
        break;
      case kUpdatePlotters:
        BuildPlotters(engine);
        break;
      case kUpdateAxes:
        SetupAxes(engine);
        break;
      default:
        UpdateItem(static_cast<int>(n));
        break;
    }
  }
  AutoScaleAxes();
  if (graph_->GetHandle() != nullptr) ::InvalidateRect(graph_->GetHandle(), nullptr, FALSE);
}

void CardyxGraphViewBase::OnDataChanged(MGraph1::Graph2DDrawer&) { MarkDirty(kUpdatePlotters); }

PlotSeries* CardyxGraphViewBase::Series() {
  if (Results() == nullptr) return nullptr;
  CardyxData& results = *Results();
  if (results.Settings() == nullptr) return nullptr;
  if (!series_) {
    seriesSettings_ = std::make_unique<PlotSeriesSettings>();
    series_ = std::make_unique<PlotSeries>(results, *results.Settings(), *seriesSettings_,
                                           results.Host());
  }
  return series_.get();
}

CardyxData* CardyxGraphViewBase::Results() {
  if (results_ != nullptr) return results_;
  return HasDocument() ? &Document()->Results() : nullptr;
}

void CardyxGraphViewBase::SetResultsModel(CardyxData* results) {
  results_ = results;
  series_.reset();
}

bool CardyxGraphViewBase::IsOnlineAnalysis() {
  return Results() != nullptr && Results()->IsOnlineAnalysis();
}

bool CardyxGraphViewBase::GetPlotIdRange(std::int32_t& first, std::int32_t& end,
                                         std::int32_t& blockSize, std::int32_t& remainder) {
  if (!ShowsLoopData()) return false;
  const std::int32_t n = Results() != nullptr ? Results()->First().LoopCount() : 0;
  first = GetFirstPlotId();
  end = first + (n + kLoopBlockSize - 1) / kLoopBlockSize;
  blockSize = kLoopBlockSize;
  remainder = n % kLoopBlockSize;
  return true;
}

bool CardyxGraphViewBase::GetPlotLoopRange(std::int32_t plotId, std::int32_t& firstLoop,
                                           std::int32_t& count) {
  std::int32_t first = 0, end = 0, block = 0, remainder = 0;
  if (!GetPlotIdRange(first, end, block, remainder) || plotId < first) return false;
  firstLoop = (plotId - first) * block;
  // Every block asks for a whole block; the results model gives the loops that exist.
  count = plotId == end ? remainder : block;
  return true;
}

void CardyxGraphViewBase::ApplyDisplayInfo(MGraph1::Graph2DDrawer& engine) {
  if (!HasDocument()) return;
  ChannelDisplayAttributes attributes = LoadChannelDisplayAttributes(*Document());
  if (attributes.viewComponent == nullptr) return;  // the host keeps no display attributes
  MGraph1::GraphDisplayInfo info = engine.GetDisplayInfo();
  info.visible = attributes.flagB;
  info.colour = attributes.colour;
  engine.SetDisplayInfo(info);
}

namespace {
// The plotter allocations made so far, and the ones the test seam makes fail.
int g_plotterAllocations = 0;
int g_failFirst = 0;
int g_failCount = 0;
}  // namespace

void CheckPlotterAllocation() {
  const int n = g_plotterAllocations++;
  if (n >= g_failFirst && n < g_failFirst + g_failCount) throw std::bad_alloc();
}

void SetPlotterAllocationFailures(int first, int count) {
  g_plotterAllocations = 0;
  g_failFirst = first;
  g_failCount = count;
}

void CardyxGraphViewBase::OnPlotterAllocationFailed() {
  ::MessageBoxW(HWindow, u"Out of memory :(", GetViewName().c_str(), MB_ICONEXCLAMATION);
}

void CardyxGraphViewBase::BuildPlotters(MGraph1::Graph2DDrawer& engine) {
  while (engine.PlotterCount() > 0) engine.RemovePlotter(engine.GetPlotter(0));
  ApplyDisplayInfo(engine);
  if (!IsDataShown()) return;
  std::int32_t first = 0, end = 0, block = 0, remainder = 0;
  if (!GetPlotIdRange(first, end, block, remainder)) {
    first = GetFirstPlotId();
    end = first + 1;
    block = INT_MAX;
  }
  if (IsOnlineAnalysis()) {
    const std::int32_t blocksForWindow = (kOnlineLoopWindow + block - 1) / block + 1;
    first = std::max(first, end - blocksForWindow);
  }
  engine.RemoveRedrawReceiver(this);
  engine.ClearAnnotations();
  auto nearest = std::make_shared<NearestPointState>();
  const std::int32_t base = GetFirstPlotId();
  for (std::int32_t id = first; id < end; ++id) {
    if (blocks_.size() <= static_cast<std::size_t>(id)) blocks_.resize(static_cast<std::size_t>(id) + 1);
    const std::int32_t firstLoop =
        block == INT_MAX ? 0 : static_cast<std::int32_t>((id - base) * block);
    std::unique_ptr<ViewPlotData>& series = blocks_[static_cast<std::size_t>(id)];
    if (series)
      series->Rebind(id, firstLoop, nearest);
    else
      series = std::make_unique<ViewPlotData>(this, id, firstLoop, nearest);
    // A block whose plotter cannot be allocated is left out; the next block goes on.
    auto* plotter = MakePlotter<MGraph1::XYCPlotter>(engine);
    if (plotter == nullptr) continue;
    plotter->SetPlotData(series.get(), id, false);
    plotter->SetMarkerSize(2.0, 2.0);
    plotter->SetLineWidth(2.0f);
    engine.AddPlotter(plotter, true);
    engine.AddAnnotation(new SharedBasicAnnotation(series.get(), nearest), true);
  }
  if (GetFitPlotId() != -1) {
    if (auto* line = MakePlotter<MGraph1::GlyphPlotter>(engine)) {
      line->SetPlotData(static_cast<MGraph1::GlyphPlotData*>(this), GetFitPlotId(), false);
      line->SetLineWidth(1.0f);
      engine.AddPlotter(line, true);
    }
  }
  engine.AddAnnotation(new AbandonedDrawingAnnotation(this), true);
  engine.AddRedrawReceiver(this);
}

bool CardyxGraphViewBase::ChannelUnit(std::int32_t channel, PrefixedUnit& unit, double* scale) {
  unit = PrefixedUnit();
  if (scale != nullptr) *scale = 1.0;
  if (!HasDocument() || Results() == nullptr || channel == kNoChannel || channel < 0) return false;
  VChanData& loops = Results()->First();
  if (loops.EventCount() == 0) return false;
  LONG block = 0x7FFFFFFF;
  CardyxEvent loop{};
  std::int32_t record = 0;
  if (loops.GetLoopByEventIndex(0, loop, &record)) block = record;
  bool converted = false;
  if (!GetChannelUnits(Document()->RecordComponent(), channel, block, unit, &converted))
    return false;
  if (scale != nullptr && converted) *scale = UnitPrefixScale(unit);
  return true;
}

Qor::String CardyxGraphViewBase::GetXUnitText() {
  PrefixedUnit unit;
  return ChannelUnit(GetXChannel(), unit) ? unit.ToString() : Qor::String();
}
double CardyxGraphViewBase::GetXScale() {
  PrefixedUnit unit;
  double scale = 1.0;
  ChannelUnit(GetXChannel(), unit, &scale);
  return scale;
}
Qor::String CardyxGraphViewBase::GetYUnitText() {
  PrefixedUnit unit;
  return ChannelUnit(GetYChannel(), unit) ? unit.ToString() : Qor::String();
}
double CardyxGraphViewBase::GetYScale() {
  PrefixedUnit unit;
  double scale = 1.0;
  ChannelUnit(GetYChannel(), unit, &scale);
  return scale;
}

void CardyxGraphViewBase::SetupAxes(MGraph1::Graph2DDrawer& engine) {
  if (ShowsLoopData() && (Results() == nullptr || Results()->First().LoopCount() == 0))
    return;
  engine.SetYLabel(GetYAxisTitle());
  engine.SetXLabel(GetXAxisTitle());
  engine.SetXUnitFactor(GetXScale());
  engine.SetXUnits(GetXUnitText());
  engine.SetYUnitFactor(GetYScale());
  engine.SetYUnits(GetYUnitText());
}

void CardyxGraphViewBase::AutoScaleAxes() {
  float yMin = 0, yMax = 0, xMin = 0, xMax = 0;
  if (!IsDataShown() || !GetDataExtents(yMin, yMax, xMin, xMax)) return;
  MGraph1::Graph2DDrawer& engine = graph_->Engine();
  const double xFactor = engine.XUnitTransform().scale;
  const double yFactor = engine.YUnitTransform().scale;
  struct Axis {
    float minimum, maximum;
    bool x;
  } axes[] = {{static_cast<float>(xMin * xFactor), static_cast<float>(xMax * xFactor), true},
              {static_cast<float>(yMin * yFactor), static_cast<float>(yMax * yFactor), false}};
  for (const Axis& a : axes) {
    // Extents that were never widened (no value) or are not numbers leave the axis alone.
    if (!(a.minimum <= a.maximum) || !std::isfinite(a.minimum) || !std::isfinite(a.maximum) ||
        a.minimum == -FLT_MAX || a.maximum == FLT_MAX)
      continue;
    // A single value (one loop, or loops that agree) gets a tenth of its size either side, and
    // a single zero one unit, so that the point stands inside a range around it.
    double span = static_cast<double>(a.maximum) - a.minimum;
    if (span <= 0) span = std::fabs(a.maximum * 0.1);
    if (!(span > 0)) span = 1.0;
    const double centre = (static_cast<double>(a.minimum) + a.maximum) * 0.5;
    const double low = centre - span, high = centre + span;
    // The axis's home range is the data's range; the displayed interval (the domain) follows it
    // while it shows the whole home range, so a zoom survives new data.
    double homeLow = 0, homeHigh = 0, shownLow = 0, shownHigh = 0;
    if (a.x) {
      engine.GetXRange(&homeLow, &homeHigh);
      engine.GetXDomain(&shownLow, &shownHigh);
    } else {
      engine.GetYRange(&homeLow, &homeHigh);
      engine.GetYDomain(&shownLow, &shownHigh);
    }
    const bool follows = NearlyEqual(shownLow, homeLow, 1e-6, 1e-12) &&
                         NearlyEqual(shownHigh, homeHigh, 1e-6, 1e-12);
    if (NearlyEqual(low, homeLow, 1e-13, 1e-32) && NearlyEqual(high, homeHigh, 1e-13, 1e-32))
      continue;
    if (a.x) {
      engine.SetXRange(low, high);
      if (follows) engine.SetXDomain(low, high);
    } else {
      engine.SetYRange(low, high);
      if (follows) engine.SetYDomain(low, high);
    }
  }
}

// ---- data for the graph -----------------------------------------------------------------------

ViewPlotData* CardyxGraphViewBase::BlockSeries(std::int32_t plotId) const {
  if (plotId < 0 || static_cast<std::size_t>(plotId) >= blocks_.size()) return nullptr;
  return blocks_[static_cast<std::size_t>(plotId)].get();
}

bool CardyxGraphViewBase::ContinueDrawing() {
  if (HasDrawingTimeLimit() && ::GetTickCount() - redrawStart_ > kDrawingTimeLimitMs) {
    abandoned_ = 1;
    return false;
  }
  return true;
}

bool CardyxGraphViewBase::GetPlotRecord(std::int32_t plotId, std::int32_t* count,
                                        const float** x, const float** y, COLORREF* colour) {
  *count = 0;
  if (!ContinueDrawing()) return false;
  PlotSeries* series = Series();
  std::int32_t firstLoop = 0, number = INT_MAX;
  if (series == nullptr) return false;
  if (ShowsLoopData() && !GetPlotLoopRange(plotId, firstLoop, number)) return false;
  std::uint32_t c = 0;
  series->FillScatterSeries(GetFirstPlotId(), firstLoop, number, *count, x, y, nullptr, &c);
  *colour = static_cast<COLORREF>(c);
  return *count > 0;
}

void CardyxGraphViewBase::OnPointClicked(std::int32_t firstLoop, std::int32_t point) {
  OnLoopClicked(firstLoop + point);
  if (!ShowsLoopData() || !HasDocument() || Results() == nullptr) return;
  PlotSeries* series = Series();
  if (series == nullptr) return;
  // The loop behind the point: walk the block's loops and count the ones the series plots.
  VChanData& loops = Results()->First();
  const std::int32_t n = loops.LoopCount();
  std::int32_t seen = 0, selected = -1;
  for (std::int32_t i = std::max(0, firstLoop); i < n && selected < 0; ++i) {
    std::int32_t count = 0;
    const float* x = nullptr;
    const float* y = nullptr;
    series->FillScatterSeries(GetFirstPlotId(), i, 1, count, &x, &y, nullptr, nullptr);
    if (count <= 0) continue;
    if (seen == point) selected = i;
    ++seen;
  }
  if (selected < 0) return;
  Commands::MsgData1 message(kSelectLoopMessage, static_cast<std::int32_t>(selected));
  Document()->SendNewMessage(message.Record(), 0);
}

Qor::String CardyxGraphViewBase::MakeCursorText(double x, double y) {
  const MGraph1::Graph2DDrawer& engine = graph_->Engine();
  char16_t separator[8] = {u','};
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, 8) <= 0) {
    separator[0] = u',';
    separator[1] = 0;
  }
  const std::u16string args[5] = {
      ViewTexts::Number(y * engine.YUnitTransform().scale),
      std::u16string(engine.GetYUnits().View()), std::u16string(separator),
      ViewTexts::Number(x * engine.XUnitTransform().scale),
      std::u16string(engine.GetXUnits().View())};
  return FillPlaceholders(GetCursorTextFormat(), args, 5);
}

bool CardyxGraphViewBase::GetGlyphs(double, double, std::int32_t seriesId, std::int32_t* count,
                                    const MGraph1::GlyphRecord** glyphs) {
  *count = 0;
  *glyphs = nullptr;
  fitLine_.clear();
  if (seriesId != GetFitPlotId()) return false;
  double intercept = 0, slope = 0, r2 = 0;
  if (!ComputeRegression(intercept, slope, r2)) return false;
  double x0 = 0, x1 = 0;
  graph_->Engine().GetXDomain(&x0, &x1);
  const double scale = GetXScale();
  x0 /= scale;
  x1 /= scale;
  MGraph1::GlyphRecord line;
  line.kind = MGraph1::GlyphKind::kLine;
  line.x = x0;
  line.y = slope * x0 + intercept;
  line.x2 = x1;
  line.y2 = slope * x1 + intercept;
  line.colour = RGB(128, 128, 128);
  if (ShowsRegressionText()) line.label = FormatRegressionText(intercept, slope, r2);
  fitLine_.push_back(line);
  *count = 1;
  *glyphs = fitLine_.data();
  return true;
}

Qor::String CardyxGraphViewBase::GetCopyCommandText() { return ViewTexts::CopyText(GetViewName()); }
Qor::String CardyxGraphViewBase::GetPrintCommandText() {
  return ViewTexts::PrintText(GetViewName());
}

}  // namespace Cardyx

namespace Cardyx {

double UnitPrefixScale(const PrefixedUnit& unit) {
  const std::int32_t e = SiPrefixExponent(unit.Prefix());
  double power = 1.0;
  for (std::int32_t i = 0; i < std::abs(e); ++i) power *= 10.0;  // exact up to 10^22
  return e >= 0 ? 1.0 / power : power;
}

}  // namespace Cardyx
