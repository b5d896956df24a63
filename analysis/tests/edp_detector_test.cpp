// Tests of the end-diastolic point detector from pressure: the placement arithmetic on small
// hand-made beats and detection over synthetic recordings with known beats.
#include "analysis/edp_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

// ---- records and analysis limits that start at any phase of the heart cycle -------------------

// The model's onsets of contraction (its end-diastolic instants) in ticks of a record whose first
// sample is sample `start` of the generated recording: fractional, negative before the record.
std::vector<double> OnsetTicks(const Cardyx::PvGen::Recording& rec, std::size_t start) {
  std::vector<double> ticks;
  for (const auto& b : rec.beats)
    ticks.push_back(b.onsetS / rec.sampleIntervalS - static_cast<double>(start));
  return ticks;
}

// The first end-diastolic ticks of a record (or of the analysis limits, with ticks counted from
// their start) against the model: no point on the first sample unless a true point lies within
// two samples of it, and the first point at the first true point inside, within `tolerance`
// ticks. A true point less than two samples before the first sample may also give the first
// point, on that sample.
void ExpectFirstPointAtFirstWholeBeat(const std::vector<std::int32_t>& ticks,
                                      const std::vector<double>& onsets, double tolerance,
                                      const std::string& what) {
  ASSERT_FALSE(ticks.empty()) << what;
  double before = -1e9, inside = 1e9;
  for (const double t : onsets) {
    if (t < 0) before = std::max(before, t);
    if (t >= 0) inside = std::min(inside, t);
  }
  if (ticks.front() == 0) {
    EXPECT_TRUE(-before <= 2 || inside <= 2)
        << what << ": a point on the first sample, true points at " << before << " and " << inside;
  }
  const bool atInside = std::abs(ticks.front() - inside) <= tolerance;
  const bool atJustBefore = before > -2 && ticks.front() == 0;
  EXPECT_TRUE(atInside || atJustBefore)
      << what << ": first point at " << ticks.front() << ", first true point inside at " << inside;
}

struct Rhythm {
  const char* name;
  double rateBpm, sampleRateHz;
};
constexpr Rhythm kRhythms[] = {{"mouse 570 bpm at 1 kHz", 570, 1000},
                               {"rat 350 bpm at 2 kHz", 350, 2000}};

Cardyx::PvGen::Recording RhythmRecording(const Rhythm& r, double durationS) {
  Cardyx::PvGen::Parameters p;
  p.durationS = durationS;
  p.heartRateBpm = r.rateBpm;
  p.sampleRateHz = r.sampleRateHz;
  p.occlusionStartS = 1.0;
  p.occlusionEndS = durationS - 1.0;
  return Cardyx::PvGen::Generate(p);
}

// The computed loops (status 0) of one record of a document.
std::vector<Cardyx::CardyxEvent> ComputedLoops(const HostDoc::DataDocument& doc, int record) {
  std::vector<Cardyx::CardyxEvent> loops;
  IEnumEventEx* e =
      loops_test::OpenEvents(loops_test::PressureVolumeAnalyzerText(true), doc, 0, record);
  if (!e) return loops;
  for (const auto& loop : loops_test::Pull<Cardyx::CardyxEvent>(e)) {
    if (loop.status == Cardyx::kLoopStatusComputed) loops.push_back(loop);
  }
  e->Release();
  return loops;
}

