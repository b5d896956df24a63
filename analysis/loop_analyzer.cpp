// loop_analyzer.cpp — the loop driver of CardyxAnalyzer and the computation of a loop's fields.
#include "analysis/loop_analyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/calc_class_tables.h"
#include "analysis/extlib/end_systole.h"
#include "analysis/extlib/savitzky_golay_filter.h"
#include "analysis/extlib/tau_fit.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

namespace {

constexpr std::int32_t kEnd = kRecordEndOffset;
constexpr std::int32_t kEdpReader = 2;

// Backward differences: y[0] = y[1] = (x[1] - x[0]) / dt, y[i] = (x[i] - x[i-1]) / dt. The
// difference is formed in float, scaled in double and stored as float. y is resized to x's size
// (zeros) and left so for fewer than 3 samples or dt <= 0. Returns whether it was computed.
bool BackwardDifferences(const std::vector<float>& x, double dt, std::vector<float>& y) {
  y.assign(x.size(), 0.0f);
  if (x.size() < 3 || !(dt > 0.0)) return false;
  const double inv = 1.0 / dt;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const float diff = x[i] - x[i - 1];
    y[i] = static_cast<float>(static_cast<double>(diff) * inv);
  }
  y[0] = y[1];
  return true;
}

double Invalid() { return InvalidNumber(); }

}  // namespace

ExtLib::DerivativeFilterFactory AnalysisDerivativeFilterFactory() {
  return &ExtLib::SavitzkyGolayFilter::Create;
}

void DetEx_EventDetectorParams::ReadText(std::istream& in) {
  std::int32_t value = 0;
  if (in >> value) tauType = value;
  if (in >> value) strokeVolumeMode = value;
  ReadLimits(in);
  if (in >> value) endSystolicMode = value;
  if (in >> value) ejectionFractionMethod = value;
}

void DetEx_EventDetectorParams::WriteText(std::ostream& out) const {
  out << tauType << strokeVolumeMode;
  WriteLimits(out);
  out << endSystolicMode << ejectionFractionMethod << '\0';
}

void DetEx_EventDetectorParams::BindSources(std::int32_t count, IUnknown* const* sources,
                                            IUnknown* const*) {
  if (count < 3 || !sources) return;
  readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[0]));
  readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[1]));
  readers.push_back(std::make_unique<EEH3::EventWrapperEx<CardyxEdpEvent>>(sources[2]));
}

LONG DetEx_EventAlgorithm::EventTypeId() { return static_cast<LONG>(GetLoopEventTypeId()); }

