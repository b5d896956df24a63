// Tests of the PSineFit calculation: its settings text and what each beat yields.
#include "analysis/psine_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "analysis/tests/loop_test_support.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

namespace {

using TestSuite::VectorEventSource;
using TestSuite::VectorFloatSource;

TEST(PSineFitSettings, OutputTypePlainFramedOrDefault) {
  struct Case {
    const char16_t* text;
    int expected;
  };
  for (const Case& c : {Case{u"3", 3}, Case{u"PSineFit 0 2", 2}, Case{u"", 4}, Case{u"psinfit", 4},
                        Case{u"0", 0}}) {
    Cardyx::PSineFitEnum e(nullptr, nullptr);
    const Qor::String text(c.text);
    DWORD flags = 0;
    EXPECT_EQ(e.SetSettingsText(&text, &flags), S_OK);
    EXPECT_EQ(flags, 0x20000000u);
    EXPECT_EQ(e.OutputType(), c.expected);
  }
}

// Runs PSineFit of `outputType` over samples with end-diastolic events at `edp`.
std::vector<float> RunSineFit(int outputType, const std::vector<float>& p, std::vector<LONG> edp,
                              double dt = 0.001) {
  auto* e = new Cardyx::PSineFitEnum(nullptr, nullptr);
  const std::u16string t = u"PSineFit 0 " + std::u16string(1, u'0' + outputType);
  const Qor::String text(t.c_str());
  e->SetSettingsText(&text, nullptr);
  auto* ps = new VectorFloatSource(p);
  std::vector<QorEventBase> ev;
  for (LONG k : edp) ev.push_back(QorEventBase{k, 0.f, 0.0});
  auto* es = new VectorEventSource(ev);
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ps), static_cast<IEnumEventEx*>(es)};
  EXPECT_EQ(e->SetSources(0, 2, sources, nullptr, dt, 0), S_OK);
  e->SetPosition(0);
  std::vector<float> out(p.size(), 0.f);
  LONG got = 0;
  static_cast<IEnumFloatEx*>(e)->Next(static_cast<LONG>(out.size()), out.data(), &got);
  out.resize(static_cast<std::size_t>(got));
  static_cast<ICalcEnum*>(e)->Release();
  ps->Release();
  es->Release();
  return out;
}

TEST(PSineFitBeats, ShortAndFlatBeatsAreNanAndTypeZeroIsTheFirstDerivative) {
  // Beats: [10, 12) two samples, [12, 112) flat, [112, 212) a ramp of 3 per tick.
  std::vector<float> p(300, 50.f);
  for (int i = 112; i < 212; ++i) p[static_cast<std::size_t>(i)] = 3.f * static_cast<float>(i);
  const auto fit = RunSineFit(4, p, {10, 12, 112, 212});
  ASSERT_EQ(fit.size(), p.size());
  for (int i = 10; i < 112; ++i) EXPECT_TRUE(std::isnan(fit[static_cast<std::size_t>(i)])) << i;
  const auto d1 = RunSineFit(0, p, {10, 12, 112, 212});
  ASSERT_EQ(d1.size(), p.size());
  // A straight line's slope is exact away from the padded ends of the window (25 samples for
  // a beat of 100): 3 per tick at 1 ms is 3000 per second.
  for (int i = 112 + 13; i < 212 - 13; ++i) {
    EXPECT_NEAR(d1[static_cast<std::size_t>(i)], 3000.f, 0.05f) << i;
  }
  // Before the first event: the fill value.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(d1[0]), 0x7F886000u);
}

TEST(PSineFitBeats, FitSamplesAndFittedWaveOfSyntheticBeats) {
  Cardyx::PvGen::Parameters params;
  params.durationS = 1.5;
  params.pressureNoise = 0.0;
  const auto rec = Cardyx::PvGen::Generate(params);
  auto doc = loops_test::MakeDocument(rec);
  // The beat boundaries: the end-diastolic points of the recording.
  IEnumEventEx* e = loops_test::OpenEvents(u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)", *doc);
  ASSERT_NE(e, nullptr);
  const auto edp = loops_test::Pull<Cardyx::CardyxEdpEvent>(e);
  e->Release();
  ASSERT_GE(edp.size(), 5u);
  std::vector<LONG> ticks;
  for (const auto& x : edp) ticks.push_back(x.edp.tick);
  const auto samples = RunSineFit(2, rec.pressure, ticks, rec.sampleIntervalS);
  const auto wave = RunSineFit(4, rec.pressure, ticks, rec.sampleIntervalS);
  ASSERT_EQ(samples.size(), rec.pressure.size());
  ASSERT_EQ(wave.size(), rec.pressure.size());
  for (std::size_t b = 0; b + 1 < ticks.size(); ++b) {
    int used = 0, fitted = 0;
    for (LONG i = ticks[b]; i < ticks[b + 1]; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (!std::isnan(samples[k])) {
        EXPECT_EQ(samples[k], rec.pressure[k]);  // type 2 shows the fit samples as they are
        ++used;
        // The fitted wave covers every fit sample and follows the isovolumic pressure.
        ASSERT_FALSE(std::isnan(wave[k])) << "beat " << b << " tick " << i;
        EXPECT_NEAR(wave[k], rec.pressure[k], 0.1 * rec.beats.front().pmax);
      }
      fitted += !std::isnan(wave[k]);
    }
    EXPECT_GE(used, 4) << "beat " << b;
    EXPECT_GE(fitted, used);
  }
}

}  // namespace
