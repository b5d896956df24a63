// host_command_bridge.h — a platform window that shows one host command (a button of a pane)
// carries the command's state and execution across to the host.
//
// UpdateOwlCommandEnabler, on the platform's command-enable notification: creates a
// Kiv::CommandEnabler in its initial state, lets the host command (when the window holds one)
// update it with (enabler, 0), then sets the platform enabler's enabled state (false without a
// host command) and its text from the command enabler. ExecuteHostCommand, on the command itself:
// executes the host command, when there is one, with 0.
#pragma once
#include "hostclient/kiv_interfaces.h"

namespace owl {
class TCommandEnabler;
}

void UpdateOwlCommandEnabler(owl::TCommandEnabler& enabler, IKivCommand* hostCommand);
void ExecuteHostCommand(IKivCommand* hostCommand);
