// max_detector.h — PVMaxDet: the loop maxima carried by end-diastolic events, as events of their
// own.
//
// Method: none of its own; for every end-diastolic event (CardyxEdpEvent) of its source, bytes
// 16-31 (the peak that follows the end-diastolic point) become one 16-byte output event. Over
// PVEcgEdpDet every maximum is the zero record. A source whose events are shorter than 32 bytes
// carries no maximum: its events give the zero record too.
//
// Source: 0 the end-diastolic events. No settings items; no analysis limits of its own.
#pragma once
#include <cstdint>

#include "analysis/edp_detector.h"
#include "analysis/eeh3_enumerator.h"

namespace Cardyx {

struct MaxParams : EEH3::ParamsBase {
  MaxParams() = default;
  MaxParams(const MaxParams& other) : ParamsBase(other) {}
  void ReadText(std::istream&) override {}
  void WriteText(std::ostream&) const override {}
  void BindSources(std::int32_t count, IUnknown* const* sources,
                   IUnknown* const* timeInfoHolder) override;
};

struct MaxState : EEH3::StateBase {
  explicit MaxState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }
  std::int32_t next;
};

struct MaxAlgorithm {
  using Params = MaxParams;
  using State = MaxState;
  using Event = QorEventBase;
  static LONG EventTypeId() { return 0; }
  static bool Step(MaxState& state, MaxParams& params, QorEventBase& out);
};

using MaxEnumerator = EEH3::EEH3Enumerator<MaxAlgorithm, 8>;

// The static class object of PVMaxDet (class_registration.h registers it with the host).
ICalcEnumClass2* MaxDetectorClassObject();

}  // namespace Cardyx
