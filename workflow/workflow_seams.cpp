/*
 * Connects the document to the workflow's step rules by installing two callbacks, one that answers
 * whether a command is allowed and one that fills the tile list. Both pass the document on as its
 * ModelHost.
 */
#include "workflow/workflow_seams.h"

#include <cstdint>

#include "document/cardyx_document.h"
#include "document/command_states.h"
#include "document/workflow_definitions.h"

namespace Cardyx {
namespace {

bool StepAllows(CardyxDocument& document, std::int32_t commandId) {
  return IsCommandAllowedInStep(static_cast<ModelHost&>(document), commandId);
}

void StepTiles(CardyxDocument& document, std::vector<ViewTile>& tiles) {
  GetAutoTileLayout(static_cast<ModelHost&>(document), tiles);
}

}  // namespace

void InstallWorkflowSeams() {
  SetCommandGate(&StepAllows);
  SetTileLayoutSource(&StepTiles);
}

}  // namespace Cardyx
