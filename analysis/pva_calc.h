// pva_calc.h — PvaCalc: the pressure–volume area (PVA) and potential energy (PE) of every loop.
//
// Method: the PVA of a loop is the area enclosed by its systolic part (the loop's samples from
// end-diastole to end-systole), the end-systolic pressure–volume relation (ESPVR) from the
// end-systolic point down to the intersection of the ESPVR with the end-diastolic relation
// (EDPVR), and the EDPVR from there back to end-diastole. The relations are fitted over all loops
// by the results model and arrive in the settings text; the area is a shoelace sum over the
// samples closed by straight lines, with the curved parts of a quadratic ESPVR and an exponential
// EDPVR added as closed-form corrections (LoopArea). PE = PVA - SW.
//
// Sources: 0 the loop events of CardyxAnalyzer (280-byte CardyxEvent), 1 pressure, 2 volume
// (sampled). Settings items, in order: ESPVR type (-1 none, 0 linear, 1 quadratic,
// 2 perpendicular, 3 tangent), EDPVR type (0 linear, 1 exponential), pressure and volume at the
// intersection, the three ESPVR terms c0, c1, c2 of P = c0 + c1 V + c2 V^2 (used with type 1),
// the two EDPVR terms A, k of P = A exp(k V) (used with type 1). Units: those of the channels;
// PVA and PE in pressure x volume units.
//
// Output: exactly one 48-byte PVAEvent per loop (every loop event whose status is not 2, the
// closing event of a record), in loop order, so that the n-th PVA event of a record always
// belongs to the n-th loop. A loop whose area cannot be computed (no valid relations, no samples,
// no end-systolic point) gets an event with PVA and PE InvalidNumber(). The parameters are valid
// only when all nine items are present and the ESPVR type lies in 0 to 3; the host's fallback
// text with fewer items therefore means "no ESPVR". Excluded loops (status 1) get their PVA.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/eeh3_enumerator.h"
#include "analysis/pva_event.h"

namespace Cardyx {

class CardyxData;

// Area of the polygon start -> loop samples a..E -> end-systolic point -> intersection -> start,
// corrected for curved relations (see pva_calc.cpp for the derivation). Inputs: the loop event
// (startIndex, firstSample, SW, Ved, Ped), the relation types and terms, the intersection
// (pressure pi, volume vi), the loop's pressure and volume samples from its first sample, the
// absolute end-systolic sample and its volume and pressure. Writes SW, PVA and PE = PVA - SW into
// `out` (PVA and PE InvalidNumber() on failure) and returns whether it produced a PVA: false for
// a closing loop (status 2), no samples, buffers of different length, a start index outside the
// samples or a negative end-systolic sample. Non-finite inputs give a non-finite PVA, not a
// failure.
bool LoopArea(PVAEvent& out, const CardyxEvent& loop, std::int32_t espvrType,
              std::int32_t edpvrType, double pi, double vi, std::span<const double> espvrTerms,
              std::span<const double> edpvrTerms, std::span<const float> pressure,
              std::span<const float> volume, std::int32_t endSystolicSample, float ves, float pes);

struct PvaParams : EEH3::ParamsBase {
  PvaParams() = default;
  PvaParams(const PvaParams& other)
      : ParamsBase(other),
        espvrType(other.espvrType),
        edpvrType(other.edpvrType),
        pressureAtIntersect(other.pressureAtIntersect),
        volumeAtIntersect(other.volumeAtIntersect),
        espvrTerms(other.espvrTerms),
        edpvrTerms(other.edpvrTerms),
        valid(other.valid) {}
  void ReadText(std::istream& in) override;
  // Writes only the four analysis limits.
  void WriteText(std::ostream& out) const override;
  void BindSources(std::int32_t count, IUnknown* const* sources,
                   IUnknown* const* timeInfoHolder) override;

  std::int32_t espvrType = -1;
  std::int32_t edpvrType = 0;
  double pressureAtIntersect = 0.0;
  double volumeAtIntersect = 0.0;
  std::vector<double> espvrTerms;
  std::vector<double> edpvrTerms;
  bool valid = false;
};

struct PvaState : EEH3::StateBase {
  explicit PvaState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }
  std::vector<float> pressure;  // scratch, refilled for every loop
  std::vector<float> volume;
  std::int32_t next;
};

struct PvaAlgorithm {
  using Params = PvaParams;
  using State = PvaState;
  using Event = PVAEvent;
  static LONG EventTypeId() { return 0; }
  static bool Step(PvaState& state, PvaParams& params, PVAEvent& out);
};

using PvaCalcEnumerator = EEH3::EEH3Enumerator<PvaAlgorithm, 3>;

// The results model of the document an enumerator was created for. The host's creation context
// is an IUnknown of that document's record data (IHostRecordData, whose data document is the
// document), or the data document itself; the model is the document's child data of the module's
// document-data type. Null when the context is null or any link is missing. No reference is
// kept: the document holds the model while its calculations run.
CardyxData* ResultsModelOfContext(void* context);

// The static class object of PvaCalc (class_registration.h registers it with the host).
ICalcEnumClass2* PvaCalcClassObject();

}  // namespace Cardyx
