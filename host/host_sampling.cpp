// host_sampling.cpp — subjects, the data documents' sampling faces, the start/stop command and
// the closing of a data document.
#include "host/host_sampling.h"

#include "host/formula/host_enums.h"
#include "host/host_data_document_parts.h"
#include "host/kiv_host.h"
#include "host/record_writer.h"
#include "host/sampler.h"
#include "platform/com/bstr.h"

namespace Kiv {

namespace {

// Asks the host's framework class object for the observer service. The caller gets a reference it
// must release, or null when either is lacking.
IObserverService* ObserverService() {
  void* raw = nullptr;
  IUnknown* framework = Host::Instance().FrameworkClassObject();
  if (framework == nullptr || FAILED(framework->QueryInterface(IID_IObserverService, &raw)))
    return nullptr;
  return static_cast<IObserverService*>(raw);
}

}  // namespace

// Puts the host's registered number for the sampling event GUID in the high word and n in the low
// word: number 0x0012 with n 3 gives 0x00120003. The cast comes before the shift so that the shift
// is done on an unsigned 32-bit value.
DWORD SamplingEventId(WORD n) {
  return (static_cast<DWORD>(Host::Instance().RegisterGuid(KivSamplingEventGUID)) << 16) | n;
}

// Recognises the host's own documents by a private interface id that DocumentSamplingFaces
// answers. The pointer comes back as ITrellDataDocument, so the casts must go through that same
// base; casting the void pointer straight to HostDataDocument could give a wrong address under
// multiple inheritance. The result carries no reference of its own.
HostDataDocument* AsHostDataDocument(IUnknown* object) {
  if (object == nullptr) return nullptr;
  void* raw = nullptr;
  if (FAILED(object->QueryInterface(IID_HostDataDocumentSelf, &raw)) || raw == nullptr)
    return nullptr;
  auto* doc = static_cast<HostDataDocument*>(static_cast<ITrellDataDocument*>(raw));
  doc->Release();  // the caller holds the object
  return doc;
}

// ---- HostSubject ------------------------------------------------------------------------------

HostSubject::~HostSubject() {
  // A subject nobody observed has nothing to forget (and needs no host to be made for it).
  if (!observed_) return;
  if (IObserverService* service = ObserverService()) {
    // The service is handed this subject's address with each attach, so it is told to drop it
    // before the address goes away.
    service->ForgetSubject(this);
    service->Release();
  }
}

HRESULT HostSubject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_ISubject) return E_NOINTERFACE;
  *out = static_cast<ISubject*>(this);
  AddRef();
  return S_OK;
}

// The subject keeps no observer list; this and the attach and detach methods pass its address to
// the service as the key, and fail with E_FAIL when there is no service.
HRESULT HostSubject::Notify(DWORD eventId, LONG_PTR data) {
  IObserverService* service = ObserverService();
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->Notify(this, eventId, data);
  service->Release();
  return hr;
}

HRESULT HostSubject::Attach(IObserver* observer) {
  // Set before the service is looked up and left set by Detach, so the destructor tells the
  // service even if this attach fails or every observer has left.
  observed_ = true;
  IObserverService* service = ObserverService();
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->Attach(this, observer);
  service->Release();
  return hr;
}

HRESULT HostSubject::Detach(IObserver* observer) {
  IObserverService* service = ObserverService();
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->Detach(this, observer);
  service->Release();
  return hr;
}

HRESULT HostSubject::AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) {
  observed_ = true;
  IObserverService* service = ObserverService();
  if (service == nullptr) return E_FAIL;
  const HRESULT hr = service->AttachForEvent(this, observer, eventId, flag);
  service->Release();
  return hr;
}

// ---- The data document's sampling faces -------------------------------------------------------

namespace {

// What a sampling state hands out with GetStateObject(0): counted as held while it lives.
class SamplingStateObject final : public HostObject<IUnknown> {
 public:
  // The count goes up here and down in the destructor, so an object a client forgets to release
  // stays visible in it.
  SamplingStateObject() { Sampling().NoteStateObject(1); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }

