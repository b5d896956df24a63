// copy_choice_dialog.h — Cardyx::ResultsViewCopyDlg, the modal "Copy Cuvette Calibration View"
// dialog (template 121): whether the cuvette calibration view's Copy takes the graph (choice 0,
// radio button 1038 "Copy graph as image") or the table (choice 1, radio button 1039 "Copy
// calibration table"), with OK and Cancel.
//
// The caller constructs it with the last choice and, after Execute answered IDOK, reads Choice().
// A choice other than 1 (2 included) opens as 0. The dialog leaves the focus where the dialog
// manager puts it (EvInitDialog answers false). User-interface thread only.
#pragma once
#include <cstdint>

#include "controls/dialog_base.h"

namespace owl {
class TRadioButton;
}

namespace Cardyx {

class ResultsViewCopyDlg : public Qor::DialogBase {
 public:
  static constexpr int kTemplateId = 121;
  static constexpr int kGraphId = 1038, kTableId = 1039;
  static constexpr std::int32_t kCopyGraph = 0, kCopyTable = 1;

  ResultsViewCopyDlg(owl::TWindow* parent, std::int32_t choice);

  void SetupWindow() override;
  bool EvInitDialog(HWND focus) override;
  void OnGraphClicked();
  void OnTableClicked();

  std::int32_t Choice() const { return choice_; }

 private:
  std::int32_t choice_;
  owl::TRadioButton* graph_;  // owned by the dialog as its child
  owl::TRadioButton* table_;  // owned by the dialog as its child

  DECLARE_RESPONSE_TABLE(ResultsViewCopyDlg);
};

}  // namespace Cardyx
