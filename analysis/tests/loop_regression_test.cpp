// loop_regression_test.cpp — the fit-derived loop values of CardyxAnalyzer must not move when
// the fitting hot path is optimised (reused solver states and buffers, the sinusoid fit's
// unlimited MINPACK run, sin/cos and exp by recurrence, the blocked derivative filter).
//
// The recording is the time-varying-elastance generator at 2 kHz and 500 beats/min through a
// preload reduction, so that every beat differs. The expected values below were recorded once
// from the analyzer before the optimisation and serve only as a regression fixture: they are not
// a statement of the true end-systolic point or Tau (the analysis tests check those against
// hand-computed values), only of what the code gave. They are compared to within the fits' own
// convergence tolerances: the sinusoid fit stops on a scaled step below 1e-10 and the relaxation
// fits on relative changes below 1e-8, so the outputs agree to about 1e-7 relative; 1e-6 is
// used. The end-systolic index (a sample choice) must agree exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "testsuite/analyzer_run.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

constexpr double kRateHz = 2000.0;
constexpr double kRelTol = 1e-6;

struct Beats {
  std::vector<float> p, v;
  std::vector<LONG> edp;
};

// Pressure, volume and end-diastolic ticks of a generated recording.
Beats BeatsOf(const Cardyx::PvGen::Parameters& params) {
  const auto g = Cardyx::PvGen::Generate(params);
  Beats b;
  b.p = g.pressure;
  b.v = g.volume;
  for (const auto& beat : g.beats)
    b.edp.push_back(static_cast<LONG>(beat.onsetS * params.sampleRateHz + 0.5));
  return b;
}

const Beats& Recording() {
  static const Beats beats = [] {
    Cardyx::PvGen::Parameters params;
    params.durationS = 10.0;
    params.sampleRateHz = kRateHz;
    params.heartRateBpm = 500.0;
    params.occlusionStartS = 2.0;
    params.occlusionEndS = 8.0;
    return BeatsOf(params);
  }();
  return beats;
}

// The same generator at 1 kHz and 570 beats/min with pressure and volume noise of 1 (mmHg, uL):
// the sinusoid fits end far from an exact wave, where a solver that stops early shows.
constexpr double kNoisyRateHz = 1000.0;

const Beats& NoisyRecording() {
  static const Beats beats = [] {
    Cardyx::PvGen::Parameters params;
    params.durationS = 10.0;
    params.sampleRateHz = kNoisyRateHz;
    params.heartRateBpm = 570.0;
    params.occlusionStartS = 2.0;
    params.occlusionEndS = 8.0;
    params.pressureNoise = 1.0;
    params.volumeNoise = 1.0;
    params.seed = 3;
    return BeatsOf(params);
  }();
  return beats;
}

// The computed loops (status 0) of one run.
std::vector<Cardyx::CardyxEvent> Loops(int tauType, int esMode, const Beats& b = Recording(),
                                       double rateHz = kRateHz) {
  std::vector<Cardyx::CardyxEvent> loops;
  TestSuite::RunAnalyzer(b.p, b.v, b.edp, 1.0 / rateHz, tauType, 0, esMode, 0,
                           [&](const Cardyx::CardyxEvent& e) {
                             if (e.status == Cardyx::kLoopStatusComputed) loops.push_back(e);
                           });
  return loops;
}

void ExpectClose(double expected, double actual, const char* what, int loop) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << " of loop " << loop;
    return;
  }
  EXPECT_NEAR(actual, expected, kRelTol * std::abs(expected)) << what << " of loop " << loop;
}

// Sampled loops: index among the computed loops, end-systolic index, Piso, single-beat ESPVR
// slope, Pes (sinusoidal end systole with Glantz Tau), then Tau by Glantz, Weiss and logistic.
struct Expected {
  std::size_t loop;
  int esIndex;
  double piso, espvrSlope, pes, tauGlantz, tauWeiss, tauLogistic;
};
constexpr Expected kExpected[] = {
    {0, 63, 129.45727432847423, 1.1046845596539709, 81.449867248535156, 3.3293074153578028,
     3.5046532386047859, 2.1338031965320181},
    {7, 64, 136.41745895828225, 1.2639212327889184, 81.161460876464844, 3.5498923770367501,
     3.597904051964488, 2.2651743486302367},
    {14, 67, 135.53495052348927, 1.2453443527640908, 80.276405334472656, 3.1145225053058372,
     3.6193883206934565, 2.1232396698128864},
    {21, 65, 128.87174131598084, 1.2713879457736774, 76.354682922363281, 3.4493657821062214,
     3.6115342746186152, 2.2547236917549762},
    {28, 64, 115.32130783010814, 1.2262544008154368, 69.5673828125, 3.4469869710644852,
     3.616187454420043, 2.2527278139305249},
    {35, 65, 103.63632900181253, 1.2287616557152559, 62.214366912841797, 3.0387495516023928,
     3.4868476452620905, 2.0019544769660178},
    {42, 62, 93.104620837324944, 1.2707629379637402, 55.736923217773438, 3.6897627874653769,
     3.5608009321578247, 2.2847631291151447},
    {49, 65, 76.957323068829567, 1.1118860736122038, 48.072322845458984, 3.0083207369310578,
     3.513363405633454, 2.0008534773902138},
    {56, 69, 74.730838079771644, 1.5144997368384054, 40.273674011230469, 3.772848188727929,
     3.733527086513329, 2.4199089330222816},
    {63, 62, 56.027898308982316, 1.1998782525061094, 34.296665191650391, 3.5755471201270468,
     3.5860833922646429, 2.2788507526918331},
    {70, 65, 48.624616461630424, 1.0975555314462513, 30.341194152832031, 3.6008412180561185,
     3.5910898912240214, 2.2890041496248177},
    {77, 66, 50.590328632464612, 1.2138537032793058, 30.30809211730957, 3.5334748020310189,
     3.5865148529779147, 2.2595470611682771},
};

