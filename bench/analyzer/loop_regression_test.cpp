// loop_regression_test.cpp — the fit-derived loop values of CardyxAnalyzer must not move when
// the fitting hot path is optimised (reused solver states, buffers, shared sin/cos).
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
#include <vector>

#include "bench/analyzer/memory_sources.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

constexpr double kRateHz = 2000.0;
constexpr double kRelTol = 1e-6;

struct Beats {
  std::vector<float> p, v;
  std::vector<LONG> edp;
};

const Beats& Recording() {
  static const Beats beats = [] {
    Cardyx::PvGen::Parameters params;
    params.durationS = 10.0;
    params.sampleRateHz = kRateHz;
    params.heartRateBpm = 500.0;
    params.occlusionStartS = 2.0;
    params.occlusionEndS = 8.0;
    const auto g = Cardyx::PvGen::Generate(params);
    Beats b;
    b.p = g.pressure;
    b.v = g.volume;
    for (const auto& beat : g.beats)
      b.edp.push_back(static_cast<LONG>(beat.onsetS * kRateHz + 0.5));
    return b;
  }();
  return beats;
}

// The computed loops (status 0) of one run.
std::vector<Cardyx::CardyxEvent> Loops(int tauType, int esMode) {
  const Beats& b = Recording();
  std::vector<Cardyx::CardyxEvent> loops;
  CardyxBench::RunAnalyzer(b.p, b.v, b.edp, 1.0 / kRateHz, tauType, 0, esMode, 0,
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

TEST(LoopRegression, FitDerivedValuesOfSampledLoopsAreUnchanged) {
  const auto es = Loops(1, 1);
  const auto weiss = Loops(0, 0);
  const auto logistic = Loops(2, 0);
  ASSERT_EQ(es.size(), 81u);
  ASSERT_EQ(weiss.size(), es.size());
  ASSERT_EQ(logistic.size(), es.size());
  for (const Expected& e : kExpected) {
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

}  // namespace
