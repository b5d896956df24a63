#include "analysis/extlib/end_systole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/extlib/savitzky_golay_filter.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace end_systole_test {

namespace {

using Cardyx::EndSystoleFit;
using Cardyx::FindEndSystolicPoint;
using Cardyx::FitSinusoidalEndSystole;
using ExtLib::DerivativeFilterHolder;

constexpr double kPi = std::numbers::pi;

// A synthetic beat of 200 samples (1 ms apart) whose isovolumic phases follow one sine wave,
// S(i) = 70 + 60 sin(c i + d) with a period of 160 samples, rising from its minimum (10 mmHg)
// at i = 20 to its peak Piso = 130 mmHg at i = 100 and back to 10 at i = 180; 10 mmHg outside.
// From i = 75 (after the dP/dt maximum at i = 60) to 130 the ventricle ejects: the pressure
// falls short of the wave by 30 sin²(π (i − 75) / 55) and the volume falls from 100 to 40 uL;
// it refills after i = 180.
struct Beat {
  std::vector<float> p, v;
};

// noise: amplitude in mmHg of deterministic uniform noise added to the pressure.
Beat SyntheticBeat(bool eject, double noise = 0.0) {
  Beat beat;
  std::uint32_t state = 11;
  const double c = 2 * kPi / 160;
  const double d = -kPi / 2 - 20 * c;
  for (int i = 0; i < 200; ++i) {
    double p = (i < 20 || i > 180) ? 10.0 : 70 + 60 * std::sin(c * i + d);
    double v = 100.0;
    if (eject) {
      if (i > 75 && i < 130) {
        const double s = std::sin(kPi * (i - 75) / 55);
        p -= 30 * s * s;
        v = 100 - 30 * (1 - std::cos(kPi * (i - 75) / 55));
      } else if (i >= 130) {
        v = 40;
      }
      if (i > 180) v = 40 + 3 * (i - 180);
    }
    state = state * 1664525u + 1013904223u;
    p += noise * (2.0 * (state >> 8) / double(1u << 24) - 1.0);
    beat.p.push_back(static_cast<float>(p));
    beat.v.push_back(static_cast<float>(v));
  }
  return beat;
}

DerivativeFilterHolder LocalFilter() {
  return DerivativeFilterHolder(&ExtLib::SavitzkyGolayFilter::Create);
}

TEST(FitSinusoidalEndSystole, RecoversTheIsovolumicPeakOfAnEjectingBeat) {
  for (double noise : {0.0, 1.0}) {
    const Beat beat = SyntheticBeat(true, noise);
    DerivativeFilterHolder filter = LocalFilter();
    EndSystoleFit fit;
    ASSERT_TRUE(FitSinusoidalEndSystole(beat.p, beat.v, 0.001, fit, filter)) << noise;
    // The smoothing windows (51 and 23 samples) let a few ejection samples into the fit, which
    // pulls Piso slightly low; 2 % covers it, with or without ±1 mmHg of noise.
    EXPECT_NEAR(fit.piso, 130.0, 0.02 * 130.0) << noise;
    EXPECT_EQ(fit.vref, 100.0) << noise;
    // The touching point lies in the second half of ejection, on the loop itself.
    EXPECT_GE(fit.index, 103) << noise;
    EXPECT_LE(fit.index, 130) << noise;
    EXPECT_EQ(fit.pes, beat.p[fit.index]) << noise;
    EXPECT_EQ(fit.ves, beat.v[fit.index]) << noise;
  }
}

TEST(FitSinusoidalEndSystole, QueuedSamplesGiveTheSameResult) {
  const Beat beat = SyntheticBeat(true);
  DerivativeFilterHolder filter = LocalFilter();
  EndSystoleFit fromSpan, fromQueue;
  ASSERT_TRUE(FitSinusoidalEndSystole(beat.p, beat.v, 0.001, fromSpan, filter));
  const std::deque<float> p(beat.p.begin(), beat.p.end()), v(beat.v.begin(), beat.v.end());
  ASSERT_TRUE(FitSinusoidalEndSystole(p, v, 0.001, fromQueue, filter));
  EXPECT_EQ(fromSpan.index, fromQueue.index);
  EXPECT_EQ(fromSpan.piso, fromQueue.piso);
}

TEST(FitSinusoidalEndSystole, FailuresLeaveTheResultUntouched) {
  const Beat ejecting = SyntheticBeat(true);
  const Beat isovolumic = SyntheticBeat(false);
  const std::vector<float> flat(50, 20.0f), two{10.0f, 20.0f};
  DerivativeFilterHolder filter = LocalFilter();
  DerivativeFilterHolder noFilter;
  struct Case {
    const char* name;
    std::span<const float> p, v;
    DerivativeFilterHolder* filter;
  } cases[] = {
      {"TwoSamples", two, two, &filter},
      {"NoFilter", ejecting.p, ejecting.v, &noFilter},
      {"FlatPressureHasNoRiseAndFall", flat, flat, &filter},
      // The volume never leaves Vref: every ratio is infinite, so there is no end-systolic point.
      {"NoEjection", isovolumic.p, isovolumic.v, &filter},
      {"VolumeShorterThanPressure", ejecting.p, std::span<const float>(ejecting.v).first(100),
       &filter},
  };
  for (const Case& c : cases) {
    EndSystoleFit fit;
    fit.pes = -7;
    EXPECT_FALSE(FitSinusoidalEndSystole(c.p, c.v, 0.001, fit, *c.filter)) << c.name;
    EXPECT_EQ(fit.pes, -7) << c.name;
  }
}

TEST(FindEndSystolicPoint, SmallestSlopeFromTheReferencePoint) {
  // Vref = 100 (i = 0), the lowest pressure after iMin = 4 is at i = 6, so i = 0 … 5 compete:
  // ratios |120 − p| / |100 − v|: inf, inf, 40/10, 50/30, 80/40, 100/38 → i = 3.
  const std::vector<float> p{10, 50, 80, 70, 40, 20, 15}, v{100, 100, 90, 70, 60, 62, 80};
  EndSystoleFit fit;
  ASSERT_TRUE(FindEndSystolicPoint(p, v, 4, 120.0, fit));
  EXPECT_EQ(fit.index, 3);
  EXPECT_EQ(fit.pes, 70.0);
  EXPECT_EQ(fit.ves, 70.0);
  EXPECT_EQ(fit.vref, 100.0);
  EXPECT_EQ(fit.piso, 120.0);

  // A constant volume equal to Vref leaves no finite ratio: no point.
  const std::vector<float> constant(7, 100.0f);
  EXPECT_FALSE(FindEndSystolicPoint(p, constant, 4, 120.0, fit));
  EXPECT_FALSE(FindEndSystolicPoint(p, v, 0, 120.0, fit));  // no volume before iMin
}

}  // namespace

}  // namespace end_systole_test
