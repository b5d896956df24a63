// The tangent ESPVR: touching points of single segments, and the common tangent of synthetic
// loops whose end-systolic corners are parabolas touching a known line.
#include "analysis/tangent_espvr.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/extlib/host_derivative_filter.h"
#include "analysis/tests/results_fixture.h"
#include "foundation/worker_pool.h"
#include "host/formula/derivative_filter.h"
#include "testsuite/pvgen/pv_generator.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace tangent_espvr_test {

namespace {

using namespace results_test;
using Cardyx::TangentSegment;

TEST(TangentTouchTest, OffsetsFollowTheChosenPair) {
  // A straight segment of slope 2 touches a line of slope 2 at its first pair (d = 1, offset 0).
  TangentSegment straight{{10, 8, 6, 4}, {5, 4, 3, 2}, 0};
  const Cardyx::TangentTouch t = Cardyx::TouchSegment(straight, 2.0, 0.0);
  EXPECT_EQ(t.offset, 0);
  EXPECT_EQ(t.volume, 4.f);
  EXPECT_EQ(t.pressure, 8.f);
  EXPECT_EQ(t.residual, 0.0);
  // One sample, or no volume change: d = 0, the sample before the segment.
  EXPECT_EQ(Cardyx::TouchSegment({{10}, {5}, 0}, 2.0, 0.0).offset, -1);
  EXPECT_EQ(Cardyx::TouchSegment({{10, 9, 8}, {5, 5, 5}, 0}, 2.0, 0.0).offset, -1);
}

TEST(TangentTouchTest, TouchingPointMovesToTheDistanceZeroCrossing) {
  // Samples (V, P): (0, 0), (1, 1), (2, 4), (3, 9); the line 4V − 4 has slope 4, closest to the
  // secant (2, 4)→(3, 9) of slope 5 and (1, 1)→(2, 4) of slope 3 — the first of the two equal
  // errors wins: d = 2. Distances: at V = 2: |8 − 4 − 4| = 0, at V = 1: |4 − 4 − 1| = 1, so
  // h = 1 and the point stays at (2, 4).
  TangentSegment s{{0, 1, 4, 9}, {0, 1, 2, 3}, 0};
  const Cardyx::TangentTouch t = Cardyx::TouchSegment(s, 4.0, -4.0);
  EXPECT_EQ(t.offset, 1);
  EXPECT_EQ(t.volume, 2.f);
  EXPECT_EQ(t.pressure, 4.f);
  // Line 4V − 3.5: distances 0.5 at V = 2 and 0.5 at V = 1, so h = 1/2: the midpoint (1.5, 2.5).
  const Cardyx::TangentTouch mid = Cardyx::TouchSegment(s, 4.0, -3.5);
  EXPECT_EQ(mid.volume, 1.5f);
  EXPECT_EQ(mid.pressure, 2.5f);
  EXPECT_DOUBLE_EQ(mid.residual, 2.5 - (4 * 1.5 - 3.5));
}

TEST(FitLineToFloatPairsTest, FitsFinitePairsRejectsOneVolumeAndLevelsOnePressure) {
  double b = 7, m = 7, r2 = 7;
  const std::vector<float> x = {1, 2, NAN, 3}, y = {3, 5, 100, 7};
  ASSERT_TRUE(Cardyx::FitLineToFloatPairs(y, x, b, m, r2));
  EXPECT_NEAR(m, 2.0, 1e-12);
  EXPECT_NEAR(b, 1.0, 1e-12);
  EXPECT_NEAR(r2, 1.0, 1e-12);
  b = m = r2 = 7;
  const std::vector<float> flat = {4, 4, 4};
  // One volume: no line; one pressure: its level, r² not computable.
  EXPECT_FALSE(Cardyx::FitLineToFloatPairs(std::vector<float>{1, 2, 3}, flat, b, m, r2));
  EXPECT_EQ(b, 7.0);
  ASSERT_TRUE(Cardyx::FitLineToFloatPairs(flat, std::vector<float>{1, 2, 3}, b, m, r2));
  EXPECT_EQ(b, 4.0);
  EXPECT_EQ(m, 0.0);
  EXPECT_TRUE(std::isnan(r2));
}

// Appends to record 0 of f a computed loop of `length` ticks from `tick` (moved on past it) whose
// samples sample(i) gives as {V, P}: Ved = Vt + 60, Pmax at index 60, Pmin 3 at `pminIndex`,
// Vmin = Vt − 20. Returns the loop's first tick.
template <class Sample>
std::int32_t AddCornerLoop(ResultsFixture& f, std::int32_t& tick, int length, int pminIndex,
                           double vt, double pes, std::vector<float>& volume,
                           std::vector<float>& pressure, const Sample& sample) {
  Cardyx::CardyxEvent e = MakeLoop(tick, {vt + 60, 5, vt, pes});
  for (int i = 0; i < length; ++i) {
    const auto [v, p] = sample(i);
    volume.push_back(static_cast<float>(v));
    pressure.push_back(static_cast<float>(p));
  }
  e.pmaxIndex = 60;
  e.pminIndex = pminIndex;
  e.endSample = tick + length;
  e.pmax = pressure[static_cast<std::size_t>(tick + 60)];
  e.pmin = 3;
  e.vmin = vt - 20;
  f.host.AddEvent(f.LoopType(), 0, e);
  const std::int32_t first = tick;
  tick += length;
  return first;
}

// Closes record 0 of f at `tick` with the channels' samples and analyses it.
void CloseRecordAndAnalyse(ResultsFixture& f, std::int32_t tick, std::vector<float> volume,
                           std::vector<float> pressure) {
  f.host.AddEvent(f.LoopType(), 0, ClosingEvent(tick));
  f.host.samples[{0, 0}] = std::move(pressure);
  f.host.samples[{1, 0}] = std::move(volume);
  f.records = 1;
  f.Analyse();
}

// Loops whose end-systolic corner lies on P = 2·(V − 10) − 0.01·(V − Vt)², touching the line
// P = 2V − 20 at Vt = 50, 60, 70. Each loop is 200 samples: 60 filling samples at Ved = Vt + 60,
// the corner from the Pmax sample (index 60) with V falling from Vt + 20 by 1 per sample for 41
// samples, then relaxation at Vt − 20 and 3 mmHg (Pmin from index 101).
class TangentFitTest : public ::testing::Test {
 protected:
  static constexpr double kSlope = 2.0, kIntercept = -20.0, kCurvature = 0.01;

  void AddLoops(int count) {
    std::vector<float> pressure, volume;
    std::int32_t tick = 0;
    for (int k = 0; k < count; ++k) {
      const double vt = 50 + 10 * k;
      firsts.push_back(AddCornerLoop(
          f, tick, 200, 101, vt, kSlope * vt + kIntercept, volume, pressure, [&](int i) {
            if (i < 60) return std::pair{vt + 60, 5 + 0.1 * i};
            if (i > 100) return std::pair{vt - 20, 3.0};
            const double v = vt + 20 - (i - 60);
            return std::pair{v, kSlope * v + kIntercept - kCurvature * (v - vt) * (v - vt)};
          }));
    }
    f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEspvrType, Cardyx::kEspvrTangent);
    CloseRecordAndAnalyse(f, tick, std::move(volume), std::move(pressure));
  }
  ResultsFixture f;
  std::vector<std::int32_t> firsts;
};

