// workflow_setup.h — setting model 1, the workflow set-up: the guided workflow's kind and mode,
// the source channels, the analysis region, loop detection, the stroke-volume, end-systole and
// ejection-fraction methods, online mode, loop markers, the selected loop and the catheter
// preset.
//
// Checks. ValidateValues, first failure wins: the pressure channel equals the volume, magnitude
// or phase channel, the volume channel equals the phase channel, or the phase channel equals the
// magnitude channel ("Invalid Channel Selection"; a volume channel equal to the magnitude channel
// is fine); a chosen pressure or
// volume channel outside the document's channels (failed without texts); the document's channel
// test marks the pressure or the volume channel (a circular dependency); the minimum peak height
// or the minimum period is InvalidNumber ("Not A Number"). GetApplyStatus: either of those two is
// any NaN, EmptyNumber included ("Not A Number"); the set-up is complete when a workflow kind is
// chosen and both channels are; otherwise failed without texts.
//
// Records. Settings (kind-0 stream, version v): bool 34, int32 1, 2, 0, 27, 28, string 29,
// double 30, 31, int32 32, bool 35, 36, 39, int32 72 (v >= 19, else 72 := 1), int32 73 (v >= 20,
// else 73 := 0), an unbound string (v >= 20, else unchanged), int32 75 (v >= 21, else 75 := 0),
// int32 76, 82, 92 (v >= 22, else unchanged): 68 bytes besides the two strings. State (kind-1
// stream): int32 58, then 59 and 60 each as block, offset. Loaders answer false on a short or
// damaged record.
#pragma once
#include "document/model_base.h"

namespace Cardyx {

// The class object of model 1, for the module's registration list.
ModelClassObjBase& WorkflowSetupModelClass();

// The workflow kind 1 to 6 (setting 0 of model 1) while workflow mode (setting 34) is on; 0 when
// it is off or the host has no model 1.
std::int32_t GetWorkflowKind(ModelHost& host);

}  // namespace Cardyx
