// loop_test_support.h — synthetic recordings in the stand-in host's data document, the module's
// beat calculations in a formula registry, and pulling events from an opened formula.
#pragma once
#include <gtest/gtest.h>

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

// One record with channels 1 pressure, 2 volume, 3 ECG.
inline std::unique_ptr<HostDoc::DataDocument> MakeDocument(const Cardyx::PvGen::Recording& rec) {
  auto doc = std::make_unique<HostDoc::DataDocument>(rec.sampleIntervalS);
  doc->AddChannel(u"Pressure", u"mmHg");
  doc->AddChannel(u"Volume", u"uL");
  doc->AddChannel(u"ECG", u"mV");
  const int r = doc->AddRecord();
  doc->SetSamples(r, 0, rec.pressure);
  doc->SetSamples(r, 1, rec.volume);
  doc->SetSamples(r, 2, rec.ecg);
  return doc;
}

// The module's calculations for the formula engine.
inline HostFormula::CalcClassRegistry& Registry() { return TestSuite::ModuleCalculations(); }

// The analyzer's formula text over pressure in channel 0 and volume in channel 1 (pressure
// end-diastolic detection, default Tau settings, no analysis limits).
inline std::u16string PressureVolumeAnalyzerText() {
  Cardyx::SetupSettings setup;
  setup.pressureChannel = 0;
  setup.volumeChannel = 1;
  setup.wholeChannel = 1;
  setup.minimumPeakHeight = 20.0;
  setup.minimumPeriod = 0.0;
  Cardyx::TauSettings tau;
  return Cardyx::BuildAnalyzerFormula(setup, tau, false, Cardyx::kNoPosition, Cardyx::kNoPosition)
      .ToStdString();
}

// The events enumerator of a formula over record 0 (one reference), or null.
inline IEnumEventEx* OpenEvents(std::u16string_view text, const HostDoc::DataDocument& doc,
                                DWORD flags = 0) {
  auto f = HostFormula::Formula::Parse(text, Registry());
  HostFormula::EvalContext ctx;
  ctx.document = &doc;
  ctx.record = 0;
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
