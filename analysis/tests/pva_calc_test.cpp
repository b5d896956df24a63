// Tests of the pressure–volume area: LoopArea against hand-computed areas, and PvaCalc driven by
// the event engine as the host drives it.
#include "analysis/pva_calc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/tests/pva_rectangle.h"
#include "foundation/qor_string.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace pva_calc_test {

namespace {

using Cardyx::CardyxEvent;
using Cardyx::PVAEvent;

constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;
bool IsInvalid(double d) { return std::bit_cast<std::uint64_t>(d) == kInvalidBits; }

// ---- LoopArea -----------------------------------------------------------------------------------

struct AreaCase {
  const char* name;
  std::vector<float> v, p;  // loop samples from end-diastole (index 0)
  std::int32_t esIndex;     // end-systolic sample relative to the loop's first sample
  int espvrType, edpvrType;
  double vi, pi;              // intersection
  std::vector<double> espvr;  // c0, c1, c2
  std::vector<double> edpvr;  // A, k
  double sw;
  double expectedPva;
};

class LoopAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(LoopAreaTest, MatchesHandComputedArea) {
  const AreaCase& c = GetParam();
  CardyxEvent loop = Cardyx::FreshLoopEvent();
  loop.firstSample = 100;
  loop.endSample = 100 + static_cast<std::int32_t>(c.v.size());
  loop.startIndex = 0;
  loop.status = 0;
  loop.sw = c.sw;
  loop.ved = c.v[0];
  loop.ped = c.p[0];
  const std::int32_t es = 100 + c.esIndex;
  const std::size_t esK = static_cast<std::size_t>((c.esIndex + 100 * c.v.size()) % c.v.size());
  PVAEvent out = Cardyx::FreshPvaEvent(loop);
  ASSERT_TRUE(Cardyx::LoopArea(out, loop, c.espvrType, c.edpvrType, c.pi, c.vi, c.espvr, c.edpvr,
                               c.p, c.v, es, c.v[esK], c.p[esK]));
  EXPECT_NEAR(out.pva, c.expectedPva, 1e-12 * std::abs(c.expectedPva));
  EXPECT_NEAR(out.pe, c.expectedPva - c.sw, 1e-12 * std::abs(c.expectedPva));
  EXPECT_EQ(out.sw, c.sw);
}

std::vector<float> RectV() {
  std::vector<float> p, v;
  pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
  return v;
}
std::vector<float> RectP() {
  std::vector<float> p, v;
  pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
  return p;
}

const double kLn2 = std::numbers::ln2;

INSTANTIATE_TEST_SUITE_P(
    Shapes, LoopAreaTest,
    ::testing::Values(
        // W 10 x H 100, end-systole top-left, intersection bottom-left: the whole rectangle.
        AreaCase{"RectangleIsWidthTimesHeight",
                 RectV(),
                 RectP(),
                 10,
                 0,
                 0,
                 20,
                 5,
                 {-995, 50, 0},
                 {5, 0},
                 1000,
                 1000},
        AreaCase{"SmallerStrokeWorkLeavesPositivePe",
                 RectV(),
                 RectP(),
                 10,
                 0,
                 0,
                 20,
                 5,
                 {-995, 50, 0},
                 {5, 0},
                 600,
                 1000},
        // The same end-systolic sample given 10 samples before the loop's start wraps around.
        AreaCase{"EndSystoleBeforeStartWrapsAround",
                 RectV(),
                 RectP(),
                 -10,
                 0,
                 0,
                 20,
                 5,
                 {-995, 50, 0},
                 {5, 0},
                 1000,
                 1000},
        // Ejection straight from (10, 0) to (4, 12); ESPVR from there to (2, 0): triangle with
        // base 8 and height 12.
        AreaCase{"TriangleUnderStraightEspvr",
                 {10, 7, 4, 4},
                 {0, 6, 12, 0},
                 2,
                 0,
                 0,
                 2,
                 0,
                 {-12, 6, 0},
                 {0, 0},
                 30,
                 48},
        // Trapezoid (0,0) (6,0) (6,12) (2,12) = 60, less the lens between the chord P = 6V and
        // P = 3V^2 on [0, 2]: 12 - 8 = 4. The intersection pressure is 0: triangle chord only.
        AreaCase{"QuadraticEspvrRemovesLens",
                 {6, 6, 2, 0},
                 {0, 12, 12, 0},
                 2,
                 1,
                 0,
                 0,
                 0,
                 {0, 0, 3},
                 {0, 0},
                 40,
                 56},
        // The same shape 5 mmHg higher: the chord's area includes the rectangle below it.
        AreaCase{"QuadraticEspvrAbovePositivePressure",
                 {6, 6, 2, 0},
                 {5, 17, 17, 5},
                 2,
                 1,
                 0,
                 0,
                 5,
                 {5, 0, 3},
                 {0, 0},
                 40,
                 56},
        // Trapezoid (1,2) (1,10) (0,10) (0,1) = 8.5; the EDPVR P = 2^V from (0,1) to (1,2) lies
        // below its chord: the region is the integral of 10 - 2^V over [0, 1] = 10 - 1/ln 2.
        AreaCase{"ExponentialEdpvrAddsAreaBelowChord",
                 {1, 1, 0, 0},
                 {2, 10, 10, 1},
                 2,
                 0,
                 1,
                 0,
                 1,
                 {1, 0, 0},
                 {1, kLn2},
                 5,
                 10 - 1 / kLn2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopArea, FailsWithoutSamplesEndSystoleOrValidLoop) {
  const std::vector<float> v = RectV(), p = RectP();
  CardyxEvent loop = pva_test::RectangleEvent(100, 20, 30, 5, 105, 1000);
  const std::vector<double> es{0, 0, 0}, ed{0, 0};
  struct Case {
    const char* name;
    std::int32_t status;
    bool empty;
    std::int32_t esSample;
  };
  for (const Case& c : {Case{"closing loop", 2, false, 110}, Case{"no samples", 0, true, 110},
                        Case{"no end-systolic point", 0, false, -1}}) {
    SCOPED_TRACE(c.name);
    loop.status = c.status;
    PVAEvent out{};
    out.pva = 1;
    const std::vector<float> none;
    EXPECT_FALSE(Cardyx::LoopArea(out, loop, 0, 0, 5, 20, es, ed, c.empty ? none : p,
                                  c.empty ? none : v, c.esSample, 20, 105));
    EXPECT_TRUE(IsInvalid(out.pva));
    EXPECT_TRUE(IsInvalid(out.pe));
    EXPECT_EQ(out.sw, 1000);
  }
}

TEST(LoopArea, NonFiniteInputsGiveNonFiniteAreaNotFailure) {
  const std::vector<float> v = RectV(), p = RectP();
  const CardyxEvent loop = pva_test::RectangleEvent(100, 20, 30, 5, 105, 1000);
  const std::vector<double> es{0, 0, 0}, ed{1, 0};  // k = 0 in the exponential term
  PVAEvent out{};
  EXPECT_TRUE(Cardyx::LoopArea(out, loop, 0, 0, 5, 20, es, ed, p, v, 110, NAN, 105));
  EXPECT_TRUE(std::isnan(out.pva));
  EXPECT_TRUE(Cardyx::LoopArea(out, loop, 0, 1, 5, 20, es, ed, p, v, 110, 20, 105));
  EXPECT_FALSE(std::isfinite(out.pva));
}

// ---- PvaCalc through the event engine -----------------------------------------------------------

// A record of three rectangles and the closing event: loop A (W 10, H 100, SW 1000), loop B
// excluded (W 10, H 50, SW 400), loop C without an end-systolic point, then the closing event.
struct PvaRecord {
  std::vector<float> p, v;
  std::vector<CardyxEvent> loops;
  PvaRecord() {
    pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
    pva_test::AppendRectangle(p, v, 20, 30, 5, 55);
    pva_test::AppendRectangle(p, v, 20, 30, 5, 105);
    loops.push_back(pva_test::RectangleEvent(0, 20, 30, 5, 105, 1000));
    loops.push_back(pva_test::RectangleEvent(20, 20, 30, 5, 55, 400, 1));
    CardyxEvent c = pva_test::RectangleEvent(40, 20, 30, 5, 105, 1000);
    c.endSystolicSample = -1;
    loops.push_back(c);
    CardyxEvent closing = Cardyx::FreshLoopEvent();
    closing.base.tick = 60;
    closing.firstSample = 60;
    closing.endSample = 60;
    closing.status = 2;
    loops.push_back(closing);
  }
};

std::vector<PVAEvent> RunPvaCalc(const PvaRecord& rec, const char16_t* settings, LONG perCall = 2) {
  ICalcEnum* calc = nullptr;
  EXPECT_EQ(Cardyx::PvaCalcClassObject()->CreateEnum(nullptr, &calc), S_OK);
  const Qor::String text(settings);
  DWORD flags = 0;
  EXPECT_EQ(calc->SetSettingsText(&text, &flags), S_OK);
  EXPECT_EQ(flags, kCalcKindEvents);
  auto* events = new TestSuite::TypedRecordSource<CardyxEvent>(rec.loops);
  auto* p = new TestSuite::VectorFloatSource(rec.p);
  auto* v = new TestSuite::VectorFloatSource(rec.v);
  IUnknown* sources[] = {static_cast<IEnumEventEx*>(events), static_cast<IEnumFloatEx*>(p),
                         static_cast<IEnumFloatEx*>(v)};
  EXPECT_EQ(calc->SetSources(0, 3, sources, nullptr, 0.001, 0), S_OK);
  for (IUnknown* s : sources) s->Release();
  calc->SetPosition(0);
  IEnumEventEx* out = nullptr;
  calc->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&out));
  calc->Release();
  LONG size = 0;
  out->GetEventSize(&size);
  EXPECT_EQ(size, 48);
  std::vector<PVAEvent> all;
  for (int guard = 0; guard < 100; ++guard) {
    std::vector<PVAEvent> buf(static_cast<std::size_t>(perCall));
    LONG n = 0, next = 0;
    const HRESULT hr = out->Next(perCall * 48, kRecordEndOffset, buf.data(), &n, &next);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK) break;
  }
  out->Release();
  return all;
}

