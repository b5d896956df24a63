/*
 * Forwards each observer operation to a service looked up afresh for that call, with this object's
 * address identifying the subject. A lookup that throws is treated like a missing service.
 */
#include "hostclient/kiv_subject.h"

#include "hostclient/host_services.h"

namespace {
IObserverService* ServiceOrNull() {
  try {
    return GetObserverServiceClass();
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

KivSubject::~KivSubject() {
  // The service knows the subject by address, so it must drop that address before the memory is
  // reused.
  if (IObserverService* service = ServiceOrNull()) service->ForgetSubject(this);
}

HRESULT KivSubject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISubject) {
    *out = static_cast<ISubject*>(this);
    // No AddRef is needed, because the count is fixed and the owner decides the lifetime.
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT KivSubject::Notify(DWORD eventId, LONG_PTR data) {
  IObserverService* service = ServiceOrNull();
  return service != nullptr ? service->Notify(this, eventId, data) : E_FAIL;
}
HRESULT KivSubject::Attach(IObserver* observer) {
  IObserverService* service = ServiceOrNull();
  return service != nullptr ? service->Attach(this, observer) : E_FAIL;
}
HRESULT KivSubject::Detach(IObserver* observer) {
  IObserverService* service = ServiceOrNull();
  return service != nullptr ? service->Detach(this, observer) : E_FAIL;
}
HRESULT KivSubject::AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) {
  IObserverService* service = ServiceOrNull();
  return service != nullptr ? service->AttachForEvent(this, observer, eventId, flag) : E_FAIL;
}
