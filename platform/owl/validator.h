// validator.h — OWL's validators for edit controls: a validator judges the whole text and, when
// asked, reports an error to the user with a message box owned by the edit's window.
#pragma once
#include <string>

#include "platform/win/user/winuser.h"

namespace owl {

class TValidator {
 public:
  virtual ~TValidator() = default;
  virtual bool IsValid(LPCWSTR text) = 0;
  virtual void Error(HWND owner) = 0;
};

// Accepts integers (optionally signed) from min to max inclusive; the error box reads
// "Value is not in the range <min> to <max>.".
class TRangeValidator : public TValidator {
 public:
  TRangeValidator(long min, long max) : min_(min), max_(max) {}
  bool IsValid(LPCWSTR text) override;
  void Error(HWND owner) override;
  long GetMin() const { return min_; }
  long GetMax() const { return max_; }

 private:
  long min_;
  long max_;
};

}  // namespace owl
