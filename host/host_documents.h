// host_documents.h — the host's side of the module's documents: the document-class registry
// (numbered service 0x80000012) with one class site per registered class object, the
// document-attach service (0x80000011) that makes a host document for each module document, and a
// document site offering a data document with its nine components.
//
// Semantics chosen here (the module leaves them to the host):
// - The registry keeps each class object with one reference and hands back a DocClassSite (one
//   reference for the caller; the registry keeps its own). A class site answers
//   IDocClassObjectSite and IKivCommandHandler; it takes (S_OK) only the command numbers given to
//   TakeCommand, and records every command it is asked.
// - Attaching makes a HostDocument recording the class object, site, module document (no
//   reference: the module document holds the host document) and attach flag. A host document
//   answers IMessageHandler (takes message ids given to TakeMessage), IObserver (records register
//   and event calls), IHostEventRaiser (records raised events) and IHostDocumentSite (its id, from
//   1 in attach order).
// - A host document is also the document's settings store (IHostSettingsStore): HandOver keeps
//   the object (one reference) under its kind, replacing one kept before, and answers S_OK; while
//   RefuseSettings has set a failure (for every kind or for one) it keeps nothing and answers that
//   failure. The text is left as given. The site is recorded without a reference (it is the
//   module document's own face). The objects a document file's streams loaded at open are kept
//   the same way (KeepSettings); the kept objects are what saving writes, and they are released
//   with the host document.
// - A host document answers IHostDocumentServices: its service provider offers the document's
//   analysis manager (analysis_manager.h), made on first request, unless OfferAnalysisManager(false)
//   took it away; without the services face (OfferServices(false)) the query fails.
// - A DocumentSite answers IDocumentSite (its title), IDocumentSiteExtension and, unless made
//   without one, ITrellDataDocument; its components are objects of its own kept for its life:
//   the channel component answers IHostDataPositions, the selection component IHostSelection,
//   and the view intermediate IHostDocumentViews.
// Everything runs on the host's user-interface thread.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host_views.h"
#include "hostclient/analysis_manager_interfaces.h"
#include "hostclient/kiv_interfaces.h"

namespace Kiv {

class HostAnalysisManager;

class DocClassSite final : public HostObject<IDocClassObjectSite, IKivCommandHandler> {
 public:
  explicit DocClassSite(ICustomDocClass* classObject) : classObject_(classObject) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetClassObject(ICustomDocClass** classObject) override;
  LONG Execute(DWORD number) override;
  LONG Update(DWORD number, IKivCommandEnabler* enabler) override;
  LONG Popup(DWORD number, DWORD kind, LONG_PTR argument, DWORD value) override;

  void TakeCommand(DWORD number) { taken_.push_back(number); }
  const std::vector<DWORD>& AskedCommands() const { return asked_; }

 private:
  LONG Answer(DWORD number);
  ICustomDocClass* classObject_;  // no reference (the registry holds it)
  std::vector<DWORD> taken_;
  std::vector<DWORD> asked_;
};

struct RegisteredDocumentClass {
  ICustomDocClass* classObject;  // one reference
  DocClassSite* site;            // one reference
  BYTE flag;
};

class DocumentClassRegistry final : public HostObject<IDocumentClassRegistry> {
 public:
  static DocumentClassRegistry& Instance();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT RegisterDocumentClass(IUnknown** classSite, ICustomDocClass* classObject,
                                BYTE flag) override;
  const std::vector<RegisteredDocumentClass>& Classes() const { return classes_; }
  // The registered class whose name (IKivClassObject::GetName) is `name`, or null.
  ICustomDocClass* FindByName(const std::u16string& name) const;

