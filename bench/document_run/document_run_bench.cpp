// document_run_bench.cpp — one hour of a 2 kHz pressure/volume recording at 500 beats/min
// analysed twice over the stand-in host's data document and formula engine:
//   DirectPull       the results model alone: the analyzer text installed on the internal loop
//                    channel, every record pulled in blocks of 4096 ticks, the PVA installed (what
//                    `vireonix analyze` did before it went through the document);
//   DocumentAnalyze  the module's document: AnalyzeCardyxNow over the whole channel (region,
//                    formulas, the pass in progress blocks, exclusions, PVA, views notified).
//   OnlineHour       the hour played through the host's simulated sampler in blocks of 1000
//                    samples (0.5 s of data each) into an empty recording whose document has
//                    online mode on: the time of each block (written, the loops it finished read
//                    and announced) against the block's 0.5 s, every ten minutes of data (mean,
//                    largest, last block, resident memory with and without the samples stored so
//                    far), and the loops against the offline analysis of the same samples.
//   OnlineHourViews/<record s>  the same hour sampled with the Loop View, the Hemodynamics Table
//                    and the four relation plots open (each refreshed and painted at every event
//                    33, as the host's views are), in one record (0) or in records of that many
//                    seconds: the largest block per ten minutes of data, the loop events read
//                    back per block (blocks of 8 from the host) against the loops finished, and
//                    the mean time per block of each view's refresh and paint (their tick count
//                    follows real time, as on a watched desktop, so the drawing limit is real).
//                    Set CARDYX_BENCH_REPORT_BLOCKS to report every that many blocks instead.
//                    OnlineHourViews/<record s>/1: the same without windows, the reads the six
//                    views make at each refresh (the module's share of the refresh, no painting).
//                    After the table, the blocks that end a record and start the next, and those
//                    after them, apart from the rest (their refreshes, mean and largest).
// The goals: the document's run at most 10 % slower than the direct pull; each online block under
// 1 % of its real-time length (5 ms) to the hour's end, the same loops as offline. Each prints the
// loops it read; the recording is one steady beat of the generator repeated, as in the analyzer's
// benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/formula_texts.h"
#include "analysis/host_results_adapter.h"
#include "analysis/plot_series.h"
#include "analysis/pva_formula.h"
#include "analysis/settings_source.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "fuzz/model_classes.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/record_writer.h"
#include "host/sampler.h"
#include "hostclient/document_class.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/com_object.h"
#include "platform/owl/window.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"
#include "views/cardyx_view_base.h"
#include "views/view_pictures.h"

