// Tests of the formula engine: values, built-in detectors, errors, and a module calculation fed
// by a nested host call, read the way the document reads a calculated channel.
#include "host/formula/formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/calc_class.h"
#include "analysis/eeh3_enumerator.h"
#include "foundation/qor_string.h"
#include "host/formula/derivative_filter.h"
#include "host/formula/host_enums.h"

namespace {

using HostDoc::DataDocument;
using HostFormula::CalcClassRegistry;
using HostFormula::EvalContext;
using HostFormula::Formula;
using HostFormula::FormulaError;

// ---- a module calculation for the wiring tests -----------------------------------------------
// BeatInterval: for every event of its source but the first, an event at the same tick whose value
// is the time in seconds since the previous source event. Settings: the four analysis limits.

struct IntervalParams : EEH3::ParamsBase {
  void ReadText(std::istream& in) override { ReadLimits(in); }
  void WriteText(std::ostream& out) const override { WriteLimits(out); }
  void BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) override {
    if (count >= 1)
      readers.push_back(std::make_unique<EEH3::EventWrapperEx<QorEventBase>>(sources[0]));
  }
};

struct IntervalState : EEH3::StateBase {
  explicit IntervalState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }
  std::int32_t next;
  std::int32_t previous = -1;
};

struct IntervalAlgorithm {
  using Params = IntervalParams;
  using State = IntervalState;
  using Event = QorEventBase;
  static LONG EventTypeId() { return 0x00090001; }
  static bool Step(IntervalState& s, IntervalParams& p, QorEventBase& out) {
    if (s.finished) {
      s.next = kRecordEndOffset;
      return false;
    }
    auto& r = static_cast<EEH3::EventWrapperEx<QorEventBase>&>(*p.readers[0]);
    while (r.HasData()) {
      const std::int32_t tick = r.Position();
      if (s.stepLimit >= 0 && tick >= s.stepLimit) {
        s.next = tick;
        return false;
      }
      r.Advance();
      s.next = tick + 1;
      const std::int32_t previous = s.previous;
      s.previous = tick;
      if (previous >= 0) {
        out.tick = tick;
        out.value = (tick - previous) * p.sampleInterval;
        return true;
      }
    }
    s.next = r.Position();
    s.waitingSource = 0;
    return false;
  }
};

using IntervalEngine = EEH3::EEH3Enumerator<IntervalAlgorithm, 8>;

const WCHAR* const kNames[] = {u"Event Source",    u"LimitStart Record", u"LimitStart Tick",
                               u"LimitEnd Record", u"LimitEnd Tick",     u"PNEND"};
const WCHAR* const kAliases[] = {u"BeatIntervals", u"ALEND"};
const double kLimits[][2] = {{0, 0}, {-1, 1e308}, {-1, 1e308}, {-1, 1e308}, {-1, 1e308}, {-1, -1}};
const DWORD kKinds[] = {kCalcKindEvents, kCalcKindEvents, kCalcKindEvents, kCalcKindEvents,
                        kCalcKindEvents};
const DWORD kSources[] = {kCalcKindEvents};
const CalcEnums::CalcParamTable kTable = {kNames, kAliases, kLimits};
const GUID kGuid = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}};
CalcEnums::CalcDescriptor kDescriptor = {
    u"BeatInterval", u"Time between successive events.", 0, &kGuid, 0, 0};
const CalcEnums::CalcClassSpec kSpec = {&kDescriptor, &kTable,         1,      5,        1,
                                        0xa0000000u,  kCalcKindEvents, kKinds, kSources, true};

// ---- helpers ---------------------------------------------------------------------------------

// A pressure-like signal: 100 + 20 sin(2 pi f t) with a 60 Hz ripple of amplitude 2, far below the
// detector's h. Its cycle maxima lie near t = (k + 1/4) / f.
std::vector<float> Pressure(int n, double dt, double f) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i * dt;
    v[static_cast<std::size_t>(i)] =
        static_cast<float>(100.0 + 20.0 * std::sin(2 * std::numbers::pi * f * t) +
                           2.0 * std::sin(2 * std::numbers::pi * 60 * t));
  }
  return v;
}

