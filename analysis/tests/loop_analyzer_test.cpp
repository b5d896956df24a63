// Tests of the loop analyzer: loop events over hand-built loops, driven through the event engine
// with vector sources as the host would drive it.
#include "analysis/loop_analyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/formula_texts.h"
#include "analysis/tests/loop_test_support.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace loop_analyzer_test {

namespace {

using TestSuite::VectorEventSource;
using TestSuite::VectorFloatSource;
using Cardyx::CardyxEvent;

constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;
constexpr double kPi = 3.141592653589793;

bool IsInvalid(double d) { return std::bit_cast<std::uint64_t>(d) == kInvalidBits; }

struct Settings {
  int tau = 3;
  int sv = 1;
  int es = 0;
  int ef = 1;
  std::string limits = "0 0 2147483647 2147483647";
  std::u16string Text() const {
    const std::string s = "CardyxAnalyzer 0 " + std::to_string(tau) + " " + std::to_string(sv) +
                          " " + limits + " " + std::to_string(es) + " " + std::to_string(ef);
    return std::u16string(s.begin(), s.end());
  }
};

// Runs the analyzer over one record and pulls every event, `capacity` at a time.
std::vector<CardyxEvent> Analyze(const Settings& settings, const std::vector<float>& p,
                                 const std::vector<float>& v, std::vector<QorEventBase> edp,
                                 double dt = 0.001, LONG capacity = 4) {
  auto* engine = new Cardyx::LoopAnalyzerEnumerator(nullptr, nullptr);
  auto* ps = new VectorFloatSource(p);
  auto* vs = new VectorFloatSource(v);
  auto* es = new VectorEventSource(std::move(edp));
  const Qor::String text(settings.Text().c_str());
  DWORD flags = 0;
  EXPECT_EQ(engine->SetSettingsText(&text, &flags), S_OK);
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ps), static_cast<IEnumFloatEx*>(vs),
                         static_cast<IEnumEventEx*>(es)};
  EXPECT_EQ(engine->SetSources(0, 3, sources, nullptr, dt, 0), S_OK);
  std::vector<CardyxEvent> all;
  IEnumEventEx* events = engine;
  for (int guard = 0; guard < 10000; ++guard) {
    std::vector<CardyxEvent> buf(static_cast<std::size_t>(capacity));
    LONG n = 0, next = 0;
    const HRESULT hr = events->Next(capacity * 280, kRecordEndOffset, buf.data(), &n, &next);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK) break;
  }
  static_cast<ICalcEnum*>(engine)->Release();
  ps->Release();
  vs->Release();
  es->Release();
  return all;
}

std::vector<QorEventBase> EdpAt(std::initializer_list<std::pair<int, float>> ticks) {
  std::vector<QorEventBase> e;
  for (auto [t, f] : ticks) e.push_back(QorEventBase{t, f, 0.0});
  return e;
}

// ---- the record: offsets, tick rounding, status and the closing event -----------------------

TEST(LoopEventRecord, BytesAtTheirOffsetsRoundingHeartRateAndTheClosingEvent) {
  std::vector<float> p(2600), v(2600);
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i] = 5.0f + static_cast<float>(i % 500);
    v[i] = 50.0f;
  }
  const auto events =
      Analyze(Settings{}, p, v, EdpAt({{1000, -0.25f}, {1500, 0.5f}, {2000, 0.0f}, {2500, 0.0f}}));
  ASSERT_EQ(events.size(), 4u);

  std::uint8_t bytes[280];
  std::memcpy(bytes, &events[0], sizeof bytes);
  const auto i32 = [&](int off) {
    std::int32_t x;
    std::memcpy(&x, bytes + off, 4);
    return x;
  };
  const auto f64 = [&](int off) {
    double x;
    std::memcpy(&x, bytes + off, 8);
    return x;
  };
  float fraction;
  std::memcpy(&fraction, bytes + 4, 4);
  EXPECT_EQ(i32(0), 1000);  // 999.75 + 0.5 truncated
  EXPECT_EQ(fraction, -0.25f);
  EXPECT_EQ(f64(8), 5.0);   // value = Ped
  EXPECT_EQ(f64(96), 5.0);  // Ped = P[first sample]
  EXPECT_EQ(i32(16), 1000);
  EXPECT_EQ(i32(24), 0);            // status
  EXPECT_EQ(i32(28), 0);            // padding
  EXPECT_TRUE(IsInvalid(f64(80)));  // reserved
  EXPECT_EQ(f64(88), 50.0);         // Ved
  EXPECT_EQ(i32(252), 0);           // start index
  EXPECT_EQ(i32(260), 1500);
  // HR from the fractional times: 60 / ((1500.5 - 999.75) x 1 ms).
  EXPECT_NEAR(f64(128), 60.0 / (500.75 * 0.001), 1e-9);

  EXPECT_EQ(events[1].base.tick, 1501);  // 1500.5 rounds up, fraction -0.5
  EXPECT_EQ(events[1].base.fraction, -0.5f);
  EXPECT_EQ(events[1].firstSample, 1500);
  EXPECT_EQ(events[1].endSample, 2000);
  EXPECT_NEAR(events[2].hr, 120.0, 1e-9);  // 500 samples at 1 ms with integral ticks
  EXPECT_EQ(events[2].endSample - events[2].firstSample, 500);

  const CardyxEvent& closing = events[3];
  EXPECT_EQ(closing.status, 2);
  EXPECT_EQ(closing.base.tick, 2500);
  EXPECT_EQ(closing.firstSample, 2500);
  for (double d : {closing.sv, closing.sw, closing.hr, closing.ped, closing.ves, closing.tau,
                   closing.piso, closing.espvrSlope, closing.reserved}) {
    EXPECT_TRUE(IsInvalid(d));
  }
  EXPECT_EQ(closing.padding, 0);
}

