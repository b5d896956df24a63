// model_events.h — the observer events of the setting models and their payloads.
//
// Ids are run-time ids of the document type's GUID: (registry index × 65536) + n, formed once and
// kept. A model sends them through the host observer service to its observers, synchronously
// inside Commit, AssignModelFrom or CheckValues; payloads live for the duration of the call.
//   34 model changed       data: const ModelChangedPayload*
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

struct ModelChangedPayload {
  ModelBaseNoTpl* model;
  SettingIdSet changed;
};

struct ModelCheckFailedPayload {
  ModelBaseNoTpl* model;
  Qor::String caption;
  Qor::String message;
};

}  // namespace Cardyx