TEST_F(TangentFitTest, RecoversTheCommonTangentLineAndTouchingPoints) {
  AddLoops(3);
  double b, m, r2;
  ASSERT_TRUE(f.data.FitTangentEspvr(b, m, r2));
  // The corners are sampled every volume unit: between two samples the parabola lies at most
  // 0.01 × 1² below the line, which bounds the intercept's error; the slope is common to all.
  EXPECT_NEAR(m, kSlope, 1e-3);
  EXPECT_NEAR(b, kIntercept, 0.05);
  EXPECT_NEAR(r2, 1.0, 1e-6);
  for (int k = 0; k < 3; ++k) {
    float v = 0, p = 0;
    const std::int32_t sample = f.data.GetTangentEsPoint(0, firsts[k], v, p);
    const double vt = 50 + 10 * k;
    // The touching point lies between the two samples of the chosen pair, one volume unit apart.
    EXPECT_NEAR(v, vt, 1.0) << k;
    EXPECT_NEAR(p, kSlope * vt + kIntercept, kSlope * 1.0 + 0.01) << k;
    // V = Vt at corner index 20: the sample is Pmax sample + d − 1 with d = 20 or 21.
    EXPECT_GE(sample, firsts[k] + 60 + 19) << k;
    EXPECT_LE(sample, firsts[k] + 60 + 20) << k;
  }
  float v, p;
  EXPECT_EQ(f.data.GetTangentEsPoint(1, firsts[0], v, p), -1);  // another record
  EXPECT_EQ(f.data.GetTangentEsPoint(0, 5, v, p), -1);
  EXPECT_EQ(v, 0.f);
  EXPECT_GT(f.host.filter->calls, 0);
}

TEST_F(TangentFitTest, ExcludedLoopLeavesTheFit) {
  AddLoops(3);
  f.data.SetExcludedLoops({1});
  f.data.ResetTangentCache();
  double b, m, r2;
  ASSERT_TRUE(f.data.FitTangentEspvr(b, m, r2));
  float v, p;
  EXPECT_EQ(f.data.GetTangentEsPoint(0, firsts[1], v, p), -1);
  EXPECT_GE(f.data.GetTangentEsPoint(0, firsts[2], v, p), 0);
}

TEST_F(TangentFitTest, OneLoopFailsAndStaysFailedUntilReset) {
  AddLoops(1);
  double b, m, r2;
  EXPECT_FALSE(f.data.FitTangentEspvr(b, m, r2));
  EXPECT_TRUE(f.data.TangentFitDone());
  EXPECT_FALSE(f.data.FitTangentEspvr(b, m, r2));
  EXPECT_TRUE(std::isnan(m));
  float v, p;
  EXPECT_EQ(f.data.GetTangentEsPoint(0, firsts[0], v, p), -1);
}

// A fit begun on its own thread gives what the fit in place gives, to whichever call reads it
// first (the line, a touching point, the done state, a copy of the model); a reset or the
// model's end while it runs waits for it; with too few loops it ends failed, as in place.
TEST_F(TangentFitTest, AFitBegunOnItsOwnThreadIsTheFitInPlace) {
  AddLoops(3);
  double b0, m0, r0;
  ASSERT_TRUE(f.data.FitTangentEspvr(b0, m0, r0));
  float v0 = 0, p0 = 0;
  const std::int32_t s0 = f.data.GetTangentEsPoint(0, firsts[1], v0, p0);
  const auto same = [&](Cardyx::CardyxData& data, const char* first) {
    double b, m, r;
    float v = 0, p = 0;
    if (first[0] == 'p') {
      EXPECT_EQ(data.GetTangentEsPoint(0, firsts[1], v, p), s0) << first;
    } else if (first[0] == 'd') {
      EXPECT_TRUE(data.TangentFitDone()) << first;
    }
    ASSERT_TRUE(data.FitTangentEspvr(b, m, r)) << first;
    EXPECT_EQ(b, b0) << first;
    EXPECT_EQ(m, m0) << first;
    EXPECT_EQ(r, r0) << first;
    EXPECT_EQ(data.GetTangentEsPoint(0, firsts[1], v, p), s0) << first;
    EXPECT_EQ(v, v0) << first;
    EXPECT_EQ(p, p0) << first;
  };
  for (const char* first : {"line", "point", "done"}) {
    f.data.ResetTangentCache();
    f.data.StartTangentEspvrFit();
    same(f.data, first);
  }
  f.data.ResetTangentCache();
  f.data.StartTangentEspvrFit();
  Cardyx::CardyxData copy(f.data);
  same(copy, "copy");
  same(f.data, "original");
  // Begun again while fitted: nothing to do.
  f.data.StartTangentEspvrFit();
  same(f.data, "again");
  // A reset while the fit runs, and a model ended while it runs.
  f.data.ResetTangentCache();
  f.data.StartTangentEspvrFit();
  f.data.ResetTangentCache();
  EXPECT_FALSE(f.data.TangentFitDone());
  {
    Cardyx::CardyxData ending(f.data);
    ending.StartTangentEspvrFit();
  }
  same(f.data, "after");
}

TEST_F(TangentFitTest, AFitBegunOnOneLoopEndsFailed) {
  AddLoops(1);
  f.data.StartTangentEspvrFit();
  double b, m, r2;
  EXPECT_FALSE(f.data.FitTangentEspvr(b, m, r2));
  EXPECT_TRUE(f.data.TangentFitDone());
  EXPECT_TRUE(std::isnan(m));
}

// With the relations asked for ahead, installing the PVA calculation reads the loops' samples
// through the host there and begins the fit (the host's filter called on the fit's thread); what
// reads the line then has the fit in place's line, and a begin while it runs reads nothing again.
// Without it the install leaves the fit.
TEST_F(TangentFitTest, RelationsAskedAheadBeginTheFitWhenThePvaIsInstalled) {
  AddLoops(3);
  double b0, m0, r0;
  ASSERT_TRUE(f.data.FitTangentEspvr(b0, m0, r0));
  const int before = f.host.filter->calls;
  const int opened = f.host.sampleOpens;
  f.data.InstallPvaCalculation();
  EXPECT_EQ(f.host.sampleOpens, opened);
  f.data.SetFitRelationsAhead(true);
  f.data.InstallPvaCalculation();
  const int read = f.host.sampleOpens;
  EXPECT_EQ(read, opened + 6);  // two channels of three loops
  f.data.StartTangentEspvrFit();
  EXPECT_EQ(f.host.sampleOpens, read);
  double b, m, r;
  ASSERT_TRUE(f.data.FitTangentEspvr(b, m, r));
  EXPECT_EQ(b, b0);
  EXPECT_EQ(m, m0);
  EXPECT_EQ(r, r0);
  EXPECT_GT(f.host.filter->calls, before);
  EXPECT_EQ(f.host.sampleOpens, read);
  // Too few loops: the fit begun ahead ends failed, as in place.
  f.data.SetExcludedLoops({0, 1});
  f.data.InstallPvaCalculation();
  EXPECT_FALSE(f.data.FitTangentEspvr(b, m, r));
  EXPECT_TRUE(std::isnan(m));
}

