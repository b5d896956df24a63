// Tests of the loop's vectorised scans: the first occurrence of each extreme, NaN skipped, ±0
// and ±inf, at every length around the vector widths, against plain loops and hand-known cases.
#include "analysis/loop_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Cardyx::LoopScan::Extreme;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A plain loop: the first index whose value beats every earlier one (NaN never does), and
// whether any value is not NaN.
template <class Value>
Extreme Plain(std::size_t n, bool largest, const Value& value) {
  Extreme e;
  double best =
      largest ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = value(i);
    if (largest ? x > best : x < best) {
      best = x;
      e.index = static_cast<std::int32_t>(i);
    }
    e.seen = e.seen || !std::isnan(x);
  }
  return e;
}

void ExpectIndex(const Extreme& got, const Extreme& want, const char* what, std::size_t n) {
  EXPECT_EQ(got.index, want.index) << what << " over " << n << " samples";
}

// Values drawn from a small set so that ties, zeros of both signs, infinities and NaN meet in
// every lane arrangement.
std::vector<float> Draw(std::mt19937& rng, std::size_t n) {
  static const float kValues[] = {0.0f,  -0.0f, 1.0f,   -1.0f, 2.5f, -2.5f, 3.0f,  kInf,
                                  -kInf, kNaN,  1e-40f, -7.0f, 7.0f, 0.5f,  100.0f};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kValues) - 1);
  std::vector<float> x(n);
  for (float& f : x) f = kValues[pick(rng)];
  return x;
}

// Runs `body` on the vector path and on the plain loops.
template <class Body>
void OnBothPaths(const Body& body) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain loops" : "vector path");
    Cardyx::LoopScan::UsePlainLoops(plain);
    body();
  }
  Cardyx::LoopScan::UsePlainLoops(false);
}

TEST(LoopScan, ExtremesMatchPlainLoopsAtEveryLength) {
  OnBothPaths([] {
    std::mt19937 rng(7);
    for (std::size_t n = 0; n <= 41; ++n) {
      for (int round = 0; round < 60; ++round) {
        const std::vector<float> p = Draw(rng, n), v = Draw(rng, n), dp = Draw(rng, n),
                                 dv = Draw(rng, n);
        const auto at = [](const std::vector<float>& x) {
          return [&x](std::size_t i) { return static_cast<double>(x[i]); };
        };
        const auto ratio = [&](std::size_t i) {
          return static_cast<double>(p[i]) / static_cast<double>(v[i]);
        };
        const auto power = [&](std::size_t i) {
          return static_cast<double>(p[i]) * static_cast<double>(dv[i]);
        };
        // Each extreme with its plain loop: largest or smallest; `seen` where it is kept.
        const auto expect = [n](const Extreme& got, bool largest, const auto& value,
                                const char* what, bool withSeen) {
          const Extreme want = Plain(n, largest, value);
          ExpectIndex(got, want, what, n);
          if (withSeen) {
            EXPECT_EQ(got.seen, want.seen) << what << " over " << n << " samples";
          }
        };
        const auto s = Cardyx::LoopScan::ScanSamples(p.data(), v.data(), n, true);
        expect(s.pmax, true, at(p), "pmax", false);
        expect(s.pmin, false, at(p), "pmin", false);
        expect(s.vmax, true, at(v), "vmax", true);
        expect(s.vmin, false, at(v), "vmin", true);
        expect(s.ratio, true, ratio, "p/v", false);
        const auto d = Cardyx::LoopScan::ScanDerivativeExtremes(p.data(), dp.data(), dv.data(), n);
        expect(d.dpMax, true, at(dp), "dp max", false);
        expect(d.dpMin, false, at(dp), "dp min", false);
        expect(d.dvMax, true, at(dv), "dv max", false);
        expect(d.dvMin, false, at(dv), "dv min", true);
        expect(d.power, true, power, "power", true);
        const std::int32_t smallest = Cardyx::LoopScan::FirstSmallest(dp.data(), n);
        ExpectIndex(Extreme{smallest, false}, Plain(n, false, at(dp)), "first smallest", n);
      }
    }
  });
}

