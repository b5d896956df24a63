// host_documents.cpp — the document-class registry, the attach service, host documents and
// document sites.
#include "host/host_documents.h"

#include <algorithm>

#include "host/analysis_manager.h"
#include "host/held_stderr.h"
#include "host/host_data_document.h"
#include "host/host_view_area.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/mem_stream.h"

namespace Kiv {

namespace {

// Callers cast to the exact base first, because each interface of these multiply inherited objects
// has its own address; the pointer stored is that base's, with one reference added for the
// receiver. They also null-check and clear `out` beforehand, so a refused query leaves it null.
template <class I>
HRESULT GiveFace(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

// Bits that can be ORed together and are tested with `&` in DataComponent::QueryInterface. A
// component made with kPlain answers IUnknown and nothing else.
enum Face : unsigned { kPlain = 0, kSelection = 1, kPositions = 2, kViews = 4 };

}  // namespace

// One component of a data document; which faces it answers is fixed at construction.
class DataComponent final
    : public HostObject<IHostSelection, IHostDataPositions, IHostDocumentViews> {
 public:
  explicit DataComponent(unsigned faces) : faces_(faces) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Identity goes through the IHostSelection base even when the selection face is not offered.
    // DocumentSite stores its components through the same cast, so both routes give the same
    // IUnknown pointer.
    if (iid == IID_IUnknown) return GiveFace(static_cast<IHostSelection*>(this), out);
    if (iid == IID_IHostSelection && (faces_ & kSelection))
      return GiveFace(static_cast<IHostSelection*>(this), out);
    if (iid == IID_IHostDataPositions && (faces_ & kPositions))
      return GiveFace(static_cast<IHostDataPositions*>(this), out);
    if (iid == IID_IHostDocumentViews && (faces_ & kViews))
      return GiveFace(static_cast<IHostDocumentViews*>(this), out);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT GetSelectionCount(LONG* count) override { return Zero(count); }
  HRESULT GetPositionCount(LONG* count) override { return Zero(count); }
  HRESULT CanCloseView(IDocView2*, VARIANT_BOOL* canClose) override {
    if (canClose != nullptr) *canClose = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT ActivateView(IDocView2*) override { return S_OK; }
  HRESULT RemoveView(IDocView2*) override { return S_OK; }
  // There is no print host: the out pointer is cleared before the failure is returned, so a caller
  // that ignores the result does not read a stale pointer.
  HRESULT GetPrintHost(IUnknown** printHost) override {
    if (printHost != nullptr) *printHost = nullptr;
    return E_NOTIMPL;
  }

 private:
  static HRESULT Zero(LONG* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  unsigned faces_;
};

// ---- Class sites and the registry ------------------------------------------------------------

HRESULT DocClassSite::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocClassObjectSite)
    return GiveFace(static_cast<IDocClassObjectSite*>(this), out);
  if (iid == IID_IKivCommandHandler) return GiveFace(static_cast<IKivCommandHandler*>(this), out);
  return E_NOINTERFACE;
}

// No reference is added for the caller. The pointer stays valid through the reference the registry
// took in RegisterDocumentClass.
HRESULT DocClassSite::GetClassObject(ICustomDocClass** classObject) {
  if (classObject == nullptr) return E_POINTER;
  *classObject = classObject_;
  return S_OK;
}

// Shared by Execute, Update and Popup, so AskedCommands() mixes all three in call order. The
// number is recorded before the lookup, which means untaken commands show up as well. S_FALSE is a
// success code, so a caller has to compare with S_OK; SUCCEEDED would accept both answers.
LONG DocClassSite::Answer(DWORD number) {
  asked_.push_back(number);
  for (DWORD n : taken_)
    if (n == number) return S_OK;
  return S_FALSE;
}

LONG DocClassSite::Execute(DWORD number) { return Answer(number); }
LONG DocClassSite::Update(DWORD number, IKivCommandEnabler*) { return Answer(number); }
LONG DocClassSite::Popup(DWORD number, DWORD, LONG_PTR, DWORD) { return Answer(number); }

DocumentClassRegistry& DocumentClassRegistry::Instance() {
  // Allocated on the heap and not deleted, so no static destructor releases the registered class
  // objects during process exit. The creation reference is not given up either, so balanced AddRef
  // and Release calls by clients cannot destroy it.
  static DocumentClassRegistry* registry = new DocumentClassRegistry();  // lives with the process
  return *registry;
}

HRESULT DocumentClassRegistry::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocumentClassRegistry)
    return GiveFace(static_cast<IDocumentClassRegistry*>(this), out);
  return E_NOINTERFACE;
}

