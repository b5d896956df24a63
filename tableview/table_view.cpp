// The table window: construction and binding, options and layout, refresh, the events of its grids
// and of the host data document, the host's copy, print and preview messages, keys and the wheel.
#include "tableview/table_view.h"

#include <algorithm>

#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/parent_link.h"
#include "hostclient/recording_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "platform/com/bstr.h"
#include "tableview/grid_printout.h"

using TVF_Grid::EventGridControl;
using TVF_Grid::GridPos;

namespace {

// Runs a window with a main and a summary grid over one table. Bind creates a renderer for each
// grid, applies the options and refreshes; Refresh rebuilds the columns and ends in Layout, which
// divides the height between the grids. Events from the grids and the host document come in
// through the event table and keep scrolling, widths and list titles in step. Exports and printing
// work from the same grids, renderers and option flags. Detach undoes the registrations and
// unbinds the renderers, and must run before the bound interfaces go.
const DWORD* ChannelTitlesChangedId() { return RunTimeIdPointer<KivDataEventGUID, 4>(); }
const DWORD* DocumentTouchedId() { return RunTimeIdPointer<KivDataEventGUID, 0>(); }

bool HasSelection(const TVF_Grid::GridControl* grid) {
  return grid && grid->Selection() && grid->Selection()->range.IsValid();
}

template <class I>
I* QueryFace(IUnknown* object, REFIID iid) {
  // The reference gained by the query passes to the caller, who has to release the result. A null
  // object and an unsupported interface both give null.
  void* raw = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &raw))) return nullptr;
  return static_cast<I*>(raw);
}

Qor::String FromBstr(BSTR text) {
  if (text == nullptr) return Qor::String();
  // The string is taken over: its stored length is used, so embedded null characters survive, and
  // it is freed here. Callers must not use or free it afterwards.
  Qor::String s(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);
  return s;
}

}  // namespace

// Maps event and message ids to handlers. Grid events reach it because SetupWindow adds the grids
// as subjects, document events because AttachToHostDocument registers the observer.
EventTableEntry TVF_TableView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&FixedId<TVF_Grid::kEventFirstColumnChanged>,
                                             &TVF_TableView::OnFirstColumnChanged),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&FixedId<TVF_Grid::kEventColumnWidthChanged>,
                                             &TVF_TableView::OnColumnResized),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&FixedId<TVF_Grid::kEventColumnMoved>,
                                             &TVF_TableView::OnColumnMoved),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&FixedId<TVF_Grid::kEventControlClicked>,
                                             &TVF_TableView::OnGridClicked),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&ChannelTitlesChangedId,
                                             &TVF_TableView::OnChannelTitlesChanged),
    OnObserverEvent<TVF_TableView, LONG_PTR>(&DocumentTouchedId,
                                             &TVF_TableView::OnDocumentTouched),
    OnMessage<TVF_TableView>(&FixedId<kHostMessageCopy>, 0xFFFF, &TVF_TableView::OnCopy),
    OnMessage<TVF_TableView>(&FixedId<kHostMessagePrint>, 0xFFFF, &TVF_TableView::OnPrint),
    OnMessage<TVF_TableView>(&FixedId<kHostMessagePreview>, 0xFFFF, &TVF_TableView::OnPreview),
    EventTableEnd()};

// ---- Construction and lifecycle

TVF_TableView::TVF_TableView(owl::TWindow* parent, ITableViewMgrInternal* mgr,
                             IUnknown* hostDocument, IUnknown* hostViewHandler)
    : owl::TWindow(parent, u""), mgr_(mgr), hostDocument_(hostDocument) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  mainGrid_ = new EventGridControl(this);
  summaryGrid_ = new EventGridControl(this);
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    grid->columnsResizable = true;
    grid->CreateSelection();
    // When the labels of one grid widen, the other has to follow, or the columns of the two grids
    // would no longer line up.
    grid->rowLabelsWidened = [this] { MatchRowLabelWidths(); };
  }
  // The main grid's row labels are six average characters of its cell font wide.
  HDC screen = ::GetDC(nullptr);
  // The cell font must be selected before the metrics are read, as the width is counted in that
  // font's average characters.
  HGDIOBJ old = ::SelectObject(screen, mainGrid_->CellFont());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  mainGrid_->SetRowLabelWidth(kRowLabelAverageChars * metrics.tmAveCharWidth);
  if (auto* handler = QueryFace<IMessageHandler>(hostViewHandler, IID_IMessageHandler)) {
    hostViewHandler_ = handler;
    handler->Release();  // kept without a reference: the view outlives its table window
    // The registration lets the view handler pass messages on to this window; Detach removes it
    // again.
    hostViewHandler_->AddChild(static_cast<IMessageHandler*>(Proxy()));
  }
  AttachToHostDocument();
}