TEST(LoopScan, SumsAddInSampleOrder) {
  OnBothPaths([] {
    std::mt19937 rng(3);
    // Magnitudes from 1e-6 to 1e6: any other order of the additions would round differently.
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (std::size_t n = 1; n <= 41; ++n) {
      std::vector<float> p(n), v(n);
      for (std::size_t i = 0; i < n; ++i) {
        p[i] = std::ldexp(mantissa(rng), exponent(rng));
        v[i] = std::ldexp(mantissa(rng), exponent(rng));
      }
      double area = 0.0, sum = 0.0, pPrev = 0.0, vPrev = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double pj = static_cast<double>(p[i]) - p[0];
        const double vj = static_cast<double>(v[i]) - v[0];
        area += pj * vPrev - vj * pPrev;
        pPrev = pj;
        vPrev = vj;
        sum += p[i];
      }
      const auto s = Cardyx::LoopScan::ScanSamples(p.data(), v.data(), n, false);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.area), std::bit_cast<std::uint64_t>(area)) << n;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.sum), std::bit_cast<std::uint64_t>(sum)) << n;
    }
    // Hand-known: the unit square's corners (p, v) = (0, 0) (0, 1) (1, 1) (1, 0); the terms
    // p_i · v_{i-1} − v_i · p_{i-1} are 0, 0, 1, 1 (the edge back to the start is not summed).
    const std::vector<float> p = {0.0f, 0.0f, 1.0f, 1.0f}, v = {0.0f, 1.0f, 1.0f, 0.0f};
    const auto s = Cardyx::LoopScan::ScanSamples(p.data(), v.data(), 4, false);
    EXPECT_EQ(s.area, 2.0);
    EXPECT_EQ(s.sum, 2.0);
  });
}

TEST(LoopScan, HandKnownCases) {
  OnBothPaths([] {
    // Equal largest values in different lanes: the first (index 3, not 11 nor 12).
    std::vector<float> x(20, 1.0f);
    x[3] = x[11] = x[12] = 5.0f;
    x[17] = -4.0f;
    std::vector<float> v(20, 2.0f);
    auto s = Cardyx::LoopScan::ScanSamples(x.data(), v.data(), x.size(), true);
    EXPECT_EQ(s.pmax.index, 3);
    EXPECT_EQ(s.pmin.index, 17);
    EXPECT_EQ(s.ratio.index, 3);
    EXPECT_EQ(s.vmax.index, 0);  // every volume equal: the first
    // -0 before +0 (index 9 after index 2): the first zero is the largest.
    std::vector<float> z(16, -1.0f);
    z[2] = -0.0f;
    z[9] = 0.0f;
    s = Cardyx::LoopScan::ScanSamples(z.data(), z.data(), z.size(), false);
    EXPECT_EQ(s.pmax.index, 2);
    EXPECT_EQ(s.ratio.index, -1);  // not asked
    // Every volume NaN: no index, none seen; all -inf: none larger than -inf, but seen.
    std::vector<float> nan(10, kNaN), minus(10, -kInf);
    s = Cardyx::LoopScan::ScanSamples(x.data(), nan.data(), 10, true);
    EXPECT_EQ(s.vmax.index, -1);
    EXPECT_FALSE(s.vmax.seen);
    EXPECT_EQ(s.ratio.index, -1);
    s = Cardyx::LoopScan::ScanSamples(x.data(), minus.data(), 10, true);
    EXPECT_EQ(s.vmax.index, -1);
    EXPECT_TRUE(s.vmax.seen);
    EXPECT_EQ(s.vmin.index, 0);  // -inf is smaller than +inf
    // 1 / -inf = -0 everywhere: the first.
    EXPECT_EQ(s.ratio.index, 0);
    // Power: 2 · 3 at index 9 beats 1 · 5 at index 1 and 6 · 1 at index 12 ties later.
    std::vector<float> p(14, 1.0f), dv(14, 0.0f);
    dv[1] = 5.0f;
    p[9] = 2.0f;
    dv[9] = 3.0f;
    p[12] = 6.0f;
    dv[12] = 1.0f;
    const auto d = Cardyx::LoopScan::ScanDerivativeExtremes(p.data(), p.data(), dv.data(), 14);
    EXPECT_EQ(d.power.index, 9);
    EXPECT_EQ(d.dpMax.index, 12);
    EXPECT_EQ(d.dvMax.index, 1);
    EXPECT_EQ(d.dvMin.index, 0);
  });
}

