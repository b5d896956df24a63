// Pressure–volume relations on synthetic loops with known end-systolic and end-diastolic points.
#include "analysis/pv_relations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/tests/results_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace pv_relations_test {

namespace {

using namespace results_test;

// End-systolic points on Pes = Ees·(Ves − V0) with Ees = 2.5, V0 = 10; end-diastolic points on
// Ped = A·exp(k·Ved) with A = 2, k = 0.02. Every coordinate is exact in float.
constexpr double kEes = 2.5, kV0 = 10, kA = 2, kK = 0.02;

std::vector<LoopSpec> LoopsOnKnownRelations() {
  std::vector<LoopSpec> loops;
  for (int i = 0; i < 5; ++i) {
    const double ves = 40 + 15 * i, ved = 100 + 10 * i;
    loops.push_back({ved, kA * std::exp(kK * ved), ves, kEes * (ves - kV0)});
  }
  return loops;
}

TEST(PvRelationsTest, LinearEspvrRecoversEesAndV0) {
  ResultsFixture f;
  f.AddRecord(0, LoopsOnKnownRelations());
  f.Analyse();
  double b, m, r2;
  ASSERT_TRUE(f.data.FitEspvrLinear(b, m, r2));
  EXPECT_NEAR(m, kEes, 1e-9 * kEes);
  EXPECT_NEAR(-b / m, kV0, 1e-9 * kV0);
  EXPECT_NEAR(r2, 1.0, 1e-12);
}

TEST(PvRelationsTest, TwoLoopsGiveTheLineThroughThem) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 120, 100}});
  f.Analyse();
  double b, m, r;
  ASSERT_TRUE(f.data.FitEspvrLinear(b, m, r));
  EXPECT_NEAR(m, 1.0, 1e-12);
  EXPECT_NEAR(b, -20.0, 1e-12);
  ASSERT_TRUE(f.data.FitEspvrPerpendicular(b, m, r));
  EXPECT_NEAR(m, 1.0, 1e-12);
  EXPECT_NEAR(b, -20.0, 1e-12);
  EXPECT_NEAR(r, 1.0, 1e-12);
}

TEST(PvRelationsTest, PerpendicularEspvrMatchesTheOrthogonalRegression) {
  // Points (0, 0), (2, 1), (4, 4): Sxx = 8, Syy = 26/3, Sxy = 8, so the orthogonal slope is
  // (Syy − Sxx + sqrt((Syy − Sxx)² + 4·Sxy²)) / (2·Sxy) = (2 + sqrt(2308)) / 48.
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 0, 0}, {150, 5, 2, 1}, {150, 5, 4, 4}});
  f.Analyse();
  double b, m, r;
  ASSERT_TRUE(f.data.FitEspvrPerpendicular(b, m, r));
  const double slope = (2 + std::sqrt(2308.0)) / 48;
  EXPECT_NEAR(m, slope, 1e-12);
  EXPECT_NEAR(b, 5.0 / 3 - 2 * slope, 1e-12);
  EXPECT_NEAR(r, 24 / std::sqrt(624.0), 1e-12);
}

TEST(PvRelationsTest, QuadraticEspvrRecoversItsCoefficients) {
  // Pes = −20 + 3·Ves − 0.01·Ves², exact in float at these volumes.
  ResultsFixture f;
  std::vector<LoopSpec> loops;
  for (double v : {40.0, 60.0, 80.0, 100.0, 120.0})
    loops.push_back({150, 5, v, -20 + 3 * v - 0.01 * v * v});
  f.AddRecord(0, loops);
  f.Analyse();
  std::vector<double> c;
  double r2 = 0;
  ASSERT_TRUE(f.data.FitEspvrQuadratic(true, c, &r2));
  // The minimiser stops at a relative change of 1e-8; 1e-6 leaves room for its last step.
  EXPECT_NEAR(c[0], -20, 1e-6 * 20);
  EXPECT_NEAR(c[1], 3, 1e-6 * 3);
  EXPECT_NEAR(c[2], -0.01, 1e-6 * 0.01);
  EXPECT_NEAR(r2, 1.0, 1e-9);
}

