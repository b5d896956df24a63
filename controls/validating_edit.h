// validating_edit.h — dialog edits that check their text as the user types, and their range
// validators.
//
// ValidatingEdit: an OWL edit bound to dialog control 1001 (text limit 255) with the edit's OWL
// validator and an optional error provider (QorControls::ErrorProvider, not owned). With a
// provider, after every character (after the edit's own handling) the edit checks itself: valid
// input that the validator accepts clears and hides the provider; anything else makes the
// validator report the error (for LongRangeValidatorErrProv: through the provider). Without a
// provider nothing happens while typing, and an invalid text at OK (CanClose) brings the
// validator's message box and keeps the dialog open.
//
// IntEdit: valid input is a base-10 integer (optional blanks and sign before it, nothing after)
// within the first 30 characters. SetErrorProvider replaces the range validator, keeping its
// minimum and maximum: a LongRangeValidatorErrProv with a provider, a QorRangeValidator without.
//
// QorControls::LongRangeValidatorErrProv reports a range error by setting the provider's title to
// string 22022 ("Invalid Value") and its message to string 22023 ("Value must be in range %1 to
// %2.") filled with the minimum and maximum, and showing it; without a provider it is the plain
// range validator. User-interface thread only.
#pragma once
#include "controls/error_provider.h"
#include "platform/owl/controls.h"
#include "platform/owl/validator.h"

namespace QorControls {

class QorRangeValidator : public owl::TRangeValidator {
 public:
  QorRangeValidator(long min, long max) : owl::TRangeValidator(min, max) {}
};

class LongRangeValidatorErrProv : public QorRangeValidator {
 public:
  static constexpr UINT kTitleString = 22022, kMessageString = 22023;

  LongRangeValidatorErrProv(long min, long max, ErrorProvider* provider)
      : QorRangeValidator(min, max), provider_(provider) {}
  void Error(HWND owner) override;
  ErrorProvider* Provider() const { return provider_; }

 private:
  ErrorProvider* provider_;  // not owned
};

}  // namespace QorControls

class ValidatingEdit : public owl::TEdit {
 public:
  static constexpr int kControlId = 1001;
  static constexpr owl::uint kTextLimit = 255;

  explicit ValidatingEdit(owl::TWindow* parent);

  virtual bool IsValidInput() = 0;
  virtual void SetErrorProvider(QorControls::ErrorProvider* provider) { provider_ = provider; }
  QorControls::ErrorProvider* GetErrorProvider() const { return provider_; }

  void EvChar(owl::uint key, owl::uint repeatCount, owl::uint flags) override;

  DECLARE_RESPONSE_TABLE(ValidatingEdit);

 protected:
  QorControls::ErrorProvider* provider_ = nullptr;  // not owned
};

class IntEdit : public ValidatingEdit {
 public:
  static constexpr int kMaxChars = 30;

  explicit IntEdit(owl::TWindow* parent) : ValidatingEdit(parent) {}
  // With a QorRangeValidator over [min, max].
  IntEdit(owl::TWindow* parent, long min, long max);

  bool IsValidInput() override;
  // Needs a range validator on the edit already; without one only the provider is stored.
  void SetErrorProvider(QorControls::ErrorProvider* provider) override;
};

// Whether `text` is a base-10 integer as wcstol reads one: optional leading blanks and sign, at
// least one digit, nothing after the digits.
bool IsWholeIntegerText(std::u16string_view text);
