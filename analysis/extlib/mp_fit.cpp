#include "analysis/extlib/mp_fit.h"

#include <optimization.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace ExtLib {

namespace {

constexpr double kMachineEpsilon = std::numeric_limits<double>::epsilon();

struct MpContext {
  MpFunc func = nullptr;
  int m = 0;
  int n = 0;
  const MpPar* pars = nullptr;
  const MpConfig* config = nullptr;
  void* data = nullptr;
  alglib::minlmstate* state = nullptr;
  std::vector<double> x, fvec, fplus, fminus;
  std::vector<std::vector<double>> columns;
  std::vector<double*> dvec;
  int userStatus = 0;
  bool nonFinite = false;
  int nfev = 0;

  bool Analytic(int j) const { return pars && pars[j].side == kMpSideAnalytic; }
  bool Fixed(int j) const { return pars && pars[j].fixed; }

  // Evaluates the residuals at p into out (with the analytic columns when withDerivatives).
  // False, with the fit stopped, when the function asks to stop or a value is not finite.
  bool Evaluate(const double* p, std::vector<double>& out, bool withDerivatives) {
    ++nfev;
    double** d = nullptr;
    if (withDerivatives) {
      for (int j = 0; j < n; ++j) dvec[j] = Analytic(j) && !Fixed(j) ? columns[j].data() : nullptr;
      d = dvec.data();
    }
    const int rc = func(m, n, p, out.data(), d, data);
    if (rc != 0) {
      userStatus = rc < 0 ? rc : kMpErrFunc;
      alglib::minlmrequesttermination(*state);
      return false;
    }
    bool finite = std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
    if (withDerivatives) {
      for (int j = 0; j < n && finite; ++j) {
        if (!d[j]) continue;
        finite = std::all_of(columns[j].begin(), columns[j].end(),
                             [](double v) { return std::isfinite(v); });
      }
    }
    if (!finite) {
      nonFinite = true;
      alglib::minlmrequesttermination(*state);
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

  // Finite-difference column j into columns[j], around x with residuals fvec.
  bool Difference(int j) {
    const int side = pars ? pars[j].side : kMpSideAuto;
    const double x0 = x[j];
    const double h = Step(j, x0);
    std::vector<double>& column = columns[j];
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
    for (int i = 0; i < m; ++i) column[i] = (fplus[i] - fvec[i]) / signedStep;
    return true;
  }
};

void Residuals(const alglib::real_1d_array& p, alglib::real_1d_array& fi, void* ptr) {
  auto* c = static_cast<MpContext*>(ptr);
  std::copy(p.getcontent(), p.getcontent() + c->n, c->x.begin());
  c->Evaluate(c->x.data(), c->fvec, false);
  for (int i = 0; i < c->m; ++i) fi[i] = std::isfinite(c->fvec[i]) ? c->fvec[i] : 0.0;
}

void Jacobian(const alglib::real_1d_array& p, alglib::real_1d_array& fi, alglib::real_2d_array& jac,
              void* ptr) {
  auto* c = static_cast<MpContext*>(ptr);
  std::copy(p.getcontent(), p.getcontent() + c->n, c->x.begin());
  bool ok = c->Evaluate(c->x.data(), c->fvec, true);
  for (int j = 0; ok && j < c->n; ++j) {
    if (c->Fixed(j)) {
      std::fill(c->columns[j].begin(), c->columns[j].end(), 0.0);
    } else if (!c->Analytic(j)) {
      ok = c->Difference(j);
    }
  }
  for (int i = 0; i < c->m; ++i) {
    fi[i] = ok ? c->fvec[i] : 0.0;
    for (int j = 0; j < c->n; ++j) jac[i][j] = ok ? c->columns[j][i] : 0.0;
  }
}

double SumOfSquares(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return s;
}

}  // namespace

int MpFit(MpFunc func, int m, int n, double* x, const MpPar* pars, const MpConfig& config,
          void* data, MpResult& result) {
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
  if (!std::all_of(x, x + n, [](double v) { return std::isfinite(v); })) {
    return finish(kMpErrInput);
  }

  try {
    MpContext c;
    c.func = func;
    c.m = m;
    c.n = n;
    c.pars = pars;
    c.config = &config;
    c.data = data;
    c.x.assign(x, x + n);
    c.fvec.resize(m);
    c.fplus.resize(m);
    c.fminus.resize(m);
    c.columns.assign(n, std::vector<double>(m, 0.0));
    c.dvec.resize(n);

    alglib::real_1d_array start, bndl, bndu, solution;
    start.setcontent(n, x);
    bndl.setlength(n);
    bndu.setlength(n);
    for (int j = 0; j < n; ++j) {
      bndl[j] = alglib::fp_neginf;
      bndu[j] = alglib::fp_posinf;
      if (!pars) continue;
      if (pars[j].fixed) {
        bndl[j] = bndu[j] = x[j];
        continue;
      }
      if (pars[j].limited[0]) bndl[j] = pars[j].limits[0];
      if (pars[j].limited[1]) bndu[j] = pars[j].limits[1];
    }

    alglib::minlmstate state;
    c.state = &state;
    alglib::minlmcreatevj(n, m, start, state);
    alglib::minlmsetbc(state, bndl, bndu);
    alglib::minlmsetcond(state, config.xtol, std::max(config.maxiter, 0));

    if (!c.Evaluate(c.x.data(), c.fvec, false)) {
      return finish(c.userStatus != 0 ? c.userStatus : kMpErrNan);
    }
    result.orignorm = SumOfSquares(c.fvec);

    alglib::minlmoptimize(state, &Residuals, &Jacobian, nullptr, &c);
    alglib::minlmreport report;
    alglib::minlmresults(state, solution, report);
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
    std::copy(solution.getcontent(), solution.getcontent() + n, x);
    std::vector<double> residuals(m);
    if (func(m, n, x, residuals.data(), nullptr, data) == 0) {
      result.bestnorm = SumOfSquares(residuals);
    }
    return finish(status);
  } catch (const std::bad_alloc&) {
    return finish(kMpErrMemory);
  } catch (...) {
    return finish(kMpErrInput);
  }
}

}  // namespace ExtLib