struct Recording {
  DataDocument doc{0.001};
  Recording(std::vector<float> ch1, std::vector<float> ch2 = {}) {
    doc.AddChannel(u"Pressure", u"mmHg");
    doc.AddChannel(u"Volume", u"uL");
    doc.AddRecord();
    doc.SetSamples(0, 0, std::move(ch1));
    doc.SetSamples(0, 1, std::move(ch2));
  }
};

std::vector<float> ReadAll(IUnknown* u, LONG count) {
  IEnumFloatEx* f = nullptr;
  EXPECT_EQ(u->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&f)), S_OK);
  std::vector<float> out(static_cast<std::size_t>(count));
  LONG n = 0;
  f->Next(count, out.data(), &n);
  out.resize(static_cast<std::size_t>(n));
  f->Release();
  return out;
}

// Reads a calculated channel's events as the document does: blocks of 8 until S_FALSE.
std::vector<QorEventBase> PullEvents(IUnknown* u) {
  IEnumEventEx* e = nullptr;
  EXPECT_EQ(u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e)), S_OK);
  std::vector<QorEventBase> all;
  for (int guard = 0; guard < 10000; ++guard) {
    LONG size = 0;
    e->GetEventSize(&size);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(8 * size));
    LONG n = 0, next = 0;
    const HRESULT hr = e->Next(8 * size, kRecordEndOffset, block.data(), &n, &next);
    for (LONG i = 0; i < n; ++i) {
      QorEventBase ev;
      std::memcpy(&ev, block.data() + static_cast<std::size_t>(i * size), sizeof ev);
      all.push_back(ev);
    }
    if (hr == S_FALSE) break;
  }
  e->Release();
  return all;
}

IUnknown* Open(const Formula& f, const DataDocument& doc, DWORD flags = 0) {
  EvalContext ctx;
  ctx.document = &doc;
  ctx.record = 0;
  ctx.flags = flags;
  IUnknown* u = nullptr;
  EXPECT_EQ(f.Open(ctx, &u), S_OK);
  return u;
}

// ---- tests -----------------------------------------------------------------------------------

TEST(FormulaValues, ArithmeticTimeAndChannelsComputePerTick) {
  Recording rec({1, 2, 3, 4}, {8, 8, 4, 0});
  CalcClassRegistry registry;
  struct Case {
    const char16_t* text;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {u"2*ch1 + 1", {3, 5, 7, 9}},
      {u"-CH2 / 4", {-2, -2, -1, -0}},
      {u"(ch1 - ch2) * (ch1)", {-7, -12, -3, 16}},
      {u"t * 1000", {0, 1, 2, 3}},
      {u"sin(pi / 2) + 0 * ch1", {1, 1, 1, 1}},
      {u"shift(ch1, 0.002)", {NAN, NAN, 1, 2}},  // seconds, at 1 ms per tick
      {u"shift(ch1, -0.0011)", {2, 3, 4, NAN}},  // rounded to ticks; negative advances
      {u"rch1 + 0 * ch2", {1, 2, 3, 4}},
      // An event operand holds its last event's value, 0 before the first.
      {u"threshold(ch1, 2.5) * 2", {0, 0, 6, 6}},
      {u"random() - random(0)", {0, 0, 0, 0}},
      {u"1.5e1", {15, 15, 15, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8());
    auto f = Formula::Parse(c.text, registry);
    EXPECT_EQ(f->ResultKind(), Formula::Kind::kSampled);
    IUnknown* u = Open(*f, rec.doc);
    const std::vector<float> got = ReadAll(u, 10);
    u->Release();
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.expected[i]))
        EXPECT_TRUE(std::isnan(got[i])) << i;
      else
        EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
    }
  }
}

