// pv_generator.h — synthetic left-ventricle pressure, volume and ECG from a time-varying-elastance
// model of one ventricle in a closed circuit, with the truth it used.
//
// Model (lumped, one ventricle):
//   P_lv(t) = E(t) * (V(t) - V0),  E(t) = Emin + (Emax - Emin) * e(t - t_beat - delay)
//   e(t) is the normalised double-Hill elastance curve (peak 1 at t = tPeak):
//     e = k * h1 / (1 + h1) * 1 / (1 + h2),  h1 = (t / (0.7 tPeak))^1.9,  h2 = (t / (1.17 tPeak))^21.9
//   filling through the mitral valve from a venous reservoir at pressure Pv(t):
//     Qin = max(0, (Pv - P_lv) / Rmv)
//   ejection through the aortic valve into an arterial compliance Ca drained by Rp to Pv:
//     Qout = max(0, (P_lv - Pa) / Rav),  Ca dPa/dt = Qout - (Pa - Pv) / Rp
//   dV/dt = Qin - Qout.
// Preload reduction: Pv falls linearly from pvStart to pvEnd between occlusionStart and
// occlusionEnd (seconds), as in a vena-cava occlusion.
// Because P_lv = E(t) (V - V0) and E(t) <= Emax, every beat's point of maximal P/(V - V0) lies on
// the line P = Emax (V - V0): the model's end-systolic pressure-volume relation.
// Units: time s, pressure mmHg, volume uL, resistance mmHg s/uL, compliance uL/mmHg, ECG mV.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Cardyx::PvGen {

struct Parameters {
  double durationS = 20.0;
  double sampleRateHz = 1000.0;
  double heartRateBpm = 570.0;     // beats per minute, constant
  double emax = 6.0;               // mmHg/uL, end-systolic elastance (ESPVR slope)
  double emin = 0.12;              // mmHg/uL, diastolic elastance
  double v0 = 2.0;                 // uL, ESPVR volume intercept
  double tPeakS = 0.040;           // s, time from onset to peak elastance
  double electroMechDelayS = 0.008;  // s, from the ECG R peak to the onset of contraction
  double rmv = 0.004;              // mitral valve resistance
  double rav = 0.003;              // aortic valve resistance
  double rp = 0.10;                // peripheral resistance
  double ca = 0.45;                // arterial compliance
  double pvStart = 8.0;            // mmHg, venous pressure before the occlusion
  double pvEnd = 3.0;              // mmHg, venous pressure at the end of the occlusion
  double occlusionStartS = 10.0;
  double occlusionEndS = 16.0;
  double pressureNoise = 0.15;     // mmHg, amplitude of uniform noise
  double volumeNoise = 0.15;       // uL
  double ecgNoise = 0.01;          // mV
  std::uint32_t seed = 12345;
  bool ecgColumn = true;           // the recording's text has the ECG column
};

struct BeatTruth {
  int index = 0;           // 0-based beat number
  double rPeakS = 0;       // time of the ECG R peak
  double onsetS = 0;       // onset of contraction (end-diastole of the model)
  double edv = 0;          // uL, volume at onset
  double edp = 0;          // mmHg, pressure at onset
  double esv = 0;          // uL, volume at maximal P/(V - V0)
  double esp = 0;          // mmHg, pressure there
  double pmax = 0;         // mmHg
  double vmin = 0;         // uL
  double vmax = 0;         // uL
};

struct Recording {
  double sampleIntervalS = 0;
  std::vector<float> pressure;  // mmHg
  std::vector<float> volume;    // uL
  std::vector<float> ecg;       // mV
  std::vector<BeatTruth> beats; // beats whose whole cycle lies inside the recording
};

// Integrates the model (fixed step of 1/20 of the sample interval after a two-second settling run
// that is not recorded) and samples it. Deterministic for given parameters.
Recording Generate(const Parameters& params);

// The recording in the host's text format: '#' comment lines with the parameters, the header
// "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]" (without the ECG when ecgColumn is
// false), then one line per sample.
std::string FormatRecording(const Parameters& params, const Recording& rec);
// The same text written to a stream piece by piece (for recordings of hours).
void WriteRecording(std::ostream& out, const Parameters& params, const Recording& rec);

