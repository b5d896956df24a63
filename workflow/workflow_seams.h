// workflow_seams.h — what the guided workflow lends the document at load: the step gate that
// decides which of the document's menu commands the current workflow step shows and allows, and
// the views that step arranges.
#pragma once

namespace Cardyx {

// Fills the document's command gate and its tile layout with the workflow's step rules (the
// document's model settings decide the step). Called once when the module initialises; calling it again changes
// nothing.
void InstallWorkflowSeams();

}  // namespace Cardyx
