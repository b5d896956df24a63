// owl_command_bridge.h — the platform window's half of the host command bridge
// (hostclient/host_command_bridge.h).
//
// UpdateOwlCommandEnabler, on the platform's command-enable notification: asks the host command
// for its state (QueryHostCommandState), then sets the platform enabler's enabled state (false
// without a host command) and its text from it.
#pragma once
#include "hostclient/host_command_bridge.h"

namespace owl {
class TCommandEnabler;
}

void UpdateOwlCommandEnabler(owl::TCommandEnabler& enabler, IKivCommand* hostCommand);
