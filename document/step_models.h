// step_models.h — the setting models of two workflow steps and of the workflow pane:
//   model 4 (sampling step): 14 bool false, the step is done. Observes models 2, 3, 11, 1 and 14
//     (those the document has): a committed change of any of them clears 14 and commits, except
//     a change of model 1 that touches none of 0, 1, 2 (workflow kind, pressure and volume
//     channels). Apply check: OK when 14 is set, else failed without texts. Record: bool 14.
//   model 7 (analysis step): 20 int32 0, analysis type (0 baseline, 1 occlusion). Apply check
//     always fails without texts, so its commits end with event 37. Record: int32 20.
//   model 9 (workflow pane): 25 int32 1, current step id; 26 bool true, tile the views per step.
//     Record: int32 25, bool 26.
// The loaders answer false on a short read (model 7 then holds 0).
#pragma once
#include "document/model_base.h"

namespace Cardyx {

// Class objects for the module's registration list.
ModelClassObjBase& SamplingStepModelClass();  // model 4
ModelClassObjBase& AnalysisStepModelClass();  // model 7
ModelClassObjBase& WorkflowViewModelClass();  // model 9

}  // namespace Cardyx
