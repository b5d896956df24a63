// command_states.h — which of the document's menu commands the host shows: the workflow step's
// command gate (a seam the workflow library fills) and the host command display flags that
// CardyxDocument::UpdateCommandStates switches with it.
//
// UpdateCommandStates (a member of CardyxDocument, defined in command_states.cpp) sets display
// flag 8 on the Hemodynamics Table, Analyze and Plots entries (commands 14, 21, 22) and flag 2 on
// the six plot and calibration views (23 to 28) when the gate allows them, clears them otherwise,
// and then raises KIV_EVENT_COMMAND_STATES (data byte 1) on the menu service's observer face. A
// command the host's menu service does not know is skipped. Runs on the host's user-interface
// thread.
#pragma once
#include <cstdint>
#include <vector>

#include "document/view_operations.h"

namespace Cardyx {

class CardyxDocument;

// Whether the document's current workflow step allows a command (its full run-time id). Unset,
// every command is allowed (as with workflow mode off).
using CommandGateFn = bool (*)(CardyxDocument& document, std::int32_t commandId);
void SetCommandGate(CommandGateFn gate);
bool IsCommandAllowedInStep(CardyxDocument& document, std::int32_t commandId);

// The views the document's current workflow step arranges, in order, with their rectangles in
// percent of the view area (a seam the workflow library fills beside the gate). Unset, or with
// workflow mode off, the list is empty.
using TileLayoutFn = void (*)(CardyxDocument& document, std::vector<ViewTile>& tiles);
void SetTileLayoutSource(TileLayoutFn fn);
std::vector<ViewTile> StepTileLayout(CardyxDocument& document);

// Sets (allowed) or clears display flag 2 of the host command with the id; nothing when the host
// has no such command.
void SetMenuCommandAllowed(std::int32_t commandId, bool allowed);

// The host display flags the command states switch.
inline constexpr std::uint32_t kCommandFlagShown = 0x2;
inline constexpr std::uint32_t kCommandFlagEnabled = 0x8;

}  // namespace Cardyx
