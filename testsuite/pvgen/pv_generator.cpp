// pv_generator.cpp — integration of the time-varying-elastance circuit and its sampling.
#include "testsuite/pvgen/pv_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace Cardyx::PvGen {
namespace {

// Generate and BolusBeatSigma both count beats from this value; if they differed, sigma would
// change at the wrong samples.
constexpr double kFirstRPeakS = 0.05;  // s, first R peak of every recording

// Unnormalised double-Hill shape; t in seconds from the onset of contraction.
double HillShape(double t, double tPeak) {
  // Also keeps pow from getting a negative base, which with these fractional exponents would give
  // NaN.
  if (t <= 0) return 0;
  // The rise: h1 is 1 at 0.7 tPeak, where the first factor reaches one half. The fall comes from
  // h2, which is 1 at 1.17 tPeak and is very steep.
  const double h1 = std::pow(t / (0.7 * tPeak), 1.9);
  const double h2 = std::pow(t / (1.17 * tPeak), 21.9);
  return h1 / (1 + h1) / (1 + h2);
}

// Scale and time of the shape's maximum, found on a fine grid then refined by golden section.
struct ShapePeak {
  // Reciprocal of the unscaled maximum, about 1.556 for these exponents, so that the scaled shape
  // peaks at 1.
  double scale;
  // Seconds from the onset; a little before tPeak, at about 0.997 of it, which is why it is
  // searched for rather than assumed.
  double time;
};
ShapePeak FindShapePeak(double tPeak) {
  double best = 0, bestT = 0;
  for (int i = 1; i <= 4000; ++i) {
    // With tPeak 0.040 s the grid runs to 0.12 s in steps of 30 microseconds.
    const double t = 3.0 * tPeak * i / 4000.0;
    const double v = HillShape(t, tPeak);
    if (v > best) best = v, bestT = t;
  }
  // The shape has a single peak, so the maximum lies within one grid step of the best grid point.
  double a = bestT - 3.0 * tPeak / 4000.0, b = bestT + 3.0 * tPeak / 4000.0;
  const double g = 0.5 * (std::sqrt(5.0) - 1);
  // Each round keeps 0.618 of the bracket, so 100 rounds shrink it beyond what a double can
  // resolve.
  for (int i = 0; i < 100; ++i) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    if (HillShape(c, tPeak) > HillShape(d, tPeak)) b = d; else a = c;
  }
  const double t = 0.5 * (a + b);
  return {1.0 / HillShape(t, tPeak), t};
}

// xorshift32: a small, fully specified generator so the recording is the same everywhere.
class Noise {
 public:
  // Zero would stay zero under shifts and XOR, so seed 0 is replaced and gives the same noise as
  // seed 1.
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  // Advances the state even when the amplitude is 0, so switching off one channel's noise leaves
  // the other channels' noise unchanged.
  double Uniform(double amplitude) {  // in [-amplitude, amplitude)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return amplitude * (2.0 * (state_ / 4294967296.0) - 1.0);
  }

 private:
  std::uint32_t state_;
};

double Gauss(double t, double centre, double sigma) {
  const double z = (t - centre) / sigma;
  return std::exp(-0.5 * z * z);
}

}  // namespace

