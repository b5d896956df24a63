// loop_analyzer.cpp — the loop driver of CardyxAnalyzer and the computation of a loop's fields.
#include "analysis/loop_analyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "analysis/calc_class_tables.h"
#include "analysis/extlib/end_systole.h"
#include "analysis/extlib/savitzky_golay_filter.h"
#include "analysis/extlib/tau_fit.h"
#include "analysis/loop_scan.h"
#include "foundation/worker_pool.h"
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
  LoopScan::ScaledBackwardDifferences(x.data(), x.size(), 1.0 / dt, y.data());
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

// The value at an extreme's index; `none` when there is none.
double ValueAt(const std::vector<float>& x, std::int32_t index, double none) {
  return index >= 0 ? static_cast<double>(x[static_cast<std::size_t>(index)]) : none;
}

// The extremes by index, the stroke work (half the shoelace area of the samples relative to the
// first one; volume 0 when there are no volume samples) and the pressure sum (LoopScan).
SampleExtremes ScanSamples(const std::vector<float>& p, const std::vector<float>& v, std::size_t n,
                           bool withRatio) {
  SampleExtremes x;
  const LoopScan::SampleScan k = LoopScan::ScanSamples(p.data(), v.data(), n, withRatio);
  x.ipmax = k.pmax.index;
  x.ipmin = k.pmin.index;
  x.iratio = k.ratio.index;
  x.pmax = ValueAt(p, k.pmax.index, -kInf);
  x.pmin = ValueAt(p, k.pmin.index, kInf);
  // NaN samples skipped: NaN when every sample is NaN, ±inf when those are all there is.
  x.vmax = ValueAt(v, k.vmax.index, k.vmax.seen ? -kInf : InvalidNumber());
  x.vmin = ValueAt(v, k.vmin.index, k.vmin.seen ? kInf : InvalidNumber());
  x.sum = k.sum;
  x.strokeWork = 0.5 * k.area;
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
  const LoopScan::DerivativeIndices k =
      LoopScan::ScanDerivativeExtremes(p.data(), dp.data(), dv.data(), m);
  d.idpMax = k.dpMax.index;
  d.idpMin = k.dpMin.index;
  d.idvMax = k.dvMax.index;
  d.dpMax = ValueAt(dp, k.dpMax.index, -kInf);
  d.dpMin = ValueAt(dp, k.dpMin.index, kInf);
  d.dvMax = ValueAt(dv, k.dvMax.index, -kInf);
  d.dvMin = ValueAt(dv, k.dvMin.index, k.dvMin.seen ? kInf : InvalidNumber());
  if (k.power.index >= 0) {
    const auto j = static_cast<std::size_t>(k.power.index);
    d.powMax = static_cast<double>(p[j]) * static_cast<double>(dv[j]);
  } else if (k.power.seen) {
    d.powMax = -kInf;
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

// ComputeLoop without counting the loop.
void ComputeLoopFields(CardyxEvent& out, double dt, DetEx_DetectorState& st,
                       DetEx_EventDetectorParams& params) {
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

}  // namespace

std::int64_t LoopStepCount() { return loopSteps.load(std::memory_order_relaxed); }

void ComputeLoop(CardyxEvent& out, double dt, DetEx_DetectorState& st,
                 DetEx_EventDetectorParams& params) {
  loopSteps.fetch_add(1, std::memory_order_relaxed);
  ComputeLoopFields(out, dt, st, params);
}

namespace {

// The loop event before its fields are computed: its time is the opening event's, rounded to a
// tick with the rest as fraction.
CardyxEvent StartLoopEvent(const QorEventBase& opening) {
  const double t = static_cast<double>(opening.tick) + opening.fraction;
  CardyxEvent out = FreshLoopEvent();
  out.base.tick = static_cast<std::int32_t>(t + 0.5);
  out.base.fraction = static_cast<float>(t - out.base.tick);
  out.firstSample = opening.tick;
  return out;
}

// Reads the samples [end - length, end) of both readers (placed at the first) into p and v
// (resized to length; those the sources do not deliver stay 0). Returns the reader that has no
// data yet (0 pressure, 1 volume), or -1 when the samples are read.
std::int32_t CollectSamples(EEH3::FloatExWrapper& pr, EEH3::FloatExWrapper& vr, std::int32_t end,
                            std::size_t length, std::vector<float>& p, std::vector<float>& v) {
  // Every sample is written below; those the sources do not deliver stay 0.
  p.resize(length);
  v.resize(length);
  std::size_t index = 0;
  std::int32_t waiting = -1;
  while (index < length) {
    const std::int32_t pAt = pr.Position(), vAt = vr.Position();
    if (pAt >= end && vAt >= end) break;
    if (!pr.HasData()) {
      waiting = 0;
      break;
    }
    if (!vr.HasData()) {
      waiting = 1;
      break;
    }
    // The values both blocks hold ahead of their cursors go over at once; a block's last value
    // goes through Advance, which reads the next block.
    const std::size_t run =
        std::min({length - index, std::size_t{pr.AheadInBlock()}, std::size_t{vr.AheadInBlock()},
                  static_cast<std::size_t>(std::max(end - pAt, end - vAt))});
    if (run > 0) {
      std::copy_n(pr.CursorValues(), run, p.begin() + static_cast<std::ptrdiff_t>(index));
      std::copy_n(vr.CursorValues(), run, v.begin() + static_cast<std::ptrdiff_t>(index));
      pr.AdvanceInBlock(static_cast<std::uint32_t>(run));
      vr.AdvanceInBlock(static_cast<std::uint32_t>(run));
      index += run;
      continue;
    }
    p[index] = pr.Value();
    v[index] = vr.Value();
    ++index;
    pr.Advance();
    vr.Advance();
  }
  std::fill(p.begin() + static_cast<std::ptrdiff_t>(index), p.end(), 0.0f);
  std::fill(v.begin() + static_cast<std::ptrdiff_t>(index), v.end(), 0.0f);
  return waiting;
}

std::atomic<unsigned> aheadThreads{0};
std::atomic<void (*)()> aheadDelay{nullptr};
std::atomic<std::int64_t> loopsTakenAhead{0};

bool SameEvent(const QorEventBase& a, const QorEventBase& b) {
  static_assert(sizeof(QorEventBase) == 16, "a tick, a fraction and a value, no padding");
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameSamples(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool SameSettings(const DetEx_EventDetectorParams& a, const DetEx_EventDetectorParams& b) {
  return a.tauType == b.tauType && a.strokeVolumeMode == b.strokeVolumeMode &&
         a.endSystolicMode == b.endSystolicMode &&
         a.ejectionFractionMethod == b.ejectionFractionMethod &&
         std::memcmp(&a.sampleInterval, &b.sampleInterval, sizeof a.sampleInterval) == 0;
}

// One loop computed ahead: what it is computed from (the events, samples and settings), its
// scratch buffers and derivative filter (it is computed on another thread), and its event. The
// inputs are written before the loop is handed over and only read afterwards.
struct AheadLoop {
  DetEx_DetectorState in{0};
  DetEx_EventDetectorParams settings;
  CardyxEvent out{};
  bool computed = false;
  // 0 while handed over and not computed; on a cache line of its own, since the analysing thread
  // may wait on it while a worker writes the event.
  alignas(64) std::atomic<std::uint32_t> done{1};
};

void Pause() { __builtin_ia32_pause(); }

// Rounds a thread spins (about 20 ns each): a worker waiting for the next loops before it sleeps
// (they come every few tens of microseconds while a record is analysed), the analysing thread
// waiting for a loop a worker computes before it computes the loop itself.
constexpr int kSpins = 2000;

}  // namespace

// Loops handed to worker threads. The analysing thread writes the inputs of a run of loops and
// publishes them in `work`: the loops not yet claimed are [front, back), front in the low 32
// bits, back in the high 32. The analysing thread claims them from the front, one as each
// step reaches it, the workers from the back, so that the two meet wherever the work splits
// evenly; a claim is a compare-exchange on the whole word, so it always concerns the run
// published. A loop a worker claimed is marked done once computed. The analysing thread hands
// loops over only when every loop handed over before is done.
struct LoopAhead {
  static constexpr std::size_t kMaxLoops = EEH3::EventWrapper::kEventsPerBlock;
  // A word no run publishes (nothing to claim): it wakes the workers to stop.
  static constexpr std::uint64_t kStopWord = ~std::uint64_t{0};

  ~LoopAhead() {
    stop.store(true);
    work.store(kStopWord);
    work.notify_all();
    for (std::thread& t : workers) t.join();
  }

  // Makes the workers on first use: none when they would not help.
  bool Start() {
    if (!started) {
      started = true;
      const unsigned asked = aheadThreads.load(std::memory_order_relaxed);
      // One worker by default: a block holds 8 loops, and more workers would mostly spin.
      const unsigned threads = asked == 0 ? std::min(Qor::IdleWorkerThreads(), 2u) : asked;
      try {
        while (threads >= 2 && workers.size() + 1 < threads) {
          workers.emplace_back([this] { Work(); });
        }
      } catch (const std::system_error&) {
        // No more threads to be had: those made work.
      }
    }
    return !workers.empty();
  }

  // The event of the step's loop into `out` when a worker computed it from exactly the step's
  // events, samples and settings; false when the step computes it itself (a worker has not
  // begun it, or is slow to finish it).
  bool Take(const DetEx_DetectorState& st, const DetEx_EventDetectorParams& params,
            CardyxEvent& out) {
    if (next >= count) return false;
    AheadLoop& a = loops[next];
    if (!(SameEvent(a.in.current, st.current) && SameEvent(a.in.following, st.following) &&
          SameSamples(a.in.p, st.p) && SameSamples(a.in.v, st.v) &&
          SameSettings(a.settings, params))) {
      // Another loop: one before those handed over keeps them; any other drops them.
      if (st.current.tick >= a.in.current.tick) Drop();
      return false;
    }
    const auto k = static_cast<std::uint32_t>(next++);
    std::uint64_t w = work.load(std::memory_order_acquire);
    while (static_cast<std::uint32_t>(w) == k && k < static_cast<std::uint32_t>(w >> 32)) {
      if (work.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel)) {
        a.done.store(1, std::memory_order_relaxed);
        return false;  // not begun: this thread computes it
      }
    }
    // A worker has it: a loop's time at most, unless that worker is held up (then the step
    // computes the loop as well, to the same bytes).
    for (int spin = 0; a.done.load(std::memory_order_acquire) == 0; ++spin) {
      if (spin == kSpins) return false;
      Pause();
    }
    if (!a.computed) return false;
    out = a.out;
    loopsTakenAhead.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // Hands over the loops that the events after the step's closing event in the end-diastolic
  // reader's block close (those the next steps will read from it without asking the host),
  // reading their samples as their steps would. Leaves the readers where they were.
  void HandOver(const DetEx_DetectorState& st, const DetEx_EventDetectorParams& params,
                EEH3::FloatExWrapper& pr, EEH3::FloatExWrapper& vr, EEH3::EventWrapper& ev) {
    if (next < count || !ev.CursorInBlock() ||
        ev.EventSize() < static_cast<std::int32_t>(sizeof(QorEventBase)) ||
        !SameEvent(ev.CurrentBase(), st.following) || ev.cursor + 1 >= ev.count || !Start()) {
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (loops[k].done.load(std::memory_order_acquire) == 0) return;  // still at work
    }
    const std::uint32_t after = ev.count - ev.cursor - 1;
    const auto* block = static_cast<const std::uint8_t*>(ev.Current());
    const auto size = static_cast<std::size_t>(ev.EventSize());
    const auto eventAt = [block, size](std::uint32_t k) {
      QorEventBase e;
      std::memcpy(&e, block + k * size, sizeof e);
      return e;
    };
    std::size_t n = 0;
    try {
      for (std::uint32_t k = 1; k <= after && n < kMaxLoops; ++k) {
        const QorEventBase opening = eventAt(k - 1), closing = eventAt(k);
        const std::int32_t start = opening.tick, end = closing.tick;
        // Nothing at or after the step limit: that loop's step does not read it either.
        if (st.stepLimit >= 0 && start >= st.stepLimit) break;
        AheadLoop& a = loops[n];
        pr.Seek(start);
        vr.Seek(start);
        const std::size_t length = end > start ? static_cast<std::size_t>(end - start) : 0;
        if (CollectSamples(pr, vr, end, length, a.in.p, a.in.v) >= 0) break;
        a.in.current = opening;
        a.in.following = closing;
        a.settings.tauType = params.tauType;
        a.settings.strokeVolumeMode = params.strokeVolumeMode;
        a.settings.endSystolicMode = params.endSystolicMode;
        a.settings.ejectionFractionMethod = params.ejectionFractionMethod;
        a.settings.sampleInterval = params.sampleInterval;
        a.computed = false;
        a.done.store(0, std::memory_order_relaxed);
        ++n;
      }
    } catch (...) {
      // Out of memory: the steps compute their loops themselves (those read so far go over).
    }
    pr.Seek(st.current.tick);
    vr.Seek(st.current.tick);
    count = n;
    next = 0;
    if (n == 0) return;
    work.store(static_cast<std::uint64_t>(n) << 32, std::memory_order_release);  // [0, n)
    work.notify_all();
  }

 private:
  // The loops handed over and not taken are no longer wanted: those not begun are never computed.
  void Drop() {
    const std::uint64_t w =
        work.exchange(static_cast<std::uint64_t>(count) << 32 | count, std::memory_order_acq_rel);
    const auto back = std::min<std::size_t>(count, static_cast<std::uint32_t>(w >> 32));
    for (auto k = static_cast<std::size_t>(static_cast<std::uint32_t>(w)); k < back; ++k) {
      loops[k].done.store(1, std::memory_order_relaxed);
    }
    next = count;
  }

  // Claims loops from the back of the run published and computes them; spins a while when there
  // is none, then sleeps until the word changes.
  void Work() {
    while (!stop.load(std::memory_order_acquire)) {
      std::uint64_t w = work.load(std::memory_order_acquire);
      const auto front = static_cast<std::uint32_t>(w);
      const auto back = static_cast<std::uint32_t>(w >> 32);
      if (front < back) {
        const std::uint64_t claimed = static_cast<std::uint64_t>(back - 1) << 32 | front;
        if (work.compare_exchange_weak(w, claimed, std::memory_order_acq_rel)) {
          Compute(loops[back - 1]);
        }
        continue;
      }
      for (int spin = 0; spin < kSpins && work.load(std::memory_order_relaxed) == w; ++spin)
        Pause();
      if (work.load(std::memory_order_acquire) == w && !stop.load()) work.wait(w);
    }
  }

  static void Compute(AheadLoop& a) {
    try {
      if (void (*delay)() = aheadDelay.load(std::memory_order_relaxed)) delay();
      a.out = StartLoopEvent(a.in.current);
      ComputeLoopFields(a.out, a.settings.sampleInterval, a.in, a.settings);
      a.computed = true;
    } catch (...) {
      a.computed = false;  // out of memory: its step computes it
    }
    a.done.store(1, std::memory_order_release);
    a.done.notify_all();
  }

  AheadLoop loops[kMaxLoops];
  std::size_t count = 0;  // loops handed over last
  std::size_t next = 0;   // the first of them no step has taken
  // Apart from what the analysing thread writes at every step: the workers spin on it.
  alignas(64) std::atomic<std::uint64_t> work{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  bool started = false;
};

DetEx_EventDetectorParams::DetEx_EventDetectorParams()
    : filter(AnalysisDerivativeFilterFactory()) {}
DetEx_EventDetectorParams::DetEx_EventDetectorParams(const DetEx_EventDetectorParams& other)
    : ParamsBase(other),
      tauType(other.tauType),
      strokeVolumeMode(other.strokeVolumeMode),
      endSystolicMode(other.endSystolicMode),
      ejectionFractionMethod(other.ejectionFractionMethod),
      filter(other.filter) {}
DetEx_EventDetectorParams::~DetEx_EventDetectorParams() = default;

void SetLoopAheadThreads(unsigned threads) {
  aheadThreads.store(threads, std::memory_order_relaxed);
}
void SetLoopAheadDelay(void (*delay)()) { aheadDelay.store(delay, std::memory_order_relaxed); }
std::int64_t LoopsTakenAhead() { return loopsTakenAhead.load(std::memory_order_relaxed); }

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
        const std::int32_t waiting = CollectSamples(pr, vr, end, length, st.p, st.v);
        if (waiting >= 0) {
          st.waitingSource = waiting;
          return false;
        }
        pr.Seek(start);
        vr.Seek(start);
        st.phase = LoopPhase::kEmittingLoop;
        break;
      }
      case LoopPhase::kEmittingLoop: {
        out = StartLoopEvent(st.current);
        // A loop computed ahead; otherwise the loops after it are handed over (a record being
        // sampled is analysed loop by loop, as its data arrive) and this one is computed here.
        bool ahead = false;
        if (!st.online) {
          if (!params.ahead) params.ahead = std::make_unique<LoopAhead>();
          ahead = params.ahead->Take(st, params, out);
          if (!ahead) params.ahead->HandOver(st, params, pr, vr, ev);
        }
        if (ahead) {
          loopSteps.fetch_add(1, std::memory_order_relaxed);
        } else {
          ComputeLoop(out, params.sampleInterval, st, params);
        }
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
