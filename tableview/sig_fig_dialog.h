// sig_fig_dialog.h — TableView::SigFigDialog, the modal "Format Column" dialog (template 1004 of
// this module): how many significant figures a table column shows (1 to 10) and whether the
// choice applies to every column.
//
// Controls: edit 1001 (IntEdit with a range validator 1 to 10, digits only by its style), the
// up-down 1003 attached to it (range 1 to 10, it writes its position into the edit), check box
// 1002 "Apply to all columns", OK and Cancel.
//
// The caller sets `figures` and `applyToAll` before Execute and reads them after IDOK. OK reads
// the edit (its first 30 characters, as a decimal integer) into `figures` and the check box into
// `applyToAll`, then closes only when the edit's validator accepts the text; otherwise the
// validator's message box ("Value is not in the range 1 to 10.") shows and the dialog stays open.
// A refused OK may already have changed the values: after IDCANCEL the caller ignores them.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "controls/dialog_base.h"
#include "controls/validating_edit.h"
#include "platform/owl/checklist.h"
#include "platform/owl/controls.h"

namespace TableView {

class SigFigDialog : public Qor::DialogBase {
 public:
  static constexpr int kTemplateId = 1004;
  static constexpr int kFiguresEditId = 1001, kApplyToAllId = 1002, kSpinId = 1003;
  static constexpr int kMinFigures = 1, kMaxFigures = 10;

  explicit SigFigDialog(owl::TWindow* parent);

  void SetupWindow() override;
  void CmOk() override;

  std::int32_t figures = 4;
  bool applyToAll = false;

 private:
  IntEdit* figuresEdit_;           // owned by the dialog as its child
  owl::TUpDown* spin_;             // owned by the dialog as its child
  owl::TCheckBox* applyToAllBox_;  // owned by the dialog as its child
};

}  // namespace TableView
