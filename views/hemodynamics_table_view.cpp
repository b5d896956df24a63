/*
 * Shows the document's hemodynamics table in a host window, with a row of buttons for export,
 * options, data pad and help. The table window belongs to the document's table view manager,
 * fetched afresh for each operation together with the data object; either may be absent, and the
 * methods check for that. Settings come from the bound model, and Refresh pushes them to the
 * manager. User actions come back through the action handler methods, where three flags separate
 * the code's own selection changes from the user's. Text export reads the data object directly,
 * while CSV export goes through the manager.
 */
#include "views/hemodynamics_table_view.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "analysis/cardyx_data.h"
#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/command_messages.h"
#include "hostclient/event_table.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/ui/doc_view_class.h"
#include "platform/owl/controls.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/winuser.h"
#include "tableview/export_progress.h"
#include "tableview/sig_fig_dialog.h"
#include "tableview/table_export.h"
#include "tableview/table_text.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "views/hemodynamics_table_data.h"
#include "views/table_options_dialog.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

constexpr UINT kViewNameText = 109;        // "Hemodynamics Table"
constexpr UINT kHelpTipText = 171;         // "Get hemodynamics table help"
constexpr UINT kWriteErrorText = 22960;    // the text export could not write its file
constexpr UINT kCaptionText = 174;         // "Cardyx"
constexpr int kHelpGlyph = 1002;
constexpr WORD kTableRowSelectedMessage = 269;
constexpr WORD kCopyTableToDataPadMessage = 272;
constexpr DWORD kHostDefaultSizeEvent = 0x80080002u;
constexpr DWORD kHostTableCommand = 0x80170008u;
constexpr DWORD kHostSelectAllMessage = 0x8001000Eu;
// Either bit makes Refresh apply the selected loop to the table again.
constexpr DWORD kChangeSelectLoop = 0x04, kChangeSelectLoopToo = 0x80;
// Holds neither of the two selection bits (0x18 is 0x10 plus 0x08), so a refresh with this value
// leaves the selected rows alone.
constexpr std::uint32_t kRefreshAll = 0x18;
constexpr LONG kDefaultWidth = 750, kDefaultHeight = 400;

// This id is looked up at run time, unlike the fixed ones above, so the event table is given the
// function and not a value.
const DWORD* ColumnsChangedEventId() { return RunTimeIdPointer<KivNotificationGUID, 5>(); }

// An unchecked downcast: it holds as long as the manager really is a TVF_TableViewMgr, so a
// different implementation behind the interface would break the callers that reach for the table
// window.
TVF_TableViewMgr* Framework(ITableViewManager* manager) {
  return static_cast<TVF_TableViewMgr*>(manager);
}

}  // namespace

// Copy, print and preview share one handler, while select all has its own because it must act on
// two tables. Each entry names its id through a function, which lets fixed and run-time ids stand
// side by side.
EventTableEntry CardyxHemodynamicsTableView::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CardyxHemodynamicsTableView, LONG_PTR>(
        &FixedId<kHostDefaultSizeEvent>, &CardyxHemodynamicsTableView::OnDefaultSizeEvent),
    OnObserverEvent<CardyxHemodynamicsTableView, LONG_PTR>(
        &ColumnsChangedEventId, &CardyxHemodynamicsTableView::OnColumnsChangedEvent),
    OnCommandUpdate<CardyxHemodynamicsTableView>(
        &FixedId<kHostTableCommand>, &CardyxHemodynamicsTableView::OnUpdateTableCommand),
    OnMessage<CardyxHemodynamicsTableView>(&FixedId<kHostSelectAllMessage>, 0xFFFF,
                                           &CardyxHemodynamicsTableView::OnSelectAll),
    OnMessage<CardyxHemodynamicsTableView>(&FixedId<kHostMessageCopy>, 0xFFFF,
                                           &CardyxHemodynamicsTableView::AnswerHandled),
    OnMessage<CardyxHemodynamicsTableView>(&FixedId<kHostMessagePrint>, 0xFFFF,
                                           &CardyxHemodynamicsTableView::AnswerHandled),
    OnMessage<CardyxHemodynamicsTableView>(&FixedId<kHostMessagePreview>, 0xFFFF,
                                           &CardyxHemodynamicsTableView::AnswerHandled),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CardyxHemodynamicsTableView, CardyxViewBase)