TVF_TableView::~TVF_TableView() {
  // Detaching comes first, while both grids and the renderers still exist, since it unregisters
  // from the former and unbinds the latter.
  Detach();
  // The grids let go of their renderers before these are released, so that no grid is left with a
  // pointer to a deleted one.
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) grid->SetRenderer(nullptr);
  for (TVF_Renderer* renderer : {mainRenderer_, summaryRenderer_})
    if (renderer) renderer->Release();
  mainRenderer_ = summaryRenderer_ = nullptr;
  channelTitles_.clear();
  if (destroyedHook_) destroyedHook_();
}

void TVF_TableView::AttachToHostDocument() {
  IObserver* observer = static_cast<IObserver*>(Proxy());
  IUnknown* object = hostDocument_;
  // The walk holds one reference on the current object at a time: this one for the start, later
  // the one that came with the parent link.
  if (object) object->AddRef();
  // The document, then each object its parent link leads to (a bounded walk: a cycle ends it).
  for (int depth = 0; object != nullptr && depth < 16; ++depth) {
    if (auto* subject = QueryFace<ISubject>(object, IID_ISubject)) {
      // A subject met twice, as in a cycle, is attached once, so that an event is not handled
      // twice and one Detach per entry suffices.
      if (std::find(observed_.begin(), observed_.end(), subject) == observed_.end()) {
        subject->Attach(observer);
        observed_.push_back(subject);
      }
      // The list keeps the bare pointer without a reference; Detach uses it later, so the document
      // has to outlive the registration.
      subject->Release();
    }
    IUnknown* next = nullptr;
    if (auto* link = QueryFace<IHostParentLink>(object, IID_IHostParentLink)) {
      // Just S_OK counts as a parent. A pointer delivered with another result is released here and
      // ends the walk.
      if (link->GetParentLink(&next) != S_OK) {
        if (next) next->Release();
        next = nullptr;
      }
      link->Release();
    }
    object->Release();
    object = next;
  }
  // An object is left over when the walk stops at its limit of 16, and its reference still has to
  // be given back.
  if (object) object->Release();
}

void TVF_TableView::GetWindowClass(WNDCLASSW& wc) {
  owl::TWindow::GetWindowClass(wc);
  // Windows takes a system colour index plus one in place of a brush handle; the added one keeps
  // index 0 apart from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
}

void TVF_TableView::SetupWindow() {
  owl::TWindow::SetupWindow();
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    // This waits for the base class to set up the window, as the label windows are tested for a
    // handle and repainted right after.
    grid->rowLabelsFromRenderer = true;
    if (grid->RowLabels()->HWindow) grid->RowLabels()->Invalidate(false);
    AddSubject(static_cast<ISubject*>(grid));
  }
}

void TVF_TableView::Detach() {
  // The destructor detaches again after an earlier explicit call; the flag makes that second run
  // do nothing.
  if (detached_) return;
  detached_ = true;
  for (TVF_Renderer* renderer : {mainRenderer_, summaryRenderer_})
    if (renderer) renderer->Unbind();
  // Without a proxy there is nothing to unregister, but the renderers are unbound all the same.
  IObserver* observer = Proxy() ? static_cast<IObserver*>(Proxy()) : nullptr;
  if (observer) {
    for (EventGridControl* grid : {mainGrid_, summaryGrid_})
      static_cast<ISubject*>(grid)->Detach(observer);
    for (ISubject* subject : observed_) subject->Detach(observer);
  }
  observed_.clear();
  if (hostViewHandler_ && Proxy()) hostViewHandler_->RemoveChild(Proxy());
  hostViewHandler_ = nullptr;
}