// The segments read on two threads (blocks of a few loops, so that both threads cut some) are
// those read on one: the same samples, loops, keys, Pmax samples and start, in the same order;
// with a host that gives no sample reader both fail.
TEST_F(TangentFitTest, SegmentsReadOnTwoThreadsAreThoseReadOnOne) {
  AddLoops(40);
  Cardyx::TangentSegments serial;
  ASSERT_TRUE(Cardyx::ReadTangentSegments(f.host, f.data.First(), 0, 1, 0.001, serial));
  ASSERT_EQ(serial.segments.size(), 40u);
  for (const std::size_t block : {std::size_t{1}, std::size_t{50}, std::size_t{1} << 14}) {
    Cardyx::TangentSegmentReader reader(block);
    Cardyx::TangentSegments shared;
    bool cut = false;
    std::thread helper([&] { cut = reader.Cut(shared); });
    const bool read = reader.Read(f.host, f.data.First(), 0, 1, 0.001);
    helper.join();
    ASSERT_TRUE(read);
    ASSERT_TRUE(cut);
    ASSERT_EQ(shared.segments.size(), serial.segments.size()) << block;
    for (std::size_t k = 0; k < serial.segments.size(); ++k) {
      EXPECT_EQ(shared.segments[k].loopIndex, serial.segments[k].loopIndex) << block << " " << k;
      EXPECT_EQ(shared.segments[k].volumes, serial.segments[k].volumes) << block << " " << k;
      EXPECT_EQ(shared.segments[k].pressures, serial.segments[k].pressures) << block << " " << k;
    }
    EXPECT_EQ(shared.keys, serial.keys);
    EXPECT_EQ(shared.pmaxSamples, serial.pmaxSamples);
    EXPECT_EQ(shared.start[0], serial.start[0]);
    EXPECT_EQ(shared.start[1], serial.start[1]);
  }
  // No sample reader (the volume channel unknown): Read and Cut fail; Cut alone after it too.
  Cardyx::TangentSegmentReader reader(50);
  Cardyx::TangentSegments none;
  bool cut = true;
  std::thread helper([&] { cut = reader.Cut(none); });
  EXPECT_FALSE(reader.Read(f.host, f.data.First(), 0, 7, 0.001));
  helper.join();
  EXPECT_FALSE(cut);
  EXPECT_FALSE(Cardyx::ReadTangentSegments(f.host, f.data.First(), 0, 7, 0.001, none));
}

TEST_F(TangentFitTest, TangentPointsFeedTheEndSystolicSummariesOffline) {
  AddLoops(3);
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEndSystolicPoints, 1);
  double lo, hi, mean;
  std::int32_t count;
  ASSERT_TRUE(f.data.GetParameterSummary(6, lo, hi, mean, count));  // Ves from the tangent
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(mean, 60.0, 1.0);  // within a sample of each Vt

  // Online, the loops' own Ves (Vt exactly) are reported.
  f.settings.SetBool(Cardyx::kModelSetup, Cardyx::kSettingOnlineMode, true);
  f.host.sampling = true;
  f.Analyse();
  ASSERT_TRUE(f.data.GetParameterSummary(6, lo, hi, mean, count));
  EXPECT_EQ(lo, 50.0);
  EXPECT_EQ(hi, 70.0);
}


// ---- The per-fit slopes against a scan of every segment sample at every evaluation ------------

namespace scan {

// The touching point found by scanning every pair of neighbouring samples for the slope closest to
// b (the first of equal distances), as the fit did before it kept each segment's slopes.
Cardyx::TangentTouch Touch(const TangentSegment& s, double b, double c) {
  const std::size_t n = std::min(s.pressures.size(), s.volumes.size());
  Cardyx::TangentTouch t;
  if (n == 0) return t;
  std::size_t d = 0;
  if (n > 1) {
    double best = DBL_MAX;
    for (std::size_t j = 1; j < n; ++j) {
      const double dv = static_cast<double>(s.volumes[j]) - s.volumes[j - 1];
      if (dv == 0) continue;
      const double err =
          std::abs((static_cast<double>(s.pressures[j]) - s.pressures[j - 1]) / dv - b);
      if (err < best) {
        best = err;
        d = j;
      }
    }
  }
  double v = s.volumes[d], p = s.pressures[d];
  if (d > 1) {
    const double rd = std::abs(b * s.volumes[d] + c - s.pressures[d]);
    const double rp = std::abs(b * s.volumes[d - 1] + c - s.pressures[d - 1]);
    const double h = rp / (rd + rp);
    if (std::isfinite(h)) {
      v = (1 - h) * s.volumes[d - 1] + h * s.volumes[d];
      p = (1 - h) * s.pressures[d - 1] + h * s.pressures[d];
    }
  }
  t.volume = static_cast<float>(v);
  t.pressure = static_cast<float>(p);
  t.offset = static_cast<std::int32_t>(d) - 1;
  t.residual = static_cast<double>(t.pressure) - (b * t.volume + c);
  t.exactResidual = p - (b * v + c);
  return t;
}

}  // namespace scan

std::uint64_t Bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

void ExpectSameTouch(const Cardyx::TangentTouch& got, const Cardyx::TangentTouch& want,
                     const std::string& where) {
  EXPECT_EQ(got.offset, want.offset) << where;
  EXPECT_EQ(Bits(got.residual), Bits(want.residual)) << where;
  EXPECT_EQ(Bits(got.exactResidual), Bits(want.exactResidual)) << where;
  EXPECT_EQ(Bits(got.volume), Bits(want.volume)) << where;
  EXPECT_EQ(Bits(got.pressure), Bits(want.pressure)) << where;
}

// The fit's start slope: 1000 times the first segment's first step, as the fit over loops starts.
double StartSlope(const std::vector<TangentSegment>& segments) {
  const TangentSegment& s0 = segments.front();
  return 1000.0 * ((static_cast<double>(s0.pressures[0]) - s0.pressures[1]) /
                   (static_cast<double>(s0.volumes[0]) - s0.volumes[1]));
}

// The end-systolic stretches of generated loops: from each beat's peak pressure until the pressure
// falls below 60 % of it, as the fit's segments are cut.
std::vector<TangentSegment> GeneratedSegments(double rateHz, double bpm, double noise,
                                              std::uint32_t seed, double emax = 6.0) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 18;
  p.emax = emax;
  p.sampleRateHz = rateHz;
  p.heartRateBpm = bpm;
  p.pressureNoise = p.volumeNoise = noise;
  p.seed = seed;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  std::vector<TangentSegment> segments;
  const std::size_t period = static_cast<std::size_t>(rateHz * 60.0 / bpm);
  for (const Cardyx::PvGen::BeatTruth& beat : rec.beats) {
    const auto onset = static_cast<std::size_t>(beat.onsetS * rateHz);
    if (onset + period > rec.pressure.size()) break;
    std::size_t peak = onset;
    for (std::size_t i = onset; i < onset + period; ++i)
      if (rec.pressure[i] > rec.pressure[peak]) peak = i;
    TangentSegment s;
    for (std::size_t i = peak; i < onset + period && rec.pressure[i] >= 0.6f * rec.pressure[peak];
         ++i) {
      s.pressures.push_back(rec.pressure[i]);
      s.volumes.push_back(rec.volume[i]);
    }
    s.loopIndex = static_cast<std::int32_t>(segments.size());
    segments.push_back(std::move(s));
  }
  return segments;
}

