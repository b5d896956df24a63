// document_class.h — the module's document class object: KivDocumentClassBase (the COM object the
// host lists as a document class) and KivDocumentClass<T> (which makes documents of type T).
//
// Construction registers the object with the host's document-class registry (numbered service
// 0x80000012): the registry's class site is kept (one reference) and its IDocClassObjectSite face
// is stored without a reference. Without a registry the object stays without a class site; nothing
// is thrown for it. The object starts with a count of 0 (the registry and the root take their own
// references); a release to zero writes 0xC0000001 into the count before deleting, so references
// taken and dropped during destruction cannot start a second deletion.
//
// Interface map: IKivClassObject and ICustomDocClass give the object, IKivCommandHandler, IObserver
// and IMessageHandler their parts; any other id is forwarded to the class site (E_NOINTERFACE
// without one). Host commands go to the class site's IKivCommandHandler first and reach the
// object's own event table only when that handler does not answer S_OK. Runs on the host's
// user-interface thread; counts are interlocked.
#pragma once
#include <atomic>
#include <vector>

#include "foundation/qor_string.h"
#include "hostclient/host_commands.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/runtime_ids.h"

class KivDocumentClassBase : public ICustomDocClass, public KivEventHandlerT<1> {
 public:
  // `classId` and `category` must outlive the object (the module passes static GUIDs).
  KivDocumentClassBase(const Qor::String& name, const GUID* classId, const GUID* category,
                       DWORD typeId, DWORD flags, BYTE registrationFlag);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IKivClassObject
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetCategory(const GUID** category) override;
  HRESULT GetName(BSTR* name) override;  // as GetDocumentName
  // S_OK for the category pointer itself or an equal GUID; S_FALSE otherwise (also for null).
  HRESULT IsCategory(const GUID* category) override;

  // ICustomDocClass
  HRESULT GetDocumentName(BSTR* name) override;
  HRESULT GetFlags(DWORD* flags) override;
  HRESULT InstallCommands(IUnknown* argument) override;  // RegisterCommands(own handler); S_OK
  HRESULT NoOperation() override { return S_OK; }
  HRESULT GetClassId(const GUID** classId) override;

  // IKivCommandHandler: the class site's handler first, then the own event table.
  LONG Execute(DWORD number) override;
  LONG Update(DWORD number, IKivCommandEnabler* enabler) override;
  LONG Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) override;

  IUnknown* ClassSite() const { return classSite_; }                     // no reference
  IDocClassObjectSite* SiteInterface() const { return siteInterface_; }  // no reference
  const KivCommandRegistrarPair& Registrar() const { return registrar_; }
  // Host command objects kept for the life of the object (one reference each).
  std::vector<IKivCommand*>& Commands() { return commands_; }
  const Qor::String& Name() const { return name_; }
  LONG RefCount() const { return refs_.load(); }

 protected:
  ~KivDocumentClassBase() override;
  KivCommandRegistrarPair registrar_;

 private:
  IKivCommandHandler* ClassSiteHandler() const;  // with a reference, or null

  std::atomic<LONG> refs_{0};
  IDocClassObjectSite* siteInterface_ = nullptr;
  IUnknown* classSite_ = nullptr;
  std::vector<IKivCommand*> commands_;
  Qor::String name_;
  const GUID* classId_;
  const GUID* category_;
  DWORD typeId_;
  DWORD flags_;
};

// The document class of documents of type T. T is constructed with (site, class object, flags)
// and offers `static void InstallMenus(KivCommandRegistrarPair* pair)`, which creates and
// registers its menu entries with the pair's registrar.
template <class T>
class KivDocumentClass : public KivDocumentClassBase {
 public:
  using KivDocumentClassBase::KivDocumentClassBase;

  // Allocates and constructs a T; writes it with one reference for the host. An exception from
  // T's construction leaves the call (the memory is freed by the failed new-expression).
  HRESULT CreateDocument(IUnknown* /*ignored*/, IUnknown* site, DWORD flags,
                         ICustomDocument** document) override {
    if (document == nullptr) return E_POINTER;
    *document = nullptr;
    T* created = new T(site, this, flags);
    created->AddRef();
    *document = static_cast<ICustomDocument*>(created);
    return S_OK;
  }
  HRESULT Unimplemented() override { return E_NOTIMPL; }
  // Obtains the registrar for the document GUID with (handler, argument), keeps the pair
  // (releasing a registrar held before) and hands it to T's menu installer.
  void RegisterCommands(IKivCommandHandler* handler, IUnknown* argument) override {
    GetViewCommandRegistrar(&registrar_, CardyxDocumentGUID, handler, argument);
    T::InstallMenus(&registrar_);
  }
};

// The module's document class for documents of type T: ("Cardyx Document", CardyxDocumentGUID,
// the host's document category, the document type id GetCardyxIdBase(), flags 1, registration flag
// 0). Construction registers it with the document-class registry; `provider` (may be null) then
// also registers it with the root, which keeps it for the life of the process. The document
// folder names its registration function in module/module_init.cpp (ModuleRegistrations).
template <class T>
KivDocumentClass<T>* RegisterCardyxDocumentClass(IKivServiceProvider* provider) {
  auto* classObject = new KivDocumentClass<T>(Qor::String(u"Cardyx Document"), &CardyxDocumentGUID,
                                              &KivDocumentCategoryGUID, GetCardyxIdBase(), 1, 0);
  if (provider != nullptr)
    provider->RegisterClassObject(static_cast<ICustomDocClass*>(classObject));
  return classObject;
}
