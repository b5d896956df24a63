// hand_results.h — a results model over hand-made loop events, for the view tests: one record per
// list of loops, each record closed by its closing event (status 2), with the PVA events and the
// events computed without parallel volume beside the loop events.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// One hand-made loop event: status 2 marks an invalid loop. The without-Vp event has Ved and Ves
// of noVpVed and noVpVes (NaN: the loop's own).
struct HandLoop {
  double ved = 0, dpdtMax = 0, sw = 0, pes = 0, pva = 0;
  std::int32_t status = 0;
  double ves = 0, ped = 0, vmin = 1;
  double noVpVed = NAN, noVpVes = NAN;
};

// `excluded` given as loop indexes (a loop's place among the events before the record's closing
// event).
class HandResults {
 public:
  HandResults() : model(&host, &settings) {
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, 0);
    settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, 1);
    model.RegisterInternalChannels();
  }
  void Load(const std::vector<HandLoop>& loops, const std::set<std::int32_t>& excluded = {}) {
    LoadRecords({loops}, excluded);
  }
  void LoadRecords(const std::vector<std::vector<HandLoop>>& records,
                   const std::set<std::int32_t>& excluded = {}) {
    for (std::size_t r = 0; r < records.size(); ++r) {
      std::vector<Cardyx::CardyxEvent> events, withoutVp;
      std::vector<Cardyx::PVAEvent> pvas;
      std::int32_t tick = 0;
      for (const HandLoop& l : records[r]) {
        Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
        e.base.tick = tick;
        e.firstSample = tick;
        e.endSample = tick + 20;
        e.status = l.status;
        e.ved = l.ved;
        e.dpdtMax = l.dpdtMax;
        e.sw = l.sw;
        e.pes = l.pes;
        e.ves = l.ves;
        e.ped = l.ped;
        e.vmin = l.vmin;
        // The extents the views scale their axes by.
        e.pmax = std::max(l.pes, l.ped);
        e.pmin = std::min(l.pes, l.ped);
        e.vmax = std::max(l.ved, l.ves);
        if (customise) customise(e, events.size());
        events.push_back(e);
        Cardyx::CardyxEvent w = e;
        if (!std::isnan(l.noVpVed)) w.ved = l.noVpVed;
        if (!std::isnan(l.noVpVes)) w.ves = l.noVpVes;
        withoutVp.push_back(w);
        Cardyx::PVAEvent p = Cardyx::FreshPvaEvent(e);
        p.pva = l.pva;
        pvas.push_back(p);
        tick += 20;
      }
      Cardyx::CardyxEvent closing = Cardyx::FreshLoopEvent();
      closing.base.tick = closing.firstSample = closing.endSample = tick;
      closing.status = Cardyx::kLoopStatusClosing;
      events.push_back(closing);
      withoutVp.push_back(closing);
      host.AddEvents(u"cardyx", static_cast<std::int32_t>(r), events);
      host.AddEvents(u"pva", static_cast<std::int32_t>(r), pvas);
      host.AddEvents(u"pveventwithoutvp", static_cast<std::int32_t>(r), withoutVp);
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
  std::function<void(Cardyx::CardyxEvent&, std::size_t)> customise;
  TestSuite::MemoryResultsHost host;
  Cardyx::SettingsSource settings;
  Cardyx::CardyxData model;
};

}  // namespace ViewTesting