// Runs the circuit through a settling time, then for each sample stores the current state with
// noise and integrates 20 substeps to the next one. The beats' truth is gathered during the
// substeps from the state without noise, so it is finer in time than the samples. Heart rate and
// sample rate are divisors and must be above zero.
Recording Generate(const Parameters& p) {
  const double period = 60.0 / p.heartRateBpm;
  const double firstR = kFirstRPeakS;
  const ShapePeak peak = FindShapePeak(p.tPeakS);
  const double dtSample = 1.0 / p.sampleRateHz;
  const int substeps = 20;
  // At 1000 Hz a substep is 50 microseconds.
  const double h = dtSample / substeps;
  const double settle = 2.0;

  // The two early returns also cover equal start and end times, so the division below never sees a
  // zero span. With the defaults, 13 s is halfway and gives 5.5 mmHg.
  auto venous = [&](double t) {
    if (t <= p.occlusionStartS) return p.pvStart;
    if (t >= p.occlusionEndS) return p.pvEnd;
    const double f = (t - p.occlusionStartS) / (p.occlusionEndS - p.occlusionStartS);
    return p.pvStart + f * (p.pvEnd - p.pvStart);
  };
  // Onset of the beat that contains time t (t may be negative during settling).
  auto onsetOf = [&](double t) {
    // floor, not truncation, so that times before the first onset fall into beat -1 and earlier:
    // with the defaults, t = -0.01 gives k = -1 and an onset near -0.047 s.
    const double k = std::floor((t - firstR - p.electroMechDelayS) / period);
    return firstR + p.electroMechDelayS + k * period;
  };
  auto elastance = [&](double t) {
    return p.emin + (p.emax - p.emin) * peak.scale * HillShape(t - onsetOf(t), p.tPeakS);
  };

  // State: ventricular volume and arterial pressure.
  double v = 30.0, pa = 70.0;
  // The max with zero in each flow acts as a valve: blood passes only while the upstream pressure
  // is higher. With both valves shut the volume stands still and only the arterial pressure
  // drains.
  auto derivatives = [&](double t, double vv, double ppa, double& dv, double& dpa) {
    const double plv = elastance(t) * (vv - p.v0);
    const double pv = venous(t);
    const double qin = std::max(0.0, (pv - plv) / p.rmv);
    const double qout = std::max(0.0, (plv - ppa) / p.rav);
    dv = qin - qout;
    dpa = (qout - (ppa - pv) / p.rp) / p.ca;
  };
  // Advances v and pa in place from t to t + h, so t must be the time the current state belongs
  // to.
  auto step = [&](double t) {  // classic fourth-order Runge-Kutta
    double k1v, k1a, k2v, k2a, k3v, k3a, k4v, k4a;
    derivatives(t, v, pa, k1v, k1a);
    derivatives(t + h / 2, v + h / 2 * k1v, pa + h / 2 * k1a, k2v, k2a);
    derivatives(t + h / 2, v + h / 2 * k2v, pa + h / 2 * k2a, k3v, k3a);
    derivatives(t + h, v + h * k3v, pa + h * k3a, k4v, k4a);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    pa += h / 6 * (k1a + 2 * k2a + 2 * k3a + k4a);
  };

  // Lets the arbitrary starting state die out. Comparing with -h / 2 instead of 0 keeps the
  // rounding error summed up in t from adding one step too many.
  for (double t = -settle; t < -h / 2; t += h) step(t);

  Recording rec;
  rec.sampleIntervalS = dtSample;
  // Rounded, since the product may land just below a whole number and truncation would lose a
  // sample.
  const auto n = static_cast<std::size_t>(std::llround(p.durationS * p.sampleRateHz));
  rec.pressure.reserve(n);
  rec.volume.reserve(n);
  rec.ecg.reserve(n);
  // One generator serves all channels, drawn in the order pressure, volume, ECG; another order
  // would change the recording of every seed.
  Noise noise(p.seed);

  // Beats by onset; the truth of beat k is filled while its cycle is integrated.
  const double firstOnset = firstR + p.electroMechDelayS;
  std::vector<BeatTruth> beats;
  for (int k = 0;; ++k) {
    const double onset = firstOnset + k * period;
    // Stops at the first beat whose cycle would run past the end. With the defaults (20 s, 570
    // beats per minute) 189 beats are kept.
    if (onset + period > p.durationS) break;
    BeatTruth b;
    b.index = k;
    b.onsetS = onset;
    b.rPeakS = onset - p.electroMechDelayS;
    // Starting values beyond any real volume, so the first substep replaces both.
    b.vmin = 1e300;
    b.vmax = -1e300;
    beats.push_back(b);
  }
  // Gives null before the first onset and after the last complete beat. The pointer stays valid
  // because the vector no longer grows once integration starts.
  auto beatAt = [&](double t) -> BeatTruth* {
    const double k = std::floor((t - firstOnset) / period);
    if (k < 0 || k >= static_cast<double>(beats.size())) return nullptr;
    return &beats[static_cast<std::size_t>(k)];
  };

  std::vector<bool> edFound(beats.size(), false), esFound(beats.size(), false);
  // Begins one beat early because that beat's T wave reaches into the recording: at 570 beats per
  // minute its centre is near -0.005 s.
  std::vector<double> rPeaks = {firstR - period};
  std::size_t firstNear = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * dtSample;
    // Record the state at t, then integrate to the next sample.
    rec.pressure.push_back(
        static_cast<float>(elastance(t) * (v - p.v0) + noise.Uniform(p.pressureNoise)));
    rec.volume.push_back(static_cast<float>(v + noise.Uniform(p.volumeNoise)));
    double ecg = 0;
    // R peaks from the first one before the recording, each the one before plus the period (as
    // accumulated doubles). Peaks more than 0.4 s before t add exactly zero (every wave's
    // Gaussian is then over 40 widths away and underflows), so the sum starts at the first peak
    // after that.
    while (rPeaks.back() < t + period) rPeaks.push_back(rPeaks.back() + period);
    while (rPeaks[firstNear] < t - 0.4) ++firstNear;
    // Needs no check against the size: the first while loop has appended a peak at or after t +
    // period, and that one ends this loop.
    for (std::size_t k = firstNear; rPeaks[k] < t + period; ++k) {
      const double r = rPeaks[k];
      ecg += 0.10 * Gauss(t, r - 0.030, 0.006)   // P wave
             - 0.08 * Gauss(t, r - 0.004, 0.0015)  // Q
             + 1.00 * Gauss(t, r, 0.0020)          // R
             - 0.15 * Gauss(t, r + 0.005, 0.0020)  // S
             + 0.25 * Gauss(t, r + 0.050, 0.0080);  // T wave
    }
    rec.ecg.push_back(static_cast<float>(ecg + noise.Uniform(p.ecgNoise)));

    // The truth is read before each step, while v still belongs to the time ts.
    for (int s = 0; s < substeps; ++s) {
      const double ts = t + s * h;
      if (BeatTruth* b = beatAt(ts)) {
        const double plv = elastance(ts) * (v - p.v0);
        const auto k = static_cast<std::size_t>(b->index);
        const double since = ts - b->onsetS;
        if (!edFound[k]) edFound[k] = true, b->edv = v, b->edp = plv;  // the cycle's first substep
        // At peak.time elastance equals emax, so the first substep from there on gives the
        // end-systolic point, with esp close to emax * (esv - v0).
        if (!esFound[k] && since >= peak.time) esFound[k] = true, b->esv = v, b->esp = plv;
        b->pmax = std::max(b->pmax, plv);
        b->vmin = std::min(b->vmin, v);
        b->vmax = std::max(b->vmax, v);
      }
      step(ts);
    }
  }
  rec.beats = std::move(beats);
  return rec;
}