TEST(TangentSlopesTest, TouchingPointsEqualAFullScanBitForBit) {
  // Segments with repeated slopes, equal distances on either side of b, volume steps of 0, a NaN
  // and an infinite slope, next to generated ones; lines of every slope the solver may try.
  std::vector<TangentSegment> segments = {
      {{0, 1, 4, 9}, {0, 1, 2, 3}, 0},
      {{0, 2, 4, 6, 8, 9, 10}, {0, 1, 2, 3, 4, 4, 5}, 1},  // slope 2 four times, then dv = 0
      {{5, 7, 8, 10}, {1, 2, 3, 4}, 2},                    // slopes 2, 1, 2: ties at b = 1.5
      {{1, NAN, 3, 4, 5}, {1, 2, 3, 4, 5}, 3},
      {{1, 2, 1e30f, 4}, {1, 1.0000001f, 1.0000002f, 2}, 4},
      {{3}, {1}, 5},
      {{}, {}, 6},
  };
  for (const auto& more : {GeneratedSegments(1000, 570, 0.15, 3), GeneratedSegments(4000, 300, 0, 4)})
    segments.insert(segments.end(), more.begin(), more.end());
  // Segments keep their sample numbers in 8, 16 or 32 bits by their length: one on each side of
  // 256 and of 65 536 samples, a bent curve whose slopes run from 4 down to -2.
  for (const std::size_t n : {256, 257, 65536, 70001}) {
    TangentSegment s;
    s.loopIndex = static_cast<std::int32_t>(segments.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i) / static_cast<double>(n);
      s.volumes.push_back(static_cast<float>(100 - 20 * x));
      s.pressures.push_back(static_cast<float>(100 - 80 * x + 60 * x * x));
    }
    segments.push_back(std::move(s));
  }
  std::vector<double> slopes = {0.0, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, -2.5, 1e-300, 1e300, -1e300,
                                DBL_MAX, NAN, INFINITY, -INFINITY};
  for (int k = -160; k <= 160; ++k) slopes.push_back(k * 0.0625);  // the loops' slopes and beyond
  // Every segment's search starts where its last one ended: lines visited in order, in reverse
  // and in jumps.
  Cardyx::TangentSlopes kept(segments);
  std::vector<double> order = slopes;
  order.insert(order.end(), slopes.rbegin(), slopes.rend());
  for (std::size_t k = 0; k < slopes.size(); k += 7) order.push_back(slopes[(k * 131) % slopes.size()]);
  // The scan's residuals are kept for the residuals of all segments at once below.
  const double intercepts[] = {0.0, -4.0, 37.5};
  const std::size_t m = segments.size();
  std::vector<double> scanned(order.size() * 3 * m);
  // And the derivatives of each touch (one segment at a time) for the derivatives of all at once.
  std::vector<double> slopeDerivatives(scanned.size()), interceptDerivatives(scanned.size());
  for (std::size_t l = 0; l < order.size(); ++l) {
    const double b = order[l];
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        const double c = intercepts[k];
        const Cardyx::TangentTouch want = scan::Touch(segments[i], b, c);
        scanned[(l * 3 + k) * m + i] = want.exactResidual;
        const Cardyx::TangentTouch got = Cardyx::TouchSegment(segments[i], kept, i, b, c);
        slopeDerivatives[(l * 3 + k) * m + i] = got.slopeDerivative;
        interceptDerivatives[(l * 3 + k) * m + i] = got.interceptDerivative;
        ExpectSameTouch(got, want, "segment " + std::to_string(i) + " b " + std::to_string(b));
      }
    }
  }
  // The residuals of all segments at once (four at a time where they are answered from the kept
  // entries) over the same lines.
  Cardyx::TangentSlopes all(segments), derived(segments);
  std::vector<double> residuals(m), again(m), dSlope(m), dIntercept(m);
  for (std::size_t l = 0; l < order.size(); ++l) {
    for (std::size_t k = 0; k < 3; ++k) {
      all.Residuals(order[l], intercepts[k], residuals.data());
      derived.Derivatives(order[l], intercepts[k], again.data(), dSlope.data(), dIntercept.data());
      for (std::size_t i = 0; i < m; ++i) {
        const std::size_t at = (l * 3 + k) * m + i;
        ASSERT_EQ(Bits(residuals[i]), Bits(scanned[at]))
            << "segment " << i << " b " << order[l] << " c " << intercepts[k];
        ASSERT_EQ(Bits(again[i]), Bits(scanned[at]))
            << "segment " << i << " b " << order[l] << " c " << intercepts[k];
        ASSERT_EQ(Bits(dSlope[i]), Bits(slopeDerivatives[at]))
            << "segment " << i << " b " << order[l] << " c " << intercepts[k];
        ASSERT_EQ(Bits(dIntercept[i]), Bits(interceptDerivatives[at]))
            << "segment " << i << " b " << order[l] << " c " << intercepts[k];
      }
    }
  }
}

// The fit's touching points are those of full scans at the line it found.
TEST(TangentSlopesTest, TheFitEqualsTheFitOverFullScans) {
  for (const auto& segments : {GeneratedSegments(1000, 570, 0.15, 5), GeneratedSegments(2000, 500, 0.3, 6),
                               GeneratedSegments(4000, 300, 0, 7), GeneratedSegments(1000, 600, 1, 8)}) {
    ASSERT_GT(segments.size(), 80u);
    const double start[2] = {StartSlope(segments), 0.0};
    double params[2];
    std::vector<Cardyx::TangentTouch> touches;
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, params, &touches));
    ASSERT_EQ(touches.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
      ExpectSameTouch(touches[i], scan::Touch(segments[i], params[0], params[1]),
                      "loop " + std::to_string(i));
  }
}

