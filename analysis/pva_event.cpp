// pva_event.cpp — building a PVA event from its loop.
#include "analysis/pva_event.h"

namespace Cardyx {

PVAEvent FreshPvaEvent(const CardyxEvent& loop) {
  PVAEvent e{};
  e.base = loop.base;
  e.pe = InvalidNumber();
  e.reserved = InvalidNumber();
  e.pva = InvalidNumber();
  e.sw = loop.sw;
  return e;
}

double CardiacEfficiency(const PVAEvent& event) { return event.sw / event.pva; }

}  // namespace Cardyx
