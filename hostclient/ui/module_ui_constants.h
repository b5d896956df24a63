// module_ui_constants.h — the module's shared constants that are read from the window system:
// the snapshot of system colours and the registered window-context message.
#pragma once
#include <array>

#include "hostclient/module_constants.h"

namespace ModuleConstants {

// The system colours for button text, button shadow, button face and button highlight, then
// white, then the window background colour, read once (at the first call).
const std::array<COLORREF, 6>& SystemColourSnapshot();

// The registered window message kGetWindowContextMessageName (registered once, at the first
// call).
UINT GetWindowContextMessage();

}  // namespace ModuleConstants
