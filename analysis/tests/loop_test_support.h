// loop_test_support.h — synthetic recordings in the stand-in host's data document, the module's
// beat calculations in a formula registry, and pulling events from an opened formula.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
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
#include "testsuite/module_calculations.h"
#include "testsuite/pvgen/pv_generator.h"

namespace loops_test {

// One record per start with channels 1 pressure, 2 volume, 3 ECG: record k holds the samples
// [starts[k], starts[k] + length) of the generated recording (cut at its end), so that it begins
// wherever in the heart cycle that sample falls, as a record taken around an intervention does.
inline std::unique_ptr<HostDoc::DataDocument> MakeDocument(const Cardyx::PvGen::Recording& rec,
                                                           const std::vector<std::size_t>& starts,
                                                           std::size_t length) {
  auto doc = std::make_unique<HostDoc::DataDocument>(rec.sampleIntervalS);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  doc->AddChannel(u"ECG", u"mV");
  const auto slice = [&](const std::vector<float>& all, std::size_t start) {
    const std::size_t from = std::min(start, all.size());
    const std::size_t to = from + std::min(length, all.size() - from);
    return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(from),
                              all.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (const std::size_t start : starts) {
    const int r = doc->AddRecord();
    doc->SetSamples(r, 0, slice(rec.pressure, start));
    doc->SetSamples(r, 1, slice(rec.volume, start));
    doc->SetSamples(r, 2, slice(rec.ecg, start));
  }
  return doc;
}

// One record with the whole recording.
inline std::unique_ptr<HostDoc::DataDocument> MakeDocument(const Cardyx::PvGen::Recording& rec) {
  return MakeDocument(rec, {0}, rec.pressure.size());
}

// A sample at a chosen phase of the model beat `beat` (an index into rec.beats that has a next
// beat), found in the model's onsets and in the pressure itself.
enum class Phase { EndDiastole, Upstroke, PeakSystole, Relaxation, Filling };
inline constexpr Phase kAllPhases[] = {Phase::EndDiastole, Phase::Upstroke, Phase::PeakSystole,
                                       Phase::Relaxation, Phase::Filling};
inline const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::EndDiastole:
      return "end diastole";
    case Phase::Upstroke:
      return "upstroke";
    case Phase::PeakSystole:
      return "peak systole";
    case Phase::Relaxation:
      return "relaxation";
    case Phase::Filling:
      return "filling";
  }
  return "";
}
inline std::size_t SampleAtPhase(const Cardyx::PvGen::Recording& rec, std::size_t beat,
                                 Phase phase) {
  const double dt = rec.sampleIntervalS;
  const double onset = rec.beats.at(beat).onsetS / dt;
  const double nextOnset = rec.beats.at(beat + 1).onsetS / dt;
  // The sample at or just before the onset of contraction: the model's end-diastolic instant
  // lies less than one sample after the record's first sample.
  const auto edSample = static_cast<std::size_t>(std::floor(onset));
  if (phase == Phase::EndDiastole) return edSample;
  if (phase == Phase::Filling)
    return static_cast<std::size_t>(nextOnset - 0.25 * (nextOnset - onset));
  const auto& p = rec.pressure;
  std::size_t peak = edSample;
  for (auto k = edSample; k < static_cast<std::size_t>(nextOnset); ++k) {
    if (p[k] > p[peak]) peak = k;
  }
  if (phase == Phase::PeakSystole) return peak;
  // Halfway between the end-diastolic pressure and the peak, on the way up or down.
  const float half = 0.5f * (p[edSample] + p[peak]);
  std::size_t k = phase == Phase::Upstroke ? edSample : peak;
  while (phase == Phase::Upstroke ? p[k] < half : p[k] > half) ++k;
  return k;
}

// The module's calculations for the formula engine.
inline HostFormula::CalcClassRegistry& Registry() { return TestSuite::ModuleCalculations(); }

// The analyzer's formula text over pressure in channel 0 and volume in channel 1 (pressure
// end-diastolic detection, default Tau settings, no analysis limits). The volume is read through
// the host's pvvolumewithoutvp unless `volumeChannelItself`.
inline std::u16string PressureVolumeAnalyzerText(bool volumeChannelItself = false) {
  Cardyx::SetupSettings setup;
  setup.pressureChannel = 0;
  setup.volumeChannel = 1;
  setup.wholeChannel = 1;
  setup.minimumPeakHeight = 20.0;
  setup.minimumPeriod = 0.0;
  Cardyx::TauSettings tau;
  return Cardyx::BuildAnalyzerFormula(setup, tau, volumeChannelItself, Cardyx::kNoPosition,
                                      Cardyx::kNoPosition)
      .ToStdString();
}

// The events enumerator of a formula over a record (one reference), or null.
inline IEnumEventEx* OpenEvents(std::u16string_view text, const HostDoc::DataDocument& doc,
                                DWORD flags = 0, int record = 0) {
  auto f = HostFormula::Formula::Parse(text, Registry());
  HostFormula::EvalContext ctx;
  ctx.document = &doc;
  ctx.record = record;
  ctx.flags = flags;
  IUnknown* u = nullptr;
  EXPECT_EQ(f->Open(ctx, &u), S_OK);
  if (!u) return nullptr;
  IEnumEventEx* e = nullptr;
  u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  u->Release();
  return e;
}

// Every event up to the end, read `perCall` at a time with end ticks advancing by `blockTicks`
// (the document's block-by-block reading).
template <class TEvent>
std::vector<TEvent> Pull(IEnumEventEx* e, LONG perCall = 8, LONG blockTicks = kRecordEndOffset) {
  std::vector<TEvent> all;
  LONG end = blockTicks;
  for (int guard = 0; guard < 1000000; ++guard) {
    std::vector<TEvent> buf(static_cast<std::size_t>(perCall));
    LONG n = 0, next = 0;
    const HRESULT hr =
        e->Next(perCall * static_cast<LONG>(sizeof(TEvent)), end, buf.data(), &n, &next);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK) break;
    if (n == 0 && next >= end) {
      end = end >= kRecordEndOffset - blockTicks ? kRecordEndOffset : end + blockTicks;
    }
  }
  return all;
}

}  // namespace loops_test
