#include "analysis/extlib/mp_fit.h"

#include <cminpack.h>
#include <optimization.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "analysis/extlib/all_finite.h"

namespace ExtLib {

namespace {

constexpr double kMachineEpsilon = std::numeric_limits<double>::epsilon();
// Sum-of-squares and orthogonality tolerances of the unlimited MINPACK-1 run.
// ftol is tighter than MINPACK-1's customary 1e-10: the run then stops no earlier than the
// general optimiser's scaled-step test would (fits agree to about 1e-8 relative, the step
// test's own precision; at 1e-10 they differ by up to 1e-6 on noisy beats).
constexpr double kMinpackFtol = 1e-13;
constexpr double kMinpackGtol = 1e-10;

// Two doubles side by side: the difference quotients are formed in pairs.
using Double2 = double __attribute__((vector_size(16)));

// column[i] = (plus[i] − base[i]) / step for i < m, two at a time: each the same exactly rounded
// difference and quotient as one at a time.
void DifferenceQuotients(const double* plus, const double* base, double step, int m,
                         double* column) {
  const Double2 h = {step, step};
  int i = 0;
  for (; i + 2 <= m; i += 2) {
    Double2 a, b;
    std::memcpy(&a, plus + i, sizeof a);
    std::memcpy(&b, base + i, sizeof b);
    const Double2 q = (a - b) / h;
    std::memcpy(column + i, &q, sizeof q);
  }
  for (; i < m; ++i) column[i] = (plus[i] - base[i]) / step;
}

}  // namespace

// One problem's callbacks and buffers, and the ALGLIB optimiser that is kept between fits of
// the same dimensions.
struct MpFitWorkspace::Impl {
  MpFunc func = nullptr;
  int m = 0;
  int n = 0;
  const MpPar* pars = nullptr;
  const MpConfig* config = nullptr;
  void* data = nullptr;
  std::vector<double> x, fvec, fplus, fminus;
  std::vector<double> columns;  // n columns of m values, column j at j·m
  std::vector<double*> dvec;
  int userStatus = 0;
  bool nonFinite = false;
  int nfev = 0;
  bool watchLimits = false;  // stop at the first evaluated point outside a limit
  bool leftLimits = false;   // ... and that happened

  // The optimiser, created for stateM residuals and stateN parameters; restarted for the next
  // fit of the same dimensions unless the last fit was stopped from inside.
  // Created on the first limited run: its construction is costly and a fit that the unlimited
  // run settles never needs it.
  std::unique_ptr<alglib::minlmstate> state;
  alglib::minlmreport report;
  alglib::real_1d_array start, bndl, bndu, solution;
  alglib::real_1d_array unlimitedLower, unlimitedUpper;  // −∞ and +∞
  int stateM = 0;
  int stateN = 0;
  bool stateReusable = false;

  // The unlimited MINPACK run (cminpack's lmder) and its buffers; fjac holds n columns of m.
  std::vector<double> lmX, lmFvec, lmFjac, lmDiag, lmQtf, lmWa1, lmWa2, lmWa3, lmWa4;
  std::vector<int> lmIpvt;
  int lmIterations = 0;
  std::exception_ptr lmException;  // thrown by the residual function inside lmder

  bool AllAnalytic() const {
    for (int j = 0; j < n; ++j) {
      if (!Analytic(j)) return false;
    }
    return true;
  }
  bool Analytic(int j) const { return pars && pars[j].side == kMpSideAnalytic; }
  bool Fixed(int j) const { return pars && pars[j].fixed; }
  double* Column(int j) { return columns.data() + static_cast<std::size_t>(j) * m; }

  void Prepare(MpFunc f, int mm, int nn, const MpPar* p, const MpConfig* c, void* d) {
    func = f;
    m = mm;
    n = nn;
    pars = p;
    config = c;
    data = d;
    x.resize(n);
    fvec.resize(m);
    fplus.resize(m);
    fminus.resize(m);
    columns.assign(static_cast<std::size_t>(n) * m, 0.0);
    dvec.resize(n);
    userStatus = 0;
    nonFinite = false;
    nfev = 0;
    watchLimits = false;
    leftLimits = false;
  }

  bool OutsideLimits(const double* p) const {
    for (int j = 0; pars && j < n; ++j) {
      if ((pars[j].limited[0] && p[j] < pars[j].limits[0]) ||
          (pars[j].limited[1] && p[j] > pars[j].limits[1])) {
        return true;
      }
    }
    return false;
  }

