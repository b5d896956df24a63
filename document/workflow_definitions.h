// workflow_definitions.h — the fixed rules of the guided workflow: the step tables of the six
// workflow kinds, the views each step arranges, the menu commands each step allows, the loop
// parameters the workflow hides and the catheter presets of the two-channel control unit.
//
// Workflow kinds: 0 none chosen (or the workflow switched off), 1 small-mammal conductance, 2
// large-mammal conductance, 3 echo volume fit, 4 two-channel admittance, 5 and 6 two-channel
// small- and large-mammal conductance. A stored kind outside 1–6 is treated as 0 by every lookup
// here: one step, the default row "Setup Cardyx" with the help topic "pv_workflows".
// Step ids 1–13 name the step pages; each page edits one setting model (1, 2, 3, 4, 5, 6, 7, 10,
// 11, 14, 17, 18, 19 in step order). The current step is setting 25 of model 9 (a step id, not a
// panel index); the analysis type is setting 20 of model 7 (0 baseline, 1 occlusion).
//
// Everything here is a plain table or a pure function over the host's setting models; nothing
// keeps state. The lookups that answer run-time ids (tiles, command gating) need the host's id
// registry once the workflow is on. User-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "document/model_host.h"
#include "document/view_operations.h"
#include "foundation/special_numbers.h"

namespace Cardyx {

// One row of a step table: {title string id, step id, model id, reserved (always 0), help topic
// in the module's help file "CardyxHelp"}. Rows are immutable static data.
struct WorkflowStepInfo {
  std::int32_t titleId;
  std::int32_t stepId;
  std::int32_t modelId;
  std::int32_t reserved;
  const char16_t* helpTopic;
};

// The help topic of the workflow as a whole (the default row's, and the fallback).
inline constexpr const char16_t* kWorkflowHelpTopic = u"pv_workflows";
// The step ids that the rules below name.
inline constexpr std::int32_t kStepSetup = 1;
inline constexpr std::int32_t kStepCuvette = 5;
inline constexpr std::int32_t kStepSaline = 6;
inline constexpr std::int32_t kStepAnalysis = 7;
inline constexpr std::int32_t kStepAlpha = 8;
// Catheters: index 0–7 (setting 92 of model 1); 7 is "Manual".
inline constexpr std::int32_t kCatheterCount = 8;
inline constexpr std::int32_t kManualCatheter = 7;

// true when setting 34 (guided workflow on) of model 1 is false. A host without model 1 counts
// as workflow off.
bool IsWorkflowOff(ModelHost& host);

// The number of steps of a kind: 1 → 8, 2 → 7, 3 → 5, 4 → 4, 5 → 7, 6 → 7, any other → 1.
std::int32_t GetWorkflowStepCount(std::int32_t kind);
// The row at `index` of the kind's table; for kinds outside 1–6 the default row at index 0.
// Null for an index outside the table.
const WorkflowStepInfo* GetWorkflowStep(std::int32_t kind, std::int32_t index);
// The first row of the kind's table with `stepId`; for kinds outside 1–6 the default row for
// step 1. Null when the kind has no such step.
const WorkflowStepInfo* FindWorkflowStepById(std::int32_t kind, std::int32_t stepId);
// The help topic of the host's current step in its current kind, "pv_workflows" when the kind
// has no row for it.
const char16_t* GetCurrentStepHelpTopic(ModelHost& host);

// Clears `tiles`, then, while the workflow is on, lists the views the current step arranges, in
// the order they are placed: step 5 the cuvette view over the Trell View; step 6 the saline view
// and the Loop View over the Trell View; step 7 with the occlusion analysis the PRSW and both PVA
// views over the Loop View and the Trell View; step 7 with the baseline analysis and step 8 the
// Hemodynamics Table over the Loop View and the Trell View; nothing for any other step or
// analysis type. Rectangles are percentages of the host main window's client area.
void GetAutoTileLayout(ModelHost& host, std::vector<ViewTile>& tiles);
// A tile's rectangle in a client rectangle of the given size: each side is the size times the
// percentage / 100 in integer arithmetic.
RECT TileRectangle(const ViewTile& tile, std::int32_t clientWidth, std::int32_t clientHeight);

// Clears `parameters`; while the workflow is on and the analysis type is baseline (0) lists the
// loop parameters 26, 27 and 28 (PVA, PE, CE), which the Hemodynamics Table then leaves out.
void GetExcludedParameters(ModelHost& host, std::vector<std::int32_t>& parameters);

// Whether a module menu command (its run-time id) may be shown and used in the current step.
// With the workflow off every command is; otherwise Hemodynamics Table (14) in steps 7 and 8,
// Analyze (21) in 6, 7 and 8, the plots (23–26) in 7, the saline view (27) in 6, the cuvette view
// (28) in 5, the plots submenu (22) in 5 and 6 and in 7 with an analysis type other than 0, and
// every other command always.
bool IsCommandAllowedInStep(ModelHost& host, std::int32_t commandId);

// The defaults of one catheter: segment lengths in millimetres (four, or none), the host prefix
// code the two-channel pages give the volume and conductance units (6 micro, 7 milli), and four
// two-point calibrations {raw 1, value 1, raw 2, value 2} in the order pressure, volume, phase,
// conductance (raw points in volts, values in base units).
// A new record is what callers pass: no segments, prefix 0 and sixteen empty fields.
struct CatheterPreset {
  CatheterPreset() { values.fill(EmptyNumber()); }
  std::vector<std::int32_t> segmentLengths;
  std::int32_t prefixCode = 0;
  std::array<double, 16> values;
};
// Fills `preset` with catheter `index` (0–7); any other index leaves it as passed. Index 7
// (Manual) gives no segments, prefix 6 and sixteen empty fields (EmptyNumber).
void CatheterPresets(std::int32_t index, CatheterPreset& preset);

}  // namespace Cardyx