 private:
  ~SamplingStateObject() override { Sampling().NoteStateObject(-1); }
};

// The sampling interfaces of a data document, kept in a separate object but sharing the document's
// identity. The document owns it, so identity and lifetime calls go to the document: a client
// holding one of these interfaces keeps the whole document alive, and this object must not count
// references itself.
class DocumentSamplingFaces final : public DataDocumentExtension,
                                    public IHostSamplingDocument,
                                    public IHostSamplingState {
 public:
  explicit DocumentSamplingFaces(HostDataDocument* doc)
      : doc_(doc) {}

  HRESULT QueryFace(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IHostSamplingDocument)
      *out = static_cast<IHostSamplingDocument*>(this);
    else if (iid == IID_IHostSamplingState)
      *out = static_cast<IHostSamplingState*>(this);
    else if (iid == IID_HostDataDocumentSelf)
      *out = static_cast<ITrellDataDocument*>(doc_);
    else
      return E_NOINTERFACE;
    // The reference is taken on the document, matching Release on the returned pointer, which also
    // ends there.
    doc_->AddRef();
    return S_OK;
  }
  // Must go to the document, so that a query from a sampling interface reaches the same set of
  // interfaces as one from the document itself.
  HRESULT QueryInterface(REFIID iid, void** out) override { return doc_->QueryInterface(iid, out); }
  ULONG AddRef() override { return doc_->AddRef(); }
  ULONG Release() override { return doc_->Release(); }

  // IHostSamplingDocument
  HRESULT GetSamplingState(IHostSamplingState** state) override {
    if (state == nullptr) return E_POINTER;
    *state = this;
    AddRef();
    return S_OK;
  }
  HRESULT GetSubject(ISubject** subject) override {
    if (subject == nullptr) return E_POINTER;
    // The document is its own subject: its data events and the sampling events share observers.
    *subject = static_cast<ISubject*>(doc_);
    AddRef();
    return S_OK;
  }
  HRESULT GetSiteObject(IUnknown** site) override {
    if (site == nullptr) return E_POINTER;
    *site = static_cast<ITrellDataDocument*>(doc_);
    AddRef();
    return S_OK;
  }
  // Makes a new writable document with this one's channel titles and units, in the same order, but
  // copies no recorded values. The caller receives the scratch recording interface, whose
  // reference keeps the new document alive.
  HRESULT CreateRecording(IHostScratchRecording** recording) override {
    if (recording == nullptr) return E_POINTER;
    *recording = nullptr;
    return HostFormula::HostGuard([&]() -> HRESULT {
      HostDataDocument* made = CreateWritableDataDocument();
      const HostDoc::DataDocument& source = doc_->Document();
      for (int c = 0; c < source.ChannelCount(); ++c)
        made->Document().AddChannel(source.Channel(c).title, source.Channel(c).unit);
      void* raw = nullptr;
      const HRESULT hr = made->QueryInterface(IID_IHostScratchRecording, &raw);
      // The opened event is raised while the creating reference is still held, and only for a
      // document that can be handed out. The release after it leaves the caller's reference, or
      // ends the document if the query failed.
      if (SUCCEEDED(hr)) Sampling().RaiseDocumentEvent(made, kHostEventDocumentOpened);
      made->Release();
      if (FAILED(hr)) return hr;
      *recording = static_cast<IHostScratchRecording*>(raw);
      return S_OK;
    });
  }

  // IHostSamplingState
  LONG IsCommandUnavailable() override {
    // The answer is inverted: 0 means the command is available, which needs a sampler whose target
    // is this document.
    const SimulatedSampler* sampler = Sampling().Sampler();
    return sampler != nullptr && sampler->IsTarget(doc_) ? 0 : 1;
  }
  LONG IsNotSampling() override {
    // Also inverted: 0 only while the sampler is running on this very document. Sampling into
    // another document answers 1 here.
    const SimulatedSampler* sampler = Sampling().Sampler();
    return sampler != nullptr && sampler->IsTarget(doc_) && sampler->IsSampling() ? 0 : 1;
  }
  LONG QueryRecordingState(DWORD query) override { return query == kRecordingStateQuery ? 1 : 0; }
  HRESULT GetStateObject(DWORD which, IUnknown** object) override {
    if (object == nullptr) return E_POINTER;
    *object = which == 0 ? new SamplingStateObject() : nullptr;
    return *object != nullptr ? S_OK : E_INVALIDARG;
  }

 private:
  HostDataDocument* doc_;  // owns this object
};

}  // namespace

std::unique_ptr<DataDocumentExtension> MakeDocumentSamplingFaces(HostDataDocument* doc) {
  return std::make_unique<DocumentSamplingFaces>(doc);
}

// ---- The start/stop command -------------------------------------------------------------------