// The new renderer comes with one reference, which the window owns; Bind releases it when it
// replaces the renderer, the destructor at the end.
TVF_Renderer* TVF_TableView::CreateMainRenderer() { return new TVF_Renderer(mainGrid_); }
TVF_Renderer* TVF_TableView::CreateSummaryRenderer() { return new TVF_Renderer(summaryGrid_); }

// ---- Binding, options, layout, refresh

void TVF_TableView::BuildChannelTitles() {
  // The old titles go first, so a document without the recording interface leaves the list empty
  // instead of stale.
  channelTitles_.clear();
  IHostRecording* recording = QueryFace<IHostRecording>(hostDocument_, IID_IHostRecording);
  if (recording == nullptr) return;
  LONG count = 0;
  if (FAILED(recording->GetChannelCount(0, &count))) count = 0;
  // At least one channel is read even when the count fails or is 0, so the list has an entry for
  // value 0.
  count = std::max<LONG>(count, 1);
  for (LONG channel = 0; channel < count; ++channel) {
    BSTR title = nullptr;
    // A failed call is treated as a null string, which FromBstr turns into an empty title; the
    // channel keeps its place in the list.
    if (FAILED(recording->GetChannelTitle(channel, &title))) title = nullptr;
    channelTitles_[channel] = FromBstr(title);
  }
  recording->Release();
}

std::vector<Qor::String> TVF_TableView::ListStrings() const {
  // List value i shows title i; the map's indexes are 0 … count − 1.
  std::vector<Qor::String> strings;
  for (const auto& [index, title] : channelTitles_) {
    if (index < 0) continue;
    // The list grows to the index in use, so a gap in the map would become an empty string and
    // later titles keep their numbers.
    if (static_cast<size_t>(index) >= strings.size()) strings.resize(static_cast<size_t>(index) + 1);
    strings[static_cast<size_t>(index)] = title;
  }
  return strings;
}

void TVF_TableView::Bind(DWORD options, ITableDataManager* data, ITableStoredRowInfo* rowInfo,
                         ITableUserActionHandler* actions, IListGenerator* lists) {
  data_ = data;
  BuildChannelTitles();
  const std::vector<Qor::String> strings = ListStrings();
  struct Part {
    EventGridControl* grid;
    // The renderer is held by reference, so that assigning it in the loop below sets the window's
    // own member.
    TVF_Renderer*& renderer;
    DWORD area;
  };
  for (Part part : {Part{mainGrid_, mainRenderer_, TableView::kMainArea},
                    Part{summaryGrid_, summaryRenderer_, TableView::kSummaryArea}}) {
    part.grid->SetListStrings(strings);
    part.grid->SetIds(part.area, part.area);
    part.grid->SetInterfaces(data, rowInfo, actions, lists);
    if (part.renderer) {
      // The grid gives up the old renderer before it is released, since that release can delete
      // it.
      part.grid->SetRenderer(nullptr);
      part.renderer->Release();
    }
    part.renderer = part.area == TableView::kMainArea ? CreateMainRenderer() : CreateSummaryRenderer();
    // The renderer is bound before the grid receives it, so the grid does not meet one without
    // data.
    part.renderer->Bind(mgr_, data, rowInfo, part.area);
    part.grid->SetRenderer(part.renderer);
  }
  // A new binding makes Detach effective again; otherwise a window detached before would not
  // unbind its new renderers.
  detached_ = false;
  // The options come before the refresh, which reads summaryShown_ to decide whether the summary's
  // columns are rebuilt.
  SetOptions(options);
  LONG columns = 0;
  if (data == nullptr || FAILED(data->GetColumnCount(0, &columns))) columns = 0;
  Refresh(columns);
}