// The generator's ventricle has P = E(t)·(V − V0) with E(t) at most Emax, so every beat's
// end-systolic corner touches the line P = Emax·(V − V0) and lies below it elsewhere: the common
// tangent of noise-free corners is that line, up to the sampling (the touching point falls
// between samples; at 1 kHz a sample is 0.5 to 1 uL of the corner): within 0.3 % of Emax and
// 0.01 uL of V0. Emax, rates and beat rates swept; V0 = 2 uL throughout.
// Both solvers: the fast pass (what the fit runs) and the general one (its fallback).
TEST(TangentFitTruthTest, NoiseFreeCornersGiveTheElastanceLine) {
  for (const auto solver : {Cardyx::TangentSolver::kFast, Cardyx::TangentSolver::kGeneral}) {
    for (const double emax : {3.0, 6.0, 10.0}) {
      for (const auto& [rate, bpm] : {std::pair{1000.0, 570.0}, std::pair{4000.0, 300.0}}) {
        const std::vector<TangentSegment> segments = GeneratedSegments(rate, bpm, 0, 21, emax);
        const double start[2] = {StartSlope(segments), 0.0};
        double line[2];
        ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, line, nullptr, nullptr,
                                                 Cardyx::kTangentFitIterations, 1, solver));
        const std::string where = "Emax " + std::to_string(emax) + ", " + std::to_string(rate) +
                                  " Hz, " + std::to_string(bpm) + " beats/min, solver " +
                                  std::to_string(static_cast<int>(solver));
        EXPECT_NEAR(line[0], emax, 3e-3 * emax) << where;
        EXPECT_NEAR(-line[1] / line[0], 2.0, 0.01) << where;  // V0
      }
    }
  }
}

// ---- The residuals' derivatives and the fast pass ---------------------------------------------

// Hand-worked: samples (V, P) = (0, 0), (1, 1), (2, 3) have the local slopes 1 and 2.
// b = 2.1 chooses d = 2; with c = 0.5 both samples lie below the line by e = −1.6 and e' = −1.7:
// the distance is 2·e·e'/(e + e') = −5.44/3.3, its derivative by c −2·(e² + e'²)/(e + e')² =
// −10.9/10.89 and by b −2·(e'²·1 + e²·2)/(e + e')² = −16.02/10.89. With c = −1.15 the samples lie
// either side (e = 0.05, e' = −0.05): the distance is 0 for every line near, and so are both
// derivatives. b = 0.9 chooses d = 1, no interpolation: the distance 1 − (0.9 + 0.5) = −0.4
// with the derivatives −V = −1 and −1.
TEST(TangentDerivativesTest, HandWorkedPairs) {
  const std::vector<TangentSegment> segments = {{{0, 1, 3}, {0, 1, 2}, 0}};
  Cardyx::TangentSlopes slopes(segments);
  const struct {
    double b, c;
    int offset;
    double residual, dSlope, dIntercept;
  } cases[] = {{2.1, 0.5, 1, -5.44 / 3.3, -16.02 / 10.89, -10.9 / 10.89},
               {2.1, -1.15, 1, 0.0, 0.0, 0.0},
               {0.9, 0.5, 0, -0.4, -1.0, -1.0}};
  for (const auto& k : cases) {
    const std::string where = "b " + std::to_string(k.b) + " c " + std::to_string(k.c);
    const Cardyx::TangentTouch t = slopes.Touch(0, k.b, k.c);
    EXPECT_EQ(t.offset, k.offset) << where;
    EXPECT_NEAR(t.exactResidual, k.residual, 1e-12) << where;
    EXPECT_NEAR(t.slopeDerivative, k.dSlope, 1e-12) << where;
    EXPECT_NEAR(t.interceptDerivative, k.dIntercept, 1e-12) << where;
    // All segments at once give the same.
    double r = 7, db = 7, dc = 7;
    slopes.Derivatives(k.b, k.c, &r, &db, &dc);
    EXPECT_EQ(Bits(r), Bits(t.exactResidual)) << where;
    EXPECT_EQ(Bits(db), Bits(t.slopeDerivative)) << where;
    EXPECT_EQ(Bits(dc), Bits(t.interceptDerivative)) << where;
  }
}

// The derivatives against central differences of the residuals on generated corners (noise-free
// and noisy), for lines around the elastance line: every segment whose chosen pair and side stay
// the same over the differences' steps. Each kind (interpolated with both samples on one side,
// either side, not interpolated) is met.
TEST(TangentDerivativesTest, MatchCentralDifferences) {
  std::size_t sameSide = 0, eitherSide = 0, plain = 0;
  for (const auto& [noise, seed] :
       {std::pair{0.0, 31u}, std::pair{0.3, 32u}, std::pair{1.0, 33u}}) {
    const std::vector<TangentSegment> segments = GeneratedSegments(1000, 570, noise, seed);
    Cardyx::TangentSlopes slopes(segments);
    std::vector<double> r(segments.size()), db(segments.size()), dc(segments.size());
    for (const double b : {4.0, 6.0, 7.5, 30.0}) {
      for (const double shift : {-6.0, 0.0, 4.0}) {
        const double c = -2 * b + shift, hb = 1e-6 * b, hc = 1e-5;
        slopes.Derivatives(b, c, r.data(), db.data(), dc.data());
        for (std::size_t i = 0; i < segments.size(); ++i) {
          const Cardyx::TangentTouch t = slopes.Touch(i, b, c);
          const Cardyx::TangentTouch moved[4] = {
              slopes.Touch(i, b + hb, c), slopes.Touch(i, b - hb, c), slopes.Touch(i, b, c + hc),
              slopes.Touch(i, b, c - hc)};
          bool steady = true;
          for (const Cardyx::TangentTouch& u : moved)
            steady = steady && u.offset == t.offset &&
                     (u.interceptDerivative == 0) == (t.interceptDerivative == 0);
          if (!steady) continue;
          const double fb = (moved[0].exactResidual - moved[1].exactResidual) / (2 * hb);
          const double fc = (moved[2].exactResidual - moved[3].exactResidual) / (2 * hc);
          const std::string where = "noise " + std::to_string(noise) + " b " + std::to_string(b) +
                                    " c " + std::to_string(c) + " segment " + std::to_string(i);
          EXPECT_NEAR(db[i], fb, 1e-6 * (1 + std::abs(fb))) << where;
          EXPECT_NEAR(dc[i], fc, 1e-6 * (1 + std::abs(fc))) << where;
          EXPECT_EQ(Bits(r[i]), Bits(t.exactResidual)) << where;
          if (t.offset < 1) {
            ++plain;
          } else if (t.interceptDerivative == 0) {
            ++eitherSide;
          } else {
            ++sameSide;
          }
        }
      }
    }
  }
  EXPECT_GT(sameSide, 100u);
  EXPECT_GT(eitherSide, 10u);
  EXPECT_GT(plain, 0u);
}

// The segments of the main job's generated recordings (rates, beat rates, Emax, noise, seeds).
std::vector<std::vector<TangentSegment>> KeptCaseSegments() {
  return {GeneratedSegments(1000, 570, 0.15, 11, 6), GeneratedSegments(2000, 500, 0.3, 22, 4),
          GeneratedSegments(4000, 300, 0, 33, 6), GeneratedSegments(1000, 600, 1, 44, 8),
          GeneratedSegments(2000, 450, 0.5, 55, 5)};
}

