// analysis_manager_interfaces.cpp — the analysis manager's run-time numbers and its look-up from a
// host document.
#include "hostclient/analysis_manager_interfaces.h"

#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"

DWORD GetAnalysisManagerServiceId() {
  return RunTimeIdOf<AnalysisManagerGUID, kAnalysisManagerServiceNumber>();
}

// With an index of 3, for example, the clear event 5 gets the id 3 × 65536 + 5 = 196613.
DWORD GetAnalysisManagerEventId(WORD number) {
  return MakeRunTimeId(GuidIndexOf<AnalysisManagerGUID>(), number);
}

HRESULT GetAnalysisManager(IUnknown* hostDocument, IAnalysisManager** manager, DWORD reserved1,
                           DWORD reserved2) {
  if (manager == nullptr) return E_POINTER;
  *manager = nullptr;
  // *manager is already null here, so the early returns below need no clearing of their own.
  if (hostDocument == nullptr) return E_POINTER;
  IHostDocumentServices* services = nullptr;
  HRESULT hr = hostDocument->QueryInterface(IID_IHostDocumentServices,
                                            reinterpret_cast<void**>(&services));
  // A success code with a null pointer is turned into E_NOINTERFACE, so success is not reported
  // without an object; a real failure code is passed on as it came.
  if (FAILED(hr) || services == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  IKivServiceProvider* provider = nullptr;
  hr = services->GetServiceProvider(reserved1, reserved2, &provider);
  // Released before hr is examined, so that no return path below has to do it; the same order is
  // used for the provider and the service.
  services->Release();
  if (FAILED(hr)) return hr;
  if (provider == nullptr) return E_FAIL;
  IUnknown* service = nullptr;
  hr = provider->GetService(GetAnalysisManagerServiceId(), IID_IUnknown,
                            reinterpret_cast<void**>(&service));
  provider->Release();
  if (FAILED(hr) || service == nullptr) return E_FAIL;
  hr = service->QueryInterface(IID_IAnalysisManager, reinterpret_cast<void**>(manager));
  service->Release();
  if (FAILED(hr) || *manager == nullptr) {
    *manager = nullptr;
    return E_FAIL;
  }
  return S_OK;
}