void TVF_TableView::SetOptions(DWORD options) {
  options_ = options;
  // The former state is needed to notice the summary being hidden, whose selection is then cleared
  // so that it does not return with the grid later.
  const bool wasShown = summaryShown_;
  summaryShown_ = (options & TableView::kOptionSummaryShown) != 0;
  includeLeading_ = (options & TableView::kOptionIncludeLeading) != 0;
  withTitles_ = (options & TableView::kOptionWithTitles) != 0;
  printWholeTable_ = (options & TableView::kOptionPrintAllRows) != 0;
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    grid->editingAllowed = (options & TableView::kOptionEditable) != 0;
    grid->rowMode = (options & TableView::kOptionRowMode) != 0;
    if (grid->Selection()) grid->Selection()->rowMode = grid->rowMode;
    grid->columnsMovable = (options & TableView::kOptionColumnsMovable) != 0;
    grid->hbarAllowed = (options & TableView::kOptionNoHorizontalBar) == 0;
    grid->printAllRows = printWholeTable_;
  }
  mainGrid_->SetToggleWanted((options & TableView::kOptionShowLatestToggle) != 0);
  if (wasShown && !summaryShown_ && summaryGrid_->Selection())
    summaryGrid_->Selection()->ClearSelection();
  Layout();
}

void TVF_TableView::MatchRowLabelWidths() {
  const int width = std::max(mainGrid_->RowLabels()->width, summaryGrid_->RowLabels()->width);
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    // Grids already at the width are skipped, which lets a call made from rowLabelsWidened come to
    // rest once both agree. A negative width is left as it is.
    if (grid->RowLabels()->width < 0 || grid->RowLabels()->width == width) continue;
    grid->SetRowLabelWidth(width);
    grid->Relayout();
    grid->InvalidateAll();
  }
}

// Whether the columns of a grid `width` pixels wide, its vertical bar shown, reach past its
// pane: then its horizontal bar is wanted.
bool TVF_TableView::ColumnsHiddenAt(int width) const {
  // A label width below zero counts as none, so it cannot add to the room for columns.
  const int labels = std::max(0, mainGrid_->RowLabelWidth());
  const int thickness = std::max(mainGrid_->vbarWidth, ::GetSystemMetrics(SM_CXVSCROLL));
  // A pane scrolled sideways already hides columns on its left. Otherwise, at 400 pixels with 50
  // for labels and a bar of 17, 332 remain: columns 340 wide in total reach past the pane.
  return mainGrid_->Pane()->firstColumn != 0 ||
         width - labels - 1 - thickness < mainGrid_->Pane()->ColumnsTotalWidth();
}

int TVF_TableView::MainLeastHeight(int width, bool withHorizontalBar) const {
  const int font = mainGrid_->CellFontHeight();
  const int thickness = std::max(mainGrid_->vbarWidth, ::GetSystemMetrics(SM_CXVSCROLL));
  // A width of 0 or less means that the width is not known, and the bar is counted without asking
  // whether columns are hidden.
  const int hbar = withHorizontalBar && (width <= 0 || ColumnsHiddenAt(width)) ? mainGrid_->hbarHeight : 0;
  // With a title font of 16, a bar of 17 pixels each way and a cell font of 15, the least height
  // is 16 + 4 + 17 + 17 = 54.
  return mainGrid_->TitleFontHeight() + 4 + hbar + std::max(thickness, font + 1);
}

bool TVF_TableView::SummaryFits(int width, int height) const {
  const int row = summaryGrid_->CellFontHeight() + 1;
  const int hbar = ColumnsHiddenAt(width) ? summaryGrid_->hbarHeight : 0;
  // With a height of 60, a title font of 16 and no horizontal bar, 40 pixels remain for rows. Two
  // rows of 16 fit whole; five need 80, so the summary then stands if 40 is enough for its
  // vertical bar.
  const int rows = height - summaryGrid_->TitleFontHeight() - 4 - hbar;
  // One row at least, and where not every row fits, the vertical bar at its least length.
  const bool allRows = rows >= row * summaryGrid_->Pane()->rowCount;
  return rows >= row && (allRows || rows >= ::GetSystemMetrics(SM_CXVSCROLL));
}

int TVF_TableView::LeastHeight() const {
  // The horizontal bar counted whatever the width: the columns the table holds change as it
  // paints, its height for them does not.
  return MainLeastHeight(0, true);
}

