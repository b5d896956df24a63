// loop_analyzer.h — CardyxAnalyzer: one pressure–volume loop per heart beat and its 280-byte
// loop event (loop_event.h) with every haemodynamic parameter.
//
// Method: a loop runs from one end-diastolic event to the next (events of PVEdpDet or
// PVEcgEdpDet; only their first 16 bytes are read). The loop's pressure and volume samples are
// collected into the state, then ComputeLoop derives from them, in one or two passes each:
// extremes and mean, the end-systolic point (mode 0: the sample of largest P/V; mode 1: the
// sinusoidal isovolumic fit of end_systole.h with Piso and the single-beat ESPVR slope), HR from
// the loop's duration, dP/dt and dV/dt by backward differences with their extremes and the
// values taken at them, PowMax = max P·dV/dt, the shoelace stroke work, Tau (tau_fit.h), the
// stroke volume (mode 0: stable end-diastolic volume around dP/dt max minus stable end-systolic
// volume on the relaxation; mode 1: Vmax − Vmin) and the ejection fraction (method 0: relative to
// V@dP/dt max; method 1: relative to Ved). The last end-diastolic event of a record yields one
// closing event (status 2) without valid parameters.
//
// Sources: 0 pressure, 1 volume (sampled), 2 the end-diastolic events.
// Settings items (after the engine's word and integer): Tau type (0 Weiss, 1 Glantz, 2 logistic,
// 3 none), stroke-volume mode (0 stable volumes, 1 Vmax − Vmin), the four analysis limits,
// end-systolic detection mode (0 max P/V, 1 sinusoidal fit), ejection-fraction method (0, 1).
// Written form: the two integers, the limits as doubles, the two integers, then one NUL.
// Every double of an emitted event that cannot be computed holds InvalidNumber(); loops of fewer
// than 3 samples, or with a non-positive sample interval, have no derivative-based values.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "analysis/edp_detector.h"
#include "analysis/eeh3_enumerator.h"
#include "analysis/extlib/derivative.h"
#include "analysis/extlib/end_systole.h"
#include "analysis/loop_event.h"

namespace Cardyx {

struct LoopAhead;

// The derivative filter the loop computations use (a local Savitzky–Golay filter until the host's
// filter class is reached through the host services).
ExtLib::DerivativeFilterFactory AnalysisDerivativeFilterFactory();

struct DetEx_EventDetectorParams : EEH3::ParamsBase {
  DetEx_EventDetectorParams();
  // Copies share the derivative filter; each has its own loops computed ahead (none at first).
  DetEx_EventDetectorParams(const DetEx_EventDetectorParams& other);
  ~DetEx_EventDetectorParams() override;

  void ReadText(std::istream& in) override;
  void WriteText(std::ostream& out) const override;
  // Reader 0: pressure, reader 1: volume (FloatExWrapper), reader 2: the end-diastolic events.
  void BindSources(std::int32_t count, IUnknown* const* sources,
                   IUnknown* const* timeInfoHolder) override;

  std::int32_t tauType = 0;
  std::int32_t strokeVolumeMode = 0;
  std::int32_t endSystolicMode = 0;
  std::int32_t ejectionFractionMethod = 0;
  ExtLib::DerivativeFilterHolder filter;
  // The loops computed ahead on other threads and the threads (made on first use).
  std::unique_ptr<LoopAhead> ahead;
};

// The states of the analyzer's step, in the order a record passes through them.
enum class LoopPhase : std::int32_t {
  kSeekingFirstOpening = 0,  // no loop yet: the next end-diastolic event opens the first loop
  kSeekingOpening = 1,       // a loop was emitted: the event that closed it opens the next
  kCollectingSamples = 2,    // waiting for the closing event, then reading the loop's samples
  kEmittingLoop = 3,         // the samples are read: compute the loop and emit it
  kClosingRecord = 4,        // the end-diastolic events have ended: emit the closing event
};

struct DetEx_DetectorState : EEH3::StateBase {
  explicit DetEx_DetectorState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }

  // The current loop's samples and their derivatives: contiguous buffers whose capacity is
  // kept from loop to loop, so a loop neither allocates nor pays for segmented indexing.
  std::vector<float> p, v;
  std::vector<float> dp, dv;
  // Buffers and solver of the sinusoidal end-systole fit, reused loop after loop.
  EndSystoleWorkspace endSystole;
  QorEventBase current{};    // the end-diastolic event that opens the loop
  QorEventBase following{};  // the one that closes it
  LoopPhase phase = LoopPhase::kSeekingFirstOpening;
  double lastLoopTime = -1.0;  // tick + fraction of the last loop emitted inside the range
  std::int32_t next;
};

// Fills every parameter field of `out` from the state's samples (p, v; dp and dv receive the
// derivatives). out.base.tick/fraction, out.firstSample and state.following must be set; `out`
// should start as FreshLoopEvent(). sampleInterval in seconds.
void ComputeLoop(CardyxEvent& out, double sampleInterval, DetEx_DetectorState& state,
                 DetEx_EventDetectorParams& params);
// How many loops the analyzers' steps have computed (with ComputeLoop, or computed ahead as below)
// in this copy of the analysis code since the process started: for tests and benchmarks.
std::int64_t LoopStepCount();

// Offline (a record that is not being sampled), the step that emits a loop hands the loops closed
// by the rest of the end-diastolic reader's block, beyond a share it keeps, to worker threads
// with copies of their samples (read as their steps read them, never at or past the step limit)
// and computes its own; a later step takes a loop's event only when its events, sample count,
// samples and settings are exactly those the loop was computed from (waiting for it if needed),
// and computes it as above otherwise. A loop counts in LoopStepCount when its step emits it.
// The threads that compute loops (the caller's included) of the analyzers that hand loops over
// for the first time from now on: 0 (the default) two when Qor::IdleWorkerThreads gives two or
// more, else none ahead; 1 none ahead; n > 1 that many.
void SetLoopAheadThreads(unsigned threads);
// For tests: called before each loop a worker thread computes (a slow thread); null for none.
void SetLoopAheadDelay(void (*delay)());
// How many of the loops counted in LoopStepCount were computed ahead by a worker thread.
std::int64_t LoopsTakenAhead();

struct DetEx_EventAlgorithm {
  using Params = DetEx_EventDetectorParams;
  using State = DetEx_DetectorState;
  using Event = CardyxEvent;
  static LONG EventTypeId();
  static bool Step(DetEx_DetectorState& state, DetEx_EventDetectorParams& params, CardyxEvent& out);
};

using LoopAnalyzerEnumerator = EEH3::EEH3Enumerator<DetEx_EventAlgorithm, 0>;

// The static class object of CardyxAnalyzer (class_registration.h registers it with the host).
ICalcEnumClass2* LoopAnalyzerClassObject();

}  // namespace Cardyx
