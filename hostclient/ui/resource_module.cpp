#include "hostclient/ui/resource_module.h"

#include <atomic>

#include "platform/owl/module.h"

namespace {
std::atomic<owl::TModule*> g_resourceModule{nullptr};
}  // namespace

owl::TModule* ModuleState::ResourceModule() { return g_resourceModule.load(); }

void ModuleState::CreateResourceModule(HMODULE instance) {
  // A module over the same instance is kept: classes registered earlier hold its pointer.
  owl::TModule* current = g_resourceModule.load();
  if (current != nullptr && current->GetHandle() == instance) return;
  delete g_resourceModule.exchange(new owl::TModule(instance));
}

void ModuleState::DeleteResourceModule() { delete g_resourceModule.exchange(nullptr); }
