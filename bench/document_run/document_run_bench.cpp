// document_run_bench.cpp — one hour of a 2 kHz pressure/volume recording at 500 beats/min
// analysed twice over the stand-in host's data document and formula engine:
//   DirectPull       the results model alone: the analyzer text installed on the internal loop
//                    channel, every record pulled in blocks of 4096 ticks, the PVA installed (what
//                    `vireonix analyze` did before it went through the document);
//   DocumentAnalyze  the module's document: AnalyzeCardyxNow over the whole channel (region,
//                    formulas, the pass in progress blocks, exclusions, PVA, views notified).
// The goal: the document's run at most 10 % slower than the direct pull. Each prints the loops
// it read; the recording is one steady beat of the generator repeated, as in the analyzer's
// benchmark.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/formula_texts.h"
#include "analysis/host_results_adapter.h"
#include "analysis/pva_formula.h"
#include "analysis/settings_source.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "fuzz/model_classes.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "hostclient/document_class.h"
#include "platform/com/com_object.h"
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/test_host.h"

namespace {

constexpr double kRateHz = 2000.0;
constexpr int kBeatSamples = 240;  // 60 / 500 s at 2 kHz
constexpr std::size_t kHourSamples = 3600u * 2000u;

// A fresh data document of the hour (its calculations start empty).
Kiv::HostDataDocument* HourDocument() {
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
  const int r = d->AddRecord();
  d->SetSamples(r, 0, hour.first);
  d->SetSamples(r, 1, hour.second);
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

}  // namespace

BENCHMARK_MAIN();
