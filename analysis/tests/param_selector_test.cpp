// Tests of the parameter selectors: their events over hand-built loop and PVA events, their
// control face, and the channels they produce through the host's formula engine.
#include "analysis/param_selector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/formula_texts.h"
#include "analysis/loop_analyzer.h"
#include "analysis/pva_calc.h"
#include "analysis/tests/loop_test_support.h"
#include "analysis/tests/pva_rectangle.h"
#include "foundation/qor_string.h"
#include "platform/base/utf.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"
#include "testsuite/module_calculations.h"

namespace {

using Cardyx::CardyxEvent;
using Cardyx::PVAEvent;

// A NaN compares unequal even to itself, so the invalid number is recognised by its exact bits.
// std::isnan would be too weak here, because it also accepts a NaN with any other payload.
constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;
bool IsInvalid(double d) { return std::bit_cast<std::uint64_t>(d) == kInvalidBits; }

// A selector of `classObject` with settings `text` over `source` (the selector adds its own
// reference; the caller keeps its own).
ICalcEnum* MakeSelector(ICalcEnumClass2* classObject, const char16_t* text, IUnknown* source) {
  // The settings go in before the source, and SetSettingsText must report an event output. A null
  // source skips SetSources, so a test can try sources itself. The caller owns the returned
  // reference and must release it.
  ICalcEnum* calc = nullptr;
  EXPECT_EQ(classObject->CreateEnum(nullptr, &calc), S_OK);
  const Qor::String settings(text);
  DWORD flags = 0;
  EXPECT_EQ(calc->SetSettingsText(&settings, &flags), S_OK);
  EXPECT_EQ(flags, kCalcKindEvents);
  if (source) {
    IUnknown* sources[] = {source};
    EXPECT_EQ(calc->SetSources(0, 1, sources, nullptr, 0.001, 0), S_OK);
  }
  return calc;
}

// Reads with the end fixed at the record's end, so unlike Pull it never has to advance the end
// tick. Each call's events are appended before the result is checked, which keeps a last partial
// batch delivered together with S_FALSE. The guard ends the loop after 1000 calls if S_OK never
// stops coming.
std::vector<QorEventBase> PullAll(ICalcEnum* calc, LONG perCall = 3) {
  IEnumEventEx* e = nullptr;
  calc->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  std::vector<QorEventBase> all;
  for (int guard = 0; guard < 1000; ++guard) {
    std::vector<QorEventBase> buf(static_cast<std::size_t>(perCall));
    LONG n = 0, next = 0;
    // The size is passed in bytes: 16 per output event, so the default of 3 events gives 48. The
    // four-event rounding test therefore needs at least two calls and also covers resuming between
    // them.
    const HRESULT hr = e->Next(perCall * 16, kRecordEndOffset, buf.data(), &n, &next);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK) break;
  }
  e->Release();
  return all;
}

// The rectangle spans volumes 20 to 30 and pressures 5 to 105, which gives the SV of 10 and the
// Pes of 105 that the value test expects. Only the time differs between calls.
CardyxEvent LoopAt(std::int32_t tick, float fraction) {
  CardyxEvent e = pva_test::RectangleEvent(tick, 20, 30, 5, 105, 1000);
  e.base.fraction = fraction;
  return e;
}

TEST(ParamSelector, EventTimeIsRoundedToTheNearestTick) {
  struct Case {
    std::int32_t tick;
    float fraction;
    std::int32_t outTick;
    float outFraction;
  };
  // Tick plus fraction must stay the same time while the fraction moves towards zero: 3000 + 0.75
  // becomes 3001 - 0.25. The tie goes up, so 1000 + 0.5 becomes 1001 - 0.5. These fractions are
  // exact in float, so they can be compared with EXPECT_EQ.
  const Case cases[] = {
      {1000, -0.25f, 1000, -0.25f},
      {1000, 0.5f, 1001, -0.5f},
      {2000, 0.25f, 2000, 0.25f},
      {3000, 0.75f, 3001, -0.25f},
  };
  std::vector<CardyxEvent> loops;
  for (const Case& c : cases) loops.push_back(LoopAt(c.tick, c.fraction));
  auto* source = new TestSuite::TypedRecordSource<CardyxEvent>(loops);
  ICalcEnum* sel = MakeSelector(Cardyx::ParamSelectorClassObject(), u"3 1 1", source);
  // Dropping the test's reference here leaves the selector's own reference to keep the source
  // alive while PullAll reads. The source must not be used through this pointer afterwards.
  source->Release();
  const auto out = PullAll(sel);
  sel->Release();
  // A fatal check, because the loop below indexes cases by the output position.
  ASSERT_EQ(out.size(), std::size(cases));
  for (std::size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].tick, cases[k].outTick) << k;
    EXPECT_EQ(out[k].fraction, cases[k].outFraction) << k;
  }
}

