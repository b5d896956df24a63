// results_fixture.h — a results model over FakeResultsHost with loops given by their corner
// values, and the analysis run that feeds it (open each record's reader, read every event).
#pragma once
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/loop_event.h"
#include "testsuite/results_hosts.h"

namespace results_test {

using TestSuite::FakeResultsHost;

struct LoopSpec {
  double ved, ped, ves, pes;
};

// A computed loop starting at `first` (100 samples long) with the given corners; the other
// fields are simple functions of them so that extents can be checked by hand.
inline Cardyx::CardyxEvent MakeLoop(std::int32_t first, const LoopSpec& s) {
  Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
  e.base.tick = first;
  e.firstSample = first;
  e.status = Cardyx::kLoopStatusComputed;
  e.ved = s.ved;
  e.ped = s.ped;
  e.ves = s.ves;
  e.pes = s.pes;
  e.vmax = s.ved;
  e.vmin = s.ves;
  e.pmax = s.pes + 10;
  e.pmin = s.ped - 1;
  e.sv = s.ved - s.ves;
  e.sw = (s.ved - s.ves) * (s.pes - s.ped);
  e.dpdtMax = 1000 + s.pes;
  e.hr = 600;
  e.endSample = first + 100;
  return e;
}

inline Cardyx::CardyxEvent ClosingEvent(std::int32_t tick) {
  Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
  e.base.tick = tick;
  e.firstSample = tick;
  e.status = Cardyx::kLoopStatusClosing;
  return e;
}

class ResultsFixture {
 public:
  ResultsFixture() : data(&host, &settings) {
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 0);
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, 1);
    data.RegisterInternalChannels();
  }
  std::int32_t LoopType() const { return host.types.at(u"cardyx"); }
  std::int32_t PvaType() const { return host.types.at(u"pva"); }

  // Adds one record's loops (100 samples apart from tick 0) and its closing event.
  void AddRecord(std::int32_t record, const std::vector<LoopSpec>& loops) {
    std::int32_t tick = 0;
    for (const LoopSpec& s : loops) {
      host.AddEvent(LoopType(), record, MakeLoop(tick, s));
      tick += 100;
    }
    host.AddEvent(LoopType(), record, ClosingEvent(tick));
    records = std::max(records, record + 1);
  }
  // The document's analysis run over every record.
  void Analyse() {
    data.BeginAnalysis();
    for (std::int32_t r = 0; r < records; ++r) {
      if (data.StartLoopEventReader(data.First().LoopType(), r, 0))
        data.ReadNewLoopEvents(0x7FFFFFFF);
      data.ReleaseLoopEventReader();
    }
  }

  FakeResultsHost host;
  Cardyx::SettingsSource settings;
  Cardyx::CardyxData data;
  std::int32_t records = 0;
};

}  // namespace results_test
