#include "graph/graph_scale.h"

#include "hostclient/cached_service.h"
#include "hostclient/runtime_ids.h"
#include "platform/com/class_table.h"

namespace MGraph1 {
namespace {

// True when a host has registered its framework class object. Unlike the cached accessors, this
// starts no framework: a graph drawn without a host simply has no axis objects.
bool HostIsRunning() {
  void* root = nullptr;
  if (FAILED(CoGetClassObject(CLSID_KivFrameWork, CLSCTX_ALL, nullptr, IID_IKivServiceProvider,
                              &root)) ||
      root == nullptr) {
    return false;
  }
  static_cast<IUnknown*>(root)->Release();
  return true;
}

}  // namespace

IGraphScaleFactory* GetGraphScaleFactory() {
  static hostclient_detail::ServiceSlot<IGraphScaleFactory> slot;
  if (IGraphScaleFactory* factory = slot.pointer.load(std::memory_order_acquire)) return factory;
  if (!HostIsRunning()) return nullptr;
  return hostclient_detail::NumberedServiceAccessor(
      slot, RunTimeIdOf<KivGraphScaleGUID, kGraphScaleFactoryNumber>(), IID_IGraphScaleFactory);
}

HRESULT CreateGraphScale(IGraphScale** result, LONG, LONG, LONG flags) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  IGraphScaleFactory* factory = GetGraphScaleFactory();
  if (factory == nullptr) return E_NOINTERFACE;
  factory->AddRef();
  const HRESULT hr = factory->CreateScale(0, 0, flags, result);
  if (FAILED(hr) && *result != nullptr) {
    (*result)->Release();
    *result = nullptr;
  }
  factory->Release();
  return hr;
}

}  // namespace MGraph1