// The new site's creation reference stays with the registry, and the AddRef after the push is the
// caller's. Registering the same class object twice is not detected: it yields two entries, each
// with its own site and its own class reference.
HRESULT DocumentClassRegistry::RegisterDocumentClass(IUnknown** classSite,
                                                     ICustomDocClass* classObject, BYTE flag) {
  if (classSite == nullptr || classObject == nullptr) return E_POINTER;
  classObject->AddRef();
  auto* site = new DocClassSite(classObject);
  classes_.push_back({classObject, site, flag});
  site->AddRef();
  *classSite = static_cast<IDocClassObjectSite*>(site);
  return S_OK;
}

// Names are asked of the class objects on every call, and the first match in registration order
// wins. The result carries no added reference.
ICustomDocClass* DocumentClassRegistry::FindByName(const std::u16string& name) const {
  for (const RegisteredDocumentClass& c : classes_) {
    BSTR text = nullptr;
    // A class that cannot give its name is passed over, so it does not end the search for the
    // others.
    if (FAILED(c.classObject->GetName(&text))) continue;
    // A null BSTR is a valid way to express an empty string, so it compares as u"" here; building
    // a string from the null pointer would be undefined. The text is copied before it is freed.
    const std::u16string found = text == nullptr ? u"" : std::u16string(text);
    SysFreeString(text);
    if (found == name) return c.classObject;
  }
  return nullptr;
}

// ---- Host documents and the attach service ----------------------------------------------------

HRESULT HostDocument::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered with the IMessageHandler face, the same pointer that AttachDocument and
  // AsUnknown() give out. COM identity comparisons on the host document depend on these three
  // agreeing.
  if (iid == IID_IUnknown || iid == IID_IMessageHandler)
    return GiveFace(static_cast<IMessageHandler*>(this), out);
  if (iid == IID_IObserver) return GiveFace(static_cast<IObserver*>(this), out);
  if (iid == IID_IHostEventRaiser) return GiveFace(static_cast<IHostEventRaiser*>(this), out);
  if (iid == IID_IHostDocumentSite) return GiveFace(static_cast<IHostDocumentSite*>(this), out);
  if (iid == IID_IHostViewContainer) return GiveFace(static_cast<IHostViewContainer*>(this), out);
  // The offer switches are read at query time only. Turning one off makes later queries fail but
  // does not take back a face already handed out.
  if (iid == IID_IHostSettingsStore && offerStore_)
    return GiveFace(static_cast<IHostSettingsStore*>(this), out);
  if (iid == IID_IHostDocumentServices && offerServices_)
    return GiveFace(static_cast<IHostDocumentServices*>(this), out);
  if (iid == IID_IHostViewLookup) return GiveFace(static_cast<IHostViewLookup*>(this), out);
  if (iid == IID_IHostFrameWindow) return GiveFace(static_cast<IHostFrameWindow*>(this), out);
  return E_NOINTERFACE;
}

HRESULT HostDocument::FindViewByProperty(IUnknown* property, IDocView2** view) {
  if (view == nullptr) return E_POINTER;
  *view = Host::Instance().ViewArea().FindView(document_, property);
  // No match is reported as S_FALSE with a null view, which SUCCEEDED lets through, so callers
  // need to check the pointer or compare with S_OK. A view that is found gets a reference for the
  // caller.
  if (*view == nullptr) return S_FALSE;
  (*view)->AddRef();
  return S_OK;
}

