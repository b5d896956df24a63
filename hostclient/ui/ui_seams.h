// ui_seams.h — fills the window seams of the window-free libraries (hostclient/window_seams.h)
// and the module's attach/detach hooks (module_state.h) with the window side's answers: the
// platform's message box, the screen's depth read from the screen DC, and the resource module
// (resource_module.h).
//
// The module's start-up calls it at load (module/module_init.cpp), before the process attach;
// programs that link the window side without the module call it themselves. Calling it again
// changes nothing.
#pragma once

void InstallHostclientUiSeams();
