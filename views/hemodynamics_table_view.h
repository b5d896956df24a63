// hemodynamics_table_view.h — Cardyx::CardyxHemodynamicsTableView, the Hemodynamics Table: the
// document's table of loops (hemodynamics_table_data.h) in a table window of the document's
// table view manager, with a Help button and the buttons "Export...", "Options..." and "Add to
// Data Pad" under it. Bound to model 12 (55 columns, 56 summary shown, 57 show latest row).
//
// Selections: one selected main row r reports loop r - 1 to the document (scriptable message
// 269); a selection in one table clears the other's. A click on a data column's title opens the
// Format Column dialog for that column. The table window's show-latest toggle writes setting 57.
//
// Exports: "Export..." asks for a file in the user's documents folder; a name ending in ".csv"
// (any case) gets the table window's CSV of every row, anything else the tab-separated text of
// WriteTextExport (with the summary when setting 56 is on); either one that cannot be written is
// reported in the same message box.
//
// Host answers: default size 750 x 400 (observer event 0x80080002), command 0x80170008 enabled
// while the table has rows, notification number 5 recomputes the columns and repaints, select
// all (0x8001000E) selects every row of both tables, 0x80010008, 0x8001000B and 0x8001000C are
// answered with 1 (the table window copies and prints). User-interface thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/com/com_object.h"
#include "tableview/table_interfaces.h"
#include "views/cardyx_view_base.h"

namespace QorControls {
class TBmpTxtButton;
}
namespace owl {
class TButton;
}

struct IKivCommandEnabler;

namespace Cardyx {

class CardyxHemodynamicsTableViewData;

inline constexpr WORD kHemoTableViewType = 2;
inline constexpr int kTableExportButton = 1000;
inline constexpr int kTableOptionsButton = 1001;
inline constexpr int kTableDataPadButton = 1002;
inline constexpr int kTableHelpButton = 9;
// The table window's option word without and with the summary table.
inline constexpr DWORD kTableViewOptions = 0x278;
inline constexpr DWORD kTableViewOptionsWithSummary = 0x27A;

class CardyxHemodynamicsTableView final : public CardyxViewBase, public ITableUserActionHandler {
  KIV_DECLARE_EVENT_TABLE(CardyxHemodynamicsTableView, CardyxViewBase)
  DECLARE_RESPONSE_TABLE(CardyxHemodynamicsTableView);

 public:
  CardyxHemodynamicsTableView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                              IUnknown* hostDocument, owl::TModule* module);
  ~CardyxHemodynamicsTableView() override;

  // IUnknown of the action handler: counted, never deleting (the window owns the view).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override { return static_cast<ULONG>(--refs_); }

  // ---- ITableUserActionHandler
  HRESULT SelectionChanged(DWORD area, const TableView::SelectedColumnRows* ranges,
                           LONG count) override;
  HRESULT CellClicked(DWORD area, TableView::CellCoordinate cell) override;
  HRESULT CellEdited(DWORD, TableView::CellCoordinate, const char16_t*) override { return E_FAIL; }
  HRESULT CellCommand(DWORD, LONG, TableView::CellCoordinate, LONG) override { return S_OK; }
  HRESULT ShowLatestRowToggled(DWORD area, VARIANT_BOOL state) override;

  // ---- view
  void Refresh(std::uint32_t flags) override;
  Qor::String GetCopyCommandText() override;
  Qor::String GetPrintCommandText() override;
  void SetupWindow() override;
  void CleanupWindow() override;
  void GetWindowClass(WNDCLASSW& wc) override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  // Widens each column of both grids narrower than its title (its short title, where it has
  // one) to hold it: a title is drawn whole or not at all, so a narrower column would never
  // show it.
  void WidenColumnsToTitles();

  void OnExport();
  void OnOptions();
  void OnAddToDataPad();
  void OnHelp();
  LONG OnSelectAll();

  // Writes the table as tab-separated text (CR LF line ends; with the summary after an empty
  // line), each character up to U+00FF as one byte, else the whole file as UTF-8 with a
  // byte-order mark. The host progress shows the percentage of lines written; a cancel leaves no
  // file (S_FALSE). A file that cannot be written is reported in a message box and leaves none
  // (the error as an HRESULT).
  HRESULT WriteTextExport(const std::u16string& fileName, bool includeSummary);

  // The document's manager and data object (a reference each; empty without them).
  ComPtr<ITableViewManager> Manager() const;
  ComPtr<CardyxHemodynamicsTableViewData> Data() const;
  QorControls::TBmpTxtButton* HelpButton() const { return help_; }
  owl::TButton* Button(int id) const;

 private:
  // The message box of an export that could not be written to `fileName`.
  void ReportWriteError(const std::u16string& fileName);

  void OnColumnsChangedEvent(LONG_PTR);
  void OnDefaultSizeEvent(LONG_PTR data);
  void OnUpdateTableCommand(IKivCommandEnabler* enabler);
  LONG AnswerHandled() { return 1; }
  LONG StoredRows(DWORD area) const;

  std::atomic<LONG> refs_{0};
  owl::TButton* export_ = nullptr;
  owl::TButton* options_ = nullptr;
  owl::TButton* dataPad_ = nullptr;
  QorControls::TBmpTxtButton* help_ = nullptr;
  bool refreshing_ = false;
  // The button row is hidden: the view is too low for it and the table both.
  bool buttonsGaveWay_ = false;
  bool selectingAll_ = false;       // no clearing of the other table
  bool selectingAllRows_ = false;   // no row report
};

// Fills the document's table seam and the view window factory of view type 2 (module start-up).
void InstallHemodynamicsTable();

}  // namespace Cardyx