namespace {
// Up to nine significant digits without trailing zeros, so 570.0 is written as 570.
std::string Num(double x, int digits = 9) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, x);
  return buf;
}
// Shared by the recording and its truth, so both carry the same parameter lines. Every line starts
// with '#', which marks it as a comment in the text format.
void WriteParameters(std::ostringstream& o, const Parameters& p) {
  o << "# Synthetic mouse left ventricle: time-varying elastance in a closed circuit (pvgen)\n"
    << "# durationS=" << Num(p.durationS) << " sampleRateHz=" << Num(p.sampleRateHz)
    << " heartRateBpm=" << Num(p.heartRateBpm) << "\n"
    << "# emax=" << Num(p.emax) << " emin=" << Num(p.emin) << " v0=" << Num(p.v0)
    << " tPeakS=" << Num(p.tPeakS) << " electroMechDelayS=" << Num(p.electroMechDelayS) << "\n"
    << "# rmv=" << Num(p.rmv) << " rav=" << Num(p.rav) << " rp=" << Num(p.rp)
    << " ca=" << Num(p.ca) << "\n"
    << (p.pvEnd == p.pvStart
            ? "# steady state: venous pressure " + Num(p.pvStart) + " mmHg throughout\n"
            : "# preload reduction: venous pressure " + Num(p.pvStart) + " -> " + Num(p.pvEnd) +
                  " mmHg between " + Num(p.occlusionStartS) + " s and " +
                  Num(p.occlusionEndS) + " s\n")
    << "# noise: pressure " << Num(p.pressureNoise) << " mmHg, volume " << Num(p.volumeNoise)
    << " uL, ECG " << Num(p.ecgNoise) << " mV, seed " << p.seed << "\n";
}
}  // namespace

