// loop_event.cpp — the invalid number and the fresh loop event.
#include "analysis/loop_event.h"

#include <bit>
#include <initializer_list>

namespace Cardyx {

namespace {
constexpr std::uint64_t kInvalidBits = 0x7FF8600000000000ull;
}

double InvalidNumber() { return std::bit_cast<double>(kInvalidBits); }

bool IsInvalidNumberBits(double value) {
  return std::bit_cast<std::uint64_t>(value) == kInvalidBits;
}

CardyxEvent FreshLoopEvent() {
  const double nan = InvalidNumber();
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
