/*
 * Keeps a command's state in plain members under an atomic reference count; the setters overwrite
 * them and the header's accessors read them back.
 */
#include "hostclient/command_enabler.h"

namespace Kiv {

HRESULT CommandEnabler::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IKivCommandEnabler) {
    *out = static_cast<IKivCommandEnabler*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CommandEnabler::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG CommandEnabler::Release() {
  LONG n = --refs_;
  if (n == 0) delete this;
  // Uses the local copy of the count, because the object may already be deleted here.
  return static_cast<ULONG>(n);
}

HRESULT CommandEnabler::SetText(LPCWSTR text) {
  text_ = text != nullptr ? std::u16string(text) : std::u16string();
  return S_OK;
}

HRESULT CommandEnabler::Enable(VARIANT_BOOL enable) {
  enabled_ = static_cast<std::uint16_t>(enable) != 0;
  return S_OK;
}

HRESULT CommandEnabler::SetCheck(DWORD bits, DWORD mask) {
  // With state 5, bits 2 and mask 3, 5 & ~3 keeps 4 and the result is 6.
  check_ = bits | (check_ & ~mask);
  return S_OK;
}

HRESULT CommandEnabler::GetValue(DWORD, DWORD* value) {
  if (value == nullptr) return E_POINTER;
  *value = value_;
  return S_OK;
}

}  // namespace Kiv
