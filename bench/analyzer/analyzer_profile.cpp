// analyzer_profile.cpp — a short, fixed run of CardyxAnalyzer for instruction-count profiling
// (valgrind --tool=callgrind), where the benchmark's hour would take too long.
//
// Usage: analyzer_profile [loops [tauType [esMode]]]   (defaults: 300 loops, Glantz Tau (1),
// sinusoidal end systole (1)). The recording is the benchmark's: one steady beat of the
// time-varying-elastance generator at 2 kHz and 500 beats/min, repeated. Prints the number of
// loop events and a checksum of their fit-derived values.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "testsuite/analyzer_run.h"
#include "testsuite/pvgen/pv_generator.h"

int main(int argc, char** argv) {
  const int loops = argc > 1 ? std::atoi(argv[1]) : 300;
  const int tauType = argc > 2 ? std::atoi(argv[2]) : 1;
  const int esMode = argc > 3 ? std::atoi(argv[3]) : 1;
  constexpr double kRateHz = 2000.0;
  constexpr int kBeatSamples = 240;
  Cardyx::PvGen::Parameters params;
  params.durationS = 3.0;
  params.sampleRateHz = kRateHz;
  params.heartRateBpm = 500.0;
  params.occlusionStartS = 100.0;
  params.occlusionEndS = 101.0;
  const auto g = Cardyx::PvGen::Generate(params);
  const auto& beat = g.beats[g.beats.size() / 2];
  const std::size_t first = static_cast<std::size_t>(beat.onsetS * kRateHz + 0.5);
  const std::size_t n = static_cast<std::size_t>(loops) * kBeatSamples;
  std::vector<float> p(n), v(n);
  std::vector<LONG> edp;
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = g.pressure[first + i % kBeatSamples];
    v[i] = g.volume[first + i % kBeatSamples];
  }
  for (std::size_t t = 0; t < n; t += kBeatSamples) edp.push_back(static_cast<LONG>(t));
  double checksum = 0.0;
  const std::size_t events = TestSuite::RunAnalyzer(p, v, edp, 1.0 / kRateHz, tauType, 0, esMode,
                                                      0, [&](const Cardyx::CardyxEvent& e) {
                                                        if (e.status == Cardyx::kLoopStatusComputed)
                                                          checksum += e.piso + e.tau + e.pes;
                                                      });
  std::printf("%zu events, checksum %.17g\n", events, checksum);
  return 0;
}
