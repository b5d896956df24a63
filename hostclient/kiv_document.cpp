// kiv_document.cpp — attachment to the host, the ICustomDocument2 operations and the routing of
// messages and observer events between the document's event table and the host document.
#include "hostclient/kiv_document.h"

#include "hostclient/document_class.h"
#include "hostclient/host_services.h"

namespace {

// Returns the interface with the reference the query added, which the caller must release or keep.
// Null stands for both a null object and a refused interface. The result has to be cast to exactly
// the interface that iid names, since a void pointer cannot be adjusted between bases.
void* QueryRaw(IUnknown* object, REFIID iid) {
  if (object == nullptr) return nullptr;
  void* raw = nullptr;
  if (FAILED(object->QueryInterface(iid, &raw))) return nullptr;
  return raw;
}

}  // namespace

KivDocument::KivDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags)
    : createFlags_(flags) {
  try {
    if (void* raw = QueryRaw(site, IID_IDocumentSite)) {
      siteInterface_ = static_cast<IDocumentSite*>(raw);
      siteInterface_->Release();  // kept without a reference
    }
    classObject_ = classObject;
    if (classObject_ != nullptr) {
      classObject_->AddRef();
      // Unlike the site's pointer above, this one keeps the reference from the query; ReleaseAll
      // gives it back.
      classSiteInterface_ = static_cast<IDocClassObjectSite*>(
          QueryRaw(static_cast<ICustomDocClass*>(classObject_), IID_IDocClassObjectSite));
    }
    // A temporary reference keeps the count from passing through zero while the host attaches.
    ++refs_;
    IKivServiceProvider* provider = GetHostServiceProvider();
    void* raw = nullptr;
    if (provider != nullptr &&
        SUCCEEDED(
            provider->GetService(KIV_SERVICE_DOCUMENT_ATTACH, IID_IDocumentAttachService, &raw)) &&
        raw != nullptr) {
      auto* service = static_cast<IDocumentAttachService*>(raw);
      // Shifting by 30 and masking leaves one bit: flags 0x40000000 pass 1, while 0x80000000
      // passes 0.
      service->AttachDocument(classObject_, site, this, (flags >> 30) & 1u, &hostDocument_);
      service->Release();
    }
    // A plain decrement, because Release would see the count reach zero and delete the object
    // while it is still being constructed.
    --refs_;
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the references taken
    // so far are given back here.
    ReleaseAll();
    throw;
  }
}

KivDocument::~KivDocument() { ReleaseAll(); }

// Shared by the destructor and the constructor's failure path. Each pointer is tested and then
// cleared, so it works on a partly built document and can be repeated.
void KivDocument::ReleaseAll() {
  if (classSiteInterface_ != nullptr) {
    classSiteInterface_->Release();
    classSiteInterface_ = nullptr;
  }
  if (classObject_ != nullptr) {
    classObject_->Release();
    classObject_ = nullptr;
  }
  name_ = Qor::String();
  secondaryName_ = Qor::String();
  if (hostDocument_ != nullptr) {
    hostDocument_->Release();
    hostDocument_ = nullptr;
  }
}

HRESULT KivDocument::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_ICustomDocument || iid == IID_ICustomDocument2) {
    *out = static_cast<ICustomDocument2*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ISubject) {
    *out = static_cast<ISubject*>(&subject_);
    return S_OK;
  }
  return QueryHandlerInterface(iid, out);
}

ULONG KivDocument::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG KivDocument::Release() {
  // The new count is kept in a local because the member no longer exists after the delete.
  const LONG n = --refs_;
  if (n == 0) {
    // As a signed value this is far below zero, so a paired AddRef and Release during destruction
    // moves the count to 0xC0000002 and back without reaching zero and deleting a second time.
    refs_ = static_cast<LONG>(0xC0000001u);
    delete this;
  }
  return static_cast<ULONG>(n);
}

HRESULT KivDocument::GetSecondaryName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  return secondaryName_.Interface()->GetBSTR(name);
}

HRESULT KivDocument::GetActiveFlag(VARIANT_BOOL* active) {
  if (active == nullptr) return E_POINTER;
  *active = VARIANT_TRUE;
  return S_OK;
}

HRESULT KivDocument::DetachFromHost() {
  // The host document is not released here; its reference lasts until the document is destroyed.
  KivMessageSender::Reset();
  return S_OK;
}

HRESULT KivDocument::GetExtensionObject(IUnknown** object) {
  if (object != nullptr) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT KivDocument::GetCreateFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = createFlags_;
  return S_OK;
}