void TVF_TableView::Layout() {
  // Label widths are settled first, because ColumnsHiddenAt subtracts them when the heights are
  // worked out below.
  MatchRowLabelWidths();
  const int font = mainGrid_->CellFontHeight();
  // Both grids take their row height from the main grid's font, which keeps their rows alike.
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) grid->Pane()->rowHeight = font + 1;
  // This is the height the summary would like, not what it gets: a cell font of 15 with one title
  // row and three rows gives 60 plus the fixed extra.
  summaryHeight_ =
      summaryShown_ ? font * (summaryGrid_->fixedRows + summaryGrid_->Pane()->rowCount) +
                          kSummaryStripExtra
                    : 0;
  // Before the window exists there is no client area to divide, so just the choice of the grid
  // with the horizontal bar is made; WM_SIZE brings the layout later.
  if (!HWindow) {
    mainGrid_->hbarAllowed = !summaryShown_;
    return;
  }
  RECT client{0, 0, 0, 0};
  ::GetClientRect(HWindow, &client);
  const int w = client.right, h = client.bottom;
  // The loop grid keeps room for its column titles and for its vertical bar at the bar's least
  // usable length (as long as the bar is thick, its arrows halved), and for one row: the summary
  // gives way to it, so the loop rows the grid cannot show stay reachable by scrolling. The
  // summary stands only with its titles, a row and the bars its own hidden rows and the hidden
  // columns need; where less is left it gives way whole, and the loop grid carries the
  // horizontal bar.
  int summaryHeight = 0;
  if (summaryShown_) {
    // The inner maximum keeps the upper bound from falling below 0 in a very low window, as
    // std::clamp needs bounds in order. At a height of 300 with 100 for the main grid, the summary
    // gets at most 200.
    const int available = std::clamp(summaryHeight_, 0, std::max(h - MainLeastHeight(w, false), 0));
    if (SummaryFits(w, available)) summaryHeight = available;
  }
  mainGrid_->hbarAllowed = summaryHeight == 0;
  const int mainHeight = std::max(0, h - summaryHeight);
  if (mainGrid_->HWindow) mainGrid_->MoveWindow(0, 0, w, mainHeight, true);
  if (summaryGrid_->HWindow) {
    summaryGrid_->MoveWindow(0, mainHeight, w, summaryHeight, true);
    summaryGrid_->ShowWindow(summaryHeight > 0 ? SW_SHOW : SW_HIDE);
  }
  // The panes are measured after both grids were moved, so the visible rows and scroll bars follow
  // the new sizes.
  for (EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    TVF_Grid::GridPane* pane = grid->Pane();
    // The rows a page shows follow the row height even when the pane kept its size.
    if (pane->HWindow) pane->visibleRows = pane->ClientHeight() / pane->rowHeight;
    grid->UpdateScrollBarVisibility(true);
  }
}

void TVF_TableView::Refresh(std::int32_t columnCount) {
  // The scroll position is saved before the columns are rebuilt, because it is restored from here
  // afterwards.
  const int first = mainGrid_->Pane()->firstColumn;
  const int fc = mainGrid_->fixedColumns;
  // A remembered count of -1 means no refresh has run yet and does not count as a removal. Going
  // from 6 columns to 4 does; going from 6 to 8 does not.
  columnsRemoved_ = mainRenderer_ && mainRenderer_->LastColumnCount() >= 0 &&
                    mainRenderer_->LastColumnCount() > columnCount;
  // With columns gone the old position may no longer exist, so both grids return to the first data
  // column before the rebuild. Otherwise the position is put back after it: first column 2 with
  // one fixed column scrolls to index 3.
  if (columnsRemoved_)
    for (EventGridControl* grid : {mainGrid_, summaryGrid_}) grid->ScrollToColumn({fc, fc});
  if (mainRenderer_) mainRenderer_->RefreshColumns();
  if (summaryShown_ && summaryRenderer_) summaryRenderer_->RefreshColumns();
  if (!columnsRemoved_)
    for (EventGridControl* grid : {mainGrid_, summaryGrid_})
      grid->ScrollToColumn({first + fc, fc});
  columnsRemoved_ = false;
  // The summary's strip follows its row count.
  Layout();
}

LRESULT TVF_TableView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    // Reporting the background as erased stops Windows from filling it, which avoids flicker under
    // the grids.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEWHEEL:
      OnMouseWheel(static_cast<short>(HIWORD(wparam)));
      return 0;
    default: break;
  }
  const LRESULT result = owl::TWindow::WindowProc(msg, wparam, lparam);
  // The base class handles the new size first, then the grids are fitted to it.
  if (msg == WM_SIZE) Layout();
  return result;
}

