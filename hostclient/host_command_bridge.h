// host_command_bridge.h — a platform window that shows one host command (a button of a pane)
// carries the command's state and execution across to the host.
//
// QueryHostCommandState: creates a Kiv::CommandEnabler in its initial state and lets the host
// command (when there is one) update it with (enabler, 0); the caller owns the one reference.
// ExecuteHostCommand, on the command itself: executes the host command, when there is one, with
// 0. The window side's half (the platform's command-enable notification) is in
// hostclient/ui/owl_command_bridge.h.
#pragma once
#include "hostclient/command_enabler.h"
#include "hostclient/kiv_interfaces.h"

Kiv::CommandEnabler* QueryHostCommandState(IKivCommand* hostCommand);
void ExecuteHostCommand(IKivCommand* hostCommand);
