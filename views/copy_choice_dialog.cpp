/*
 * Lets the user pick between copying the graph and copying the table. The constructor's value
 * seeds choice_, SetupWindow shows it, and the click handlers keep both buttons and choice_ in
 * step.
 */
#include "views/copy_choice_dialog.h"

#include "platform/owl/controls.h"

namespace Cardyx {

DEFINE_RESPONSE_TABLE1(ResultsViewCopyDlg, Qor::DialogBase)
EV_BN_CLICKED(ResultsViewCopyDlg::kGraphId, OnGraphClicked),
    EV_BN_CLICKED(ResultsViewCopyDlg::kTableId, OnTableClicked), END_RESPONSE_TABLE;

ResultsViewCopyDlg::ResultsViewCopyDlg(owl::TWindow* parent, std::int32_t choice)
    : Qor::DialogBase(parent, kTemplateId),
      choice_(choice),
      graph_(new owl::TRadioButton(this, kGraphId)),
      table_(new owl::TRadioButton(this, kTableId)) {}

void ResultsViewCopyDlg::SetupWindow() {
  Qor::DialogBase::SetupWindow();
  // Any value other than kCopyTable falls back to the graph, so exactly one button starts checked.
  if (choice_ != kCopyTable) choice_ = kCopyGraph;
  graph_->SetCheck(choice_ == kCopyGraph ? BST_CHECKED : BST_UNCHECKED);
  table_->SetCheck(choice_ == kCopyTable ? BST_CHECKED : BST_UNCHECKED);
}

bool ResultsViewCopyDlg::EvInitDialog(HWND focus) {
  Qor::DialogBase::EvInitDialog(focus);
  // False tells Windows not to set the default focus itself.
  return false;
}

void ResultsViewCopyDlg::OnGraphClicked() {
  graph_->SetCheck(BST_CHECKED);
  table_->SetCheck(BST_UNCHECKED);
  choice_ = kCopyGraph;
}

void ResultsViewCopyDlg::OnTableClicked() {
  table_->SetCheck(BST_CHECKED);
  graph_->SetCheck(BST_UNCHECKED);
  choice_ = kCopyTable;
}

}  // namespace Cardyx