// The truth as text: the model's constants and one line per beat.
std::string FormatTruth(const Parameters& params, const Recording& rec);

// ---- Raw signals --------------------------------------------------------------------------------
// The same ventricle as the signals of the instruments that record it, uncalibrated, for the
// calibration steps of a guided experiment. One continuous run of the model (venous pressure
// constant) is cut into three records:
//   record 1  calibration levels, levelS each: pressure offsetV then offsetV + gain x 100 mmHg,
//             conductance 0 V then fullScaleV (exact levels, no noise); the ECG runs on;
//   record 2  baselineS of steady loops, sigma = 1;
//   record 3  bolusS of steady loops during a saline bolus: sigma(t) = 1 + (peak - 1) sin^2(pi t /
//             bolusS), rising from 1 to the peak and back, taken beat by beat: each beat's
//             sigma is that of its onset of contraction and holds from its R peak to the next
//             beat's R peak. The beat's end-diastolic sample (just before the onset, wherever a
//             detector puts it within the electromechanical delay), its ejection and its
//             end-systolic point are thus scaled by one sigma, and the end-diastolic and
//             end-systolic volumes of the bolus lie on a line through (Vp, Vp); only the delay
//             before the next onset carries the next beat's sigma. Samples before the record's
//             first R peak take the sigma of the beat they belong to.
// Channels:
//   "Pressure [V]"     u = offsetV + gain x P            (the pressure transducer)
//   "Conductance [V]"  u = fullScaleV x G / fullScaleMs  (the control unit's conductance output)
//   "ECG [mV]"
// where the conductance G follows the cuvette line  Vmeasured = slope x G + intercept  and the
// measured volume is  Vmeasured = sigma x V + Vp  (sigma the beat's, V the model's volume with its
// noise, Vp the parallel volume of the surrounding tissue).
struct RawParameters {
  Parameters model;                   // durationS and the occlusion are not used
  double pressureOffsetV = 0.85;      // V at 0 mmHg
  double pressureGainVPerMmHg = 0.0095;
  double conductanceFullScaleV = 4.095;
  double conductanceFullScaleMs = 5.0;
  double cuvetteSlopeUlPerMs = 10.0;
  double cuvetteInterceptUl = 0.0;
  double parallelVolumeUl = 15.0;     // Vp
  double levelS = 2.0;                // each calibration level of record 1
  double baselineS = 10.0;            // record 2
  double bolusS = 6.0;                // record 3
  double bolusPeakSigma = 1.4;
};

struct RawRecord {
  double startS = 0;                  // where the record lies in the model's run
  std::vector<float> pressureV;
  std::vector<float> conductanceV;
  std::vector<float> ecg;             // mV
  std::vector<BeatTruth> beats;       // beats whose whole cycle lies inside the record; times
                                      // from the record's start, volumes the model's (sigma 1,
                                      // without Vp)
};

struct RawRecording {
  double sampleIntervalS = 0;
  RawRecord records[3];
};

// sigma of the saline bolus at `t` seconds from the start of record 3.
double BolusSigma(const RawParameters& params, double t);
// The sigma that scales the sample at `t` seconds from the start of record 3: BolusSigma at the
// onset of the beat whose R peak is the last at or before `t` (1 for onsets before the record).
double BolusBeatSigma(const RawParameters& params, double t);
RawRecording GenerateRaw(const RawParameters& params);
// The recording in the host's text format: '#' comment lines with the constants, the header
// "Time [s]\tPressure [V]\tConductance [V]\tECG [mV]", the records separated by "#record" lines,
// each record's time from 0.
std::string FormatRawRecording(const RawParameters& params, const RawRecording& rec);
// The truth: the instruments' constants, Vp, the cuvette line, the records' lengths and one line
// per beat (record, beat, R peak, onset, sigma at the onset, EDV, EDP, ESV, ESP, Pmax).
std::string FormatRawTruth(const RawParameters& params, const RawRecording& rec);

}  // namespace Cardyx::PvGen