namespace {

constexpr double kRateHz = 2000.0;
constexpr int kBeatSamples = 240;  // 60 / 500 s at 2 kHz
constexpr std::size_t kHourSamples = 3600u * 2000u;

// A fresh data document of the hour (its calculations start empty), in one record or in records
// of `recordSamples` samples.
Kiv::HostDataDocument* HourDocument(std::size_t recordSamples = kHourSamples) {
  static const std::pair<std::vector<float>, std::vector<float>> hour = [] {
    Cardyx::PvGen::Parameters params;
    params.durationS = 3.0;
    params.sampleRateHz = kRateHz;
    params.heartRateBpm = 500.0;
    params.occlusionStartS = 100.0;  // no occlusion
    params.occlusionEndS = 101.0;
    const auto g = Cardyx::PvGen::Generate(params);
    const auto& beat = g.beats[g.beats.size() / 2];
    const std::size_t first = static_cast<std::size_t>(beat.onsetS * kRateHz + 0.5);
    std::vector<float> p(kHourSamples), v(kHourSamples);
    for (std::size_t i = 0; i < kHourSamples; ++i) {
      p[i] = g.pressure[first + i % kBeatSamples];
      v[i] = g.volume[first + i % kBeatSamples];
    }
    return std::make_pair(std::move(p), std::move(v));
  }();
  auto d = std::make_unique<HostDoc::DataDocument>(1.0 / kRateHz);
  d->AddChannel(u"Pressure", u"mmHg");
  d->AddChannel(u"Volume", u"uL");
  if (recordSamples >= kHourSamples) {
    const int r = d->AddRecord();
    d->SetSamples(r, 0, hour.first);
    d->SetSamples(r, 1, hour.second);
  } else {
    for (std::size_t from = 0; from < kHourSamples; from += recordSamples) {
      const auto a = static_cast<std::ptrdiff_t>(from);
      const auto b = static_cast<std::ptrdiff_t>(std::min(kHourSamples, from + recordSamples));
      const int r = d->AddRecord();
      d->SetSamples(r, 0, std::vector<float>(hour.first.begin() + a, hour.first.begin() + b));
      d->SetSamples(r, 1, std::vector<float>(hour.second.begin() + a, hour.second.begin() + b));
    }
  }
  return new Kiv::HostDataDocument(std::move(d), &TestSuite::ModuleCalculations());
}

Cardyx::SetupSettings Settings() {
  Cardyx::SetupSettings s;
  s.pressureChannel = 0;
  s.volumeChannel = 1;
  s.wholeChannel = 1;
  s.minimumPeakHeight = 20.0;
  s.minimumPeriod = 0.0;
  return s;
}

void DirectPull(benchmark::State& state) {
  TestSuite::TestHost host;
  std::int32_t loops = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ComPtr<Kiv::HostDataDocument> data(HourDocument(), false);
    state.ResumeTiming();
    Cardyx::SettingsSource settings;
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 0);
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, 1);
    Cardyx::HostResultsAdapter adapter(data.Get());
    Cardyx::CardyxData results(&adapter, &settings);
    results.RegisterInternalChannels();
    const std::u16string analyzer =
        Cardyx::BuildAnalyzerFormula(Settings(), {}, false, Cardyx::kNoPosition,
                                     Cardyx::kNoPosition)
            .ToStdString();
    results.First().InstallAnalysisCalculations(analyzer, u"ch2", u"");
    results.BeginAnalysis();
    const HostDoc::DataDocument& doc = data->Document();
    for (int r = 0; r < doc.RecordCount(); ++r) {
      results.StartLoopEventReader(results.First().LoopType(), r, 0);
      const std::int32_t length = doc.RecordLength(r);
      for (std::int32_t end = 4096;; end += 4096) {
        const bool last = end >= length;
        results.ReadNewLoopEvents(last ? Cardyx::kNoPositionRecord : end);
        if (last) break;
      }
      results.ReleaseLoopEventReader();
    }
    results.SetPvaFormulaBuilder(Cardyx::MakePvaFormulaBuilder(settings));
    results.InstallPvaCalculation();
    loops = results.First().LoopCount();
    results.UnregisterInternalChannels();
  }
  state.counters["loops"] = loops;
}
BENCHMARK(DirectPull)->Unit(benchmark::kMillisecond)->Iterations(3);

void DocumentAnalyze(benchmark::State& state) {
  TestSuite::TestHost host;
  FuzzSupport::RegisterModelClasses();
  auto* classObject = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  std::int32_t loops = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ComPtr<Kiv::HostDataDocument> data(HourDocument(), false);
    ICustomDocument* made = nullptr;
    Kiv::OpenModuleDocument(classObject, data.Get(), &made);
    auto* doc = static_cast<Cardyx::CardyxDocument*>(made);
    auto setup = doc->GetWorkflowSetupModel();
    *setup->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    *setup->GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
    *setup->GetDoubleSetting(Cardyx::kSettingMinPeakHeight) = 20.0;
    *setup->GetDoubleSetting(Cardyx::kSettingMinPeriod) = 0.0;
    // The same analyzer text as the direct pull: Tau type and modes 0, as `vireonix analyze`
    // sets them by default.
    *doc->GetModel(Cardyx::kModelTau)->GetIntSetting(Cardyx::kSettingTauModel) = 0;
    *setup->GetIntSetting(Cardyx::kSettingStrokeVolumeMethod) = 0;
    *setup->GetIntSetting(Cardyx::kSettingEndSystoleMethod) = 0;
    *setup->GetIntSetting(Cardyx::kSettingEjectionFractionMethod) = 0;
    state.ResumeTiming();
    doc->OnAnalyzeNow();
    state.PauseTiming();
    loops = doc->Results().First().LoopCount();
    Kiv::CloseModuleDocument(data.Get(), made);
    state.ResumeTiming();
  }
  classObject->Release();
  state.counters["loops"] = loops;
}
BENCHMARK(DocumentAnalyze)->Unit(benchmark::kMillisecond)->Iterations(3);

