// workflow_view.cpp — the workflow pane.
#include "workflow/workflow_view.h"

#include <algorithm>

#include "controls/gdiplus_bitmap.h"
#include "controls/gdiplus_starter.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "foundation/branded_string.h"
#include "foundation/locale_info.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/host_services.h"
#include "hostclient/module_state.h"
#include "hostclient/startup_lists.h"
#include "hostclient/ui/doc_view_class.h"
#include "hostclient/view_interfaces.h"
#include "platform/owl/dc.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/kernel/module.h"

namespace Cardyx {

namespace {

constexpr int kPanelMargin = 10;      // panels: left, right, top and gap
constexpr int kCloseMarkRight = 10;   // close mark: right edge from the client's
constexpr int kHelpRight = 9;         // help button: right edge from the client's
constexpr int kTitleLeft = 10;        // title: from the left edge
constexpr double kPanelHeaderHeight = 22.0;
constexpr double kHelpWidth = 30.0, kHelpHeight = 23.0;
constexpr DWORD kCloseMarkAnimationMs = 80;
constexpr const char16_t* kHelpFile = u"CardyxHelp";

Qor::String ModuleText(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

const DWORD* ChangedEventId() { return ModelChangedEventIdPointer(); }

}  // namespace

// The text is loaded once, at the first call, and the same string serves as the view's title and
// as the text that Paint measures and draws.
const Qor::String& GetWorkflowViewTitle() {
  static const Qor::String title = ModuleText(kWorkflowTitleId);
  return title;
}

// Platform 2 is the NT family, and buffered painting arrived with major version 6, so 5.1 gives
// false and 6.0 gives true. The answer is worked out once and kept.
bool HasBufferedAnimation() {
  static const bool available = [] {
    const Qor::OsInfoRecord& os = Qor::OsInfo();
    return os.platformId == 2 && os.majorVersion > 5;
  }();
  return available;
}

void InstallWorkflowView() { SetViewWindowFactory(kWorkflowViewType, &WorkflowView::Make); }

// ---- WorkflowModelWatch -----------------------------------------------------------------------

EventTableEntry WorkflowModelWatch::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<WorkflowModelWatch, const ModelChangedPayload*>(
        &ChangedEventId, &WorkflowModelWatch::HandleModelChanged),
    EventTableEnd()};

WorkflowModelWatch::~WorkflowModelWatch() { DropAll(); }

// IUnknown is answered through one fixed base, because COM compares IUnknown pointers to decide
// whether two interfaces belong to the same object. Other ids go to QueryHandlerInterface.
HRESULT WorkflowModelWatch::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) {
    *out = static_cast<IKivCommandHandler*>(this);
    AddRef();
    return S_OK;
  }
  return QueryHandlerInterface(iid, out);
}

// Refuses null and a model already in the list, and returns false for both. Steps may name the
// same model, and one registration per model means that one Detach undoes it. The stored
// shared_ptr keeps the model alive while it is observed.
bool WorkflowModelWatch::Observe(const std::shared_ptr<ModelBaseNoTpl>& model) {
  if (!model) return false;
  for (const auto& m : models_)
    if (m.get() == model.get()) return false;
  models_.push_back(model);
  Register(static_cast<ISubject*>(model.get()));
  return true;
}

// Observe stores no null pointer, so passing nullptr matches nothing and every model is dropped.
void WorkflowModelWatch::DropAll() { DropAllBut(nullptr); }

void WorkflowModelWatch::DropAllBut(const ModelBaseNoTpl* kept) {
  std::vector<std::shared_ptr<ModelBaseNoTpl>> left;
  for (auto& m : models_) {
    if (m.get() == kept) {
      left.push_back(std::move(m));
      continue;
    }
    // Detach runs while models_ still holds its reference; the dropped references go when the list
    // is replaced after the loop. Releasing first could leave Detach with a destroyed model.
    static_cast<ISubject*>(m.get())->Detach(static_cast<IObserver*>(this));
  }
  models_ = std::move(left);
}

// Any observed model leads to the same refresh, since UpdatePanelStates ignores which model it was
// given and looks at all the panels.
void WorkflowModelWatch::HandleModelChanged(const ModelChangedPayload* payload) {
  if (payload != nullptr) pane_.UpdatePanelStates(payload->model, payload->changed);
}

// ---- AccordionLayout --------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(WorkflowView::AccordionLayout, owl::TLayoutWindow)
EV_WM_SIZE, EV_WM_VSCROLL, END_RESPONSE_TABLE;