// Moving the start (a thousand times the first segment's slope) by 0.1 % either way moves the
// fast pass's line by less than 1e-6 relative: where it stops is the loops', not its path's.
TEST(TangentFastPassTest, TheLineDoesNotFollowTheStart) {
  for (const std::vector<TangentSegment>& segments : KeptCaseSegments()) {
    const double start[2] = {StartSlope(segments), 0.0};
    double line[2];
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, line, nullptr, nullptr,
                                             Cardyx::kTangentFitIterations, 1,
                                             Cardyx::TangentSolver::kFast));
    for (const double factor : {1.001, 0.999}) {
      for (const int which : {0, 1}) {
        double moved[2] = {start[0], start[1]};
        // The intercept's start is 0 here: moved by 0.1 % of the pressures' size.
        if (which == 0)
          moved[0] *= factor;
        else
          moved[1] += (factor - 1) * 100;
        double other[2];
        ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, moved, other, nullptr, nullptr,
                                                 Cardyx::kTangentFitIterations, 1,
                                                 Cardyx::TangentSolver::kFast));
        const std::string where = std::to_string(segments.size()) + " segments, factor " +
                                  std::to_string(factor) + " on " + (which ? "c" : "b");
        EXPECT_NEAR(other[0], line[0], 1e-6 * std::abs(line[0])) << where;
        EXPECT_NEAR(other[1], line[1], 1e-6 * std::abs(line[1])) << where;
      }
    }
  }
}

// The fit takes the fast pass's line when the pass converges, bit for bit, and the general
// solver's when it is all there is; capped at one iteration neither finds a line.
TEST(TangentFastPassTest, TheFitIsTheFastPassWhenItConverges) {
  for (const std::vector<TangentSegment>& segments : KeptCaseSegments()) {
    const double start[2] = {StartSlope(segments), 0.0};
    double fast[2], fit[2];
    int fastEvaluations = 0, fitEvaluations = 0;
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, fast, nullptr, &fastEvaluations,
                                             Cardyx::kTangentFitIterations, 1,
                                             Cardyx::TangentSolver::kFast));
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, fit, nullptr, &fitEvaluations));
    EXPECT_EQ(Bits(fit[0]), Bits(fast[0]));
    EXPECT_EQ(Bits(fit[1]), Bits(fast[1]));
    EXPECT_EQ(fitEvaluations, fastEvaluations);
    for (const auto solver : {Cardyx::TangentSolver::kFast, Cardyx::TangentSolver::kGeneral,
                              Cardyx::TangentSolver::kFastFirst}) {
      double capped[2] = {7, 7};
      EXPECT_FALSE(
          Cardyx::FitCommonTangentLine(segments, start, capped, nullptr, nullptr, 1, 1, solver));
      EXPECT_EQ(capped[0], 7.0);
    }
  }
}

// ---- The residuals and the fit shared out over threads ----------------------------------------

// Enough segments for several ranges of kTangentSegmentsPerTask: 18 s of generated beats, again
// and again with the pressures raised a little more each time, and the odd hand-made ones.
std::vector<TangentSegment> ManySegments(double noise, std::uint32_t seed) {
  const std::vector<TangentSegment> beats = GeneratedSegments(1000, 600, noise, seed);
  std::vector<TangentSegment> segments;
  for (int k = 0; segments.size() < 7 * Cardyx::kTangentSegmentsPerTask; ++k) {
    for (TangentSegment s : beats) {
      for (float& p : s.pressures) p += 0.05f * static_cast<float>(k);
      s.loopIndex = static_cast<std::int32_t>(segments.size());
      segments.push_back(std::move(s));
    }
  }
  const std::vector<TangentSegment> odd = {
      {{0, 1, 4, 9}, {0, 1, 2, 3}, 0},
      {{0, 2, 4, 6, 8, 9, 10}, {0, 1, 2, 3, 4, 4, 5}, 1},
      {{1, NAN, 3, 4, 5}, {1, 2, 3, 4, 5}, 3},
      {{3}, {1}, 5},
      {{}, {}, 6},
  };
  // Spread through the ranges, one on a range's edge.
  for (std::size_t k = 0; k < odd.size(); ++k) {
    const std::size_t at = std::min(segments.size(), k * 700 + Cardyx::kTangentSegmentsPerTask);
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(at), odd[k]);
  }
  return segments;
}

TEST(TangentThreadsTest, ResidualsAreTheSameOnEveryNumberOfThreads) {
  const std::vector<TangentSegment> segments = ManySegments(0.15, 11);
  ASSERT_GT(segments.size(), 4 * Cardyx::kTangentSegmentsPerTask);
  // Lines as the solver tries them: small steps of the slope (each segment's search starts where
  // its last one ended), jumps, and slopes no segment has.
  std::vector<std::pair<double, double>> lines;
  for (int k = 0; k <= 120; ++k) lines.emplace_back(6000.0 / (1 + k * k), -10.0 + 0.1 * k);
  for (int k = 0; k < 200; ++k) lines.emplace_back(6.0 + 1e-4 * (k % 17) - 3e-4 * (k % 5), -12.0);
  for (const double b : {-3.0, 40.0, 6.0, double{NAN}, double{INFINITY}, 0.0, 5.99})
    lines.emplace_back(b, 1.5);
  const std::size_t m = segments.size();
  Cardyx::TangentSlopes one(segments);
  std::vector<double> want(m), got(m);
  for (const unsigned threads : {2u, 3u, 4u}) {
    Qor::WorkerPool pool(threads);
    Cardyx::TangentSlopes shared(segments, &pool);
    Cardyx::TangentSlopes fresh(segments);  // the single thread's path, from the start again
    for (const auto& [b, c] : lines) {
      fresh.Residuals(b, c, want.data());
      shared.Residuals(b, c, got.data(), &pool);
      for (std::size_t i = 0; i < m; ++i) {
        ASSERT_EQ(Bits(got[i]), Bits(want[i]))
            << threads << " threads, segment " << i << ", b " << b << ", c " << c;
      }
    }
    // The threads' remembered places are the single thread's: the next touches are the same.
    for (std::size_t i = 0; i < m; i += 37)
      ExpectSameTouch(shared.Touch(i, 6.001, -12.0), fresh.Touch(i, 6.001, -12.0),
                      "segment " + std::to_string(i));
  }
  // And the single thread's residuals are those of full scans.
  one.Residuals(6.0, -12.0, want.data());
  for (std::size_t i = 0; i < m; ++i)
    ASSERT_EQ(Bits(want[i]), Bits(scan::Touch(segments[i], 6.0, -12.0).exactResidual)) << i;
}

// The fit over thousands of segments: the same line, number of evaluations and touching points
// bit for bit on one thread and on several, and the touching points those of full scans.
TEST(TangentThreadsTest, TheFitIsTheSameOnEveryNumberOfThreads) {
  for (const auto& [noise, seed] : {std::pair{0.15, 12u}, std::pair{0.0, 13u}}) {
    std::vector<TangentSegment> segments = ManySegments(noise, seed);
    const double start[2] = {StartSlope(segments), 0.0};
    double line[2];
    std::vector<Cardyx::TangentTouch> touches;
    int evaluations = 0;
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, line, &touches, &evaluations,
                                             Cardyx::kTangentFitIterations, 1));
    EXPECT_GE(evaluations, 10);  // ten points on its path: long enough for the searches to move
    ASSERT_EQ(touches.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
      ExpectSameTouch(touches[i], scan::Touch(segments[i], line[0], line[1]),
                      "loop " + std::to_string(i));
    for (const unsigned threads : {2u, 4u, 0u}) {
      double other[2];
      std::vector<Cardyx::TangentTouch> otherTouches;
      int otherEvaluations = 0;
      ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, other, &otherTouches,
                                               &otherEvaluations, Cardyx::kTangentFitIterations,
                                               threads));
      EXPECT_EQ(Bits(other[0]), Bits(line[0])) << threads << " threads";
      EXPECT_EQ(Bits(other[1]), Bits(line[1])) << threads << " threads";
      EXPECT_EQ(otherEvaluations, evaluations) << threads << " threads";
      ASSERT_EQ(otherTouches.size(), touches.size());
      for (std::size_t i = 0; i < touches.size(); ++i)
        ExpectSameTouch(otherTouches[i], touches[i],
                        std::to_string(threads) + " threads, loop " + std::to_string(i));
    }
  }
}

