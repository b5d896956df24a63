// A host command whose update enables it (or not) with the text "Start" and which records the
// arguments it is executed with.
#pragma once
#include <vector>

#include "hostclient/kiv_interfaces.h"

class FakeHostCommand final : public IKivCommand {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Execute(LONG_PTR argument) override {
    executed.push_back(argument);
    return S_OK;
  }
  HRESULT Update(IKivCommandEnabler* e, LONG_PTR) override {
    e->Enable(enable ? VARIANT_TRUE : VARIANT_FALSE);
    e->SetText(u"Start");
    return S_OK;
  }
  HRESULT GetCommandNumber(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetId(DWORD) override { return S_OK; }
  bool enable = true;
  std::vector<LONG_PTR> executed;
};
