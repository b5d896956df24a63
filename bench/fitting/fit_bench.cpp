// Fits per second for the fits the loop analysis runs once per beat: Tau by each relaxation
// model over a 120-sample relaxation, the bounded sinusoid fit over the isovolumic segments,
// and the whole end-systole detection over a 200-sample loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/extlib/beat_sine_fit.h"
#include "analysis/extlib/end_systole.h"
#include "analysis/extlib/savitzky_golay_filter.h"
#include "analysis/extlib/sine_fit.h"
#include "analysis/extlib/tau_fit.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Deterministic uniform noise in [−amplitude, amplitude].
double Noise(std::uint32_t& state, double amplitude) {
  state = state * 1664525u + 1013904223u;
  return amplitude * (2.0 * (state >> 8) / double(1u << 24) - 1.0);
}

// A loop's relaxation at 1 kHz: rise, 120 ms of 100 exp(−t/0.03) + 5 with 0.3 mmHg of noise,
// then refilling.
std::vector<float> RelaxationLoop() {
  std::vector<float> p;
  std::uint32_t state = 7;
  for (int i = 0; i < 20; ++i) p.push_back(static_cast<float>(50 + 2.5 * i));
  for (int i = 0; i < 120; ++i) {
    p.push_back(static_cast<float>(100 * std::exp(-i * 0.001 / 0.03) + 5 + Noise(state, 0.3)));
  }
  for (int i = 1; i <= 60; ++i) p.push_back(static_cast<float>(5 + 0.2 * i));
  return p;
}

// An ejecting loop of 200 samples whose isovolumic phases follow one sine wave.
void EjectingLoop(std::vector<float>& p, std::vector<float>& v) {
  const double c = 2 * kPi / 160;
  const double d = -kPi / 2 - 20 * c;
  std::uint32_t state = 11;
  for (int i = 0; i < 200; ++i) {
    double pressure = (i < 20 || i > 180) ? 10.0 : 70 + 60 * std::sin(c * i + d);
    double volume = 100.0;
    if (i > 75 && i < 130) {
      const double s = std::sin(kPi * (i - 75) / 55);
      pressure -= 30 * s * s;
      volume = 100 - 30 * (1 - std::cos(kPi * (i - 75) / 55));
    } else if (i >= 130) {
      volume = i > 180 ? 40 + 3 * (i - 180) : 40;
    }
    p.push_back(static_cast<float>(pressure + Noise(state, 0.2)));
    v.push_back(static_cast<float>(volume));
  }
}

void BM_Tau(benchmark::State& state) {
  const std::vector<float> p = RelaxationLoop();
  const int type = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Cardyx::ComputeTau(type, p, 0.001));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(type == 0 ? "Weiss" : type == 1 ? "Glantz" : "logistic");
}
BENCHMARK(BM_Tau)->Arg(Cardyx::kTauWeiss)->Arg(Cardyx::kTauGlantz)->Arg(Cardyx::kTauLogistic);

void BM_SineFitCmpfit(benchmark::State& state) {
  // 60 points of the isovolumic wave, start values 10 % off.
  const double w = 2 * kPi / 160;
  std::vector<double> x, y;
  std::uint32_t noise = 3;
  for (int i = 20; i < 60; ++i) x.push_back(i);
  for (int i = 130; i < 150; ++i) x.push_back(i);
  for (double i : x) y.push_back(70 + 60 * std::sin(w * i - kPi / 2 - 20 * w) + Noise(noise, 0.2));
  const std::vector<double> start{63, 54, 0.9 * w, -2.2};
  std::vector<double> params;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtLib::SineFitCmpfit(y, x, start, params, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SineFitCmpfit);

// The same fit through a workspace kept between fits, as the loop analysis runs it.
void BM_SineFitCmpfitWorkspace(benchmark::State& state) {
  const double w = 2 * kPi / 160;
  std::vector<double> x, y;
  std::uint32_t noise = 3;
  for (int i = 20; i < 60; ++i) x.push_back(i);
  for (int i = 130; i < 150; ++i) x.push_back(i);
  for (double i : x) y.push_back(70 + 60 * std::sin(w * i - kPi / 2 - 20 * w) + Noise(noise, 0.2));
  const std::vector<double> start{63, 54, 0.9 * w, -2.2};
  std::vector<double> params;
  ExtLib::MpFitWorkspace workspace;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExtLib::SineFitCmpfit(y, x, start, params, {}, workspace));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SineFitCmpfitWorkspace);

void BM_EndSystole(benchmark::State& state) {
  std::vector<float> p, v;
  EjectingLoop(p, v);
  ExtLib::DerivativeFilterHolder filter(&ExtLib::SavitzkyGolayFilter::Create);
  Cardyx::EndSystoleFit fit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Cardyx::FitSinusoidalEndSystole(p, v, 0.001, fit, filter));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EndSystole);

void BM_EndSystoleWorkspace(benchmark::State& state) {
  std::vector<float> p, v;
  EjectingLoop(p, v);
  ExtLib::DerivativeFilterHolder filter(&ExtLib::SavitzkyGolayFilter::Create);
  Cardyx::EndSystoleFit fit;
  Cardyx::EndSystoleWorkspace workspace;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Cardyx::FitSinusoidalEndSystole(p, v, 0.001, fit, filter, workspace));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EndSystoleWorkspace);

void BM_BeatSineFit(benchmark::State& state) {
  std::vector<float> p, v, out;
  EjectingLoop(p, v);
  ExtLib::DerivativeFilterHolder filter(&ExtLib::SavitzkyGolayFilter::Create);
  const int type = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Cardyx::BeatSineFit(p, filter, 0.001, out, type));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(type == 6 ? "unbounded" : "bounded");
}
BENCHMARK(BM_BeatSineFit)->Arg(4)->Arg(6);

}  // namespace

BENCHMARK_MAIN();