TEST(LoopEventRecord, LoopsBeforeTheStartTickAreNotReturned) {
  std::vector<float> p(2600, 7.0f), v(2600, 50.0f);
  Settings s;
  s.limits = "0 1200 2147483647 2147483647";
  const auto events = Analyze(s, p, v, EdpAt({{1000, 0.f}, {1500, 0.f}, {2000, 0.f}, {2500, 0.f}}));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].firstSample, 1500);
  EXPECT_EQ(events[1].firstSample, 2000);
  EXPECT_EQ(events[2].status, 2);
  EXPECT_EQ(events[2].firstSample, 2500);
}

TEST(LoopEventRecord, NoEndDiastolicEventsGiveNoEventsAtAll) {
  std::vector<float> p(300, 1.0f), v(300, 1.0f);
  EXPECT_TRUE(Analyze(Settings{}, p, v, {}).empty());
}

TEST(LoopEventRecord, WithoutSampleIntervalStatusIsWrittenAndDerivedValuesAreInvalid) {
  std::vector<float> p(200), v(200, 40.0f);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 100);
  const auto events = Analyze(Settings{}, p, v, EdpAt({{0, 0.f}, {100, 0.f}}), 0.0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_TRUE(IsInvalid(events[0].hr));
  EXPECT_TRUE(IsInvalid(events[0].dpdtMax));
  EXPECT_EQ(events[0].dpdtMaxIndex, -1);
  EXPECT_EQ(events[0].pmax, 99.0);  // sample-based values are still there
}

TEST(LoopEventRecord, ALoopWithoutEndSystolicPointMarksItsSampleAsNone) {
  // Every volume is NaN: no P/V ratio is a number.
  std::vector<float> p(200), v(200, std::nanf(""));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 100);
  const auto events = Analyze(Settings{}, p, v, EdpAt({{0, 0.f}, {100, 0.f}}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].endSystolicSample, Cardyx::kNoEndSystolicSample);
  EXPECT_TRUE(IsInvalid(events[0].pes));
  EXPECT_TRUE(IsInvalid(events[0].ves));
  EXPECT_TRUE(IsInvalid(events[0].vmax));
}

// ---- stroke work of a rectangle
// ------------------------------------------------------------------

// A rectangle V in [50, 100], P in [10, 100], 10 samples per edge, starting at the bottom-right
// corner (end-diastole) and run anticlockwise (up, left, down, right) or clockwise.
void Rectangle(bool anticlockwise, std::vector<float>& p, std::vector<float>& v) {
  p.clear();
  v.clear();
  for (int j = 0; j < 10; ++j) p.push_back(10.f + 9.f * j), v.push_back(100.f);
  for (int j = 0; j < 10; ++j) p.push_back(100.f), v.push_back(100.f - 5.f * j);
  for (int j = 0; j < 10; ++j) p.push_back(100.f - 9.f * j), v.push_back(50.f);
  for (int j = 0; j < 10; ++j) p.push_back(10.f), v.push_back(50.f + 5.f * j);
  if (!anticlockwise) {
    // The same corners visited the other way round, still from the bottom-right corner.
    std::vector<float> rp(p.size()), rv(v.size());
    rp[0] = p[0], rv[0] = v[0];
    for (std::size_t i = 1; i < p.size(); ++i) rp[i] = p[p.size() - i], rv[i] = v[v.size() - i];
    p = rp;
    v = rv;
  }
}

