// edp_detector.cpp — the step of PVEdpDet and the placement of the end-diastolic point.
#include "analysis/edp_detector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "analysis/calc_class_tables.h"
#include "analysis/loop_scan.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

namespace {

constexpr std::int32_t kEnd = kRecordEndOffset;

bool Inside(const EEH3::ParamsBase& p, std::int32_t tick) {
  return p.RangeLow() <= tick && tick < p.RangeHigh();
}

bool IsFinite(double v) { return std::isfinite(v); }

// Tunables of RefineEdpTick. Slopes there are in pressure units per sample.
// The filling chord is first sought from a quarter of the way from the foot to the upper anchor:
// sample (i + 3 d) x 0.25 (dimensionless fraction).
constexpr double kFillingSearchStart = 0.25;
// The smallest angle between the upstroke and filling chords, in radians (30 degrees), below
// which the filling chord is sought again from the foot, and then taken as flat.
constexpr double kMinimumChordAngle = 0.5235987755982988;
// The dividing line leaves the filling chord at this share of the angle between the chords, the
// rest lying on the upstroke's side (40 : 60; dimensionless).
constexpr double kDividingLineShare = 0.4;
// The foot of the upstroke is the first sample, walking back, whose rise is at most
// (kFootFillingSlopes x filling slope + upstroke slope) / kFootSlopeDivisor (pressure units per
// sample; nine filling slopes and one upstroke slope, divided by five).
constexpr double kFootFillingSlopes = 9.0;
constexpr double kFootSlopeDivisor = 5.0;

}  // namespace

void EdpParams::ReadText(std::istream& in) {
  float h = 0.0f;
  if (in >> h) minimumPeakHeight = h;
  ReadLimits(in);
}

void EdpParams::WriteText(std::ostream& out) const {
  out << minimumPeakHeight;
  WriteLimits(out);
  out << '\0';
}

void EdpParams::BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) {
  if (count < 2 || !sources) return;
  readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[0]));
  IEnumFloatEx* floats = nullptr;
  if (sources[0] &&
      SUCCEEDED(sources[0]->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&floats))) &&
      floats) {
    IEnumFloatEx* copy = nullptr;
    if (SUCCEEDED(floats->Clone(&copy)) && copy) {
      readers.push_back(std::make_unique<EEH3::FloatExWrapper>(copy));
      copy->Release();  // the reader holds its own reference
    }
    floats->Release();
  }
  readers.push_back(std::make_unique<EEH3::EventWrapperEx<QorEventBase>>(sources[1]));
}

std::int32_t RefineEdpTick(const float* beat, std::int32_t d, std::int32_t e, double g,
                           double* footSlope) {
  const auto x = [&](std::int32_t k) { return static_cast<double>(beat[k - d]); };
  const std::int32_t n = e - d;
  const double v = x(d);
  // Upper anchor: the last sample above the midpoint of minimum and peak.
  const double mid = (g + v) * 0.5;
  std::int32_t i = d;
  double o = v;
  for (std::int32_t k = e - 1; k >= d; --k) {
    if (x(k) > mid) {
      i = k;
      o = x(k);
      break;
    }
  }
  // Steepest chord from an earlier sample up to the upper anchor (none steeper than flat).
  const double a = LoopScan::LargestChordSlope(beat, static_cast<std::size_t>(std::max(i - d, 0)),
                                               o, d - i, 0.0);
  const double u = static_cast<double>(n) / (g - v);
  const double alpha = std::atan(u * a);
  // The flattest chord from the foot to a sample from `from` up to the upper anchor.
  const auto flattest = [&](std::int32_t from) {
    if (from >= i) return DBL_MAX;
    return LoopScan::SmallestChordSlope(beat + (from - d), static_cast<std::size_t>(i - from), v,
                                        from - d, DBL_MAX);
  };
  double w = flattest(static_cast<std::int32_t>((i + 3.0 * d) * kFillingSearchStart));
  double beta = std::atan(w * u);
  if (!(alpha - beta >= kMinimumChordAngle)) {
    w = flattest(d);
    beta = std::atan(w * u);
    if (!(alpha - beta >= kMinimumChordAngle)) {
      w = 0.0;
      beta = std::atan(w * u);
    }
  }
  // The dividing line through the knee of the two chords, 40 : 60 from the filling chord.
  const double tau = std::tan((std::numbers::pi - (alpha - beta)) * kDividingLineShare - beta);
  const double s = -(tau / u);
  const double b1 = o - i * a;
  const double b2 = v - d * w;
  const double c = (b1 - b2) * (w - s) / (w - a) + b2;
  std::int32_t b = e - 1;
  while (b > d) {
    if (s * b + c >= x(b)) break;
    --b;
  }
  // Walk back to the foot of the upstroke.
  const double slope = (kFootFillingSlopes * w + a) / kFootSlopeDivisor;
  while (b > d) {
    if (b == e - 1) {
      if (x(b - 1) + slope / 2.0 >= x(b)) break;
    } else {
      if (x(b - 1) + slope >= x(b + 1)) break;
    }
    --b;
  }
  if (footSlope) *footSlope = slope;
  return b;
}

