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

double Norm(const double* v, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += v[i] * v[i];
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
    // The solver's arrays, zeroed, in one allocation: fvec and wa4 (m each), fjac (m · n),
    // diag, qtf, wa1, wa2 and wa3 (n each).
    const std::size_t ms = static_cast<std::size_t>(m), ns = static_cast<std::size_t>(n);
    std::vector<double> work(ms * (ns + 2) + 5 * ns);
    double* const fvec = work.data();
    double* const wa4 = fvec + ms;
    double* const fjac = wa4 + ms;
    double* const diag = fjac + ms * ns;
    double* const qtf = diag + ns;
    double* const wa1 = qtf + ns;
    double* const wa2 = wa1 + ns;
    double* const wa3 = wa2 + ns;
    std::vector<int> ipvt(n);
    LmContext context{&plugin};

    // A start that already fits exactly needs no iteration.
    plugin.Evaluate(par, m, fvec);
    for (std::size_t i = 0; i < ms; ++i) {
      if (!std::isfinite(fvec[i])) {
        status.nfev = 1;
        status.outcome = kLmExploded;
        status.fnorm = std::numeric_limits<double>::quiet_NaN();
        return;
      }
    }
    if (Norm(fvec, ms) <= std::numeric_limits<double>::min()) {
      status.nfev = 1;
      status.outcome = kLmFoundZero;
      return;
    }

    int nfev = 0;
    const int info = lmdif(&Residuals, &context, m, n, par, fvec, control.ftol, control.xtol,
                           control.gtol, control.patience * (n + 1), control.epsilon, diag,
                           /*mode*/ 1, control.stepbound,
                           /*nprint*/ 0, &nfev, fjac, m, ipvt.data(), qtf, wa1, wa2, wa3, wa4);
    status.nfev = nfev + 1;
    if (context.nonFinite) {
      status.outcome = kLmExploded;
      status.fnorm = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    // lmdif leaves fvec at the returned parameters.
    status.fnorm = Norm(fvec, ms);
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
