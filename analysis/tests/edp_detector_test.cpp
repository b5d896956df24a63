// Tests of the end-diastolic point detector from pressure: the placement arithmetic on small
// hand-made beats and detection over synthetic recordings with known beats.
#include "analysis/edp_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "analysis/tests/loop_test_support.h"

namespace {

using Cardyx::CardyxEdpEvent;

TEST(RefineEdpTick, NoSampleAboveTheMidpointGivesTheMinimumItself) {
  // Minimum 0 at tick 10, peak 100 at tick 15; every sample between stays below 50.
  const float beat[] = {0.f, 10.f, 20.f, 30.f, 40.f};
  EXPECT_EQ(Cardyx::RefineEdpTick(beat, 10, 15, 100.0), 10);
}

TEST(RefineEdpTick, FlatFillingThenAStraightUpstrokeFindsTheKnee) {
  // Flat at 10 for ticks 0..19, then rising 9 per tick to the peak 100 at tick 30.
  std::vector<float> x;
  for (int k = 0; k < 20; ++k) x.push_back(10.f);
  for (int k = 20; k < 30; ++k) x.push_back(10.f + 9.f * static_cast<float>(k - 19));
  // By hand: A = 9, w = 0, u = 1/3; the dividing line meets the knee (19, 10) and crosses the
  // samples at tick 19 or 18. The walk back then stops at the first tick whose neighbours differ
  // by at most D = (9 w + A) / 5 = 1.8: tick 19 sees 10 -> 19, tick 18 sees 10 -> 10.
  EXPECT_EQ(Cardyx::RefineEdpTick(x.data(), 0, 30, 100.0), 18);
}

struct Detected {
  std::vector<CardyxEdpEvent> events;
  Cardyx::PvGen::Recording rec;
};

Detected Detect(const Cardyx::PvGen::Parameters& params, const char16_t* formula,
                LONG blockTicks = kRecordEndOffset) {
  Detected d;
  d.rec = Cardyx::PvGen::Generate(params);
  auto doc = loops_test::MakeDocument(d.rec);
  IEnumEventEx* e = loops_test::OpenEvents(formula, *doc);
  if (!e) return d;
  d.events = loops_test::Pull<CardyxEdpEvent>(e, 8, blockTicks);
  e->Release();
  return d;
}

// Each beat of the truth is found exactly once, within `toleranceS` after or before its onset,
// and no detected point is left without a beat.
void ExpectOnePerBeat(const Detected& d, double toleranceS, const char* what) {
  const double dt = d.rec.sampleIntervalS;
  std::size_t matched = 0;
  std::vector<int> used(d.events.size(), 0);
  for (const auto& beat : d.rec.beats) {
    int hits = 0;
    for (std::size_t k = 0; k < d.events.size(); ++k) {
      if (std::abs(d.events[k].edp.tick * dt - beat.onsetS) <= toleranceS) {
        ++hits;
        ++used[k];
      }
    }
    EXPECT_EQ(hits, 1) << what << ": beat " << beat.index << " at " << beat.onsetS << " s";
    matched += hits == 1;
  }
  EXPECT_EQ(matched, d.rec.beats.size());
  // Points outside the truth's complete beats may only lie at the two ends of the recording.
  for (std::size_t k = 0; k < d.events.size(); ++k) {
    const double t = d.events[k].edp.tick * dt;
    if (used[k] == 0) {
      EXPECT_TRUE(t < d.rec.beats.front().onsetS || t > d.rec.beats.back().onsetS)
          << what << ": spurious point at " << t << " s";
    }
    EXPECT_EQ(used[k] <= 1, true);
  }
}

TEST(EdpDetectorOnRecordings, EveryBeatFoundOnceNearItsOnset) {
  struct Case {
    const char* name;
    double rateBpm, sampleRateHz;
  };
  for (const Case& c :
       {Case{"mouse 570 bpm at 1 kHz", 570, 1000}, Case{"rat 350 bpm at 2 kHz", 350, 2000}}) {
    Cardyx::PvGen::Parameters p;
    p.durationS = 6.0;
    p.heartRateBpm = c.rateBpm;
    p.sampleRateHz = c.sampleRateHz;
    p.occlusionStartS = 2.0;
    p.occlusionEndS = 5.0;
    const Detected d = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)");
    ASSERT_FALSE(d.rec.beats.empty());
    // The point sits at the foot of the upstroke: the model's onset of contraction, within the
    // two milliseconds in which the elastance starts to lift the pressure out of its noise.
    ExpectOnePerBeat(d, 0.002, c.name);
    for (const auto& e : d.events) {
      EXPECT_EQ(e.edp.fraction, 0.0f);
      EXPECT_EQ(e.edp.value, d.rec.pressure[static_cast<std::size_t>(e.edp.tick)]);
      EXPECT_GT(e.loopMax.tick, e.edp.tick);  // the peak that follows
    }
  }
}

TEST(EdpDetectorOnRecordings, BlockByBlockReadingGivesTheSameEvents) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 4.0;
  const auto whole = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)");
  const auto blocks = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)", 777);
  ASSERT_EQ(whole.events.size(), blocks.events.size());
  for (std::size_t k = 0; k < whole.events.size(); ++k) {
    EXPECT_EQ(whole.events[k].edp.tick, blocks.events[k].edp.tick);
    EXPECT_EQ(whole.events[k].loopMax.tick, blocks.events[k].loopMax.tick);
  }
}

TEST(EdpDetectorOnRecordings, LimitsAndTheMinimumPeakHeight) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 4.0;
  const auto all = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)");
  // Limits of record 0 from tick 1000 to tick 3000: only points from the first peak after 1000
  // on, and none at or after the first peak at or beyond 3000.
  const auto limited = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10, 0, 1000, 0, 3000)");
  ASSERT_FALSE(limited.events.empty());
  for (const auto& e : limited.events) {
    EXPECT_GE(e.loopMax.tick, 1000);
    EXPECT_LT(e.loopMax.tick, 3000);
  }
  std::size_t inside = 0;
  for (const auto& e : all.events) inside += e.loopMax.tick >= 1000 && e.loopMax.tick < 3000;
  // The first peak inside the limits searches its minimum from tick 1000 only, so its point may
  // move; every other peak keeps its point.
  EXPECT_EQ(limited.events.size(), inside);
  // A first peak that never rises by the minimum height: nothing in the record.
  const auto tooHigh = Detect(p, u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 1000)");
  EXPECT_TRUE(tooHigh.events.empty());
}

}  // namespace
