// table_view.h — TVF_TableView: the child window a table view manager creates inside a module view
// to show a table. It holds the main grid and, docked under it, the summary grid that shares the
// main table's columns; binds both to renderers and to the manager's data interfaces; keeps the
// host's channel titles as the grids' list strings; lays the grids out and keeps them scrolling
// in step; turns the grids' column-resize and column-move events into layout changes; answers the
// host's copy, print and preview messages; and raises its own events for observers.
//
// Layout: both grids get row height = main cell font height + 1. The summary strip, when shown,
// is font height × (the summary's title rows + its rows) + 32 pixels high at the bottom; the main
// grid fills the rest and has its own horizontal bar only while the summary is hidden (the
// summary's bar serves both, since the grids scroll in step).
//
// Events raised (observers attach to the ISubject face): 0x80140007 {display position, width} and
// 0x8014000A {from, to}, each after a grid raised it. A column move changes the display order only
// with option 0x10 (the grids start a move only with it too).
//
// Printing (host messages 0x8001000B print, 0x8001000C preview): each grid with a valid selection
// prints it as its own job, the main grid first; with no selection in either, the whole main table
// and, while the summary is shown, the whole summary table; option 0x100 always prints the whole
// tables. A printout's title is "<document title>: <table name>".
//
// Everything runs on the user-interface thread. The manager owns the window (and deletes it); the
// host objects handed in are kept without references and must outlive the window's binding.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostclient/kiv_event_handler.h"
#include "hostclient/kiv_subject.h"
#include "hostclient/printout_interfaces.h"
#include "platform/owl/window.h"
#include "tableview/grid_control.h"
#include "tableview/table_export.h"
#include "tableview/table_renderer.h"

// The host's copy, print and print-preview messages, answered by the table window.
inline constexpr DWORD kHostMessageCopy = 0x80010008;
inline constexpr DWORD kHostMessagePrint = 0x8001000B;
inline constexpr DWORD kHostMessagePreview = 0x8001000C;
// Extra pixels of the summary strip beyond its rows.
inline constexpr int kSummaryStripExtra = 32;
// The main grid's row-label pane is this many average characters of its font wide.
inline constexpr int kRowLabelAverageChars = 6;
// Wheel units per scrolled row.
inline constexpr int kWheelUnitsPerRow = 120;

class TVF_TableView : public owl::TWindow, public KivSubject, public KivCppEventHandler {
  KIV_DECLARE_EVENT_TABLE(TVF_TableView, KivCppEventHandler)

 public:
  // Creates the window object and both grids (not yet their windows) as children of `parent`;
  // sets the main grid's row-label width; adds the table view's message handler as a child of
  // `hostViewHandler` (an IMessageHandler; nullable); attaches the observer to `hostDocument`
  // (its ISubject face) and to each object reached through its parent link (IHostParentLink).
  TVF_TableView(owl::TWindow* parent, ITableViewMgrInternal* mgr, IUnknown* hostDocument,
                IUnknown* hostViewHandler);
  ~TVF_TableView() override;

  LPCWSTR GetClassName() override { return u"TVF_TableView"; }
  // The class's background brush is the button-face colour.
  void GetWindowClass(WNDCLASSW& wc) override;
  // Row labels from the renderers, and the table view observes both grids.
  void SetupWindow() override;
  // Keys of the window and its children: with Ctrl down key messages are not pre-processed and
  // WM_CHAR never is; WM_KEYDOWN goes to the main grid's key table and is consumed when the grid
  // took it; other messages go through IsDialogMessage for the table window.
  bool PreProcessMsg(MSG& msg) override;

  // A new renderer for each grid (one reference for the caller).
  virtual TVF_Renderer* CreateMainRenderer();
  virtual TVF_Renderer* CreateSummaryRenderer();