// The module's document opened on `data` with the job's settings (as DocumentAnalyze sets them).
Cardyx::CardyxDocument* OpenWithJobSettings(ICustomDocClass* classObject,
                                            Kiv::HostDataDocument* data) {
  ICustomDocument* made = nullptr;
  Kiv::OpenModuleDocument(classObject, data, &made);
  auto* doc = static_cast<Cardyx::CardyxDocument*>(made);
  auto setup = doc->GetWorkflowSetupModel();
  *setup->GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
  *setup->GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
  *setup->GetIntSetting(Cardyx::kSettingAnalysisRegion) = 1;
  *setup->GetDoubleSetting(Cardyx::kSettingMinPeakHeight) = 20.0;
  *setup->GetDoubleSetting(Cardyx::kSettingMinPeriod) = 0.0;
  return doc;
}

// CPU milliseconds of the calling thread.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ResidentMiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void OnlineHour(benchmark::State& state) {
  TestSuite::TestHost host;
  FuzzSupport::RegisterModelClasses();
  auto* classObject = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  constexpr LONG kBlock = 1000;
  constexpr double kBlockSeconds = kBlock / kRateHz;
  constexpr std::size_t kBlocksPerTenMinutes = 600 * 2000 / kBlock;
  bool same = false;
  std::int32_t loops = 0, offlineLoops = 0;
  double lastMs = 0, worstLastTenMs = 0, worstLastTenCpuMs = 0;
  for (auto _ : state) {
    // The offline analysis of the same samples.
    ComPtr<Kiv::HostDataDocument> data(HourDocument(), false);
    Cardyx::CardyxDocument* offline = OpenWithJobSettings(classObject, data.Get());
    offline->OnAnalyzeNow();
    Cardyx::VChanData& expected = offline->Results().First();
    offlineLoops = expected.LoopCount();

    // The hour sampled with online mode on.
    ComPtr<Kiv::HostDataDocument> target(
        Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations()), false);
    Cardyx::CardyxDocument* online = OpenWithJobSettings(classObject, target.Get());
    online->OnToggleOnlineMode();
    Kiv::HostDataDocument* source = HourDocument();
    auto* sampler = new Kiv::SimulatedSampler(source, kBlock);
    source->Release();
    sampler->SetPumped(false);
    sampler->AttachRecording(static_cast<ITrellDataDocument*>(target.Get()));
    sampler->Start(kSamplingPositionUnset, VARIANT_TRUE);
    const double residentBefore = ResidentMiB();
    std::printf(
        "  wall ms per block (CPU ms of the thread in brackets)\n"
        "  data (min)  blocks  mean            largest           last            "
        "last of 0.5 s  resident MiB  less the samples\n");
    std::vector<double> times, cpus;
    times.reserve(3600 * 2);
    cpus.reserve(3600 * 2);
    for (;;) {
      const double cpuBegin = ThreadCpuMs();
      const auto begin = std::chrono::steady_clock::now();
      if (!sampler->Step()) break;
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count());
      cpus.push_back(ThreadCpuMs() - cpuBegin);
      if (times.size() % kBlocksPerTenMinutes == 0) {
        const auto n = static_cast<std::ptrdiff_t>(kBlocksPerTenMinutes);
        double sum = 0, largest = 0, cpuSum = 0, cpuLargest = 0;
        for (auto t = times.end() - n, c = cpus.end() - n; t != times.end(); ++t, ++c) {
          sum += *t;
          largest = std::max(largest, *t);
          cpuSum += *c;
          cpuLargest = std::max(cpuLargest, *c);
        }
        const double stored =
            static_cast<double>(times.size()) * kBlock * 2 * sizeof(float) / 1048576.0;
        const double resident = ResidentMiB();
        const double blocks = static_cast<double>(kBlocksPerTenMinutes);
        std::printf(
            "  %10zu  %6zu  %6.3f (%6.3f)  %7.3f (%6.3f)  %6.3f (%6.3f)  %11.3f %%  %12.1f"
            "  %16.1f\n",
            times.size() * kBlock / 2000 / 60, times.size(), sum / blocks, cpuSum / blocks, largest,
            cpuLargest, times.back(), cpus.back(), 100.0 * times.back() / 1000.0 / kBlockSeconds,
            resident, resident - stored - residentBefore);
        worstLastTenMs = largest;
        worstLastTenCpuMs = cpuLargest;
      }
    }
    sampler->DetachRecording(static_cast<ITrellDataDocument*>(target.Get()));
    sampler->Release();
    lastMs = times.empty() ? 0 : times.back();

    Cardyx::VChanData& got = online->Results().First();
    loops = got.LoopCount();
    same = loops == offlineLoops;
    for (std::int32_t i = 0; same && i < loops; ++i) {
      Cardyx::CardyxEvent a{}, b{};
      std::int32_t ra = 0, rb = 0;
      same = got.GetLoop(i, a, &ra) && expected.GetLoop(i, b, &rb) && ra == rb &&
             std::memcmp(&a, &b, sizeof a) == 0;
    }
    std::printf("  loops online %d, offline %d: %s\n", loops, offlineLoops,
                same ? "the same, bit for bit" : "DIFFERENT");
    Kiv::CloseModuleDocument(target.Get(), online);
    Kiv::CloseModuleDocument(data.Get(), offline);
  }
  classObject->Release();
  if (!same) state.SkipWithError("the online loops differ from the offline ones");
  state.counters["loops"] = loops;
  state.counters["offline_loops"] = offlineLoops;
  state.counters["last_block_ms"] = lastMs;
  state.counters["largest_last_10min_ms"] = worstLastTenMs;
  state.counters["largest_last_10min_cpu_ms"] = worstLastTenCpuMs;
}
BENCHMARK(OnlineHour)->Unit(benchmark::kSecond)->Iterations(1);