void TVF_TableView::OnMouseWheel(int delta) {
  const int fr = mainGrid_->fixedRows;
  // A positive delta, the wheel turned away from the user, lowers the row number. The integer
  // division drops the rest, so a delta smaller than one row's units does not scroll.
  const int row = fr + mainGrid_->Pane()->firstRow + delta / -kWheelUnitsPerRow;
  if (row >= fr) mainGrid_->ScrollToRow({row, fr});
}

bool TVF_TableView::PreProcessMsg(MSG& msg) {
  if (owl::TWindow::PreProcessMsg(msg)) return true;
  // The range covers the Windows keyboard messages from WM_KEYDOWN to nine above it, character and
  // system key messages included.
  const bool keyboard = msg.message >= WM_KEYDOWN && msg.message <= WM_KEYDOWN + 9;
  // With Ctrl held the message is left to normal handling, so key combinations are not taken as
  // grid keys.
  if (keyboard && ::GetKeyState(VK_CONTROL) < 0) return false;
  if (msg.message == WM_CHAR) return false;
  // Key presses go to the main grid even when the summary has the focus; its answer decides
  // whether the message is used up.
  if (msg.message == WM_KEYDOWN)
    return mainGrid_->KeyDown(static_cast<uint>(msg.wParam), LOWORD(msg.lParam),
                              HIWORD(msg.lParam));
  if (msg.message == WM_KEYUP) return false;  // the grid's key table acts on key-down only
  return HWindow && ::IsDialogMessageW(HWindow, &msg);
}

// ---- Events

void TVF_TableView::OnFirstColumnChanged(LONG_PTR data) {
  const auto* record = reinterpret_cast<const std::int32_t*>(data);
  if (record == nullptr) return;
  for (EventGridControl* grid : {mainGrid_, summaryGrid_})
    if (grid->Pane()->firstColumn + grid->fixedColumns != record[0])
      grid->ScrollToColumn({record[0], grid->fixedColumns});
}

void TVF_TableView::OnColumnResized(LONG_PTR data) {
  const auto* record = reinterpret_cast<const std::int32_t*>(data);
  if (record == nullptr) return;
  Notify(TVF_Grid::kEventColumnWidthChanged, data);
  // The width has to be stored before the refresh, which reads the widths back from the manager.
  // The refresh passes the remembered count, so it sees no removal and keeps the scroll position.
  if (mgr_) mgr_->SetColumnWidth(0, record[0], record[1]);
  Refresh(mainRenderer_ ? mainRenderer_->LastColumnCount() : 0);
}

void TVF_TableView::OnColumnMoved(LONG_PTR data) {
  const auto* record = reinterpret_cast<const std::int32_t*>(data);
  if (record == nullptr) return;
  // Observers hear of the move even when the options forbid moving columns; the table itself
  // changes just when they allow it and the manager accepts.
  Notify(TVF_Grid::kEventColumnMoved, data);
  if (!(options_ & TableView::kOptionColumnsMovable)) return;
  if (mgr_ && SUCCEEDED(mgr_->MoveColumn(0, record[0], record[1])))
    Refresh(mainRenderer_ ? mainRenderer_->LastColumnCount() : 0);
}

void TVF_TableView::OnGridClicked(LONG_PTR) {
  // A click reported by either grid clears the selection in both, so no selection lingers in the
  // other one.
  for (EventGridControl* grid : {mainGrid_, summaryGrid_})
    if (grid->Selection()) grid->Selection()->ClearSelection();
}

void TVF_TableView::OnChannelTitlesChanged(LONG_PTR) {
  // The titles are rebuilt first, as ListStrings builds the grids' lists from that map.
  BuildChannelTitles();
  mainGrid_->SetListStrings(ListStrings());
  mainGrid_->InvalidateAll();
  if (summaryShown_) {
    summaryGrid_->SetListStrings(ListStrings());
    summaryGrid_->InvalidateAll();
  }
}

void TVF_TableView::OnDocumentTouched(LONG_PTR) {}

LONG TVF_TableView::OnCopy() {
  CopyTableToClipboard();
  return 0;
}