TEST(LoopStrokeWork, RectangleGivesPlusOrMinusDeltaVTimesDeltaP) {
  for (bool anticlockwise : {true, false}) {
    std::vector<float> p, v;
    Rectangle(anticlockwise, p, v);
    std::vector<float> pp = p, vv = v;  // two loops and the start of a third
    pp.insert(pp.end(), p.begin(), p.end());
    vv.insert(vv.end(), v.begin(), v.end());
    pp.insert(pp.end(), p.begin(), p.begin() + 5);
    vv.insert(vv.end(), v.begin(), v.begin() + 5);
    const auto events = Analyze(Settings{}, pp, vv, EdpAt({{0, 0.f}, {40, 0.f}, {80, 0.f}}));
    ASSERT_EQ(events.size(), 3u);
    const double expected = (anticlockwise ? 1.0 : -1.0) * 50.0 * 90.0;
    EXPECT_EQ(events[0].sw, expected) << "anticlockwise " << anticlockwise;
    EXPECT_EQ(events[1].sw, expected);
    EXPECT_EQ(events[0].vmax - events[0].vmin, 50.0);
    EXPECT_EQ(events[0].pmax - events[0].pmin, 90.0);
  }
}

// ---- a physiological loop with every value known ------------------------------------------------

// 400 samples at 1 ms: contraction [0, 50) P = 10 + 45 (1 - cos(pi i / 49)) at V = 120 (V[0] =
// 126); ejection [50, 150) P = 100, V falls linearly 120 -> 60; relaxation and filling
// [150, 400) P = relax(t), t = (i - 150) ms, V = 60 until 259, then rising linearly to 126 at 399.
enum class Relax { kWeiss, kGlantz, kLogistic };

double RelaxPressure(Relax r, double t) {
  switch (r) {
    case Relax::kWeiss:
      return 100.0 * std::exp(-t / 0.05);  // Tau 50 ms
    case Relax::kGlantz:
      return 80.0 * std::exp(-t / 0.04) + 10.0;  // Tau 40 ms
    case Relax::kLogistic:
      return 180.0 / (1.0 + std::exp(t / 0.02)) + 5.0;  // Tau 1000 / 50 = 20 ms
  }
  return 0.0;
}

void PhysiologicalLoop(Relax relax, std::vector<float>& p, std::vector<float>& v) {
  p.assign(400, 0.f);
  v.assign(400, 0.f);
  for (int i = 0; i < 400; ++i) {
    double pi, vi;
    if (i < 50) {
      pi = 10.0 + 45.0 * (1.0 - std::cos(kPi * i / 49.0));
      vi = i == 0 ? 126.0 : 120.0;
    } else if (i < 150) {
      pi = 100.0;
      vi = 120.0 - 60.0 * (i - 50) / 99.0;
    } else {
      pi = RelaxPressure(relax, (i - 150) * 0.001);
      vi = i < 260 ? 60.0 : 60.0 + 66.0 * (i - 259) / 140.0;
    }
    p[static_cast<std::size_t>(i)] = static_cast<float>(pi);
    v[static_cast<std::size_t>(i)] = static_cast<float>(vi);
  }
}

std::vector<CardyxEvent> AnalyzeLoops(const Settings& s, Relax relax) {
  std::vector<float> p, v, pp, vv;
  PhysiologicalLoop(relax, p, v);
  for (int k = 0; k < 3; ++k) {
    pp.insert(pp.end(), p.begin(), p.end());
    vv.insert(vv.end(), v.begin(), v.end());
  }
  return Analyze(s, pp, vv, EdpAt({{0, 0.f}, {400, 0.f}, {800, 0.f}}));
}

