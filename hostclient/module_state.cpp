#include "hostclient/module_state.h"

#include <atomic>

#include "hostclient/pre_release_notice.h"
#include "platform/owl/module.h"
#include "platform/win/kernel/resources.h"

namespace {
std::atomic<HMODULE> g_instance{nullptr};
std::atomic<bool> g_noticePending{false};
std::atomic<owl::TModule*> g_resourceModule{nullptr};

bool HasVersionResource(HMODULE instance) {
  return FindResourceW(instance, MAKEINTRESOURCEW(1), RT_VERSION) != nullptr;
}
}  // namespace

void ModuleState::ProcessAttach(HMODULE instance) {
  g_instance.store(instance);
  delete g_resourceModule.exchange(new owl::TModule(instance));
  if (HasVersionResource(instance))
    ShowPreReleaseNotice(instance);
  else
    g_noticePending.store(true);
}

void ModuleState::ProcessDetach() {
  delete g_resourceModule.exchange(nullptr);
  g_instance.store(nullptr);
}

void ModuleState::GiveDeferredNotice() {
  if (g_noticePending.exchange(false)) {
    HMODULE instance = g_instance.load();
    if (instance != nullptr) ShowPreReleaseNotice(instance);
  }
}

HMODULE ModuleState::Instance() { return g_instance.load(); }

owl::TModule* ModuleState::ResourceModule() { return g_resourceModule.load(); }