// What is refreshed at each event 33: the views themselves, or the reads they make.
class Refreshed {
 public:
  virtual ~Refreshed() = default;
  virtual std::size_t Count() const = 0;
  // Event 33 with `flags` to each; each one's time is added to its sum.
  virtual void Refresh(std::uint32_t flags) = 0;
  // The milliseconds each took since the last call.
  std::vector<double> TakeSpent() {
    std::vector<double> out(Count(), 0.0);
    out.swap(spent_);
    return out;
  }
  virtual std::string Name(std::size_t i) const = 0;

 protected:
  template <class F>
  void Timed(std::size_t i, F&& f) {
    if (spent_.size() != Count()) spent_.assign(Count(), 0.0);
    const auto begin = std::chrono::steady_clock::now();
    f();
    spent_[i] +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  }

 private:
  std::vector<double> spent_;
};

// A headless window holding module views over a document, refreshed as the host refreshes them.
class OpenViews final : public Refreshed {
 public:
  OpenViews(Cardyx::CardyxDocument& doc, std::initializer_list<const char16_t*> names) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"online bench frame";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"online bench frame", u"views", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                             600, nullptr, nullptr, nullptr, nullptr);
    for (const char16_t* name : names) {
      IUnknown* picture = nullptr;
      if (Cardyx::MakeViewPicture(doc, reinterpret_cast<LPCWSTR>(name), frame_, 800, 600,
                                  &picture) == S_OK)
        pictures_.push_back(picture);
    }
    for (HWND child = GetWindow(frame_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (auto* view = dynamic_cast<Cardyx::CardyxViewBase*>(owl::TWindow::GetWindowPtr(child)))
        views_.push_back(view);
    }
    sw::PumpUntilIdle();
  }
  ~OpenViews() {
    for (IUnknown* p : pictures_) p->Release();
    DestroyWindow(frame_);
  }
  std::size_t Count() const override { return views_.size(); }
  // Each view's refresh, then its paint.
  void Refresh(std::uint32_t flags) override {
    for (std::size_t i = 0; i < views_.size(); ++i) {
      Timed(i, [&] {
        views_[i]->Refresh(flags);
        sw::PumpUntilIdle();
      });
    }
  }
  std::string Name(std::size_t i) const override { return typeid(*views_[i]).name(); }

 private:
  HWND frame_ = nullptr;
  std::vector<IUnknown*> pictures_;
  std::vector<Cardyx::CardyxViewBase*> views_;
};

