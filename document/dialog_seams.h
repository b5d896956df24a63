// dialog_seams.h — the two modal dialogs the document's commands run, reached through seams that
// the window side fills when the module is loaded: the analysis settings dialog (resource 134)
// and the workflow-mode dialog (resource 123).
//
// Each seam is one function pointer, set and read atomically; setting null empties it. An answer
// the host scripted for a run without a screen (IHostModalAnswers of the host application
// services, used up by the answer) comes first: the dialog is then not shown. Otherwise the
// seam's dialog runs; an unfilled seam shows nothing and answers IDCANCEL. Dialogs run on the host's user-interface thread and must not throw.
#pragma once
#include "platform/base/windef.h"

namespace Cardyx {

class CardyxDocument;
class ModelBaseNoTpl;

// The dialogs' results (IDOK, IDCANCEL).
inline constexpr INT_PTR kDialogOk = 1;
inline constexpr INT_PTR kDialogCancel = 2;
// The dialogs' resource ids.
inline constexpr DWORD kSetupDialogId = 134;
inline constexpr DWORD kWorkflowModeDialogId = 123;

// The analysis settings dialog (resource 134) on `parent`: edits only the two copies (of model 1,
// the workflow set-up, and model 13, the Tau fit); IDOK (1) or IDCANCEL (2). Unfilled: IDCANCEL.
using RunSetupDialogFn = INT_PTR (*)(HWND parent, CardyxDocument& document,
                                     ModelBaseNoTpl& setupCopy, ModelBaseNoTpl& tauCopy);
void SetRunSetupDialogSeam(RunSetupDialogFn fn);
RunSetupDialogFn GetRunSetupDialogSeam();
INT_PTR RunSetupDialog(HWND parent, CardyxDocument& document, ModelBaseNoTpl& setupCopy,
                       ModelBaseNoTpl& tauCopy);

// The workflow-mode dialog (resource 123) owned by `owner`: its check box starts at `workflowOn`
// and, on IDOK, writes the user's choice back; IDOK or IDCANCEL. Unfilled: IDCANCEL.
using RunWorkflowModeDialogFn = INT_PTR (*)(HWND owner, bool& workflowOn);
void SetRunWorkflowModeDialogSeam(RunWorkflowModeDialogFn fn);
RunWorkflowModeDialogFn GetRunWorkflowModeDialogSeam();
INT_PTR RunWorkflowModeDialog(HWND owner, bool& workflowOn);

// Empties both seams (tests).
void ResetDialogSeams();

}  // namespace Cardyx
