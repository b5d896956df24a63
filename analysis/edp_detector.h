// edp_detector.h — PVEdpDet: one end-diastolic point per heart beat from a pressure channel.
//
// Method: a peak-detector event source (normally the host's CMPeakDet over the same pressure)
// reports one event per systolic peak. The first peak inside the analysis limits must rise at
// least the minimum peak height (pressure units) above the lowest pressure before it; from then
// on every peak is taken. For each peak the end-diastolic point is placed on the upstroke that
// leads to it (RefineEdpPoint): between the pressure minimum since the previous peak and the peak,
// the upstroke chord and the filling chord are drawn in a box made square in angle terms; a line
// splitting their angle 40 : 60 from the filling chord, through their intersection, crosses the
// pressure; from the crossing the point walks back to the foot of the upstroke (the first sample
// whose local slope is at most a fifth of nine filling slopes plus one upstroke slope, halved at
// the last sample). A record (or the analysis limits) that starts during the upstroke of the first
// peak's beat holds no foot for it: when the walk ends on the first sample it may look at and the
// pressure still rises there faster than at a foot, that peak gets no point.
// Each event carries the end-diastolic point (tick, fraction 0, pressure) and, in its second half,
// the peak event that follows it (the loop maximum) as the peak source gave it.
//
// Sources: 0 the pressure (sampled), 1 the peak events (only their first 16 bytes are read).
// Settings items (after the engine's word and integer): minimum peak height (float), then the
// four analysis limits. Written form: the height, then the four limits as doubles, no separators,
// then one NUL.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/eeh3_enumerator.h"

namespace Cardyx {

// The end-diastolic event (32 bytes): bytes 0-15 the end-diastolic point, 16-31 the loop maximum.
struct CardyxEdpEvent {
  QorEventBase edp;
  QorEventBase loopMax;
};
static_assert(sizeof(CardyxEdpEvent) == 32);

struct EdpParams : EEH3::ParamsBase {
  EdpParams() = default;
  EdpParams(const EdpParams& other)
      : ParamsBase(other), minimumPeakHeight(other.minimumPeakHeight) {}

  void ReadText(std::istream& in) override;
  void WriteText(std::ostream& out) const override;
  // Reader 0: the pressure; reader 1: a clone of the pressure source (the scanning reader; only
  // when the source offers IEnumFloatEx with a working Clone); last reader: the peak events.
  void BindSources(std::int32_t count, IUnknown* const* sources,
                   IUnknown* const* timeInfoHolder) override;

  float minimumPeakHeight = 0.0f;
  std::vector<float> scratch;  // samples of the current beat (reused, not state)
};

// The states of PVEdpDet's step.
enum class EdpPhase : std::int32_t {
  kSeekingFirstPeak = 0,  // the first peak inside the limits with a finite value
  kTestingFirstPeak = 1,  // does it rise the minimum peak height above the pressure before it?
  kTakingNextPeak = 2,    // every following peak is taken
  kPlacingPoint = 3,      // the end-diastolic point of the taken peak is placed and emitted
};

struct EdpState : EEH3::StateBase {
  explicit EdpState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }

  EdpPhase phase = EdpPhase::kSeekingFirstPeak;
  QorEventBase edp{};
  QorEventBase loopMax{};
  std::int32_t previousAnchor = 0;
  std::int32_t currentAnchor = 0;
  std::int32_t next;
  // The peak being refined is the first accepted one of the record: its search starts at the
  // first sample the detector may look at, not at a previous peak.
  bool firstBeat = false;
};

// The end-diastolic point for the beat whose samples x[d..e-1] (x[k] at index k - d of `beat`)
// run from the pressure minimum d to the sample before the peak at tick e, whose pressure is g.
// Returns the tick B of the point (d <= B < e). When footSlope is given it receives the slope D
// (pressure per tick) below which the walk back counts the pressure as the foot of the upstroke:
// two ticks rising by at most D, or at most D / 2 over the last tick. Pure arithmetic of the
// detector, exposed for tests; requires e > d and beat.size() == e - d.
std::int32_t RefineEdpTick(const float* beat, std::int32_t d, std::int32_t e, double g,
                           double* footSlope = nullptr);

struct EdpAlgorithm {
  using Params = EdpParams;
  using State = EdpState;
  using Event = CardyxEdpEvent;
  static LONG EventTypeId();
  static bool Step(EdpState& state, EdpParams& params, CardyxEdpEvent& out);
};

using EdpEnumerator = EEH3::EEH3Enumerator<EdpAlgorithm, 8>;

// The static class object of PVEdpDet (class_registration.h registers it with the host).
ICalcEnumClass2* EdpDetectorClassObject();

}  // namespace Cardyx
