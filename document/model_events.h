// model_events.h — the observer events of the setting models and their payloads.
//
// Ids are run-time ids of the document type's GUID: (registry index × 65536) + n, formed once and
// kept. A model sends them through the host observer service to its observers, synchronously
// inside Commit, AssignModelFrom or CheckValues; payloads live for the duration of the call.
//   34 model changed       data: const ModelChangedPayload* (also for a refused commit)
//   35 value check failed  data: const ModelCheckFailedPayload*
//   36 applied             data: ModelBaseNoTpl* (the model)
//   37 disabled            data: ModelBaseNoTpl* (the model)
#pragma once
#include "document/setting_values.h"
#include "foundation/qor_string.h"
#include "platform/base/windef.h"

namespace Cardyx {

class ModelBaseNoTpl;

inline constexpr WORD kModelChangedEventNumber = 34;
inline constexpr WORD kModelCheckFailedEventNumber = 35;
inline constexpr WORD kModelAppliedEventNumber = 36;
inline constexpr WORD kModelDisabledEventNumber = 37;

DWORD GetModelChangedEventId();
DWORD GetModelCheckFailedEventId();
DWORD GetModelAppliedEventId();
DWORD GetModelDisabledEventId();
// The same ids held in statics, for event tables.
const DWORD* ModelChangedEventIdPointer();
const DWORD* ModelCheckFailedEventIdPointer();
const DWORD* ModelAppliedEventIdPointer();
const DWORD* ModelDisabledEventIdPointer();

struct ModelCheckFailedPayload {
  ModelBaseNoTpl* model;
  Qor::String caption;
  Qor::String message;
};

// `refused` is null for a committed change. A commit the model refuses (its value check failed)
// also raises event 34: the edited values stay in the model with the edit open, `changed` names
// those that differ from the last committed ones and `refused` gives the check's caption and
// message, so what shows the values shows them with the reason at once. Observers that act on
// committed values (the document, observing models) ignore a refused change.
struct ModelChangedPayload {
  ModelBaseNoTpl* model;
  SettingIdSet changed;
  const ModelCheckFailedPayload* refused = nullptr;
};

}  // namespace Cardyx
