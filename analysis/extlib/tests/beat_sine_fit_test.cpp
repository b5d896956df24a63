#include "analysis/extlib/beat_sine_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/extlib/savitzky_golay_filter.h"

namespace {

using Cardyx::BeatSineFit;
using ExtLib::DerivativeFilterHolder;

constexpr double kPi = std::numbers::pi;

// An isovolumic beat of 200 samples: S(i) = 70 + 60 sin(c i + d), period 160 samples, from its
// minimum 10 mmHg at i = 20 through its peak 130 at i = 100 to 10 again at i = 180; 10 outside.
double Wave(int i) {
  const double c = 2 * kPi / 160;
  return 70 + 60 * std::sin(c * i - kPi / 2 - 20 * c);
}

std::vector<float> IsovolumicBeat() {
  std::vector<float> p;
  for (int i = 0; i < 200; ++i) p.push_back(static_cast<float>(i < 20 || i > 180 ? 10 : Wave(i)));
  return p;
}

DerivativeFilterHolder LocalFilter() {
  return DerivativeFilterHolder(&ExtLib::SavitzkyGolayFilter::Create);
}

// Records the windows and orders it is asked for, and answers with the local filter.
class RecordingFilter final : public ExtLib::DerivativeFilter {
 public:
  bool Apply(int window, int order, double dt, std::span<const float> samples,
             std::vector<float>& out) override {
    calls.push_back({window, order});
    return ExtLib::SavitzkyGolayFilter().Apply(window, order, dt, samples, out);
  }
  std::vector<std::pair<int, int>> calls;
};

TEST(BeatSineFit, FittedWaveFollowsTheIsovolumicSine) {
  const std::vector<float> p = IsovolumicBeat();
  for (int type : {4, 6}) {
    DerivativeFilterHolder filter = LocalFilter();
    std::vector<float> out;
    ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, type), 0) << type;
    ASSERT_EQ(out.size(), p.size());
    int defined = 0;
    for (int i = 0; i < 200; ++i) {
      if (std::isnan(out[i])) continue;
      ++defined;
      // The fitted points all lie on the wave, so the fit reproduces it; float output.
      EXPECT_NEAR(out[i], Wave(i), 1e-3) << "type " << type << " sample " << i;
    }
    EXPECT_GT(defined, 100) << type;
    EXPECT_TRUE(std::isnan(out[0])) << type;
    EXPECT_TRUE(std::isnan(out[199])) << type;
  }
}

TEST(BeatSineFit, OutputTypesShowTheStagesOfTheFit) {
  const std::vector<float> p = IsovolumicBeat();
  DerivativeFilterHolder filter = LocalFilter();
  std::vector<float> out;

  // 0: dP/dt in mmHg/s; at the wave's steepest rise (i = 60) it is close to 60 · c / 1 ms
  // (the 51-sample window flattens the peak of the derivative a little).
  ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, 0), 0);
  EXPECT_NEAR(out[60], 60 * 2 * kPi / 160 / 0.001, 0.1 * 2356);

  // 2: raw pressure on the two segments, NaN elsewhere.
  ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, 2), 0);
  int shown = 0;
  for (int i = 0; i < 200; ++i) {
    if (std::isnan(out[i])) continue;
    EXPECT_EQ(out[i], p[i]);
    ++shown;
  }
  EXPECT_GT(shown, 10);

  // 5: the start curve 0.75 Pmax (1 + sin(...)) never exceeds 1.5 Pmax and comes close to it.
  ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, 5), 0);
  const float pMax = *std::max_element(p.begin(), p.end());
  float top = 0;
  for (float v : out) {
    if (!std::isnan(v)) top = std::max(top, v);
  }
  EXPECT_LE(top, 1.5f * pMax * (1 + 1e-6f));
  EXPECT_GT(top, 1.4f * pMax);

  // Any other type after a successful fit: zeros.
  ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, 9), 0);
  EXPECT_EQ(out, std::vector<float>(200, 0.0f));
}

TEST(BeatSineFit, FilterWindowsFollowTheBeatLength) {
  // n = 100: the first-derivative window is 2 · floor(12.5) + 1 = 25; the second-derivative
  // window follows from the distance between the dP/dt extremes.
  std::vector<float> p;
  for (int i = 0; i < 100; ++i)
    p.push_back(static_cast<float>(
        i < 10 || i > 90 ? 10 : 70 + 60 * std::sin(2 * kPi * (i - 10) / 80 - kPi / 2)));
  auto recorder = std::make_shared<RecordingFilter>();
  DerivativeFilterHolder filter([recorder] { return recorder; });
  std::vector<float> out;
  ASSERT_EQ(BeatSineFit(p, filter, 0.001, out, 1), 0);
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_EQ(recorder->calls[0], std::make_pair(25, 1));
  EXPECT_EQ(recorder->calls[1].second, 2);
  EXPECT_EQ(recorder->calls[1].first % 2, 1);
}

TEST(BeatSineFit, BeatsThatCannotBeFittedYieldNaN) {
  DerivativeFilterHolder filter = LocalFilter();
  DerivativeFilterHolder noFilter;
  const std::vector<float> two{10, 20}, flat(60, 25.0f), beat = IsovolumicBeat();
  struct Case {
    const char* name;
    std::span<const float> p;
    DerivativeFilterHolder* filter;
    int type;
  } cases[] = {
      {"TwoSamples", two, &filter, 4},
      {"FlatBeat", flat, &filter, 4},
      {"NoFilterEvenForTheDerivative", beat, &noFilter, 0},
      {"NoFilter", beat, &noFilter, 4},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    EXPECT_EQ(BeatSineFit(c.p, *c.filter, 0.001, out, c.type), 1) << c.name;
    ASSERT_EQ(out.size(), c.p.size()) << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isnan(v); }))
        << c.name;
  }
}

}  // namespace
