// analyzer_bench.cpp — one hour of a 2 kHz pressure/volume recording at 500 beats/min, analysed
// with every option on (sinusoidal end-systole, Tau fit, stable-volume stroke volume), as the
// document runs it: the analyzer formula with its nested end-diastolic detector over the host's
// formula engine and data document, pulled block by block.
//
// Prints samples per second, loops per second and the process's peak resident memory. The
// recording is one steady beat of the time-varying-elastance generator (240 samples) repeated.
//
// Benchmarks:
//   FullFormula/<options>  the whole text (detector + analyzer), options all on or all off;
//   AnalyzerOnly/<tau>/<es> the analyzer alone over in-memory sources with the end-diastolic
//                          ticks given, with and without the Tau fit and the sinusoidal
//                          end-systole fit (where the per-loop work goes);
//   AnalyzerThreads/<tau>/<es>/<threads> the loops computed on that many threads (cpu_ms: the
//                          processor time of every thread, spinning included);
//   StreamSamples          reading both channels through the host's readers (the floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/formula_texts.h"
#include "analysis/loop_analyzer.h"
#include "analysis/max_detector.h"
#include "analysis/psine_fit.h"
#include "host/datadoc/data_document.h"
#include "host/formula/formula.h"
#include "testsuite/analyzer_run.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

constexpr double kRateHz = 2000.0;
constexpr double kBpm = 500.0;
constexpr int kBeatSamples = 240;  // 60 / 500 s at 2 kHz
constexpr std::size_t kHourSamples = 3600u * 2000u;

struct Recording {
  std::vector<float> p, v;
  std::vector<LONG> edp;  // the analyzer's end-diastolic ticks for AnalyzerOnly
};

const Recording& Hour() {
  static const Recording rec = [] {
    Cardyx::PvGen::Parameters params;
    params.durationS = 3.0;
    params.sampleRateHz = kRateHz;
    params.heartRateBpm = kBpm;
    params.occlusionStartS = 100.0;  // no occlusion
    params.occlusionEndS = 101.0;
    const auto g = Cardyx::PvGen::Generate(params);
    // One beat from an onset in the middle of the recording, repeated.
    const auto& beat = g.beats[g.beats.size() / 2];
    const std::size_t first = static_cast<std::size_t>(beat.onsetS * kRateHz + 0.5);
    Recording r;
    r.p.resize(kHourSamples);
    r.v.resize(kHourSamples);
    for (std::size_t i = 0; i < kHourSamples; ++i) {
      r.p[i] = g.pressure[first + i % kBeatSamples];
      r.v[i] = g.volume[first + i % kBeatSamples];
    }
    for (std::size_t t = 0; t < kHourSamples; t += kBeatSamples)
      r.edp.push_back(static_cast<LONG>(t));
    return r;
  }();
  return rec;
}

const HostDoc::DataDocument& HourDocument() {
  static const std::unique_ptr<HostDoc::DataDocument> doc = [] {
    auto d = std::make_unique<HostDoc::DataDocument>(1.0 / kRateHz);
    d->AddChannel(u"Pressure", u"mmHg");
    d->AddChannel(u"Volume", u"uL");
    const int r = d->AddRecord();
    d->SetSamples(r, 0, Hour().p);
    d->SetSamples(r, 1, Hour().v);
    return d;
  }();
  return *doc;
}

