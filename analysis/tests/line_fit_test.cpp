// The module's least-squares lines and curves on data that do and do not determine them, in
// every unit: the same verdict at 1e-12, 1 and 1e12 times the data, r² within [0, 1] when
// computable, and the line of an independent computation (centred sums in long double). Values of
// the fitted quantity that are all equal give a relation its level (slope 0, r² not computable).
#include "analysis/line_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/extlib/curve_fit.h"
#include "analysis/pv_relations.h"
#include "analysis/tangent_espvr.h"

namespace line_fit_test {

namespace {

struct Points {
  std::vector<double> x, y;
};

// What the points determine: nothing, the level of a fitted quantity without spread, or a line.
enum class Verdict { kNone, kLevel, kLine };

struct RegressionCase {
  const char* name;
  std::function<Points()> make;
  Verdict verdict;
};

// Slope, intercept and r² of the points by two passes over them in long double.
struct Reference {
  long double slope, intercept, r2;
};
Reference Independent(const Points& p) {
  const std::size_t n = p.x.size();
  long double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) mx += p.x[i], my += p.y[i];
  mx /= n;
  my /= n;
  long double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (p.x[i] - mx) * (p.x[i] - mx);
    syy += (p.y[i] - my) * (p.y[i] - my);
    sxy += (p.x[i] - mx) * (p.y[i] - my);
  }
  return {sxy / sxx, my - sxy / sxx * mx, sxy * sxy / (sxx * syy)};
}

Points Scaled(Points p, double s) {
  for (double& v : p.x) v *= s;
  for (double& v : p.y) v *= s;
  return p;
}

// Values every float can hold exactly (the loop points enter the fits as floats).
const RegressionCase kCases[] = {
    {"IdenticalLoops",
     [] {
       return Points{std::vector<double>(249, 31.7f), std::vector<double>(249, 86.3f)};
     },
     Verdict::kNone},
    {"IdenticalVolumes",
     [] {
       Points p{std::vector<double>(40, 12.5), {}};
       for (int i = 0; i < 40; ++i) p.y.push_back(80 + i);
       return p;
     },
     Verdict::kNone},
    {"IdenticalPressures",
     [] {
       Points p{{}, std::vector<double>(40, 7.25)};
       for (int i = 0; i < 40; ++i) p.x.push_back(20 + i);
       return p;
     },
     Verdict::kLevel},
    {"IdenticalPressuresOfZero",  // the level of -0 pressures is written 0
     [] {
       Points p{{}, std::vector<double>(40, -0.0)};
       for (int i = 0; i < 40; ++i) p.x.push_back(20 + i);
       return p;
     },
     Verdict::kLevel},
    {"TwoDistinctValues",
     [] {
       Points p;
       for (int i = 0; i < 100; ++i) {
         p.x.push_back(i % 2 ? 30.5 : 20.25);
         p.y.push_back(2 * p.x.back() + 5);
       }
       return p;
     },
     Verdict::kLine},
    {"SmallSpreadFarFromZero",  // Σx² − n·mx² keeps none of the spread's digits here
     [] {
       Points p;
       for (int i = 0; i < 1000; ++i) {
         p.x.push_back(4096 + (i % 7) * 0.0078125);
         p.y.push_back(3 * p.x.back() - 1000 + (i % 3) * 0.001953125);
       }
       return p;
     },
     Verdict::kLine},
    {"NoisyLine",
     [] {
       Points p;
       for (int i = 0; i < 188; ++i) {
         p.x.push_back(20 + 0.25 * i);
         p.y.push_back(6 * p.x.back() - 12 + ((i * 37) % 11 - 5) * 0.5);
       }
       return p;
     },
     Verdict::kLine},
};

class RegressionCases : public ::testing::TestWithParam<RegressionCase> {};

