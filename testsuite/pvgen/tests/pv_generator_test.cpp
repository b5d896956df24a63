// Checks the generator against properties that follow from its model equations.
#include "testsuite/pvgen/pv_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using Cardyx::PvGen::Generate;
using Cardyx::PvGen::Parameters;
using Cardyx::PvGen::Recording;

const Recording& DefaultRecording() {
  static const Recording rec = Generate(Parameters{});
  return rec;
}

TEST(PvGenerator, BeatCountAndTimingFollowTheHeartRate) {
  const Parameters p;
  const Recording& rec = DefaultRecording();
  const double period = 60.0 / p.heartRateBpm;
  // Onsets at 0.05 + delay + k * period, kept while the whole cycle fits in the duration.
  const int expected = static_cast<int>(
      std::floor((p.durationS - 0.05 - p.electroMechDelayS - period) / period)) + 1;
  ASSERT_EQ(static_cast<int>(rec.beats.size()), expected);
  EXPECT_EQ(rec.pressure.size(), 20000u);
  for (std::size_t k = 1; k < rec.beats.size(); ++k)
    EXPECT_NEAR(rec.beats[k].rPeakS - rec.beats[k - 1].rPeakS, period, 1e-9);
}

TEST(PvGenerator, EndSystolicPointsLieOnTheElastanceLine) {
  const Parameters p;
  for (const auto& b : DefaultRecording().beats) {
    // P = E(t) (V - V0) with E at its maximum Emax at end-systole; the sampling of the
    // integration step (1/20 ms) keeps E within 1e-3 of Emax there.
    EXPECT_NEAR(b.esp / (b.esv - p.v0), p.emax, 1e-3 * p.emax) << "beat " << b.index;
    EXPECT_LT(b.esv, b.edv);
    EXPECT_GE(b.pmax, b.esp);
  }
}

TEST(PvGenerator, PreloadReductionScalesVolumesWithVenousPressure) {
  // The circuit is linear in (V - V0, pressures) with the venous pressure as its only drive,
  // so at steady state the filling volume above V0 scales with the venous pressure.
  const Parameters p;
  const auto& beats = DefaultRecording().beats;
  const double first = beats[5].edv - p.v0;   // steady state before the occlusion
  const double last = beats.back().edv - p.v0;  // steady state after it
  EXPECT_NEAR(last / first, p.pvEnd / p.pvStart, 0.01 * p.pvEnd / p.pvStart);
}

TEST(PvGenerator, BundledRecordingIsTheGeneratorsOutput) {
  const Parameters p;
  std::ifstream in(std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt",
                   std::ios::binary);
  ASSERT_TRUE(in.good());
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_TRUE(file.str() == Cardyx::PvGen::FormatRecording(p, DefaultRecording()))
      << "regenerate with: pvgen examples/mouse_lv_preload_reduction.txt "
         "examples/mouse_lv_preload_reduction.truth.txt";
}

}  // namespace
