// module_entry.cpp — the shared module's entry: its one export and its load and unload hooks.
//
// Load: the module's start-up (module_init.h: seams and hooks of the window side, the start-up
// lists), then the process attach (hostclient/module_state.h: the resource module for the
// module's own handle, then the pre-release notice). Unload: the process detach releases the
// resource module. Cached host services are not released.
#include "hostclient/class_registration.h"
#include "hostclient/module_state.h"
#include "module/module_init.h"
#include "platform/win/kernel/module.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjects(IUnknown* host) {
  ModuleInit::InitializeModule();
  if (host != nullptr) ModuleState::GiveDeferredNotice();
  return RegisterModuleClasses(host, ModuleInit::ModuleRegistrations());
}

namespace {
__attribute__((constructor)) void ModuleProcessAttach() {
  ModuleInit::InitializeModule();
  ModuleState::ProcessAttach(ThisModuleHandle());
}
__attribute__((destructor)) void ModuleProcessDetach() { ModuleState::ProcessDetach(); }
}  // namespace
