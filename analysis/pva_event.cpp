// pva_event.cpp — building a PVA event from its loop, and the values of its parameters.
#include "analysis/pva_event.h"

namespace Cardyx {

PVAEvent FreshPvaEvent(const CardyxEvent& loop) {
  PVAEvent e{};
  e.base = loop.base;
  // PE and PVA start out invalid, so a loop whose area fails still yields a recognisable event.
  e.pe = InvalidNumber();
  e.reserved = InvalidNumber();
  e.pva = InvalidNumber();
  e.sw = loop.sw;
  return e;
}

double CardiacEfficiency(const PVAEvent& event) { return event.sw / event.pva; }

double PvaParameterValue(const PVAEvent& event, int number, double pressureFactor,
                         double volumeFactor) {
  // Compares the exact bit pattern: a PVA made non-finite by arithmetic still reaches the switch.
  if (IsInvalidNumberBits(event.pva)) return InvalidNumber();
  switch (number) {
    case kParamPVA:
      return event.pva * pressureFactor * volumeFactor;
    case kParamPE:
      return event.pe * pressureFactor * volumeFactor;
    case kParamCE:
      // Both factors would cancel in SW / PVA: 60 / 80 gives 0.75 in any units.
      return CardiacEfficiency(event);
    default:
      return 0.0;
  }
}

}  // namespace Cardyx
