// validating_edit.cpp — ValidatingEdit, IntEdit and the range validators.
#include "controls/validating_edit.h"

#include "foundation/string_streams.h"

namespace QorControls {

// Checks an edit's text after each typed character and shows or clears an error. EvChar asks
// IsValidInput about the form of the text and the validator about its value, and a failure goes to
// the validator's Error, which uses the provider when it has one. IntEdit tests the form with
// IsWholeIntegerText and swaps its range validator when the provider changes, so that errors reach
// the new one.
void LongRangeValidatorErrProv::Error(HWND owner) {
  if (provider_ == nullptr) {
    owl::TRangeValidator::Error(owner);
    return;
  }
  // Loaded once per process (thread-safe statics).
  static const Qor::String title = Qor::OFormatStringStream::FormatFromResource(kTitleString);
  static const Qor::String format = Qor::OFormatStringStream::FormatFromResource(kMessageString);
  Qor::OFormatStringStream message(format);
  message << GetMin() << GetMax();
  provider_->SetError(std::u16string(title.View()), message.GetString().ToStdString());
}

}  // namespace QorControls

DEFINE_RESPONSE_TABLE1(ValidatingEdit, owl::TEdit)
EV_WM_CHAR, END_RESPONSE_TABLE;

ValidatingEdit::ValidatingEdit(owl::TWindow* parent) : owl::TEdit(parent, kControlId, kTextLimit) {}

void ValidatingEdit::EvChar(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  // The base class goes first, so that GetWindowText below already sees the new character.
  owl::TEdit::EvChar(key, repeatCount, flags);
  if (provider_ == nullptr) return;
  owl::TValidator* validator = GetValidator();
  const std::u16string text = GetWindowText();
  if (IsValidInput() && (validator == nullptr || validator->IsValid(text.c_str()))) {
    provider_->ClearError();
  } else if (validator != nullptr) {
    validator->Error(HWindow);
  }
}

bool IsWholeIntegerText(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  // Remembers where the digits start, so that a lone sign fails: "-" leaves i equal to digits.
  // "+12" passes, and "12 " fails because i stops at 2 of 3.
  const size_t digits = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  return i > digits && i == text.size();
}

IntEdit::IntEdit(owl::TWindow* parent, long min, long max) : ValidatingEdit(parent) {
  SetValidator(new QorControls::QorRangeValidator(min, max));
}

bool IntEdit::IsValidInput() {
  // The extra element holds the terminator. Without a window the text counts as empty, which is
  // not valid.
  char16_t buffer[kMaxChars + 1] = {};
  const int n = HWindow ? GetWindowText(buffer, kMaxChars + 1) : 0;
  return IsWholeIntegerText(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
}

void IntEdit::SetErrorProvider(QorControls::ErrorProvider* provider) {
  ValidatingEdit::SetErrorProvider(provider);
  auto* range = dynamic_cast<owl::TRangeValidator*>(GetValidator());
  if (range == nullptr) return;
  // Copied out before SetValidator replaces the validator that holds them.
  const long min = range->GetMin(), max = range->GetMax();
  if (provider != nullptr)
    SetValidator(new QorControls::LongRangeValidatorErrProv(min, max, provider));
  else
    SetValidator(new QorControls::QorRangeValidator(min, max));
}