TEST(TangentThreadsTest, SmallFitsTakeOneThread) {
  EXPECT_EQ(Cardyx::TangentFitThreads(0), 1u);
  EXPECT_EQ(Cardyx::TangentFitThreads(Cardyx::kTangentParallelSegments - 1), 1u);
  const unsigned large = Cardyx::TangentFitThreads(Cardyx::kTangentParallelSegments);
  EXPECT_GE(large, 1u);
  EXPECT_LE(large, 4u);
}

// The same loops recorded in other units (pressure in kPa; volume in mL, in L, in nL) give the
// same line and touching points after the unit factors, and the solver stops on its own test,
// not on its iteration limit: with the limit at one iteration the same fit reports no line.
TEST(TangentFitUnitsTest, TheLineIsTheSameInEveryUnit) {
  constexpr double kKpaPerMmHg = 0.133322387415;
  const struct {
    double pressure, volume;  // shown value per mmHg, per uL
  } units[] = {{kKpaPerMmHg, 1e-3}, {1.0, 1e-6}, {1.0, 1e3}, {kKpaPerMmHg, 1.0}};
  const struct {
    std::vector<TangentSegment> segments;
    double tolerance;
    bool sameTouches = true;
  } cases[] = {{GeneratedSegments(1000, 570, 0, 3), 1e-6},
               {GeneratedSegments(4000, 300, 0, 7), 1e-6},
               {GeneratedSegments(1000, 570, 0.15, 3), 1e-6},
               // With noise a touching pair may change when the floats' rounding (6e-8 of
               // each sample) tips a local slope across the line's, or (a noisy segment having two
               // stretches of the line's slope) the touch may move to the other stretch: the
               // residuals themselves then differ, and the line moves by a few 1e-6.
               {GeneratedSegments(2000, 500, 0.3, 6), 1e-5},
               {GeneratedSegments(1000, 600, 1, 8), 1e-5, false}};
  for (const auto& [segments, tolerance, sameTouches] : cases) {
    const double start[2] = {StartSlope(segments), 0.0};
    double line[2];
    std::vector<Cardyx::TangentTouch> touches;
    int evaluations = 0;
    ASSERT_TRUE(Cardyx::FitCommonTangentLine(segments, start, line, &touches, &evaluations));
    EXPECT_LT(evaluations, 3 * Cardyx::kTangentFitIterations);
    double capped[2] = {7, 7};
    EXPECT_FALSE(Cardyx::FitCommonTangentLine(segments, start, capped, nullptr, nullptr, 1));
    EXPECT_EQ(capped[0], 7.0);
    for (const auto& u : units) {
      std::vector<TangentSegment> other = segments;
      for (auto& s : other) {
        for (float& p : s.pressures) p = static_cast<float>(p * u.pressure);
        for (float& v : s.volumes) v = static_cast<float>(v * u.volume);
      }
      const double otherStart[2] = {start[0] * u.pressure / u.volume, start[1] * u.pressure};
      double found[2];
      std::vector<Cardyx::TangentTouch> otherTouches;
      ASSERT_TRUE(Cardyx::FitCommonTangentLine(other, otherStart, found, &otherTouches));
      const std::string where = std::to_string(u.pressure) + " " + std::to_string(u.volume) +
                                " segments " + std::to_string(segments.size());
      const double slope = line[0] * u.pressure / u.volume, intercept = line[1] * u.pressure;
      EXPECT_NEAR(found[0], slope, tolerance * std::abs(slope)) << where;
      // The intercept against the pressures' size (it is the line's height at V = 0).
      EXPECT_NEAR(found[1], intercept, tolerance * 100 * u.pressure) << where;
      ASSERT_EQ(otherTouches.size(), touches.size());
      // Each touching point on the same pair of samples, or on its neighbour, and within a
      // sample's volume step of it; with noise a few may jump to another stretch.
      std::size_t jumped = 0;
      for (std::size_t i = 0; i < touches.size(); ++i) {
        const TangentSegment& s = segments[i];
        double step = 0;
        for (std::size_t j = 1; j < s.volumes.size(); ++j)
          step = std::max(step, std::abs(static_cast<double>(s.volumes[j]) - s.volumes[j - 1]));
        const bool near = std::abs(otherTouches[i].offset - touches[i].offset) <= 1 &&
                          std::abs(otherTouches[i].volume - touches[i].volume * u.volume) <=
                              tolerance * std::abs(touches[i].volume * u.volume) + step * u.volume;
        jumped += near ? 0 : 1;
      }
      EXPECT_LE(jumped, sameTouches ? 0 : touches.size() / 50) << where;
    }
  }
}

// ---- Channels shown in other units -------------------------------------------------------------

// Appends `loops` loops to f and analyses them: noisy corners under P = 2V − 20, loop k's corner
// `minLength` + (37·k mod `lengthSpan`) samples long (so of many smoothing windows), the volume's
// and pressure's noise uniform of widths `vNoise` and `pNoise` from a generator seeded `seed`.
// The loops' first ticks.
std::vector<std::int32_t> AddNoisyCorners(ResultsFixture& f, int loops, std::uint32_t seed,
                                          int minLength, int lengthSpan, double vNoise,
                                          double pNoise) {
  std::vector<float> pressure, volume;
  std::vector<std::int32_t> firsts;
  std::int32_t tick = 0;
  std::uint32_t noise = seed;
  const auto next = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<double>(noise >> 8) / (1u << 24) - 0.5;
  };
  for (int k = 0; k < loops; ++k) {
    const double vt = 50 + 10 * (k % 5);
    const int length = minLength + (k * 37) % lengthSpan;
    firsts.push_back(
        AddCornerLoop(f, tick, 300, 60 + length, vt, 2 * vt - 20, volume, pressure, [&](int i) {
          if (i < 60) return std::pair{vt + 60, 5 + 0.1 * i};
          if (i >= 60 + length) return std::pair{vt - 20, 3.0};
          const double v = vt + 20 - 40.0 * (i - 60) / length + vNoise * next();
          return std::pair{v, 2 * v - 20 - 0.01 * (v - vt) * (v - vt) + pNoise * next()};
        }));
  }
  CloseRecordAndAnalyse(f, tick, std::move(volume), std::move(pressure));
  return firsts;
}

