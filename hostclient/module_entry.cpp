// module_entry.cpp — the shared module's entry: its one export and its load and unload hooks.
//
// Load (after the module's static initialisers, which fill the start-up lists): the resource
// module for the module's own handle, then the pre-release notice. Unload: the resource module is
// released. Cached host services are not released.
#include "hostclient/class_registration.h"
#include "hostclient/module_state.h"
#include "hostclient/pre_release_notice.h"
#include "platform/win/kernel/module.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjects(IUnknown* host) {
  if (host != nullptr) ModuleState::GiveDeferredNotice();
  return RegisterModuleClasses(host);
}

namespace {
__attribute__((constructor)) void ModuleProcessAttach() {
  ModuleState::ProcessAttach(ThisModuleHandle());
}
__attribute__((destructor)) void ModuleProcessDetach() { ModuleState::ProcessDetach(); }
}  // namespace