TEST(ParamSelector, ValueIsTheChosenLoopParameterInDisplayUnits) {
  // SV 10 uL, Pes 105 mmHg; pressure factor 2, volume factor 1000.
  CardyxEvent closing = Cardyx::FreshLoopEvent();
  // Status 2 marks the closing event. It is appended in every case and must give the invalid
  // number whatever parameter is chosen, even for 0 and 26, where an ordinary loop gives 0.
  closing.base.tick = 50;
  closing.status = 2;
  struct Case {
    const char16_t* text;
    double expected;  // NaN: the invalid number
  };
  // The factors follow the unit of the parameter: a volume is multiplied by the volume factor
  // alone, while Ea is multiplied by the pressure factor and divided by the volume factor, 10.5 x
  // 2 / 1000 = 0.021.
  const Case cases[] = {
      {u"3 2 1000", 10 * 1000.0},                          // SV: volume
      {u"16 2 1000", 105.0 / 10.0 * 2 / 1000},             // Ea = Pes / SV: pressure per volume
      {u"0 2 1000", 0.0},                                  // no parameter
      {u"26 2 1000", 0.0},                                 // PVA belongs to the PVA selector
      {u"CardyxParamSelector 0 2.6 2 1000", 10 * 1000.0},  // host framing; 2.6 rounds to 3
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    auto* source = new TestSuite::TypedRecordSource<CardyxEvent>({LoopAt(10, 0), closing});
    ICalcEnum* sel = MakeSelector(Cardyx::ParamSelectorClassObject(), c.text, source);
    source->Release();
    const auto out = PullAll(sel);
    sel->Release();
    ASSERT_EQ(out.size(), 2u);
    // The tolerance is relative, so for an expected 0 it is 0 too and the value must be exactly
    // zero.
    EXPECT_NEAR(out[0].value, c.expected, 1e-12 * std::abs(c.expected));
    EXPECT_TRUE(IsInvalid(out[1].value));  // the closing event
  }
}