// The reads the same six views make of the results model at a refresh while online, without
// windows: the Loop View's corner points and loop traces, a screen of the table's newest rows
// and the four relation plots' points.
class SeriesReads final : public Refreshed {
 public:
  explicit SeriesReads(Cardyx::CardyxData& results)
      : series_(results, *results.Settings(), settings_, results.Host()), results_(results) {}
  std::size_t Count() const override { return 6; }
  void Refresh(std::uint32_t) override {
    std::int32_t count = 0;
    const float *x = nullptr, *y = nullptr;
    Timed(0, [&] {
      for (int kind = 15; kind <= 18 + Cardyx::kOnlineLoopWindow - 1; ++kind)
        if (kind != 16) series_.GetPointSeries(kind, count, &x, &y, nullptr, nullptr);
    });
    Timed(1, [&] {
      const std::int32_t columns = series_.BuildTableColumns();
      const std::int32_t n = results_.First().LoopCount();
      for (std::int32_t loop = std::max(0, n - 30); loop < n; ++loop)
        for (std::int32_t c = 0; c < columns; ++c) sum_ += series_.GetTableCellValue(c, loop);
    });
    const int kinds[] = {1, 3, 9, 11};
    for (std::size_t i = 0; i < 4; ++i)
      Timed(2 + i, [&] {
        series_.FillScatterSeries(kinds[i], 0, INT_MAX, count, &x, &y, nullptr, nullptr);
      });
  }
  std::string Name(std::size_t i) const override {
    static const char* const names[] = {"loop-view-series", "table-rows", "prsw", "dpdt",
                                        "pva-edv",          "pva-esp"};
    return names[i];
  }

 private:
  Cardyx::PlotSeriesSettings settings_;
  Cardyx::PlotSeries series_;
  Cardyx::CardyxData& results_;
  double sum_ = 0;
};

