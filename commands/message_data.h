// message_data.h — the message records of the scriptable commands (hostclient/command_messages.h,
// where the document reads them too).
#pragma once
#include "hostclient/command_messages.h"
