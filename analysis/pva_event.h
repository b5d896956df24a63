// pva_event.h — Cardyx::PVAEvent, the 48-byte pressure–volume-area event of PvaCalc.
//
// One event per valid loop of the loop analyzer (little-endian, offsets fixed below): the first
// 16 bytes (tick, fraction, value = Ped) are copied from the loop event of the same loop. PE and
// PVA are in pressure x volume units of the channels; CE = SW / PVA is not stored
// (CardiacEfficiency derives it). The reserved double holds InvalidNumber() in events this module
// builds.
#pragma once
#include <cstddef>

#include "analysis/loop_event.h"
#include "analysis/loop_parameters.h"

namespace Cardyx {

struct PVAEvent {
  QorEventBase base;  // 0
  double pe;          // 16: PVA - SW
  double reserved;    // 24
  double pva;         // 32
  double sw;          // 40: copied from the loop event
};
static_assert(sizeof(PVAEvent) == 48);
static_assert(offsetof(PVAEvent, pe) == 16);
static_assert(offsetof(PVAEvent, pva) == 32);
static_assert(offsetof(PVAEvent, sw) == 40);

// A PVA event for `loop`: its first 16 bytes and SW copied, PE, PVA and the reserved field invalid.
PVAEvent FreshPvaEvent(const CardyxEvent& loop);

// CE = SW / PVA (NaN when either is NaN; a zero PVA gives the quotient's infinity or NaN).
double CardiacEfficiency(const PVAEvent& event);

// The value of a PVA-event parameter (loop_parameters.h) in display units: kParamPVA is
// PVA x pressure factor x volume factor, kParamPE is PE x both factors, kParamCE is
// CardiacEfficiency (unscaled). An event whose PVA is exactly InvalidNumber() (no area could be
// computed for its loop, so neither could PE) gives InvalidNumber() for every number; a number
// other than the three gives 0. The selector, the results model and the exports all take PVA, PE
// and CE from here.
double PvaParameterValue(const PVAEvent& event, int number, double pressureFactor,
                         double volumeFactor);

}  // namespace Cardyx