void ComputeLoop(CardyxEvent& out, double dt, DetEx_DetectorState& st,
                 DetEx_EventDetectorParams& params) {
  const std::vector<float>& p = st.p;
  const std::vector<float>& v = st.v;
  const std::size_t np = p.size();
  const std::size_t nv = v.size();
  // Step 6: status and HR are written for every loop (an empty one too).
  out.status = kLoopStatusComputed;
  out.padding = 0;
  out.reserved = Invalid();
  {
    const double tEnd = static_cast<double>(st.following.tick) + st.following.fraction;
    const double tStart = static_cast<double>(out.base.tick) + out.base.fraction;
    out.hr = (tEnd >= 0.0 && dt > 0.0) ? 60.0 / ((tEnd - tStart) * dt) : Invalid();
  }
  out.ves = out.pes = out.piso = out.espvrSlope = Invalid();
  out.endSystolicSample = kNoEndSystolicSample;
  out.endSystolicIndex = 0;
  out.startIndex = 0;
  const std::size_t n = std::min(np, nv);
  out.endSample = out.firstSample + static_cast<std::int32_t>(n);
  if (np == 0) return;

  // One pass: extremes, sum, the largest P/V.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double pmax = -kInf, pmin = kInf, sum = 0.0, vmax = Invalid(), vmin = Invalid();
  double bestRatio = -kInf;
  std::int32_t ipmax = -1, ipmin = -1, iratio = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double pi = p[i];
    const double vi = v[i];
    if (pi > pmax) {
      pmax = pi;
      ipmax = static_cast<std::int32_t>(i);
    }
    if (pi < pmin) {
      pmin = pi;
      ipmin = static_cast<std::int32_t>(i);
    }
    sum += pi;
    if (!std::isnan(vi)) {
      if (std::isnan(vmax) || vi > vmax) vmax = vi;
      if (std::isnan(vmin) || vi < vmin) vmin = vi;
    }
    const double r = pi / vi;
    if (r > bestRatio) {
      bestRatio = r;
      iratio = static_cast<std::int32_t>(i);
    }
  }
  // End-systolic point.
  if (params.endSystolicMode == 0) {
    if (iratio >= 0) {
      out.pes = p[static_cast<std::size_t>(iratio)];
      out.ves = v[static_cast<std::size_t>(iratio)];
      out.endSystolicIndex = iratio;
      out.endSystolicSample = out.firstSample + iratio;
    }
  } else if (params.endSystolicMode == 1) {
    EndSystoleFit fit;
    if (FitSinusoidalEndSystole(p, v, dt, fit, params.filter, st.endSystole)) {
      out.endSystolicIndex = fit.index;
      out.endSystolicSample = out.firstSample + fit.index;
      out.pes = fit.pes;
      out.ves = fit.ves;
      out.piso = fit.piso;
      const double dv = fit.vref - fit.ves;
      out.espvrSlope = dv == 0.0 ? 0.0 : (fit.piso - fit.pes) / dv;
    }
  }

  out.pmax = ipmax >= 0 ? pmax : Invalid();
  out.pmin = ipmin >= 0 ? pmin : Invalid();
  out.pmaxIndex = ipmax;
  out.pminIndex = ipmin;
  out.vmax = vmax;
  out.vmin = vmin;
  out.pmean = sum / static_cast<double>(np);

  // Derivatives and their extremes.
  const bool haveDp = BackwardDifferences(p, dt, st.dp);
  const bool haveDv = BackwardDifferences(v, dt, st.dv);
  double dpMax = -kInf, dpMin = kInf, dvMax = -kInf, dvMin = Invalid(), powMax = Invalid();
  std::int32_t idpMax = -1, idpMin = -1, idvMax = -1;
  if (haveDp && haveDv) {
    const std::size_t m = std::min(st.dp.size(), st.dv.size());
    for (std::size_t j = 0; j < m; ++j) {
      const double dpj = st.dp[j];
      const double dvj = st.dv[j];
      if (dpj > dpMax) {
        dpMax = dpj;
        idpMax = static_cast<std::int32_t>(j);
      }
      if (dpj < dpMin) {
        dpMin = dpj;
        idpMin = static_cast<std::int32_t>(j);
      }
      if (dvj > dvMax) {
        dvMax = dvj;
        idvMax = static_cast<std::int32_t>(j);
      }
      if (!std::isnan(dvj) && (std::isnan(dvMin) || dvj < dvMin)) dvMin = dvj;
      const double pw = static_cast<double>(p[j]) * dvj;
      if (!std::isnan(pw) && (std::isnan(powMax) || pw > powMax)) powMax = pw;
    }
  }
  out.dpdtMaxIndex = idpMax;
  out.dpdtMax = idpMax >= 0 ? dpMax : Invalid();
  out.vAtDpdtMax =
      idpMax >= 0 ? static_cast<double>(v[static_cast<std::size_t>(idpMax)]) : Invalid();
  out.pAtDpdtMax =
      idpMax >= 0 ? static_cast<double>(p[static_cast<std::size_t>(idpMax)]) : Invalid();
  out.dpdtMin = idpMin >= 0 ? dpMin : Invalid();
  out.vAtDpdtMin =
      idpMin >= 0 ? static_cast<double>(v[static_cast<std::size_t>(idpMin)]) : Invalid();
  out.dvdtMax = idvMax >= 0 ? dvMax : Invalid();
  out.pAtDvdtMax =
      idvMax >= 0 ? static_cast<double>(p[static_cast<std::size_t>(idvMax)]) : Invalid();
  out.dvdtMin = std::isnan(dvMin) ? Invalid() : dvMin;
  out.powMax = std::isnan(powMax) ? Invalid() : powMax;

  out.ped = p[0];
  if (nv > 0) out.ved = v[0];

  // Stroke work: the shoelace area relative to the first sample.
  {
    const double p0 = p[0];
    const double v0 = nv > 0 ? static_cast<double>(v[0]) : 0.0;
    double area = 0.0, pPrev = 0.0, vPrev = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double pj = static_cast<double>(p[j]) - p0;
      const double vj = static_cast<double>(v[j]) - v0;
      area += pj * vPrev - vj * pPrev;
      pPrev = pj;
      vPrev = vj;
    }
    out.sw = 0.5 * area;
  }

  out.tau = ComputeTau(params.tauType, p, dt);

  // Stroke volume.
  if (params.strokeVolumeMode == 1) {
    out.sv = vmax - vmin;
  } else if (params.strokeVolumeMode == 0) {
    double edv = Invalid();
    if (idpMax >= 0) {
      const std::int64_t c = idpMax;
      std::int64_t w = static_cast<std::int64_t>(static_cast<double>(nv) * 0.03);
      if (c + w >= static_cast<std::int64_t>(np)) w = static_cast<std::int64_t>(np) - c - 1;
      const double threshold = 0.5 * dpMax;
      double s = 0.0;
      std::int64_t count = 0;
      const std::int64_t last = std::min<std::int64_t>(c + w, static_cast<std::int64_t>(n) - 1);
      for (std::int64_t i = std::max<std::int64_t>(0, c - w); i <= last; ++i) {
        if (st.dp[static_cast<std::size_t>(i)] > threshold) {
          s += v[static_cast<std::size_t>(i)];
          ++count;
        }
      }
      if (count > 0) edv = s / static_cast<double>(count);
    }
    double esv = Invalid();
    if (ipmax >= 0 && ipmin >= 0) {
      const double t1 = pmin + (pmax - pmin) / 3.0;
      const double t2 = pmin + 2.0 * (pmax - pmin) / 3.0;
      const std::int64_t s = ipmin >= ipmax ? ipmin : static_cast<std::int64_t>(n) - 1;
      std::int64_t n2 = 0;
      for (std::int64_t i = s; i >= 0; --i) {
        if (p[static_cast<std::size_t>(i)] > t1) {
          n2 = i;
          break;
        }
      }
      std::int64_t n3 = 0;
      for (std::int64_t i = n2; i >= 0; --i) {
        if (p[static_cast<std::size_t>(i)] > t2) {
          n3 = i;
          break;
        }
      }
      double total = 0.0;
      for (std::int64_t i = n3; i <= n2; ++i) total += v[static_cast<std::size_t>(i)];
      esv = total / static_cast<double>(n2 - n3 + 1);
    }
    out.stableEdv = edv;
    out.stableEsv = esv;
    out.sv = edv - esv;
  }

  if (params.ejectionFractionMethod == 0) {
    out.ef = out.sv * 100.0 / out.vAtDpdtMax;
  } else if (params.ejectionFractionMethod == 1) {
    out.ef = out.sv / out.ved * 100.0;
  }
  // Results of arithmetic on invalid values are NaNs of other payloads; keep one marker.
  for (double* d : {&out.sv, &out.ef, &out.stableEdv, &out.stableEsv, &out.pmean, &out.sw, &out.hr,
                    &out.tau, &out.espvrSlope}) {
    if (std::isnan(*d)) *d = Invalid();
  }
}

