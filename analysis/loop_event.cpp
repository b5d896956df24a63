// loop_event.cpp — the fresh loop event.
#include "analysis/loop_event.h"

#include <initializer_list>

namespace Cardyx {

// Builds the blank event that a loop's computation starts from, so that a parameter left
// uncomputed reads as invalid rather than as a zero.
CardyxEvent FreshLoopEvent() {
  const double nan = InvalidNumber();
  // Zeroes the integers and the base; a double missing from the list below would stay 0 and look
  // like a result.
  CardyxEvent e{};
  for (double* d :
       {&e.sv,        &e.vmax,       &e.vmin,       &e.pmax,       &e.pmin,       &e.pmean,
        &e.reserved,  &e.ved,        &e.ped,        &e.sw,         &e.ves,        &e.pes,
        &e.hr,        &e.powMax,     &e.ef,         &e.dpdtMax,    &e.dpdtMin,    &e.dvdtMax,
        &e.dvdtMin,   &e.vAtDpdtMax, &e.vAtDpdtMin, &e.pAtDvdtMax, &e.pAtDpdtMax, &e.tau,
        &e.stableEsv, &e.stableEdv,  &e.piso,       &e.espvrSlope}) {
    *d = nan;
  }
  e.endSystolicSample = kNoEndSystolicSample;
  e.dpdtMaxIndex = -1;
  return e;
}

}  // namespace Cardyx