// Runs the analyzer over a recording with sinusoidal end systole and Glantz Tau, with Weiss Tau
// and with logistic Tau, and checks the sampled loops against their recorded values.
void ExpectSampledLoops(const Beats& b, double rateHz, std::size_t loopCount,
                        std::span<const Expected> expected) {
  const auto es = Loops(1, 1, b, rateHz);
  const auto weiss = Loops(0, 0, b, rateHz);
  const auto logistic = Loops(2, 0, b, rateHz);
  ASSERT_EQ(es.size(), loopCount);
  ASSERT_EQ(weiss.size(), es.size());
  ASSERT_EQ(logistic.size(), es.size());
  for (const Expected& e : expected) {
    const int i = static_cast<int>(e.loop);
    const Cardyx::CardyxEvent& loop = es[e.loop];
    EXPECT_EQ(loop.endSystolicIndex, e.esIndex) << "loop " << i;
    ExpectClose(e.piso, loop.piso, "Piso", i);
    ExpectClose(e.espvrSlope, loop.espvrSlope, "ESPVR slope", i);
    ExpectClose(e.pes, loop.pes, "Pes", i);
    ExpectClose(e.tauGlantz, loop.tau, "Glantz Tau", i);
    ExpectClose(e.tauWeiss, weiss[e.loop].tau, "Weiss Tau", i);
    ExpectClose(e.tauLogistic, logistic[e.loop].tau, "logistic Tau", i);
  }
}

TEST(LoopRegression, FitDerivedValuesOfSampledLoopsAreUnchanged) {
  ExpectSampledLoops(Recording(), kRateHz, 81u, kExpected);
}

// Recorded the same way from the noisy recording, with the analyzer as it stood before the
// sinusoid fit's unlimited run moved from the general optimiser to MINPACK (every fit then ran on
// ALGLIB, with its scaled-step test). Loops 67, 85 and 86 are where a MINPACK run that stops on
// its customary ftol of 1e-10 moves Piso and the ESPVR slope by more than 1e-6.
constexpr Expected kExpectedNoisy[] = {
    {0, 34, 140.48651721856257, 1.525560980786048, 76.911544799804688, 3.6791148312994197,
     3.8123550776479833, 2.3835698399931236},
    {15, 35, 111.55742228584025, 0.81347664160525934, 76.677764892578125, 3.4167647420524743,
     3.434032220498791, 2.0697855430578209},
    {28, 33, 118.03343665046413, 1.2933273059174226, 69.680351257324219, 3.647210651606128,
     3.6473516815879865, 2.2961408831958465},
    {54, 31, 82.679885791336886, 1.3522686509501989, 48.581268310546875, 2.9050503858915331,
     3.4572704520047015, 1.8582391113021404},
    {67, 34, 58.88588248689873, 1.1049300250104359, 35.722793579101562, 3.2417897617702209,
     3.825274321803505, 2.1155321320529072},
    {71, 34, 53.457058382172065, 1.0495073267938646, 33.383659362792969, 5.6326765840593369,
     3.7352227124093758, 2.8415328711656054},
    {85, 31, 45.379975919516397, 0.96739690168668124, 29.945652008056641, 3.6447254666011788,
     3.6287857326737605, 2.2449944559010544},
    {86, 31, 40.403613157473529, 0.65608248206178876, 29.659400939941406, 3.7922134605187816,
     3.8702482901063808, 2.3464088180981078},
};

TEST(LoopRegression, FitDerivedValuesOfANoisyRecordingAreUnchanged) {
  ExpectSampledLoops(NoisyRecording(), kNoisyRateHz, 93u, kExpectedNoisy);
}

}  // namespace
