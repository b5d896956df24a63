// pva_results_fixture.h — a results model over a two-record analysis held in memory.
//
// Record 0 has loops at ticks 0, 20, 40 and its closing event at 60; record 1 loops at 0 and 20
// and its closing event at 40. Loop index i (0-4): Ved 30 + 2i, Ped 5 + i, Ves 10 + i,
// Pes 80 + 10i (ESPVR P = 10 V - 20, EDPVR P = 0.5 V - 10), SW 500 + i, dP/dt max 1000 + i;
// its PVA event: PVA 2000 + 10i, PE = PVA - SW. Record 1's samples (channel 0 pressure,
// channel 1 volume) are two rectangles of 20 samples (pva_rectangle.h): loop 3 V 20-30,
// P 5-105; loop 4 V 20-30, P 5-55. Loop 1 is excluded.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/tests/pva_rectangle.h"
#include "testsuite/results_hosts.h"

namespace pva_test {

using TestSuite::MemoryResultsHost;

inline Cardyx::CardyxEvent FixtureLoop(std::int32_t i, std::int32_t tick) {
  Cardyx::CardyxEvent e = RectangleEvent(tick, 20, 30, 5, 105, 500 + i);
  e.ved = 30 + 2 * i;
  e.ped = 5 + i;
  e.base.value = e.ped;
  e.ves = 10 + i;
  e.pes = 80 + 10 * i;
  e.dpdtMax = 1000 + i;
  return e;
}

inline Cardyx::CardyxEvent Closing(std::int32_t tick) {
  Cardyx::CardyxEvent e = Cardyx::FreshLoopEvent();
  e.base.tick = tick;
  e.firstSample = tick;
  e.endSample = tick;
  e.status = 2;
  return e;
}

class TwoRecordAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_unique<Cardyx::CardyxData>(&host_, &settings_);
    model_->RegisterInternalChannels();
    const std::vector<std::vector<std::int32_t>> ticks = {{0, 20, 40}, {0, 20}};
    std::int32_t i = 0;
    for (std::int32_t r = 0; r < 2; ++r) {
      std::vector<Cardyx::CardyxEvent> loops;
      std::vector<Cardyx::PVAEvent> pvas;
      for (std::int32_t t : ticks[static_cast<std::size_t>(r)]) {
        loops.push_back(FixtureLoop(i, t));
        Cardyx::PVAEvent p = Cardyx::FreshPvaEvent(loops.back());
        p.pva = 2000 + 10 * i;
        p.pe = p.pva - p.sw;
        pvas.push_back(p);
        ++i;
      }
      loops.push_back(Closing(r == 0 ? 60 : 40));
      host_.AddEvents(u"cardyx", r, loops);
      host_.AddEvents(u"pva", r, pvas);
    }
    std::vector<float> p, v;
    AppendRectangle(p, v, 20, 30, 5, 105);
    AppendRectangle(p, v, 20, 30, 5, 55);
    host_.SetSamples(0, 1, p);
    host_.SetSamples(1, 1, v);
    Analyse();
  }

  void Analyse() {
    model_->BeginAnalysis();
    for (std::int32_t r = 0; r < 2; ++r) {
      ASSERT_TRUE(model_->StartLoopEventReader(model_->First().LoopType(), r, 0));
      model_->ReadNewLoopEvents(kRecordEndOffset);
      model_->ReleaseLoopEventReader();
    }
    model_->SetExcludedLoops({1});
  }

  MemoryResultsHost host_;
  Cardyx::SettingsSource settings_;
  std::unique_ptr<Cardyx::CardyxData> model_;
};

}  // namespace pva_test
