// table_view_test_support.h — a table window made by a TVF_TableViewMgr inside a frame of its own,
// over a computed table (formula_table.h), with the stand-in host's data document (channels
// "Pressure", "Volume", "ECG", title "rat12") and a view message handler the table window joins.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "host/host_data_document.h"
#include "hostclient/kiv_message.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "tableview/tests/formula_table.h"
#include "tableview/tests/grid_test_support.h"
#include "testsuite/test_host.h"

namespace tableview_test {

// The host view's message handler: a handler tree root that takes nothing itself.
class ViewHandler final : public KivMessageHandler {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override;

 private:
  std::atomic<LONG> refs_{1};
};

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The manager's table window over `table` with `columns` data columns, `rows` data rows and
  // `summaryRows` summary rows, in a w × h frame, moved to fill it (row labels 6 average
  // characters, default width 100); `observer` watches the table window.
  void MakeWindow(DWORD options, int columns, int rows, int summaryRows, int w = 600, int h = 400);
  TVF_TableView* View() const { return mgr->TableWindow(); }
  TVF_Grid::EventGridControl* Main() const { return View()->MainGrid(); }
  TVF_Grid::EventGridControl* Summary() const { return View()->SummaryGrid(); }
  Kiv::Host& Host() { return host_->host(); }
  HWND Frame() const { return frame_; }
  // Delivers a host message to the view's handler through the hub; S_OK when taken.
  HRESULT SendHostMessage(DWORD id);
  // The average character width of the grid's cell font.
  static int AverageCharWidth(TVF_Grid::GridControl* grid);

  FormulaTable table;
  RecordingActions actions;
  RecordingObserver observer;
  TVF_TableViewMgr* mgr = nullptr;
  Kiv::HostDataDocument* document = nullptr;
  ViewHandler* handler = nullptr;

 private:
  std::optional<TestSuite::TestHost> host_;
  HWND frame_ = nullptr;
};

}  // namespace tableview_test