TEST(FormulaValues, RandomIsReproducibleForTheSameSeedAndTick) {
  Recording rec(std::vector<float>(100, 0.0f));
  CalcClassRegistry registry;
  auto a = Formula::Parse(u"random(7)", registry);
  auto b = Formula::Parse(u"RANDOM(7)", registry);
  auto c = Formula::Parse(u"random(8)", registry);
  IUnknown* ua = Open(*a, rec.doc);
  IUnknown* ub = Open(*b, rec.doc);
  IUnknown* uc = Open(*c, rec.doc);
  const auto va = ReadAll(ua, 100), vb = ReadAll(ub, 100), vc = ReadAll(uc, 100);
  EXPECT_EQ(va, vb);
  EXPECT_NE(va, vc);
  for (float v : va) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  ua->Release();
  ub->Release();
  uc->Release();
}

TEST(FormulaErrors, ReportProblemsWithTheirOffset) {
  CalcClassRegistry registry;
  struct Case {
    const char16_t* text;
    std::size_t offset;
  };
  const Case cases[] = {
      {u"ch1 +", 5},   {u"(ch1", 4},        {u"nosuch(ch1)", 0},
      {u"ch1 $ 2", 4}, {u"sin(ch1, 2)", 0}, {u"threshold(ch1, ch2)", 0},
      {u"bogus", 0},   {u"ch0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8());
    try {
      Formula::Parse(c.text, registry);
      ADD_FAILURE() << "no error";
    } catch (const FormulaError& e) {
      EXPECT_EQ(e.Offset(), c.offset);
    }
  }
}

TEST(FormulaDetectors, ThresholdGivesUpwardCrossings) {
  Recording rec({0, 6, 7, 2, 5, 9, 1});
  CalcClassRegistry registry;
  auto f = Formula::Parse(u"threshold(ch1, 5)", registry);
  EXPECT_EQ(f->ResultKind(), Formula::Kind::kEvents);
  IUnknown* u = Open(*f, rec.doc);
  const auto events = PullEvents(u);
  u->Release();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].tick, 1);
  EXPECT_EQ(events[0].value, 6.0);
  EXPECT_EQ(events[1].tick, 4);
}

TEST(FormulaDetectors, CMPeakDetReportsOnePeakPerCycleDespiteRipple) {
  // 2 Hz at 1 kHz sampling: 5 cycles in 2.5 s, maxima near ticks 125 + 500 k.
  Recording rec(Pressure(2500, 0.001, 2.0));
  CalcClassRegistry registry;
  auto f = Formula::Parse(u"CMPeakDet(ch1, 10, 0.05)", registry);
  IUnknown* u = Open(*f, rec.doc);
  const auto events = PullEvents(u);
  u->Release();
  ASSERT_EQ(events.size(), 5u);
  for (std::size_t k = 0; k < events.size(); ++k) {
    // The 60 Hz ripple (amplitude 2) moves the maximum by a few ticks at most.
    EXPECT_NEAR(events[k].tick, 125 + 500 * static_cast<int>(k), 6) << k;
    EXPECT_NEAR(events[k].value, 121.0, 1.1) << k;
  }
}

// Every event, tick and value bit for bit, of `values` fed in blocks of `block` samples.
std::vector<QorEventBase> PeaksInBlocks(const std::vector<float>& values, double h, LONG period,
                                        LONG block) {
  HostFormula::PeakDetector detector(h, period);
  std::vector<QorEventBase> events;
  for (LONG at = 0; at < static_cast<LONG>(values.size()); at += block) {
    const LONG count = std::min<LONG>(block, static_cast<LONG>(values.size()) - at);
    detector.FeedBlock(at, values.data() + at, count, events);
  }
  return events;
}