TEST(LoopScan, BackwardDifferencesAsAPlainLoop) {
  OnBothPaths([] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-200.0f, 200.0f);
    for (std::size_t n = 0; n <= 37; ++n) {
      std::vector<float> x(n);
      for (float& f : x) f = value(rng);
      if (n > 5) x[5] = kNaN;
      std::vector<float> y(n, -9.0f);
      const double scale = 1.0 / 0.0005;
      Cardyx::LoopScan::ScaledBackwardDifferences(x.data(), n, scale, y.data());
      if (n > 0) {
        EXPECT_EQ(y[0], -9.0f);  // left as it was
      }
      for (std::size_t i = 1; i < n; ++i) {
        const float want = static_cast<float>(static_cast<double>(x[i] - x[i - 1]) * scale);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(y[i]), std::bit_cast<std::uint32_t>(want))
            << "sample " << i << " of " << n;
      }
    }
    // Hand-known: steps of 0.25 at 2 kHz are 500 units per second.
    const std::vector<float> ramp = {1.0f, 1.25f, 1.5f, 1.0f, 1.0f, 2.0f, 2.0f, 2.25f, 2.5f, 0.0f};
    std::vector<float> y(ramp.size());
    Cardyx::LoopScan::ScaledBackwardDifferences(ramp.data(), ramp.size(), 2000.0, y.data());
    const std::vector<float> want = {0.0f,    500.0f, 500.0f, -1000.0f, 0.0f,
                                     2000.0f, 0.0f,   500.0f, 500.0f,   -5000.0f};
    for (std::size_t i = 1; i < ramp.size(); ++i) EXPECT_EQ(y[i], want[i]) << i;
  });
}

TEST(LoopScan, ChordSlopesAsPlainLoops) {
  OnBothPaths([] {
    std::mt19937 rng(5);
    for (std::size_t n = 0; n <= 23; ++n) {
      for (int round = 0; round < 40; ++round) {
        const std::vector<float> x = Draw(rng, n);
        for (const std::int32_t offset : {-static_cast<std::int32_t>(n), 0, 3}) {
          const double ref = round % 3 == 0 ? 0.0 : 1.0;
          double largest = 0.0, smallest = 1e300;
          for (std::size_t k = 0; k < n; ++k) {
            const double s = (static_cast<double>(x[k]) - ref) /
                             static_cast<double>(static_cast<std::int32_t>(k) + offset);
            if (s > largest) largest = s;
            if (s < smallest) smallest = s;
          }
          const double gotLargest =
              Cardyx::LoopScan::LargestChordSlope(x.data(), n, ref, offset, 0.0);
          const double gotSmallest =
              Cardyx::LoopScan::SmallestChordSlope(x.data(), n, ref, offset, 1e300);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(gotLargest), std::bit_cast<std::uint64_t>(largest))
              << n << " " << offset;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(gotSmallest),
                    std::bit_cast<std::uint64_t>(smallest))
              << n << " " << offset;
        }
      }
    }
    // Hand-known: the chords from the point (4, 2) to samples 0 … 3 (offset −4) have slopes
    // (x_k − 2) / (k − 4) = 0.25, 2/3, −0 and 3.
    const std::vector<float> x = {1.0f, 0.0f, 2.0f, -1.0f};
    EXPECT_EQ(Cardyx::LoopScan::LargestChordSlope(x.data(), 4, 2.0, -4, 0.0), 3.0);
    // −0 is the smallest (nothing is negative) and keeps its sign.
    EXPECT_TRUE(std::signbit(Cardyx::LoopScan::SmallestChordSlope(x.data(), 4, 2.0, -4, 1e300)));
  });
}

}  // namespace
