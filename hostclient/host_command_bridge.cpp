/*
 * Passes state queries and execution to a host command; a null command leaves the enabler
 * unchanged or does nothing.
 */
#include "hostclient/host_command_bridge.h"

Kiv::CommandEnabler* QueryHostCommandState(IKivCommand* hostCommand) {
  auto* state = new Kiv::CommandEnabler();
  if (hostCommand != nullptr) hostCommand->Update(state, 0);
  return state;
}

void ExecuteHostCommand(IKivCommand* hostCommand) {
  if (hostCommand != nullptr) hostCommand->Execute(0);
}
