// Checks the generator against properties that follow from its model equations.
#include "testsuite/pvgen/pv_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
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

// The steady state (pvgen --steady): the venous pressure stays at its start, so after the first
// beats every beat fills to the same volume and ends systole at the same corner, and the text
// says so in place of the preload reduction's line.
TEST(PvGenerator, SteadyStateKeepsEveryBeatAlike) {
  Parameters p;
  p.durationS = 20;
  p.pvEnd = p.pvStart;
  const Recording rec = Generate(p);
  const auto& beats = rec.beats;
  ASSERT_GT(beats.size(), 150u);
  // The preload-reduced run's last EDV above V0 is 3/8 of its first; here all stay within 1 %.
  const double first = beats[5].edv - p.v0;
  for (std::size_t k = 5; k < beats.size(); ++k) {
    EXPECT_NEAR(beats[k].edv - p.v0, first, 0.01 * first) << k;
    EXPECT_NEAR(beats[k].esv, beats[5].esv, 0.01 * beats[5].esv) << k;
  }
  const std::string text = Cardyx::PvGen::FormatRecording(p, rec);
  EXPECT_NE(text.find("\n# steady state: venous pressure 8 mmHg throughout\n"), std::string::npos);
  EXPECT_EQ(text.find("preload reduction"), std::string::npos);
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

// ---- raw signals ----------------------------------------------------------------------------

using Cardyx::PvGen::RawParameters;
using Cardyx::PvGen::RawRecording;

const RawRecording& DefaultRaw() {
  static const RawRecording rec = Cardyx::PvGen::GenerateRaw(RawParameters{});
  return rec;
}

TEST(PvGeneratorRaw, CalibrationRecordHoldsTheTwoLevelsOfEachInstrument) {
  const auto& r1 = DefaultRaw().records[0];
  ASSERT_EQ(r1.pressureV.size(), 4000u);
  ASSERT_EQ(r1.conductanceV.size(), 4000u);
  EXPECT_TRUE(r1.beats.empty());
  // 0.85 V is 0 mmHg, 0.85 + 0.0095 x 100 = 1.8 V is 100 mmHg; the control unit's full scale
  // 4.095 V is 5 mS.
  const struct {
    std::size_t first, last;
    float pressure, conductance;
  } levels[] = {{0, 1999, 0.85f, 0.0f}, {2000, 3999, 1.8f, 4.095f}};
  for (const auto& level : levels) {
    for (std::size_t i : {level.first, (level.first + level.last) / 2, level.last}) {
      EXPECT_FLOAT_EQ(r1.pressureV[i], level.pressure) << i;
      EXPECT_FLOAT_EQ(r1.conductanceV[i], level.conductance) << i;
    }
  }
}

// The raw run's R peaks lie at 0.05 s into the model's run and one every 60/570 = 2/19 s after,
// each beat's onset 8 ms after its R peak; record 3 starts 14 s into the run. The bolus's sigma
// of the sample at `t` s of record 3 is that of the onset of the beat whose R peak is the last at
// or before `t`: 1 + 0.4 sin^2(pi onset / 6 s), 1 for an onset before the record. `edge` is set
// for samples within 1 us of an R peak.
double HandBeatSigma(double t, bool* edge) {
  const double period = 2.0 / 19.0;
  const double phase = (14.0 + t - 0.05) / period;
  const double k = std::floor(phase);
  *edge = phase - k < 1e-5 || k + 1 - phase < 1e-5;
  const double onset = 0.058 + k * period - 14.0;
  return onset <= 0 ? 1.0 : 1.0 + 0.4 * std::pow(std::sin(M_PI * onset / 6.0), 2);
}

TEST(PvGeneratorRaw, SignalsInvertToTheModelThroughTheInstrumentEquations) {
  // The same run of the model: the three records end to end, venous pressure constant.
  Parameters p;
  p.durationS = 20;
  p.pvEnd = p.pvStart;
  const Recording model = Generate(p);
  const RawRecording& raw = DefaultRaw();
  ASSERT_EQ(raw.records[1].pressureV.size(), 10000u);
  ASSERT_EQ(raw.records[2].pressureV.size(), 6000u);
  double peakSigma = 0;
  for (int r : {1, 2}) {
    const auto& rec = raw.records[r];
    const std::size_t offset = r == 1 ? 4000 : 14000;
    for (std::size_t i = 0; i < rec.pressureV.size(); i += 7) {
      const double t = static_cast<double>(i) / 1000.0;
      bool edge = false;
      const double sigma = r == 1 ? 1.0 : HandBeatSigma(t, &edge);
      if (edge) continue;
      const double pressure = (rec.pressureV[i] - 0.85) / 0.0095;
      const double g = 5.0 * rec.conductanceV[i] / 4.095;  // mS
      const double volume = (10.0 * g - 15.0) / sigma;
      ASSERT_NEAR(pressure, model.pressure[offset + i], 2e-3) << r << ":" << i;
      ASSERT_NEAR(volume, model.volume[offset + i], 2e-3) << r << ":" << i;
      peakSigma = std::max(peakSigma, sigma);
    }
  }
  // The onset nearest the bolus's middle (3 s) is 0.058 + 161 x 2/19 - 14 = 3.005368 s into the
  // record: sigma 1 + 0.4 cos^2(pi 0.005368 / 6) = 1.3999968.
  EXPECT_NEAR(peakSigma, 1.3999968, 1e-7);
}

TEST(PvGeneratorRaw, EachBolusBeatIsTheModelsLoopScaledByItsOnsetsSigma) {
  // From one R peak to the next, measured volume minus Vp over the model's volume is one
  // constant, the sigma of the beat's onset; it changes only at R peaks. Checked on every sample
  // of record 3 against the model's own volume (with its noise).
  Parameters p;
  p.durationS = 20;
  p.pvEnd = p.pvStart;
  const Recording model = Generate(p);
  const RawParameters rp;
  const auto& bolus = DefaultRaw().records[2];
  ASSERT_EQ(bolus.conductanceV.size(), 6000u);
  int beatsSeen = 0;
  double previousSigma = 0;
  for (std::size_t i = 0; i < bolus.conductanceV.size(); ++i) {
    const double t = static_cast<double>(i) / 1000.0;
    bool edge = false;
    const double sigma = HandBeatSigma(t, &edge);
    if (edge) continue;
    const double measured = 10.0 * 5.0 / 4.095 * bolus.conductanceV[i];
    // The float conductance carries about 1e-7 of the measured volume (up to 95 uL).
    ASSERT_NEAR(measured - 15.0, sigma * model.volume[14000 + i], 2e-5) << i;
    EXPECT_NEAR(Cardyx::PvGen::BolusBeatSigma(rp, t), sigma, 1e-12) << i;
    if (sigma != previousSigma) ++beatsSeen, previousSigma = sigma;
  }
  // The record's R peaks are 0.05 + k x 2/19 - 14 s in for k = 133 (0.05 s) to 189 (5.945 s):
  // the part before the first (sigma 1), then 57 beats with a sigma of their own.
  EXPECT_EQ(beatsSeen, 1 + 57);
  // The truth's beats carry their own sigma; the end-diastolic sample, the last before the onset
  // (up to 8 samples before it), already has it.
  for (const auto& b : bolus.beats) {
    bool edge = false;
    const double sigma = HandBeatSigma(b.onsetS, &edge);
    EXPECT_NEAR(Cardyx::PvGen::BolusSigma(rp, b.onsetS), sigma, 1e-9);
    for (double before : {0.001, 0.007})
      EXPECT_NEAR(Cardyx::PvGen::BolusBeatSigma(rp, b.onsetS - before), sigma, 1e-12) << b.onsetS;
  }
}

TEST(PvGeneratorRaw, BolusLoopsMeetTheIdentityLineAtTheParallelVolume) {
  // The saline method: the measured end-systolic against end-diastolic volumes of the bolus's
  // beats lie on a line that meets Ves = Ved at Vp (both scale by sigma around the same Vp).
  // Measured volumes from the conductance signal: 10 uL/mS x 5 mS / 4.095 V x u, their extremes
  // over each cycle from R peak to R peak.
  const auto& bolus = DefaultRaw().records[2];
  ASSERT_GE(bolus.beats.size(), 50u);
  std::vector<double> ved, ves;
  for (const auto& b : bolus.beats) {
    const auto first = static_cast<std::size_t>(std::ceil(b.rPeakS * 1000));
    const auto last = static_cast<std::size_t>(std::floor((b.rPeakS + 60.0 / 570) * 1000));
    double hi = -1e300, lo = 1e300;
    for (std::size_t i = first; i < last && i < bolus.conductanceV.size(); ++i) {
      const double v = 10.0 * 5.0 / 4.095 * bolus.conductanceV[i];
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    ved.push_back(hi);
    ves.push_back(lo);
  }
  const double n = static_cast<double>(ved.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < ved.size(); ++i) {
    sx += ved[i], sy += ves[i], sxx += ved[i] * ved[i], sxy += ved[i] * ves[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / n;
  EXPECT_NEAR(intercept / (1 - slope), 15.0, 0.03 * 15.0);
}

TEST(PvGeneratorRaw, BeatsOfEachRecordLieWhollyInsideIt) {
  const double period = 60.0 / 570;
  for (int r : {1, 2}) {
    const auto& rec = DefaultRaw().records[r];
    const double length = static_cast<double>(rec.pressureV.size()) / 1000.0;
    ASSERT_FALSE(rec.beats.empty());
    EXPECT_GE(rec.beats.front().onsetS, 0.0);
    EXPECT_LT(rec.beats.front().onsetS, period);
    EXPECT_LE(rec.beats.back().onsetS + period, length + 1e-9);
    EXPECT_GT(rec.beats.back().onsetS + 2 * period, length);
    for (std::size_t k = 0; k < rec.beats.size(); ++k) EXPECT_EQ(rec.beats[k].index, static_cast<int>(k));
  }
}

TEST(PvGeneratorRaw, BundledRawRecordingAndTruthAreTheGeneratorsOutput) {
  const RawParameters rp;
  for (const auto& [name, text] :
       {std::pair{"mouse_lv_raw_signals.txt", Cardyx::PvGen::FormatRawRecording(rp, DefaultRaw())},
        std::pair{"mouse_lv_raw_signals.truth.txt",
                  Cardyx::PvGen::FormatRawTruth(rp, DefaultRaw())}}) {
    std::ifstream in(std::string(CARDYX_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in.good()) << name;
    std::ostringstream file;
    file << in.rdbuf();
    EXPECT_TRUE(file.str() == text)
        << name << ": regenerate with: pvgen --raw examples/mouse_lv_raw_signals.txt "
                   "examples/mouse_lv_raw_signals.truth.txt";
  }
}

}  // namespace