TEST(FormulaDetectors, PeakDetectorBlocksFindWhatSamplesOneByOneFind) {
  // Noisy cycles with flat stretches, repeated values and NaN runs, fed one sample at a time (the
  // reference) and in blocks whose runs of samples are judged together.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  std::vector<float> v(20000);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double cycle = 60.0 * std::sin(static_cast<double>(i) * 0.013);
    const double noise = std::round(next() * 8.0) * 0.5;  // coarse: repeats values
    v[i] = static_cast<float>(i % 997 < 40 ? 25.0 : cycle + noise);
    if (i % 1499 < 20) v[i] = std::numeric_limits<float>::quiet_NaN();
  }
  for (const double h : {5.0, 20.0, 0.0}) {
    for (const LONG period : {0, 300}) {
      const auto reference = PeaksInBlocks(v, h, period, 1);
      EXPECT_GT(reference.size(), 10u);
      for (const LONG block : {7, 16, 100, 4096}) {
        const auto events = PeaksInBlocks(v, h, period, block);
        ASSERT_EQ(events.size(), reference.size()) << h << " " << period << " " << block;
        for (std::size_t k = 0; k < events.size(); ++k) {
          EXPECT_EQ(events[k].tick, reference[k].tick) << k;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(events[k].value),
                    std::bit_cast<std::uint64_t>(reference[k].value))
              << k;
        }
      }
    }
  }
  // Hand-known: a rise to a peak of -0 at tick 41 (+0 follows at 44), then a fall of 30: one
  // event at tick 41 with the first zero's sign.
  std::vector<float> peak(64, -30.0f);
  for (int t = 20; t < 48; ++t)
    peak[static_cast<std::size_t>(t)] = t < 32 ? -30.0f + 2.3f * (t - 19) : -0.5f;
  peak[41] = -0.0f;
  peak[44] = 0.0f;
  const auto events = PeaksInBlocks(peak, 10.0, 0, 64);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].tick, 41);
  EXPECT_TRUE(std::signbit(events[0].value));
}

TEST(FormulaDetectors, CMPeakDetKeepsTheMinimumPeriod) {
  // Two cycles 200 ticks apart, then one 600 later: a minimum period of 0.3 s drops the second.
  std::vector<float> v(1200, 0.0f);
  for (int peak : {100, 300, 900}) {
    for (int i = -50; i <= 50; ++i)
      v[static_cast<std::size_t>(peak + i)] = static_cast<float>(50 - std::abs(i));
  }
  Recording rec(v);
  CalcClassRegistry registry;
  struct Case {
    const char16_t* text;
    std::vector<LONG> ticks;
  };
  const Case cases[] = {
      {u"CMPeakDet(ch1, 10, 0.3)", {100, 900}},
      {u"CMPeakDet(ch1, 10, 0, 200)", {100, 900}},     // 200 per minute: 0.3 s
      {u"CMPeakDet(ch1, 10, 0, 0)", {100, 300, 900}},  // rate 0: no limit
      {u"CMPeakDet(ch1, 10, 0.1, 400)", {100, 300, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8());
    auto f = Formula::Parse(c.text, registry);
    IUnknown* u = Open(*f, rec.doc);
    const auto events = PullEvents(u);
    u->Release();
    std::vector<LONG> ticks;
    for (const auto& e : events) ticks.push_back(e.tick);
    EXPECT_EQ(ticks, c.ticks);
  }
}

// A minimum period is a count of ticks far beyond 32 bits at a high rate: 2148 s at 1 MHz is
// 2.148e9 ticks, past 2^31; 4294.9672996 s is 2^32 + 4 ticks. Each is longer than the record, so
// only the first peak passes, at 1 MHz and at 1 kHz alike (1e9 s at 1 kHz is 1e12 ticks); periods
// just under those ends and short ones keep their meaning.
TEST(FormulaDetectors, CMPeakDetTakesPeriodsOfAnyLengthInTicks) {
  std::vector<float> v(1200, 0.0f);
  for (int peak : {100, 300, 900}) {
    for (int i = -50; i <= 50; ++i)
      v[static_cast<std::size_t>(peak + i)] = static_cast<float>(50 - std::abs(i));
  }
  struct Case {
    double interval;
    const char16_t* text;
    std::vector<LONG> ticks;
  };
  const Case cases[] = {
      {1e-6, u"CMPeakDet(ch1, 10, 0.0003)", {100, 900}},
      {1e-6, u"CMPeakDet(ch1, 10, 2147.48)", {100}},      // 2^31 − 3648 ticks
      {1e-6, u"CMPeakDet(ch1, 10, 2148)", {100}},         // past 2^31
      {1e-6, u"CMPeakDet(ch1, 10, 4294.967)", {100}},     // just under 2^32
      {1e-6, u"CMPeakDet(ch1, 10, 4294.9673)", {100}},    // 2^32 + 4
      {1e-6, u"CMPeakDet(ch1, 10, 1e300)", {100}},
      {1e-3, u"CMPeakDet(ch1, 10, 0.3)", {100, 900}},
      {1e-3, u"CMPeakDet(ch1, 10, 2147483.6)", {100}},    // 2^31
      {1e-3, u"CMPeakDet(ch1, 10, 4294967.3)", {100}},    // 2^32 + 4
      {1e-3, u"CMPeakDet(ch1, 10, 1e9)", {100}},
      {1e-3, u"CMPeakDet(ch1, 10, 0, 1e-300)", {100}},    // a rate's period of 6e301 s
  };
  CalcClassRegistry registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8() + " at " + std::to_string(c.interval) + " s");
    DataDocument doc{c.interval};
    doc.AddChannel(u"Pressure", u"mmHg");
    doc.AddRecord();
    doc.SetSamples(0, 0, v);
    auto f = Formula::Parse(c.text, registry);
    IUnknown* u = Open(*f, doc);
    const auto events = PullEvents(u);
    u->Release();
    std::vector<LONG> ticks;
    for (const auto& e : events) ticks.push_back(e.tick);
    EXPECT_EQ(ticks, c.ticks);
  }
}

