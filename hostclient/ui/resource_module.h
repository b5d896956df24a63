// resource_module.h — the module's resource module: an owl::TModule over the module's own
// instance, through which dialogs, views, strings and bitmaps are loaded.
//
// Created when the module attaches (ModuleState's attach hook, set by InstallHostclientUiSeams)
// and deleted when it detaches.
#pragma once
#include "platform/base/windef.h"

namespace owl {
class TModule;
}

namespace ModuleState {
// The resource module, null before attach and after detach.
owl::TModule* ResourceModule();
// The hooks behind it: make the resource module one over `instance` (one over that instance
// already is kept); delete it.
void CreateResourceModule(HMODULE instance);
void DeleteResourceModule();
}  // namespace ModuleState