TEST(PvRelationsTest, QuadraticWithThreeLoopsFailsOnlyWhenRSquaredIsAsked) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 40, 84}, {150, 5, 60, 124}, {150, 5, 80, 156}});
  f.Analyse();
  std::vector<double> c;
  EXPECT_TRUE(f.data.FitEspvrQuadratic(true, c));
  double r2;
  EXPECT_FALSE(f.data.FitEspvrQuadratic(true, c, &r2));
}

TEST(PvRelationsTest, ExponentialEdpvrRecoversAAndK) {
  ResultsFixture f;
  f.AddRecord(0, LoopsOnKnownRelations());
  f.Analyse();
  double a, k, r2;
  ASSERT_TRUE(f.data.FitEdpvrExponential(true, a, k, &r2));
  EXPECT_NEAR(a, kA, 1e-6 * kA);
  EXPECT_NEAR(k, kK, 1e-6 * kK);
  EXPECT_NEAR(r2, 1.0, 1e-9);
}

TEST(PvRelationsTest, DisplayUnitsConvertBeforeTheFit) {
  // Volume display = (V + 0) × 0.001 (uL shown as mL): the exponent scales by 1000.
  ResultsFixture f;
  f.host.conversions[1] = {0.001, 0.0};
  f.AddRecord(0, LoopsOnKnownRelations());
  f.Analyse();
  double a, k;
  ASSERT_TRUE(f.data.FitEdpvrExponential(false, a, k));
  EXPECT_NEAR(k, kK * 1000, 1e-6 * kK * 1000);
  EXPECT_NEAR(a, kA, 1e-6 * kA);
}

TEST(PvRelationsTest, ExponentialEdpvrWithNegativeAFails) {
  // Ped = −2·exp(0.1·Ved) is fitted exactly by A = −2 < 0 (no point has P >= 0, so the fit
  // starts from k = 1, A = 1).
  ResultsFixture f;
  std::vector<LoopSpec> loops;
  for (double v : {1.0, 2.0, 3.0, 4.0}) loops.push_back({v, -2 * std::exp(0.1 * v), 0.5, 50 + v});
  f.AddRecord(0, loops);
  f.Analyse();
  double a, k;
  EXPECT_FALSE(f.data.FitEdpvrExponential(true, a, k));
  EXPECT_TRUE(std::isnan(a));
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEdpvrType, Cardyx::kEdpvrExponential);
  double p, v;
  EXPECT_FALSE(f.data.IntersectEspvrEdpvr(p, v));
}

TEST(PvRelationsTest, LinearRelationsIntersectAtTheHandComputedPoint) {
  // ESPVR P = 2V − 100 through (60, 20), (80, 60); EDPVR P = 0.5V + 5 through (100, 55),
  // (120, 65): 2V − 100 = 0.5V + 5 gives V = 70, P = 40.
  ResultsFixture f;
  f.AddRecord(0, {{100, 55, 60, 20}, {120, 65, 80, 60}});
  f.Analyse();
  double p, v;
  ASSERT_TRUE(f.data.IntersectEspvrEdpvr(p, v));
  EXPECT_NEAR(v, 70.0, 1e-9);
  EXPECT_NEAR(p, 40.0, 1e-9);
  EXPECT_TRUE(f.data.IntersectionValid());
}

TEST(PvRelationsTest, EqualSlopesDoNotIntersect) {
  ResultsFixture f;
  f.AddRecord(0, {{100, 55, 60, 20}, {120, 75, 80, 40}});  // both slopes 1
  f.Analyse();
  double p, v;
  EXPECT_FALSE(f.data.IntersectEspvrEdpvr(p, v));
  EXPECT_FALSE(f.data.IntersectionValid());
}

TEST(PvRelationsTest, LineMeetsTheExponentialWhereBothPressuresAgree) {
  // ESPVR P = 2.5·(V − 10); EDPVR 2·exp(0.02·V). 2.5V − 25 − 2e^{0.02V} changes sign between
  // V = 10.9 (−0.237) and V = 11 (+0.0078); the root satisfies both relations.
  ResultsFixture f;
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEdpvrType, Cardyx::kEdpvrExponential);
  f.AddRecord(0, LoopsOnKnownRelations());
  f.Analyse();
  double p, v;
  ASSERT_TRUE(f.data.IntersectEspvrEdpvr(p, v));
  EXPECT_GT(v, 10.9);
  EXPECT_LT(v, 11.0);
  EXPECT_NEAR(p, kEes * (v - kV0), 1e-9);
  EXPECT_NEAR(p, kA * std::exp(kK * v), 1e-8);
}