TEST(PvaCalc, OneEventPerLoopInLoopOrderWithRectangleAreas) {
  const PvaRecord rec;
  // Linear relations meeting at the rectangles' bottom-left corner (V 20, P 5).
  const auto events = RunPvaCalc(rec, u"PVACalc 0 0 0 5 20 -995 50 0 5 0");
  ASSERT_EQ(events.size(), 3u);  // the closing event gets none
  EXPECT_EQ(events[0].base.tick, 0);
  EXPECT_EQ(events[1].base.tick, 20);
  EXPECT_EQ(events[2].base.tick, 40);
  EXPECT_DOUBLE_EQ(events[0].pva, 1000.0);
  EXPECT_DOUBLE_EQ(events[0].pe, 0.0);
  EXPECT_DOUBLE_EQ(events[1].pva, 500.0);  // the excluded loop still gets its area
  EXPECT_DOUBLE_EQ(events[1].pe, 100.0);
  EXPECT_EQ(events[1].sw, 400.0);
  EXPECT_EQ(events[1].base.value, 5.0);  // Ped, copied
  // No end-systolic point: the loop keeps its place with invalid values.
  EXPECT_TRUE(IsInvalid(events[2].pva));
  EXPECT_TRUE(IsInvalid(events[2].pe));
  EXPECT_EQ(events[2].sw, 1000.0);
}

TEST(PvaCalc, WithoutRelationsEveryLoopGetsAnInvalidEvent) {
  const PvaRecord rec;
  struct Case {
    const char* name;
    const char16_t* text;
  };
  for (const Case& c : {
           // The host's fallback text: after the three sources only six items remain.
           Case{"fallback text", u"PVACalc 0 0 0 0 0 0 0"},
           Case{"ESPVR type -1", u"PVACalc 0 -1 0 5 20 -995 50 0 5 0"},
           Case{"ESPVR type 4", u"PVACalc 0 4 0 5 20 -995 50 0 5 0"},
       }) {
    SCOPED_TRACE(c.name);
    const auto events = RunPvaCalc(rec, c.text, 8);
    ASSERT_EQ(events.size(), 3u);
    for (const PVAEvent& e : events) {
      EXPECT_TRUE(IsInvalid(e.pva));
      EXPECT_TRUE(IsInvalid(e.pe));
    }
    EXPECT_EQ(events[1].sw, 400.0);
  }
}

}  // namespace

}  // namespace pva_calc_test
