// command_enabler.h — Kiv::CommandEnabler, the state of one host command (text, check state,
// enabled flag) as a command's update operation sets it.
//
// Created with reference count 1 for its creator; the last Release deletes it. QueryInterface
// answers IUnknown and IKivCommandEnabler only. Initial state: empty text, check state 0,
// disabled, value 1.
#pragma once
#include <atomic>
#include <string>

#include "hostclient/kiv_interfaces.h"

namespace Kiv {

class CommandEnabler final : public IKivCommandEnabler {
 public:
  CommandEnabler() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Copies the text (null: empty).
  HRESULT SetText(LPCWSTR text) override;
  // Enabled when the value, taken as 16 bits, is not 0.
  HRESULT Enable(VARIANT_BOOL enable) override;
  // state = bits | (state & ~mask).
  HRESULT SetCheck(DWORD bits, DWORD mask) override;
  // The 32-bit value (1 at creation); the first argument is ignored.
  HRESULT GetValue(DWORD reserved, DWORD* value) override;

  const std::u16string& Text() const { return text_; }
  DWORD CheckState() const { return check_; }
  bool IsEnabled() const { return enabled_; }

 private:
  ~CommandEnabler() = default;
  std::atomic<LONG> refs_{1};
  std::u16string text_;
  DWORD check_ = 0;
  bool enabled_ = false;
  DWORD value_ = 1;
};

}  // namespace Kiv