  // Evaluates the residuals at p into out (with the analytic columns when withDerivatives).
  // False, with the fit stopped, when the function asks to stop or a value is not finite.
  bool Evaluate(const double* p, std::vector<double>& out, bool withDerivatives) {
    if (watchLimits && OutsideLimits(p)) {
      leftLimits = true;
      if (state) alglib::minlmrequesttermination(*state);
      return false;
    }
    ++nfev;
    double** d = nullptr;
    if (withDerivatives) {
      for (int j = 0; j < n; ++j) dvec[j] = Analytic(j) && !Fixed(j) ? Column(j) : nullptr;
      d = dvec.data();
    }
    const int rc = func(m, n, p, out.data(), d, data);
    if (rc != 0) {
      userStatus = rc < 0 ? rc : kMpErrFunc;
      if (state) alglib::minlmrequesttermination(*state);
      return false;
    }
    bool finite = AllFinite(out.data(), static_cast<std::size_t>(m));
    if (withDerivatives) {
      for (int j = 0; j < n && finite; ++j) {
        if (d[j]) finite = AllFinite(d[j], static_cast<std::size_t>(m));
      }
    }
    if (!finite) {
      nonFinite = true;
      if (state) alglib::minlmrequesttermination(*state);
      return false;
    }
    return true;
  }

  double Step(int j, double value) const {
    double h = 0.0;
    if (pars && pars[j].step > 0.0) {
      h = pars[j].step;
    } else if (pars && pars[j].relstep > 0.0) {
      h = pars[j].relstep * std::abs(value);
    } else {
      h = std::sqrt(std::max(config->epsfcn, kMachineEpsilon)) * std::abs(value);
    }
    return h > 0.0 ? h : std::sqrt(std::max(config->epsfcn, kMachineEpsilon));
  }

