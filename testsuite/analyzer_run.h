// analyzer_run.h — CardyxAnalyzer driven without the host, over in-memory pressure, volume and
// end-diastolic ticks (the samples are borrowed, not copied: they must outlive the call).
#pragma once
#include <string>
#include <vector>

#include "analysis/loop_analyzer.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

namespace TestSuite {

// Runs CardyxAnalyzer with the settings "<tauType> <svMode> limits <esMode> <efMethod>" (limits
// off) over the pressure p and volume v sampled sampleInterval seconds apart, with the loops
// opening at the ticks edp. Pulls the events 64 at a time and hands each one, the closing one
// included, to onEvent(const CardyxEvent&); returns how many there were.
template <class OnEvent>
std::size_t RunAnalyzer(const std::vector<float>& p, const std::vector<float>& v,
                        const std::vector<LONG>& edp, double sampleInterval, int tauType,
                        int svMode, int esMode, int efMethod, OnEvent&& onEvent) {
  auto* ps = VectorFloatSource::Borrowing(p);
  auto* vs = VectorFloatSource::Borrowing(v);
  auto* ticks = RecordEventSource::AtTicks(edp);
  auto* engine = new Cardyx::LoopAnalyzerEnumerator(nullptr, nullptr);
  const std::string settings = "CardyxAnalyzer 0 " + std::to_string(tauType) + " " +
                               std::to_string(svMode) + " 0 0 2147483647 2147483647 " +
                               std::to_string(esMode) + " " + std::to_string(efMethod);
  const std::u16string wide(settings.begin(), settings.end());
  const Qor::String text(wide.c_str());
  engine->SetSettingsText(&text, nullptr);
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ps), static_cast<IEnumFloatEx*>(vs),
                         static_cast<IEnumEventEx*>(ticks)};
  engine->SetSources(0, 3, sources, nullptr, sampleInterval, 0);
  std::vector<Cardyx::CardyxEvent> buf(64);
  std::size_t count = 0;
  LONG end = 100000;
  for (;;) {
    LONG n = 0, next = 0;
    const HRESULT hr = engine->Next(static_cast<LONG>(buf.size() * sizeof(Cardyx::CardyxEvent)),
                                    end, buf.data(), &n, &next);
    for (LONG i = 0; i < n; ++i) onEvent(buf[static_cast<std::size_t>(i)]);
    count += static_cast<std::size_t>(n);
    if (hr != S_OK) break;
    if (n == 0 && next >= end)
      end = end > kRecordEndOffset - 100000 ? kRecordEndOffset : end + 100000;
  }
  static_cast<ICalcEnum*>(engine)->Release();
  ps->Release();
  vs->Release();
  ticks->Release();
  return count;
}

}  // namespace TestSuite
