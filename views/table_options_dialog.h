// table_options_dialog.h — Cardyx::TableViewOptionsDialog, "Cardyx Hemodynamics Options"
// (template 118): which of the 31 loop parameters the Hemodynamics Table shows (setting 55 of
// model 12) and whether its summary table is shown (setting 56), edited on a copy of model 12.
//
// One balloon check box per parameter (kTableOptionRows, in the dialog's order) explains its
// parameter: the row's title text (the parameter's long name where the row has none) and its
// content text wrapped at 58 characters. Parameters the guided workflow hides (PVA, PE and CE in a
// baseline analysis) are unchecked and disabled and keep their membership whatever the user does;
// parameter 0 (the loop number) has no box and keeps its membership too. OK stores the boxes into
// the copy (a locked setting is left alone) and commits it; the caller takes the copy over.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/dialog_base.h"
#include "document/model_base.h"

namespace QorControls {
class TBalloonCheckBox;
class TBmpTxtButton;
class DialogSeparator;
}  // namespace QorControls

namespace Cardyx {

class CardyxDocument;

struct TableOptionRow {
  int control;
  std::int32_t parameter;
  UINT titleText;    // 0: the parameter's long name
  UINT contentText;
};
inline constexpr int kTableOptionRowCount = 31;
extern const TableOptionRow kTableOptionRows[kTableOptionRowCount];

class TableViewOptionsDialog : public Qor::DialogBase {
 public:
  static constexpr int kTemplateId = 118;
  static constexpr int kSummaryBox = 1034, kUncheckAllButton = 1064, kCheckAllButton = 1065;
  static constexpr int kColumnsCaption = 1066, kSummaryCaption = 1067, kHelpButton = 9;

  // `model` is the copy of model 12 the dialog edits (held for its lifetime).
  TableViewOptionsDialog(owl::TWindow* parent, CardyxDocument& document,
                         std::shared_ptr<ModelBaseNoTpl> model);
  ~TableViewOptionsDialog() override;

  void SetupWindow() override;
  bool CanClose() override;

  void OnHelp();
  void OnCheckAll();
  void OnUncheckAll();

  QorControls::TBalloonCheckBox* Box(int row) const { return boxes_[static_cast<size_t>(row)]; }

  DECLARE_RESPONSE_TABLE(TableViewOptionsDialog);

 private:
  bool Hidden(std::int32_t parameter) const;
  void LoadChecks();
  void SaveChecks();
  void CheckShown(bool checked);

  CardyxDocument& document_;
  std::shared_ptr<ModelBaseNoTpl> model_;
  std::vector<std::int32_t> hidden_;
  QorControls::TBmpTxtButton* help_;
  QorControls::DialogSeparator* separators_[2];
  std::vector<QorControls::TBalloonCheckBox*> boxes_;  // children of the dialog, which owns them
};

}  // namespace Cardyx
