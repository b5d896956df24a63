// units_map.h — the one definition of a channel's unit conversion, shared by the module's
// document, its results model and the host's display.
//
// Samples are numbers in their recorded unit. A conversion's scale and offset map input to output
// in base units, so a stored sample s shows as (scale x s x g + offset) / D, with g and D the
// prefix factors of the input and output units (1 without prefixes). The inverse is undefined
// for a scale of exactly 0 and then gives 0; a NaN scale still divides.
#pragma once

namespace UnitsMap {

inline double ToDisplay(double stored, double scale, double offset, double inputFactor = 1.0,
                        double outputFactor = 1.0) {
  return (scale * stored * inputFactor + offset) / outputFactor;
}

inline double ToStored(double shown, double scale, double offset, double inputFactor = 1.0,
                       double outputFactor = 1.0) {
  if (scale == 0.0) return 0.0;
  return (shown * outputFactor - offset) / (scale * inputFactor);
}

}  // namespace UnitsMap