LONG EdpAlgorithm::EventTypeId() { return static_cast<LONG>(GetEdpEventTypeId()); }

namespace {

// RefineEdpPoint: the end-diastolic point of the peak at state.currentAnchor, searched from
// state.previousAnchor. P is positioned at the peak, Q is the scanning reader.
bool RefineEdpPoint(EdpState& st, EdpParams& params, EEH3::FloatExWrapper& pr,
                    EEH3::FloatExWrapper& q) {
  const std::int32_t p = st.previousAnchor;
  const std::int32_t e = st.currentAnchor;
  if (!pr.HasData()) return false;
  // The peak's sample is taken before Q moves, so that one reader can serve as both.
  const double g = pr.Value();
  if (e <= p) return false;
  q.Seek(p);
  if (!q.HasData()) return false;
  // Read p..e-1 once: the minimum and the samples from it to the peak come from this copy.
  std::vector<float>& buf = params.scratch;
  buf.clear();
  while (static_cast<std::int32_t>(buf.size()) < e - p && q.HasData()) {
    const std::int32_t at = q.Position();
    if (at >= e) break;
    // The values the block holds ahead of the cursor go over at once; its last one goes
    // through Advance, which reads the next block.
    const std::uint32_t run = static_cast<std::uint32_t>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(e - p) - static_cast<std::int64_t>(buf.size()), e - at,
         q.AheadInBlock()}));
    if (run > 0) {
      buf.insert(buf.end(), q.CursorValues(), q.CursorValues() + run);
      q.AdvanceInBlock(run);
      continue;
    }
    buf.push_back(q.Value());
    q.Advance();
  }
  if (buf.empty()) return false;
  // The first lowest sample (none lower than a NaN first sample: that one).
  const std::int32_t lowest =
      std::isnan(buf[0]) ? 0 : LoopScan::FirstSmallest(buf.data(), buf.size());
  const std::int32_t d = p + std::max(lowest, 0);
  const std::int32_t n = e - d;
  if (n <= 0) return false;
  // All n samples from the minimum to the peak must be there.
  if (static_cast<std::int32_t>(buf.size()) < e - p) return false;
  const float* beat = buf.data() + (d - p);
  double footSlope = 0.0;
  const std::int32_t b = RefineEdpTick(beat, d, e, g, &footSlope);
  // A record (or the analysis limits) may start during the upstroke of the first peak's beat:
  // the walk back then runs down to the first sample it may look at without reaching a foot, and
  // the pressure there still rises faster than a foot does (the walk's own test over one tick).
  // That beat's end-diastolic point lies before the data, so the peak gets no point, and the
  // record's first loop starts at the next peak's point instead of on a truncated beat.
  if (st.firstBeat && b == params.RangeLow()) {
    const double next = b + 1 < e ? static_cast<double>(beat[b + 1 - d]) : g;
    if (next - static_cast<double>(beat[b - d]) > footSlope / 2.0) return false;
  }
  st.edp.tick = b;
  st.edp.fraction = 0.0f;
  st.edp.value = beat[b - d];
  return true;
}

}  // namespace

