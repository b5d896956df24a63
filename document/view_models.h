// view_models.h — the setting models of the analysis views and the Tau fit:
//   model 8 (Loop View): 22 bool true EDPVR shown; 21 bool true ESPVR shown; 23 int32 0 ESPVR
//     type (0 linear, 1 quadratic, 2 perpendicular, 3 tangent); 24 int32 1 EDPVR type (0 linear,
//     1 exponential); 61 IndexSet empty, the loops the user excluded; 74 int32 0 end-systolic
//     points (0 per beat, 1 from the tangent fit). Settings record: bool 21, bool 22, int32 23,
//     24, 74 (74 only from version 20; older records leave it). State record: int32 n, then n
//     loop indices; a count the remaining bytes cannot hold (negative or too large) is refused
//     before anything is read or changed, and the set is replaced only by a complete record.
//   model 12 (Hemodynamics Table): 55 IntSet {0, ..., 31} visible columns; 56 bool true summary
//     rows; 57 bool false a table display option. Record: bool 56, bool 57, then one byte per
//     parameter 1 to 31 (1 when shown). Loading sets or clears the membership of 1 to 29, and of
//     30 and 31 from version 20 on; a short read counts as 0 (clears) and answers false; column 0
//     and the numbers not read keep their membership.
//   model 13 (Tau fit): 62 int32 0, the Tau curve-fit model. Record: int32 62; a short read
//     leaves 0 and answers false.
#pragma once
#include "document/model_base.h"

namespace Cardyx {

// Class objects for the module's registration list.
ModelClassObjBase& LoopViewModelClass();   // model 8
ModelClassObjBase& HemoTableModelClass();  // model 12
ModelClassObjBase& TauModelClass();        // model 13

}  // namespace Cardyx
