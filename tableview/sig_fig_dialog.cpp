// sig_fig_dialog.cpp — TableView::SigFigDialog.
#include "tableview/sig_fig_dialog.h"

#include <climits>
#include <string>

namespace TableView {

namespace {

// The decimal integer at the start of `text`: optional blanks and sign, then
// digits up to the first other character; 0 when there are none. Values beyond 32 bits saturate.
std::int32_t LeadingDecimal(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > static_cast<long long>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

SigFigDialog::SigFigDialog(owl::TWindow* parent)
    : Qor::DialogBase(parent, kTemplateId),
      figuresEdit_(new IntEdit(this, kMinFigures, kMaxFigures)),
      spin_(new owl::TUpDown(this, kSpinId)),
      applyToAllBox_(new owl::TCheckBox(this, kApplyToAllId)) {}

void SigFigDialog::SetupWindow() {
  Qor::DialogBase::SetupWindow();
  spin_->SetRange(kMinFigures, kMaxFigures);
  const std::string decimal = std::to_string(figures);
  figuresEdit_->SetWindowText(std::u16string(decimal.begin(), decimal.end()).c_str());
  if (applyToAll) applyToAllBox_->Check();
}

void SigFigDialog::CmOk() {
  char16_t buffer[IntEdit::kMaxChars + 1] = {};
  const int n = figuresEdit_->GetWindowText(buffer, IntEdit::kMaxChars + 1);
  figures = LeadingDecimal(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
  // The box's state either way: a caller's "true" must not survive the user clearing the box.
  applyToAll = applyToAllBox_->IsChecked();
  Qor::DialogBase::CmOk();
}

}  // namespace TableView
