#include "hostclient/host_command_bridge.h"

#include "hostclient/command_enabler.h"
#include "platform/owl/command_enabler.h"

void UpdateOwlCommandEnabler(owl::TCommandEnabler& enabler, IKivCommand* hostCommand) {
  auto* state = new Kiv::CommandEnabler();
  if (hostCommand != nullptr) hostCommand->Update(state, 0);
  enabler.Enable(hostCommand != nullptr && state->IsEnabled());
  enabler.SetText(state->Text().c_str());
  state->Release();
}

void ExecuteHostCommand(IKivCommand* hostCommand) {
  if (hostCommand != nullptr) hostCommand->Execute(0);
}
