#include "analysis/extlib/tau_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Cardyx::ComputeTau;

bool IsInvalidNumber(double tau) { return std::bit_cast<std::uint64_t>(tau) == 0x7FF8600000000000ull; }

TEST(CentralDifferences, OneSidedAtTheEndsCentralInside) {
  // 1 4 9 16 at 0.5 s: (4−1)/0.5, (9−1)/1, (16−4)/1, (16−9)/0.5.
  std::vector<float> d;
  Cardyx::CentralDifferences(std::vector<float>{1, 4, 9, 16}, 0.5, d);
  EXPECT_EQ(d, (std::vector<float>{6, 8, 12, 14}));
  Cardyx::CentralDifferences(std::vector<float>{1}, 0.5, d);
  EXPECT_TRUE(d.empty());
}

// The window as every central difference, scanned in order, gives it.
Cardyx::RelaxationWindow WindowFromEveryDifference(const std::vector<float>& p, double dt) {
  Cardyx::RelaxationWindow w;
  std::vector<float> d;
  Cardyx::CentralDifferences(p, dt, d);
  if (d.size() != p.size() || d.empty()) return w;
  float smallest = d[0];
  for (std::size_t i = 1; i < d.size(); ++i) {
    if (d[i] < smallest) {
      smallest = d[i];
      w.first = i;
    }
  }
  w.end = w.first;
  while (w.end < p.size() && p[w.end] > 0.0f && d[w.end] < 0.0f) ++w.end;
  return w;
}

TEST(RelaxationWindow, AsEveryCentralDifferenceScannedInOrder) {
  // Ties, zeros of both signs, infinities and NaN; sample intervals at which different
  // differences round to the same quotient (1e45: every small difference to the smallest
  // subnormal float), or that are not positive numbers.
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f,  -0.0f, 1.0f, 2.0f, 3.0f,  5.0f,  -1.0f,
                          -3.0f, 7.5f,  inf,  -inf, 100.f, 1e-3f, std::nanf("")};
  std::uint32_t seed = 99;
  const auto pick = [&] {
    seed = seed * 1664525u + 1013904223u;
    return values[(seed >> 16) % std::size(values)];
  };
  for (const double dt : {0.0005, 1e45, 3e44, 1e-300, 0.0, -0.001, 1e308,
                          std::numeric_limits<double>::infinity(), std::nan("")}) {
    for (std::size_t n = 0; n <= 24; ++n) {
      for (int round = 0; round < 200; ++round) {
        std::vector<float> p(n);
        for (float& x : p) x = pick();
        const Cardyx::RelaxationWindow want = WindowFromEveryDifference(p, dt);
        const Cardyx::RelaxationWindow got = Cardyx::FindRelaxationWindow(p, dt);
        ASSERT_EQ(got.first, want.first) << "dt " << dt << ", " << n << " samples, round " << round;
        ASSERT_EQ(got.end, want.end) << "dt " << dt << ", " << n << " samples, round " << round;
      }
    }
  }
  // Hand-known: inside numerators −1, −2, −2, −3, −2 (indices 1 … 5). At 1e45 s per sample,
  // −1 / 2e45 rounds to −0 while −2 / 2e45 and −3 / 2e45 both round to the smallest negative
  // float: the earlier of those, index 2, is the steepest fall, and the window runs to the first
  // zero pressure.
  const std::vector<float> p = {5, 5, 4, 3, 2, 0, 0};
  const Cardyx::RelaxationWindow w = Cardyx::FindRelaxationWindow(p, 1e45);
  EXPECT_EQ(w.first, 2u);
  EXPECT_EQ(w.end, 5u);
  EXPECT_EQ(Cardyx::FindRelaxationWindow(p, 0.5).first, 4u);  // −3 at index 4 at 0.5 s
}

TEST(ComputeTau, WeissOnAPureExponentialGivesItsTimeConstant) {
  // P = 100 exp(−t / 0.05) at 1 kHz: 50 ms.
  std::vector<float> p;
  for (int i = 0; i < 150; ++i) p.push_back(static_cast<float>(100 * std::exp(-i * 0.001 / 0.05)));
  EXPECT_NEAR(ComputeTau(Cardyx::kTauWeiss, p, 0.001), 50.0, 0.5);
  const std::deque<float> queued(p.begin(), p.end());
  EXPECT_NEAR(ComputeTau(Cardyx::kTauWeiss, queued, 0.001), 50.0, 0.5);
}

// Deterministic noise, uniform in [−amplitude, amplitude] (a linear congruential generator).
std::vector<double> Noise(int n, double amplitude) {
  std::vector<double> noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    noise.push_back(amplitude * (2.0 * (state >> 8) / double(1u << 24) - 1.0));
  }
  return noise;
}