HostFormula::CalcClassRegistry& Registry() { return TestSuite::ModuleCalculations(); }

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Pulls every loop event, 64 per call, with end ticks advancing by 100000 (the document's blocks).
std::size_t PullAll(IEnumEventEx* e) {
  std::vector<Cardyx::CardyxEvent> buf(64);
  std::size_t loops = 0;
  LONG end = 100000;
  for (;;) {
    LONG n = 0, next = 0;
    const HRESULT hr = e->Next(static_cast<LONG>(buf.size() * sizeof(Cardyx::CardyxEvent)), end,
                               buf.data(), &n, &next);
    loops += static_cast<std::size_t>(n);
    if (hr != S_OK) break;
    if (n == 0 && next >= end)
      end = end > kRecordEndOffset - 100000 ? kRecordEndOffset : end + 100000;
  }
  return loops;
}

void Report(benchmark::State& state, std::size_t loops) {
  const double n = static_cast<double>(state.iterations());
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(kHourSamples) * n, benchmark::Counter::kIsRate);
  state.counters["loops/s"] =
      benchmark::Counter(static_cast<double>(loops) * n, benchmark::Counter::kIsRate);
  state.counters["loops"] = static_cast<double>(loops);
  state.counters["peakRSS_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
}

void FullFormula(benchmark::State& state) {
  const bool allOn = state.range(0) != 0;
  const auto& doc = HourDocument();
  Cardyx::SetupSettings setup;
  setup.minimumPeakHeight = 10;
  setup.minimumPeriod = 0.05;
  setup.strokeVolumeMode = allOn ? 0 : 1;
  setup.endSystolicMode = allOn ? 1 : 0;
  setup.ejectionFractionMethod = 0;
  const Qor::String text = Cardyx::BuildAnalyzerFormulaWithVolume(
      setup, Cardyx::TauSettings{allOn ? 1 : 3}, Cardyx::kNoPosition, Cardyx::kNoPosition);
  auto formula = HostFormula::Formula::Parse(text.View(), Registry());
  std::size_t loops = 0;
  for (auto _ : state) {
    HostFormula::EvalContext ctx;
    ctx.document = &doc;
    IUnknown* u = nullptr;
    formula->Open(ctx, &u);
    IEnumEventEx* e = nullptr;
    u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
    u->Release();
    loops = PullAll(e);
    e->Release();
  }
  Report(state, loops);
}
BENCHMARK(FullFormula)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void AnalyzerOnly(benchmark::State& state) {
  const Recording& rec = Hour();
  std::size_t loops = 0;
  for (auto _ : state) {
    loops = TestSuite::RunAnalyzer(
        rec.p, rec.v, rec.edp, 1.0 / kRateHz, static_cast<int>(state.range(0)), 0,
        static_cast<int>(state.range(1)), 0, [](const Cardyx::CardyxEvent&) {});
  }
  Report(state, loops);
}
// Arguments: Tau type (0 Weiss, 1 Glantz, 3 none), end-systolic mode (1 sinusoidal fit, 0 max
// P/V); 0/0 are vireonix analyze's defaults.
BENCHMARK(AnalyzerOnly)
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The analyzer with its loops computed on 1, 2 or 3 threads (the caller's included; on as many
// processors as taskset gives): arguments Tau type, end-systolic mode, threads.
void AnalyzerThreads(benchmark::State& state) {
  const Recording& rec = Hour();
  Cardyx::SetLoopAheadThreads(static_cast<unsigned>(state.range(2)));
  std::size_t loops = 0;
  const std::int64_t ahead = Cardyx::LoopsTakenAhead();
  const std::clock_t cpuBefore = std::clock();  // the process's processor time, every thread's
  for (auto _ : state) {
    loops = TestSuite::RunAnalyzer(
        rec.p, rec.v, rec.edp, 1.0 / kRateHz, static_cast<int>(state.range(0)), 0,
        static_cast<int>(state.range(1)), 0, [](const Cardyx::CardyxEvent&) {});
  }
  const std::clock_t cpuAfter = std::clock();
  Cardyx::SetLoopAheadThreads(0);
  Report(state, loops);
  // Processor milliseconds per run over all threads: a waiting thread that spins counts here.
  state.counters["cpu_ms"] = 1000.0 * static_cast<double>(cpuAfter - cpuBefore) / CLOCKS_PER_SEC /
                             static_cast<double>(state.iterations());
  state.counters["ahead"] = static_cast<double>(Cardyx::LoopsTakenAhead() - ahead) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(AnalyzerThreads)
    ->Args({1, 1, 1})
    ->Args({1, 1, 2})
    ->Args({1, 0, 1})
    ->Args({1, 0, 2})
    ->Args({1, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void StreamSamples(benchmark::State& state) {
  const auto& doc = HourDocument();
  double sum = 0.0;
  for (auto _ : state) {
    for (int ch = 0; ch < 2; ++ch) {
      IEnumFloatEx* r = doc.CreateReader(0, ch);
      std::vector<float> block(1024);
      LONG got = 0;
      while (r->Next(1024, block.data(), &got) == S_OK || got > 0) {
        for (LONG i = 0; i < got; ++i) sum += block[static_cast<std::size_t>(i)];
        if (got < 1024) break;
      }
      r->Release();
    }
    benchmark::DoNotOptimize(sum);
  }
  Report(state, 0);
}
BENCHMARK(StreamSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
