// The shared constants whose values are computed.
#include <gtest/gtest.h>

#include "hostclient/module_constants.h"

namespace {

// The expected weights are worked out by hand from the sines and cosines, so a mistake in the
// matrix's own calculation cannot hide in the test.
TEST(ModuleConstants, GreyedImageMatrixHasTheHandComputedWeights) {
  // cos(0.66322512) = 0.78801075, sin = 0.61566148, cos(pi/4) = sin(pi/4) = 0.70710678.
  const double a = 0.4 * 0.78801075 * 0.70710678;  // 0.22288...
  const double c = 0.4 * 0.61566148;               // 0.24626...
  const auto& m = ModuleConstants::GreyedImageColourMatrix();
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(m[row][0], a, 1e-6);  // single precision
    EXPECT_NEAR(m[row][1], a, 1e-6);
    EXPECT_NEAR(m[row][2], c, 1e-6);
    EXPECT_EQ(m[row][3], 0.0f);
    EXPECT_EQ(m[row][4], 0.0f);
  }
  // Exact comparison, unlike the rows above: these entries must be precisely the float constants,
  // including 0.4f.
  EXPECT_EQ(m[3], (std::array<float, 5>{0, 0, 0, 1, 0}));
  EXPECT_EQ(m[4], (std::array<float, 5>{0.4f, 0.4f, 0.4f, 0, 1}));
}

}  // namespace
