// ecg_edp_detector.cpp — the step of PVEcgEdpDet.
#include "analysis/ecg_edp_detector.h"

#include <algorithm>

#include "analysis/calc_class_tables.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

void ParamsEcg::WriteText(std::ostream& out) const {
  WriteLimits(out);
  out << '\0';
}

void ParamsEcg::BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) {
  // Cleared first, so a bind without a usable source list leaves no reader and Step reports the
  // record end.
  ecgReader = nullptr;
  if (count < 1 || !sources) return;
  auto reader = std::make_unique<EEH3::EventWrapperEx<QorEventBase>>(sources[0]);
  // The raw pointer is taken before the move empties the unique_ptr; the list then owns the
  // reader.
  ecgReader = reader.get();
  readers.push_back(std::move(reader));
}

LONG EcgAlgorithm::EventTypeId() { return static_cast<LONG>(GetEdpEventTypeId()); }

bool EcgAlgorithm::Step(StateEcg& st, ParamsEcg& params, CardyxEdpEvent& out) {
  if (st.finished || !params.ecgReader) {
    st.next = kRecordEndOffset;
    return false;
  }
  EEH3::EventWrapper& ev = *params.ecgReader;
  if (st.phase == StateEcg::Phase::kSeekingFirstEvent) {
    while (st.phase == StateEcg::Phase::kSeekingFirstEvent) {
      if (!ev.HasData()) break;
      const std::int32_t t = ev.CurrentBase().tick;
      st.lastTickSeen = t;
      // Half-open: with limits 100 and 200, tick 100 is accepted and 200 skipped. The accepted
      // event isn't advanced past, because the next phase reads it again.
      if (params.RangeLow() <= t && t < params.RangeHigh()) {
        st.phase = StateEcg::Phase::kTakingNextEvent;
      } else {
        ev.Advance();
      }
    }
  }
  if (st.phase == StateEcg::Phase::kTakingNextEvent && ev.HasData()) {
    st.currentTick = ev.CurrentBase().tick;
    st.lastTickSeen = std::max(st.lastTickSeen, st.currentTick);
    st.pending = ev.CurrentBase();
    st.phase = StateEcg::Phase::kEmitting;
  }
  if (st.phase == StateEcg::Phase::kEmitting) {
    // A negative limit means none. At the limit the phase stays kEmitting and the source isn't
    // advanced, so a later call with a higher limit emits this same pending event.
    if (st.stepLimit >= 0 && st.pending.tick >= st.stepLimit) {
      st.next = st.stepLimit;
      return false;
    }
    ev.Advance();
    // An event at tick 120 makes 121 the next tick.
    st.lastTickSeen = st.pending.tick + 1;
    st.next = st.lastTickSeen;
    out.edp = st.pending;
    out.loopMax = st.loopMax;
    st.phase = StateEcg::Phase::kTakingNextEvent;
    return true;
  }
  // A source that has no data yet but isn't finished keeps the position at the last tick seen,
  // never below 0.
  if (!ev.HasData() && ev.finished) {
    st.next = kRecordEndOffset;
  } else {
    st.next = st.lastTickSeen < 0 ? 0 : st.lastTickSeen;
  }
  return false;
}

ICalcEnumClass2* EcgEdpDetectorClassObject() {
  static CalcEnums::StaticCalcClass<EcgEnumerator> classObject(CalcEnums::Tables::kPVEcgEdpDet);
  return &classObject;
}

}  // namespace Cardyx