 private:
  std::vector<RegisteredDocumentClass> classes_;
};

class HostDocument final
    : public HostObject<IMessageHandler, IObserver, IHostEventRaiser, IHostDocumentSite,
                        IHostViewContainer, IHostSettingsStore, IHostDocumentServices,
                        IHostViewLookup, IHostFrameWindow> {
 public:
  HostDocument(ICustomDocClass* classObject, IUnknown* site, ICustomDocument* document,
               DWORD attachFlag, DWORD id)
      : classObject_(classObject),
        site_(site),
        document_(document),
        attachFlag_(attachFlag),
        id_(id),
        views_(new HostViewContainer()) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  // IMessageHandler
  LONG HandleMessage(IMessage* message) override;
  HRESULT AddChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT RemoveChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT SetParent(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT GetTarget(IMessageHandler** target) override;
  BOOL FilterMessage(IMessage*) override { return TRUE; }
  // IObserver
  LONG Register(ISubject* subject) override;
  LONG OnEvent(IUnknown* source, DWORD eventId, DWORD reserved, LONG_PTR data) override;
  // IHostEventRaiser
  HRESULT RaiseEvent(DWORD eventId, DWORD hint) override;
  // IHostDocumentSite
  HRESULT GetHostDocumentId(DWORD* id) override;
  // IHostViewContainer: the document's views and child containers (Views()).
  HRESULT GetViewCount(LONG* count) override { return views_->GetViewCount(count); }
  HRESULT GetView(LONG index, IDocView2** view) override { return views_->GetView(index, view); }
  HRESULT GetChildCount(LONG* count) override { return views_->GetChildCount(count); }
  HRESULT GetChild(LONG index, IHostViewContainer** child) override {
    return views_->GetChild(index, child);
  }

  // IHostViewLookup: the module document's view the host placed with the property object
  // (host_view_area.h).
  HRESULT FindViewByProperty(IUnknown* property, IDocView2** view) override;
  // IHostFrameWindow: the host's frame window (host_view_area.h).
  HRESULT GetFrameWindow(HWND* window) override;
  // IHostSettingsStore
  HRESULT HandOver(IUnknown* site, DWORD kind, IPersistStreamInit* object, DWORD reserved1,
                   DWORD reserved2, BSTR* text) override;

  // IHostDocumentServices: a provider offering the analysis manager (one reference).
  HRESULT GetServiceProvider(DWORD reserved1, DWORD reserved2,
                             IKivServiceProvider** provider) override;
  // The document's analysis manager, made on first use (no added reference).
  HostAnalysisManager& AnalysisManager();
  // Whether the provider offers the analysis manager (default true), and whether the document
  // answers IHostDocumentServices at all (default true).
  void OfferAnalysisManager(bool offer) { offerManager_ = offer; }
  void OfferServices(bool offer) { offerServices_ = offer; }

  // The settings objects kept, by kind (no added reference).
  const std::map<DWORD, IPersistStreamInit*>& KeptSettings() const { return settings_; }
  // Keeps a settings object under its kind (a reference of its own), as HandOver does.
  void KeepSettings(DWORD kind, IPersistStreamInit* object);
  // From now on HandOver refuses with `failure` (any kind, or only `kind`); S_OK accepts again.
  void RefuseSettings(HRESULT failure, std::optional<DWORD> kind = std::nullopt);
  // Whether QueryInterface offers the store at all (default true).
  void OfferSettingsStore(bool offer) { offerStore_ = offer; }
  struct HandOverCall {
    IUnknown* site;  // no reference
    DWORD kind;
    IPersistStreamInit* object;  // no reference
    DWORD reserved1, reserved2;
    HRESULT answer;
  };
  const std::vector<HandOverCall>& HandOvers() const { return handOvers_; }

  // Raises a host document event on the module document (its IObserver), with this host
  // document as the source: 0x80000000 ready, 0x80000002, 0x80000006 … The observer's result,
  // or -1 when the module document has no observer face.
  LONG RaiseDocumentEvent(DWORD eventId, LONG_PTR data);
  // This host document as the module document sees it (the pointer it was attached with).
  IUnknown* AsUnknown() { return static_cast<IMessageHandler*>(this); }
  HostViewContainer& Views() { return *views_; }
  // The flags of the messages handled, parallel to Messages().
  const std::vector<DWORD>& MessageFlags() const { return messageFlags_; }

  void TakeMessage(DWORD id) { takenMessages_.push_back(id); }
  ICustomDocClass* ClassObject() const { return classObject_; }
  IUnknown* Site() const { return site_; }
  ICustomDocument* Document() const { return document_; }
  DWORD AttachFlag() const { return attachFlag_; }
  const std::vector<DWORD>& Messages() const { return messages_; }
  const std::vector<ISubject*>& Registrations() const { return registrations_; }
  const std::vector<DWORD>& ObservedEvents() const { return observedEvents_; }
  const std::vector<std::pair<DWORD, DWORD>>& RaisedEvents() const { return raised_; }

 private:
  ICustomDocClass* classObject_;
  IUnknown* site_;
  ICustomDocument* document_;
  ~HostDocument() override;
  DWORD attachFlag_;
  DWORD id_;
  HostViewContainer* views_;  // one reference
  std::vector<DWORD> takenMessages_, messages_, messageFlags_, observedEvents_;
  std::vector<ISubject*> registrations_;
  std::vector<std::pair<DWORD, DWORD>> raised_;
  std::map<DWORD, IPersistStreamInit*> settings_;  // one reference each
  std::map<DWORD, HRESULT> refusals_;              // by kind
  std::optional<HRESULT> refuseAll_;
  bool offerStore_ = true;
  std::vector<HandOverCall> handOvers_;
  HostAnalysisManager* manager_ = nullptr;  // one reference, made on first use
  bool offerManager_ = true;
  bool offerServices_ = true;
};

class DocumentAttachService final : public HostObject<IDocumentAttachService> {
 public:
  static DocumentAttachService& Instance();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT AttachDocument(ICustomDocClass* classObject, IUnknown* site, ICustomDocument* document,
                         DWORD attachFlag, IUnknown** hostDocument) override;
  // Host documents alive (no references held: each lives while its module document does and
  // leaves the list when it goes).
  const std::vector<HostDocument*>& Attached() const { return attached_; }
  HostDocument* Last() const { return attached_.empty() ? nullptr : attached_.back(); }
  // The host document attached for a module document, or null.
  HostDocument* Find(ICustomDocument* document) const;
  void Forget(HostDocument* document);
  // Whether host documents attached from now on offer an analysis manager (default true).
  void OfferAnalysisManagers(bool offer) { offerManagers_ = offer; }

 private:
  std::vector<HostDocument*> attached_;
  bool offerManagers_ = true;
  DWORD nextId_ = 1;
};

// A component of a site's data document: answers IUnknown and the faces given.
class DataComponent;

class DocumentSite final
    : public HostObject<IDocumentSite, IDocumentSiteExtension, ITrellDataDocument> {
 public:
  DocumentSite(std::u16string title, bool withDataDocument);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetDocumentTitle(BSTR* title) override;
  HRESULT GetSiteFlags(DWORD* flags) override;
  HRESULT GetChannelComponent(IUnknown** component) override;
  HRESULT GetViewIntermediate(IUnknown** intermediate) override;
  HRESULT GetRecordComponent(IUnknown** component) override;
  HRESULT GetCalculationComponent(IUnknown** component) override;
  HRESULT GetEventComponent(IUnknown** component) override;
  HRESULT GetSelectionComponent(IUnknown** component) override;
  HRESULT GetComponent(DWORD which, IUnknown** component) override;

  // The component objects, in the order (1)..(7) above (no added reference).
  IUnknown* ComponentAt(int index) const;
  // The order in which the document asked for the components ("channels", "views", ...).
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  ~DocumentSite() override;
  HRESULT Give(int index, const char* what, IUnknown** out);
  std::u16string title_;
  bool withDataDocument_;
  std::vector<IUnknown*> components_;  // one reference each
  std::vector<std::string> requests_;
};

class HostDataDocument;

// Opens a module document of `classObject` on the data document, as the host does for a
// recording: the class creates the document with the data document as its site (the document
// attaches itself through the attach service), the data document's child lookup under the class's
// type id answers it (no reference held), RegisterInternalChannels is called, and then event
// 0x80000000 (ready) comes from its host document. *document: one reference for the caller.
HRESULT OpenModuleDocument(ICustomDocClass* classObject, HostDataDocument* data,
                           ICustomDocument** document);
// A module document's settings streams by kind, as a document file keeps them.
using SettingsStreams = std::map<DWORD, std::string>;
struct SettingsRefusal {
  DWORD kind;
  HRESULT result;
};
// As above, then with the settings of a document file, between RegisterInternalChannels and event
// 0x80000000: for each kind of `settings` the document's settings object (GetPersistObject(kind,
// 2), IPersistStreamInit) loads a memory stream of the bytes, and its host document keeps each
// object that loaded (KeepSettings); each kind the document offers without a stream (0, 1, … up
// to the first kind that gives no object) gets InitNew. A kind without an object (E_NOINTERFACE)
// or whose Load fails is added to *refused with the result, and the document keeps what it had.
HRESULT OpenModuleDocument(ICustomDocClass* classObject, HostDataDocument* data,
                           const SettingsStreams& settings, std::vector<SettingsRefusal>* refused,
                           ICustomDocument** document);
// Saves every settings object the module document's host document keeps: Save(stream, TRUE) over
// a new memory stream (or the stream `makeStream` gives, one reference), its bytes by kind into
// *streams. The first failing Save's result is returned with its kind in *failedKind, and *streams
// is left as it was. S_OK with nothing added when nothing is kept.
HRESULT SaveModuleSettings(ICustomDocument* document, SettingsStreams* streams, DWORD* failedKind,
                           const std::function<IStream*()>& makeStream = {});
// Takes the document out of the data document's child lookup, detaches it (DetachFromHost) and
// releases the caller's reference.
void CloseModuleDocument(HostDataDocument* data, ICustomDocument* document);

// Answers the numbered services of this file: 0x80000011 (document attach) and 0x80000012
// (document classes). Any other number: E_NOINTERFACE.
HRESULT GetDocumentService(DWORD number, REFIID iid, void** out);

}  // namespace Kiv
