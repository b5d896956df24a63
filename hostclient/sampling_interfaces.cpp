// sampling_interfaces.cpp — the sampling run-time ids and the sampling-service accessor.
#include "hostclient/sampling_interfaces.h"

#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"

DWORD GetSamplingEventId(WORD n) { return MakeRunTimeId(GuidIndexOf<KivSamplingEventGUID>(), n); }

DWORD GetSamplingServiceId() { return RunTimeIdOf<KivSamplingServiceGUID, 0>(); }

DWORD GetPreviewChangedEventId() { return RunTimeIdOf<KivPreviewChangedGUID, 0>(); }

IHostSamplingService* GetHostSamplingService() {
  IKivServiceProvider* provider = GetHostServiceProvider();
  if (provider == nullptr) return nullptr;
  void* out = nullptr;
  if (FAILED(provider->GetService(GetSamplingServiceId(), IID_IHostSamplingService, &out)))
    return nullptr;
  return static_cast<IHostSamplingService*>(out);
}