// A caller that has just fitted the exponential EDPVR of the same points hands over its
// coefficients or its failure: the intersection takes them instead of fitting again.
TEST(PvRelationsTest, TheIntersectionTakesTheCallersExponentialFitOrItsFailure) {
  ResultsFixture f;
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEdpvrType, Cardyx::kEdpvrExponential);
  f.AddRecord(0, LoopsOnKnownRelations());
  f.Analyse();
  Cardyx::CardyxData::FittedRelations failed;
  failed.edpvrExponentialFailed = true;
  double p = 0, v = 0;
  EXPECT_FALSE(f.data.IntersectEspvrEdpvr(p, v, &failed));
  EXPECT_FALSE(f.data.IntersectionValid());
  // Given A and k: the line 2.5·(V − 10) meets 2·exp(0.02·V) where the points' own fit puts it.
  Cardyx::CardyxData::FittedRelations given;
  given.edpvrExponential = true;
  given.edpvr[0] = kA;
  given.edpvr[1] = kK;
  ASSERT_TRUE(f.data.IntersectEspvrEdpvr(p, v, &given));
  EXPECT_GT(v, 10.9);
  EXPECT_LT(v, 11.0);
  EXPECT_NEAR(p, kEes * (v - kV0), 1e-9);
  EXPECT_NEAR(p, kA * std::exp(kK * v), 1e-12);
}

TEST(PvRelationsTest, QuadraticEspvrMeetsLinearEdpvrAtTheSmallerRoot) {
  // ESPVR P = −0.01V² + 3V − 20 (vertex at V = 150, beyond the largest EDV of 130); EDPVR
  // P = 0.5V + 5.
  ResultsFixture f;
  f.settings.SetInt(Cardyx::kModelLoopView, Cardyx::kSettingEspvrType, Cardyx::kEspvrQuadratic);
  std::vector<LoopSpec> loops;
  const double ves[] = {40, 60, 80};
  const double ved[] = {110, 120, 130};
  for (int i = 0; i < 3; ++i)
    loops.push_back({ved[i], 0.5 * ved[i] + 5, ves[i], -20 + 3 * ves[i] - 0.01 * ves[i] * ves[i]});
  f.AddRecord(0, loops);
  f.Analyse();
  double p, v;
  ASSERT_TRUE(f.data.IntersectEspvrEdpvr(p, v));
  // 0.01V² − 2.5V + 25 = 0 → V = (2.5 ± sqrt(6.25 − 1)) / 0.02; the secant from 0 and 130
  // finds the smaller root.
  const double root = (2.5 - std::sqrt(5.25)) / 0.02;
  EXPECT_NEAR(v, root, 1e-6);
  EXPECT_NEAR(p, 0.5 * root + 5, 1e-6);
}

TEST(PvRelationsTest, SalineLineWithConstantVolumeFails) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {150, 6, 110, 90}});
  const std::int32_t type = f.host.types.at(u"pveventwithoutvp");
  f.host.AddEvent(type, 0, MakeLoop(0, {150, 5, 100, 80}));
  f.host.AddEvent(type, 0, MakeLoop(100, {150, 6, 110, 90}));
  f.host.AddEvent(type, 0, ClosingEvent(200));
  f.Analyse();
  double b, m, r2;
  EXPECT_FALSE(f.data.FitSalineLine(b, m, r2));
  EXPECT_TRUE(std::isnan(m));
}

TEST(PvRelationsTest, SalineLineUsesTheEventsWithoutParallelVolume) {
  ResultsFixture f;
  f.AddRecord(0, {{150, 5, 100, 80}, {160, 6, 110, 90}, {170, 6, 110, 90}});
  const std::int32_t type = f.host.types.at(u"pveventwithoutvp");
  // Ves = 0.5·Ved + 10 without parallel volume; the third loop is excluded and off the line.
  f.host.AddEvent(type, 0, MakeLoop(0, {100, 5, 60, 80}));
  f.host.AddEvent(type, 0, MakeLoop(100, {120, 6, 70, 90}));
  f.host.AddEvent(type, 0, MakeLoop(200, {130, 6, 10, 90}));
  f.host.AddEvent(type, 0, ClosingEvent(300));
  f.Analyse();
  f.data.SetExcludedLoops({2});
  double b, m, r2;
  ASSERT_TRUE(f.data.FitSalineLine(b, m, r2));
  EXPECT_NEAR(m, 0.5, 1e-12);
  EXPECT_NEAR(b, 10.0, 1e-12);
}