// A shift longer than the record either way reads nothing of it, also where its count of ticks
// passes 32 bits.
TEST(FormulaDetectors, ShiftsOfAnyLengthReadOutsideTheRecord) {
  Recording rec({1, 2, 3, 4});
  CalcClassRegistry registry;
  for (const char16_t* text : {u"shift(ch1, 2148000)", u"shift(ch1, -2148000)",
                               u"shift(ch1, 4294967.3)", u"shift(ch1, -1e300)",
                               u"shift(ch1, 1e300)"}) {
    SCOPED_TRACE(Qor::String(text).ToUtf8());
    auto f = Formula::Parse(text, registry);
    IUnknown* u = Open(*f, rec.doc);
    const std::vector<float> got = ReadAll(u, 10);
    u->Release();
    ASSERT_EQ(got.size(), 4u);
    for (const float x : got) EXPECT_TRUE(std::isnan(x)) << x;
  }
}

class FormulaWiring : public ::testing::Test {
 protected:
  CalcEnums::CalcEnumNumericParamsClass<IntervalEngine> cls_{kSpec};
  CalcClassRegistry registry_;
  void SetUp() override { ASSERT_TRUE(registry_.Register(&cls_)); }
};

TEST_F(FormulaWiring, NestedPeakDetectorFeedsAModuleCalculationReadLikeTheDocument) {
  Recording rec(Pressure(3000, 0.001, 2.0));
  // Matched by alias, ignoring case; the limits become its settings text.
  auto f = Formula::Parse(u"beatINTERVALS(CMPeakDet(ch1, 10, 0.05), 0, 0, -1, -1)", registry_);
  EXPECT_EQ(f->ResultKind(), Formula::Kind::kEvents);
  ASSERT_EQ(f->SettingsTexts().size(), 1u);
  EXPECT_EQ(f->SettingsTexts()[0], u"beatINTERVALS 0 0 0 -1 -1");
  IUnknown* u = Open(*f, rec.doc);
  const auto events = PullEvents(u);
  u->Release();
  // Six peaks, five intervals of one period (0.5 s) each.
  ASSERT_EQ(events.size(), 5u);
  for (const auto& e : events) EXPECT_NEAR(e.value, 0.5, 0.012);
  EXPECT_NEAR(events[0].tick, 625, 6);
}

