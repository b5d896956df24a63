/*
 * Copies a host command's state to the platform's enabler, and releases the state after its text
 * has been used.
 */
#include "hostclient/ui/owl_command_bridge.h"

#include "platform/owl/command_enabler.h"

void UpdateOwlCommandEnabler(owl::TCommandEnabler& enabler, IKivCommand* hostCommand) {
  Kiv::CommandEnabler* state = QueryHostCommandState(hostCommand);
  enabler.Enable(hostCommand != nullptr && state->IsEnabled());
  enabler.SetText(state->Text().c_str());
  state->Release();
}