EV_WM_SIZE, EV_COMMAND(kTableExportButton, OnExport), EV_COMMAND(kTableOptionsButton, OnOptions),
    EV_COMMAND(kTableDataPadButton, OnAddToDataPad), EV_COMMAND(kTableHelpButton, OnHelp),
    END_RESPONSE_TABLE;

CardyxHemodynamicsTableView::CardyxHemodynamicsTableView(owl::TWindow* parent,
                                                         IDocViewClass* viewClass,
                                                         IDocView2* docView,
                                                         IUnknown* hostDocument,
                                                         owl::TModule* module)
    : CardyxViewBase(parent, viewClass, docView, hostDocument, ViewTexts::Load(kViewNameText),
                     module, kModelHemoTable) {
  // The buttons start without position or size because EvSize places them. They are children of
  // this window, and OWL deletes children with their parent, so the destructor has nothing to do
  // for them.
  export_ = new owl::TButton(this, kTableExportButton, u"Export...", 0, 0, 0, 0);
  options_ = new owl::TButton(this, kTableOptionsButton, u"Options...", 0, 0, 0, 0);
  dataPad_ = new owl::TButton(this, kTableDataPadButton, u"Add to Data Pad", 0, 0, 0, 0);
  help_ = new QorControls::TBmpTxtButton(this, kTableHelpButton, u"");
}

CardyxHemodynamicsTableView::~CardyxHemodynamicsTableView() = default;

HRESULT CardyxHemodynamicsTableView::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The action handler is the one interface offered besides IUnknown, and both answers are the
  // same pointer.
  if (iid != IID_IUnknown && iid != IID_ITableUserActionHandler) return E_NOINTERFACE;
  *out = static_cast<ITableUserActionHandler*>(this);
  AddRef();
  return S_OK;
}

// Attach takes over the reference the document's getter hands out, and the query adds one for the
// returned pointer, so the caller's ComPtr releases exactly what it holds. The result is empty
// without a document or when the object lacks the interface.
ComPtr<ITableViewManager> CardyxHemodynamicsTableView::Manager() const {
  ComPtr<ITableViewManager> manager;
  if (!HasDocument()) return manager;
  ComPtr<IUnknown> object;
  object.Attach(Document()->GetTableViewManager());
  if (object) object->QueryInterface(IID_ITableViewManager, manager.ReleaseAndGetVoidAddress());
  return manager;
}

// The cast retraces the route by which the object was turned into an IUnknown, through
// ITableDataManager. The class has two IUnknown bases, so another route could give a wrong
// address. Attach adopts the getter's reference.
ComPtr<CardyxHemodynamicsTableViewData> CardyxHemodynamicsTableView::Data() const {
  ComPtr<CardyxHemodynamicsTableViewData> data;
  if (!HasDocument()) return data;
  // The document's data object is always this class (made by the table seam).
  data.Attach(static_cast<CardyxHemodynamicsTableViewData*>(
      static_cast<ITableDataManager*>(Document()->GetTableViewData())));
  return data;
}

owl::TButton* CardyxHemodynamicsTableView::Button(int id) const {
  switch (id) {
    case kTableExportButton:
      return export_;
    case kTableOptionsButton:
      return options_;
    case kTableDataPadButton:
      return dataPad_;
    // The help button's id ends here too and gives null, like an unknown id.
    default:
      return nullptr;
  }
}

// Counts the title row: a main table of 10 loops gives 11. Zero means there is no data object.
LONG CardyxHemodynamicsTableView::StoredRows(DWORD area) const {
  ComPtr<CardyxHemodynamicsTableViewData> data = Data();
  LONG rows = 0;
  if (data) data->GetStoredRowCount(area, &rows);
  return rows;
}

