// host_application.cpp — the application setting read through the host's settings store.
#include "hostclient/host_application.h"

#include <atomic>

#include "hostclient/host_services.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/module_constants.h"

namespace {

// The settings store of the application services, cached for the process once obtained.
ISettingsStore* SettingsStore() {
  static std::atomic<ISettingsStore*> cached{nullptr};
  ISettingsStore* store = cached.load();
  if (store != nullptr) return store;
  IHostAppServices* services = GetHostAppServices();
  if (services == nullptr) return nullptr;
  if (FAILED(services->GetSettingsStore(&store)) || store == nullptr) return nullptr;
  store->Release();  // the application services keep the store for the process
  cached.store(store);
  return store;
}

}  // namespace

bool IsApplicationVisible() {
  ISettingsStore* store = SettingsStore();
  if (store == nullptr) return true;
  BOOL visible = TRUE;
  store->ReadBool(ModuleConstants::kApplicationVisibleKey, TRUE, &visible);
  return visible != FALSE;
}
