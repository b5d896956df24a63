// Tests of the sliding-window sums.
#include "foundation/window_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A three-point average of a ramp is the ramp at the window's centre; a derivative window
// (−1, 0, 1) / 2 divided by the step gives the slope.
TEST(WindowSums, AveragesAndDifferencesOfARamp) {
  std::vector<float> x(42);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(2.0 * i + 1.0);
  const double mean[] = {0.25, 0.5, 0.25};
  std::vector<float> out(40);
  Qor::WindowSums(x.data(), 40, mean, 3, 1.0, false, out.data());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], 2.0f * (i + 1) + 1.0f) << i;
  const double slope[] = {-0.5, 0.0, 0.5};
  Qor::WindowSums(x.data(), 40, slope, 3, 0.5, true, out.data());  // step 0.5: slope 4
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], 4.0f) << i;
}

// Every output is bit for bit the sum a plain loop adds in the same order, for lengths around
// the block sizes (16 and 32) and the 1024-output chunks, several window widths and both ways of
// applying the factor.
TEST(WindowSums, EachOutputIsThePlainLoopsDouble) {
  for (const long width : {1L, 3L, 25L, 61L, 1500L}) {
    std::vector<double> w(static_cast<std::size_t>(width));
    for (long k = 0; k < width; ++k) w[k] = std::sin(0.7 * k + 0.3) / (k + 1.5);
    for (const long n : {0L, 1L, 15L, 16L, 17L, 31L, 32L, 33L, 47L, 100L, 1024L, 1039L, 2100L}) {
      std::vector<float> x(static_cast<std::size_t>(n + width - 1));
      for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::cos(0.37 * i) * 80);
      for (const bool divide : {false, true}) {
        std::vector<float> out(static_cast<std::size_t>(n) + 1, -7.0f);
        Qor::WindowSums(x.data(), n, w.data(), width, 0.001, divide, out.data());
        for (long i = 0; i < n; ++i) {
          double sum = 0;
          for (long k = 0; k < width; ++k) sum += w[k] * static_cast<double>(x[i + k]);
          const float want = static_cast<float>(divide ? sum / 0.001 : sum * 0.001);
          EXPECT_EQ(std::memcmp(&want, &out[i], sizeof want), 0)
              << "width " << width << " n " << n << " i " << i;
        }
        EXPECT_EQ(out[n], -7.0f) << "nothing written past n";
      }
    }
  }
}

}  // namespace