TEST(LoopParametersByHand, ExtremesDerivativesEndSystoleAndHeartRate) {
  const auto events = AnalyzeLoops(Settings{3, 1, 0, 1}, Relax::kWeiss);
  ASSERT_EQ(events.size(), 3u);
  const CardyxEvent& e = events[1];  // a loop between two neighbours
  EXPECT_EQ(e.firstSample, 400);
  EXPECT_EQ(e.endSample, 800);
  EXPECT_NEAR(e.hr, 150.0, 1e-12);  // 400 ms
  EXPECT_EQ(e.pmax, 100.0);
  EXPECT_EQ(e.pmaxIndex, 49);  // the plateau's equal values do not replace it
  const float pminExpected = static_cast<float>(100.0 * std::exp(-0.249 / 0.05));
  EXPECT_EQ(e.pmin, pminExpected);
  EXPECT_EQ(e.pminIndex, 399);
  EXPECT_EQ(e.vmax, 126.0);
  EXPECT_EQ(e.vmin, 60.0);
  EXPECT_EQ(e.ved, 126.0);
  EXPECT_EQ(e.ped, 10.0);
  // Largest P/V: P = 100 at V = 60, first reached at the last ejection sample.
  EXPECT_EQ(e.endSystolicIndex, 149);
  EXPECT_EQ(e.endSystolicSample, 549);
  EXPECT_EQ(e.pes, 100.0);
  EXPECT_EQ(e.ves, 60.0);
  // dP/dt max: the backward difference 90 sin(pi/98) sin(pi (2i - 1)/98) peaks at i = 25.
  EXPECT_EQ(e.dpdtMaxIndex, 25);
  // Float samples near 55 carry 4e-6 of rounding: 0.01 per second covers the difference.
  EXPECT_NEAR(e.dpdtMax, 90.0 * std::sin(kPi / 98.0) / 0.001, 1e-2);
  EXPECT_EQ(e.vAtDpdtMax, 120.0);
  EXPECT_NEAR(e.pAtDpdtMax, 10.0 + 45.0 * (1.0 - std::cos(kPi * 25 / 49.0)), 1e-4);
  // dP/dt min: the first step of the decay, 100 (exp(-1/50) - 1) per ms, at V = 60.
  EXPECT_NEAR(e.dpdtMin, 100.0 * (std::exp(-0.02) - 1.0) / 0.001, 0.05);
  EXPECT_EQ(e.vAtDpdtMin, 60.0);
  // dV/dt: +66/140 per ms while filling, -60/99 per ms while ejecting; at the loop start the
  // backward difference copies V[1] - V[0] = -6 per ms.
  EXPECT_NEAR(e.dvdtMax, 66.0 / 140.0 / 0.001, 0.05);
  EXPECT_NEAR(e.dvdtMin, -6.0 / 0.001, 1e-3);
  // PowMax: the largest P dV/dt, on the filling ramp just after it starts (P falling with t).
  EXPECT_NEAR(e.powMax, RelaxPressure(Relax::kWeiss, 0.110) * 66.0 / 140.0 / 0.001, 0.5);
  double sum = 0.0;
  std::vector<float> p, v;
  PhysiologicalLoop(Relax::kWeiss, p, v);
  for (float x : p) sum += x;
  EXPECT_NEAR(e.pmean, sum / 400.0, 1e-9);
}

TEST(LoopParametersByHand, StrokeVolumeModesAndEjectionFractionMethods) {
  struct Case {
    int sv, ef;
    double expectedSv, expectedEf;
  };
  // Mode 0: stable EDV 120 (around dP/dt max), stable ESV 60 (the relaxation at V = 60).
  // Mode 1: Vmax - Vmin = 126 - 60. EF method 0 divides by V@dP/dt max = 120, method 1 by Ved =
  // 126.
  const Case cases[] = {{0, 0, 60.0, 50.0},
                        {0, 1, 60.0, 6000.0 / 126.0},
                        {1, 0, 66.0, 55.0},
                        {1, 1, 66.0, 6600.0 / 126.0}};
  for (const Case& c : cases) {
    const auto events = AnalyzeLoops(Settings{3, c.sv, 0, c.ef}, Relax::kWeiss);
    ASSERT_EQ(events.size(), 3u);
    const CardyxEvent& e = events[1];
    EXPECT_NEAR(e.sv, c.expectedSv, 1e-9) << "mode " << c.sv << " method " << c.ef;
    EXPECT_NEAR(e.ef, c.expectedEf, 1e-9) << "mode " << c.sv << " method " << c.ef;
    if (c.sv == 0) {
      EXPECT_EQ(e.stableEdv, 120.0);
      EXPECT_EQ(e.stableEsv, 60.0);
    } else {
      EXPECT_TRUE(IsInvalid(e.stableEdv));
      EXPECT_TRUE(IsInvalid(e.stableEsv));
    }
  }
}

