// tracedraw_bench.cpp — painting a trace pane over one hour of a 2 kHz pressure and volume
// recording (7.2 million samples per channel, one record) in a 1600 × 500 pane of two lanes, each
// with its graticule and trace drawer, through the pane's own painting (buffered layers blitted
// onto a memory bitmap, as a window's paint does).
//
// Benchmarks:
//   FullRepaint/<samples in view per lane>  every layer of both lanes drawn again (1.6 thousand to
//                                           the whole hour);
//   PageScroll                              at 10 samples per pixel, one page (5/8 of the width)
//                                           to the right and the paint that follows;
//   LineScroll                              the same with one line (1/16 of a page);
//   CopyOnly                                a paint with nothing to draw: the lanes' and the
//                                           axis's bitmaps copied to the target alone;
//   ScrollMemory                            1000 line scrolls (1/16 of a page) with their paints:
//                                           resident memory before, after and at its highest;
//   EventMarks/hour_over:<k>/kept:<0|1>     the event drawer alone over the hour's beats (500
//                                           beats/min, found by the host's peak detector), with
//                                           1/k of the hour in view; with the iterator kept from
//                                           draw to draw or opened again for each draw.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "graph/graph_scale.h"
#include "host/host_data_document.h"
#include "host/trace_point_map.h"
#include "host/trace_record_view.h"
#include "hostclient/recording_interfaces.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/test_host.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/trace_drawers.h"

namespace {

constexpr int kRateHz = 2000;
constexpr std::int64_t kHourSamples = 3600LL * kRateHz;
constexpr int kWidth = 1600, kHeight = 500;

// Resident and peak resident memory of the process, in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0) return std::stod(line.substr(n + 1)) / 1024.0;
  }
  return 0.0;
}

// The hour, the host's document and record source over it, and the pane with two lanes.
struct Scene {
  Scene() {
    sw::ResetDesktop();
    auto data = std::make_unique<HostDoc::DataDocument>(1.0 / kRateHz);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Volume", u"uL");
    data->AddRecord();
    std::vector<float> p(static_cast<std::size_t>(kHourSamples)), v(p.size());
    const double beat = 2.0 * M_PI * 500.0 / 60.0 / kRateHz;  // 500 beats/min
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double phase = beat * static_cast<double>(i);
      const double s = std::sin(phase);
      p[i] = static_cast<float>(10.0 + 100.0 * (s > 0 ? s * s : 0.0) + 0.5 * std::sin(phase * 7.3));
      v[i] = static_cast<float>(120.0 + 40.0 * std::cos(phase));
    }
    data->SetSamples(0, 0, std::move(p));
    data->SetSamples(0, 1, std::move(v));
    doc = new Kiv::HostDataDocument(std::move(data));
    LONG type = 0;
    BSTR key = nullptr;
    doc->RegisterType(u"beats", &type, &key);
    SysFreeString(key);
    doc->InstallFormula(type, kAddressKindCalcType, u"CMPeakDet(ch1,50,0)");
    eventType = type;
    source.Attach(Kiv::CreateRecordDataSource(doc));
    pane = std::make_unique<TrellDraw::DataPane>(source.Get(), 0);
    pane->SetLaneCount(2);
    pane->AttachWindow(nullptr, nullptr);
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t ref = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
      if (pane->Lane(i)->Scale(1) == nullptr) {
        ComPtr<IGraphScale> scale;
        MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), 0, 0, 0);
        pane->Lane(i)->SetScale(1, scale.Get());
      }
      pane->Lane(i)->ChannelId(1) = ref;
      grid[i] = new TrellDraw::GraticuleDrawer(ref, 1, RGB(160, 160, 160));
      grid[i]->AddRef();
      pane->AttachDrawer(i, 0, grid[i]);
      trace[i] = new TrellDraw::PolyLineTraceDrawer(ref, 1);
      trace[i]->AddRef();
      pane->AttachDrawer(i, 0, trace[i]);
    }
    pane->SetSize({kWidth, kHeight});
    pane->Update(TrellDraw::kFullUpdate);
    for (int i = 0; i < 2; ++i) {
      const RECT lane = pane->Lane(i)->Rect();
      const RECT scaleRect{-40, 0, 0, lane.bottom - lane.top};
      IGraphScale* scale = pane->Lane(i)->Scale(1);
      scale->SetRect(&scaleRect);
      const GraphScaleRange range = i == 0 ? GraphScaleRange{120, 0} : GraphScaleRange{170, 70};
      scale->SetRange(&range);
      trace[i]->AcceptTransform(1, 0.0, 0, scale);
      grid[i]->AcceptTransform(1, 0.0, 0, scale);
    }
    target = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    old = SelectObject(target, bitmap);
  }
  ~Scene() {
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
    pane.reset();
    for (int i = 0; i < 2; ++i) {
      grid[i]->Release();
      trace[i]->Release();
    }
    source.Reset();
    doc->Release();
  }
  // Shows `samples` samples per lane from the start of the hour.
  void ShowSamples(std::int64_t samples) {
    const int w = pane->DataWidth();
    pane->SetRatio(Qor::Rational{samples, w}, nullptr, false);
    pane->rightEdge_ = w;
    // The drawers' transforms after the ratio change.
    for (int i = 0; i < 2; ++i) trace[i]->AcceptTransform(1, 0.0, 0, pane->Lane(i)->Scale(1));
    pane->MarkChildrenDirty();
  }
  void Paint() { pane->Paint(target, RECT{0, 0, kWidth, kHeight}, nullptr); }

  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  LONG eventType = 0;
  ComPtr<IHostRecordDataSource> source;
  std::unique_ptr<TrellDraw::DataPane> pane;
  TrellDraw::GraticuleDrawer* grid[2] = {nullptr, nullptr};
  TrellDraw::PolyLineTraceDrawer* trace[2] = {nullptr, nullptr};
  HDC target = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