TEST_F(FormulaWiring, OnlineDataIsAnalysedAsItArrives) {
  Recording rec(Pressure(3000, 0.001, 2.0));
  rec.doc.StartSampling(0, 1400);  // peaks near 125, 625, 1125 have arrived
  auto f = Formula::Parse(u"BeatInterval(CMPeakDet(ch1, 10, 0.05), 0, 0, -1, -1)", registry_);
  IUnknown* u = Open(*f, rec.doc, 0x80000000u);
  IEnumEventEx* e = nullptr;
  u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  u->Release();
  QorEventBase buf[8];
  LONG n = 0, next = 0;
  EXPECT_EQ(e->Next(sizeof buf, kRecordEndOffset, buf, &n, &next), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_LE(next, 1400);  // not beyond the data that exists
  EXPECT_GT(next, 1125);
  rec.doc.SetAvailable(0, 3000);
  rec.doc.EndSampling(0);
  EXPECT_EQ(e->Next(sizeof buf, kRecordEndOffset, buf, &n, &next), S_FALSE);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(next, kRecordEndOffset);
  e->Release();
}

TEST_F(FormulaWiring, SourcesOfTheWrongKindAreRejected) {
  EXPECT_THROW(Formula::Parse(u"BeatInterval(ch1, 0, 0, -1, -1)", registry_), FormulaError);
  EXPECT_THROW(Formula::Parse(u"BeatInterval(threshold(ch1, 1), ch1, 0, -1, -1)", registry_),
               FormulaError);
}

}  // namespace

