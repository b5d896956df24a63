// Tests of the loop parameter numbering: values, scaling and names.
#include "analysis/loop_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/pva_event.h"

namespace {

using Cardyx::CardyxEvent;

// Builds the one hand-filled loop that the value, factor and record tests start from, so their
// expected numbers can be worked out on paper. The tests pass it, sometimes with its status
// changed, to the numbered lookups together with a pressure and a volume factor. The factor test
// and the record test also derive a PVA event from it, since some numbers are answered from that
// event and not from the loop. Each call returns a fresh copy, so a status or base set in one test
// does not reach another.
CardyxEvent Loop() {
  CardyxEvent e = Cardyx::FreshLoopEvent();
  e.hr = 120;
  e.sv = 0.02;
  e.pes = 100;
  e.pmax = 110;
  e.pmin = 4;
  e.sw = 1.5;
  e.tau = 12;
  return e;
}

// The tolerance is relative, so the two cases that expect 0 must match exactly.
TEST(LoopParameters, ValuesAndScalingFromHandComputedCases) {
  struct Case {
    const char* name;
    int number;
    double pf, vf, expected;
  };
  const Case cases[] = {
      {"CardiacOutputIsHrTimesSvVolumeScaled", 2, 1, 1000, 120 * 0.02 * 1000},
      {"ArterialElastanceIsPesOverSvPerVolume", 16, 1, 1000, 100 / 0.02 / 1000},
      {"DevelopedPressureIsPmaxMinusPmin", 11, 2, 1, (110 - 4) * 2.0},
      {"StrokeWorkScalesWithBoth", 1, 2, 1000, 1.5 * 2 * 1000},
      {"TauIsNotScaled", 29, 2, 1000, 12},
      {"PvaNumbersGiveZero", 26, 2, 1000, 0},
      {"NumbersOutsideGiveZero", 32, 2, 1000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Cardyx::LoopParameterValue(Loop(), c.number, c.pf, c.vf), c.expected,
                1e-12 * std::abs(c.expected))
        << c.name;
  }
  // Literals repeat two of the cases, so a slip in the table's own arithmetic would show: 120 ·
  // 0.02 · 1000 = 2400 and 100 / 0.02 / 1000 = 5.
  EXPECT_DOUBLE_EQ(Cardyx::LoopParameterValue(Loop(), 2, 1, 1000), 2400.0);
  EXPECT_DOUBLE_EQ(Cardyx::LoopParameterValue(Loop(), 16, 1, 1000), 5.0);
}

TEST(LoopParameters, StatusTwoIsInvalidButAnExcludedLoopKeepsItsValues) {
  CardyxEvent closing = Loop();
  closing.status = 2;
  EXPECT_TRUE(Cardyx::IsInvalidNumberBits(Cardyx::LoopParameterValue(closing, 3, 1, 1)));
  // With status 2 the given value comes back unscaled, while the lookup above gives the invalid
  // number.
  EXPECT_EQ(Cardyx::ScaleParameterValue(closing, 7.0, 3, 2, 2), 7.0);
  CardyxEvent excluded = Loop();
  excluded.status = 1;
  EXPECT_EQ(Cardyx::LoopParameterValue(excluded, 14, 1, 1), 120.0);
  EXPECT_EQ(Cardyx::ScaleParameterValue(excluded, 7.0, 8, 3, 5), 21.0);
  // Number 27 belongs to the PVA event, so the loop's scaling leaves 7 as it is; number 30 below
  // is pressure per volume, 7 · 3 / 5 = 4.2.
  EXPECT_EQ(Cardyx::ScaleParameterValue(excluded, 7.0, 27, 3, 5), 7.0);
  EXPECT_EQ(Cardyx::ScaleParameterValue(excluded, 7.0, 30, 3, 5), 7.0 * 3 / 5);
}

// The factors a number is said to use are exactly those its value changes with: a factor said
// unused may be anything (a table asks the host only for the others), a factor said used moves
// the value. Over every number, the PVA event's included.
TEST(LoopParameters, TheFactorsANumberUsesAreThoseItsValueChangesWith) {
  CardyxEvent loop = Loop();
  // Status 2 would switch scaling off and make the loop's factors look unused; status 1 keeps it
  // on.
  loop.status = 1;
  Cardyx::PVAEvent pva = Cardyx::FreshPvaEvent(loop);
  pva.pva = 3.0;
  pva.pe = 1.5;
  // Sends each number to the event that scales it, because the loop's scaling passes PVA numbers
  // through unchanged.
  const auto value = [&](int number, double pf, double vf) {
    return Cardyx::IsPvaParameter(number) ? Cardyx::PvaParameterValue(pva, number, pf, vf)
                                          : Cardyx::ScaleParameterValue(loop, 7.0, number, pf, vf);
  };
  // Runs from 0 to 32 so that numbers without a parameter must report their factors consistently
  // too.
  for (int number = 0; number <= 32; ++number) {
    SCOPED_TRACE(number);
    const Cardyx::ParameterFactors used = Cardyx::GetParameterFactors(number);
    const double both = value(number, 2, 5);
    // A factor reported as unused is replaced by 1, and the result must still equal the baseline
    // exactly.
    EXPECT_EQ(value(number, used.pressure ? 2 : 1, used.volume ? 5 : 1), both);
    // One factor moves at a time. For number 30 the baseline is 7 · 2 / 5 = 2.8, pressure 3 gives
    // 4.2 and volume 7 gives 2, so both count as used.
    EXPECT_EQ(value(number, 3, 5) != both, used.pressure);
    EXPECT_EQ(value(number, 2, 7) != both, used.volume);
  }
  // By hand: SW both, CO volume, dP/dt max pressure, Ea pressure per volume, PE both, CE and Tau
  // neither.
  const auto is = [](int number, bool pressure, bool volume) {
    const Cardyx::ParameterFactors f = Cardyx::GetParameterFactors(number);
    return f.pressure == pressure && f.volume == volume;
  };
  EXPECT_TRUE(is(1, true, true));
  EXPECT_TRUE(is(2, false, true));
  EXPECT_TRUE(is(18, true, false));
  EXPECT_TRUE(is(16, true, true));
  EXPECT_TRUE(is(Cardyx::kParamPE, true, true));
  EXPECT_TRUE(is(Cardyx::kParamCE, false, false));
  EXPECT_TRUE(is(29, false, false));
}

TEST(LoopParameters, NamesOutsideTheTableAndStringIds) {
  // Number 0 has an empty name, whereas numbers beyond either end of the table give "Bogus".
  EXPECT_TRUE(Cardyx::GetParameterName(0, true).ToStdString().empty());
  EXPECT_EQ(Cardyx::GetParameterName(32, false).ToStdString(), u"Bogus");
  EXPECT_EQ(Cardyx::GetParameterName(-1, true).ToStdString(), u"Bogus");
  EXPECT_EQ(Cardyx::GetParameterNameId(27, false), 245u);  // "PE" for both forms
  EXPECT_EQ(Cardyx::GetParameterNameId(26, false), 153u);
  EXPECT_EQ(Cardyx::GetParameterNameId(28, false), 150u);
  EXPECT_EQ(Cardyx::GetParameterNameId(1, true), 242u);
}

TEST(LoopParameters, NamesFromTheStringTable) {
  struct Case {
    int number;
    bool abbreviated;
    const char16_t* expected;
  };
  for (const Case& c :
       {Case{27, false, u"PE"}, Case{26, false, u"PVA"}, Case{28, false, u"Cardiac Efficiency"},
        Case{1, true, u"SW"}, Case{1, false, u"Stroke Work"}, Case{18, true, u"dP/dt max"}}) {
    EXPECT_EQ(Cardyx::GetParameterName(c.number, c.abbreviated).ToStdString(), c.expected)
        << c.number << (c.abbreviated ? " short" : " long");
  }
}

// Pins the byte layout of the event: tick at 0, PE at 16, PVA at 32 and SW at 40. Moving a field
// breaks this test even if all code using the field names still compiles.
TEST(PvaEventRecord, ValuesAtTheirOffsetsAndTheEfficiency) {
  CardyxEvent loop = Loop();
  // The tick and SW are set only on the loop, so finding them in the bytes shows that
  // FreshPvaEvent carries them over.
  loop.base = QorEventBase{321, 0.25f, 9.0};
  Cardyx::PVAEvent e = Cardyx::FreshPvaEvent(loop);
  e.pva = 3.0;
  e.pe = e.pva - e.sw;
  unsigned char bytes[48];
  // Copying into a byte buffer lets the fields be read by offset without aliasing or alignment
  // trouble.
  std::memcpy(bytes, &e, sizeof bytes);
  double pe, pva, sw;
  std::int32_t tick;
  std::memcpy(&tick, bytes, 4);
  std::memcpy(&pe, bytes + 16, 8);
  std::memcpy(&pva, bytes + 32, 8);
  std::memcpy(&sw, bytes + 40, 8);
  EXPECT_EQ(tick, 321);
  EXPECT_EQ(pe, 1.5);
  EXPECT_EQ(pva, 3.0);
  EXPECT_EQ(sw, 1.5);
  EXPECT_EQ(Cardyx::CardiacEfficiency(e), 0.5);
}

}  // namespace