TEST_P(RegressionCases, SameVerdictInEveryUnitAndRSquaredWithinZeroAndOne) {
  const Points base = GetParam().make();
  const Verdict verdict = GetParam().verdict;
  const bool line = verdict == Verdict::kLine, relation = verdict != Verdict::kNone;
  for (const double scale : {1e-12, 1.0, 1e12}) {
    const Points p = Scaled(base, scale);
    SCOPED_TRACE(std::string(GetParam().name) + " at scale " + std::to_string(scale));
    // The sums: a line only where both coordinates spread; a relation's line also for a level.
    Cardyx::LineSums sums;
    for (std::size_t i = 0; i < p.x.size(); ++i) sums.Add(p.x[i], p.y[i]);
    Cardyx::LineFit fit, relationFit;
    ASSERT_EQ(sums.Fit(fit), line);
    ASSERT_EQ(sums.FitRelation(relationFit), relation);
    // The loops' relation lines (points as floats), the touching points' line, the perpendicular.
    std::vector<Cardyx::LoopPoint> points;
    std::vector<float> fx, fy;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
      points.push_back({p.x[i], p.y[i]});
      fx.push_back(static_cast<float>(p.x[i]));
      fy.push_back(static_cast<float>(p.y[i]));
    }
    double a = 0, b = 0, r2 = 0;
    ASSERT_EQ(Cardyx::FitPointLine(points, a, b, r2), relation);
    double ta = 0, tb = 0, tr2 = 0;
    ASSERT_EQ(Cardyx::FitLineToFloatPairs(fy, fx, ta, tb, tr2), relation);
    double pa = 0, pb = 0, r = 0;
    ASSERT_EQ(Cardyx::FitPerpendicularLine(points, pa, pb, r), relation);
    if (verdict == Verdict::kNone) {
      EXPECT_TRUE(std::isnan(fit.rSquared));
      EXPECT_TRUE(std::isnan(relationFit.rSquared));
      continue;
    }
    if (verdict == Verdict::kLevel) {
      // Every y is p.y[0] (the float fits: that value as a float): the line is that level with
      // slope 0, never -0, r² not computable.
      const double level = p.y[0] + 0.0, floatLevel = static_cast<float>(p.y[0]) + 0.0;
      for (const auto& [intercept, slope, rSquared, want] :
           {std::tuple{relationFit.intercept, relationFit.slope, relationFit.rSquared, level},
            std::tuple{a, b, r2, floatLevel}, std::tuple{ta, tb, tr2, floatLevel},
            std::tuple{pa, pb, r, floatLevel}}) {
        EXPECT_EQ(intercept, want);
        EXPECT_FALSE(std::signbit(intercept));
        EXPECT_EQ(slope, 0.0);
        EXPECT_FALSE(std::signbit(slope));
        EXPECT_TRUE(std::isnan(rSquared));
      }
      continue;
    }
    EXPECT_EQ(relationFit.slope, fit.slope);
    EXPECT_EQ(relationFit.intercept, fit.intercept);
    EXPECT_EQ(relationFit.rSquared, fit.rSquared);
    const Reference want = Independent(p);
    EXPECT_GE(fit.rSquared, 0.0);
    EXPECT_LE(fit.rSquared, 1.0);
    EXPECT_NEAR(fit.rSquared, static_cast<double>(want.r2), 1e-12);
    EXPECT_LE(std::abs(r), 1.0);
    EXPECT_NEAR(fit.slope, static_cast<double>(want.slope), 1e-12 * std::abs(fit.slope));
    EXPECT_NEAR(fit.intercept, static_cast<double>(want.intercept),
                1e-12 * (std::abs(fit.intercept) + std::abs(fit.slope * p.x[0])));
    // The float fits against the same computation over the points as floats.
    const Reference wantF = Independent(Points{{fx.begin(), fx.end()}, {fy.begin(), fy.end()}});
    EXPECT_GE(r2, 0.0);
    EXPECT_LE(r2, 1.0);
    EXPECT_NEAR(r2, static_cast<double>(wantF.r2), 1e-12);
    EXPECT_NEAR(b, static_cast<double>(wantF.slope), 1e-12 * std::abs(b));
  }
}

INSTANTIATE_TEST_SUITE_P(Data, RegressionCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The curved relations' r² (1 − SSE/SST): not computable for points that do not spread, within
// [0, 1] otherwise, the same at every scale.
TEST(CurveFitRSquared, IsNotComputableForIdenticalPointsAndWithinZeroAndOneOtherwise) {
  for (const double scale : {1e-12, 1.0, 1e12}) {
    SCOPED_TRACE(scale);
    std::vector<double> x(249, 31.75 * scale), y(249, 86.3125 * scale);
    std::vector<double> coefficients;
    double r2 = 0, a = 0, k = 0;
    EXPECT_FALSE(Cardyx::FitQuadraticRelation(x, y, coefficients, &r2));
    EXPECT_FALSE(Cardyx::FitExponentialRelation(x, y, a, k, &r2));
    // Volumes that spread, pressures that do not: the curve is the flat level of the pressures,
    // which explains nothing (r² not computable); the parabola's r² still needs four points.
    for (int i = 0; i < 249; ++i) x[static_cast<std::size_t>(i)] = (20 + 0.1 * i) * scale;
    r2 = 0;
    ASSERT_TRUE(Cardyx::FitQuadraticRelation(x, y, coefficients, &r2));
    EXPECT_EQ(coefficients, (std::vector<double>{86.3125 * scale, 0.0, 0.0}));
    EXPECT_TRUE(std::isnan(r2));
    r2 = 0;
    ASSERT_TRUE(Cardyx::FitExponentialRelation(x, y, a, k, &r2));
    EXPECT_EQ(a, 86.3125 * scale);
    EXPECT_EQ(k, 0.0);
    EXPECT_FALSE(std::signbit(k));
    EXPECT_TRUE(std::isnan(r2));
    const std::vector<double> three(x.begin(), x.begin() + 3), level(y.begin(), y.begin() + 3);
    EXPECT_FALSE(Cardyx::FitQuadraticRelation(three, level, coefficients, &r2));
    EXPECT_TRUE(Cardyx::FitQuadraticRelation(three, level, coefficients, nullptr));
    // A level below zero is no exponential (its A would be negative).
    std::vector<double> negative(y.size(), -2.5 * scale);
    EXPECT_FALSE(Cardyx::FitExponentialRelation(x, negative, a, k, &r2));
    // Points on a parabola with a little noise.
    for (int i = 0; i < 249; ++i) {
      const double v = 20 + 0.1 * i;
      y[static_cast<std::size_t>(i)] =
          (5 + 2 * v + 0.01 * v * v + ((i * 37) % 11 - 5) * 0.05) * scale;
    }
    ASSERT_TRUE(Cardyx::FitQuadraticRelation(x, y, coefficients, &r2));
    EXPECT_GT(r2, 0.99);
    EXPECT_LE(r2, 1.0);
  }
}

}  // namespace

}  // namespace line_fit_test
