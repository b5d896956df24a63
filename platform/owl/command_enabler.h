// command_enabler.h — OWL's command enabler: asks the windows along the command chain whether a
// command (menu item, gadget) is enabled, checked, and what its text is.
#pragma once
#include <string>

#include "platform/owl/geometry.h"
#include "platform/win/user/winuser.h"

namespace owl {

class TCommandEnabler {
 public:
  enum { Unchecked = 0, Checked = 1, Indeterminate = 2 };
  explicit TCommandEnabler(uint id, HWND receiver = nullptr) : id_(id), receiver_(receiver) {}
  virtual ~TCommandEnabler() = default;
  uint GetId() const { return id_; }
  HWND GetReceiver() const { return receiver_; }
  virtual void Enable(bool enable = true) {
    enabled_ = enable;
    handled_ = true;
  }
  virtual void SetText(LPCWSTR text) { text_ = text ? text : u""; }
  virtual void SetCheck(int state) { check_ = state; }
  bool GetEnabled() const { return enabled_; }
  int GetCheck() const { return check_; }
  const std::u16string& GetText() const { return text_; }
  // True once a handler has answered (Enable was called).
  bool GetHandled() const { return handled_; }

 private:
  uint id_;
  HWND receiver_;
  bool enabled_ = true;
  bool handled_ = false;
  int check_ = Unchecked;
  std::u16string text_;
};

}  // namespace owl