WorkflowView::AccordionLayout::AccordionLayout(WorkflowView* pane)
    : owl::TLayoutWindow(pane), pane_(pane) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN;
}

// Derives the scroll range from the panels' present heights, so it has to run after a height
// changes and before LayoutPanels, which reads the position this may correct.
void WorkflowView::AccordionLayout::UpdateScrollRange() {
  if (!HWindow) return;
  const owl::TRect client = GetClientRect();
  // PlaceFooter gives the layout a height of 0 when the pane is too low for its two bands; the
  // range then stays as it was.
  if (client.Height() <= 0) return;
  // One margin above the first panel and one below each: three collapsed panels of 22 pixels give
  // 10 + 3 * 32 = 106.
  int range = kPanelMargin;
  for (const auto& panel : pane_->panels_) {
    RECT r{0, 0, 0, 0};
    if (panel->m_hWnd) ::GetClientRect(panel->m_hWnd, &r);
    range += Height(r) + kPanelMargin;
  }
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = range;
  info.nPage = static_cast<UINT>(client.Height());
  ::SetScrollInfo(HWindow, SB_VERT, &info, TRUE);
  // A range that shrank below the position pulls the content back with it.
  const int limit = std::max(0, range - client.Height());
  // With a range of 506 and a client height of 200 the limit is 306. A position of 350 falls back
  // to 306, and the content moves down by the difference of 44.
  if (position_ > limit) {
    const int old = position_;
    position_ = limit;
    ::SetScrollPos(HWindow, SB_VERT, position_, TRUE);
    ::ScrollWindowEx(HWindow, 0, old - position_, nullptr, nullptr, nullptr, nullptr,
                     SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  }
  ::RedrawWindow(HWindow, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void WorkflowView::AccordionLayout::EvSize(owl::uint sizeType, const owl::TSize& size) {
  // Calls TWindow's handler and not the direct base's. The range and the metrics must be brought
  // up to date first, and the explicit Layout at the end then places the panels.
  owl::TWindow::EvSize(sizeType, size);
  UpdateScrollRange();
  pane_->LayoutPanels();
  Layout();
}

void WorkflowView::AccordionLayout::EvVScroll(owl::uint code, owl::uint thumbPos, HWND) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(HWindow, SB_VERT, &info);
  const int page = static_cast<int>(info.nPage);
  // An arrow steps by one collapsed panel and its gap, the page part by the page.
  const int line = static_cast<int>(kPanelHeaderHeight * pane_->ScaleY()) + kPanelMargin;
  int target = position_;
  switch (code) {
    case SB_TOP:
      target = 0;
      break;
    case SB_BOTTOM:
      // Beyond the last valid position on purpose; the clamp after the switch brings it back.
      target = info.nMax;
      break;
    case SB_LINEUP:
      target = position_ - line;
      break;
    case SB_LINEDOWN:
      target = position_ + line;
      break;
    case SB_PAGEUP:
      target = position_ - page;
      break;
    case SB_PAGEDOWN:
      target = position_ + page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      target = static_cast<int>(thumbPos);
      break;
    default:
      return;
  }
  // With nMax 506 and a page of 200 the position stays within 0 to 306. The inner max keeps the
  // upper bound from going below 0 when everything fits, which std::clamp does not permit.
  target = std::clamp(target, 0, std::max(0, info.nMax - page));
  if (target == position_) return;
  const int old = position_;
  position_ = target;
  ::SetScrollPos(HWindow, SB_VERT, position_, TRUE);
  // The strip the move uncovers is erased as well as invalidated: the layout's margins between
  // the panels are its background, which only erasing paints.
  ::ScrollWindowEx(HWindow, 0, old - position_, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  // ScrollWindowEx has already moved the panel windows. This only records metrics that match the
  // new position, so that the next Layout does not put the panels back.
  pane_->LayoutPanels();
}

// The panels are children of this window, so their notifications arrive here, while the panel list
// and the document are reached through the pane.
LRESULT WorkflowView::AccordionLayout::EvNotify(owl::uint, NMHDR& info) {
  return pane_->OnPanelNotify(info);
}

// ---- WorkflowView -----------------------------------------------------------------------------

EventTableEntry WorkflowView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<WorkflowView, const ModelChangedPayload*>(&ChangedEventId,
                                                              &WorkflowView::OnViewModelChanged),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(WorkflowView, CardyxViewBase)
EV_WM_SIZE, EV_WM_MOUSEMOVE, EV_WM_MOUSELEAVE, EV_WM_LBUTTONDOWN, EV_WM_LBUTTONUP,
    EV_WM_DESTROY, EV_MESSAGE(WM_NCDESTROY, OnNcDestroy),
    EV_MESSAGE(WM_CTLCOLORBTN, OnCtlColorBtn), EV_BN_CLICKED(kAutoTileBoxId, OnAutoTileClicked),
    EV_BN_CLICKED(kWorkflowHelpButtonId, OnHelp), END_RESPONSE_TABLE;

WorkflowView::WorkflowView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                           IUnknown* hostDocument, owl::TModule* module)
    : CardyxViewBase(parent, viewClass, docView, hostDocument, GetWorkflowViewTitle(), module,
                     kModelWorkflowView),
      watch_(new WorkflowModelWatch(*this), [](WorkflowModelWatch* w) {
        // The watch detaches from its models before it is deleted, so that no model keeps a
        // pointer to a dead observer.
        w->DropAll();
        delete w;
      }) {
  // The three children get this window as their OWL parent, which deletes them; that is why the
  // destructor does not.
  autoTileBox_ = CreateCheckBoxWithResourceText(this, kAutoTileBoxId, kAutoTileTextId, module);
  help_ = new QorControls::TBmpTxtButton(this, kWorkflowHelpButtonId, u"");
  layout_ = new AccordionLayout(this);
}

WorkflowView::~WorkflowView() {
  // Set first, so that a model change arriving during the teardown makes UpdatePanelStates return
  // early. After EvDestroy the lists are already empty and the calls below find nothing to do.
  closing_ = true;
  watch_->DropAll();
  panels_.clear();
  wrappers_.clear();
  if (font_) ::DeleteObject(font_);
  if (boldFont_) ::DeleteObject(boldFont_);
}

ViewBase* WorkflowView::Make(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                             IUnknown* hostDocument, owl::TModule* module) {
  return new WorkflowView(parent, viewClass, docView, hostDocument, module);
}

void WorkflowView::GetWindowClass(WNDCLASSW& wc) {
  CardyxViewBase::GetWindowClass(wc);
  // Clears the class styles the base chose, including any that redraw on resize. EvSize
  // invalidates the whole pane itself.
  wc.style = 0;
}

// 1.0 at 96 DPI and 1.5 at 144. The DPI is asked for on each call, so nothing has to be refreshed
// here when it changes.
double WorkflowView::ScaleX() const {
  return static_cast<double>(GetWindowDpi(HWindow).first) / 96.0;
}
double WorkflowView::ScaleY() const {
  return static_cast<double>(GetWindowDpi(HWindow).second) / 96.0;
}

// The order matters: fonts give the band height, the band height places the children, and the
// panels need a layout window that already has its size. The state update comes after the panels
// exist.
void WorkflowView::SetupWindow() {
  CardyxDocument* document = Document();
  // The set-up model first; the view base's set-up observes the pane's own model.
  if (document != nullptr) watch_->Observe(document->GetModel(kModelSetup));
  CardyxViewBase::SetupWindow();
  if (HasBufferedAnimation()) {
    QorLinkingUtils::BufferedPaintInit();
    // Remembers that initialisation took place, so that OnNcDestroy balances it exactly once and
    // Paint knows it may use animation buffers.
    bufferedPaint_ = true;
  }

  // Fonts: the message font of the non-client metrics and its bold copy.
  NONCLIENTMETRICSW metrics{};
  // From version 6 on, the structure ends with an extra padded-border field of 4 bytes. Older
  // systems reject the larger size, so they are given 500. If the call fails both fonts stay
  // unset, and measuring and painting fall back to the default GUI font.
  metrics.cbSize = Qor::OsInfo().majorVersion > 5 ? 504 : 500;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
    font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
    LOGFONTW bold = metrics.lfMessageFont;
    bold.lfWeight = 700;
    boldFont_ = ::CreateFontIndirectW(&bold);
  }
  HDC screen = ::GetDC(HWindow);
  HGDIOBJ old = ::SelectObject(screen, boldFont_ ? boldFont_ : ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(screen, &tm);
  ::SelectObject(screen, old);
  ::ReleaseDC(HWindow, screen);
  // Two and a half times the ascent, cut to whole pixels: an ascent of 13 gives 32. Header,
  // footer, close mark and layout window all take their place from this value.
  bandHeight_ = static_cast<int>(2.5 * tm.tmAscent);

  if (autoTileBox_ != nullptr && autoTileBox_->GetHandle()) {
    autoTileBox_->SetWindowFont(font_, false);
    const bool* autoTile =
        BoundModel() ? BoundModel()->GetBoolSetting(kSettingAutoTile) : nullptr;
    // A missing model or setting shows as not ticked.
    autoTileBox_->SetCheck(autoTile != nullptr && *autoTile ? BST_CHECKED : BST_UNCHECKED);
  }
  help_->SetGlyphResource(kHelpGlyphId);
  help_->SetTipText(std::u16string(ModuleText(kHelpTipId).View()));

  // The close mark's images; its size is read once from the image.
  GdiplusStarter::Ensure();
  // GDI+ has to be started before an image can be loaded. An image that fails to load stays null,
  // and DrawCloseMark then draws nothing.
  closeMark_.reset(LoadPngResourceBitmap(kCloseMarkImage));
  closeMarkHot_.reset(LoadPngResourceBitmap(kCloseMarkHotImage));
  if (closeMark_)
    closeMarkSize_ = SIZE{static_cast<LONG>(closeMark_->GetWidth()),
                          static_cast<LONG>(closeMark_->GetHeight())};

  // The parent frame grows by 20 pixels (scaled) in width.
  if (Parent != nullptr && Parent->GetHandle() != nullptr) {
    const RECT frame = Parent->GetWindowRect();
    // Attr.W is used as an unscaled width: 200 at 144 DPI becomes 220 * 1.5 = 330 pixels.
    const int width = static_cast<int>((Parent->Attr.W + 20) * ScaleX());
    ::SetWindowPos(Parent->GetHandle(), nullptr, 0, 0, width, Height(frame),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  POINT cursor{0, 0};
  ::GetCursorPos(&cursor);
  ::ScreenToClient(HWindow, &cursor);
  // Both flags start equal, so the first paint shows the mark in its true state without a fade,
  // even when the cursor already rests on it.
  hot_ = drawnHot_ = OverCloseMark(owl::TPoint(cursor.x, cursor.y));

  const owl::TRect client = GetClientRect();
  // Has to come before CreatePanels, because UpdateScrollRange does nothing while the layout
  // window has no height.
  PlaceFooter(client.Width(), client.Height());
  CreatePanels();
  SettingIdSet all;
  // Passing all bound ids makes the first update treat each of the pane's settings as changed.
  if (BoundModel()) all = BoundModel()->GetBoundSettingIds();
  UpdatePanelStates(BoundModel().get(), all);
  if (Parent != nullptr && Parent->GetHandle() != nullptr) SubclassWindow(Parent->GetHandle());
}

// For a 300 by 600 client at 96 DPI with a band of 32, the help button goes to x 261 (300 - 9 -
// 30) and y 572, the check box spans x 10 to 260, and the layout takes the 536 rows between the
// bands. Children without a window yet are skipped.
void WorkflowView::PlaceFooter(int width, int height) {
  const int band = bandHeight_;
  const int helpWidth = static_cast<int>(kHelpWidth * ScaleX());
  const int helpHeight = static_cast<int>(kHelpHeight * ScaleY());
  const int footerTop = height - band;
  const int helpLeft = width - kHelpRight - helpWidth;
  if (help_->GetHandle())
    help_->MoveWindow(helpLeft, footerTop + (band - helpHeight) / 2, helpWidth, helpHeight, true);
  if (autoTileBox_ != nullptr && autoTileBox_->GetHandle()) {
    const int left = kPanelMargin;
    const int right = std::max(left, helpLeft - 1);
    // Starts one row below the footer's top, which leaves the separator line drawn by Paint
    // uncovered.
    autoTileBox_->MoveWindow(left, footerTop + 1, right - left, std::max(0, band - 2), true);
  }
  if (layout_->GetHandle())
    layout_->MoveWindow(0, band, width, std::max(0, height - 2 * band), true);
}

void WorkflowView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  CardyxViewBase::EvSize(sizeType, size);
  PlaceFooter(size.cx, size.cy);
  ::RedrawWindow(HWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void WorkflowView::ResizePanelList(size_t count) {
  while (panels_.size() > count) {
    // The window is destroyed before the object that handles its messages. Panels added below have
    // no window until CreatePanels calls Create.
    if (panels_.back()->m_hWnd) panels_.back()->DestroyWindow();
    panels_.pop_back();
  }
  while (panels_.size() < count) panels_.push_back(std::make_unique<QorControls::Accordion>());
}

// Builds the panels of the current workflow kind, one for each step. A first panel that already
// exists is kept, and work begins at index 1, which matches what DestroyPanels leaves behind.
void WorkflowView::CreatePanels() {
  CardyxDocument* document = Document();
  if (document == nullptr || layout_->GetHandle() == nullptr) return;
  const std::int32_t kind = GetWorkflowKind(*document);
  const std::int32_t count = GetWorkflowStepCount(kind);
  const std::int32_t* current =
      BoundModel() ? BoundModel()->GetIntSetting(kSettingWorkflowStep) : nullptr;
  const size_t start = panels_.empty() ? 0 : 1;
  ResizePanelList(static_cast<size_t>(count));
  // Cut to the panels that are kept. The loop adds one wrapper for each new panel, and the two
  // lists must agree index by index because LayoutPanels and DestroyPanels rely on it.
  wrappers_.resize(std::min(wrappers_.size(), start));
  const int collapsed = static_cast<int>(kPanelHeaderHeight * ScaleY());
  QorControls::Accordion* remembered = nullptr;
  for (size_t i = start; i < static_cast<size_t>(count); ++i) {
    const WorkflowStepInfo* row = GetWorkflowStep(kind, static_cast<std::int32_t>(i));
    const Qor::String title = row != nullptr ? ModuleText(static_cast<UINT>(row->titleId))
                                             : Qor::String();
    RECT rect{0, 0, 0, collapsed};
    QorControls::Accordion& panel = *panels_[i];
    panel.Create(layout_->GetHandle(), rect, title.c_str(),
                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                 static_cast<UINT_PTR>(kFirstPanelId + static_cast<int>(i)));
    // Lets a change in the step's model refresh the panel marks. A model that is already observed
    // is refused by Observe, so steps can share one.
    if (row != nullptr) watch_->Observe(document->GetModel(row->modelId));
    wrappers_.push_back(std::make_unique<owl::TWindow>(panel.m_hWnd));
    if (row != nullptr && current != nullptr && row->stepId == *current) remembered = &panel;
  }
  layout_->UpdateScrollRange();
  LayoutPanels();
  layout_->Layout();
  // Opened last, once every panel has its metrics, because the tick notifications of a panel lay
  // all of them out again.
  if (remembered != nullptr) remembered->SetExpanded(true);
}

void WorkflowView::DestroyPanels() {
  // The panels that go take their models' observation with them; the set-up model stays.
  if (CardyxDocument* document = Document())
    watch_->DropAllBut(document->GetModel(kModelSetup).get());
  // The layout refers to the wrappers, and each panel's metrics name the one above it, so the
  // metrics go first, then the wrappers, and the windows last. Index 0 survives for CreatePanels
  // to reuse.
  for (size_t i = 1; i < wrappers_.size(); ++i) layout_->RemoveChildLayoutMetrics(*wrappers_[i]);
  if (wrappers_.size() > 1) wrappers_.resize(1);
  for (size_t i = 1; i < panels_.size(); ++i)
    if (panels_[i]->m_hWnd) panels_[i]->DestroyWindow();
  if (panels_.size() > 1) panels_.resize(1);
}

// Records positions without moving any window; Layout applies them. Just the first panel depends
// on the scroll position and the others hang below it. Scrolled by 40, the first top is 10 - 40 =
// -30, and with a height of 22 the next one starts at 2.
void WorkflowView::LayoutPanels() {
  for (size_t i = 0; i < wrappers_.size(); ++i) {
    owl::TLayoutMetrics m;
    m.X.Absolute(owl::lmLeft, kPanelMargin);
    m.Width.Set(owl::lmWidth, owl::lmSameAs, owl::lmParent, owl::lmWidth, -2 * kPanelMargin);
    if (i == 0)
      m.Y.Absolute(owl::lmTop, kPanelMargin - layout_->ScrollPosition());
    else
      m.Y.Below(wrappers_[i - 1].get(), kPanelMargin);
    // Takes the height the window has at the moment, so a panel in the middle of its animation is
    // placed by its current size.
    m.Height.AsIs(owl::lmHeight);
    layout_->SetChildLayoutMetrics(*wrappers_[i], m);
  }
}

// Handles the two panel notifications. A tick means that heights have changed and everything is
// placed again; an expansion closes the other panels, creates the step's page and stores the step.
// Any other code gets default processing.
LRESULT WorkflowView::OnPanelNotify(NMHDR& info) {
  if (info.code == QorControls::kAccordionTick) {
    layout_->UpdateScrollRange();
    LayoutPanels();
    layout_->Layout();
    return 0;
  }
  if (info.code != QorControls::kAccordionExpanding) return DefaultProcessing();
  // Keeps one panel open at a time. The sender is left out, since it is the one about to open.
  for (auto& panel : panels_)
    if (panel->m_hWnd && panel->m_hWnd != info.hwndFrom && panel->Expanded())
      panel->SetExpanded(false);
  CardyxDocument* document = Document();
  if (document == nullptr) return 0;
  // Reverses the id given in CreatePanels, kFirstPanelId + i, so the index is also the step's row
  // number.
  const int index = static_cast<int>(info.idFrom) - kFirstPanelId;
  const WorkflowStepInfo* row = GetWorkflowStep(GetWorkflowKind(*document), index);
  const std::int32_t step = row != nullptr ? row->stepId : 0;
  // Takes the first class object with the matching step id and hands its page back through the
  // notification's content field. If no class matches or creation fails, content is left
  // untouched. The cast needs NMHDR to be the first part of AccordionNotify.
  for (StepDlgClassObjBase* c = StepClassObjectList(); c != nullptr; c = c->NextClassObject()) {
    if (c->GetStepId() != step) continue;
    if (HWND page = c->Create(layout_->GetHandle(), document))
      reinterpret_cast<AccordionNotify*>(&info)->content = page;
    break;
  }
  // The step is stored even if no page was made, and step 0 stands for a panel without a row.
  // Commit follows only when SetSettingValue returns true.
  if (ModelBaseNoTpl* model = BoundModel().get()) {
    if (SetSettingValue<SettingType::kInt>(*model, kSettingWorkflowStep, step, true))
      model->Commit();
  }
  return 0;
}

void WorkflowView::OnViewModelChanged(const ModelChangedPayload* payload) {
  if (payload != nullptr) UpdatePanelStates(payload->model, payload->changed);
}

// Brings the panels and the check box in line with the models. It runs for changes in the pane's
// own model and in all watched ones, and once at set-up.
void WorkflowView::UpdatePanelStates(ModelBaseNoTpl*, const SettingIdSet& changed) {
  ++panelStateUpdates_;
  CardyxDocument* document = Document();
  if (document == nullptr || closing_) return;
  // A new kind means other steps, so the panels are rebuilt before the loop below reads them.
  if (changed.Test(kSettingWorkflowKind)) {
    DestroyPanels();
    CreatePanels();
  }
  const std::int32_t kind = GetWorkflowKind(*document);
  // CreatePanels may return without building anything, so the list can be shorter than the step
  // count; the smaller number keeps the index valid.
  const size_t count = std::min(panels_.size(), static_cast<size_t>(GetWorkflowStepCount(kind)));
  for (size_t i = 0; i < count; ++i) {
    const WorkflowStepInfo* row = GetWorkflowStep(kind, static_cast<std::int32_t>(i));
    std::shared_ptr<ModelBaseNoTpl> model = row ? document->GetModel(row->modelId) : nullptr;
    if (!model || panels_[i]->m_hWnd == nullptr) continue;
    const ModelStatus status = model->GetStatus();
    ::SendMessageW(panels_[i]->m_hWnd, QorControls::kAccordionSetDone, status.failed ? 0 : 1, 0);
    // The warning is only taken away here, when the values pass the check. A failed check leaves
    // the mark as it is.
    if (!model->CheckValues().failed)
      ::SendMessageW(panels_[i]->m_hWnd, QorControls::kAccordionSetWarning, 0, 0);
  }
  if (changed.Test(kSettingAutoTile) && autoTileBox_ != nullptr && autoTileBox_->GetHandle()) {
    const bool* autoTile = BoundModel() ? BoundModel()->GetBoolSetting(kSettingAutoTile) : nullptr;
    // Setting the check by code sends no click notification, so this does not come back through
    // OnAutoTileClicked.
    autoTileBox_->SetCheck(autoTile != nullptr && *autoTile ? BST_CHECKED : BST_UNCHECKED);
  }
}

// The box has already changed by the time the click arrives, so its state is the new value. The
// commit is skipped when SetSettingValue returns false.
void WorkflowView::OnAutoTileClicked() {
  ModelBaseNoTpl* model = BoundModel().get();
  if (model == nullptr || autoTileBox_ == nullptr) return;
  if (SetSettingValue<SettingType::kBool>(*model, kSettingAutoTile, autoTileBox_->IsChecked(),
                                          true))
    model->Commit();
}

void WorkflowView::OnHelp() {
  // The general topic is the fallback for a missing document, step or row, and for a step without
  // a topic of its own.
  const char16_t* topic = kWorkflowHelpTopic;
  if (CardyxDocument* document = Document()) {
    const std::int32_t* step =
        BoundModel() ? BoundModel()->GetIntSetting(kSettingWorkflowStep) : nullptr;
    const WorkflowStepInfo* row =
        step != nullptr ? FindWorkflowStepById(GetWorkflowKind(*document), *step) : nullptr;
    if (row != nullptr && row->helpTopic != nullptr) topic = row->helpTopic;
  }
  if (IHostAppServices* app = GetHostAppServices()) app->ShowHelpTopic(kHelpFile, topic);
}

// ---- close mark -------------------------------------------------------------------------------

RECT WorkflowView::CloseMarkRect() const {
  // With a client width of 300, a band of 32 and a 13 by 13 image, the mark covers x 277 to 290
  // and y 9 to 22. The right and bottom edges are exclusive, as OverCloseMark tests them.
  const owl::TRect client = GetClientRect();
  const int right = client.Width() - kCloseMarkRight;
  const int top = (bandHeight_ - closeMarkSize_.cy) / 2;
  return RECT{right - closeMarkSize_.cx, top, right, top + closeMarkSize_.cy};
}

bool WorkflowView::OverCloseMark(const owl::TPoint& point) const {
  const RECT r = CloseMarkRect();
  return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

// Paints at once and without erasing. Callers change hot_ first, so that Paint can fade from
// drawnHot_ to the new state.
void WorkflowView::RepaintCloseMark() {
  const RECT r = CloseMarkRect();
  ::InvalidateRect(HWindow, &r, FALSE);
  ::UpdateWindow(HWindow);
}

void WorkflowView::EvMouseMove(owl::uint, const owl::TPoint& point) {
  // A leave request is used up when its message is delivered, so it is renewed on every move.
  // Without it the mark would stay highlighted after the cursor left the pane.
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = HWindow;
  ::TrackMouseEvent(&track);
  const bool over = OverCloseMark(point);
  if (over != hot_) {
    hot_ = over;
    RepaintCloseMark();
  }
}

void WorkflowView::EvMouseLeave() {
  if (hot_) {
    hot_ = false;
    RepaintCloseMark();
  }
}

void WorkflowView::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  if (!OverCloseMark(point)) return;
  pressed_ = true;
  // With the capture the button's release arrives here even when the cursor has left the pane, so
  // pressed_ is always cleared by it.
  SetCapture();
}

void WorkflowView::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  // Closing needs the press and the release both on the mark, with the capture still held.
  // Dragging off before letting go cancels it.
  const bool close = pressed_ && ::GetCapture() == HWindow && OverCloseMark(point);
  pressed_ = false;
  if (::GetCapture() == HWindow) ReleaseCapture();
  // Sent last because closing the frame can destroy this pane; no member is used after it.
  if (close && Parent != nullptr && Parent->GetHandle() != nullptr)
    ::SendMessageW(Parent->GetHandle(), WM_CLOSE, 0, 0);
}

// ---- painting and colours ---------------------------------------------------------------------

LRESULT WorkflowView::OnCtlColorBtn(WPARAM dc, LPARAM) {
  ::SetDCBrushColor(reinterpret_cast<HDC>(dc), kWorkflowBandColour);
  return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
}

void WorkflowView::DrawCloseMark(HDC dc, bool hot) {
  Gdiplus::Bitmap* image = hot ? closeMarkHot_.get() : closeMark_.get();
  if (image == nullptr) return;
  const RECT r = CloseMarkRect();
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(image, static_cast<INT>(r.left), static_cast<INT>(r.top),
                     static_cast<INT>(closeMarkSize_.cx), static_cast<INT>(closeMarkSize_.cy));
}

void WorkflowView::Paint(owl::TDC& dc, bool, owl::TRect&) {
  // True means that a running fade has drawn its next frame, in which case nothing else needs
  // painting.
  if (bufferedPaint_ && QorLinkingUtils::BufferedPaintRenderAnimation(HWindow, dc)) return;
  const owl::TRect client = GetClientRect();
  const int width = client.Width(), height = client.Height();
  HGDIOBJ oldFont = ::SelectObject(dc, boldFont_ ? boldFont_ : ::GetStockObject(DEFAULT_GUI_FONT));
  const Qor::String& title = GetWorkflowViewTitle();
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, title.c_str(), -1, &measured, DT_SINGLELINE | DT_CALCRECT);
  const int titleTop = (bandHeight_ - Height(measured)) / 2;
  // Kept as a member and used twice here: to leave the title out of the band fill and to place the
  // text.
  titleRect_ = RECT{kTitleLeft, titleTop, kTitleLeft + Width(measured),
                    titleTop + Height(measured)};
  const RECT mark = CloseMarkRect();

  // The title and the mark are cut out of the fill because each paints its own background later,
  // which avoids flicker. RestoreDC removes the cut-outs before the text is drawn.
  const int saved = ::SaveDC(dc);
  ::ExcludeClipRect(dc, titleRect_.left, titleRect_.top, titleRect_.right, titleRect_.bottom);
  ::ExcludeClipRect(dc, mark.left, mark.top, mark.right, mark.bottom);
  HBRUSH band = ::CreateSolidBrush(kWorkflowBandColour);
  const RECT header{0, 0, width, bandHeight_};
  const RECT footer{0, height - bandHeight_, width, height};
  ::FillRect(dc, &header, band);
  ::FillRect(dc, &footer, band);
  ::DeleteObject(band);
  HBRUSH line = ::CreateSolidBrush(kWorkflowLineColour);
  // The last row of the header and the first row of the footer, drawn over the bands. For a band
  // of 32 the upper line is row 31.
  const RECT headerLine{0, bandHeight_ - 1, width, bandHeight_};
  const RECT footerLine{0, height - bandHeight_, width, height - bandHeight_ + 1};
  ::FillRect(dc, &headerLine, line);
  ::FillRect(dc, &footerLine, line);
  ::DeleteObject(line);
  ::RestoreDC(dc, saved);

  ::SetBkColor(dc, kWorkflowBandColour);
  ::SetBkMode(dc, OPAQUE);
  ::SetTextColor(dc, RGB(0, 0, 0));
  RECT titleRect = titleRect_;
  ::DrawTextW(dc, title.c_str(), -1, &titleRect, DT_SINGLELINE | DT_LEFT | DT_NOCLIP);
  ::SelectObject(dc, oldFont);

  // The close mark: fading from the state last drawn to the current one when buffered
  // animation runs; otherwise the state last drawn (animation) or the current one.
  if (bufferedPaint_) {
    // A repaint with no change of state gets a duration of 0, so it shows no fade.
    BP_ANIMATIONPARAMS animation{sizeof(BP_ANIMATIONPARAMS), 0, BPAS_LINEAR,
                                 drawnHot_ != hot_ ? kCloseMarkAnimationMs : 0u};
    HDC from = nullptr, to = nullptr;
    HANIMATIONBUFFER buffer = ::BeginBufferedAnimation(HWindow, dc, &mark, BPBF_COMPATIBLEBITMAP,
                                                       nullptr, &animation, &from, &to);
    HBRUSH ground = ::CreateSolidBrush(kWorkflowBandColour);
    if (buffer) {
      // Either device context may be null, so each is filled and drawn only when it was supplied.
      if (from) {
        ::FillRect(from, &mark, ground);
        DrawCloseMark(from, drawnHot_);
      }
      if (to) {
        ::FillRect(to, &mark, ground);
        DrawCloseMark(to, hot_);
      }
      QorLinkingUtils::EndBufferedAnimation(buffer);
    } else {
      ::FillRect(dc, &mark, ground);
      DrawCloseMark(dc, drawnHot_);
    }
    ::DeleteObject(ground);
  } else {
    HBRUSH ground = ::CreateSolidBrush(kWorkflowBandColour);
    ::FillRect(dc, &mark, ground);
    ::DeleteObject(ground);
    DrawCloseMark(dc, hot_);
  }
  // Records what is now on screen. The next paint starts from here and fades again only if hot_
  // has changed since.
  drawnHot_ = hot_;
}

// ---- destruction ------------------------------------------------------------------------------

void WorkflowView::EvDestroy() {
  closing_ = true;
  // Same order as in DestroyPanels, but the first panel goes too. This runs while the layout
  // window still exists, and the base's handler comes last.
  for (auto& wrapper : wrappers_) layout_->RemoveChildLayoutMetrics(*wrapper);
  wrappers_.clear();
  for (auto& panel : panels_)
    if (panel->m_hWnd) panel->DestroyWindow();
  panels_.clear();
  watch_->DropAll();
  CardyxViewBase::EvDestroy();
}

LRESULT WorkflowView::OnNcDestroy(WPARAM, LPARAM) {
  // The last message a window receives, so no fade can still need buffered painting. Clearing the
  // flag prevents a second uninitialise.
  if (bufferedPaint_) {
    QorLinkingUtils::BufferedPaintUnInit();
    bufferedPaint_ = false;
  }
  return DefaultProcessing();
}

}  // namespace Cardyx
