// model_events.cpp — run-time ids of the model events.
#include "document/model_events.h"

#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

// Gives each model event's run-time id in two forms, a pointer and a plain value, with the getters
// reading through the pointer functions so that both forms agree.
const DWORD* ModelChangedEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kModelChangedEventNumber>();
}
const DWORD* ModelCheckFailedEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kModelCheckFailedEventNumber>();
}
const DWORD* ModelAppliedEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kModelAppliedEventNumber>();
}
// With a registry index of 2, for example, this id is 2 × 65536 + 37 = 131109.
const DWORD* ModelDisabledEventIdPointer() {
  return RunTimeIdPointer<CardyxDocumentGUID, kModelDisabledEventNumber>();
}

// The id depends on a run-time registry index, so it can't serve as a case label.
DWORD GetModelChangedEventId() { return *ModelChangedEventIdPointer(); }
DWORD GetModelCheckFailedEventId() { return *ModelCheckFailedEventIdPointer(); }
DWORD GetModelAppliedEventId() { return *ModelAppliedEventIdPointer(); }
DWORD GetModelDisabledEventId() { return *ModelDisabledEventIdPointer(); }

}  // namespace Cardyx