// Memory use stays near one block however long the recording is, because each full block goes to
// the stream before more lines are formatted.
void WriteRecording(std::ostream& out, const Parameters& p, const Recording& rec) {
  std::ostringstream head;
  WriteParameters(head, p);
  head << (p.ecgColumn ? "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]\n"
                       : "Time [s]\tPressure [mmHg]\tVolume [uL]\n");
  out << head.str();
  // Lines are gathered in a buffer of about 1 MB and written as one piece.
  std::string block;
  block.reserve(1 << 20);
  char line[128];
  for (std::size_t i = 0; i < rec.pressure.size(); ++i) {
    // Computed from the index instead of summed, so rounding does not build up over long
    // recordings.
    const double t = static_cast<double>(i) * rec.sampleIntervalS;
    const int n =
        p.ecgColumn
            ? std::snprintf(line, sizeof line, "%.9g\t%.6g\t%.6g\t%.5g\n", t,
                            static_cast<double>(rec.pressure[i]),
                            static_cast<double>(rec.volume[i]), static_cast<double>(rec.ecg[i]))
            : std::snprintf(line, sizeof line, "%.9g\t%.6g\t%.6g\n", t,
                            static_cast<double>(rec.pressure[i]),
                            static_cast<double>(rec.volume[i]));
    block.append(line, static_cast<std::size_t>(n));
    // Flushes once fewer than 128 bytes are free. A line has at most 127 characters, so the block
    // never outgrows its reserved space.
    if (block.size() > (1 << 20) - 128) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  // Writes the remainder; for an empty recording this is zero bytes.
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

std::string FormatRecording(const Parameters& p, const Recording& rec) {
  std::ostringstream o;
  WriteRecording(o, p, rec);
  return o.str();
}

std::string FormatTruth(const Parameters& p, const Recording& rec) {
  std::ostringstream o;
  WriteParameters(o, p);
  o << "# ESPVR: P = emax * (V - v0); heart rate is constant\n"
    << "emax\t" << Num(p.emax) << "\nv0\t" << Num(p.v0) << "\nheartRateBpm\t"
    << Num(p.heartRateBpm) << "\nbeats\t" << rec.beats.size() << "\n"
    << "beat\trPeakS\tonsetS\tEDV\tEDP\tESV\tESP\tPmax\tVmin\tVmax\n";
  for (const BeatTruth& b : rec.beats) {
    o << b.index << '\t' << Num(b.rPeakS) << '\t' << Num(b.onsetS) << '\t' << Num(b.edv) << '\t'
      << Num(b.edp) << '\t' << Num(b.esv) << '\t' << Num(b.esp) << '\t' << Num(b.pmax) << '\t'
      << Num(b.vmin) << '\t' << Num(b.vmax) << '\n';
  }
  return o.str();
}

}  // namespace Cardyx::PvGen

// ---- Raw signals --------------------------------------------------------------------------------
namespace Cardyx::PvGen {

// With a 6 s bolus and a peak of 1.4, sigma is 1.2 at 1.5 s, 1.4 at 3 s and back to 1 at 6 s. The
// early return also prevents a division by zero when bolusS is 0.
double BolusSigma(const RawParameters& rp, double t) {
  if (t <= 0 || t >= rp.bolusS) return 1.0;
  const double s = std::sin(3.14159265358979323846 * t / rp.bolusS);
  return 1.0 + (rp.bolusPeakSigma - 1.0) * s * s;
}

namespace {

// The run of the model behind the raw records: the three records end to end, venous pressure
// constant.
Parameters RawModel(const RawParameters& rp) {
  Parameters p = rp.model;
  // With the defaults 2 x 2 + 10 + 6 = 20 s.
  p.durationS = 2 * rp.levelS + rp.baselineS + rp.bolusS;
  // Equal start and end pressures switch the preload reduction off, whatever the occlusion times
  // are.
  p.pvEnd = p.pvStart;
  p.ecgColumn = true;
  return p;
}

// The first sample of each record and the end of the last, as sample numbers of the model's run.
std::size_t RecordBound(const RawParameters& rp, int record) {
  const double rate = rp.model.sampleRateHz;
  const double starts[3] = {0, 2 * rp.levelS, 2 * rp.levelS + rp.baselineS};
  const double s = record < 3 ? starts[record] : starts[2] + rp.bolusS;
  // Rounds the time from the start of the run, not each record's length, so rounding errors don't
  // add up from record to record.
  return static_cast<std::size_t>(std::llround(s * rate));
}

}  // namespace

// Moves t into the model's time, finds its beat and evaluates BolusSigma at that beat's onset.
// With the defaults, t = 1.5 s falls in beat 146, whose onset is 1.426 s into the record, so the
// sample gets 1.185 instead of the 1.2 of its own time.
double BolusBeatSigma(const RawParameters& rp, double t) {
  // The beats' R peaks and onsets as Generate places them, and the record's start as GenerateRaw
  // computes it.
  const Parameters& p = rp.model;
  const double period = 60.0 / p.heartRateBpm;
  const double firstOnset = kFirstRPeakS + p.electroMechDelayS;
  const double start = static_cast<double>(RecordBound(rp, 2)) * (1.0 / p.sampleRateHz);
  // The beat whose R peak is the last at or before t (a sample on an R peak, up to rounding, is
  // that beat's first).
  const double k = std::floor((start + t - kFirstRPeakS) / period + 1e-9);
  // The onset may lie after t, since the beat's sigma already holds from the R peak on.
  return BolusSigma(rp, firstOnset + k * period - start);
}

// Generates one run and cuts it, so the ventricle and its ECG continue across the record
// boundaries without settling anew.
RawRecording GenerateRaw(const RawParameters& rp) {
  const Parameters p = RawModel(rp);
  const Recording whole = Generate(p);
  const double dt = whole.sampleIntervalS;
  const double period = 60.0 / p.heartRateBpm;
  const auto levelSamples = static_cast<std::size_t>(std::llround(rp.levelS * p.sampleRateHz));
  // The last bound is the real number of samples, so the final loop cannot read past the run.
  const std::size_t bounds[4] = {0, RecordBound(rp, 1), RecordBound(rp, 2), whole.pressure.size()};
  RawRecording raw;
  raw.sampleIntervalS = dt;
  for (int r = 0; r < 3; ++r) {
    RawRecord& out = raw.records[r];
    const std::size_t first = bounds[r], last = bounds[r + 1];
    out.startS = static_cast<double>(first) * dt;
    for (std::size_t i = first; i < last; ++i) {
      const double t = static_cast<double>(i - first) * dt;
      out.ecg.push_back(whole.ecg[i]);
      if (r == 0) {
        // The first levelSamples samples carry the zero level, the rest the upper one: by default
        // 0.85 V, then 0.85 + 0.95 = 1.80 V for 100 mmHg.
        const bool second = i - first >= levelSamples;
        out.pressureV.push_back(static_cast<float>(
            rp.pressureOffsetV + (second ? rp.pressureGainVPerMmHg * 100.0 : 0.0)));
        out.conductanceV.push_back(static_cast<float>(second ? rp.conductanceFullScaleV : 0.0));
        continue;
      }
      // Sigma changes only from beat to beat, so a single loop is not distorted by the bolus.
      const double sigma = r == 2 ? BolusBeatSigma(rp, t) : 1.0;
      // Sigma scales the blood volume together with its noise; the parallel volume is added
      // afterwards and stays constant.
      const double measured = sigma * static_cast<double>(whole.volume[i]) + rp.parallelVolumeUl;
      // The cuvette line solved for conductance, so the slope must not be zero. By default 30 uL
      // at sigma 1 measures 45 uL, which is 4.5 mS and 3.6855 V.
      const double g = (measured - rp.cuvetteInterceptUl) / rp.cuvetteSlopeUlPerMs;
      out.conductanceV.push_back(
          static_cast<float>(rp.conductanceFullScaleV * g / rp.conductanceFullScaleMs));
      out.pressureV.push_back(static_cast<float>(
          rp.pressureOffsetV + rp.pressureGainVPerMmHg * static_cast<double>(whole.pressure[i])));
    }
    if (r == 0) continue;  // no loops while the instruments put out their levels
    const double start = out.startS, end = static_cast<double>(last) * dt;
    for (const BeatTruth& b : whole.beats) {
      // A beat cut by a record boundary is listed in neither record. The margin of 1e-9 s keeps a
      // beat that meets the boundary exactly from being lost to rounding.
      if (b.onsetS < start - 1e-9 || b.onsetS + period > end + 1e-9) continue;
      BeatTruth shifted = b;
      // Beats are numbered from 0 again in each record.
      shifted.index = static_cast<int>(out.beats.size());
      shifted.onsetS -= start;
      // Can come out slightly negative: the onset must lie inside the record, but its R peak comes
      // earlier by the electromechanical delay.
      shifted.rPeakS -= start;
      out.beats.push_back(shifted);
    }
  }
  return raw;
}

namespace {

// Takes the model through RawModel, as GenerateRaw does, so the heading describes the run that was
// really made.
void WriteRawConstants(std::ostringstream& o, const RawParameters& rp) {
  const Parameters p = RawModel(rp);
  o << "# Raw signals of a synthetic mouse left ventricle (pvgen --raw): time-varying elastance in\n"
    << "# a closed circuit, recorded through a pressure transducer and a conductance control unit\n"
    << "# sampleRateHz=" << Num(p.sampleRateHz) << " heartRateBpm=" << Num(p.heartRateBpm)
    << " emax=" << Num(p.emax) << " emin=" << Num(p.emin) << " v0=" << Num(p.v0)
    << " venous pressure " << Num(p.pvStart) << " mmHg\n"
    << "# pressure: u = " << Num(rp.pressureOffsetV) << " V + " << Num(rp.pressureGainVPerMmHg)
    << " V/mmHg x P\n"
    << "# conductance: u = " << Num(rp.conductanceFullScaleV) << " V x G / "
    << Num(rp.conductanceFullScaleMs) << " mS; sigma x V + Vp = " << Num(rp.cuvetteSlopeUlPerMs)
    << " uL/mS x G + " << Num(rp.cuvetteInterceptUl) << " uL, Vp = " << Num(rp.parallelVolumeUl)
    << " uL\n"
    << "# record 1: calibration levels, " << Num(rp.levelS) << " s each; record 2: "
    << Num(rp.baselineS) << " s baseline; record 3: " << Num(rp.bolusS)
    << " s saline bolus, sigma 1 -> " << Num(rp.bolusPeakSigma) << " -> 1\n"
    << "# noise: pressure " << Num(p.pressureNoise) << " mmHg, volume " << Num(p.volumeNoise)
    << " uL, ECG " << Num(p.ecgNoise) << " mV, seed " << p.seed << "\n";
}

}  // namespace

std::string FormatRawRecording(const RawParameters& rp, const RawRecording& rec) {
  std::ostringstream o;
  WriteRawConstants(o, rp);
  o << "Time [s]\tPressure [V]\tConductance [V]\tECG [mV]\n";
  char line[128];
  for (int r = 0; r < 3; ++r) {
    const RawRecord& record = rec.records[r];
    // Stands between records only, so the first one follows the column header directly.
    if (r > 0) o << "#record\n";
    for (std::size_t i = 0; i < record.pressureV.size(); ++i) {
      const int n = std::snprintf(line, sizeof line, "%.9g\t%.6g\t%.6g\t%.5g\n",
                                  static_cast<double>(i) * rec.sampleIntervalS,
                                  static_cast<double>(record.pressureV[i]),
                                  static_cast<double>(record.conductanceV[i]),
                                  static_cast<double>(record.ecg[i]));
      o.write(line, n);
    }
  }
  return o.str();
}

std::string FormatRawTruth(const RawParameters& rp, const RawRecording& rec) {
  std::ostringstream o;
  WriteRawConstants(o, rp);
  o << "# volumes in uL are the ventricle's own (sigma 1, without Vp); times from the record's start\n"
    << "pressureOffsetV\t" << Num(rp.pressureOffsetV) << "\npressureGainVPerMmHg\t"
    << Num(rp.pressureGainVPerMmHg) << "\nconductanceFullScaleV\t"
    << Num(rp.conductanceFullScaleV) << "\nconductanceFullScaleMs\t"
    << Num(rp.conductanceFullScaleMs) << "\ncuvetteSlopeUlPerMs\t" << Num(rp.cuvetteSlopeUlPerMs)
    << "\ncuvetteInterceptUl\t" << Num(rp.cuvetteInterceptUl) << "\nVp\t"
    << Num(rp.parallelVolumeUl) << "\nbolusPeakSigma\t" << Num(rp.bolusPeakSigma) << "\n";
  // Lengths come from the stored sample counts and so match the written records even where
  // rounding moved a boundary.
  for (int r = 0; r < 3; ++r)
    o << "record" << (r + 1) << "S\t"
      << Num(static_cast<double>(rec.records[r].pressureV.size()) * rec.sampleIntervalS) << "\n";
  std::size_t beats = 0;
  for (const RawRecord& r : rec.records) beats += r.beats.size();
  o << "beats\t" << beats << "\n"
    << "record\tbeat\trPeakS\tonsetS\tsigma\tEDV\tEDP\tESV\tESP\tPmax\n";
  for (int r = 0; r < 3; ++r) {
    for (const BeatTruth& b : rec.records[r].beats) {
      // onsetS already counts from the record's start, as BolusSigma expects, so this is the sigma
      // that scaled the beat's samples. The volumes beside it stay unscaled.
      const double sigma = r == 2 ? BolusSigma(rp, b.onsetS) : 1.0;
      o << (r + 1) << '\t' << b.index << '\t' << Num(b.rPeakS) << '\t' << Num(b.onsetS) << '\t'
        << Num(sigma) << '\t' << Num(b.edv) << '\t' << Num(b.edp) << '\t' << Num(b.esv) << '\t'
        << Num(b.esp) << '\t' << Num(b.pmax) << '\n';
    }
  }
  return o.str();
}

}  // namespace Cardyx::PvGen