TEST(LoopParametersByHand, TauOfEachRelaxationModel) {
  struct Case {
    int type;
    Relax relax;
    double tauMs;
  };
  // The samples are floats: 1 % covers their rounding in the fitted window.
  for (const Case& c : {Case{0, Relax::kWeiss, 50.0}, Case{1, Relax::kGlantz, 40.0},
                        Case{2, Relax::kLogistic, 20.0}}) {
    const auto events = AnalyzeLoops(Settings{c.type, 1, 0, 1}, c.relax);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NEAR(events[1].tau, c.tauMs, 0.01 * c.tauMs) << "type " << c.type;
  }
  const auto none = AnalyzeLoops(Settings{3, 1, 0, 1}, Relax::kWeiss);
  EXPECT_TRUE(IsInvalid(none[1].tau));
}

TEST(LoopParametersByHand, SinusoidalEndSystoleGivesPisoAndTheSingleBeatSlope) {
  const auto events = AnalyzeLoops(Settings{3, 1, 1, 1}, Relax::kWeiss);
  ASSERT_EQ(events.size(), 3u);
  const CardyxEvent& e = events[1];
  ASSERT_FALSE(std::isnan(e.piso));
  EXPECT_GT(e.piso, e.pes);
  EXPECT_EQ(e.endSystolicSample, e.firstSample + e.endSystolicIndex);
  // Vref is the largest volume before dP/dt min: V[0] = 126.
  EXPECT_NEAR(e.espvrSlope, (e.piso - e.pes) / (126.0 - e.ves), 1e-9 * std::abs(e.espvrSlope));
}

TEST(LoopAnalyzerSettings, TextRoundTripsItsItems) {
  auto* engine = new Cardyx::LoopAnalyzerEnumerator(nullptr, nullptr);
  const Qor::String text(u"CardyxAnalyzer 0 2 1 1 500 3 2000 1 0");
  EXPECT_EQ(engine->SetSettingsText(&text, nullptr), S_OK);
  const auto& params = engine->GetParams();
  EXPECT_EQ(params.tauType, 2);
  EXPECT_EQ(params.strokeVolumeMode, 1);
  EXPECT_EQ(params.startRecord, 1);
  EXPECT_EQ(params.startTick, 500);
  EXPECT_EQ(params.endRecord, 3);
  EXPECT_EQ(params.endTick, 2000);
  EXPECT_EQ(params.endSystolicMode, 1);
  EXPECT_EQ(params.ejectionFractionMethod, 0);
  Qor::String written;
  EXPECT_EQ(engine->GetSettingsText(&written), S_OK);
  EXPECT_EQ(written.ToStdString(), std::u16string(u"2115003200010") + u'\0');
  static_cast<ICalcEnum*>(engine)->Release();
}

}  // namespace

// ---- through the host's formula engine ---------------------------------------------------------

namespace {

TEST(LoopAnalyzerThroughTheFormulaEngine, InstalledTextYieldsOneLoopPerBeatBlockByBlock) {
  Cardyx::PvGen::Parameters params;
  params.durationS = 6.0;
  params.occlusionStartS = 2.0;
  params.occlusionEndS = 5.0;
  const auto rec = Cardyx::PvGen::Generate(params);
  auto doc = loops_test::MakeDocument(rec);
  Cardyx::SetupSettings setup;
  setup.pressureChannel = 0;
  setup.volumeChannel = 1;
  setup.minimumPeakHeight = 10;
  setup.minimumPeriod = 0.05;
  const Qor::String text = Cardyx::BuildAnalyzerFormulaWithVolume(
      setup, Cardyx::TauSettings{0}, Cardyx::kNoPosition, Cardyx::kNoPosition);
  IEnumEventEx* edpEvents = loops_test::OpenEvents(
      Cardyx::BuildEdpDetectorFormula(setup, false, Cardyx::kNoPosition, Cardyx::kNoPosition)
          .View(),
      *doc);
  ASSERT_NE(edpEvents, nullptr);
  const auto edp = loops_test::Pull<Cardyx::CardyxEdpEvent>(edpEvents);
  edpEvents->Release();
  IEnumEventEx* loops = loops_test::OpenEvents(text.View(), *doc);
  ASSERT_NE(loops, nullptr);
  LONG size = 0;
  loops->GetEventSize(&size);
  EXPECT_EQ(size, 280);
  const auto events = loops_test::Pull<CardyxEvent>(loops, 3, 1000);  // 1000-tick blocks
  loops->Release();

  ASSERT_GE(edp.size(), 40u);
  ASSERT_EQ(events.size(), edp.size());  // a loop between each pair, then the closing event
  EXPECT_EQ(events.back().status, 2);
  const double dt = rec.sampleIntervalS;
  std::size_t compared = 0;
  for (std::size_t k = 0; k + 1 < events.size(); ++k) {
    const CardyxEvent& e = events[k];
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.firstSample, edp[k].edp.tick);
    EXPECT_EQ(e.endSample, edp[k + 1].edp.tick);
    EXPECT_NEAR(e.hr, params.heartRateBpm, 0.03 * params.heartRateBpm);
    // The loop of the model beat that starts here: its extremes and end-systolic point.
    for (const auto& beat : rec.beats) {
      if (std::abs(beat.onsetS - e.firstSample * dt) > 0.006) continue;
      ++compared;
      const double noise = 3 * params.pressureNoise;
      EXPECT_NEAR(e.pmax, beat.pmax, noise + 0.01 * beat.pmax);
      EXPECT_NEAR(e.vmax, beat.vmax, 0.02 * beat.vmax);
      EXPECT_NEAR(e.vmin, beat.vmin, 0.02 * beat.vmax);
      // Largest P/V lies next to the model's largest P/(V - V0) late in ejection.
      EXPECT_NEAR(e.ves, beat.esv, 0.05 * beat.vmax);
      EXPECT_NEAR(e.pes, beat.esp, 0.1 * beat.pmax);
      EXPECT_GT(e.sw, 0.0);  // run anticlockwise
    }
  }
  EXPECT_GE(compared, rec.beats.size() - 2);
}

}  // namespace