void OnlineHourViews(benchmark::State& state) {
  TestSuite::TestHost host;
  FuzzSupport::RegisterModelClasses();
  auto* classObject = RegisterCardyxDocumentClass<Cardyx::CardyxDocument>(nullptr);
  constexpr LONG kBlock = 1000;
  const std::size_t kBlocksPerTenMinutes =
      std::getenv("CARDYX_BENCH_REPORT_BLOCKS")
          ? std::strtoul(std::getenv("CARDYX_BENCH_REPORT_BLOCKS"), nullptr, 10)
          : 600 * 2000 / kBlock;
  const std::size_t recordSamples =
      state.range(0) == 0 ? kHourSamples : static_cast<std::size_t>(state.range(0) * 2000);
  std::int32_t loops = 0;
  double largestLastTen = 0, largestAll = 0, stopMs = 0;
  std::size_t viewCount = 0;
  for (auto _ : state) {
    ComPtr<Kiv::HostDataDocument> target(
        Kiv::CreateWritableDataDocument(&TestSuite::ModuleCalculations()), false);
    Cardyx::CardyxDocument* online = OpenWithJobSettings(classObject, target.Get());
    online->OnToggleOnlineMode();
    Kiv::HostDocument* hostDoc = Kiv::DocumentAttachService::Instance().Find(online);
    const DWORD refresh = GetCardyxId(Cardyx::kViewsRefreshEvent);
    std::unique_ptr<Refreshed> refreshed;
    // The painted views are watched as sampling comes in, as on a real desktop: the tick count
    // they measure their drawing against follows real time (the Loop View gives up drawing
    // after 700 ms of it when sampling ends and the whole hour is to be drawn).
    sw::clock::SetTicksFollowRealTime(state.range(1) == 0);
    if (state.range(1) == 0)
      refreshed = std::make_unique<OpenViews>(
          *online, std::initializer_list<const char16_t*>{u"loop", u"table", u"prsw", u"dpdt",
                                                          u"pva-edv", u"pva-esp"});
    else
      refreshed = std::make_unique<SeriesReads>(online->Results());
    Refreshed& views = *refreshed;
    viewCount = views.Count();
    Kiv::HostDataDocument* source = HourDocument(recordSamples);
    auto* sampler = new Kiv::SimulatedSampler(source, kBlock);
    source->Release();
    sampler->SetPumped(false);
    sampler->AttachRecording(static_cast<ITrellDataDocument*>(target.Get()));
    sampler->Start(kSamplingPositionUnset, VARIANT_TRUE);
    std::printf(
        "  %s; %zu views%s; wall ms per block (the block's write, its loops read and the views "
        "refreshed and painted; the largest block's CPU ms of the thread beside it)\n"
        "  data (min)  blocks  mean    largest (CPU)     last    loops   opens/block  "
        "calculations run  mean ms per block of each view:",
        state.range(0) == 0 ? "one record" : "records of the given seconds", viewCount,
        state.range(1) == 0 ? "" : " (their reads alone, no windows)");
    for (std::size_t i = 0; i < viewCount; ++i) std::printf(" %s", views.Name(i).c_str());
    std::printf("\n");
    std::vector<double> times, cpus;
    times.reserve(3600 * 2);
    cpus.reserve(3600 * 2);
    std::size_t seen = hostDoc ? hostDoc->RaisedEvents().size() : 0;
    int opensBefore = target->EventOpens();
    std::size_t reported = 0;
    // The blocks since the last report: mean, largest, last, and each view's mean.
    const auto report = [&] {
      const auto n = static_cast<std::ptrdiff_t>(times.size() - reported);
      if (n <= 0) return;
      reported = times.size();
      double sum = 0, largest = 0, largestCpu = 0;
      for (auto t = times.end() - n, c = cpus.end() - n; t != times.end(); ++t, ++c) {
        sum += *t;
        if (*t > largest) largestCpu = *c;
        largest = std::max(largest, *t);
      }
      const int opens = target->EventOpens() - opensBefore;
      opensBefore = target->EventOpens();
      std::printf("  %10zu  %6zu  %6.3f  %7.3f (%6.3f)  %6.3f  %6d  %11.2f  %16d ",
                  (times.size() * kBlock + 1999) / 2000 / 60, times.size(),
                  sum / static_cast<double>(n), largest, largestCpu, times.back(),
                  online->Results().First().LoopCount(),
                  static_cast<double>(opens) / static_cast<double>(n),
                  target->EventCache().ProducerCount());
      for (double spent : views.TakeSpent()) std::printf(" %7.3f", spent / static_cast<double>(n));
      std::printf("\n");
      std::fflush(stdout);
      largestLastTen = largest;
      largestAll = std::max(largestAll, largest);
    };
    // The blocks by their place in a record: 0 inside a record, 1 ending one and starting the
    // next, 2 the first after such an end; each with its write (the sampler's step: the data,
    // the loops read, the record's end and start) and its refreshes apart.
    struct Kind {
      std::size_t blocks = 0, refreshes = 0;
      double sum = 0, largest = 0, largestCpu = 0, writeSum = 0, writeLargest = 0;
    } kinds[3];
    bool endedRecord = false;
    for (;;) {
      const int recordsBefore = target->Document().RecordCount();
      const double cpuBegin = ThreadCpuMs();
      const auto begin = std::chrono::steady_clock::now();
      if (!sampler->Step()) break;
      const auto written = std::chrono::steady_clock::now();
      std::size_t refreshes = 0;
      if (hostDoc) {
        const auto& raised = hostDoc->RaisedEvents();
        for (; seen < raised.size(); ++seen)
          if (raised[seen].first == refresh) {
            views.Refresh(raised[seen].second);
            ++refreshes;
          }
      }
      const auto end = std::chrono::steady_clock::now();
      const double cpuMs = ThreadCpuMs() - cpuBegin;
      const double ms = std::chrono::duration<double, std::milli>(end - begin).count();
      // The last block ends sampling, which brings every cache up to the whole recording (the
      // PVA of every loop, the fits): that is told apart from the blocks.
      if (!sampler->IsSampling()) {
        stopMs = ms;
        break;
      }
      times.push_back(ms);
      cpus.push_back(cpuMs);
      const bool endsRecord = target->Document().RecordCount() != recordsBefore;
      Kind& k = kinds[endsRecord ? 1 : endedRecord ? 2 : 0];
      endedRecord = endsRecord;
      const double writeMs = std::chrono::duration<double, std::milli>(written - begin).count();
      ++k.blocks;
      k.refreshes += refreshes;
      k.sum += ms;
      if (ms > k.largest) k.largestCpu = cpuMs;
      k.largest = std::max(k.largest, ms);
      k.writeSum += writeMs;
      k.writeLargest = std::max(k.writeLargest, writeMs);
      if (times.size() % kBlocksPerTenMinutes == 0) report();
    }
    report();  // the blocks of the last interval before the sampling's end
    static const char* const kKindNames[] = {"inside a record", "ending a record and starting the next",
                                             "the first after a record's end"};
    for (std::size_t i = 0; i < 3; ++i) {
      const Kind& k = kinds[i];
      if (k.blocks == 0) continue;
      const double n = static_cast<double>(k.blocks);
      std::printf(
          "  blocks %s: %zu, refreshes %.2f a block; mean %.3f ms, largest %.3f (CPU %.3f; the "
          "write: mean %.3f, largest %.3f)\n",
          kKindNames[i], k.blocks, static_cast<double>(k.refreshes) / n, k.sum / n, k.largest,
          k.largestCpu, k.writeSum / n, k.writeLargest);
    }
    std::printf("  the last block, with the sampling's end: %.3f ms\n", stopMs);
    sampler->DetachRecording(static_cast<ITrellDataDocument*>(target.Get()));
    sampler->Release();
    loops = online->Results().First().LoopCount();
    Kiv::CloseModuleDocument(target.Get(), online);
    sw::clock::SetTicksFollowRealTime(false);
  }
  classObject->Release();
  state.counters["views"] = static_cast<double>(viewCount);
  state.counters["loops"] = loops;
  state.counters["largest_ms"] = largestAll;
  state.counters["largest_last_10min_ms"] = largestLastTen;
  state.counters["sampling_end_ms"] = stopMs;
}
BENCHMARK(OnlineHourViews)->ArgsProduct({{0, 10}, {0, 1}})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