bool DetEx_EventAlgorithm::Step(DetEx_DetectorState& st, DetEx_EventDetectorParams& params,
                                CardyxEvent& out) {
  if (st.finished || params.readers.size() < 3) {
    st.next = kEnd;
    return false;
  }
  auto& pr = static_cast<EEH3::FloatExWrapper&>(*params.readers[0]);
  auto& vr = static_cast<EEH3::FloatExWrapper&>(*params.readers[1]);
  auto& ev = static_cast<EEH3::EventWrapper&>(*params.readers[kEdpReader]);
  for (;;) {
    switch (st.phase) {
      case 0:
      case 1: {
        st.waitingSource = kEdpReader;
        if (!ev.HasData()) {
          const std::int32_t pos = ev.Position();
          st.next = (st.finished || pos == kEnd) ? kEnd : pos + 1;
          return false;
        }
        st.current = ev.CurrentBase();
        out.firstSample = st.current.tick;
        st.phase = 2;
        ev.Advance();
        break;
      }
      case 2: {
        if (!ev.HasData()) {
          if (ev.finished) {
            st.phase = 4;
            break;
          }
          st.waitingSource = kEdpReader;
          return false;
        }
        st.following = ev.CurrentBase();
        const std::int32_t start = st.current.tick;
        const std::int32_t end = st.following.tick;
        if (st.stepLimit >= 0 && start >= st.stepLimit) {
          st.next = st.stepLimit;
          return false;
        }
        st.next = start + 1;
        pr.Seek(start);
        vr.Seek(start);
        out.firstSample = start;
        const std::size_t length = end > start ? static_cast<std::size_t>(end - start) : 0;
        st.p.assign(length, 0.0f);
        st.v.assign(length, 0.0f);
        std::size_t index = 0;
        while (index < length && (pr.Position() < end || vr.Position() < end)) {
          if (!pr.HasData()) {
            st.waitingSource = 0;
            return false;
          }
          if (!vr.HasData()) {
            st.waitingSource = 1;
            return false;
          }
          st.p[index] = pr.Value();
          st.v[index] = vr.Value();
          ++index;
          pr.Advance();
          vr.Advance();
        }
        pr.Seek(start);
        vr.Seek(start);
        st.phase = 3;
        break;
      }
      case 3: {
        const double t = static_cast<double>(st.current.tick) + st.current.fraction;
        out = FreshLoopEvent();
        out.base.tick = static_cast<std::int32_t>(t + 0.5);
        out.base.fraction = static_cast<float>(t - out.base.tick);
        out.firstSample = st.current.tick;
        ComputeLoop(out, params.sampleInterval, st, params);
        out.base.value = out.ped;
        st.phase = 1;
        st.next = out.base.tick + 1;
        if (params.recordIndex != params.startRecord || st.current.tick >= params.startTick) {
          st.lastLoopTime = static_cast<double>(out.base.tick) + out.base.fraction;
        }
        st.current = st.following;
        return true;
      }
      case 4: {
        const QorEventBase& from = st.lastLoopTime == -1.0 ? st.current : st.following;
        CardyxEvent closing = FreshLoopEvent();
        closing.base = from;
        if (st.stepLimit < 0 || closing.base.tick < st.stepLimit) {
          closing.status = kLoopStatusClosing;
          // The record's last end-diastolic point (the only one when no loop was emitted).
          closing.firstSample = from.tick;
          closing.endSample = closing.firstSample;
          out = closing;
          st.next = kEnd;
          return true;
        }
        st.next = st.stepLimit;
        return false;
      }
      default:
        st.next = kEnd;
        return false;
    }
  }
}

ICalcEnumClass2* LoopAnalyzerClassObject() {
  static CalcEnums::StaticCalcClass<LoopAnalyzerEnumerator> classObject(CalcEnums::Tables::kCardyxAnalyzer);
  return &classObject;
}

}  // namespace Cardyx