HRESULT HostDocument::GetFrameWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = Host::Instance().ViewArea().FrameWindow();
  return *window != nullptr ? S_OK : E_FAIL;
}

// The manager is built with a pointer back to this host document. Its creation reference is held
// in manager_ until the destructor, so callers of this method must not release it.
HostAnalysisManager& HostDocument::AnalysisManager() {
  if (manager_ == nullptr) manager_ = new HostAnalysisManager(this);
  return *manager_;
}

// Each call makes a new provider whose creation reference belongs to the caller. While the manager
// is not offered the provider is given null, and AnalysisManager() is not called, so asking does
// not create one.
HRESULT HostDocument::GetServiceProvider(DWORD, DWORD, IKivServiceProvider** provider) {
  if (provider == nullptr) return E_POINTER;
  *provider = new HostDocumentServiceProvider(offerManager_ ? &AnalysisManager() : nullptr);
  return S_OK;
}

HostDocument::~HostDocument() {
  if (manager_ != nullptr) {
    // Other holders may keep the manager alive beyond this object, to which it was given a
    // pointer, so it is told to forget before this reference is dropped.
    manager_->Forget();
    manager_->Release();
  }
  views_->Release();
  for (auto& [kind, object] : settings_) object->Release();
  // The attach service lists host documents by raw pointer. Without this step Find and Last could
  // return a destroyed object.
  DocumentAttachService::Instance().Forget(this);
}

// The answer is chosen in order: a null object, then a refusal for this kind, then the refusal for
// every kind. For example, after RefuseSettings(E_FAIL) and RefuseSettings(E_ABORT, 3), kind 3
// gets E_ABORT and kind 4 gets E_FAIL.
HRESULT HostDocument::HandOver(IUnknown* site, DWORD kind, IPersistStreamInit* object,
                               DWORD reserved1, DWORD reserved2, BSTR*) {
  HRESULT answer = S_OK;
  if (object == nullptr) {
    answer = E_POINTER;
  } else if (auto it = refusals_.find(kind); it != refusals_.end()) {
    answer = it->second;
  } else if (refuseAll_) {
    answer = *refuseAll_;
  }
  // Refused calls are recorded too. The site and object pointers are stored without references, so
  // they serve for comparison and may dangle later.
  handOvers_.push_back({site, kind, object, reserved1, reserved2, answer});
  if (answer == S_OK) KeepSettings(kind, object);
  return answer;
}

void HostDocument::KeepSettings(DWORD kind, IPersistStreamInit* object) {
  if (object == nullptr) return;
  // The new reference is taken before the old one is released, so keeping the same object again
  // under its kind cannot destroy it in between.
  object->AddRef();
  IPersistStreamInit*& slot = settings_[kind];
  if (slot != nullptr) slot->Release();
  slot = object;
}

// A call with a kind touches that kind's entry alone: S_OK removes it, after which any refusal for
// every kind applies to it again. A call without a kind drops all the per-kind entries first, so
// it must come before the exceptions that are meant to stand beside it.
void HostDocument::RefuseSettings(HRESULT failure, std::optional<DWORD> kind) {
  if (kind) {
    if (failure == S_OK) {
      refusals_.erase(*kind);
    } else {
      refusals_[*kind] = failure;
    }
    return;
  }
  refusals_.clear();
  refuseAll_ = failure == S_OK ? std::nullopt : std::optional<HRESULT>(failure);
}

// The reference from QueryInterface keeps the module document alive during OnEvent, just as the
// AddRef keeps this object alive. A missing document also gives -1.
LONG HostDocument::RaiseDocumentEvent(DWORD eventId, LONG_PTR data) {
  if (document_ == nullptr) return -1;
  void* raw = nullptr;
  if (FAILED(document_->QueryInterface(IID_IObserver, &raw)) || raw == nullptr) return -1;
  auto* observer = static_cast<IObserver*>(raw);
  AddRef();  // the document may release its host document while it handles the event
  const LONG result = observer->OnEvent(AsUnknown(), eventId, 0, data);
  observer->Release();
  // This may be the last reference and destroy the object, so nothing after it touches a member;
  // the result is already in a local.
  Release();
  return result;
}

