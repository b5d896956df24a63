#include "analysis/extlib/lm_min.h"

#include <cminpack.h>

#include <cmath>
#include <limits>
#include <new>

namespace ExtLib {

namespace {

struct LmContext {
  LmPlugin* plugin;
  bool nonFinite = false;
  bool threw = false;
};

// lmdif's residual callback (iflag 1: residuals at a trial point, 2: a Jacobian column).
// A trial point whose residuals overflow is made to look very poor, so that lmdif rejects the
// step and shrinks its trust region; a non-finite Jacobian column stops the minimiser.
int Residuals(void* p, int m, int, const double* x, double* fvec, int iflag) {
  auto* context = static_cast<LmContext*>(p);
  try {
    context->plugin->Evaluate(x, m, fvec);
  } catch (...) {
    // Nothing may unwind through the C minimiser.
    context->threw = true;
    return -1;
  }
  for (int i = 0; i < m; ++i) {
    if (std::isfinite(fvec[i])) continue;
    if (iflag != 1) {
      context->nonFinite = true;
      return -1;
    }
    for (int j = 0; j < m; ++j) fvec[j] = 1e100;
    break;
  }
  return 0;
}

double Norm(const std::vector<double>& v) {
  double sum = 0.0;
  for (double e : v) sum += e * e;
  return std::sqrt(sum);
}

}  // namespace

bool LmSucceeded(int outcome) { return outcome >= kLmFoundZero && outcome <= kLmTrapped; }

void LmMin(int n, double* par, int m, LmPlugin& plugin, const LmControl& control,
           LmStatus& status) {
  status = LmStatus{};
  if (n < 1 || m < n || control.ftol < 0.0 || control.xtol < 0.0 || control.gtol < 0.0 ||
      control.stepbound <= 0.0 || control.patience <= 0) {
    status.outcome = kLmInvalidInput;
    return;
  }
  try {
    std::vector<double> fvec(m), fjac(static_cast<std::size_t>(m) * n), diag(n), qtf(n);
    std::vector<double> wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    LmContext context{&plugin};

    // A start that already fits exactly needs no iteration.
    plugin.Evaluate(par, m, fvec.data());
    for (double r : fvec) {
      if (!std::isfinite(r)) {
        status.nfev = 1;
        status.outcome = kLmExploded;
        status.fnorm = std::numeric_limits<double>::quiet_NaN();
        return;
      }
    }
    if (Norm(fvec) <= std::numeric_limits<double>::min()) {
      status.nfev = 1;
      status.outcome = kLmFoundZero;
      return;
    }

    int nfev = 0;
    const int info = lmdif(&Residuals, &context, m, n, par, fvec.data(), control.ftol, control.xtol,
                           control.gtol, control.patience * (n + 1), control.epsilon, diag.data(),
                           /*mode*/ 1, control.stepbound,
                           /*nprint*/ 0, &nfev, fjac.data(), m, ipvt.data(), qtf.data(), wa1.data(),
                           wa2.data(), wa3.data(), wa4.data());
    status.nfev = nfev + 1;
    if (context.nonFinite) {
      status.outcome = kLmExploded;
      status.fnorm = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    // lmdif leaves fvec at the returned parameters.
    status.fnorm = Norm(fvec);
    if (info < 0 || context.threw) {
      status.outcome = kLmStopped;
    } else if (info == 0) {
      status.outcome = kLmInvalidInput;
    } else if (status.fnorm <= std::numeric_limits<double>::min()) {
      status.outcome = kLmFoundZero;
    } else {
      status.outcome = info;  // 1 … 8 carry the same meaning
    }
  } catch (const std::bad_alloc&) {
    status.outcome = kLmNoMemory;
  } catch (...) {
    status.outcome = kLmStopped;
  }
}

}  // namespace ExtLib