TEST(PVAParamSelector, PvaPeAndCeFromThePvaEvent) {
  // The three quantities are set independently and need not satisfy PE = PVA - SW, so a selector
  // that derived one from the others would show up. The odd reserved value would likewise surface
  // if it leaked into a result.
  auto pva = [](double pvaValue, double pe, double sw) {
    PVAEvent e{};
    e.base.tick = 5;
    e.pva = pvaValue;
    e.pe = pe;
    e.sw = sw;
    e.reserved = 12345;  // read by nobody
    return e;
  };
  struct Case {
    const char* name;
    PVAEvent event;
    const char16_t* text;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // PVA and PE are pressure times volume, so both factors multiply: 500 x 2 x 3 = 3000 and 100 x 2
  // x 3 = 600. In CE = 400 / 500 = 0.8 the factors cancel. A zero PVA is divided by as it stands,
  // and only an invalid PVA gives the invalid number.
  const Case cases[] = {
      {"PVA scaled by both factors", pva(500, 100, 400), u"26 2 3", 3000},
      {"PE scaled by both factors", pva(500, 100, 400), u"27 2 3", 600},
      {"CE is SW over PVA, unscaled", pva(500, 100, 400), u"28 2 3", 0.8},
      {"other numbers give 0", pva(500, 100, 400), u"5 2 3", 0},
      {"zero PVA gives an infinite CE", pva(0, -400, 400), u"28 2 3", inf},
      {"invalid PVA stays invalid", pva(Cardyx::InvalidNumber(), 1, 400), u"26 2 3", NAN},
      {"invalid PVA makes CE invalid", pva(Cardyx::InvalidNumber(), 1, 400), u"28 2 3", NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* source = new TestSuite::TypedRecordSource<PVAEvent>({c.event});
    ICalcEnum* sel = MakeSelector(Cardyx::PVAParamSelectorClassObject(), c.text, source);
    source->Release();
    const auto out = PullAll(sel);
    sel->Release();
    ASSERT_EQ(out.size(), 1u);
    // NAN in the table is just a marker for the invalid number. It needs its own branch because
    // EXPECT_DOUBLE_EQ fails on every NaN, whereas two equal infinities pass it.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(IsInvalid(out[0].value));
    } else {
      EXPECT_DOUBLE_EQ(out[0].value, c.expected);
    }
  }
}

TEST(ParamSelector, SmallBufferAsksTheSourceForNothing) {
  // The test keeps its reference to the end, since it reads the source's askedBytes log directly.
  auto* source = new TestSuite::TypedRecordSource<CardyxEvent>({LoopAt(10, 0)});
  ICalcEnum* sel = MakeSelector(Cardyx::ParamSelectorClassObject(), u"3 1 1", source);
  IEnumEventEx* e = nullptr;
  sel->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  QorEventBase buf{};
  LONG n = -1, next = 0;
  // 15 bytes is one short of an output event, so there is room for none. The source is still
  // called once, with 0 bytes, and its result is passed on. Starting n at -1 shows that the count
  // is really written.
  EXPECT_EQ(e->Next(15, kRecordEndOffset, &buf, &n, &next), S_OK);  // the source's answer
  EXPECT_EQ(n, 0);
  ASSERT_EQ(source->askedBytes.size(), 1u);
  EXPECT_EQ(source->askedBytes[0], 0);
  // A buffer for two events asks for two 280-byte loop events.
  QorEventBase two[2];
  // The earlier empty read consumed nothing, so the single loop event is still delivered here. 32
  // / 16 = 2 events are asked for and one exists, hence S_FALSE together with a count of 1.
  EXPECT_EQ(e->Next(32, kRecordEndOffset, two, &n, &next), S_FALSE);
  EXPECT_EQ(source->askedBytes.back(), 2 * 280);
  EXPECT_EQ(n, 1);
  e->Release();
  sel->Release();
  source->Release();
}

TEST(ParamSelector, CloneKeepsSettingsButNotTheSource) {
  auto* source = new TestSuite::TypedRecordSource<CardyxEvent>({LoopAt(10, 0)});
  ICalcEnum* sel = MakeSelector(Cardyx::ParamSelectorClassObject(), u"16 2 1000", source);
  IUnknown* copyUnknown = nullptr;
  ASSERT_EQ(sel->Clone(nullptr, &copyUnknown), S_OK);
  // The cast reaches the concrete class for its getters and takes no reference. The clone is
  // therefore released once, through copyUnknown, and copy must not be used after that.
  auto* copy = dynamic_cast<Cardyx::Enum::Selector*>(static_cast<ICalcEnum*>(copyUnknown));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->CalcIndex(), 16);
  EXPECT_EQ(copy->PressureFactor(), 2.0);
  EXPECT_EQ(copy->VolumeFactor(), 1000.0);
  EXPECT_FALSE(copy->HasSource());
  QorEventBase buf{};
  LONG n = 0, next = 0;
  EXPECT_EQ(copy->Next(16, kRecordEndOffset, &buf, &n, &next), E_FAIL);  // reads nothing
  EXPECT_EQ(copy->SetPosition(0), S_FALSE);
  Qor::String text;
  EXPECT_EQ(copy->GetSettingsText(&text), S_OK);
  // The text holds only the parameter number. The factors 2 and 1000 are kept in the clone, as the
  // getters show, but are not written out.
  EXPECT_EQ(text.ToStdString(), u"16");
  // Sources set on the clone make it read.
  IUnknown* sources[] = {static_cast<IEnumEventEx*>(source)};
  EXPECT_EQ(copy->SetSources(0, 1, sources, nullptr, 0.001, 0), S_OK);
  // No settings text is set again: the copied settings are enough once a source is present. The
  // original selector has not read from the shared source, so its one event is still there, and it
  // arrives together with S_FALSE.
  EXPECT_EQ(copy->Next(16, kRecordEndOffset, &buf, &n, &next), S_FALSE);
  EXPECT_EQ(n, 1);
  copyUnknown->Release();
  sel->Release();
  source->Release();
}