  // Finite-difference column j, around x with residuals fvec.
  bool Difference(int j) {
    const int side = pars ? pars[j].side : kMpSideAuto;
    const double x0 = x[j];
    const double h = Step(j, x0);
    double* column = Column(j);
    if (side == kMpSideBoth) {
      x[j] = x0 + h;
      const bool ok = Evaluate(x.data(), fplus, false);
      x[j] = x0 - h;
      const bool ok2 = ok && Evaluate(x.data(), fminus, false);
      x[j] = x0;
      if (!ok2) return false;
      for (int i = 0; i < m; ++i) column[i] = (fplus[i] - fminus[i]) / (2.0 * h);
      return true;
    }
    double signedStep = side == kMpSideBackward ? -h : h;
    // Stay inside the limits: step away from a limit the difference would cross.
    if (pars && signedStep > 0.0 && pars[j].limited[1] && x0 + h > pars[j].limits[1]) {
      signedStep = -h;
    } else if (pars && signedStep < 0.0 && pars[j].limited[0] && x0 - h < pars[j].limits[0]) {
      signedStep = h;
    }
    x[j] = x0 + signedStep;
    const bool ok = Evaluate(x.data(), fplus, false);
    x[j] = x0;
    if (!ok) return false;
    DifferenceQuotients(fplus.data(), fvec.data(), signedStep, m, column);
    return true;
  }
};

namespace {

using Impl = MpFitWorkspace::Impl;

void Residuals(const alglib::real_1d_array& p, alglib::real_1d_array& fi, void* ptr) {
  auto* c = static_cast<Impl*>(ptr);
  std::copy(p.getcontent(), p.getcontent() + c->n, c->x.begin());
  double* out = fi.getcontent();
  // Every residual finite (Evaluate checked them): handed over as they are.
  if (c->Evaluate(c->x.data(), c->fvec, false)) {
    std::copy_n(c->fvec.data(), c->m, out);
    return;
  }
  for (int i = 0; i < c->m; ++i) out[i] = std::isfinite(c->fvec[i]) ? c->fvec[i] : 0.0;
}

void Jacobian(const alglib::real_1d_array& p, alglib::real_1d_array& fi, alglib::real_2d_array& jac,
              void* ptr) {
  auto* c = static_cast<Impl*>(ptr);
  std::copy(p.getcontent(), p.getcontent() + c->n, c->x.begin());
  bool ok = c->Evaluate(c->x.data(), c->fvec, true);
  for (int j = 0; ok && j < c->n; ++j) {
    if (c->Fixed(j)) {
      std::fill(c->Column(j), c->Column(j) + c->m, 0.0);
    } else if (!c->Analytic(j)) {
      ok = c->Difference(j);
    }
  }
  double* out = fi.getcontent();
  // The matrix's row pointers, read once (jac[i] is a call into the library per row).
  double* const* rows = jac.c_ptr()->ptr.pp_double;
  const int m = c->m;
  if (!ok) {
    std::fill_n(out, m, 0.0);
    for (int i = 0; i < m; ++i) std::fill_n(rows[i], c->n, 0.0);
    return;
  }
  std::copy_n(c->fvec.data(), m, out);
  const double* const columns = c->columns.data();  // column j at j·m
  for (int i = 0; i < m; ++i) {
    double* row = rows[i];
    for (int j = 0; j < c->n; ++j) row[j] = columns[static_cast<std::size_t>(j) * m + i];
  }
}

// The residual function within lmder's callback: nothing may unwind through the C minimiser, so
// an exception is kept for RunUnlimitedLmder to rethrow and the run ends.
int CallWithinLmder(Impl& c, int m, int n, const double* x, double* fvec, double** dvec) {
  try {
    return c.func(m, n, x, fvec, dvec, c.data);
  } catch (...) {
    c.lmException = std::current_exception();
    return 0;
  }
}

// lmder's callback (iflag 1: residuals at x into fvec; 2: the analytic Jacobian at x into fjac,
// column-major with leading dimension ldfjac; 0: progress report). A point outside the limits,
// a stop asked by the residual function, an exception or a value that is not finite ends the
// run (negative return); MpFit then ends the fit on a stop and falls back to the limited run
// otherwise.
int LmderCallback(void* ptr, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac,
                  int iflag) {
  auto* c = static_cast<Impl*>(ptr);
  if (iflag == 0) return 0;
  if (c->OutsideLimits(x)) {
    c->leftLimits = true;
    return -1;
  }
  ++c->nfev;
  if (iflag == 1) {
    const int rc = CallWithinLmder(*c, m, n, x, fvec, nullptr);
    if (c->lmException) return -1;
    if (rc != 0) {
      c->userStatus = rc < 0 ? rc : kMpErrFunc;
      return -1;
    }
    if (!AllFinite(fvec, static_cast<std::size_t>(m))) {
      c->nonFinite = true;
      return -1;
    }
    return 0;
  }
  for (int j = 0; j < n; ++j) c->dvec[j] = fjac + static_cast<std::size_t>(j) * ldfjac;
  const int rc = CallWithinLmder(*c, m, n, x, c->fminus.data(), c->dvec.data());
  if (c->lmException) return -1;
  if (rc != 0) {
    c->userStatus = rc < 0 ? rc : kMpErrFunc;
    return -1;
  }
  for (int j = 0; j < n; ++j) {
    const double* column = fjac + static_cast<std::size_t>(j) * ldfjac;
    if (!AllFinite(column, static_cast<std::size_t>(m))) {
      c->nonFinite = true;
      return -1;
    }
  }
  return 0;
}

// The unlimited run on cminpack's lmder (MINPACK-1 Levenberg–Marquardt with the analytic
// Jacobian) from the start values x: ftol kMinpackFtol, gtol kMinpackGtol, xtol from the
// configuration. Returns lmder's info (1–4 converged) when every point it evaluated stayed
// inside the limits and nothing stopped it, else 0; on success c.lmX holds the solution and
// c.lmFvec its residuals. Rethrows an exception of the residual function.
int RunUnlimitedLmder(Impl& c, const double* x, const MpConfig& config) {
  const int m = c.m, n = c.n;
  c.lmX.assign(x, x + n);
  c.lmFvec.resize(m);
  c.lmFjac.resize(static_cast<std::size_t>(m) * n);
  c.lmDiag.resize(n);
  c.lmQtf.resize(n);
  c.lmWa1.resize(n);
  c.lmWa2.resize(n);
  c.lmWa3.resize(n);
  c.lmWa4.resize(m);
  c.lmIpvt.resize(n);
  c.userStatus = 0;
  c.nonFinite = false;
  c.leftLimits = false;
  c.lmException = nullptr;
  constexpr int kNoEvaluationLimit = 1 << 30;
  const int maxfev = config.maxiter > 0 && config.maxiter < kNoEvaluationLimit / (n + 1)
                         ? config.maxiter * (n + 1)
                         : kNoEvaluationLimit;
  int nfev = 0, njev = 0;
  const int info =
      lmder(&LmderCallback, &c, m, n, c.lmX.data(), c.lmFvec.data(), c.lmFjac.data(), m,
            kMinpackFtol, std::max(config.xtol, 0.0), kMinpackGtol, maxfev, c.lmDiag.data(),
            /*mode*/ 1, /*factor*/ 100.0, /*nprint*/ 0, &nfev, &njev, c.lmIpvt.data(),
            c.lmQtf.data(), c.lmWa1.data(), c.lmWa2.data(), c.lmWa3.data(), c.lmWa4.data());
  c.lmIterations = njev;
  if (c.lmException) {
    std::exception_ptr e = c.lmException;
    c.lmException = nullptr;
    std::rethrow_exception(e);
  }
  if (info < 1 || info > 4 || c.userStatus != 0 || c.nonFinite || c.leftLimits) return 0;
  if (!AllFinite(c.lmX.data(), static_cast<std::size_t>(n)) || c.OutsideLimits(c.lmX.data()))
    return 0;
  return info;
}

double SumOfSquares(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return s;
}

}  // namespace

MpFitWorkspace::MpFitWorkspace() = default;
MpFitWorkspace::~MpFitWorkspace() = default;
MpFitWorkspace::MpFitWorkspace(const MpFitWorkspace&) {}
MpFitWorkspace& MpFitWorkspace::operator=(const MpFitWorkspace&) { return *this; }

int MpFit(MpFunc func, int m, int n, double* x, const MpPar* pars, const MpConfig& config,
          void* data, MpResult& result) {
  MpFitWorkspace workspace;
  return MpFit(func, m, n, x, pars, config, data, result, workspace);
}

int MpFit(MpFunc func, int m, int n, double* x, const MpPar* pars, const MpConfig& config,
          void* data, MpResult& result, MpFitWorkspace& workspace) {
  result = MpResult{};
  auto finish = [&result](int status) {
    result.status = status;
    return status;
  };
  if (!func || !x || n < 1 || m < 1) return finish(kMpErrInput);
  int nfree = n;
  if (pars) {
    nfree = 0;
    for (int j = 0; j < n; ++j) {
      if (pars[j].fixed) continue;
      ++nfree;
      if (pars[j].limited[0] && pars[j].limited[1] && pars[j].limits[0] > pars[j].limits[1]) {
        return finish(kMpErrBounds);
      }
      if ((pars[j].limited[0] && x[j] < pars[j].limits[0]) ||
          (pars[j].limited[1] && x[j] > pars[j].limits[1])) {
        return finish(kMpErrInitBounds);
      }
    }
  }
  if (m < nfree) return finish(kMpErrDof);
  if (!AllFinite(x, static_cast<std::size_t>(n))) return finish(kMpErrInput);

  try {
    if (!workspace.impl_) workspace.impl_ = std::make_unique<Impl>();
    Impl& c = *workspace.impl_;
    c.Prepare(func, m, n, pars, &config, data);
    std::copy(x, x + n, c.x.begin());

    c.start.setcontent(n, x);
    if (c.bndl.length() != n) {
      c.bndl.setlength(n);
      c.bndu.setlength(n);
    }
    for (int j = 0; j < n; ++j) {
      c.bndl[j] = alglib::fp_neginf;
      c.bndu[j] = alglib::fp_posinf;
      if (!pars) continue;
      if (pars[j].fixed) {
        c.bndl[j] = c.bndu[j] = x[j];
        continue;
      }
      if (pars[j].limited[0]) c.bndl[j] = pars[j].limits[0];
      if (pars[j].limited[1]) c.bndu[j] = pars[j].limits[1];
    }

    if (!c.Evaluate(c.x.data(), c.fvec, false)) {
      c.stateReusable = false;  // the evaluation asked the optimiser to stop
      return finish(c.userStatus != 0 ? c.userStatus : kMpErrNan);
    }
    result.orignorm = SumOfSquares(c.fvec);

    // Runs the optimiser from the start values, with the limits or without them (then watching
    // that no evaluated point leaves them). A fresh optimiser and a restarted one with the same
    // settings run the same iterations.
    auto run = [&](bool limited) {
      if (c.state && c.stateReusable && c.stateM == m && c.stateN == n) {
        alglib::minlmrestartfrom(*c.state, c.start);
      } else {
        if (!c.state) c.state = std::make_unique<alglib::minlmstate>();
        alglib::minlmcreatevj(n, m, c.start, *c.state);
        c.stateM = m;
        c.stateN = n;
      }
      if (limited) {
        alglib::minlmsetbc(*c.state, c.bndl, c.bndu);
      } else {
        alglib::minlmsetbc(*c.state, c.unlimitedLower, c.unlimitedUpper);
      }
      alglib::minlmsetcond(*c.state, config.xtol, std::max(config.maxiter, 0));
      c.stateReusable = false;
      c.userStatus = 0;
      c.nonFinite = false;
      c.watchLimits = !limited;
      c.leftLimits = false;
      std::copy(x, x + n, c.x.begin());
      alglib::minlmoptimize(*c.state, &Residuals, &Jacobian, nullptr, &c);
      alglib::minlmresults(*c.state, c.solution, c.report);
      c.watchLimits = false;
      // A fit stopped from inside leaves a termination request behind: start afresh next time.
      c.stateReusable = c.userStatus == 0 && !c.nonFinite && !c.leftLimits;
    };

    // The unlimited run first (MpConfig::unboundedFirst) when some parameter is limited and
    // none is fixed.
    bool tryUnlimited = config.unboundedFirst && pars;
    if (tryUnlimited) {
      bool anyLimit = false, anyFixed = false;
      for (int j = 0; j < n; ++j) {
        anyFixed = anyFixed || pars[j].fixed;
        anyLimit = anyLimit || pars[j].limited[0] || pars[j].limited[1];
      }
      tryUnlimited = anyLimit && !anyFixed;
    }
    bool probed = false;
    if (tryUnlimited && c.AllAnalytic()) {
      // With every derivative analytic the unlimited run is MINPACK-1's own (lmder): while no
      // point leaves the limits it takes the limited MINPACK-1 fit's path, at a fraction of the
      // general optimiser's cost.
      const int info = RunUnlimitedLmder(c, x, config);
      // The residual function's stop ends the fit; it is not retried with the limits.
      if (c.userStatus != 0) return finish(c.userStatus);
      if (info > 0) {
        static constexpr int kStatusOfInfo[] = {kMpErrInput, kMpOkChi, kMpOkPar, kMpOkBoth,
                                                kMpOkDir};
        result.niter = c.lmIterations;
        result.nfev = c.nfev;
        result.bestnorm = SumOfSquares(c.lmFvec);
        std::copy(c.lmX.begin(), c.lmX.end(), x);
        return finish(kStatusOfInfo[info]);
      }
    } else if (tryUnlimited) {
      if (c.unlimitedLower.length() != n) {
        c.unlimitedLower.setlength(n);
        c.unlimitedUpper.setlength(n);
      }
      for (int j = 0; j < n; ++j) {
        c.unlimitedLower[j] = alglib::fp_neginf;
        c.unlimitedUpper[j] = alglib::fp_posinf;
      }
      run(false);
      if (c.userStatus != 0) return finish(c.userStatus);
      probed = c.stateReusable && c.report.terminationtype > 0 &&
               !c.OutsideLimits(c.solution.getcontent());
    }
    if (!probed) run(true);
    const alglib::minlmreport& report = c.report;
    result.niter = static_cast<int>(report.iterationscount);
    result.nfev = c.nfev;
    if (c.userStatus != 0) return finish(c.userStatus);
    if (c.nonFinite || report.terminationtype == -8) return finish(kMpErrNan);

    int status = kMpErrInput;
    switch (report.terminationtype) {
      case 1:
        status = kMpOkChi;
        break;
      case 2:
        status = kMpOkPar;
        break;
      case 4:
        status = kMpOkDir;
        break;
      case 5:
        status = kMpMaxIter;
        break;
      case 7:
        status = kMpXtol;
        break;
      case -3:
        status = kMpErrBounds;
        break;
      // Other positive codes are fits too; anything else is a failure.
      default:
        status = report.terminationtype > 0 ? kMpOkPar : kMpErrInput;
        break;
    }
    if (status <= 0) return finish(status);
    std::copy(c.solution.getcontent(), c.solution.getcontent() + n, x);
    if (func(m, n, x, c.fplus.data(), nullptr, data) == 0) result.bestnorm = SumOfSquares(c.fplus);
    return finish(status);
  } catch (const std::bad_alloc&) {
    if (workspace.impl_) workspace.impl_->stateReusable = false;
    return finish(kMpErrMemory);
  } catch (...) {
    if (workspace.impl_) workspace.impl_->stateReusable = false;
    return finish(kMpErrInput);
  }
}

}  // namespace ExtLib
