// The command enabler's state rules and the bridge to a platform window's command enabler.
#include "hostclient/command_enabler.h"

#include <gtest/gtest.h>

#include "hostclient/host_command_bridge.h"
#include "platform/owl/command_enabler.h"

namespace {

TEST(CommandEnabler, StateRules) {
  auto* e = new Kiv::CommandEnabler();
  DWORD value = 0;
  EXPECT_EQ(e->GetValue(123, &value), S_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(e->IsEnabled());
  // Enabled when the value is non-zero as 16 bits.
  e->Enable(static_cast<VARIANT_BOOL>(0x0100));
  EXPECT_TRUE(e->IsEnabled());
  e->Enable(0);
  EXPECT_FALSE(e->IsEnabled());
  // state = bits | (state & ~mask)
  e->SetCheck(0b0101, 0b1111);
  EXPECT_EQ(e->CheckState(), 0b0101u);
  e->SetCheck(0b0010, 0b0011);
  EXPECT_EQ(e->CheckState(), 0b0110u);
  e->SetText(u"Analyze");
  EXPECT_EQ(e->Text(), u"Analyze");
  void* other = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IKivCommand, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(e->Release(), 0u);
}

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

TEST(HostCommandBridge, CarriesStateAndExecution) {
  FakeHostCommand command;
  owl::TCommandEnabler ce(0x560E);
  UpdateOwlCommandEnabler(ce, &command);
  EXPECT_TRUE(ce.GetEnabled());
  EXPECT_EQ(ce.GetText(), u"Start");
  command.enable = false;
  UpdateOwlCommandEnabler(ce, &command);
  EXPECT_FALSE(ce.GetEnabled());

  owl::TCommandEnabler none(0x560E);
  none.SetText(u"old");
  UpdateOwlCommandEnabler(none, nullptr);
  EXPECT_FALSE(none.GetEnabled());
  EXPECT_EQ(none.GetText(), u"");

  ExecuteHostCommand(&command);
  ExecuteHostCommand(nullptr);
  EXPECT_EQ(command.executed, std::vector<LONG_PTR>{0});
}

}  // namespace