Scene& TheScene() {
  static Scene* scene = new Scene;  // one hour, built once for every benchmark
  return *scene;
}

void FullRepaint(benchmark::State& state) {
  Scene& s = TheScene();
  s.ShowSamples(state.range(0));
  s.Paint();  // the summaries are built on the first paint
  for (auto _ : state) {
    s.pane->MarkChildrenDirty();
    s.Paint();
  }
  state.counters["samples_per_lane"] = static_cast<double>(state.range(0));
  // The picture of each view, for looking at (CARDYX_UI_OUT).
  if (const char* out = std::getenv("CARDYX_UI_OUT")) {
    gdi::SaveDcAsPng(s.target, std::string(out) + "/tracedraw_bench_" +
                                   std::to_string(state.range(0)) + ".png");
  }
}
BENCHMARK(FullRepaint)
    ->Arg(1600)
    ->Arg(16000)
    ->Arg(160000)
    ->Arg(1600000)
    ->Arg(kHourSamples)
    ->Unit(benchmark::kMillisecond);

void PageScroll(benchmark::State& state) {
  Scene& s = TheScene();
  s.ShowSamples(10LL * s.pane->DataWidth());
  s.Paint();
  const int page = s.pane->DataWidth() * 5 / 8;
  for (auto _ : state) {
    if (s.pane->rightEdge_ + page > kHourSamples / 10) {
      state.PauseTiming();
      s.ShowSamples(10LL * s.pane->DataWidth());
      s.Paint();
      state.ResumeTiming();
    }
    s.pane->rightEdge_ += page;
    s.pane->ScrollBy(-page);
    s.Paint();
  }
}
BENCHMARK(PageScroll)->Unit(benchmark::kMillisecond);