HRESULT KivDocument::GetSiteInterface(IUnknown** extension) {
  if (extension == nullptr) return E_POINTER;
  // No flag records a refused query, so a site without the extension is asked again on each call,
  // in contrast to CachedHostInterface.
  if (siteExtension_ == nullptr && siteInterface_ != nullptr) {
    if (void* raw = QueryRaw(siteInterface_, IID_IDocumentSiteExtension)) {
      siteExtension_ = static_cast<IUnknown*>(raw);
      siteExtension_->Release();  // kept without a reference
    }
  }
  *extension = siteExtension_;
  // The caller gets a reference of its own although the document holds none. S_OK also accompanies
  // a null result, so the pointer itself must be tested.
  if (siteExtension_ != nullptr) siteExtension_->AddRef();
  return S_OK;
}

HRESULT KivDocument::GetPersistObject(DWORD, DWORD, DWORD* flag, IUnknown** object) {
  if (flag != nullptr) *flag = 0;
  if (object != nullptr) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT KivDocument::SetName(IQorString* name) {
  name_ = Qor::String::StringFromInterface(name);
  return S_OK;
}

HRESULT KivDocument::GetName(IQorString** name) {
  if (name == nullptr) return E_POINTER;
  *name = name_.AddRefInterface();
  return S_OK;
}

HRESULT KivDocument::GetUserValue(DWORD* value) {
  if (value == nullptr) return E_POINTER;
  *value = userValue_;
  return S_OK;
}

HRESULT KivDocument::SetUserValue(DWORD value) {
  userValue_ = value;
  return S_OK;
}

// The asked flag is set before the query, so a refusal is remembered and the host is not asked
// again. Without a host document the flag stays false. The cached pointer carries no reference and
// relies on hostDocument_ being held.
void* KivDocument::CachedHostInterface(void** slot, bool* asked, REFIID iid) {
  if (!*asked && hostDocument_ != nullptr) {
    *asked = true;
    if (void* raw = QueryRaw(hostDocument_, iid)) {
      static_cast<IUnknown*>(raw)->Release();  // kept without a reference
      *slot = raw;
    }
  }
  return *slot;
}

IMessageHandler* KivDocument::HostMessageHandler() {
  return static_cast<IMessageHandler*>(
      CachedHostInterface(&hostMessageHandler_, &askedMessageHandler_, IID_IMessageHandler));
}

IObserver* KivDocument::HostObserver() {
  return static_cast<IObserver*>(
      CachedHostInterface(&hostObserver_, &askedObserver_, IID_IObserver));
}

IHostDocumentSite* KivDocument::HostDocumentSite() {
  return static_cast<IHostDocumentSite*>(
      CachedHostInterface(&hostDocumentSite_, &askedDocumentSite_, IID_IHostDocumentSite));
}

void KivDocument::FireEvent(DWORD eventId, DWORD hint) {
  auto* raiser = static_cast<IHostEventRaiser*>(
      CachedHostInterface(&hostEventRaiser_, &askedEventRaiser_, IID_IHostEventRaiser));
  if (raiser != nullptr) raiser->RaiseEvent(eventId, hint);
  // The hint is unsigned and widens without a sign: where LONG_PTR has 64 bits, 0xFFFFFFFF arrives
  // as 4294967295 and not as -1.
  subject_.Notify(eventId, static_cast<LONG_PTR>(hint));
}

LONG KivDocument::HandleMessage(IMessage* message) {
  // The order is filter, own table, then children, stopping at the first that answers 1. The
  // qualified call reaches the base version; an unqualified one would call this function again
  // without end. A message the filter rejects still goes on to the host below.
  if (FilterMessage(message) &&
      (KivEventHandlerBase::HandleMessage(message) == 1 || HandleByChildren(message) == 1))
    return 1;
  if (IMessageHandler* host = HostMessageHandler()) return host->HandleMessage(message);
  return 0;
}

LONG KivDocument::Register(ISubject* subject) {
  if (IObserver* host = HostObserver()) host->Register(subject);
  // The result is that of the document's own registration; what the host's observer answered is
  // dropped.
  return KivEventHandlerT<1>::Register(subject);
}

LONG KivDocument::OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) {
  if (IObserver* host = HostObserver()) host->OnEvent(source, eventId, reserved, data);
  // Runs whatever the host's observer returned, so the host cannot stop an event from reaching the
  // document's own table.
  DispatchObserverEvent(source, eventId, data);
  return 0;
}
