// hand_results.h — a results model over hand-made loop events for the view tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "analysis/settings_source.h"
#include "testsuite/results_hosts.h"

namespace ViewTesting {

using namespace Cardyx;

// One hand-made loop event: status 2 marks an invalid loop.
struct HandLoop {
  double ved = 0, dpdtMax = 0, sw = 0, pes = 0, pva = 0;
  std::int32_t status = 0;
};

// A results model over hand-made loops in one record (pressure channel 0, volume channel 1),
// `excluded` given as loop indexes (a loop's place among the events before the record's closing
// event).
class HandResults {
 public:
  HandResults() : model(&host, &settings) {
    settings.SetInt(kModelSetup, kSettingPressureChannel, 0);
    settings.SetInt(kModelSetup, kSettingVolumeChannel, 1);
    model.RegisterInternalChannels();
  }
  void Load(const std::vector<HandLoop>& loops, const std::set<std::int32_t>& excluded = {}) {
    LoadRecords({loops}, excluded);
  }
  // One record per list; each record ends with its closing event (status 2), so the results
  // model's invalid events are its records' last events.
  void LoadRecords(const std::vector<std::vector<HandLoop>>& records,
                   const std::set<std::int32_t>& excluded = {}) {
    for (std::size_t r = 0; r < records.size(); ++r) {
      std::vector<CardyxEvent> events;
      std::vector<PVAEvent> pvas;
      std::int32_t tick = 0;
      for (const HandLoop& l : records[r]) {
        CardyxEvent e = FreshLoopEvent();
        e.base.tick = tick;
        e.firstSample = tick;
        e.endSample = tick + 20;
        e.status = l.status;
        e.ved = l.ved;
        e.dpdtMax = l.dpdtMax;
        e.sw = l.sw;
        e.pes = l.pes;
        if (customise) customise(e, events.size());
        events.push_back(e);
        PVAEvent p = FreshPvaEvent(e);
        p.pva = l.pva;
        pvas.push_back(p);
        tick += 20;
      }
      CardyxEvent closing = FreshLoopEvent();
      closing.base.tick = closing.firstSample = closing.endSample = tick;
      closing.status = kLoopStatusClosing;
      events.push_back(closing);
      host.AddEvents(u"cardyx", static_cast<std::int32_t>(r), events);
      host.AddEvents(u"pva", static_cast<std::int32_t>(r), pvas);
    }
    model.BeginAnalysis();
    for (std::size_t r = 0; r < records.size(); ++r) {
      ASSERT_TRUE(model.StartLoopEventReader(model.First().LoopType(),
                                             static_cast<std::int32_t>(r), 0));
      model.ReadNewLoopEvents(kRecordEndOffset);
      model.ReleaseLoopEventReader();
    }
    if (!excluded.empty()) model.SetExcludedLoops(excluded);
  }
  // n included loops with Ved 20 + 20·i/(n − 1) (20 .. 40) and y = i.
  void LoadLine(int n) {
    std::vector<HandLoop> loops;
    for (int i = 0; i < n; ++i) {
      const double ved = n > 1 ? 20.0 + 20.0 * i / (n - 1) : 30.0;
      loops.push_back({ved, 1000.0 + i, 500.0 + i, 80.0 + i, 2000.0 + i, 0});
    }
    Load(loops);
  }

  // Called for each loop event before it is stored (with its place in its record).
  std::function<void(CardyxEvent&, std::size_t)> customise;
  TestSuite::MemoryResultsHost host;
  SettingsSource settings;
  CardyxData model;
};

}  // namespace ViewTesting