namespace {

TEST(LoopAnalyzerThroughTheFormulaEngine, OnlineLoopsArriveAsTheDataDoesAndMatchOffline) {
  Cardyx::PvGen::Parameters params;
  params.durationS = 4.0;
  const auto rec = Cardyx::PvGen::Generate(params);
  auto doc = loops_test::MakeDocument(rec);
  const char16_t* text =
      u"CardyxAnalyzer(ch1, ch2, PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10), 0, 0, 0, 0, -1, "
      u"-1, 0, 0)";
  IEnumEventEx* offline = loops_test::OpenEvents(text, *doc);
  ASSERT_NE(offline, nullptr);
  const auto all = loops_test::Pull<CardyxEvent>(offline);
  offline->Release();
  ASSERT_GE(all.size(), 20u);

  const std::int32_t length = static_cast<std::int32_t>(rec.pressure.size());
  doc->StartSampling(0, length / 2);
  IEnumEventEx* online = loops_test::OpenEvents(text, *doc, 0x80000000u);
  ASSERT_NE(online, nullptr);
  std::vector<CardyxEvent> got;
  const auto pullReady = [&] {
    for (int guard = 0; guard < 100; ++guard) {
      CardyxEvent buf[4];
      LONG n = 0, next = 0;
      const HRESULT hr = online->Next(sizeof buf, kRecordEndOffset, buf, &n, &next);
      got.insert(got.end(), buf, buf + n);
      if (hr != S_OK || n == 0) return hr;
    }
    return E_FAIL;
  };
  EXPECT_EQ(pullReady(), S_OK);  // more may come
  const std::size_t firstHalf = got.size();
  EXPECT_GT(firstHalf, 5u);
  for (const auto& e : got) {
    EXPECT_EQ(e.status, 0);
    EXPECT_LE(e.endSample, length / 2);
  }
  doc->SetAvailable(0, length);
  doc->EndSampling(0);
  EXPECT_EQ(pullReady(), S_FALSE);
  online->Release();
  ASSERT_EQ(got.size(), all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    EXPECT_EQ(got[k].firstSample, all[k].firstSample) << k;
    EXPECT_EQ(got[k].status, all[k].status) << k;
    EXPECT_EQ(std::memcmp(&got[k], &all[k], sizeof(CardyxEvent)), 0) << k;
  }
}

}  // namespace

// ---- loops computed ahead on worker threads ----------------------------------------------------