namespace {

// One command for both directions: Execute and Update each read the sampler's present state, so
// the command stores none and cannot disagree with it.
class StartStopCommand final : public HostObject<IKivCommand> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKivCommand) return E_NOINTERFACE;
    *out = static_cast<IKivCommand*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  HRESULT Execute(LONG_PTR argument) override {
    // Noted before the sampler is looked up, so a call that ends in S_FALSE for want of a sampler
    // is recorded too.
    Sampling().NoteExecute(argument);
    SimulatedSampler* sampler = Sampling().Sampler();
    if (sampler == nullptr) return S_FALSE;
    if (sampler->IsSampling()) return sampler->Stop(0);
    return sampler->Start(kSamplingPositionUnset, VARIANT_TRUE);
  }
  HRESULT Update(IKivCommandEnabler* enabler, LONG_PTR) override {
    if (enabler == nullptr) return E_POINTER;
    const SimulatedSampler* sampler = Sampling().Sampler();
    const bool sampling = sampler != nullptr && sampler->IsSampling();
    // Enabling needs a recording attached to the sampler, while the check mark and text depend on
    // whether it runs. A sampler with a recording but not yet started shows an enabled, unchecked
    // "Start Sampling".
    enabler->Enable(sampler != nullptr && sampler->Recording() != nullptr ? VARIANT_TRUE
                                                                          : VARIANT_FALSE);
    enabler->SetCheck(sampling ? 1 : 0, 1);
    enabler->SetText(sampling ? u"Stop Sampling" : u"Start Sampling");
    return S_OK;
  }
  HRESULT GetCommandNumber(DWORD* number) override {
    if (number == nullptr) return E_POINTER;
    *number = kStartStopSamplingCommand;
    return S_OK;
  }
  HRESULT SetId(DWORD) override { return S_OK; }

 private:
  ~StartStopCommand() override = default;
};

}  // namespace

// ---- HostSampling -----------------------------------------------------------------------------

HostSampling::HostSampling() = default;

HostSampling::~HostSampling() {
  if (command_ != nullptr) command_->Release();
}

// The command is made on first request and then reused. The caller gets a borrowed pointer, since
// the reference released in the destructor is this object's own. With offerCommand_ off the answer
// is null even if the command already exists.
IKivCommand* HostSampling::StartStopCommand() {
  if (!offerCommand_) return nullptr;
  if (command_ == nullptr) command_ = new Kiv::StartStopCommand();
  return command_;
}

// Goes through the document's ISubject, so observers attached to the document hear it. A null
// document, or one without that interface, is passed over silently.
void HostSampling::RaiseOnDocument(HostDataDocument* doc, DWORD eventId, LONG_PTR data) {
  if (doc == nullptr) return;
  void* raw = nullptr;
  if (FAILED(doc->QueryInterface(IID_ISubject, &raw)) || raw == nullptr) return;
  auto* subject = static_cast<ISubject*>(raw);
  subject->Notify(eventId, data);
  subject->Release();
}

// Tells the document's observers first and the application's second, both with the document's
// ITrellDataDocument pointer as data. That pointer carries no reference for the observer, who must
// add one to keep it after the call.
void HostSampling::RaiseDocumentEvent(HostDataDocument* doc, DWORD eventId) {
  if (doc == nullptr) return;
  doc->AddRef();  // observers may release the document while they are told
  IUnknown* site = static_cast<ITrellDataDocument*>(doc);
  RaiseOnDocument(doc, eventId, reinterpret_cast<LONG_PTR>(site));
  appSubject_.Notify(eventId, reinterpret_cast<LONG_PTR>(site));
  doc->Release();
}

HostSampling& Sampling() { return Host::Instance().SamplingSide(); }

HRESULT GetSamplingService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // An unknown service number and a missing sampler give the same E_NOINTERFACE, so a caller
  // cannot tell them apart.
  if (!Host::Instance().IsServiceNumber(number, KivSamplingServiceGUID, 0)) return E_NOINTERFACE;
  SimulatedSampler* sampler = Sampling().Sampler();
  if (sampler == nullptr) return E_NOINTERFACE;
  return sampler->QueryInterface(iid, out);
}

// Observers hear of the closing while the document is still attached and any sampling into it
// still runs; only then is the sampler stopped and its recording detached. The reference taken
// first keeps the document valid through all of this, even if an observer releases the last other
// one.
void CloseDataDocument(HostDataDocument* doc) {
  if (doc == nullptr) return;
  doc->AddRef();
  Sampling().RaiseDocumentEvent(doc, kHostEventDocumentClosing);
  // Looked up after the event, so whatever observers did to the sampler in response is taken into
  // account.
  SimulatedSampler* sampler = Sampling().Sampler();
  if (sampler != nullptr && sampler->IsTarget(doc)) {
    // Stopping comes before detaching, so the sampler still has its recording while it stops. A
    // sampler working on another document is left running.
    sampler->StopWith(kStopFlagClosing);
    sampler->DetachRecording(sampler->Recording());
  }
  doc->Release();
}

}  // namespace Kiv
