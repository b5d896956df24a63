// loop_analyzer.cpp — the loop driver of CardyxAnalyzer and the computation of a loop's fields.
#include "analysis/loop_analyzer.h"

#include <algorithm>
#include <atomic>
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
  if (x.size() < 3 || !(dt > 0.0)) {
    y.assign(x.size(), 0.0f);
    return false;
  }
  y.resize(x.size());  // every element is written below
  const double inv = 1.0 / dt;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const float diff = x[i] - x[i - 1];
    y[i] = static_cast<float>(static_cast<double>(diff) * inv);
  }
  y[0] = y[1];
  return true;
}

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

namespace {

// Status, HR (from the loop's duration, for every loop, an empty one too), the end-systolic
// fields invalid until a point is found, and the loop's sample range.
void StartLoop(CardyxEvent& out, double dt, const QorEventBase& following, std::size_t n) {
  out.status = kLoopStatusComputed;
  out.padding = 0;
  out.reserved = InvalidNumber();
  {
    const double tEnd = static_cast<double>(following.tick) + following.fraction;
    const double tStart = static_cast<double>(out.base.tick) + out.base.fraction;
    out.hr = (tEnd >= 0.0 && dt > 0.0) ? 60.0 / ((tEnd - tStart) * dt) : InvalidNumber();
  }
  out.ves = out.pes = out.piso = out.espvrSlope = InvalidNumber();
  out.endSystolicSample = kNoEndSystolicSample;
  out.endSystolicIndex = 0;
  out.startIndex = 0;
  out.endSample = out.firstSample + static_cast<std::int32_t>(n);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The pressure extremes and sum, the volume extremes (NaN samples skipped; NaN when every sample
// is NaN), when asked the sample of largest P/V, and the stroke work over the first n samples;
// indices -1 when none.
struct SampleExtremes {
  double pmax = -kInf, pmin = kInf, sum = 0.0, vmax = InvalidNumber(), vmin = InvalidNumber();
  double strokeWork = 0.0;
  std::int32_t ipmax = -1, ipmin = -1, iratio = -1;
};

// Keeps the first largest (KeepLarger) or smallest (KeepSmaller) value and its sample index.
void KeepLarger(double value, std::size_t i, double& best, std::int32_t& index) {
  if (value > best) {
    best = value;
    index = static_cast<std::int32_t>(i);
  }
}
void KeepSmaller(double value, std::size_t i, double& best, std::int32_t& index) {
  if (value < best) {
    best = value;
    index = static_cast<std::int32_t>(i);
  }
}

// Stroke work is the shoelace area of the samples relative to the first one (volume 0 when there
// are no volume samples), summed in the same loop: its chain of additions and the pressure sum's
// then run side by side.
SampleExtremes ScanSamples(const std::vector<float>& p, const std::vector<float>& v, std::size_t n,
                           bool withRatio) {
  SampleExtremes x;
  double bestRatio = -kInf;
  const double p0 = p[0];
  const double v0 = !v.empty() ? static_cast<double>(v[0]) : 0.0;
  double area = 0.0, pPrev = 0.0, vPrev = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double pi = p[i];
    const double vi = v[i];
    const double pj = pi - p0;
    const double vj = vi - v0;
    area += pj * vPrev - vj * pPrev;
    pPrev = pj;
    vPrev = vj;
    KeepLarger(pi, i, x.pmax, x.ipmax);
    KeepSmaller(pi, i, x.pmin, x.ipmin);
    x.sum += pi;
    if (!std::isnan(vi)) {
      if (std::isnan(x.vmax) || vi > x.vmax) x.vmax = vi;
      if (std::isnan(x.vmin) || vi < x.vmin) x.vmin = vi;
    }
    if (withRatio) KeepLarger(pi / vi, i, bestRatio, x.iratio);
  }
  x.strokeWork = 0.5 * area;
  return x;
}

// The end-systolic point: mode 0 the sample of largest P/V, mode 1 the sinusoidal isovolumic fit
// with Piso and the single-beat ESPVR slope. Left invalid when neither finds one.
void PlaceEndSystolicPoint(CardyxEvent& out, const SampleExtremes& x, double dt,
                           DetEx_DetectorState& st, DetEx_EventDetectorParams& params) {
  const std::vector<float>& p = st.p;
  const std::vector<float>& v = st.v;
  if (params.endSystolicMode == 0) {
    if (x.iratio >= 0) {
      out.pes = p[static_cast<std::size_t>(x.iratio)];
      out.ves = v[static_cast<std::size_t>(x.iratio)];
      out.endSystolicIndex = x.iratio;
      out.endSystolicSample = out.firstSample + x.iratio;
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
}

// Pmax, Pmin, their indices, Vmax, Vmin and Pmean (the sum over all np pressure samples).
void StoreExtremes(CardyxEvent& out, const SampleExtremes& x, std::size_t np) {
  out.pmax = x.ipmax >= 0 ? x.pmax : InvalidNumber();
  out.pmin = x.ipmin >= 0 ? x.pmin : InvalidNumber();
  out.pmaxIndex = x.ipmax;
  out.pminIndex = x.ipmin;
  out.vmax = x.vmax;
  out.vmin = x.vmin;
  out.pmean = x.sum / static_cast<double>(np);
}

// The extremes of dP/dt and dV/dt, the minimum of dV/dt (NaN skipped) and PowMax = max P·dV/dt
// over the samples where both derivatives exist; indices -1 when none.
struct DerivativeExtremes {
  double dpMax = -kInf, dpMin = kInf, dvMax = -kInf, dvMin = InvalidNumber(),
         powMax = InvalidNumber();
  std::int32_t idpMax = -1, idpMin = -1, idvMax = -1;
};

DerivativeExtremes ScanDerivatives(const std::vector<float>& p, const std::vector<float>& dp,
                                   const std::vector<float>& dv) {
  DerivativeExtremes d;
  const std::size_t m = std::min(dp.size(), dv.size());
  for (std::size_t j = 0; j < m; ++j) {
    const double dpj = dp[j];
    const double dvj = dv[j];
    KeepLarger(dpj, j, d.dpMax, d.idpMax);
    KeepSmaller(dpj, j, d.dpMin, d.idpMin);
    KeepLarger(dvj, j, d.dvMax, d.idvMax);
    if (!std::isnan(dvj) && (std::isnan(d.dvMin) || dvj < d.dvMin)) d.dvMin = dvj;
    const double pw = static_cast<double>(p[j]) * dvj;
    if (!std::isnan(pw) && (std::isnan(d.powMax) || pw > d.powMax)) d.powMax = pw;
  }
  return d;
}

// The derivative extremes and the pressures and volumes taken at them.
void StoreDerivativeValues(CardyxEvent& out, const DerivativeExtremes& d,
                           const std::vector<float>& p, const std::vector<float>& v) {
  out.dpdtMaxIndex = d.idpMax;
  out.dpdtMax = d.idpMax >= 0 ? d.dpMax : InvalidNumber();
  out.vAtDpdtMax =
      d.idpMax >= 0 ? static_cast<double>(v[static_cast<std::size_t>(d.idpMax)]) : InvalidNumber();
  out.pAtDpdtMax =
      d.idpMax >= 0 ? static_cast<double>(p[static_cast<std::size_t>(d.idpMax)]) : InvalidNumber();
  out.dpdtMin = d.idpMin >= 0 ? d.dpMin : InvalidNumber();
  out.vAtDpdtMin =
      d.idpMin >= 0 ? static_cast<double>(v[static_cast<std::size_t>(d.idpMin)]) : InvalidNumber();
  out.dvdtMax = d.idvMax >= 0 ? d.dvMax : InvalidNumber();
  out.pAtDvdtMax =
      d.idvMax >= 0 ? static_cast<double>(p[static_cast<std::size_t>(d.idvMax)]) : InvalidNumber();
  out.dvdtMin = std::isnan(d.dvMin) ? InvalidNumber() : d.dvMin;
  out.powMax = std::isnan(d.powMax) ? InvalidNumber() : d.powMax;
}

// The stable end-diastolic volume: the mean volume of the samples within 3 % of the volume
// samples around dP/dt max whose dP/dt exceeds half of dP/dt max; invalid without dP/dt max or
// without such samples.
double StableEndDiastolicVolume(const std::vector<float>& v, const std::vector<float>& dp,
                                const DerivativeExtremes& d, std::size_t n, std::size_t np) {
  double edv = InvalidNumber();
  if (d.idpMax >= 0) {
    const std::int64_t c = d.idpMax;
    std::int64_t w = static_cast<std::int64_t>(static_cast<double>(v.size()) * 0.03);
    if (c + w >= static_cast<std::int64_t>(np)) w = static_cast<std::int64_t>(np) - c - 1;
    const double threshold = 0.5 * d.dpMax;
    double s = 0.0;
    std::int64_t count = 0;
    const std::int64_t last = std::min<std::int64_t>(c + w, static_cast<std::int64_t>(n) - 1);
    for (std::int64_t i = std::max<std::int64_t>(0, c - w); i <= last; ++i) {
      if (dp[static_cast<std::size_t>(i)] > threshold) {
        s += v[static_cast<std::size_t>(i)];
        ++count;
      }
    }
    if (count > 0) edv = s / static_cast<double>(count);
  }
  return edv;
}

// The stable end-systolic volume: the mean volume on the relaxation between the last samples
// above two thirds and above one third of the pressure range (searched back from Pmin, or from
// the end when Pmin comes before Pmax); invalid without pressure extremes.
double StableEndSystolicVolume(const std::vector<float>& p, const std::vector<float>& v,
                               const SampleExtremes& x, std::size_t n) {
  double esv = InvalidNumber();
  if (x.ipmax >= 0 && x.ipmin >= 0) {
    const double t1 = x.pmin + (x.pmax - x.pmin) / 3.0;
    const double t2 = x.pmin + 2.0 * (x.pmax - x.pmin) / 3.0;
    const std::int64_t s = x.ipmin >= x.ipmax ? x.ipmin : static_cast<std::int64_t>(n) - 1;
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
  return esv;
}

// Stroke volume: mode 1 Vmax − Vmin; mode 0 the stable end-diastolic minus the stable
// end-systolic volume (both kept in the event).
void ComputeStrokeVolume(CardyxEvent& out, std::int32_t mode, const DetEx_DetectorState& st,
                         const SampleExtremes& x, const DerivativeExtremes& d, std::size_t n) {
  if (mode == 1) {
    out.sv = x.vmax - x.vmin;
  } else if (mode == 0) {
    const double edv = StableEndDiastolicVolume(st.v, st.dp, d, n, st.p.size());
    const double esv = StableEndSystolicVolume(st.p, st.v, x, n);
    out.stableEdv = edv;
    out.stableEsv = esv;
    out.sv = edv - esv;
  }
}

// Ejection fraction in percent: method 0 relative to V@dP/dt max, method 1 relative to Ved.
void ComputeEjectionFraction(CardyxEvent& out, std::int32_t method) {
  if (method == 0) {
    out.ef = out.sv * 100.0 / out.vAtDpdtMax;
  } else if (method == 1) {
    out.ef = out.sv / out.ved * 100.0;
  }
}

// Results of arithmetic on invalid values are NaNs of other payloads; keep one marker.
void MarkInvalidResults(CardyxEvent& out) {
  for (double* d : {&out.sv, &out.ef, &out.stableEdv, &out.stableEsv, &out.pmean, &out.sw, &out.hr,
                    &out.tau, &out.espvrSlope}) {
    if (std::isnan(*d)) *d = InvalidNumber();
  }
}

}  // namespace

namespace {
std::atomic<std::int64_t> loopSteps{0};
}  // namespace

std::int64_t LoopStepCount() { return loopSteps.load(std::memory_order_relaxed); }

void ComputeLoop(CardyxEvent& out, double dt, DetEx_DetectorState& st,
                 DetEx_EventDetectorParams& params) {
  loopSteps.fetch_add(1, std::memory_order_relaxed);
  const std::vector<float>& p = st.p;
  const std::vector<float>& v = st.v;
  const std::size_t n = std::min(p.size(), v.size());
  StartLoop(out, dt, st.following, n);
  if (p.empty()) return;

  // The largest P/V places the end-systolic point of mode 0 only.
  const SampleExtremes x = ScanSamples(p, v, n, params.endSystolicMode == 0);
  PlaceEndSystolicPoint(out, x, dt, st, params);
  StoreExtremes(out, x, p.size());

  const bool haveDp = BackwardDifferences(p, dt, st.dp);
  const bool haveDv = BackwardDifferences(v, dt, st.dv);
  const DerivativeExtremes d =
      haveDp && haveDv ? ScanDerivatives(p, st.dp, st.dv) : DerivativeExtremes{};
  StoreDerivativeValues(out, d, p, v);

  out.ped = p[0];
  if (!v.empty()) out.ved = v[0];
  out.sw = x.strokeWork;
  out.tau = ComputeTau(params.tauType, p, dt);
  ComputeStrokeVolume(out, params.strokeVolumeMode, st, x, d, n);
  ComputeEjectionFraction(out, params.ejectionFractionMethod);
  MarkInvalidResults(out);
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
      case LoopPhase::kSeekingFirstOpening:
      case LoopPhase::kSeekingOpening: {
        st.waitingSource = kEdpReader;
        if (!ev.HasData()) {
          const std::int32_t pos = ev.Position();
          st.next = (st.finished || pos == kEnd) ? kEnd : pos + 1;
          return false;
        }
        st.current = ev.CurrentBase();
        out.firstSample = st.current.tick;
        st.phase = LoopPhase::kCollectingSamples;
        ev.Advance();
        break;
      }
      case LoopPhase::kCollectingSamples: {
        if (!ev.HasData()) {
          if (ev.finished) {
            st.phase = LoopPhase::kClosingRecord;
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
        // Every sample is written below; those the sources do not deliver stay 0.
        st.p.resize(length);
        st.v.resize(length);
        std::size_t index = 0;
        const auto zeroRest = [&st, &index] {
          std::fill(st.p.begin() + static_cast<std::ptrdiff_t>(index), st.p.end(), 0.0f);
          std::fill(st.v.begin() + static_cast<std::ptrdiff_t>(index), st.v.end(), 0.0f);
        };
        while (index < length) {
          const std::int32_t pAt = pr.Position(), vAt = vr.Position();
          if (pAt >= end && vAt >= end) break;
          if (!pr.HasData()) {
            st.waitingSource = 0;
            zeroRest();
            return false;
          }
          if (!vr.HasData()) {
            st.waitingSource = 1;
            zeroRest();
            return false;
          }
          // The values both blocks hold ahead of their cursors go over at once; a block's last
          // value goes through Advance, which reads the next block.
          const std::size_t run = std::min(
              {length - index, std::size_t{pr.AheadInBlock()}, std::size_t{vr.AheadInBlock()},
               static_cast<std::size_t>(std::max(end - pAt, end - vAt))});
          if (run > 0) {
            std::copy_n(pr.CursorValues(), run, st.p.begin() + static_cast<std::ptrdiff_t>(index));
            std::copy_n(vr.CursorValues(), run, st.v.begin() + static_cast<std::ptrdiff_t>(index));
            pr.AdvanceInBlock(static_cast<std::uint32_t>(run));
            vr.AdvanceInBlock(static_cast<std::uint32_t>(run));
            index += run;
            continue;
          }
          st.p[index] = pr.Value();
          st.v[index] = vr.Value();
          ++index;
          pr.Advance();
          vr.Advance();
        }
        zeroRest();
        pr.Seek(start);
        vr.Seek(start);
        st.phase = LoopPhase::kEmittingLoop;
        break;
      }
      case LoopPhase::kEmittingLoop: {
        const double t = static_cast<double>(st.current.tick) + st.current.fraction;
        out = FreshLoopEvent();
        out.base.tick = static_cast<std::int32_t>(t + 0.5);
        out.base.fraction = static_cast<float>(t - out.base.tick);
        out.firstSample = st.current.tick;
        ComputeLoop(out, params.sampleInterval, st, params);
        out.base.value = out.ped;
        st.phase = LoopPhase::kSeekingOpening;
        st.next = out.base.tick + 1;
        if (params.recordIndex != params.startRecord || st.current.tick >= params.startTick) {
          st.lastLoopTime = static_cast<double>(out.base.tick) + out.base.fraction;
        }
        st.current = st.following;
        return true;
      }
      case LoopPhase::kClosingRecord: {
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