TEST(PvRelationsTest, PvaAgainstEspNeedsAValidIntersection) {
  ResultsFixture f;
  f.AddRecord(0, {{100, 55, 60, 20}, {120, 65, 80, 60}});
  for (int i = 0; i < 3; ++i) {
    Cardyx::PVAEvent p{};
    p.base.tick = i * 100;
    p.pva = i < 2 ? 1000.0 + 10 * (i == 0 ? 20 : 60) : Cardyx::InvalidNumber();
    f.host.AddEvent(f.PvaType(), 0, p);
  }
  f.Analyse();
  double b, m, r2;
  EXPECT_FALSE(f.data.FitPvaVsEsp(b, m, r2));  // PVA events exist, but no intersection yet
  double p, v;
  ASSERT_TRUE(f.data.IntersectEspvrEdpvr(p, v));
  ASSERT_TRUE(f.data.FitPvaVsEsp(b, m, r2));  // PVA = 1000 + 10·Pes
  EXPECT_NEAR(m, 10.0, 1e-12);
  EXPECT_NEAR(b, 1000.0, 1e-9);
  f.data.InstallPvaCalculation();
  EXPECT_FALSE(f.data.FitPvaVsEsp(b, m, r2));
}

TEST(SecantSearchTest, StopsWhenTheStepIsTinyAndFailsAfterHundredSteps) {
  double root = 0;
  ASSERT_TRUE(Cardyx::SecantSearch([](double x) { return x * x - 2; }, 3.0, root));
  EXPECT_NEAR(root, std::sqrt(2.0), 1e-10);
  EXPECT_FALSE(Cardyx::SecantSearch([](double x) { return x * x + 1; }, 3.0, root));
  // The same root with x in units a million times smaller (litres for microlitres) or larger: the
  // stopping test follows the start.
  for (const double unit : {1e-6, 1e6}) {
    double scaled = 0;
    ASSERT_TRUE(Cardyx::SecantSearch([&](double x) { return (x / unit) * (x / unit) - 2; },
                                     3.0 * unit, scaled));
    EXPECT_NEAR(scaled / unit, std::sqrt(2.0), 1e-10) << unit;
  }
}

}  // namespace

