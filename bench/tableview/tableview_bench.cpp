// tableview_bench.cpp — a 1024 × 768 table window (option 634: row mode, a 4-row summary) over a
// computed table of 32 data columns and N = 1 000, 50 000 or 200 000 rows (tableview/tests/
// formula_table.h: no storage per cell), headless, through the table view manager.
//
// Benchmarks (milliseconds per operation; "paint" is the window's pending painting, done at once):
//   FullRepaint/N       the whole window invalidated and painted;
//   ScrollOneRow/N      one row down (up at the end) and the paint;
//   PageDown/N          Page Down through the table window's key pre-processing and the paint
//                       (back to the top at the end);
//   ScrollToEnd/N       ScrollToRow(−1) and the paint, alternating with the top;
//   AppendRow/N         one more row: ColumnsChanged (the row count + 1) and ScrollToRow(−1) (the
//                       view's show-latest scrolling while its flag in the manager is off) and the
//                       paint;
//   ScrollMemory/N      20 000 one-row scrolls with their paints: resident memory before and after;
//   CopyToClipboard     50 000 × 32 cells as text on the clipboard;
//   ExportCsv           50 000 × 32 cells as a CSV file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <string>

#include "host/host_data_document.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/table_view.h"
#include "tableview/table_view_mgr.h"
#include "tableview/tests/formula_table.h"
#include "testsuite/test_host.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kColumns = 32;

double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0) return std::stod(line.substr(n + 1)) / 1024.0;
  return 0.0;
}

struct Scene {
  explicit Scene(int rows) {
    sw::ResetDesktop();
    gdi::ResetSysColors();
    host.emplace();
    table.columns = kColumns, table.rows = rows, table.summaryRows = 4;
    auto recording = std::make_unique<HostDoc::DataDocument>();
    recording->AddChannel(u"Pressure", u"mmHg");
    document = new Kiv::HostDataDocument(std::move(recording));
    frame = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    ITableViewManager* created = nullptr;
    CreateTableViewMgr(&created);
    mgr = static_cast<TVF_TableViewMgr*>(created);
    mgr->CreateTableWindow(634, frame, static_cast<ITrellDataDocument*>(document), nullptr, &table,
                           &table, nullptr, nullptr);
    mgr->Move(0, 0, 0, kWidth, kHeight, 48, 100, 0);
    sw::PumpUntilIdle();
  }
  ~Scene() {
    mgr->Release();
    ::DestroyWindow(frame);
    static_cast<ITrellDataDocument*>(document)->Release();
    sw::ResetDesktop();
    host.reset();
  }
  TVF_Grid::EventGridControl* Main() const { return mgr->TableWindow()->MainGrid(); }
  // Paints what is pending. The stand-in window system keeps every drawing call of a window in a
  // display list for tests; it is emptied here so that only the module's memory is measured.
  void Paint() {
    ::UpdateWindow(frame);
    sw::ClearWindowDisplayList(frame);
  }

  std::optional<TestSuite::TestHost> host;
  tableview_test::FormulaTable table;
  Kiv::HostDataDocument* document = nullptr;
  HWND frame = nullptr;
  TVF_TableViewMgr* mgr = nullptr;
};

void Milliseconds(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(50000)->Arg(200000);
}

void FullRepaint(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.mgr->TableWindow()->MainGrid()->InvalidateAll();
    scene.mgr->TableWindow()->SummaryGrid()->InvalidateAll();
    scene.Paint();
  }
}
BENCHMARK(FullRepaint)->Apply(Milliseconds);

void ScrollOneRow(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  int step = 1;
  for (auto _ : state) {
    TVF_Grid::GridPane* pane = scene.Main()->Pane();
    if (pane->firstRow + pane->visibleRows >= pane->rowCount) step = -1;
    if (pane->firstRow == 0) step = 1;
    scene.Main()->ScrollRowsBy(step);
    scene.Paint();
  }
}
BENCHMARK(ScrollOneRow)->Apply(Milliseconds);

void PageDown(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  HWND pane = scene.Main()->Pane()->HWindow;
  for (auto _ : state) {
    TVF_Grid::GridPane* p = scene.Main()->Pane();
    if (p->firstRow + p->visibleRows >= p->rowCount) {
      scene.Main()->ScrollToRow({1, 1});
    } else {
      MSG msg{pane, WM_KEYDOWN, VK_NEXT, 1, 0, {0, 0}};
      scene.mgr->TableWindow()->PreProcessMsg(msg);
    }
    scene.Paint();
  }
}
BENCHMARK(PageDown)->Apply(Milliseconds);

void ScrollToEnd(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  bool end = true;
  for (auto _ : state) {
    scene.mgr->ScrollToRow(8, end ? -1 : 1);
    end = !end;
    scene.Paint();
  }
}
BENCHMARK(ScrollToEnd)->Apply(Milliseconds);

void AppendRow(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ++scene.table.rows;
    scene.mgr->ColumnsChanged(0);
    scene.mgr->ScrollToRow(8, -1);
    scene.Paint();
  }
  state.counters["rows_at_end"] = scene.table.rows;
}
BENCHMARK(AppendRow)->Apply(Milliseconds);

void ScrollMemory(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const double before = StatusMiB("VmRSS:");
    int step = 1;
    for (int i = 0; i < 20000; ++i) {
      TVF_Grid::GridPane* pane = scene.Main()->Pane();
      if (pane->firstRow + pane->visibleRows >= pane->rowCount) step = -1;
      if (pane->firstRow == 0) step = 1;
      scene.Main()->ScrollRowsBy(step);
      scene.Paint();
    }
    const double after = StatusMiB("VmRSS:");
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = after;
    state.counters["rss_change_pct"] = 100.0 * (after - before) / before;
  }
}
BENCHMARK(ScrollMemory)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(200000)->Iterations(1);

void CopyToClipboard(benchmark::State& state) {
  Scene scene(50000);
  for (auto _ : state) {
    if (scene.mgr->TableWindow()->CopyTableToClipboard() != S_OK) state.SkipWithError("copy");
  }
  state.counters["cells"] = 50000.0 * kColumns;
}
BENCHMARK(CopyToClipboard)->Unit(benchmark::kMillisecond);

void ExportCsv(benchmark::State& state) {
  Scene scene(50000);
  const std::string path = "/tmp/tableview_bench_" + std::to_string(::getpid()) + ".csv";
  const std::u16string name = Utf8ToUtf16(path);
  for (auto _ : state) {
    if (scene.mgr->ExportCsv(0, name.c_str()) != S_OK) state.SkipWithError("csv");
  }
  std::remove(path.c_str());
  state.counters["cells"] = 50000.0 * kColumns;
}
BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
