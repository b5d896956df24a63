// module_state.h — what the module's process attach and detach do, and the module-wide state they
// keep: the module's own instance handle (the handle of the object the module is linked into).
//
// ProcessAttach(instance): records the instance, runs the attach hook (the window side's: it
// creates the resource module through which dialogs, views, strings and bitmaps are loaded,
// hostclient/ui/resource_module.h) and gives the pre-release notice. The notice reads the module's
// version resource, which the resource library registers from its static initialiser; when that
// has not run yet at attach time, the notice is given at the first call of GiveDeferredNotice (the
// start of the registration call) instead. It is given at most once.
// ProcessDetach: runs the detach hook (which deletes the resource module) and forgets the
// instance. Neither throws.
#pragma once
#include "platform/base/windef.h"

namespace ModuleState {
void ProcessAttach(HMODULE instance);
void ProcessDetach();
void GiveDeferredNotice();
// The module's own instance handle, null before attach and after detach.
HMODULE Instance();

// The hooks the window side sets (InstallHostclientUiSeams, called by the module's start-up before
// the attach). A hook set after the attach is run at once with the recorded instance. One pair per
// process; null hooks remove them.
using AttachHook = void (*)(HMODULE instance);
using DetachHook = void (*)();
void SetProcessHooks(AttachHook attach, DetachHook detach);
}  // namespace ModuleState