LONG HostDocument::HandleMessage(IMessage* message) {
  DWORD id = 0, flags = 0;
  if (message != nullptr) {
    message->GetId(&id);
    message->GetFlags(&flags);
  }
  // Id and flags are pushed together for every message, which keeps Messages() and MessageFlags()
  // parallel. A null message is recorded as id 0 with flags 0.
  messages_.push_back(id);
  messageFlags_.push_back(flags);
  for (DWORD n : takenMessages_)
    if (n == id) return 1;
  return 0;
}

HRESULT HostDocument::GetTarget(IMessageHandler** target) {
  // Having no target counts as success: the caller gets S_OK with a null pointer.
  if (target != nullptr) *target = nullptr;
  return S_OK;
}

LONG HostDocument::Register(ISubject* subject) {
  // Only the pointer is noted. The subject gets no reference and no call back, so an entry may
  // outlive the object it names.
  registrations_.push_back(subject);
  return 0;
}

LONG HostDocument::OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR) {
  observedEvents_.push_back(eventId);
  return 0;
}

HRESULT HostDocument::RaiseEvent(DWORD eventId, DWORD hint) {
  raised_.emplace_back(eventId, hint);
  return S_OK;
}

HRESULT HostDocument::GetHostDocumentId(DWORD* id) {
  if (id == nullptr) return E_POINTER;
  *id = id_;
  return S_OK;
}

DocumentAttachService& DocumentAttachService::Instance() {
  static DocumentAttachService* service = new DocumentAttachService();  // lives with the process
  return *service;
}

HRESULT DocumentAttachService::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocumentAttachService)
    return GiveFace(static_cast<IDocumentAttachService*>(this), out);
  return E_NOINTERFACE;
}

HRESULT DocumentAttachService::AttachDocument(ICustomDocClass* classObject, IUnknown* site,
                                              ICustomDocument* document, DWORD attachFlag,
                                              IUnknown** hostDocument) {
  if (hostDocument == nullptr) return E_POINTER;
  // Ids count up from 1 and are not reused after a host document goes. The creation reference
  // passes to the caller, while attached_ holds a plain pointer that the destructor removes
  // through Forget.
  auto* made = new HostDocument(classObject, site, document, attachFlag, nextId_++);
  // The service's setting is copied at attach time, so a later OfferAnalysisManagers call leaves
  // existing host documents as they are.
  made->OfferAnalysisManager(offerManagers_);
  attached_.push_back(made);
  *hostDocument = static_cast<IMessageHandler*>(made);  // the creator's reference
  return S_OK;
}

// Searches from the newest entry back, so if a module document was attached more than once the
// latest host document is returned. No reference is added.
HostDocument* DocumentAttachService::Find(ICustomDocument* document) const {
  for (auto it = attached_.rbegin(); it != attached_.rend(); ++it)
    if ((*it)->Document() == document) return *it;
  return nullptr;
}

void DocumentAttachService::Forget(HostDocument* document) {
  // Compares pointers without dereferencing them, which matters because the call comes from the
  // host document's own destructor. A pointer that is not listed changes nothing.
  attached_.erase(std::remove(attached_.begin(), attached_.end(), document), attached_.end());
}

// ---- Module documents on data documents ---------------------------------------------------------