namespace {

// The derivative filter is exact on a quadratic: y = 3 + 2 t - 5 t^2 (t in seconds).
TEST(DerivativeFilter, QuadraticFitIsExactForEveryOrderInsideTheRecord) {
  std::vector<float> v(200);
  const double dt = 0.001;
  auto y = [](double t) { return 3 + 2 * t - 5 * t * t; };
  for (int i = 0; i < 200; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(y(i * dt));
  Recording rec(v);
  CalcClassRegistry registry;
  struct Case {
    const char16_t* text;
    double (*expected)(double t);
    double tolerance;  // float samples: about 1e-7 relative, amplified by 1/dt per order
  };
  const Case cases[] = {
      {u"derivative(ch1, 7, 0)", [](double t) { return 3 + 2 * t - 5 * t * t; }, 1e-6},
      {u"derivative(ch1, 7, 1)", [](double t) { return 2 - 10 * t; }, 2e-3},
      {u"derivative(ch1, 9, 2)", [](double) { return -10.0; }, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8());
    auto f = Formula::Parse(c.text, registry);
    IUnknown* u = Open(*f, rec.doc);
    const auto got = ReadAll(u, 300);
    u->Release();
    ASSERT_EQ(got.size(), 200u);
    for (int i = 10; i < 190; ++i)
      EXPECT_NEAR(got[static_cast<std::size_t>(i)], c.expected(i * dt), c.tolerance) << i;
  }
}

TEST(DerivativeFilter, WeightsMatchTheClassicFiveAndSevenPointTables) {
  // Five-point quadratic smoothing: (-3, 12, 17, 12, -3) / 35; first derivative: (-2..2) / 10.
  const auto s = HostFormula::SavitzkyGolayWeights(2, 0);
  const double smooth[] = {-3, 12, 17, 12, -3};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(s[static_cast<std::size_t>(i)], smooth[i] / 35, 1e-15);
  const auto d = HostFormula::SavitzkyGolayWeights(2, 1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(d[static_cast<std::size_t>(i)], (i - 2) / 10.0, 1e-15);
  // Seven-point second derivative y'': (5, 0, -3, -4, -3, 0, 5) / 42.
  const auto d2 = HostFormula::SavitzkyGolayWeights(3, 2);
  const double second[] = {5, 0, -3, -4, -3, 0, 5};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(d2[static_cast<std::size_t>(i)], second[i] / 42, 1e-15);
}

// The derivative filter `calc` set to `settings` over the first channel of `rec` from its start,
// at `dt` seconds a tick: its values' enumerator (a reference of the caller's), or nullptr when
// the filter refuses the settings or the source.
IEnumFloatEx* FilterOver(ICalcEnum* calc, const Qor::String& settings, Recording& rec, double dt) {
  if (calc->SetSettingsText(&settings, nullptr) != S_OK) return nullptr;
  IEnumFloatEx* src = rec.doc.CreateReader(0, 0);
  IUnknown* sources[] = {src};
  const HRESULT hr = calc->SetSources(0, 1, sources, nullptr, dt, 0);
  src->Release();
  if (hr != S_OK) return nullptr;
  IEnumFloatEx* f = nullptr;
  calc->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&f));
  return f;
}

// One filter given new settings, then its first settings again, answers each time as set: a
// quadratic y = 1 + 3 k + 2 k^2 per tick at dt = 0.5 s, read inside the record.
TEST(DerivativeFilter, SettingsTextsTakeEffectEachTimeTheyChange) {
  std::vector<float> v(40);
  for (int k = 0; k < 40; ++k)
    v[static_cast<std::size_t>(k)] = static_cast<float>(1 + 3 * k + 2 * k * k);
  Recording rec(v);
  ICalcEnum* calc = nullptr;
  ASSERT_EQ(HostFormula::DerivativeFilterClass()->CreateEnum(nullptr, &calc), S_OK);
  struct Case {
    const char16_t* text;
    double (*expected)(int k);  // per second^order at tick k
  };
  const Case cases[] = {
      {u"5\t1\t2", [](int k) { return (3.0 + 4.0 * k) / 0.5; }},
      {u"7\t0\t2", [](int k) { return 1.0 + 3.0 * k + 2.0 * k * k; }},
      {u"9\t2\t2", [](int) { return 4.0 / 0.25; }},
      {u"5\t1\t2", [](int k) { return (3.0 + 4.0 * k) / 0.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Qor::String(c.text).ToUtf8());
    IEnumFloatEx* f = FilterOver(calc, Qor::String(c.text), rec, 0.5);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Skip(10, nullptr), S_OK);
    float out[20];
    LONG n = 0;
    EXPECT_EQ(f->Next(20, out, &n), S_OK);
    ASSERT_EQ(n, 20);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(out[i], c.expected(10 + i), 1e-3) << i;
    f->Release();
    calc->ReleaseSources();
  }
  calc->Release();
}

// Ticks beyond the data repeat its first or last value, also when the window is far longer than
// the data (up to the largest window, 200 001 ticks): each output is the weights applied to the
// data with its ends repeated, here summed directly in long double.
TEST(DerivativeFilter, AWindowLongerThanTheDataRepeatsItsEnds) {
  std::vector<float> v(50);
  for (int i = 0; i < 50; ++i)
    v[static_cast<std::size_t>(i)] = static_cast<float>(100 + 20 * std::sin(0.3 * i) + 0.5 * i);
  Recording rec(v);
  struct Case {
    int window, order;
  };
  const Case cases[] = {{41, 0}, {41, 1}, {41, 2}, {101, 1}, {200001, 0}, {200001, 1}, {200001, 2}};
  constexpr double kDt = 0.001;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window) + " " + std::to_string(c.order));
    ICalcEnum* calc = nullptr;
    ASSERT_EQ(HostFormula::DerivativeFilterClass()->CreateEnum(nullptr, &calc), S_OK);
    const std::string settings = std::to_string(c.window) + "\t" + std::to_string(c.order) + "\t2";
    IEnumFloatEx* f =
        FilterOver(calc, Qor::String(std::u16string(settings.begin(), settings.end())), rec, kDt);
    ASSERT_NE(f, nullptr);
    float out[60];
    LONG n = 0;
    EXPECT_EQ(f->Next(60, out, &n), S_FALSE);
    ASSERT_EQ(n, 50);
    const int h = c.window / 2;
    const std::vector<double> w = HostFormula::SavitzkyGolayWeights(h, c.order);
    const long double scale = std::pow(static_cast<long double>(kDt), -c.order);
    for (int q = 0; q < 50; ++q) {
      long double sum = 0, magnitude = 0;
      for (int k = -h; k <= h; ++k) {
        const long double x = v[static_cast<std::size_t>(std::clamp(q + k, 0, 49))];
        sum += w[static_cast<std::size_t>(k + h)] * x;
        magnitude += std::fabs(w[static_cast<std::size_t>(k + h)] * x);
      }
      const double expected = static_cast<double>(sum * scale);
      const double tolerance =
          static_cast<double>(1e-9L * magnitude * scale) + 1e-6 * std::fabs(expected);
      EXPECT_NEAR(out[q], expected, tolerance) << q;
    }
    f->Release();
    calc->Release();
  }
}