TEST(EdpDetectorOnRecordsStartingMidBeat, FirstLoopOfEachRecordStartsAtItsFirstWholeBeat) {
  for (const Rhythm& rhythm : kRhythms) {
    const auto rec = RhythmRecording(rhythm, 8.0);
    const double periodTicks = 60.0 / rhythm.rateBpm * rhythm.sampleRateHz;
    // Five records of five beats around an intervention, each from a later beat of the
    // recording and each starting at another phase of its beat.
    std::vector<std::size_t> starts;
    for (std::size_t r = 0; r < std::size(loops_test::kAllPhases); ++r)
      starts.push_back(loops_test::SampleAtPhase(rec, 2 + 6 * r, loops_test::kAllPhases[r]));
    const auto length = static_cast<std::size_t>(5 * periodTicks);
    const auto records = loops_test::MakeDocument(rec, starts, length);
    // The loops of the uncut recording: every loop after a record's first one starts where its
    // beat's loop starts there.
    std::vector<std::int32_t> uncut;
    for (const auto& loop : ComputedLoops(*loops_test::MakeDocument(rec), 0))
      uncut.push_back(loop.firstSample);
    for (std::size_t r = 0; r < starts.size(); ++r) {
      const std::string what = std::string(rhythm.name) + ", record starting at " +
                               loops_test::PhaseName(loops_test::kAllPhases[r]);
      const auto loops = ComputedLoops(*records, static_cast<int>(r));
      ASSERT_GE(loops.size(), 3u) << what;
      std::vector<std::int32_t> first;
      for (const auto& loop : loops) first.push_back(loop.firstSample);
      ExpectFirstPointAtFirstWholeBeat(first, OnsetTicks(rec, starts[r]),
                                       0.002 * rhythm.sampleRateHz, what);
      for (std::size_t k = 1; k < first.size(); ++k) {
        const auto inUncut = first[k] + static_cast<std::int32_t>(starts[r]);
        EXPECT_NE(std::find(uncut.begin(), uncut.end(), inUncut), uncut.end())
            << what << ": loop " << k << " at " << first[k];
      }
      // Every loop spans one whole beat: a truncated first beat would read a faster rate.
      for (const auto& loop : loops)
        EXPECT_NEAR(loop.hr, rhythm.rateBpm, 0.015 * rhythm.rateBpm) << what;
    }
  }
}

TEST(EdpDetectorOnRecordsStartingMidBeat, LimitsStartingAtEverySampleOfABeat) {
  for (const Rhythm& rhythm : kRhythms) {
    const auto rec = RhythmRecording(rhythm, 3.0);
    const auto doc = loops_test::MakeDocument(rec);
    const auto ticksOf = [&](const std::u16string& formula, LONG blockTicks = kRecordEndOffset) {
      std::vector<std::int32_t> ticks;
      IEnumEventEx* e = loops_test::OpenEvents(formula, *doc);
      if (!e) return ticks;
      for (const auto& ev : loops_test::Pull<CardyxEdpEvent>(e, 8, blockTicks))
        ticks.push_back(ev.edp.tick);
      e->Release();
      return ticks;
    };
    const std::u16string detector = u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10";
    const auto unlimited = ticksOf(detector + u")");
    const double periodTicks = 60.0 / rhythm.rateBpm * rhythm.sampleRateHz;
    // Limit starts over one whole cycle of beat 5 and a little beyond both of its onsets.
    const auto from = static_cast<std::int32_t>(rec.beats[5].onsetS * rhythm.sampleRateHz) - 3;
    const auto to = static_cast<std::int32_t>(rec.beats[6].onsetS * rhythm.sampleRateHz) + 3;
    for (std::int32_t start = from; start <= to; ++start) {
      const auto end = start + static_cast<std::int32_t>(4 * periodTicks);
      std::u16string formula = detector;
      for (const std::int32_t item : {0, start, 0, end}) {
        formula += u", ";
        for (const char c : std::to_string(item)) formula += static_cast<char16_t>(c);
      }
      auto ticks = ticksOf(formula + u")");
      const std::string what =
          std::string(rhythm.name) + ", limits from tick " + std::to_string(start);
      ASSERT_FALSE(ticks.empty()) << what;
      // Read in short blocks, a first peak left out is left out again from the engine's states.
      EXPECT_EQ(ticksOf(formula + u")", 37), ticks) << what;
      // Every point after the first is the unlimited detection's point of that beat.
      for (std::size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_NE(std::find(unlimited.begin(), unlimited.end(), ticks[k]), unlimited.end())
            << what << ": point " << k << " at " << ticks[k];
      }
      for (auto& t : ticks) t -= start;
      ExpectFirstPointAtFirstWholeBeat(ticks, OnsetTicks(rec, static_cast<std::size_t>(start)),
                                       0.002 * rhythm.sampleRateHz, what);
    }
  }
}

}  // namespace
