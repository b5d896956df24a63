// ecg_edp_detector.h — PVEcgEdpDet: end-diastolic events taken from ECG events.
//
// Method: each event of an ECG event source (in practice the host's QRS events) becomes one
// end-diastolic event with the same tick, fraction and value (the value is the source's, not a
// pressure). Only the first event is tested against the analysis limits; later events are passed
// on and the engine drops those outside the limits. The loop-maximum half of every output event
// is zero.
//
// Source: 0 the ECG events (any event size; only the first 16 bytes are read).
// Settings items: the four analysis limits. Written form: the limits as doubles, then one NUL.
#pragma once
#include <cstdint>

#include "analysis/edp_detector.h"
#include "analysis/eeh3_enumerator.h"

namespace Cardyx {

struct ParamsEcg : EEH3::ParamsBase {
  ParamsEcg() = default;
  // The copy starts without readers, so without an ECG reader.
  ParamsEcg(const ParamsEcg& other) : ParamsBase(other) {}

  void ReadText(std::istream& in) override { ReadLimits(in); }
  void WriteText(std::ostream& out) const override;
  void BindSources(std::int32_t count, IUnknown* const* sources,
                   IUnknown* const* timeInfoHolder) override;

  EEH3::EventWrapper* ecgReader = nullptr;  // owned by the reader list
};

struct StateEcg : EEH3::StateBase {
  explicit StateEcg(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }

  // The states of PVEcgEdpDet's step: seeking the first ECG event inside the limits, taking the
  // next event, emitting the taken event.
  enum class Phase : std::int32_t { kSeekingFirstEvent = 0, kTakingNextEvent = 1, kEmitting = 3 };
  Phase phase = Phase::kSeekingFirstEvent;
  QorEventBase pending{};
  QorEventBase loopMax{};  // never filled: stays zero
  std::int32_t lastTickSeen = 0;
  std::int32_t currentTick = 0;
  std::int32_t next;
};

struct EcgAlgorithm {
  using Params = ParamsEcg;
  using State = StateEcg;
  using Event = CardyxEdpEvent;
  static LONG EventTypeId();
  static bool Step(StateEcg& state, ParamsEcg& params, CardyxEdpEvent& out);
};

using EcgEnumerator = EEH3::EEH3Enumerator<EcgAlgorithm, 8>;

// The static class object of PVEcgEdpDet (class_registration.h registers it with the host).
ICalcEnumClass2* EcgEdpDetectorClassObject();

}  // namespace Cardyx
