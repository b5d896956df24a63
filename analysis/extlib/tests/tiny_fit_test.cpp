#include "analysis/extlib/tiny_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/extlib/curve_fit.h"
#include "analysis/extlib/fit_models.h"

namespace {

using ExtLib::TinyModelFit;

// A relaxation wave 80 · exp(−t / 0.025 s) + 5 mmHg sampled at 2 kHz, with a deterministic
// ripple so that no model fits it exactly.
void RelaxationWave(double pressureScale, std::vector<double>& t, std::vector<double>& p) {
  t.clear();
  p.clear();
  for (int i = 0; i < 60; ++i) {
    const double ti = i * 0.0005;
    t.push_back(ti);
    p.push_back(pressureScale * (80.0 * std::exp(-ti / 0.025) + 5.0 + 0.3 * std::sin(0.7 * i * i)));
  }
}

// The fast pass ends where the forward-difference fit over cminpack ends, to within the latter's
// stopping tests (ftol and xtol 1e-8 on the sum of squares and the parameters).
TEST(TinyModelFit, EndsWhereTheForwardDifferenceFitEnds) {
  std::vector<double> t, p;
  RelaxationWave(1.0, t, p);
  const ExtLib::ExponFunc expon;
  const ExtLib::GlantzFunc glantz;
  const ExtLib::LogisticFunc logistic;
  for (const ExtLib::FunctionBase* model :
       std::vector<const ExtLib::FunctionBase*>{&expon, &glantz, &logistic}) {
    std::vector<double> start;
    model->InitialEstimate(t, p, start);
    std::vector<double> fast = start, reference;
    ASSERT_TRUE(TinyModelFit(*model, t, p, fast)) << model->GetParamCount();
    ASSERT_TRUE(ExtLib::LMFit(t, p, reference, *model, start));
    for (std::size_t k = 0; k < fast.size(); ++k) {
      EXPECT_NEAR(fast[k], reference[k], 1e-5 * std::max(1.0, std::abs(reference[k])))
          << "parameter " << k << " of a model of " << model->GetParamCount();
    }
  }
}

// The result does not depend on the pressure unit: the same wave in kPa (× 0.133322387415)
// gives the same rate constant and amplitudes scaled by the factor.
TEST(TinyModelFit, ResultDoesNotDependOnThePressureUnit) {
  const double kPaPerMmHg = 0.133322387415;
  std::vector<double> t, mmHg, kPa;
  RelaxationWave(1.0, t, mmHg);
  RelaxationWave(kPaPerMmHg, t, kPa);
  const ExtLib::GlantzFunc glantz;
  std::vector<double> a, b;
  glantz.InitialEstimate(t, mmHg, a);
  glantz.InitialEstimate(t, kPa, b);
  ASSERT_TRUE(TinyModelFit(glantz, t, mmHg, a));
  ASSERT_TRUE(TinyModelFit(glantz, t, kPa, b));
  EXPECT_NEAR(b[0], a[0], 1e-9 * std::abs(a[0]));
  EXPECT_NEAR(b[1], a[1] * kPaPerMmHg, 1e-9 * std::abs(a[1] * kPaPerMmHg));
  EXPECT_NEAR(b[2], a[2] * kPaPerMmHg, 1e-9 * std::abs(a[2] * kPaPerMmHg));
}

// A problem whose every trial point is refused, one that never settles within the iteration
// limit, and non-finite residuals all report no fit and leave the parameters as they were.
class RefusingProblem final : public ExtLib::TinyProblem {
 public:
  explicit RefusingProblem(int mode) : mode_(mode) {}
  bool Evaluate(const double* p, int m, double* r, double* jacobian) override {
    ++calls;
    // Residuals p0 − i and p1 + i: a well-posed linear problem whose solution needs steps.
    for (int i = 0; i < m; ++i) r[i] = (i % 2 ? p[1] + i : p[0] - i);
    if (jacobian) {
      for (int i = 0; i < m; ++i) {
        jacobian[i] = i % 2 ? 0.0 : 1.0;
        jacobian[m + i] = i % 2 ? 1.0 : 0.0;
      }
    }
    if (mode_ == 0) return calls == 1;                 // every point after the start refused
    if (mode_ == 2 && calls > 1) r[0] = std::nan("");  // a non-finite residual at a trial point
    return true;
  }
  int calls = 0;