// ---- window -----------------------------------------------------------------------------------

void CardyxHemodynamicsTableView::SetupWindow() {
  // The data object is passed twice, once for each of its interfaces, and this view goes along as
  // the handler of the table's actions. If either object is missing no table window is made, but
  // the buttons are still set up.
  ComPtr<ITableViewManager> manager = Manager();
  ComPtr<CardyxHemodynamicsTableViewData> data = Data();
  if (manager && data) {
    manager->CreateTableWindow(
        kTableViewOptions, HWindow, static_cast<ITrellDataDocument*>(Document()->DataDocument()),
        static_cast<IMessageHandler*>(Proxy()), data.Get(), data.Get(), this, nullptr);
  }
  CardyxViewBase::SetupWindow();
  HFONT font = ViewFont();
  for (owl::TButton* button : {export_, options_, dataPad_})
    if (button->GetHandle() != nullptr) button->SetWindowFont(font, false);
  help_->SetGlyphResource(kHelpGlyph);
  help_->SetTipText(std::u16string(ViewTexts::Load(kHelpTipText).View()));
  Refresh(kRefreshAll);
  // The table's fonts are known now: the button row is placed again for the table's least height.
  const owl::TRect client = GetClientRect();
  if (client.right > client.left && client.bottom > client.top)
    EvSize(SIZE_RESTORED, owl::TSize(client.right - client.left, client.bottom - client.top));
}

void CardyxHemodynamicsTableView::CleanupWindow() {
  // The table window was given this view as its action handler, so it goes before the view's own
  // window is taken down.
  if (ComPtr<ITableViewManager> manager = Manager()) manager->DestroyTableWindow();
  CardyxViewBase::CleanupWindow();
}

void CardyxHemodynamicsTableView::GetWindowClass(WNDCLASSW& wc) {
  CardyxViewBase::GetWindowClass(wc);
  // With these styles Windows repaints the whole client area whenever its width or height changes,
  // not just the strip uncovered.
  wc.style |= CS_HREDRAW | CS_VREDRAW;
}

void CardyxHemodynamicsTableView::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  CardyxViewBase::Paint(dc, erase, rect);
  ::FillRect(dc.GetHDC(), &rect, ::GetSysColorBrush(COLOR_BTNFACE));
  // The columns are brought up to date before their titles are measured; the other way round, the
  // widths would be fitted to the old columns.
  if (ComPtr<ITableViewManager> manager = Manager()) manager->ColumnsChanged(0);
  WidenColumnsToTitles();
}

// Widens columns whose title would be cut and never narrows one, so wider columns set by the user
// survive. The main and the summary grid are handled separately, each with its own title font.
void CardyxHemodynamicsTableView::WidenColumnsToTitles() {
  ComPtr<ITableViewManager> manager = Manager();
  TVF_TableView* window = manager ? Framework(manager.Get())->TableWindow() : nullptr;
  if (window == nullptr) return;
  for (TVF_Grid::GridControl* grid : {static_cast<TVF_Grid::GridControl*>(window->MainGrid()),
                                      static_cast<TVF_Grid::GridControl*>(window->SummaryGrid())}) {
    // A grid without a window has no device context to measure with.
    if (grid == nullptr || grid->GetHandle() == nullptr || grid->Pane() == nullptr) continue;
    HDC dc = ::GetDC(grid->GetHandle());
    // The title font must be selected for the measurement; the previous object is put back before
    // the context is released, as GDI requires.
    HGDIOBJ old = ::SelectObject(dc, grid->TitleFont());
    const auto width = [dc](const Qor::String& text) {
      SIZE size{0, 0};
      ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.Length()), &size);
      return static_cast<int>(size.cx);
    };
    TVF_Grid::GridPane* pane = grid->Pane();
    for (int i = 0; i < pane->ColumnCount(); ++i) {
      TVF_Grid::GridColumn* c = pane->Column(i);
      // Hidden, zero-width and untitled columns are skipped, so widening cannot bring a hidden
      // column back into sight.
      if (c == nullptr || c->hiddenKind || c->width <= 0 || c->title.IsEmpty()) continue;
      // Where a short title exists, room for the narrower of the two is enough.
      const int least =
          c->shortTitle.IsEmpty() ? width(c->title) : std::min(width(c->title), width(c->shortTitle));
      // The title's box runs from a pixel inside the column's left edge to its right edge; the
      // margins are those of a column fitted to its title.
      if (c->width - 1 < least)
        grid->SetColumnWidth({c->number + grid->fixedColumns, grid->fixedColumns}, least + 4);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(grid->GetHandle(), dc);
  }
}

