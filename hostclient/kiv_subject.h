// kiv_subject.h — a subject whose observers are kept by the host's observer service.
//
// KivSubject has no data of its own: notify, attach and detach forward to the observer service
// (GetObserverServiceClass) with the subject first. Without an observer service they do nothing
// and answer E_FAIL. Destruction asks the service, when it exists, to forget the subject. The
// subject lives inside its owner: AddRef and Release return 1 and never delete it.
#pragma once
#include "hostclient/kiv_interfaces.h"

class KivSubject : public ISubject {
 public:
  KivSubject() = default;
  virtual ~KivSubject();
  KivSubject(const KivSubject&) = delete;
  KivSubject& operator=(const KivSubject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT Notify(DWORD eventId, LONG_PTR data) override;
  HRESULT Attach(IObserver* observer) override;
  HRESULT Detach(IObserver* observer) override;
  HRESULT AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) override;
};
