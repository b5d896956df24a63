// loop_summaries.h — what the results model keeps from the loops it is fed: the extents of the
// loops' parameters and per-parameter summaries over the included loops.
//
// Extents are widened loop by loop in the channels' base units, as floats. Summaries are in
// display units (the parameter's scaling by the pressure and volume prefix factors,
// loop_parameters.h) and skip values that are not finite.
#pragma once
#include <cfloat>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "analysis/loop_event.h"

namespace Cardyx {

class VChanData;

struct ParameterExtents {
  float pmaxMax = -FLT_MAX, pminMin = FLT_MAX;
  float vmaxMax = -FLT_MAX, vminMin = FLT_MAX;
  float swMax = -FLT_MAX, swMin = FLT_MAX;
  float edvMax = -FLT_MAX, edvMin = FLT_MAX;
  float dpdtMaxMax = -FLT_MAX, dpdtMaxMin = FLT_MAX;
  float esvMax = -FLT_MAX, esvMin = FLT_MAX;
  float esvMaxComputed = -FLT_MAX;  // ESV max of the status-0 loops
  float pvaMax = -FLT_MAX, pvaMin = FLT_MAX;
  float espMax = -FLT_MAX, espMin = FLT_MAX;
};

struct SalineExtents {
  float edvMax = -FLT_MAX, edvMin = FLT_MAX;
  float esvMax = -FLT_MAX, esvMin = FLT_MAX;
};

// Widens the extents of Pmax, Pmin, Vmax, Vmin, SW, Ved, dP/dt max, Ves (and the computed loops'
// Ves maximum) and Pes by one loop event; each value is rounded to float first. NaN values
// widen nothing.
void WidenExtents(ParameterExtents& extents, const CardyxEvent& event);
// Widens [minimum, maximum] by `value` rounded to float (NaN widens nothing).
void WidenRange(float& minimum, float& maximum, double value);

struct ParameterSummary {
  double mean = 0.0;
  double total = 0.0;
  double maximum = -DBL_MAX;
  double minimum = DBL_MAX;
  std::int32_t count = 0;
  // Adds a finite value (others are skipped); the mean is the running total over the count.
  void Add(double value);
};

// The tangent end-systolic point of the loop of `record` starting at `firstSample` (volume and
// pressure in base units); a negative result when the loop has none.
using TangentPointLookup = std::function<std::int32_t(std::int32_t record, std::int32_t firstSample,
                                                      float& volume, float& pressure)>;

// The summary of loop parameter `parameter` (1-31, not 26-28) over the loops of `loops` whose
// status is not 1, in display units. With a tangent lookup, Ves, Pes and Ea come from the loops'
// tangent end-systolic points instead (loops without one are skipped; a closing loop's Ea is NaN).
ParameterSummary SummarizeLoopParameter(VChanData& loops, int parameter, double pressureFactor,
                                        double volumeFactor, const TangentPointLookup* tangent);

// The summary of PVA, PE or CE (PvaParameterValue) over the loops of `loops` whose status is not
// 1 and that have a PVA event; any other parameter gives an empty summary.
ParameterSummary SummarizePvaParameter(VChanData& loops, int parameter, double pressureFactor,
                                       double volumeFactor);

// The summaries asked for so far, by parameter: those of the loop event (kept up to date as loops
// arrive) and those of the PVA events (computed once per PVA calculation).
struct ParameterSummaryCache {
  std::unordered_map<int, ParameterSummary> loop;
  std::unordered_map<int, ParameterSummary> derived;
};

}  // namespace Cardyx
