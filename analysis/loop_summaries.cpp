// loop_summaries.cpp — parameter extents and summaries over the loops.
#include "analysis/loop_summaries.h"

#include <cmath>

#include "analysis/loop_parameters.h"
#include "analysis/pva_event.h"
#include "analysis/vchan_data.h"

namespace Cardyx {

namespace {
// Because an extent starts at -FLT_MAX and its partner at FLT_MAX, the first finite value, say 5,
// sets both to 5; until then the maximum lies below the minimum.
void Widen(float& maximum, double value) {
  const float v = static_cast<float>(value);
  if (v > maximum) maximum = v;
}
void Narrow(float& minimum, double value) {
  const float v = static_cast<float>(value);
  if (v < minimum) minimum = v;
}
}  // namespace

void WidenRange(float& minimum, float& maximum, double value) {
  Widen(maximum, value);
  Narrow(minimum, value);
}

void WidenExtents(ParameterExtents& x, const CardyxEvent& e) {
  Widen(x.pmaxMax, e.pmax);
  Narrow(x.pminMin, e.pmin);
  Widen(x.vmaxMax, e.vmax);
  Narrow(x.vminMin, e.vmin);
  Widen(x.swMax, e.sw);
  Narrow(x.swMin, e.sw);
  Widen(x.edvMax, e.ved);
  Narrow(x.edvMin, e.ved);
  Widen(x.dpdtMaxMax, e.dpdtMax);
  Narrow(x.dpdtMaxMin, e.dpdtMax);
  Widen(x.esvMax, e.ves);
  Narrow(x.esvMin, e.ves);
  // The Ves above has already widened the extents over loops of whatever status; this narrower
  // maximum stays at -FLT_MAX until a computed loop arrives.
  if (e.status == kLoopStatusComputed) Widen(x.esvMaxComputed, e.ves);
  Widen(x.espMax, e.pes);
  Narrow(x.espMin, e.pes);
}

void ParameterSummary::Add(double value) {
  // This must come before the sum: one NaN added to the running total would spoil every later
  // mean. Adding 2, NaN and 4 gives count 2, total 6 and mean 3.
  if (!std::isfinite(value)) return;
  if (value > maximum) maximum = value;
  if (value < minimum) minimum = value;
  total += value;
  ++count;
  mean = total / count;
}

ParameterSummary SummarizeLoopParameter(VChanData& loops, int parameter, double pf, double vf,
                                        const TangentPointLookup* tangent) {
  ParameterSummary summary;
  const std::int32_t n = loops.LoopCount();
  for (std::int32_t i = 0; i < n; ++i) {
    CardyxEvent loop;
    std::int32_t record = 0;
    if (!loops.GetLoop(i, loop, &record) || loop.status == kLoopStatusExcluded) continue;
    if (!tangent) {
      summary.Add(LoopParameterValue(loop, parameter, pf, vf));
      continue;
    }
    float v = 0, p = 0;
    if ((*tangent)(record, loop.firstSample, v, p) < 0) continue;
    // The NaN passes through the Ea quotient below and is then dropped by Add, so a closing loop
    // still counts for Ves and Pes but not for Ea. A zero stroke volume drops out the same way,
    // its quotient not being finite.
    const double sv = loop.status == kLoopStatusClosing ? NAN : loop.sv;
    // The lookup gives base units, so the factors are applied here. With a tangent lookup, any
    // parameter other than Ves and Pes is summarized as Ea.
    if (parameter == kParamVes)
      summary.Add(v * vf);
    else if (parameter == kParamPes)
      summary.Add(p * pf);
    else
      summary.Add(p / sv * pf / vf);
  }
  return summary;
}

ParameterSummary SummarizePvaParameter(VChanData& loops, int parameter, double pf, double vf) {
  ParameterSummary summary;
  const std::int32_t n = loops.LoopCount();
  for (std::int32_t i = 0; i < n; ++i) {
    PVAEvent pva;
    CardyxEvent loop;
    if (!loops.GetPva(i, pva)) continue;
    if (!loops.GetLoop(i, loop) || loop.status == kLoopStatusExcluded) continue;
    // For a parameter that is not a PVA one, Add skips the NaN, leaving count at 0 and the
    // extremes at their starting values.
    summary.Add(IsPvaParameter(parameter) ? PvaParameterValue(pva, parameter, pf, vf) : NAN);
  }
  return summary;
}

}  // namespace Cardyx