namespace {

// A record with beats of irregular lengths: mostly 120 to 400 samples, some of 0 to 3 samples
// (an end-diastolic event repeated or right after the last), some of 1100 to 2600 (longer than
// a reader's block of samples), fractions anywhere in [-0.5, 0.5), a NaN volume sample, and a
// last event `tail` samples after the record's end (a loop cut by it) when tail > 0.
struct IrregularRecord {
  std::vector<float> p, v;
  std::vector<QorEventBase> edp;
};

IrregularRecord MakeIrregularRecord(std::uint32_t seed, std::int32_t length, std::int32_t tail) {
  std::uint32_t state = seed;
  const auto next = [&state](std::uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  IrregularRecord r;
  std::int32_t tick = static_cast<std::int32_t>(next(90));
  while (tick < length) {
    const float fraction = static_cast<float>(next(1000)) / 1000.0f - 0.5f;
    r.edp.push_back(QorEventBase{tick, fraction, 0.0});
    const std::uint32_t kind = next(40);
    tick += kind == 0   ? static_cast<std::int32_t>(next(4))
            : kind == 1 ? 1100 + static_cast<std::int32_t>(next(1500))
                        : 120 + static_cast<std::int32_t>(next(280));
  }
  if (tail > 0) r.edp.push_back(QorEventBase{length + tail, 0.25f, 0.0});
  r.p.resize(static_cast<std::size_t>(length));
  r.v.resize(static_cast<std::size_t>(length));
  std::size_t beat = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    while (beat + 1 < r.edp.size() && r.edp[beat + 1].tick <= i) ++beat;
    const std::int32_t from = r.edp[beat].tick;
    const std::int32_t to = beat + 1 < r.edp.size() ? r.edp[beat + 1].tick : from + 300;
    const double phase =
        i < from ? 0.0 : 2.0 * kPi * (i - from) / std::max<std::int32_t>(1, to - from);
    const double noise = static_cast<double>(next(1000)) / 1000.0 - 0.5;
    r.p[static_cast<std::size_t>(i)] =
        static_cast<float>(8.0 + 95.0 * std::max(0.0, std::sin(phase)) + 0.4 * noise);
    r.v[static_cast<std::size_t>(i)] =
        static_cast<float>(55.0 + 25.0 * std::cos(phase - 0.3) + 0.3 * noise);
  }
  r.v[static_cast<std::size_t>(length / 3)] = std::nanf("");
  return r;
}

// Everything an analyzer answers to a fixed sequence of calls over two records, as bytes: pulls
// of every event a few at a time, pulls up to end ticks that fall inside and between loops, Find
// backwards and forwards in the middle (replays from the checkpoints), and a clone bound to the
// same record.
struct AheadRun {
  std::vector<std::uint8_t> answers;
  std::int64_t loops = 0;  // LoopStepCount's growth
  std::int64_t ahead = 0;  // LoopsTakenAhead's growth
};

AheadRun RunScript(const Settings& settings, const std::vector<IrregularRecord>& records,
                   unsigned threads) {
  Cardyx::SetLoopAheadThreads(threads);
  AheadRun run;
  const std::int64_t loops0 = Cardyx::LoopStepCount(), ahead0 = Cardyx::LoopsTakenAhead();
  const auto note = [&run](const void* bytes, std::size_t size) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    run.answers.insert(run.answers.end(), b, b + size);
  };
  const auto pull = [&](IEnumEventEx* events, LONG capacity, LONG endTick) {
    std::vector<CardyxEvent> buf(static_cast<std::size_t>(capacity));
    LONG n = 0, next = 0;
    const HRESULT hr = events->Next(capacity * 280, endTick, buf.data(), &n, &next);
    note(&hr, sizeof hr);
    note(&n, sizeof n);
    note(&next, sizeof next);
    note(buf.data(), static_cast<std::size_t>(n) * sizeof(CardyxEvent));
    return hr;
  };
  const auto find = [&](IEnumEventEx* events, LONG direction, LONG from) {
    const HRESULT hr = events->Find(direction, from, 0, kRecordEndOffset);
    LONG position = 0;
    events->GetPosition(&position);
    note(&hr, sizeof hr);
    note(&position, sizeof position);
  };
  auto* engine = new Cardyx::LoopAnalyzerEnumerator(nullptr, nullptr);
  const Qor::String text(settings.Text().c_str());
  DWORD flags = 0;
  EXPECT_EQ(engine->SetSettingsText(&text, &flags), S_OK);
  IEnumEventEx* events = engine;
  const auto bind = [](Cardyx::LoopAnalyzerEnumerator* to, LONG index, const IrregularRecord& r) {
    auto* ps = new VectorFloatSource(r.p);
    auto* vs = new VectorFloatSource(r.v);
    auto* es = new VectorEventSource(r.edp);
    IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ps), static_cast<IEnumFloatEx*>(vs),
                           static_cast<IEnumEventEx*>(es)};
    EXPECT_EQ(to->SetSources(index, 3, sources, nullptr, 0.0005, 0), S_OK);
    ps->Release();
    vs->Release();
    es->Release();
  };
  for (std::size_t k = 0; k < records.size(); ++k) {
    const IrregularRecord& r = records[k];
    const auto length = static_cast<LONG>(r.p.size());
    bind(engine, static_cast<LONG>(k), r);
    for (int guard = 0; guard < 100000 && pull(events, 4, kRecordEndOffset) == S_OK; ++guard) {
    }
    // End ticks every 777 samples: the step limit falls inside loops and between them.
    find(events, 0, 0);
    for (LONG end = 777; end < length + 777; end += 777) {
      for (int guard = 0; guard < 100 && pull(events, 3, end) == S_OK; ++guard) {
        LONG position = 0;
        events->GetPosition(&position);
        if (position >= end) break;
      }
    }
    // Backwards across a checkpoint, then forwards from the middle, a few loops each.
    find(events, 1, length - 1000);
    for (int i = 0; i < 5; ++i) pull(events, 2, kRecordEndOffset);
    find(events, 1, 100001);
    for (int i = 0; i < 5; ++i) pull(events, 2, kRecordEndOffset);
    find(events, 0, length / 2);
    for (int guard = 0; guard < 100000 && pull(events, 8, kRecordEndOffset) == S_OK; ++guard) {
    }
  }
  IEnumEventEx* clone = nullptr;
  EXPECT_EQ(events->Clone(&clone), S_OK);
  if (clone != nullptr) {
    bind(static_cast<Cardyx::LoopAnalyzerEnumerator*>(clone), 0, records[0]);
    find(clone, 0, 50000);
    for (int guard = 0; guard < 100000 && pull(clone, 5, kRecordEndOffset) == S_OK; ++guard) {
    }
    clone->Release();
  }
  static_cast<ICalcEnum*>(engine)->Release();
  run.loops = Cardyx::LoopStepCount() - loops0;
  run.ahead = Cardyx::LoopsTakenAhead() - ahead0;
  Cardyx::SetLoopAheadThreads(0);
  return run;
}

