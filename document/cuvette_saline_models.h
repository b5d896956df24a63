// cuvette_saline_models.h — the calibrations that turn conductance into volume:
//   model 5 CuvetteCalib: the cuvette line volume = slope (15) × conductance + intercept (16),
//     applied flag 17, the unit the cuvette volumes are shown in (33, µL), the known volume of
//     each well (37, litres) and the conductance readings taken in the wells (38: column i holds
//     the readings of well i);
//   model 6 SalineCalib: the parallel-conductance volume Vp (18), applied flag 19, the saline
//     boluses analysed so far (40) and the indices of those selected for the estimate (41).
//
// Both observe other models: 5 observes the conductance calibration (3) and the set-up (1); 6
// observes the set-up, the cuvette model and the volume calibration (11). A change of workflow
// mode (setting 34) makes each tell its observers event 34 with all its ids (no commit, the
// settings are not marked modified) so that pages re-evaluate the apply check; the cuvette
// calibration switches off on any change of model 3 or of the volume channel, the saline
// calibration on any change of models 5 or 11 or of the workflow kind.
//
// Records (little-endian; loaders answer false after a short read):
//   5 settings: double 15, double 16, bool 17, unit 33 (int32 prefix code, string), int32 n,
//     n doubles (37).
//   5 state: int32 rows, int32 columns, rows × columns doubles row by row (38); a cell the
//     matrix does not hold is written as EmptyNumber.
//   6 settings: double 18, bool 19, one byte 0 (read and ignored).
//   6 state (version 12): int32 n, n × {double vp, int32 start block, start offset, end block,
//     end offset}, int32 m, m int32 selected indices, then for each bolus int32 k and k int32
//     excluded loops. Version 11 lacks the per-bolus loop sets (those of entries already in the
//     list are kept); before 11 the record ({int32 n, n × {double, int32}, int32}) is read and
//     discarded.
// Every count is checked against the bytes left before anything is sized (rows × columns in 64
// bits): a negative count or one the record cannot hold makes the loader answer false with the
// model unchanged.
#pragma once
#include <string>

#include "document/model_base.h"

namespace Cardyx {

class CardyxDocument;

ModelClassObjBase& CuvetteCalibModelClass();  // 5
ModelClassObjBase& SalineCalibModelClass();   // 6

// Grows or shrinks a bolus list to n entries (n < 0 acts as 0); a new entry has vp 0.0, start
// and end {0x7FFFFFFF, 0x7FFFFFFF} and no excluded loops.
void ResizeBolusList(BolusList& list, std::int32_t n);

// Why the saline calibration cannot take its parallel volume off the document's volume channel
// as it is: no volume channel chosen, a workflow without the calibration, or volumes not in
// litres ("… the volume channel is in V. …"); empty when it can, and before the document opened.
// Part of the saline model's check while applied, and of the document's refusal of the apply.
std::u16string SalineChannelRefusal(CardyxDocument& document);

}  // namespace Cardyx
