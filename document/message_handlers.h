// message_handlers.h — what the document's calibration, loop-selection and bolus-list handlers
// need from the window side, and the rules they share with their tests.
//
// Two handlers reach window-side objects through seams that the views and the table view library
// fill when they are loaded: message 256 puts the host selection into the cuvette calibration
// view's selected cell, message 272 asks the document's table-view manager to add its table to
// the host's Data Pad. An unfilled seam does nothing (no view, no manager).
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/qor_string.h"
#include "hostclient/view_interfaces.h"

namespace Cardyx {

class CardyxDocument;

// The cuvette calibration view's part of message 256: given the host's open view of the cuvette
// view type, puts the host selection into the view's selected cell when the view is the module's
// cuvette view; false when it is not. The seam must not throw.
using AddSelectionToCuvetteFn = bool (*)(IDocView2* view);
void SetAddSelectionToCuvetteSeam(AddSelectionToCuvetteFn fn);
AddSelectionToCuvetteFn GetAddSelectionToCuvetteSeam();

// The document's table-view manager as the document uses it (the table view library's manager
// behind it is shared with the Hemodynamics Table view).
class DocumentTableViewManager {
 public:
  virtual ~DocumentTableViewManager() = default;
  // Adds the manager's table to the host Data Pad (the manager's Data Pad operation).
  virtual HRESULT AddToDataPad(DWORD argument) = 0;
  // The table view manager and the table data object the document keeps for the Hemodynamics
  // Table views, as opaque objects without an added reference (null when there are none).
  virtual IUnknown* ManagerObject() { return nullptr; }
  virtual IUnknown* DataObject() { return nullptr; }
};
// Makes the document's manager (once per document); null when none can be made.
using CreateTableViewManagerFn = std::shared_ptr<DocumentTableViewManager> (*)(CardyxDocument&);
void SetCreateTableViewManagerSeam(CreateTableViewManagerFn fn);

// The control program launcher of message 284 (the document UI library fills it when loaded):
// brings the running control program forward or starts the installed one; true when it did.
// Unfilled, the launch answers false. The seam must not throw.
using LaunchControlProgramFn = bool (*)();
void SetLaunchControlProgramSeam(LaunchControlProgramFn fn);
bool LaunchControlProgram();

// The ESPVR regression word of message 266: 0 "Linear", 1 "Quadratic", 2 "Perpendicular",
// 3 "Tangent", compared ignoring case as whole words; -1 for any other word.
std::int32_t EspvrTypeOfWord(const Qor::String& word);
// The EDPVR word of message 267: 0 "Linear", 1 "Exponential"; -1 otherwise.
std::int32_t EdpvrTypeOfWord(const Qor::String& word);

// A message box of the host's application services, owned by the host's main window; its
// answer, or IDOK without the services (nothing is shown).
LONG ShowDocumentMessageBox(const Qor::String& text, const Qor::String& caption, DWORD style);

// Two bolus values count as the same: equal, both magnitudes below 1e-32, or a relative
// difference |a - b| / min(|a|, |b|) below 1e-13.
bool SameBolusValue(double a, double b);

}  // namespace Cardyx