namespace {

// The relations as free functions over spans of loop points, without a results model.
TEST(PvRelationsOverPointsTest, LinesThroughExactPointsAndTheirFailures) {
  // P = 2.5·V − 25, exact in float; the NaN point is left out.
  const Cardyx::LoopPoint onLine[] = {{40, 75}, {55, 112.5}, {70, 150}, {NAN, 1}};
  double b = 0, m = 0, r = 0;
  ASSERT_TRUE(Cardyx::FitPointLine(onLine, b, m, r));
  EXPECT_NEAR(m, 2.5, 1e-12);
  EXPECT_NEAR(b, -25.0, 1e-10);
  EXPECT_NEAR(r, 1.0, 1e-12);
  ASSERT_TRUE(Cardyx::FitPerpendicularLine(onLine, b, m, r));
  EXPECT_NEAR(m, 2.5, 1e-12);
  EXPECT_NEAR(b, -25.0, 1e-10);
  EXPECT_NEAR(r, 1.0, 1e-12);

  const Cardyx::LoopPoint one[] = {{40, 75}};
  EXPECT_FALSE(Cardyx::FitPointLine(one, b, m, r));
  EXPECT_TRUE(std::isnan(b) && std::isnan(m) && std::isnan(r));
  b = m = r = 0;
  EXPECT_FALSE(Cardyx::FitPerpendicularLine(one, b, m, r));
  EXPECT_TRUE(std::isnan(b) && std::isnan(m) && std::isnan(r));
  const Cardyx::LoopPoint vertical[] = {{40, 75}, {40, 80}, {40, 90}};
  EXPECT_FALSE(Cardyx::FitPerpendicularLine(vertical, b, m, r));  // no spread in V
}

TEST(PvRelationsOverPointsTest, CoordinatesSkipNonFinitePointsAndConvertUnits) {
  const Cardyx::LoopPoint points[] = {{10, 100}, {INFINITY, 5}, {20, NAN}, {30, 50}};
  std::vector<double> x{99}, y{99};
  Cardyx::PointCoordinates(points, nullptr, nullptr, x, y);
  EXPECT_EQ(x, (std::vector<double>{10, 30}));
  EXPECT_EQ(y, (std::vector<double>{100, 50}));
  const Cardyx::UnitsConversion volume{0.5, 2.0}, pressure{2.0, -1.0};  // (value + offset) × scale
  Cardyx::PointCoordinates(points, &volume, &pressure, x, y);
  EXPECT_EQ(x, (std::vector<double>{6, 16}));
  EXPECT_EQ(y, (std::vector<double>{198, 98}));
}

TEST(PvRelationsOverPointsTest, CurvedRelationsNeedEnoughPoints) {
  std::vector<double> c;
  double r2 = 0;
  const double x2[] = {1, 2}, y2[] = {3, 4};
  EXPECT_FALSE(Cardyx::FitQuadraticRelation(x2, y2, c, &r2));
  EXPECT_EQ(c.size(), 3u);
  EXPECT_TRUE(std::isnan(c[0]) && std::isnan(r2));
  double a = 0, k = 0;
  const double x1[] = {1}, y1[] = {3};
  EXPECT_FALSE(Cardyx::FitExponentialRelation(x1, y1, a, k, &r2));
  EXPECT_TRUE(std::isnan(a) && std::isnan(k) && std::isnan(r2));
  // P = 2·exp(0.02·V) at V = 100, 110, ..., 140: the fit recovers A and k.
  std::vector<double> v, p;
  for (int i = 0; i < 5; ++i) {
    v.push_back(100 + 10 * i);
    p.push_back(2 * std::exp(0.02 * v.back()));
  }
  ASSERT_TRUE(Cardyx::FitExponentialRelation(v, p, a, k, &r2));
  EXPECT_NEAR(a, 2.0, 1e-6);  // the fit stops on relative changes below 1e-8
  EXPECT_NEAR(k, 0.02, 1e-8);
  EXPECT_NEAR(r2, 1.0, 1e-9);
}

// Two points: the exponential passes through both, A and k in closed form, and r² = 1 − SSE/SST
// is 1 (no degree of freedom is left, but r² is defined); with the pressures equal SST is 0 and
// r² has no value. The same in other units (pressure x 133322.368, volume x 1e-3).
TEST(PvRelationsOverPointsTest, AnExponentialThroughTwoPointsHasItsCoefficientOfDetermination) {
  for (const double pf : {1.0, 133322.368}) {
    for (const double vf : {1.0, 1e-3}) {
      SCOPED_TRACE(std::to_string(pf) + " " + std::to_string(vf));
      const double v1 = 20 * vf, v2 = 35 * vf, p1 = 4 * pf, p2 = 9 * pf;
      const double v[] = {v1, v2}, p[] = {p1, p2};
      const double kWant = std::log(p2 / p1) / (v2 - v1), aWant = p1 * std::exp(-kWant * v1);
      double a = 0, k = 0, r2 = 0;
      ASSERT_TRUE(Cardyx::FitExponentialRelation(v, p, a, k, &r2));
      EXPECT_NEAR(k / kWant, 1.0, 1e-7);
      EXPECT_NEAR(a / aWant, 1.0, 1e-6);
      EXPECT_NEAR(r2, 1.0, 1e-12);
      const double flat[] = {p1, p1};
      ASSERT_TRUE(Cardyx::FitExponentialRelation(v, flat, a, k, &r2));
      EXPECT_NEAR(a / p1, 1.0, 1e-9);
      EXPECT_TRUE(std::isnan(r2)) << r2;
    }
  }
}

// Every volume the same (a flat volume channel): many points, but k of P = A·exp(k·V) and the
// quadratic's curvature are not determined, so neither fit has a result; with and without r².
TEST(PvRelationsOverPointsTest, CurvedRelationsNeedDifferentVolumes) {
  const std::vector<double> flat(40, 25.0);
  std::vector<double> p;
  for (int i = 0; i < 40; ++i) p.push_back(4 + 0.1 * (i % 7));
  double r2Value = 0;
  for (double* r2 : {static_cast<double*>(nullptr), &r2Value}) {
    double a = 0, k = 0;
    EXPECT_FALSE(Cardyx::FitExponentialRelation(flat, p, a, k, r2));
    EXPECT_TRUE(std::isnan(a) && std::isnan(k));
    std::vector<double> c;
    EXPECT_FALSE(Cardyx::FitQuadraticRelation(flat, p, c, r2));
    // Two volumes are not enough for the quadratic either.
    std::vector<double> two = flat;
    for (std::size_t i = 0; i < two.size(); i += 2) two[i] = 30.0;
    EXPECT_FALSE(Cardyx::FitQuadraticRelation(two, p, c, r2));
    if (r2 != nullptr) {
      EXPECT_TRUE(std::isnan(*r2));
    }
  }
}

}  // namespace

}  // namespace pv_relations_test