namespace {

// The document's settings object of a kind as IPersistStreamInit (one reference), or null.
ComPtr<IPersistStreamInit> SettingsObjectOf(ICustomDocument* document, DWORD kind) {
  DWORD flag = 0;
  ComPtr<IUnknown> object;
  ComPtr<IPersistStreamInit> persist;
  // Only S_OK with a non-null object counts. If the object lacks IPersistStreamInit, persist stays
  // null, so callers see one null result for every way this can fail.
  if (document->GetPersistObject(kind, 2, &flag, object.ReleaseAndGetAddressOf()) == S_OK &&
      object)
    object->QueryInterface(IID_IPersistStreamInit, persist.ReleaseAndGetVoidAddress());
  return persist;
}

// The kinds a document offers are 0, 1, … up to the first without an object; no document has
// more than these.
constexpr DWORD kMaxSettingsKinds = 16;

// Works in two passes: first the given streams are loaded, then the offered kinds that had no
// stream are initialised. With streams for 0 and 2 and a document offering 0, 1 and 2, kinds 0 and
// 2 load, 1 gets InitNew, and probing stops at 3. One refused kind does not stop the rest.
void LoadSettings(ICustomDocument* document, HostDocument* host, const SettingsStreams& settings,
                  std::vector<SettingsRefusal>* refused) {
  const auto refuse = [&](DWORD kind, HRESULT result) {
    if (refused != nullptr) refused->push_back({kind, result});
  };
  for (const auto& [kind, bytes] : settings) {
    ComPtr<IPersistStreamInit> persist = SettingsObjectOf(document, kind);
    if (!persist) {
      refuse(kind, E_NOINTERFACE);
      continue;
    }
    // SHCreateMemStream takes a 32-bit length; a larger size would be cut by the cast below and
    // load only part of the data.
    if (bytes.size() > 0xFFFFFFFFu) {
      refuse(kind, E_OUTOFMEMORY);
      continue;
    }
    // The stream arrives with one reference, and `false` makes the ComPtr take that over without
    // adding another. SHCreateMemStream copies the bytes, so the stream does not depend on the
    // map's string.
    ComPtr<IStream> stream(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                             static_cast<UINT>(bytes.size())),
                           false);
    if (!stream) {
      refuse(kind, E_OUTOFMEMORY);
      continue;
    }
    // A stream that does not load is reported by the caller, once: the module's own trace of
    // it is held back.
    HRESULT loaded = E_FAIL;
    {
      // The inner block limits the hold on standard error to the Load call; it ends before the
      // result is examined.
      const HeldStandardError held;
      loaded = persist->Load(stream.Get());
    }
    // Anything other than S_OK is a refusal, including success codes such as S_FALSE, and such an
    // object is not kept for saving.
    if (loaded != S_OK) {
      refuse(kind, loaded);
      continue;
    }
    // Without a host document the object is still loaded but is not kept, so SaveModuleSettings
    // will have nothing to write for it.
    if (host != nullptr) host->KeepSettings(kind, persist.Get());
  }
  // Probing ends at the first kind without an object, and kMaxSettingsKinds bounds it for a
  // document that answers every number.
  for (DWORD kind = 0; kind < kMaxSettingsKinds; ++kind) {
    ComPtr<IPersistStreamInit> persist = SettingsObjectOf(document, kind);
    if (!persist) break;
    // The test is whether a stream was supplied, not whether it loaded, so a refused kind is not
    // reset by InitNew. Objects initialised here are not passed to KeepSettings.
    if (settings.count(kind) == 0) persist->InitNew();
  }
}