void LineScroll(benchmark::State& state) {
  Scene& s = TheScene();
  s.ShowSamples(10LL * s.pane->DataWidth());
  s.Paint();
  const int line = std::max(1, s.pane->DataWidth() * 5 / 8 / 16);
  for (auto _ : state) {
    if (s.pane->rightEdge_ + line > kHourSamples / 10) {
      state.PauseTiming();
      s.ShowSamples(10LL * s.pane->DataWidth());
      s.Paint();
      state.ResumeTiming();
    }
    s.pane->rightEdge_ += line;
    s.pane->ScrollBy(-line);
    s.Paint();
  }
}
BENCHMARK(LineScroll)->Unit(benchmark::kMillisecond);

void CopyOnly(benchmark::State& state) {
  Scene& s = TheScene();
  s.ShowSamples(10LL * s.pane->DataWidth());
  s.Paint();
  // The ring turned part way, as after scrolling: the copies come in two pieces.
  const int page = s.pane->DataWidth() * 5 / 8;
  s.pane->rightEdge_ += page;
  s.pane->ScrollBy(-page);
  s.Paint();
  for (auto _ : state) s.Paint();
}
BENCHMARK(CopyOnly)->Unit(benchmark::kMillisecond);

void ScrollMemory(benchmark::State& state) {
  Scene& s = TheScene();
  const int line = std::max(1, s.pane->DataWidth() * 5 / 8 / 16);
  for (auto _ : state) {
    s.ShowSamples(10LL * s.pane->DataWidth());
    s.Paint();
    const double before = StatusMiB("VmRSS:");
    double highest = before;
    for (int step = 0; step < 1000; ++step) {
      s.pane->rightEdge_ += line;
      s.pane->ScrollBy(-line);
      s.Paint();
      if (step % 50 == 49) highest = std::max(highest, StatusMiB("VmRSS:"));
      if (step == 249) state.counters["rss_250_MiB"] = StatusMiB("VmRSS:");
      if (step == 499) state.counters["rss_500_MiB"] = StatusMiB("VmRSS:");
      if (step == 749) state.counters["rss_750_MiB"] = StatusMiB("VmRSS:");
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = StatusMiB("VmRSS:");
    state.counters["rss_highest_MiB"] = highest;
    state.counters["peak_MiB"] = StatusMiB("VmHWM:");
    state.counters["summaries_MiB"] =
        static_cast<double>(s.doc->Summaries().Bytes()) / (1024.0 * 1024.0);
    state.counters["target_ops"] = static_cast<double>(gdi::GetDisplayList(s.target)->size());
  }
}
BENCHMARK(ScrollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The event drawer alone on the lane's bitmap: the hour's beats, all or a tenth of them in view.
void EventMarks(benchmark::State& state) {
  Scene& s = TheScene();
  auto* marks = new TrellDraw::EventDrawer((static_cast<std::uint64_t>(kAddressKindCalcType) << 32) |
                                           static_cast<std::uint32_t>(s.eventType));
  marks->AddRef();
  ComPtr<IHostRecordView> view;
  s.source->CreateRecordView(0, view.ReleaseAndGetAddressOf());
  const std::int64_t shown = kHourSamples / state.range(0);
  const Qor::Rational ratio{shown, kWidth};
  view->SetRatio(&ratio, 0);
  marks->SetPixelMap(view.Get());
  const RECT lane{0, 0, kWidth, 240};
  marks->SetLaneRect(0, &lane);
  const RECT clip{0, 0, kWidth, 240};
  // Kept (a negative flags word): the iterator stays open from draw to draw, so only the marks
  // are timed; not kept: each draw opens the host's event source again.
  const DWORD flags = state.range(1) != 0 ? 0x80000000u : 0u;
  int drawn = 0;
  for (auto _ : state) {
    marks->Draw(s.target, 0, kWidth, RecordOffset{0, 0}, 0, &clip, flags, nullptr, nullptr);
    drawn = marks->MarksDrawn();
  }
  state.counters["marks"] = drawn;
  state.counters["samples_in_view"] = static_cast<double>(shown);
  marks->Release();
}
BENCHMARK(EventMarks)
    ->ArgsProduct({{1, 10, 100}, {1, 0}})
    ->ArgNames({"hour_over", "kept"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