// The kept exponential fit answers for the points it was given, and only for those: a call with
// other points (one value changed, one point fewer, a failing set) fits them, and the first points
// get their own outcome again, r² asked for or not.
TEST(PvRelationsOverPointsTest, KeptExponentialFitAnswersOnlyForItsPoints) {
  std::vector<double> v, p;
  for (int i = 0; i < 5; ++i) {
    v.push_back(100 + 10 * i);
    p.push_back(2 * std::exp(0.02 * v.back()));
  }
  const std::vector<double> flat(40, 25.0), noise = [] {
    std::vector<double> n;
    for (int i = 0; i < 40; ++i) n.push_back(4 + 0.1 * (i % 7));
    return n;
  }();
  Cardyx::ExponentialRelationFit kept;
  double a = 0, k = 0, r2 = 0;
  ASSERT_TRUE(kept.Fit(v, p, a, k, &r2));
  EXPECT_NEAR(a, 2.0, 1e-6);
  EXPECT_NEAR(k, 0.02, 1e-8);
  EXPECT_NEAR(r2, 1.0, 1e-9);
  // Asked again, without r²: the same numbers.
  double a2 = 0, k2 = 0;
  ASSERT_TRUE(kept.Fit(v, p, a2, k2, nullptr));
  EXPECT_EQ(a2, a);
  EXPECT_EQ(k2, k);
  // A failing set fails, with NaN outputs, whatever came before.
  EXPECT_FALSE(kept.Fit(flat, noise, a2, k2, &r2));
  EXPECT_TRUE(std::isnan(a2) && std::isnan(k2) && std::isnan(r2));
  EXPECT_FALSE(kept.Fit(flat, noise, a2, k2, nullptr));
  // Other points than the kept ones are fitted: P = 3·exp(0.02·V) gives A = 3.
  std::vector<double> p3 = p;
  for (double& x : p3) x *= 1.5;
  ASSERT_TRUE(kept.Fit(v, p3, a2, k2, &r2));
  EXPECT_NEAR(a2, 3.0, 1e-6);
  EXPECT_NEAR(k2, 0.02, 1e-8);
  // One point fewer, and the volumes moved: each its own fit, as the plain function gives it.
  for (const auto& [vs, ps] : {std::pair{std::vector<double>(v.begin(), v.end() - 1),
                                         std::vector<double>(p.begin(), p.end() - 1)},
                               std::pair{[&v] {
                                           std::vector<double> w = v;
                                           for (double& x : w) x += 10;
                                           return w;
                                         }(),
                                         p}}) {
    double ea = 0, ek = 0, er = 0;
    const bool expected = Cardyx::FitExponentialRelation(vs, ps, ea, ek, &er);
    double ga = 0, gk = 0, gr = 0;
    EXPECT_EQ(kept.Fit(vs, ps, ga, gk, &gr), expected);
    EXPECT_EQ(ga, ea);
    EXPECT_EQ(gk, ek);
    EXPECT_EQ(gr, er);
  }
  // The first points again: their own outcome, bit for bit.
  ASSERT_TRUE(kept.Fit(v, p, a2, k2, &r2));
  EXPECT_EQ(a2, a);
  EXPECT_EQ(k2, k);
  EXPECT_NEAR(r2, 1.0, 1e-9);
}