// A worker slow on every loop, and on one loop in four slower than the analysing thread waits
// for (it then computes that loop as well).
void SlowWorker() {
  static std::atomic<int> calls{0};
  const auto wait = std::chrono::microseconds(calls.fetch_add(1) % 4 == 0 ? 300 : 10);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
  }
}

TEST(LoopsComputedAhead, EveryAnswerIsTheOneThreadAnswerOnIrregularRecords) {
  // Record 0 longer than a checkpoint block and ending inside a loop; record 1 whose last
  // end-diastolic event lies beyond its samples.
  const std::vector<IrregularRecord> records = {MakeIrregularRecord(7, 130000, 0),
                                                MakeIrregularRecord(11, 30000, 150)};
  Settings fits;  // Glantz Tau, stable volumes, sinusoidal end systole, EF relative to V@dP/dt max
  fits.tau = 1;
  fits.sv = 0;
  fits.es = 1;
  fits.ef = 0;
  Settings plain;  // Weiss Tau, Vmax - Vmin, max P/V, EF relative to Ved
  plain.tau = 0;
  // Loops taken from workers in all the runs together (in one run alone a busy machine may
  // leave the workers no time before the analysing thread has claimed every loop).
  std::int64_t ahead = 0;
  // The fits (slow under the sanitizers) on the shorter record only.
  const std::vector<IrregularRecord> shorter = {records[1]};
  for (const Settings& settings : {fits, plain}) {
    const auto& recs = settings.es == 1 ? shorter : records;
    const AheadRun one = RunScript(settings, recs, 1);
    EXPECT_GT(one.loops, 300);
    EXPECT_EQ(one.ahead, 0);
    for (const unsigned threads : {2u, 3u}) {
      const AheadRun many = RunScript(settings, recs, threads);
      EXPECT_EQ(many.loops, one.loops) << threads << " threads";
      ahead += many.ahead;
      ASSERT_EQ(many.answers.size(), one.answers.size()) << threads << " threads";
      EXPECT_TRUE(many.answers == one.answers) << threads << " threads";
    }
  }
  Cardyx::SetLoopAheadDelay(&SlowWorker);
  const AheadRun slow = RunScript(plain, {records[1]}, 2);
  Cardyx::SetLoopAheadDelay(nullptr);
  const AheadRun one = RunScript(plain, {records[1]}, 1);
  EXPECT_EQ(slow.loops, one.loops);
  EXPECT_TRUE(slow.answers == one.answers);
  EXPECT_GT(ahead + slow.ahead, 0);
}

}  // namespace

}  // namespace loop_analyzer_test