 private:
  int mode_;
};

TEST(TinyUnboundedFit, RefusedOrUnsettledOrNonFinitePassesReportNoFit) {
  for (int mode : {0, 1, 2}) {
    RefusingProblem problem(mode);
    std::vector<double> params{100.0, -100.0};
    ExtLib::TinyFitOptions options;
    if (mode == 1) options.maxIterations = 1;  // the limit before the first step
    EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, 10, params, options)) << "mode " << mode;
    EXPECT_EQ(params, (std::vector<double>{100.0, -100.0})) << "mode " << mode;
  }
  // The same problem unhindered converges on the least-squares solution: p0 = mean of the even
  // i (0, 2, 4, 6, 8: 4), p1 = −(mean of the odd i) = −5.
  RefusingProblem problem(1);
  std::vector<double> params{100.0, -100.0};
  ASSERT_TRUE(ExtLib::TinyUnboundedFit(problem, 10, params));
  EXPECT_NEAR(params[0], 4.0, 1e-9);
  EXPECT_NEAR(params[1], -5.0, 1e-9);
  // Too few points, a parameter count outside 2 to 4 or a non-finite start: no fit, and the
  // problem is not evaluated.
  std::vector<double> few{1.0, 1.0};
  EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, 1, few));
  const int callsBefore = problem.calls;
  std::vector<double> one{1.0}, five(5, 1.0);
  EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, 10, one));
  EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, 10, five));
  EXPECT_EQ(problem.calls, callsBefore);
  EXPECT_EQ(one, (std::vector<double>{1.0}));
  std::vector<double> bad{std::nan(""), 1.0};
  EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, 10, bad));
}

// One value of the start point's residuals or Jacobian made infinite or NaN: at every position
// (an odd count of points, so the last one is checked on its own as well), of either sign, the
// pass reports no fit; the same problem with every value finite converges.
class OneBadValueProblem final : public ExtLib::TinyProblem {
 public:
  OneBadValueProblem(int position, double bad) : position_(position), bad_(bad) {}
  bool Evaluate(const double* p, int m, double* r, double* jacobian) override {
    for (int i = 0; i < m; ++i) r[i] = (i % 2 ? p[1] + i : p[0] - i);
    if (jacobian) {
      for (int i = 0; i < m; ++i) {
        jacobian[i] = i % 2 ? 0.0 : 1.0;
        jacobian[m + i] = i % 2 ? 1.0 : 0.0;
      }
    }
    if (first_) {
      first_ = false;
      if (position_ < m) {
        r[position_] = bad_;
      } else if (jacobian && position_ < 3 * m) {
        jacobian[position_ - m] = bad_;
      }
    }
    return true;
  }

 private:
  int position_;
  double bad_;
  bool first_ = true;
};

TEST(TinyUnboundedFit, ANonFiniteValueAnywhereReportsNoFit) {
  constexpr int kPoints = 7;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {inf, -inf, nan, -nan}) {
    for (int position = 0; position < 3 * kPoints; ++position) {
      OneBadValueProblem problem(position, bad);
      std::vector<double> params{100.0, -100.0};
      EXPECT_FALSE(ExtLib::TinyUnboundedFit(problem, kPoints, params))
          << bad << " at " << (position < kPoints ? "residual " : "Jacobian entry ")
          << (position < kPoints ? position : position - kPoints);
    }
  }
  // Finite values pass, whatever their sign and size: the start's Jacobian with one of its zeros
  // replaced by a subnormal, a negative zero or a tiny negative value still gives the
  // least-squares solution (p0 = the mean of the even i 0, 2, 4, 6: 3; p1 = −(the mean of the
  // odd i 1, 3, 5): −3).
  for (double finite : {std::numeric_limits<double>::denorm_min(), -0.0, -1e-300}) {
    for (int position : {kPoints + 1, 2 * kPoints, 3 * kPoints - 1}) {  // zeros of J
      OneBadValueProblem problem(position, finite);
      std::vector<double> params{100.0, -100.0};
      ASSERT_TRUE(ExtLib::TinyUnboundedFit(problem, kPoints, params)) << finite;
      EXPECT_NEAR(params[0], 3.0, 1e-9) << finite;
      EXPECT_NEAR(params[1], -3.0, 1e-9) << finite;
    }
  }
}

}  // namespace