TEST(ParamSelector, ControlFaceForwardsToTheSource) {
  ICalcEnum* sel = MakeSelector(Cardyx::ParamSelectorClassObject(), u"1 1 1", nullptr);
  // A sampled source is refused.
  auto* samples = new TestSuite::VectorFloatSource({1, 2, 3});
  IUnknown* floatSources[] = {static_cast<IEnumFloatEx*>(samples)};
  // The refused source leaves the selector without one, so GetTiming answers S_FALSE below. The
  // same selector then accepts an event source, so a refusal does not spoil it.
  EXPECT_EQ(sel->SetSources(0, 1, floatSources, nullptr, 0.001, 0), E_FAIL);
  samples->Release();
  double interval = 0;
  EXPECT_EQ(sel->GetTiming(&interval, nullptr), S_FALSE);

  auto* source = new TestSuite::TypedRecordSource<CardyxEvent>({LoopAt(10, 0)});
  IUnknown* sources[] = {static_cast<IEnumEventEx*>(source)};
  EXPECT_EQ(sel->SetSources(0, 1, sources, nullptr, 0.001, 0), S_OK);
  CalcTimeBase tb{};
  EXPECT_EQ(sel->GetTimeBase(&tb), S_OK);
  EXPECT_EQ(tb.numerator, 7);
  EXPECT_EQ(tb.denominator, 3);
  LONG hint = 0;
  sel->GetBlockHint(&hint);
  EXPECT_EQ(hint, 0x10000000);
  // The out values start away from the expected ones, flags at 1 and type at -1 further down, so a
  // call that wrote nothing would fail the check.
  DWORD kind = 0, flags = 1;
  sel->GetKind(&kind);
  EXPECT_EQ(kind, 0x801B0002u);
  sel->GetOutputFlags(0, &flags);
  EXPECT_EQ(flags, 0u);
  sel->GetOutputFlags(1, &flags);
  EXPECT_EQ(flags, kCalcKindEvents);
  EXPECT_EQ(sel->Reserved1(), E_NOTIMPL);
  EXPECT_EQ(sel->Reserved2(), E_NOTIMPL);
  IEnumEventEx* e = nullptr;
  sel->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  EXPECT_EQ(e->Find(0, 42, 0, 100), S_FALSE);
  // The source records the position it was asked to search from, which shows that Find passes it
  // on unchanged.
  EXPECT_EQ(source->findFrom, 42);
  LONG size = 0, type = -1;
  e->GetEventSize(&size);
  e->GetEventTypeId(&type);
  // The size is that of the selector's own output event, not of the 280-byte loop events it reads.
  EXPECT_EQ(size, 16);
  EXPECT_EQ(type, 0);
  e->Release();
  sel->Release();
  source->Release();
}

// ---- through the host's formula engine ---------------------------------------------------------

HostFormula::CalcClassRegistry& Registry() { return TestSuite::ModuleCalculations(); }

// Opens the formula and reads it 5 events at a time with the end tick moving on by 1000, so that
// reading also stops and resumes at block borders. The enumerator holds its own reference, so u
// can be released before the reading starts.
std::vector<QorEventBase> Events16(const std::u16string& text, const HostDoc::DataDocument& doc) {
  auto f = HostFormula::Formula::Parse(text, Registry());
  HostFormula::EvalContext ctx;
  ctx.document = &doc;
  IUnknown* u = nullptr;
  EXPECT_EQ(f->Open(ctx, &u), S_OK);
  IEnumEventEx* e = nullptr;
  u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  u->Release();
  auto all = loops_test::Pull<QorEventBase>(e, 5, 1000);
  e->Release();
  return all;
}

