// The command enabler's state rules and the window-free half of the host command bridge.
#include "hostclient/command_enabler.h"

#include <gtest/gtest.h>

#include "hostclient/host_command_bridge.h"
#include "hostclient/tests/fake_host_command.h"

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

TEST(HostCommandBridge, CarriesStateAndExecution) {
  FakeHostCommand command;
  Kiv::CommandEnabler* state = QueryHostCommandState(&command);
  EXPECT_TRUE(state->IsEnabled());
  EXPECT_EQ(state->Text(), u"Start");
  EXPECT_EQ(state->Release(), 0u);
  command.enable = false;
  state = QueryHostCommandState(&command);
  EXPECT_FALSE(state->IsEnabled());
  EXPECT_EQ(state->Release(), 0u);

  // Without a host command: the initial state (disabled, no text).
  state = QueryHostCommandState(nullptr);
  EXPECT_FALSE(state->IsEnabled());
  EXPECT_EQ(state->Text(), u"");
  EXPECT_EQ(state->Release(), 0u);

  ExecuteHostCommand(&command);
  ExecuteHostCommand(nullptr);
  EXPECT_EQ(command.executed, std::vector<LONG_PTR>{0});
}

}  // namespace