// Divides the client area between the table above and the button row below. The table manager
// receives the rectangle and the scaled column widths, and the buttons are placed directly.
// SetupWindow calls this a second time once the fonts are set.
void CardyxHemodynamicsTableView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  CardyxViewBase::EvSize(sizeType, size);
  ComPtr<ITableViewManager> manager = Manager();
  const auto [dpiX, dpiY] = GetWindowDpi(HWindow);
  // 96 dots per inch is the unscaled size, so at 144 the factor is 1.5 and the default column of
  // 100 units becomes 150 pixels.
  const double sx = dpiX / 96.0, sy = dpiY / 96.0;
  const auto scaled = [](double units, double scale) { return static_cast<int>(units * scale); };
  // The same default column width at every size: a changed default resets the user's layout.
  const LONG columnWidth = scaled(100, sx);
  // An empty size gives the table an empty rectangle but leaves the buttons and their shown state
  // untouched.
  if (size.cx == 0 && size.cy == 0) {
    if (manager) manager->Move(0, 0, 0, 0, 0, scaled(60, sx), columnWidth, 0);
    return;
  }
  // At 96 dots per inch and a height of 400 the table gets 400 - (23 + 8 + 8) = 361. The buttons
  // start at 400 - 23 - 8 = 369, which leaves 8 pixels above and below them. The maximum keeps a
  // very low window from giving a negative height.
  const int bh = scaled(23, sy), mg = scaled(8, sy);
  const owl::TRect client = GetClientRect();
  LONG height = std::max<LONG>(client.bottom - client.top - (bh + mg + 8), 0);
  // The buttons give way to the table where the table would have no room for its titles, a row
  // and the scroll bars that reach the rest: the table then takes the whole view, and the
  // buttons stand below its edge, hidden.
  TVF_TableView* window = manager ? Framework(manager.Get())->TableWindow() : nullptr;
  // Without a table window there is no least height to respect, so the buttons stay.
  const bool buttonsShown =
      window == nullptr || height >= window->LeastHeight();
  if (!buttonsShown) height = client.bottom - client.top;
  const int top = buttonsShown ? size.cy - bh - mg : size.cy + mg;
  // Unscaled, the help button spans 8 to 38, export starts at 44, options at 125 and data pad at
  // 206.
  const int helpWidth = scaled(30, sx), gap = scaled(6, sx), bw = scaled(75, sx);
  const auto place = [&](owl::TWindow* button, int x, int w) {
    if (button->GetHandle() != nullptr)
      ::SetWindowPos(button->GetHandle(), nullptr, x, top, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(help_, 8, helpWidth);
  place(export_, 8 + helpWidth + gap, bw);
  place(options_, 8 + helpWidth + bw + 2 * gap, bw);
  // Half as wide again for its longer caption. The width bw is already scaled, hence the factor
  // 1.0, which just cuts 112.5 to 112.
  place(dataPad_, 8 + helpWidth + 2 * bw + 3 * gap, scaled(1.5 * bw, 1.0));
  // The two flags are opposites while nothing changes, so equality means the row has just appeared
  // or just given way. ShowWindow is thus called at the change and not at every step of a resize.
  if (buttonsShown == buttonsGaveWay_) {
    // Those the view's edge cuts are hidden again as the view paints.
    buttonsGaveWay_ = !buttonsShown;
    for (owl::TWindow* button :
         std::initializer_list<owl::TWindow*>{help_, export_, options_, dataPad_}) {
      if (button->GetHandle() != nullptr)
        ::ShowWindow(button->GetHandle(), buttonsShown ? SW_SHOWNA : SW_HIDE);
    }
  }
  if (manager) {
    manager->Move(0, client.left, client.top, client.right - client.left, height, scaled(60, sx),
                  columnWidth, 0);
  }
  // Covers the table's share of the client area; the update that follows paints it at once instead
  // of waiting for the message queue.
  RECT area{client.left, client.top, client.right, client.top + height};
  ::InvalidateRect(HWindow, &area, TRUE);
  ::UpdateWindow(HWindow);
}

Qor::String CardyxHemodynamicsTableView::GetCopyCommandText() {
  return Qor::String(u"Copy Cardyx Hemodynamics Table");
}

Qor::String CardyxHemodynamicsTableView::GetPrintCommandText() {
  return Qor::String(u"Print Cardyx Hemodynamics Table");
}

// ---- refresh ----------------------------------------------------------------------------------

void CardyxHemodynamicsTableView::Refresh(std::uint32_t flags) {
  ComPtr<ITableViewManager> manager = Manager();
  if (!manager || !BoundModel()) return;
  // Stays set while rows are selected below, so that SelectionChanged does not send the loop back
  // to the document as if the user had picked it.
  refreshing_ = true;
  const ModelBaseNoTpl& model = *BoundModel();
  manager->SetOptions(GetTableSummaryShown(model) ? kTableViewOptionsWithSummary
                                                  : kTableViewOptions);
  if (flags & (kChangeSelectLoop | kChangeSelectLoopToo)) {
    std::int32_t selected = -1;
    if (std::shared_ptr<ModelBaseNoTpl> setup = Document()->GetModel(kModelSetup))
      selected = ReadInt(*setup, kSettingSelectedLoop, -1);
    // Rows are plain loop indexes + 1; -1 (no loop) clears the selection, and so does an index
    // of no row (a stored value beyond the loops): the row is computed where it cannot overflow
    // and the table manager checks it against the rows it holds.
    const std::int64_t row = std::int64_t{selected} + 1;
    // Loop 4 selects the half-open range 5 to 6, one row. The upper bound is excluded as well
    // because row + 1 must still fit a LONG.
    if (row <= 0 || row >= std::numeric_limits<LONG>::max())
      manager->SelectRows(TableView::kMainArea, 0, 0);
    else
      manager->SelectRows(TableView::kMainArea, static_cast<LONG>(row), static_cast<LONG>(row + 1));
  }
  const bool showLatest = ReadBool(model, kSettingTableOption57);
  // The manager expects a VARIANT_BOOL, in which true is -1.
  manager->SetShowLatestRow(0, showLatest ? -1 : 0);
  ComPtr<CardyxHemodynamicsTableViewData> data = Data();
  if (!showLatest && data && data->Results() != nullptr && data->Results()->IsOnlineAnalysis())
    manager->ScrollToRow(TableView::kMainArea, -1);
  manager->ColumnsChanged(0);
  refreshing_ = false;
}

// ---- the table's actions ----------------------------------------------------------------------

HRESULT CardyxHemodynamicsTableView::SelectionChanged(DWORD area,
                                                      const TableView::SelectedColumnRows* ranges,
                                                      LONG count) {
  // Handles selection reports from both tables. It keeps at most one of them selected, and it
  // tells the document which loop was picked when the user selects a single row of the main table.
  if (count == 0 || ranges == nullptr) return S_OK;
  // A cleared selection arrives as one empty range. Clearing the other table reports exactly that
  // back here, and clearing in turn would wipe the selection the user has just made: only a
  // selection that holds rows clears the other table.
  const bool cleared = count == 1 && ranges[0].rowEnd <= ranges[0].rowBegin;
  if (cleared) return S_OK;
  const bool fromMain = (area & TableView::kMainArea) != 0;
  // Select all and the CSV export need both selections to stand together, so they raise this flag
  // to stop one table from clearing the other.
  if (!selectingAll_) {
    if (ComPtr<ITableViewManager> manager = Manager())
      manager->SelectRows(fromMain ? TableView::kSummaryArea : TableView::kMainArea, 0, 0);
  }
  // Row ranges are half-open: 3 to 4 is one row and sends loop index 2. A start below 1 is the
  // title row, which belongs to no loop.
  if (!selectingAllRows_ && fromMain && !refreshing_ && HasDocument() &&
      ranges[0].rowEnd - ranges[0].rowBegin == 1 && ranges[0].rowBegin >= 1) {
    const auto row = static_cast<std::uint32_t>(ranges[0].rowBegin - 1);
    Document()->SendNewMessage(Commands::MsgData1(kTableRowSelectedMessage, row).Record(), 0);
  }
  return S_OK;
}

HRESULT CardyxHemodynamicsTableView::CellClicked(DWORD area, TableView::CellCoordinate cell) {
  // Reacts to a double click on a title, from column 1 on; other clicks are accepted without
  // effect.
  if ((area & TableView::kAreaDoubleClick) == 0 || TableView::CellRow(cell) != 0 ||
      TableView::CellColumn(cell) < 1)
    return S_OK;
  ComPtr<CardyxHemodynamicsTableViewData> data = Data();
  if (!data) return S_OK;
  // The clicked position is looked up in a freshly built list, so that it matches the columns
  // chosen at this moment.
  data->BuildColumns();
  const std::int32_t parameter =
      data->ParameterAt(static_cast<std::int32_t>(TableView::CellColumn(cell)));
  if (parameter < 0) return S_OK;
  TableView::SigFigDialog dialog(this);
  dialog.figures = data->FormatOf(parameter).precision;
  dialog.applyToAll = false;
  if (dialog.Execute() != IDOK) return S_OK;
  // The formats belong to the document's data object and not to this view, so the chosen figures
  // remain after the window is closed. Applying to all also reaches columns that are hidden now.
  if (dialog.applyToAll)
    data->SetEveryPrecision(dialog.figures);
  else
    data->FormatOf(parameter).precision = dialog.figures;
  if (ComPtr<ITableViewManager> manager = Manager()) manager->ColumnsChanged(0);
  return S_OK;
}

HRESULT CardyxHemodynamicsTableView::ShowLatestRowToggled(DWORD, VARIANT_BOOL state) {
  if (const std::shared_ptr<ModelBaseNoTpl>& model = BoundModel()) {
    // A locked setting keeps its value whatever the table reports.
    if (!model->IsLocked(kSettingTableOption57)) SetTableSetting57(*model, state != 0);
    model->Commit();
  }
  return S_OK;
}

LONG CardyxHemodynamicsTableView::OnSelectAll() {
  ComPtr<ITableViewManager> manager = Manager();
  if (!manager) return 1;
  // Both flags are needed. Without the first, selecting the summary would clear the main table;
  // without the second, a table with one loop would report the range 1 to 2 as a loop picked by
  // the user.
  selectingAll_ = selectingAllRows_ = true;
  // Starts after the title row. The stored count includes that row, so it serves directly as the
  // exclusive end: 10 loops give 1 to 11. In the summary, 1 to 5 covers its four figures.
  manager->SelectRows(TableView::kMainArea, 1, StoredRows(TableView::kMainArea));
  manager->SelectRows(TableView::kSummaryArea, 1, 5);
  selectingAll_ = selectingAllRows_ = false;
  return 1;
}

// ---- host events --------------------------------------------------------------------------------

void CardyxHemodynamicsTableView::OnDefaultSizeEvent(LONG_PTR data) {
  // The event carries the address of the host's SIZE as an integer, and the answer is written
  // there.
  if (data != 0) *reinterpret_cast<SIZE*>(data) = SIZE{kDefaultWidth, kDefaultHeight};
}

void CardyxHemodynamicsTableView::OnUpdateTableCommand(IKivCommandEnabler* enabler) {
  // The stored count includes the title row, so a table without loops still gives 1 and enables
  // the command; 0 comes from a missing data object.
  if (enabler != nullptr)
    enabler->Enable(StoredRows(TableView::kMainArea) != 0 ? VARIANT_TRUE : VARIANT_FALSE);
}

void CardyxHemodynamicsTableView::OnColumnsChangedEvent(LONG_PTR) {
  if (ComPtr<ITableViewManager> manager = Manager()) manager->ColumnsChanged(0);
  // The repaint matters beyond the drawing, as Paint is where the columns are widened to their new
  // titles.
  if (HWindow != nullptr) ::InvalidateRect(HWindow, nullptr, TRUE);
}

// ---- buttons ----------------------------------------------------------------------------------

void CardyxHemodynamicsTableView::OnExport() {
  char16_t folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(HWindow, CSIDL_PERSONAL, nullptr, 0, folder))) return;
  // Windows expects pairs of caption and pattern, each ended by a null, with one more null closing
  // the list. The nulls are pushed one by one because appending a literal stops at its terminator.
  std::u16string filter;
  filter.append(u"Cardyx Table View Text File (*.txt)").push_back(0);
  filter.append(u"*.txt").push_back(0);
  filter.append(TableView::kCsvFilterName).push_back(0);
  filter.append(TableView::kCsvFilterPattern).push_back(0);
  filter.push_back(0);
  // The empty string means the dialog opens without a suggested file name.
  char16_t name[256] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = HWindow;
  ofn.lpstrTitle = u"Export Cardyx Table View Data";
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrFile = name;
  ofn.nMaxFile = 256;
  ofn.lpstrDefExt = u"txt";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (!::GetSaveFileNameW(&ofn)) return;
  const std::u16string path(name);
  // The extension of the chosen path decides the format, not the filter picked in the dialog. Only
  // A to Z are lowered, which is enough for "CSV" to match.
  const std::size_t dot = path.rfind(u'.');
  std::u16string extension = dot == std::u16string::npos ? path : path.substr(dot + 1);
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (extension != u"csv") {
    // The text route reports its own write errors, so nothing is checked here.
    WriteTextExport(path, BoundModel() && GetTableSummaryShown(*BoundModel()));
    return;
  }
  ComPtr<ITableViewManager> manager = Manager();
  if (!manager) return;
  // The window's CSV takes only the selected rows while there is a selection: the export is of
  // the whole table, so both selections are put aside around it (without reports) and restored.
  TVF_TableView* window = Framework(manager.Get())->TableWindow();
  TVF_Grid::GridSelection* selections[2] = {nullptr, nullptr};
  TVF_Grid::GridRange saved[2];
  if (window != nullptr) {
    TVF_Grid::GridControl* grids[2] = {window->MainGrid(), window->SummaryGrid()};
    for (int i = 0; i < 2; ++i) {
      selections[i] = grids[i] != nullptr ? grids[i]->Selection() : nullptr;
      // The ranges are copied before the clearing below, which would otherwise destroy them.
      if (selections[i] != nullptr) saved[i] = selections[i]->range;
    }
  }
  selectingAll_ = selectingAllRows_ = true;
  for (TVF_Grid::GridSelection* selection : selections)
    if (selection != nullptr) selection->ClearSelection();
  const HRESULT hr = manager->ExportCsv(0, path.c_str());
  // The flags are still raised here, so putting back one range neither clears the other nor sends
  // a loop message. A table that had no valid range stays unselected.
  for (int i = 0; i < 2; ++i)
    if (selections[i] != nullptr && saved[i].IsValid()) selections[i]->SetSelectionRange(saved[i]);
  selectingAll_ = selectingAllRows_ = false;
  if (FAILED(hr)) ReportWriteError(path);
}