// The bytes a stream holds, from its start.
HRESULT StreamBytes(IStream* stream, std::string* bytes) {
  STATSTG stat{};
  // STATFLAG_NONAME leaves the name out, so there is no allocated string to free afterwards.
  HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  if (stat.cbSize.QuadPart > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  LARGE_INTEGER zero{};
  // Saving leaves the position at the end of what was written, so without this seek the read would
  // start there and come up short.
  hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  std::string out(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
  ULONG got = 0;
  if (!out.empty()) {
    hr = stream->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    if (FAILED(hr)) return hr;
    // A short read is an error; accepting it would pass on the zero bytes the buffer was filled
    // with as if they were data. The caller's string is assigned only after this check.
    if (got != out.size()) return STG_E_READFAULT;
  }
  *bytes = std::move(out);
  return S_OK;
}

// The order is fixed: create, enter in the data document's lookup, register channels, load
// settings, raise the ready event. Each step relies on the ones before it, and by the ready event
// the settings are in place.
HRESULT OpenDocument(ICustomDocClass* classObject, HostDataDocument* data,
                     const SettingsStreams* settings, std::vector<SettingsRefusal>* refused,
                     ICustomDocument** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  if (classObject == nullptr || data == nullptr) return E_INVALIDARG;
  ICustomDocument* made = nullptr;
  const HRESULT created =
      classObject->CreateDocument(nullptr, static_cast<ITrellDataDocument*>(data), 0, &made);
  // A class that reports success but gives no document is turned into E_FAIL, so a success from
  // this function means *document is set.
  if (FAILED(created) || made == nullptr) return FAILED(created) ? created : E_FAIL;
  LONG typeId = 0;
  classObject->GetTypeId(&typeId);
  data->SetModuleDocument(static_cast<DWORD>(typeId), made);
  void* raw = nullptr;
  // ICustomDocument2 is optional: a document without it is opened all the same, just without the
  // channel registration.
  if (SUCCEEDED(made->QueryInterface(IID_ICustomDocument2, &raw)) && raw != nullptr) {
    static_cast<ICustomDocument2*>(raw)->RegisterInternalChannels();
    static_cast<ICustomDocument2*>(raw)->Release();
  }
  // The document attaches itself while it is being created, so its host document can be looked up
  // by now. If it did not attach, the result is null and no ready event is raised.
  HostDocument* host = DocumentAttachService::Instance().Find(made);
  if (settings != nullptr) LoadSettings(made, host, *settings, refused);
  if (host != nullptr) host->RaiseDocumentEvent(0x80000000u, 0);
  *document = made;
  return S_OK;
}

}  // namespace

HRESULT OpenModuleDocument(ICustomDocClass* classObject, HostDataDocument* data,
                           ICustomDocument** document) {
  // Null settings skip LoadSettings altogether, so no object gets InitNew. That differs from
  // passing an empty map to the other overload, which initialises every kind the probing finds.
  return OpenDocument(classObject, data, nullptr, nullptr, document);
}

HRESULT OpenModuleDocument(ICustomDocClass* classObject, HostDataDocument* data,
                           const SettingsStreams& settings, std::vector<SettingsRefusal>* refused,
                           ICustomDocument** document) {
  return OpenDocument(classObject, data, &settings, refused, document);
}

HRESULT SaveModuleSettings(ICustomDocument* document, SettingsStreams* streams, DWORD* failedKind,
                           const std::function<IStream*()>& makeStream) {
  if (document == nullptr || streams == nullptr) return E_POINTER;
  HostDocument* host = DocumentAttachService::Instance().Find(document);
  // A document with no host document has no kept settings, so this is success with *streams
  // unchanged.
  if (host == nullptr) return S_OK;
  // Results are gathered here and moved over only when every kind has been saved, so a failure
  // halfway leaves *streams untouched. Kinds already in *streams that are not saved now remain
  // there.
  SettingsStreams saved;
  for (const auto& [kind, object] : host->KeptSettings()) {
    IStream* made = nullptr;
    if (makeStream) {
      made = makeStream();
    } else if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &made))) {
      made = nullptr;
    }
    ComPtr<IStream> stream(made, false);
    // A null stream from either source is reported as E_OUTOFMEMORY against this kind. Kinds are
    // visited in ascending order, so *failedKind is the lowest one that failed.
    HRESULT hr = stream ? object->Save(stream.Get(), TRUE) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = StreamBytes(stream.Get(), &saved[kind]);
    if (FAILED(hr)) {
      if (failedKind != nullptr) *failedKind = kind;
      return hr;
    }
  }
  for (auto& [kind, bytes] : saved) (*streams)[kind] = std::move(bytes);
  return S_OK;
}

// Views are closed first, while the document is still attached and listed, and the lookup forgets
// it before it is detached. The caller's reference is used up by the final Release, so the pointer
// must not be used afterwards; a null document is ignored.
void CloseModuleDocument(HostDataDocument* data, ICustomDocument* document) {
  if (document == nullptr) return;
  Host::Instance().ViewArea().CloseViewsOf(document);
  if (data != nullptr) data->ForgetModuleDocument(document);
  document->DetachFromHost();
  document->Release();
}