LONG TVF_TableView::OnPrint() {
  PrintTables(false);
  return 0;
}

LONG TVF_TableView::OnPreview() {
  PrintTables(true);
  return 0;
}

// ---- Exports and printing

TableView::TableExportSource TVF_TableView::ExportSource() const {
  // A hidden summary is passed as a null renderer, which tells the exports apart from a shown one.
  return {mainGrid_, summaryGrid_, mainRenderer_, summaryShown_ ? summaryRenderer_ : nullptr,
          options_, HWindow};
}

HRESULT TVF_TableView::BuildTableText(std::u16string_view separator, std::u16string* text) {
  return TableView::BuildTableText(ExportSource(), separator, text);
}

HRESULT TVF_TableView::CopyTableToClipboard() {
  return TableView::CopyTableToClipboard(ExportSource());
}

HRESULT TVF_TableView::ExportTableCsv(const char16_t* fileName) {
  return TableView::ExportTableCsv(ExportSource(), fileName);
}

HRESULT TVF_TableView::AddToDataPad() {
  return TableView::AddToDataPad(ExportSource(), hostDocument_);
}

IKivPrintout* TVF_TableView::CreatePrintout(EventGridControl* grid, DWORD area) {
  Qor::String title;
  if (auto* site = QueryFace<IDocumentSite>(hostDocument_, IID_IDocumentSite)) {
    BSTR text = nullptr;
    if (SUCCEEDED(site->GetDocumentTitle(&text))) title = FromBstr(text);
    site->Release();
  }
  Qor::String table;
  // A failing call may leave text behind, so the name is emptied and the title then ends after the
  // colon.
  if (data_ == nullptr || FAILED(data_->GetTableName(0, &table))) table = Qor::String();
  std::u16string full(title.View());
  full.append(u": ").append(table.View());
  auto* printout = new TVF_Grid::GridPrintout(hostDocument_, Qor::String(std::u16string_view(full)),
                                              data_, area, grid, includeLeading_, withTitles_);
  // The caller receives this reference and must release it, as PrintTables does after the service
  // returns.
  printout->AddRef();
  return printout;
}

HRESULT TVF_TableView::PrintTables(bool preview) {
  IHostAppServices* app = GetHostAppServices();
  IKivPrintService* service = nullptr;
  if (app == nullptr || FAILED(app->GetPrintService(&service)) || service == nullptr)
    return E_FAIL;
  std::vector<std::pair<EventGridControl*, DWORD>> jobs;
  // Selections count just when the options do not ask for the whole table. If one grid has a
  // selection, that grid alone is printed; with none, the main grid and a shown summary both are.
  const bool mainSelected = !printWholeTable_ && HasSelection(mainGrid_);
  const bool summarySelected = !printWholeTable_ && summaryShown_ && HasSelection(summaryGrid_);
  if (mainSelected || summarySelected) {
    if (mainSelected) jobs.emplace_back(mainGrid_, TableView::kMainArea);
    if (summarySelected) jobs.emplace_back(summaryGrid_, TableView::kSummaryArea);
  } else {
    jobs.emplace_back(mainGrid_, TableView::kMainArea);
    if (summaryShown_) jobs.emplace_back(summaryGrid_, TableView::kSummaryArea);
  }
  HRESULT result = S_OK;
  for (auto [grid, area] : jobs) {
    // A printed selection narrows the grid's rows while the printout lives, which scrolls the grid
    // towards its top; the user's view comes back afterwards.
    const int firstRow = grid->Pane()->firstRow;
    IKivPrintout* printout = CreatePrintout(grid, area);
    const HRESULT hr = preview ? service->Preview(printout) : service->Print(printout, 0);
    printout->Release();
    // The pane's first row leaves out the fixed rows, so they are added to form a grid index:
    // first row 7 with one fixed row scrolls to index 8.
    if (grid->Pane()->firstRow != firstRow) grid->ScrollToRow({firstRow + grid->fixedRows, grid->fixedRows});
    grid->InvalidateAll();
    // The first failure is the one returned, and the remaining grid is still printed.
    if (FAILED(hr) && result == S_OK) result = hr;
  }
  service->Release();
  return result;
}