// The loops' values in the units the channels are shown in, each a float as the analysis of the
// converted samples gives it.
void ShowLoopsIn(ResultsFixture& f, const Cardyx::UnitsConversion& pc,
                 const Cardyx::UnitsConversion& vc) {
  for (auto& bytes : f.host.events[{f.LoopType(), 0}]) {
    Cardyx::CardyxEvent e;
    std::memcpy(&e, bytes.data(), sizeof e);
    const auto to = [](double& x, const Cardyx::UnitsConversion& c) {
      x = static_cast<float>((x + c.offset) * c.scale);
    };
    for (double* p : {&e.pmax, &e.pmin, &e.ped, &e.pes}) to(*p, pc);
    for (double* v : {&e.vmax, &e.vmin, &e.ved, &e.ves}) to(*v, vc);
    std::memcpy(bytes.data(), &e, sizeof e);
  }
  f.host.storedToBase = {{0, pc}, {1, vc}};
  f.Analyse();
}

// The same stored samples shown in other units (a pressure in pascals or kPa, a volume in litres
// or mL, calibrations, one with an offset) give the line of the samples as stored after the units'
// factors, to the rounding of that last conversion: the segments are fitted as stored, none of
// their samples rounded again in another unit. The touching points are those points converted,
// each rounded once to float, at the same samples.
TEST(TangentFitUnitsTest, AChannelShownInOtherUnitsGivesTheLineOfItsSamples) {
  constexpr int kLoops = 150;
  ResultsFixture reference;
  const std::vector<std::int32_t> firsts =
      AddNoisyCorners(reference, kLoops, 4242, 30, 120, 0.3, 0.5);
  Cardyx::TangentEspvrCache refCache;
  double c0, b0, r0;
  ASSERT_TRUE(Cardyx::FitTangentEspvrToLoops(reference.host, reference.data.First(), 0, 1, 0.001,
                                             refCache, c0, b0, r0));
  EXPECT_NEAR(b0, 2.0, 0.1);
  const struct {
    Cardyx::UnitsConversion pressure, volume;
  } shown[] = {
      {{133.322387415, 0}, {1e-6, 0}},  // pascals, litres (kPa and mL shown)
      {{0.133322387415, 0}, {1.0, 0}},  // kPa as the base itself
      {{100.0, 0}, {25e-6, 0.25}},      // calibrations, the volume's with an offset
      {{2.5, 0}, {-2.0, -1.5}},         // an inverting one
  };
  // (A pressure offset is another recording: the segment is cut at 60 % of the pressure, whose
  // zero the offset moves.)
  for (const auto& [pc, vc] : shown) {
    ResultsFixture f;
    AddNoisyCorners(f, kLoops, 4242, 30, 120, 0.3, 0.5);
    ShowLoopsIn(f, pc, vc);
    Cardyx::TangentEspvrCache cache;
    double c, b, r;
    ASSERT_TRUE(Cardyx::FitTangentEspvrToLoops(f.host, f.data.First(), 0, 1, 0.001, cache, c, b, r));
    const std::string where = std::to_string(pc.scale) + " " + std::to_string(vc.scale);
    // P = (Ps + op)·sp, V = (Vs + ov)·sv on the line Ps = b0·Vs + c0.
    const double slope = pc.scale * b0 / vc.scale;
    const double intercept = pc.scale * (c0 + pc.offset - b0 * vc.offset);
    EXPECT_NEAR(b, slope, 1e-13 * std::abs(slope)) << where;
    EXPECT_NEAR(c, intercept, 1e-13 * (std::abs(intercept) + std::abs(pc.scale) * 100)) << where;
    // The touching points' r² (floats of the same points: to their rounding).
    EXPECT_NEAR(r, r0, 1e-6) << where;
    for (const std::int32_t first : firsts) {
      float v0 = 0, p0 = 0, v = 0, p = 0;
      const std::int32_t sample = refCache.Point(0, first, v0, p0);
      ASSERT_EQ(cache.Point(0, first, v, p), sample) << where;
      const float wantV = static_cast<float>((v0 + vc.offset) * vc.scale);
      const float wantP = static_cast<float>((p0 + pc.offset) * pc.scale);
      // The point converted from its double (once rounded) against the float of the rounded
      // point converted: a float step apart at most, each way.
      EXPECT_LE(std::abs(v - wantV), 2 * (std::nextafter(std::abs(wantV), HUGE_VALF) - std::abs(wantV)))
          << where;
      EXPECT_LE(std::abs(p - wantP), 2 * (std::nextafter(std::abs(wantP), HUGE_VALF) - std::abs(wantP)))
          << where;
    }
  }
}

// ---- The host filters of a fit over loops ------------------------------------------------------

// Loops of many lengths (so many smoothing windows, more than the filters kept) whose corners are
// noisy parabolas under P = 2V − 20: smoothed by a host filter per window or by one filter for
// all, the segments, the line and the touching points are the same bits.
TEST(TangentFilterWindowsTest, AFilterPerWindowSmoothsAsOneFilterDoes) {
  ResultsFixture f;
  // Windows 5 … 45: some 20 of them.
  const std::vector<std::int32_t> firsts = AddNoisyCorners(f, 120, 777, 20, 160, 0.1, 0.2);

  struct Outcome {
    double line[3];
    std::vector<std::int32_t> samples;
    std::vector<float> points;
  };
  const auto fit = [&] {
    Cardyx::TangentEspvrCache cache;
    Outcome o;
    EXPECT_TRUE(Cardyx::FitTangentEspvrToLoops(f.host, f.data.First(), 0, 1, 0.001, cache,
                                               o.line[0], o.line[1], o.line[2]));
    for (const std::int32_t first : firsts) {
      float v = -1, p = -1;
      o.samples.push_back(cache.Point(0, first, v, p));
      o.points.insert(o.points.end(), {v, p});
    }
    return o;
  };
  const auto hostFilter = [] {
    return ExtLib::HostDerivativeFilter::FromClass(HostFormula::DerivativeFilterClass())();
  };
  // One host filter for every request.
  const std::shared_ptr<ExtLib::DerivativeFilter> one = hostFilter();
  f.host.makeFilter = [&one] { return one; };
  const Outcome shared = fit();
  EXPECT_NEAR(shared.line[1], 2.0, 0.05);
  // A filter per request: one per window, up to the filters kept, then one for the others.
  int made = 0;
  f.host.makeFilter = [&] {
    ++made;
    return hostFilter();
  };
  const Outcome perWindow = fit();
  EXPECT_EQ(made, static_cast<int>(Cardyx::kTangentFilterWindows) + 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(perWindow.line[k]), Bits(shared.line[k])) << k;
  EXPECT_EQ(perWindow.samples, shared.samples);
  ASSERT_EQ(perWindow.points.size(), shared.points.size());
  EXPECT_EQ(std::memcmp(perWindow.points.data(), shared.points.data(),
                        shared.points.size() * sizeof(float)),
            0);
  for (const std::int32_t sample : shared.samples) EXPECT_GE(sample, 0);
}

}  // namespace

}  // namespace tangent_espvr_test