bool EdpAlgorithm::Step(EdpState& st, EdpParams& params, CardyxEdpEvent& out) {
  if (st.finished || params.readers.size() < 2) {
    st.next = kEnd;
    return false;
  }
  auto& readers = params.readers;
  auto* pr = static_cast<EEH3::FloatExWrapper*>(readers[0].get());
  auto* q = readers.size() >= 3 ? static_cast<EEH3::FloatExWrapper*>(readers[1].get()) : pr;
  const std::int32_t eIndex = static_cast<std::int32_t>(readers.size()) - 1;
  auto& ev = static_cast<EEH3::EventWrapper&>(*readers[static_cast<std::size_t>(eIndex)]);

  for (;;) {
    if (st.phase == EdpPhase::kSeekingFirstPeak) {
      for (;;) {
        st.waitingSource = eIndex;
        if (!ev.HasData()) break;
        const QorEventBase& peak = ev.CurrentBase();
        if (!Inside(params, peak.tick) || !IsFinite(peak.value)) {
          ev.Advance();
          continue;
        }
        st.phase = EdpPhase::kTestingFirstPeak;
        break;
      }
      if (st.phase == EdpPhase::kSeekingFirstPeak) break;
    }
    if (st.phase == EdpPhase::kTestingFirstPeak) {
      while (st.phase == EdpPhase::kTestingFirstPeak) {
        if (!ev.HasData()) break;
        const QorEventBase peak = ev.CurrentBase();
        const float v = static_cast<float>(peak.value);
        const std::int32_t t = peak.tick;
        q->Seek(params.recordIndex == params.startRecord ? params.startTick : 0);
        float lowest = v;
        std::int32_t lowTick = t;
        while (q->HasData() && q->Position() < t) {
          const float x = q->Value();
          if (x < lowest) {
            lowest = x;
            lowTick = q->Position();
          }
          q->Advance();
        }
        if (params.minimumPeakHeight > v - lowest) {
          ev.Advance();
          continue;
        }
        st.currentAnchor = lowTick;
        st.firstBeat = true;
        st.phase = EdpPhase::kTakingNextPeak;
      }
      if (st.phase == EdpPhase::kTestingFirstPeak) break;
    }
    if (st.phase == EdpPhase::kTakingNextPeak) {
      if (!ev.HasData()) break;
      st.previousAnchor = st.currentAnchor;
      const QorEventBase peak = ev.CurrentBase();
      st.currentAnchor = peak.tick;
      if (!Inside(params, peak.tick)) {
        st.next = kEnd;
        return false;
      }
      q->Seek(st.previousAnchor);
      st.phase = EdpPhase::kPlacingPoint;
      pr->Seek(peak.tick);
      st.loopMax = peak;
      ev.Advance();
    }
    if (st.phase == EdpPhase::kPlacingPoint) {
      if (!RefineEdpPoint(st, params, *pr, *q)) {
        st.phase = EdpPhase::kTakingNextPeak;
        st.firstBeat = false;
        continue;
      }
      if (st.stepLimit >= 0 && st.edp.tick >= st.stepLimit) {
        st.next = st.stepLimit;
        return false;
      }
      st.phase = EdpPhase::kTakingNextPeak;
      st.firstBeat = false;
      st.next = st.edp.tick + 1;
      out.edp = st.edp;
      out.loopMax = st.loopMax;
      return true;
    }
  }
  // A phase stopped for lack of a peak event.
  if (ev.finished) {
    st.next = kEnd;
  } else {
    st.next = st.currentAnchor < 0 ? 0 : st.currentAnchor;
  }
  return false;
}

ICalcEnumClass2* EdpDetectorClassObject() {
  static CalcEnums::StaticCalcClass<EdpEnumerator> classObject(CalcEnums::Tables::kPVEdpDet);
  return &classObject;
}

}  // namespace Cardyx
