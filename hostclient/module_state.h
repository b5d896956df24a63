// module_state.h — what the module's process attach and detach do, and the module-wide state they
// keep: the module's own instance handle (the handle of the object the module is linked into).
//
// ProcessAttach(instance): records the instance, creates the resource module (an owl::TModule for
// the instance, through which dialogs, views, strings and bitmaps are loaded) and gives the
// pre-release notice. The notice reads
// the module's version resource, which the resource library registers from a static initialiser;
// when that has not run yet at attach time, the notice is given at the first call of
// GiveDeferredNotice (the start of the registration call) instead. It is given at most once.
// ProcessDetach: deletes the resource module and forgets the instance. Neither throws.
#pragma once
#include "platform/base/windef.h"

namespace owl {
class TModule;
}

namespace ModuleState {
void ProcessAttach(HMODULE instance);
void ProcessDetach();
void GiveDeferredNotice();
// The module's own instance handle, null before attach and after detach.
HMODULE Instance();
// The resource module, null before attach and after detach.
owl::TModule* ResourceModule();
}  // namespace ModuleState
