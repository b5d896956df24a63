// max_detector.cpp — the step of PVMaxDet.
#include "analysis/max_detector.h"

#include <cstring>

#include "analysis/calc_class_tables.h"

namespace Cardyx {

// Without a usable source list no reader is added, and Step then reports the end of the record at
// once.
void MaxParams::BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) {
  if (count < 1 || !sources) return;
  readers.push_back(std::make_unique<EEH3::EventWrapperEx<CardyxEdpEvent>>(sources[0]));
}

bool MaxAlgorithm::Step(MaxState& st, MaxParams& params, QorEventBase& out) {
  if (params.readers.empty()) {
    st.next = kRecordEndOffset;
    return false;
  }
  auto& ev = static_cast<EEH3::EventWrapper&>(*params.readers[0]);
  if (ev.finished) {
    st.next = kRecordEndOffset;
    return false;
  }
  if (ev.HasData()) {
    QorEventBase maximum{};
    if (ev.EventSize() >= static_cast<std::int32_t>(sizeof(CardyxEdpEvent))) {
      std::memcpy(&maximum, static_cast<const std::uint8_t*>(ev.Current()) + sizeof(QorEventBase),
                  sizeof maximum);
    }
    // Tested before Advance, so a maximum at or past the limit stays the reader's current event
    // for a later step. With limit 1000, tick 999 goes out and tick 1000 waits; a negative limit
    // means none.
    if (st.stepLimit >= 0 && maximum.tick >= st.stepLimit) {
      st.next = st.stepLimit;
      return false;
    }
    out = maximum;
    st.next = maximum.tick + 1;
    ev.Advance();
    return true;
  }
  // No event is at hand: either the source has ended, or next is kept, raised to 0 if negative.
  if (ev.finished) {
    st.next = kRecordEndOffset;
  } else if (st.next < 0) {
    st.next = 0;
  }
  return false;
}

ICalcEnumClass2* MaxDetectorClassObject() {
  static CalcEnums::StaticCalcClass<MaxEnumerator> classObject(CalcEnums::Tables::kPVMaxDet);
  return &classObject;
}

}  // namespace Cardyx
