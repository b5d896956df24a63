// kiv_document.h — KivDocument, the base of the module's host documents (ICustomDocument2).
//
// Construction (site may be null): the site's IDocumentSite face is stored without a reference,
// the class object is held (one reference) together with its IDocClassObjectSite face (one
// reference), and the document is attached to the host through the document-attach service
// (numbered service 0x80000011) with bit 30 of `flags` as the attach flag; the host document it
// returns is held. Without the service the document has no host document and nothing is thrown;
// operations that need a host interface then do nothing (FireEvent), answer 0 (message routing)
// or write null (GetSiteInterface).
//
// Host interfaces cached from the host document (message handler, observer, event raiser, host
// document site) and the site's extension interface are queried once on first need; the query's
// reference is dropped at once and the raw pointer kept for the life of the document.
//
// The count starts at 0 (the creator adds the host's reference); a release to zero writes
// 0xC0000001 into the count before deleting. Runs on the host's user-interface thread.
#pragma once
#include <atomic>

#include "foundation/qor_string.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/kiv_subject.h"

class KivDocumentClassBase;

class KivDocument : public ICustomDocument2, public KivEventHandlerT<1> {
 public:
  KivDocument(IUnknown* site, KivDocumentClassBase* classObject, DWORD flags);

  // IUnknown: ICustomDocument2, ICustomDocument and IUnknown give the document, the handler ids
  // their parts; derived documents add their own interfaces and call this for the rest.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ICustomDocument
  HRESULT GetSecondaryName(BSTR* name) override;         // always null (the name is empty); S_OK
  HRESULT GetActiveFlag(VARIANT_BOOL* active) override;  // VARIANT_TRUE; S_OK
  // Resets the message sender (drops its target and the reference it held); S_OK.
  HRESULT DetachFromHost() override;
  HRESULT GetExtensionObject(IUnknown** object) override;  // null; E_NOTIMPL
  HRESULT GetCreateFlags(DWORD* flags) override;
  // The site's extension interface with one reference (null without one); S_OK.
  HRESULT GetSiteInterface(IUnknown** extension) override;
  // Writes 0 and null; E_NOTIMPL.
  HRESULT GetPersistObject(DWORD kind, DWORD subKind, DWORD* flag, IUnknown** object) override;
  HRESULT SetName(IQorString* name) override;
  HRESULT GetName(IQorString** name) override;
  HRESULT GetUserValue(DWORD* value) override;
  HRESULT SetUserValue(DWORD value) override;
  // ICustomDocument2
  HRESULT RegisterInternalChannels() override { return S_OK; }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT Reserved3() override { return S_OK; }

  // Message routing: 1 when the filter accepts the message and the event table or the children
  // take it; otherwise the host document's message handler answers (0 without one).
  LONG HandleMessage(IMessage* message) override;
  // The host document's observer registers first, then the document's own observer entries.
  LONG Register(ISubject* subject) override;
  // The host document's observer receives the event first, then the document's own table.
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) override;

  // Raises an observer event on the host document (nothing without its event raiser), then
  // notifies the observers of the document's own subject with the hint as the event's data.
  void FireEvent(DWORD eventId, DWORD hint);
  // The document's observer subject (also answered by QueryInterface for IID_ISubject, with the
  // subject's own counting): the module's windows register with it to receive the document's
  // events (33, 38) synchronously.
  ISubject* Subject() { return &subject_; }

  IUnknown* HostDocument() const { return hostDocument_; }  // no added reference
  IDocumentSite* SiteInterface() const { return siteInterface_; }
  KivDocumentClassBase* ClassObject() const { return classObject_; }
  IDocClassObjectSite* ClassSiteInterface() const { return classSiteInterface_; }
  IHostDocumentSite* HostDocumentSite();  // cached, or null
  LONG RefCount() const { return refs_.load(); }

 protected:
  ~KivDocument() override;

 private:
  KivSubject subject_;
  void ReleaseAll();
  IMessageHandler* HostMessageHandler();
  IObserver* HostObserver();
  // One query of the host document, cached without a reference.
  void* CachedHostInterface(void** slot, bool* asked, REFIID iid);

  std::atomic<LONG> refs_{0};
  IUnknown* hostDocument_ = nullptr;
  DWORD createFlags_;
  DWORD userValue_ = 0;
  Qor::String name_;
  Qor::String secondaryName_;
  void* hostMessageHandler_ = nullptr;
  void* hostObserver_ = nullptr;
  void* hostEventRaiser_ = nullptr;
  void* hostDocumentSite_ = nullptr;
  bool askedMessageHandler_ = false, askedObserver_ = false, askedEventRaiser_ = false,
       askedDocumentSite_ = false;
  IUnknown* siteExtension_ = nullptr;
  IDocumentSite* siteInterface_ = nullptr;
  KivDocumentClassBase* classObject_ = nullptr;
  IDocClassObjectSite* classSiteInterface_ = nullptr;
};
