// host_application.cpp — the application setting read through the host's settings store.
#include "hostclient/host_application.h"

#include <atomic>

#include "hostclient/cached_service.h"
#include "hostclient/host_services.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/module_constants.h"

namespace {

// The settings store of the application services, cached once obtained; like every cached host
// service it is forgotten by ForgetHostServices (a new host brings a new store).
ISettingsStore* SettingsStore() {
  static hostclient_detail::ServiceSlot<ISettingsStore> cached;
  ISettingsStore* store = cached.pointer.load(std::memory_order_acquire);
  if (store != nullptr) return store;
  IHostAppServices* services = GetHostAppServices();
  if (services == nullptr) return nullptr;
  if (FAILED(services->GetSettingsStore(&store)) || store == nullptr) return nullptr;
  store->Release();  // the application services keep the store for the process
  cached.pointer.store(store, std::memory_order_release);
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
