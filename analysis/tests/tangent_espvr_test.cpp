// The tangent ESPVR: touching points of single segments, and the common tangent of synthetic
// loops whose end-systolic corners are parabolas touching a known line.
#include "analysis/tangent_espvr.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tests/results_fixture.h"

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

TEST(FitLineToFloatPairsTest, FitsFinitePairsAndRejectsDegenerateOnes) {
  double b = 7, m = 7, r2 = 7;
  const std::vector<float> x = {1, 2, NAN, 3}, y = {3, 5, 100, 7};
  ASSERT_TRUE(Cardyx::FitLineToFloatPairs(y, x, b, m, r2));
  EXPECT_NEAR(m, 2.0, 1e-12);
  EXPECT_NEAR(b, 1.0, 1e-12);
  EXPECT_NEAR(r2, 1.0, 1e-12);
  b = m = r2 = 7;
  const std::vector<float> flat = {4, 4, 4};
  EXPECT_FALSE(Cardyx::FitLineToFloatPairs(flat, std::vector<float>{1, 2, 3}, b, m, r2));
  EXPECT_EQ(b, 7.0);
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
      Cardyx::CardyxEvent e = MakeLoop(tick, {vt + 60, 5, vt, kSlope * vt + kIntercept});
      for (int i = 0; i < 200; ++i) {
        double v, p;
        if (i < 60) {
          v = vt + 60, p = 5 + 0.1 * i;
        } else if (i <= 100) {
          v = vt + 20 - (i - 60);
          p = kSlope * v + kIntercept - kCurvature * (v - vt) * (v - vt);
        } else {
          v = vt - 20, p = 3;
        }
        volume.push_back(static_cast<float>(v));
        pressure.push_back(static_cast<float>(p));
      }
      e.pmaxIndex = 60;
      e.pminIndex = 101;
      e.endSample = tick + 200;
      e.pmax = pressure[static_cast<std::size_t>(tick + 60)];
      e.pmin = 3;
      e.vmax = vt + 60;
      e.vmin = vt - 20;
      f.host.AddEvent(f.LoopType(), 0, e);
      firsts.push_back(tick);
      tick += 200;
    }
    f.host.AddEvent(f.LoopType(), 0, ClosingEvent(tick));
    f.host.samples[{0, 0}] = pressure;
    f.host.samples[{1, 0}] = volume;
    f.records = 1;
    f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEspvrType, Cardyx::kEspvrTangent);
    f.Analyse();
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

}  // namespace
