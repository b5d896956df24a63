// beat_sine_fit.h — sinusoidal fit of one beat's isovolumic pressure, as a per-tick output.
//
// Method: the landmarks and start values of isovolumic_sine.h, then
// p(i) = a0 + a1 · sin(a2 · i + a3) over the sample index i of the beat, fitted by SineFitCmpfit
// (bounded, analytic derivatives) or, for output type 6, by FitModel with SineFunc (unbounded,
// numeric Jacobian). The output type selects what the beat yields, one float per sample:
//   0 the first derivative (window FirstDerivativeWindow(n)), per second;
//   1 the second derivative (window SecondDerivativeWindow), per second²;
//   2 the pressure on the two fit segments, NaN elsewhere;
//   3 the fitted wave on the two fit segments, NaN elsewhere;
//   4 and 6 the fitted wave from the contraction start to the end of the relaxation segment;
//   5 the start curve a0 · sin(a2 · i − 0.4π) + a0 over that span;
//   any other value: zeros once the fit has succeeded.
// Types 4–6 are NaN outside their span.
#pragma once

#include <span>
#include <vector>

#include "analysis/extlib/derivative.h"

namespace Cardyx {

// Fills output with p.size() values for the beat p (samples sampleInterval seconds apart).
// Returns 0 when the output was produced, 1 when the beat cannot be fitted: fewer than 3
// samples, no derivative filter, no dP/dt maximum before its minimum, no fit points or a failed
// fit; the output then holds p.size() NaN values. Never throws.
int BeatSineFit(std::span<const float> p, ExtLib::DerivativeFilterHolder& filter,
                double sampleInterval, std::vector<float>& output, int outputType);

}  // namespace Cardyx