// Does the same for a calculation whose events are larger than the 16-byte base. T must be the
// event type that the outermost calculation writes: Pull sizes its buffer by sizeof(T), and
// nothing here checks the match.
template <class T>
std::vector<T> EventsOf(const std::u16string& text, const HostDoc::DataDocument& doc) {
  auto f = HostFormula::Formula::Parse(text, Registry());
  HostFormula::EvalContext ctx;
  ctx.document = &doc;
  IUnknown* u = nullptr;
  EXPECT_EQ(f->Open(ctx, &u), S_OK);
  IEnumEventEx* e = nullptr;
  u->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&e));
  u->Release();
  auto all = loops_test::Pull<T>(e, 4, 1000);
  e->Release();
  return all;
}

// The event channel as the host shows it: each event's value holds from its tick to the next
// event; NaN before the first.
std::vector<double> HeldChannel(const std::vector<QorEventBase>& events, std::size_t length) {
  std::vector<double> channel(length, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t k = 0; k < events.size(); ++k) {
    // Negative ticks are clamped to the start, and the loop below stops at the channel's length.
    // Events at 2 and 5 in a channel of 8 give NaN in 0-1, the first value in 2-4 and the second
    // in 5-7. Of two events on one tick the later wins, as the earlier one's span is empty.
    const std::size_t from = static_cast<std::size_t>(std::max(0, events[k].tick));
    const std::size_t to =
        k + 1 < events.size() ? static_cast<std::size_t>(events[k + 1].tick) : length;
    for (std::size_t t = from; t < std::min(to, length); ++t) channel[t] = events[k].value;
  }
  return channel;
}

// Runs the analyzer over a generated noise-free recording and keeps its loop events as the
// reference. The tests wrap the same analyzer text in a selector formula and compare the resulting
// channel with these loops, sample by sample.
class SelectorChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    Cardyx::PvGen::Parameters params;
    params.durationS = 3.0;
    params.occlusionStartS = 1.0;
    params.occlusionEndS = 2.5;
    params.pressureNoise = 0;
    params.volumeNoise = 0;
    rec_ = Cardyx::PvGen::Generate(params);
    doc_ = loops_test::MakeDocument(rec_);
    Cardyx::SetupSettings setup;
    setup.minimumPeakHeight = 10;
    setup.minimumPeriod = 0.05;
    analyzer_ = Cardyx::BuildAnalyzerFormulaWithVolume(setup, Cardyx::TauSettings{0},
                                                       Cardyx::kNoPosition, Cardyx::kNoPosition)
                    .ToStdString();
    loops_ = EventsOf<CardyxEvent>(analyzer_, *doc_);
    // Both checks protect the tests below: too few loops would make their per-loop checks almost
    // empty, and those checks treat the last event as the closing one and leave it out.
    ASSERT_GE(loops_.size(), 20u);
    ASSERT_EQ(loops_.back().status, 2);
  }

  // Checks that in every valid loop's span (after its event's tick) the channel holds
  // expected(k), and that it is NaN before the first loop and from the closing event on.
  template <class F>
  void ExpectHeldPerLoop(const std::vector<double>& channel, F expected) {
    ASSERT_TRUE(std::isnan(channel[static_cast<std::size_t>(loops_[0].firstSample) - 1]));
    for (std::size_t k = 0; k + 1 < loops_.size(); ++k) {
      const CardyxEvent& loop = loops_[k];
      const double want = expected(k);
      // The first sample is skipped because rounding to the nearest tick can start a value one
      // sample later. endSample is exclusive. A NaN fails ASSERT_NEAR, so a gap inside a loop is
      // caught as well.
      for (std::int32_t t = loop.firstSample + 1; t < loop.endSample; ++t) {
        ASSERT_NEAR(channel[static_cast<std::size_t>(t)], want, 1e-9 * std::abs(want))
            << "loop " << k << " tick " << t;
      }
    }
    const std::size_t closing = static_cast<std::size_t>(loops_.back().base.tick);
    for (std::size_t t = closing; t < channel.size(); ++t) ASSERT_TRUE(std::isnan(channel[t]));
  }

  Cardyx::PvGen::Recording rec_;
  std::unique_ptr<HostDoc::DataDocument> doc_;
  std::u16string analyzer_;
  // The last element is the closing event, so the valid loops are the first size() - 1.
  std::vector<CardyxEvent> loops_;
};