  // Builds the channel titles into both grids' list strings, gives both grids the interfaces
  // with their area (8 main, 16 summary), creates and binds both renderers, applies the options
  // and refreshes. `data` and `actions` are the manager's own (they map display columns to data
  // columns); `rowInfo` and `lists` are the user's.
  void Bind(DWORD options, ITableDataManager* data, ITableStoredRowInfo* rowInfo,
            ITableUserActionHandler* actions, IListGenerator* lists);
  // Stores the option word, sets each grid's options from it and lays out.
  void SetOptions(DWORD options);
  void Layout();
  // The least height at which the table shows its loop grid's titles, a row and the scroll bars
  // that reach its other rows and columns, each whole.
  int LeastHeight() const;
  // Gives both grids the wider of their row-label widths (a grid whose width is still unset keeps
  // it unset), so the summary's columns stand exactly under the main grid's.
  void MatchRowLabelWidths();
  // Rebuilds the columns of both grids for `columnCount` columns (the summary only while shown),
  // keeping the horizontal position unless columns were removed (then both start at column 0).
  void Refresh(std::int32_t columnCount);
  // Before destruction: unbinds the renderers, stops observing the grids and the host document,
  // leaves the host view's handler. Also run by the destructor when not called before.
  void Detach();
  using KivSubject::Detach;

  // The exports over both grids (table_export.h).
  HRESULT BuildTableText(std::u16string_view separator, std::u16string* text);
  HRESULT CopyTableToClipboard();
  HRESULT ExportTableCsv(const char16_t* fileName);
  HRESULT AddToDataPad();
  // The printout of one grid (one reference): title "<document title>: <table name>", the
  // manager's data interface, the include-leading and with-titles flags; the grid is marked as
  // printing while the printout lives.
  IKivPrintout* CreatePrintout(TVF_Grid::EventGridControl* grid, DWORD area);
  // Prints (or previews) as the header says through the host's printing service. S_OK when every
  // job was handed over; E_FAIL without a printing service; otherwise the first failing job's
  // result.
  HRESULT PrintTables(bool preview);

  // Called from the destructor (the manager forgets its pointer).
  void SetDestroyedHook(std::function<void()> hook) { destroyedHook_ = std::move(hook); }

  // ---- State
  TVF_Grid::EventGridControl* MainGrid() const { return mainGrid_; }
  TVF_Grid::EventGridControl* SummaryGrid() const { return summaryGrid_; }
  TVF_Renderer* MainRenderer() const { return mainRenderer_; }
  TVF_Renderer* SummaryRenderer() const { return summaryRenderer_; }
  DWORD Options() const { return options_; }
  bool SummaryShown() const { return summaryShown_; }
  int SummaryHeight() const { return summaryHeight_; }
  const std::map<std::int32_t, Qor::String>& ChannelTitles() const { return channelTitles_; }
  TableView::TableExportSource ExportSource() const;

 protected:
  // WM_SIZE lays out, WM_ERASEBKGND is answered as done, WM_MOUSEWHEEL scrolls the main grid.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  void BuildChannelTitles();
  std::vector<Qor::String> ListStrings() const;
  void OnMouseWheel(int delta);
  bool ColumnsHiddenAt(int width) const;
  // `width` 0: the horizontal bar counted whatever the columns.
  int MainLeastHeight(int width, bool withHorizontalBar) const;
  bool SummaryFits(int width, int height) const;
  void AttachToHostDocument();

  // Event table members.
  void OnFirstColumnChanged(LONG_PTR data);
  void OnColumnResized(LONG_PTR data);
  void OnColumnMoved(LONG_PTR data);
  void OnGridClicked(LONG_PTR data);
  void OnChannelTitlesChanged(LONG_PTR data);
  void OnDocumentTouched(LONG_PTR data);
  LONG OnCopy();
  LONG OnPrint();
  LONG OnPreview();

  TVF_Grid::EventGridControl* mainGrid_;     // child windows (deleted with this window)
  TVF_Grid::EventGridControl* summaryGrid_;
  bool summaryShown_ = false;
  bool columnsRemoved_ = false;
  bool includeLeading_ = false;
  bool withTitles_ = false;
  bool printWholeTable_ = false;
  DWORD options_ = 0;
  std::map<std::int32_t, Qor::String> channelTitles_;
  TVF_Renderer* mainRenderer_ = nullptr;  // one reference each
  TVF_Renderer* summaryRenderer_ = nullptr;
  ITableViewMgrInternal* mgr_;
  IUnknown* hostDocument_;
  IMessageHandler* hostViewHandler_ = nullptr;
  ITableDataManager* data_ = nullptr;
  std::vector<ISubject*> observed_;  // the host document and its parents (no references)
  int summaryHeight_ = 0;
  bool detached_ = false;
  std::function<void()> destroyedHook_;
};
