// end_systole.h — end-systolic point of a loop by a sinusoidal fit of its isovolumic pressure.
//
// Method: the isovolumic contraction and relaxation pressures of the beat are fitted with one
// sine wave (SineFitCmpfit over the segments of isovolumic_sine.h); its peak Piso is the
// pressure the ventricle would reach without ejecting. The end-systolic point is the loop
// sample through which the line from (Vref, Piso) — Vref the largest volume before the dP/dt
// minimum — touches the loop with the smallest slope magnitude, searched from the loop's start
// up to its lowest pressure after the dP/dt minimum. The single-beat ESPVR slope is then
// (Piso − Pes) / (Vref − Ves).
// Inputs: the loop's pressure and volume samples, index 0 at its end-diastolic point, taken
// sampleInterval seconds apart. Units: Pes and Piso in the pressure unit, Ves and Vref in the
// volume unit of the samples.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "analysis/extlib/derivative.h"
#include "analysis/extlib/mp_fit.h"

namespace Cardyx {

struct EndSystoleFit {
  double pes = 0.0;        // end-systolic pressure
  double ves = 0.0;        // end-systolic volume
  double piso = 0.0;       // peak of the fitted isovolumic pressure wave
  double vref = 0.0;       // reference volume of the single-beat ESPVR
  std::int32_t index = 0;  // end-systolic sample index within the loop
};

// The buffers and the sinusoid fit's solver of a caller that detects end systole beat after
// beat (one per analyzer): with it a detection allocates nothing once the workspace has seen a
// loop of the size. Copies start empty.
struct EndSystoleWorkspace {
  EndSystoleWorkspace() = default;
  EndSystoleWorkspace(const EndSystoleWorkspace&) {}
  EndSystoleWorkspace& operator=(const EndSystoleWorkspace&) { return *this; }

  std::vector<float> p, v, d1, d2;
  std::vector<double> x, y, fitted;
  ExtLib::MpFitWorkspace fit;
};

// Runs the derivative filter of the holder over the loop's pressure: window (odd, in samples),
// order 0, 1 or 2; series receives one value per sample. False when the holder has no filter or
// the filter fails.
bool ConfigureDerivativeFilter(int window, int order, double sampleInterval,
                               std::span<const float> p, std::vector<float>& series,
                               ExtLib::DerivativeFilterHolder& filter);

// The end-systolic point for a known Piso: Vref = the largest v over [0, iMin) (the first of
// equals), k = the index of the smallest p over [iMin, n) (the first of equals), and the index
// is the i < k with the smallest |(Piso − p[i]) / (Vref − v[i])| (the first of equals; a NaN or
// infinite ratio never counts). Writes result (piso included) and returns true when an index was
// found; false, result untouched, when none was or the arguments are inconsistent.
bool FindEndSystolicPoint(std::span<const float> p, std::span<const float> v, int iMin, double piso,
                          EndSystoleFit& result);

// The end-systolic point of the loop (p, v). result is written only on success. Fails for
// fewer than 3 samples, a volume series shorter than the pressure, no filter, no dP/dt maximum
// before its minimum, no fit points, a failed fit, or no end-systolic point.
bool FitSinusoidalEndSystole(std::span<const float> p, std::span<const float> v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter);
bool FitSinusoidalEndSystole(const std::deque<float>& p, const std::deque<float>& v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter);
// The same detection with the workspace's buffers and solver; the result is that of the calls
// without it.
bool FitSinusoidalEndSystole(std::span<const float> p, std::span<const float> v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter,
                             EndSystoleWorkspace& workspace);
bool FitSinusoidalEndSystole(const std::deque<float>& p, const std::deque<float>& v,
                             double sampleInterval, EndSystoleFit& result,
                             ExtLib::DerivativeFilterHolder& filter,
                             EndSystoleWorkspace& workspace);

}  // namespace Cardyx