TEST_F(SelectorChannels, LoopSelectorHoldsEachLoopsParameter) {
  // Vmax (4) in nanolitres: volume factor 1000; Pmax (8) with pressure factor 0.5.
  const auto vmax = Events16(u"CardyxParamSelector(" + analyzer_ + u", 4, 0.5, 1000)", *doc_);
  // The closing event also produces an output event. Its invalid value is what ends the last
  // loop's held value.
  ASSERT_EQ(vmax.size(), loops_.size());
  ExpectHeldPerLoop(HeldChannel(vmax, rec_.pressure.size()),
                    [&](std::size_t k) { return loops_[k].vmax * 1000.0; });
  const auto pmax = Events16(u"CardyxParamSelector(" + analyzer_ + u", 8, 0.5, 1000)", *doc_);
  ExpectHeldPerLoop(HeldChannel(pmax, rec_.pressure.size()),
                    [&](std::size_t k) { return loops_[k].pmax * 0.5; });
  // The loops' volumes are the model's: every loop's Vmax is its samples' largest volume.
  for (std::size_t k = 0; k + 1 < loops_.size(); ++k) {
    float largest = -1e30f;
    for (std::int32_t t = loops_[k].firstSample; t < loops_[k].endSample; ++t)
      largest = std::max(largest, rec_.volume[static_cast<std::size_t>(t)]);
    EXPECT_NEAR(loops_[k].vmax, largest, 1e-6 * largest);
  }
}

TEST_F(SelectorChannels, PvaSelectorHoldsEachLoopsPvaPeAndCe) {
  // The model's ESPVR P = 6 (V - 2) meets a flat EDPVR at (V 2, P 0).
  const std::u16string pvaCalc =
      u"PvaCalc(" + analyzer_ + u", ch1, ch2, 0, 0, 0, 2, -12, 6, 0, 0, 0)";
  // The -12 and 6 are the line's intercept and slope: 6 (V - 2) = 6 V - 12.
  const auto pva = EventsOf<PVAEvent>(pvaCalc, *doc_);
  // With no event for the closing one, pva[k] still belongs to loops_[k], which the comparisons
  // below rely on.
  ASSERT_EQ(pva.size(), loops_.size() - 1);  // one per loop, none for the closing event
  for (std::size_t k = 0; k < pva.size(); ++k) {
    EXPECT_EQ(pva[k].base.tick, loops_[k].base.tick);
    EXPECT_EQ(pva[k].sw, loops_[k].sw);
    // The ESPVR lies left of the loop: the area exceeds the stroke work.
    EXPECT_GT(pva[k].pva, pva[k].sw);
    EXPECT_NEAR(pva[k].pe, pva[k].pva - pva[k].sw, 1e-9 * pva[k].pva);
  }
  struct Case {
    int number;
    std::function<double(const PVAEvent&)> value;
  };
  // The expected values come from the PVA events read directly, with both factors applied to the
  // two areas and neither to the ratio.
  const Case cases[] = {{26, [](const PVAEvent& e) { return e.pva * 0.5 * 1000; }},
                        {27, [](const PVAEvent& e) { return e.pe * 0.5 * 1000; }},
                        {28, [](const PVAEvent& e) { return e.sw / e.pva; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const auto events = Events16(u"CardyxPVAParamSelector(" + pvaCalc + u", " +
                                     Utf8ToUtf16(std::to_string(c.number)) + u", 0.5, 1000)",
                                 *doc_);
    ASSERT_EQ(events.size(), pva.size());
    // The PVA channel has no closing event: after the last loop it holds that loop's value, so
    // the check covers the valid loops' spans.
    const auto channel = HeldChannel(events, rec_.pressure.size());
    // ExpectHeldPerLoop cannot be used here, because it requires NaN from the closing event on.
    for (std::size_t k = 0; k < pva.size(); ++k) {
      const double want = c.value(pva[k]);
      for (std::int32_t t = loops_[k].firstSample + 1; t < loops_[k].endSample; ++t) {
        ASSERT_NEAR(channel[static_cast<std::size_t>(t)], want, 1e-9 * std::abs(want));
      }
    }
    EXPECT_TRUE(std::isnan(channel[static_cast<std::size_t>(loops_[0].firstSample) - 1]));
  }
}

}  // namespace