// ---- Document sites ---------------------------------------------------------------------------

DocumentSite::DocumentSite(std::u16string title, bool withDataDocument)
    : title_(std::move(title)), withDataDocument_(withDataDocument) {
  // The position in this array is the index the getters pass to Give: 0 channels, 1 views, 5
  // selection, 6 component 0. Reordering it would hand out components with the wrong faces.
  const unsigned faces[] = {kPositions, kViews, kPlain, kPlain, kPlain, kSelection, kPlain};
  for (unsigned f : faces)
    components_.push_back(static_cast<IHostSelection*>(new DataComponent(f)));
}

DocumentSite::~DocumentSite() {
  // Drops the site's own references only; a component that a client still holds lives on after the
  // site.
  for (IUnknown* c : components_) c->Release();
}

HRESULT DocumentSite::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocumentSite)
    return GiveFace(static_cast<IDocumentSite*>(this), out);
  if (iid == IID_IDocumentSiteExtension)
    return GiveFace(static_cast<IDocumentSiteExtension*>(this), out);
  // A site made without a data document refuses this face, although the class implements it either
  // way.
  if (iid == IID_ITrellDataDocument && withDataDocument_)
    return GiveFace(static_cast<ITrellDataDocument*>(this), out);
  return E_NOINTERFACE;
}

HRESULT DocumentSite::GetDocumentTitle(BSTR* title) {
  // The caller receives a newly allocated BSTR and has to free it with SysFreeString.
  if (title == nullptr) return E_POINTER;
  *title = SysAllocString(title_.c_str());
  return S_OK;
}

HRESULT DocumentSite::GetSiteFlags(DWORD* flags) {
  if (flags == nullptr) return E_POINTER;
  *flags = 0;
  return S_OK;
}

IUnknown* DocumentSite::ComponentAt(int index) const {
  // Out-of-range indexes, negative ones included, give null. No reference is added, unlike the
  // getters that go through Give.
  return index >= 0 && index < static_cast<int>(components_.size()) ? components_[index] : nullptr;
}

// The index is not checked, so it must be one of the 0 to 6 the constructor filled. The request is
// noted after the null check, so a call with a null `out` leaves no trace in Requests().
HRESULT DocumentSite::Give(int index, const char* what, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  requests_.emplace_back(what);
  *out = components_[index];
  (*out)->AddRef();
  return S_OK;
}

HRESULT DocumentSite::GetChannelComponent(IUnknown** c) { return Give(0, "channels", c); }
HRESULT DocumentSite::GetViewIntermediate(IUnknown** c) { return Give(1, "views", c); }
HRESULT DocumentSite::GetRecordComponent(IUnknown** c) { return Give(2, "records", c); }
HRESULT DocumentSite::GetCalculationComponent(IUnknown** c) { return Give(3, "calculations", c); }
HRESULT DocumentSite::GetEventComponent(IUnknown** c) { return Give(4, "events", c); }
HRESULT DocumentSite::GetSelectionComponent(IUnknown** c) { return Give(5, "selection", c); }
// Only number 0 is served. Any other clears the out pointer and is not entered in Requests().
HRESULT DocumentSite::GetComponent(DWORD which, IUnknown** c) {
  if (which != 0) {
    if (c != nullptr) *c = nullptr;
    return E_INVALIDARG;
  }
  return Give(6, "component0", c);
}

// ---- Numbered services ------------------------------------------------------------------------

HRESULT GetDocumentService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The service's own QueryInterface adds the caller's reference. An unknown number and an
  // interface the service lacks both end in E_NOINTERFACE, so the result does not tell them apart.
  if (number == KIV_SERVICE_DOCUMENT_ATTACH)
    return DocumentAttachService::Instance().QueryInterface(iid, out);
  if (number == KIV_SERVICE_DOCUMENT_CLASSES)
    return DocumentClassRegistry::Instance().QueryInterface(iid, out);
  return E_NOINTERFACE;
}

}  // namespace Kiv