TEST(DerivativeFilter, ClassObjectCreatesFiltersThatReadAPaddedSource) {
  ICalcEnumClass2* cls = HostFormula::DerivativeFilterClass();
  ICalcEnum* calc = nullptr;
  ASSERT_EQ(cls->CreateEnum(nullptr, &calc), S_OK);
  const Qor::String text(u"5\t1\t2");
  calc->SetSettingsText(&text, nullptr);
  // A ramp of slope 4 per tick at dt = 0.5 s, padded with 2 copies of its ends and positioned
  // after the leading pad, as the module feeds its arrays: slope 8 per second.
  Recording rec({0, 0, 0, 4, 8, 12, 16, 16, 16});
  IEnumFloatEx* src = rec.doc.CreateReader(0, 0);
  LONG skipped = 0;
  src->Skip(2, &skipped);
  IUnknown* sources[] = {src};
  ASSERT_EQ(calc->SetSources(0, 1, sources, nullptr, 0.5, 0), S_OK);
  src->Release();
  IEnumFloatEx* f = nullptr;
  calc->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&f));
  float out[5];
  LONG n = 0;
  EXPECT_EQ(f->Next(5, out, &n), S_OK);
  ASSERT_EQ(n, 5);
  EXPECT_NEAR(out[2], 8.0, 1e-6);  // the middle sample has a full ramp window
  f->Release();
  calc->Release();
}

}  // namespace

namespace {

TEST_F(FormulaWiring, InternalChannelsComeFromTheCallerAndBadReferencesFailToOpen) {
  Recording rec({0, 9, 0, 0, 9, 0, 0, 0, 9, 0});
  auto f = Formula::Parse(u"BeatInterval(VCH2, 0, 0, -1, -1)", registry_);
  EvalContext ctx;
  ctx.document = &rec.doc;
  int askedChannel = 0;
  ctx.virtualChannel = [&](int channel, int record) -> IUnknown* {
    askedChannel = channel;
    return static_cast<IEnumEventEx*>(new HostFormula::DetectorEvents(
        rec.doc.CreateReader(record, 0), std::make_unique<HostFormula::ThresholdDetector>(5)));
  };
  IUnknown* u = nullptr;
  ASSERT_EQ(f->Open(ctx, &u), S_OK);
  EXPECT_EQ(askedChannel, 2);
  const auto events = PullEvents(u);
  u->Release();
  ASSERT_EQ(events.size(), 2u);  // rises at 1, 4 and 8: two intervals
  EXPECT_EQ(events[0].tick, 4);
  EXPECT_DOUBLE_EQ(events[0].value, 0.003);
  EXPECT_EQ(events[1].tick, 8);

  ctx.virtualChannel = nullptr;
  EXPECT_EQ(f->Open(ctx, &u), E_INVALIDARG);
  EXPECT_EQ(u, nullptr);
  auto g = Formula::Parse(u"ch9 + 1", registry_);
  ctx.record = 0;
  EXPECT_EQ(g->Open(ctx, &u), E_INVALIDARG);
  ctx.record = 5;
  EXPECT_EQ(g->Open(ctx, &u), E_INVALIDARG);
}

}  // namespace
