/*
 * Builds and runs a dialog of check boxes that choose which loop parameters a table shows and
 * whether its summary appears. The constructor makes one box per row of a fixed table, SetupWindow
 * fills the boxes from the model, and CanClose writes them back and commits. Between those two
 * points the user's clicks and the two bulk buttons change only the controls, not the model. Row
 * and box share one index throughout, and the list of hidden parameters decides which boxes each
 * pass leaves alone.
 */
#include "views/table_options_dialog.h"

#include <algorithm>
#include <string>

#include "analysis/loop_parameters.h"
#include "controls/balloon_check_box.h"
#include "controls/bmp_txt_button.h"
#include "controls/dialog_separator.h"
#include "controls/wrap_text_lines.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "document/workflow_definitions.h"
#include "hostclient/host_services.h"
#include "platform/win/user/winuser.h"
#include "views/view_texts.h"

namespace Cardyx {

// Row order is what ties a box to its parameter, so a row's position matters more than its control
// number: control 1035 (parameter 22) comes after 1039 (parameter 29).
const TableOptionRow kTableOptionRows[kTableOptionRowCount] = {
    {1013, 1, 0, 350},      {1014, 2, 0, 351},      {1015, 3, 0, 352},
    {1016, 4, 0, 353},      {1017, 5, 0, 354},      {1018, 6, 0, 355},
    {1019, 7, 0, 356},      {1020, 8, 0, 357},      {1021, 9, 0, 358},
    {1022, 10, 0, 359},     {1023, 11, 0, 360},     {1024, 12, 0, 361},
    {1025, 13, 0, 362},     {1026, 14, 0, 363},     {1027, 15, 0, 364},
    {1028, 16, 0, 365},     {1029, 17, 0, 366},     {1030, 18, 0, 367},
    {1031, 19, 0, 368},     {1032, 20, 0, 369},     {1033, 21, 0, 370},
    {1036, 26, 22930, 371}, {1037, 27, 22931, 372}, {1038, 28, 0, 373},
    {1039, 29, 0, 374},     {1035, 22, 22932, 375}, {1040, 23, 22933, 376},
    {1041, 24, 22934, 377}, {1042, 25, 22935, 378}, {1043, 30, 22950, 381},
    {1044, 31, 22951, 382}};

namespace {
constexpr int kHelpGlyph = 1002;
constexpr UINT kHelpTipText = 172;  // "Get hemodynamics options help"
}  // namespace

DEFINE_RESPONSE_TABLE1(TableViewOptionsDialog, Qor::DialogBase)
EV_COMMAND(kHelpButton, OnHelp), EV_COMMAND(kCheckAllButton, OnCheckAll),
    EV_COMMAND(kUncheckAllButton, OnUncheckAll), END_RESPONSE_TABLE;

TableViewOptionsDialog::TableViewOptionsDialog(owl::TWindow* parent, CardyxDocument& document,
                                               std::shared_ptr<ModelBaseNoTpl> model)
    : Qor::DialogBase(parent, kTemplateId), document_(document), model_(std::move(model)) {
  // Filled once here, so loading, bulk checking and saving all work with the same hidden
  // parameters while the dialog lives.
  GetExcludedParameters(document_, hidden_);
  help_ = QorControls::TBmpTxtButton::TBmpTxtButtonFromResource(this, kHelpButton);
  separators_[0] = new QorControls::DialogSeparator(this, kColumnsCaption);
  separators_[1] = new QorControls::DialogSeparator(this, kSummaryCaption);
  for (const TableOptionRow& row : kTableOptionRows) {
    auto* box = new QorControls::TBalloonCheckBox(this, row.control);
    box->balloonEnabled = true;
    // System icon 32516, read here: a namespace-scope copy of the platform's name could be made
    // before that name is initialised.
    box->icon = IDI_INFORMATION;
    box->hoverDelayMs = 750;
    box->extraOptions = 0x4C00;
    const Qor::String title = row.titleText != 0 ? ViewTexts::Load(row.titleText)
                                                 : GetParameterName(row.parameter, false);
    box->SetBalloon(std::u16string(title.View()),
                    QorControls::WrapTextLines(std::u16string(ViewTexts::Load(row.contentText).View())));
    // Every row adds its box, even if the template should lack the control, so that boxes_[i]
    // keeps matching kTableOptionRows[i].
    boxes_.push_back(box);
  }
}

TableViewOptionsDialog::~TableViewOptionsDialog() = default;

bool TableViewOptionsDialog::Hidden(std::int32_t parameter) const {
  return std::find(hidden_.begin(), hidden_.end(), parameter) != hidden_.end();
}

void TableViewOptionsDialog::SetupWindow() {
  // The base class goes first because it creates the child windows; LoadChecks skips a box that
  // has no handle yet.
  Qor::DialogBase::SetupWindow();
  help_->SetGlyphResource(kHelpGlyph);
  help_->SetTipText(std::u16string(ViewTexts::Load(kHelpTipText).View()));
  LoadChecks();
}

void TableViewOptionsDialog::LoadChecks() {
  ::CheckDlgButton(HWindow, kSummaryBox,
                   model_ && GetTableSummaryShown(*model_) ? BST_CHECKED : BST_UNCHECKED);
  // Null without a model or without the setting; the boxes then all start unchecked.
  const IntSet* shown = model_ ? model_->GetIntSetSetting(kSettingTableColumns) : nullptr;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    QorControls::TBalloonCheckBox* box = boxes_[i];
    if (box->GetHandle() == nullptr) continue;
    const std::int32_t parameter = kTableOptionRows[i].parameter;
    if (Hidden(parameter)) {
      // Unchecked even when the set contains the parameter; SaveChecks skips hidden rows, so this
      // cannot remove it.
      box->Uncheck();
      ::EnableWindow(box->GetHandle(), FALSE);
    } else {
      box->SetCheck(shown != nullptr && shown->contains(parameter) ? BST_CHECKED : BST_UNCHECKED);
      ::EnableWindow(box->GetHandle(), TRUE);
    }
  }
}