struct RelaxationCase {
  const char* name;
  int type;
  double tauMs;                         // the known time constant
  std::function<double(double)> curve;  // pressure against time from the steepest fall, in s
  double noise;                         // mmHg
  double tolerance;                     // relative
};

class RelaxationTest : public ::testing::TestWithParam<RelaxationCase> {};

// A loop-like pressure at 1 kHz: 20 samples of rise, the relaxation curve from t = −20 ms to
// +120 ms, then 30 samples of refilling rise, which end the fit window. The fit window starts at
// the steepest fall: the curve's first sample for the exponentials (their fit does not depend
// on where the window starts), the centre t = 0 for the logistic curve.
TEST_P(RelaxationTest, RecoversTheTimeConstant) {
  const RelaxationCase& c = GetParam();
  const std::vector<double> noise = Noise(190, c.noise);
  std::vector<float> p;
  const double top = c.curve(-0.020);
  for (int i = 0; i < 20; ++i) p.push_back(static_cast<float>(top * (0.5 + 0.5 * i / 20.0)));
  for (int i = -20; i < 120; ++i) p.push_back(static_cast<float>(c.curve(i * 0.001)));
  const double bottom = c.curve(0.119);
  for (int i = 1; i <= 30; ++i) p.push_back(static_cast<float>(bottom + 0.2 * i));
  for (std::size_t i = 20; i < 160; ++i) p[i] += static_cast<float>(noise[i]);
  EXPECT_NEAR(ComputeTau(c.type, p, 0.001), c.tauMs, c.tolerance * c.tauMs);
}

INSTANTIATE_TEST_SUITE_P(
    Models, RelaxationTest,
    ::testing::Values(
        // Exact curves: only float rounding of the samples separates the fit from the truth.
        RelaxationCase{"WeissExact", Cardyx::kTauWeiss, 30.0,
                       [](double t) { return 110 * std::exp(-t / 0.030); }, 0.0, 1e-3},
        RelaxationCase{"GlantzExact", Cardyx::kTauGlantz, 25.0,
                       [](double t) { return 90 * std::exp(-t / 0.025) + 6; }, 0.0, 1e-3},
        // Logistic decay, steepest at its centre t = 0: the window starts there.
        RelaxationCase{"LogisticExact", Cardyx::kTauLogistic, 20.0,
                       [](double t) { return 160 / (1 + std::exp(t / 0.020)) + 4; }, 0.0, 1e-3},
        // ±0.5 mmHg of noise on a 100 mmHg fall over 120 points: a few per cent at most.
        RelaxationCase{"WeissNoisy", Cardyx::kTauWeiss, 30.0,
                       [](double t) { return 110 * std::exp(-t / 0.030); }, 0.5, 0.05},
        RelaxationCase{"GlantzNoisy", Cardyx::kTauGlantz, 25.0,
                       [](double t) { return 90 * std::exp(-t / 0.025) + 6; }, 0.5, 0.05},
        // The logistic fall is flat-topped at its steepest point, so noise moves the window start
        // by several samples, a shift the model has no parameter for: less noise, 10 %.
        RelaxationCase{"LogisticNoisy", Cardyx::kTauLogistic, 20.0,
                       [](double t) { return 160 / (1 + std::exp(t / 0.020)) + 4; }, 0.2, 0.10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputeTau, WindowEndsBeforeTheFirstNonPositivePressure) {
  // 120 exp(−t/0.04) − 30 crosses zero between t = 55 and 56 ms; then the pressure keeps
  // creeping down off the curve. A window that took in the non-positive tail could not be fitted
  // exactly; the window [0, 56) is, and gives 40 ms with the Glantz model.
  std::vector<float> p;
  for (int i = 0; i < 57; ++i) p.push_back(static_cast<float>(120 * std::exp(-i / 40.0) - 30));
  ASSERT_GT(p[55], 0.0f);
  ASSERT_LE(p[56], 0.0f);
  for (int i = 1; i <= 30; ++i) p.push_back(p[56] - 0.01f * i);
  EXPECT_NEAR(ComputeTau(Cardyx::kTauGlantz, p, 0.001), 40.0, 0.04);
}

TEST(ComputeTau, NoTauCases) {
  struct Case {
    const char* name;
    int type;
    std::vector<float> p;
  } cases[] = {
      {"NoSamples", Cardyx::kTauWeiss, {}},
      {"TwoSamples", Cardyx::kTauWeiss, {100, 50}},
      // Steepest fall at index 3, followed at once by dP/dt = 0: a window of one sample.
      {"SteepestFallEndsAtOnce", Cardyx::kTauWeiss, {10, 10, 50, 10, 10, 10, 10}},
      {"TypeNone", Cardyx::kTauNone, {100, 80, 64, 51.2f, 40.96f}},
      {"UnknownType", 7, {100, 80, 64, 51.2f, 40.96f}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsInvalidNumber(ComputeTau(c.type, c.p, 0.001))) << c.name;
  }
}

}  // namespace
