#include "analysis/extlib/savitzky_golay_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ExtLib::Derivative;
using ExtLib::DerivativeFilterHolder;
using ExtLib::SavitzkyGolayFilter;

// p(t) = 3 + 2 t + 5 t² sampled every 10 ms: p' = 2 + 10 t, p'' = 10. A quadratic fit
// reproduces a quadratic exactly wherever its window lies inside the data.
struct PolyCase {
  const char* name;
  int window;
  int order;
};

class QuadraticSignalTest : public ::testing::TestWithParam<PolyCase> {};

TEST_P(QuadraticSignalTest, ExactAwayFromTheEnds) {
  const PolyCase& c = GetParam();
  const double dt = 0.01;
  std::vector<float> p;
  for (int i = 0; i < 40; ++i) {
    const double t = i * dt;
    p.push_back(static_cast<float>(3 + 2 * t + 5 * t * t));
  }
  std::vector<float> out;
  ASSERT_TRUE(SavitzkyGolayFilter().Apply(c.window, c.order, dt, p, out));
  ASSERT_EQ(out.size(), p.size());
  const int h = std::max(c.window / 2, 1);
  for (int i = h; i < 40 - h; ++i) {
    const double t = i * dt;
    const double expected = c.order == 0 ? 3 + 2 * t + 5 * t * t : c.order == 1 ? 2 + 10 * t : 10;
    // Float samples: the rounding of p (1e-7 relative) is amplified by 1/dt^order.
    const double tolerance = c.order == 0 ? 1e-5 : c.order == 1 ? 2e-4 : 0.2;
    EXPECT_NEAR(out[i], expected, tolerance) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, QuadraticSignalTest,
                         ::testing::Values(PolyCase{"Smooth5", 5, 0}, PolyCase{"Smooth11", 11, 0},
                                           PolyCase{"Slope3", 3, 1}, PolyCase{"Slope9", 9, 1},
                                           PolyCase{"Curvature5", 5, 2},
                                           PolyCase{"Curvature1Widened", 1, 2},
                                           PolyCase{"Curvature15", 15, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavitzkyGolayFilter, EndsArePaddedWithTheEdgeSamples) {
  // A ramp 0, 1, 2, 3, 4 (dt = 1) with window 3: the padded sequence is 0 0 1 2 3 4 4, so the
  // slopes at the ends are one-sided halves: (1 − 0)/2 and (4 − 3)/2.
  const std::vector<float> ramp{0, 1, 2, 3, 4};
  std::vector<float> out;
  ASSERT_TRUE(SavitzkyGolayFilter().Apply(3, 1, 1.0, ramp, out));
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[4], 0.5f);
  // Window 1 smooths nothing.
  ASSERT_TRUE(SavitzkyGolayFilter().Apply(1, 0, 1.0, ramp, out));
  EXPECT_EQ(out, ramp);
}

// The textbook sum: output i = Σ_{k=−h…h} w_k · x[clamp(i + k)] / Δt^order, the weights of the
// least-squares quadratic (N = 2h + 1, S2 = Σ k², S4 = Σ k⁴): order 0 (S4 − S2 k²) / det,
// order 1 k / S2, order 2 2 (N k² − S2) / det, det = N S4 − S2².
std::vector<float> DirectSums(const std::vector<float>& x, int window, int order, double dt) {
  const long n = static_cast<long>(x.size());
  const long h = std::max(window / 2, 1);
  double s2 = 0.0, s4 = 0.0;
  for (long k = 1; k <= h; ++k) {
    s2 += 2.0 * k * k;
    s4 += 2.0 * static_cast<double>(k) * k * k * k;
  }
  const double count = 2.0 * h + 1.0, det = count * s4 - s2 * s2;
  std::vector<float> out(x.size());
  for (long i = 0; i < n; ++i) {
    double sum = 0.0;
    for (long k = -h; k <= h; ++k) {
      const double k2 = static_cast<double>(k) * k;
      const double w = order == 0   ? (s4 - s2 * k2) / det
                       : order == 1 ? k / s2
                                    : 2.0 * (count * k2 - s2) / det;
      sum += w * x[static_cast<std::size_t>(std::clamp(i + k, 0L, n - 1))];
    }
    out[static_cast<std::size_t>(i)] = static_cast<float>(sum / std::pow(dt, order));
  }
  return out;
}

// The filter computes many outputs at once over padded samples; every output must still be
// exactly the textbook sum, for lengths around the block size, windows wider than the data and
// each order.
TEST(SavitzkyGolayFilter, EveryOutputIsExactlyTheClampedWindowSum) {
  SavitzkyGolayFilter filter;
  std::vector<float> out;
  for (int n : {1, 2, 7, 15, 16, 17, 33, 240}) {
    std::vector<float> x;
    for (int i = 0; i < n; ++i) x.push_back(static_cast<float>(40 + 30 * std::sin(0.07 * i * i)));
    for (int window : {3, 9, 61, 101}) {
      for (int order = 0; order <= 2; ++order) {
        ASSERT_TRUE(filter.Apply(window, order, 0.0005, x, out));
        const std::vector<float> expected = DirectSums(x, window, order, 0.0005);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
          EXPECT_EQ(out[i], expected[i])
              << "n " << n << " window " << window << " order " << order << " sample " << i;
        }
      }
    }
  }
}

TEST(SavitzkyGolayFilter, RejectsAnUnknownOrderOrInterval) {
  std::vector<float> out;
  const std::vector<float> p{1, 2, 3};
  EXPECT_FALSE(SavitzkyGolayFilter().Apply(3, 3, 1.0, p, out));
  EXPECT_FALSE(SavitzkyGolayFilter().Apply(3, 1, 0.0, p, out));
}

TEST(Derivative, HolderCreatesTheFilterOnceAndSharesItWithCopies) {
  int created = 0;
  DerivativeFilterHolder holder([&created] {
    ++created;
    return SavitzkyGolayFilter::Create();
  });
  const std::vector<float> p{0, 1, 2, 3, 4};
  std::vector<float> out;
  ASSERT_TRUE(Derivative(3, 1, 0.5, p, out, holder));
  EXPECT_FLOAT_EQ(out[2], 2.0f);  // slope 1 per sample, 0.5 s per sample
  DerivativeFilterHolder copy = holder;
  ASSERT_TRUE(Derivative(3, 0, 0.5, p, out, copy));
  EXPECT_EQ(created, 1);
}

TEST(Derivative, WithoutAFilterReportsFalseAndLeavesTheOutput) {
  DerivativeFilterHolder none;
  DerivativeFilterHolder nullFactory([] { return std::shared_ptr<ExtLib::DerivativeFilter>(); });
  const std::vector<float> p{0, 1, 2};
  std::vector<float> out{7};
  EXPECT_FALSE(Derivative(3, 1, 1.0, p, out, none));
  EXPECT_FALSE(Derivative(3, 1, 1.0, p, out, nullFactory));
  EXPECT_EQ(out, std::vector<float>{7});
}

// A range of outputs: each the value Apply gives, bit for bit, for ranges at either end, inside,
// shorter and longer than the filter's blocks, and empty; a range beyond the samples is refused,
// through the holder too (its output then untouched).
TEST(SavitzkyGolayFilter, ARangeGivesApplysOutputsThere) {
  SavitzkyGolayFilter filter;
  std::vector<float> whole, part;
  for (std::size_t n : {7u, 17u, 240u}) {
    std::vector<float> x;
    for (std::size_t i = 0; i < n; ++i)
      x.push_back(static_cast<float>(40 + 30 * std::sin(0.07 * i * i)));
    const std::size_t ranges[][2] = {{0, n},     {0, 1},
                                     {n - 1, 1}, {n / 3, std::min<std::size_t>(20, n - n / 3)},
                                     {2, n - 4}, {3, 0}};
    for (int window : {3, 9, 61}) {
      for (int order = 0; order <= 2; ++order) {
        ASSERT_TRUE(filter.Apply(window, order, 0.0005, x, whole));
        for (const auto& r : ranges) {
          ASSERT_TRUE(filter.ApplyRange(window, order, 0.0005, x, r[0], r[1], part));
          ASSERT_EQ(part.size(), n);
          for (std::size_t i = r[0]; i < r[0] + r[1]; ++i) {
            EXPECT_EQ(part[i], whole[i]) << "n " << n << " window " << window << " order " << order
                                         << " range " << r[0] << "+" << r[1] << " sample " << i;
          }
        }
      }
    }
    EXPECT_FALSE(filter.ApplyRange(9, 1, 0.0005, x, n, 1, part));
    EXPECT_FALSE(filter.ApplyRange(9, 1, 0.0005, x, 1, n, part));
  }
  DerivativeFilterHolder holder(&SavitzkyGolayFilter::Create);
  const std::vector<float> p{0, 1, 2, 3, 4};
  std::vector<float> out{7};
  EXPECT_FALSE(ExtLib::DerivativeRange(3, 1, 0.5, p, 4, 2, out, holder));
  EXPECT_EQ(out, std::vector<float>{7});
  ASSERT_TRUE(ExtLib::DerivativeRange(3, 1, 0.5, p, 1, 3, out, holder));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[2], 2.0f);  // slope 1 per sample, 0.5 s per sample
}

}  // namespace
