// host_data_events.cpp — the data document as a subject of the host's observer service, its
// title and its (empty) parent link, and the user's renaming of a channel.
#include "host/host_data_document.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "hostclient/kiv_guids.h"
#include "platform/com/bstr.h"

namespace Kiv {

using namespace data_document_parts;

namespace {

// The observer service of the host this process runs (null when it cannot be had).
IObserverService* Observers() {
  void* raw = nullptr;
  if (FAILED(Host::Instance().FrameworkClassObject()->QueryInterface(IID_IObserverService, &raw)))
    return nullptr;
  auto* service = static_cast<IObserverService*>(raw);
  service->Release();  // the host's class object lives as long as the host
  return service;
}

// The event the user selected: its type id and its data, which tells the position.
class SelectedEvent final : public HostObject<IHostSelectedEvent, IHostEventPlace> {
 public:
  SelectedEvent(LONG typeId, HostPosition position) : typeId_(typeId), position_(position) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostSelectedEvent)
      *out = static_cast<IHostSelectedEvent*>(this);
    else if (iid == IID_IHostEventPlace)
      *out = static_cast<IHostEventPlace*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetEventTypeId(LONG* typeId) override {
    if (typeId == nullptr) return E_POINTER;
    *typeId = typeId_;
    return S_OK;
  }
  // The event object is its own data.
  HRESULT GetEventData(IUnknown** data) override {
    if (data == nullptr) return E_POINTER;
    *data = static_cast<IHostEventPlace*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetEventPosition(HostPosition* position) override {
    if (position == nullptr) return E_POINTER;
    *position = position_;
    return S_OK;
  }

 private:
  LONG typeId_;
  HostPosition position_;
};

}  // namespace

void HostDataDocument::SelectEvent(LONG typeId, HostPosition position) {
  auto* event = new SelectedEvent(typeId, position);
  Notify(DataEventId(44), reinterpret_cast<LONG_PTR>(static_cast<IUnknown*>(
                              static_cast<IHostSelectedEvent*>(event))));
  event->Release();
}

DWORD HostDataDocument::DataEventId(WORD number) {
  return (static_cast<DWORD>(Host::Instance().RegisterGuid(KivDataEventGUID)) << 16) | number;
}

HRESULT HostDataDocument::Notify(DWORD eventId, LONG_PTR data) {
  IObserverService* service = Observers();
  if (service == nullptr) return E_FAIL;
  AddRef();  // an observer may release the document while it is told
  const HRESULT hr = service->Notify(static_cast<ISubject*>(this), eventId, data);
  Release();
  return hr;
}

HRESULT HostDataDocument::Attach(IObserver* observer) {
  observed_ = true;
  IObserverService* service = Observers();
  return service ? service->Attach(static_cast<ISubject*>(this), observer) : E_FAIL;
}

HRESULT HostDataDocument::Detach(IObserver* observer) {
  IObserverService* service = Observers();
  return service ? service->Detach(static_cast<ISubject*>(this), observer) : E_FAIL;
}

HRESULT HostDataDocument::AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) {
  observed_ = true;
  IObserverService* service = Observers();
  return service ? service->AttachForEvent(static_cast<ISubject*>(this), observer, eventId, flag)
                 : E_FAIL;
}

void HostDataDocument::ForgetObservers() {
  // Only a document that was ever observed asks: the host may be gone otherwise.
  if (!observed_) return;
  if (IObserverService* service = Observers()) service->ForgetSubject(static_cast<ISubject*>(this));
}

HRESULT HostDataDocument::GetDocumentTitle(BSTR* title) {
  if (title == nullptr) return E_POINTER;
  *title = NewBstr(title_);
  return S_OK;
}

HRESULT HostDataDocument::GetParentLink(IUnknown** next) {
  if (next == nullptr) return E_POINTER;
  *next = nullptr;
  return S_FALSE;
}

bool HostDataDocument::RenameChannel(LONG channel, std::u16string title) {
  if (!ValidChannel(channel)) return false;
  const bool changed = document_->Channel(channel).title != title;
  document_->SetChannelTitle(channel, std::move(title));
  RaiseDataEvent(changed ? 4 : 0);
  return true;
}

void HostDataDocument::RaiseDataEvent(WORD number) { Notify(DataEventId(number), 0); }

}  // namespace Kiv