void CardyxHemodynamicsTableView::OnOptions() {
  if (!HasDocument() || !BoundModel()) return;
  // The dialog works on a copy, so cancelling leaves the view's model as it was.
  std::shared_ptr<ModelBaseNoTpl> copy = CopyModel(*BoundModel());
  if (!copy) return;
  TableViewOptionsDialog dialog(this, *Document(), copy);
  if (dialog.Execute() != IDOK) return;
  // Taken as an edit of the view's model, so the commit reports the change and marks the
  // document's settings modified.
  BoundModel()->EditFrom(*copy);
  BoundModel()->Commit();
  Refresh(kRefreshAll);
}

void CardyxHemodynamicsTableView::OnAddToDataPad() {
  // The copying is requested from the document by message; the view passes no table content
  // itself.
  if (HasDocument())
    Document()->SendNewMessage(Commands::MsgData0(kCopyTableToDataPadMessage).Record(), 0);
}

void CardyxHemodynamicsTableView::OnHelp() {
  if (IHostAppServices* app = GetHostAppServices())
    app->ShowHelpTopic(u"CardyxHelp", u"pv_hemodynamics_table");
}

// ---- text export ------------------------------------------------------------------------------

HRESULT CardyxHemodynamicsTableView::WriteTextExport(const std::u16string& fileName,
                                                     bool includeSummary) {
  ComPtr<CardyxHemodynamicsTableViewData> data = Data();
  if (!data) return E_FAIL;
  TableView::ExportProgress progress(u"Exporting Table View");
  LONG columns = 0, rows = 0, summaryRows = 0;
  // Asked for first because it also rebuilds the column list that the cell requests below rely on.
  data->GetColumnCount(TableView::kMainArea, &columns);
  data->GetStoredRowCount(TableView::kMainArea, &rows);
  data->GetStoredRowCount(TableView::kSummaryArea, &summaryRows);
  // With 10 loops and the summary, progress runs to 11 + 5 = 16 lines, titles included.
  const std::int64_t total = rows + (includeSummary ? summaryRows : 0);
  std::int64_t written = 0;
  std::u16string text;
  // One table's rows, each line's cells separated by TAB and ended by CR LF; false when the user
  // cancelled.
  const auto writeRows = [&](DWORD area, LONG count) {
    for (LONG r = 0; r < count; ++r) {
      for (LONG c = 0; c < columns; ++c) {
        Qor::String cell;
        data->GetCellText(area, TableView::MakeCell(static_cast<std::uint32_t>(r),
                                                    static_cast<std::uint32_t>(c)),
                          &cell);
        text += cell.View();
        text += c + 1 < columns ? u"\t" : u"\r\n";
      }
      if (progress.Report(++written, total)) return false;
    }
    return true;
  };
  // Area 0 lacks the summary bit and so reads the main table. Its row 0 supplies the title line,
  // which therefore needs no code of its own.
  if (!writeRows(0, rows)) return S_FALSE;
  if (includeSummary) {
    // An empty line separates the two tables.
    text += u"\r\n";
    if (!writeRows(TableView::kSummaryArea, summaryRows)) return S_FALSE;
  }
  const HRESULT hr = TableView::WriteWholeFile(fileName.c_str(), TableText::CsvBytes(text));
  if (hr != S_OK) ReportWriteError(fileName);
  return hr;
}

void CardyxHemodynamicsTableView::ReportWriteError(const std::u16string& fileName) {
  std::u16string message(ViewTexts::Load(kWriteErrorText).View());
  const std::size_t at = message.find(u"%1");
  // The 2 is the length of the placeholder; a text without one is shown unchanged.
  if (at != std::u16string::npos) message.replace(at, 2, fileName);
  ::MessageBoxW(HWindow, message.c_str(), ViewTexts::Load(kCaptionText).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

// ---- registration -------------------------------------------------------------------------------

namespace {

ViewBase* MakeTableView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                        IUnknown* hostDocument, owl::TModule* module) {
  return new CardyxHemodynamicsTableView(parent, viewClass, docView, hostDocument, module);
}

}  // namespace

void InstallHemodynamicsTable() {
  // The seam supplies the data object that Data casts to its concrete class, so the view type must
  // not be registered without it.
  InstallHemodynamicsTableSeam();
  SetViewWindowFactory(kHemoTableViewType, &MakeTableView);
}

}  // namespace Cardyx