void TableViewOptionsDialog::CheckShown(bool checked) {
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    if (boxes_[i]->GetHandle() == nullptr || Hidden(kTableOptionRows[i].parameter)) continue;
    boxes_[i]->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
  }
}

void TableViewOptionsDialog::OnCheckAll() { CheckShown(true); }
void TableViewOptionsDialog::OnUncheckAll() { CheckShown(false); }

void TableViewOptionsDialog::SaveChecks() {
  if (!model_) return;
  ModelBaseNoTpl& model = *model_;
  if (!model.IsLocked(kSettingTableSummary)) {
    SetSettingValue<SettingType::kBool>(model, kSettingTableSummary,
                                        ::IsDlgButtonChecked(HWindow, kSummaryBox) == BST_CHECKED);
  }
  if (const IntSet* current = model.GetIntSetSetting(kSettingTableColumns)) {
    // Starting from the stored set keeps members that no usable box stands for. With {0, 1, 2}
    // stored, box 1 cleared and box 3 ticked, the result is {0, 2, 3}.
    IntSet columns = *current;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      const std::int32_t parameter = kTableOptionRows[i].parameter;
      if (boxes_[i]->GetHandle() == nullptr || Hidden(parameter)) continue;
      if (boxes_[i]->IsChecked())
        columns.insert(parameter);
      else
        columns.erase(parameter);
    }
    if (!model.IsLocked(kSettingTableColumns)) SetTableColumnsSetting(model, columns);
  }
  // Reached even when both settings are locked and nothing was written.
  model.Commit();
}

bool TableViewOptionsDialog::CanClose() {
  // A refusal by the base class returns before saving, so the model stays as it was while the
  // dialog remains open.
  if (!Qor::DialogBase::CanClose()) return false;
  SaveChecks();
  return true;
}

void TableViewOptionsDialog::OnHelp() {
  // Without host services the Help button does nothing.
  if (IHostAppServices* app = GetHostAppServices())
    app->ShowHelpTopic(u"CardyxHelp", u"pv_hemodynamics_options");
}

}  // namespace Cardyx
