// host_sampling.h — the host's side of sampling (hostclient/sampling_interfaces.h): subjects, the
// data documents' sampling faces, the start/stop command, the application subject and the
// closing of a data document. The sampler itself is host/sampler.h.
//
// Semantics chosen by this host (host/README.md lists them too):
// - Subjects: HostSubject is an ISubject whose observers are the host observer service's
//   attachments (Attach, AttachForEvent, Detach, Notify go to the service with the subject);
//   destroying it makes the service forget it. Every data document has one (QueryInterface
//   ISubject, IHostSamplingDocument::GetSubject); the application services answer ISubject with
//   the host's application subject.
// - Events: the sampling events (B + 0, 1, 15, 16) are raised on the subject of the document the
//   sampler writes into; the document events 0x80000000 (a recording was created) and 0x80000001
//   (a document is closing) on the document's subject and then the application's, with the
//   document's site object as data. An observer of both subjects hears a document event twice.
// - Sampling state of a document: the start/stop command is available when the host's sampler
//   has this document attached; the document is sampled while the sampler writes into it; the
//   recording query answers 1 (the host keeps what it samples: there is no monitoring mode).
// - The start/stop command (fixed id 0x80150246, found by the command factory's FindCommand
//   unless OfferStartStopCommand(false)): Execute records its argument and stops the sampler when
//   it samples, else starts it (position unset, go); with no sampler it does nothing (S_FALSE).
//   Update enables it when a sampler has a recording attached, checks it while sampling and sets
//   the text "Stop Sampling" or "Start Sampling".
// - Closing (CloseDataDocument): 0x80000001 first; then, when the sampler writes into the
//   document, sampling stops (B + 0 with 0, B + 16 with kStopFlagClosing, B + 1) and the
//   recording is detached.
#pragma once
#include <memory>
#include <vector>

#include "host/host_data_document.h"
#include "hostclient/sampling_interfaces.h"

namespace Kiv {

class Host;
class SimulatedSampler;

// The host's own face of a data document: QueryInterface(IID_HostDataDocumentSelf) answers the
// HostDataDocument (as ITrellDataDocument, one reference).
inline constexpr IID IID_HostDataDocumentSelf = {
    0x6B1F0FF0, 0x2C8A, 0x4E37, {0x9D, 0x15, 0x53, 0x45, 0x4C, 0x46, 0x00, 0x01}};
// The data document behind an object of this host (no added reference), or null.
HostDataDocument* AsHostDataDocument(IUnknown* object);

// A subject whose observers the host's observer service keeps. Its AddRef and Release are its
// owner's (given), or only count when it has none.
class HostSubject final : public ISubject {
 public:
  explicit HostSubject(IUnknown* owner = nullptr) : owner_(owner) {}
  ~HostSubject();
  HostSubject(const HostSubject&) = delete;
  HostSubject& operator=(const HostSubject&) = delete;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return owner_ ? owner_->AddRef() : 2; }
  ULONG Release() override { return owner_ ? owner_->Release() : 1; }
  HRESULT Notify(DWORD eventId, LONG_PTR data) override;
  HRESULT Attach(IObserver* observer) override;
  HRESULT Detach(IObserver* observer) override;
  HRESULT AttachForEvent(IObserver* observer, DWORD eventId, DWORD flag) override;

 private:
  IUnknown* owner_;
  bool observed_ = false;  // an observer was attached through it
};

// The sampling faces of a data document (IHostSamplingDocument, IHostSamplingState,
// IID_HostDataDocumentSelf); HostDataDocument::QueryInterface asks them before its extension.
HRESULT QueryDocumentSamplingFace(HostDataDocument* doc, REFIID iid, void** out);
std::unique_ptr<DataDocumentExtension> MakeDocumentSamplingFaces(HostDataDocument* doc);

// The host-wide part: application subject, installed sampler, start/stop command.
class HostSampling {
 public:
  HostSampling();
  ~HostSampling();
  HostSampling(const HostSampling&) = delete;
  HostSampling& operator=(const HostSampling&) = delete;

  ISubject* ApplicationSubject() { return &appSubject_; }
  // The sampler the start/stop command, the sampling states and the numbered sampling service
  // use (no reference: a sampler uninstalls itself when it goes). Installing replaces.
  void Install(SimulatedSampler* sampler) { sampler_ = sampler; }
  void Uninstall(SimulatedSampler* sampler) {
    if (sampler_ == sampler) sampler_ = nullptr;
  }
  SimulatedSampler* Sampler() const { return sampler_; }
  // Whether FindCommand answers the start/stop command (true until set).
  void OfferStartStopCommand(bool offer) { offerCommand_ = offer; }
  bool StartStopCommandOffered() const { return offerCommand_; }
  IKivCommand* StartStopCommand();  // no reference
  // The arguments the start/stop command was executed with, in order.
  const std::vector<LONG_PTR>& CommandExecutes() const { return executes_; }
  void NoteExecute(LONG_PTR argument) { executes_.push_back(argument); }

  // The objects the documents' sampling states handed out (GetStateObject) that are still
  // held, and how many were handed out in all.
  int StateObjectsHeld() const { return stateObjectsHeld_; }
  int StateObjectsHandedOut() const { return stateObjectsHandedOut_; }
  void NoteStateObject(int change) {
    stateObjectsHeld_ += change;
    if (change > 0) ++stateObjectsHandedOut_;
  }

  // Raises an event on a document's subject.
  static void RaiseOnDocument(HostDataDocument* doc, DWORD eventId, LONG_PTR data);
  // Raises a document event on the document's subject, then on the application's; the data is
  // the document's site object.
  void RaiseDocumentEvent(HostDataDocument* doc, DWORD eventId);

 private:
  HostSubject appSubject_;
  SimulatedSampler* sampler_ = nullptr;
  bool offerCommand_ = true;
  IKivCommand* command_ = nullptr;  // one reference, made on first use
  std::vector<LONG_PTR> executes_;
  int stateObjectsHeld_ = 0;
  int stateObjectsHandedOut_ = 0;
};

// The host's sampling side (of Host::Instance()).
HostSampling& Sampling();

// Numbered service GetSamplingServiceId (index of KivSamplingServiceGUID × 65536): the
// installed sampler. E_NOINTERFACE for any other number or without a sampler.
HRESULT GetSamplingService(DWORD number, REFIID iid, void** out);

// The document is closing: see above.
void CloseDataDocument(HostDataDocument* doc);

// Host GUID B + n as the host forms it.
DWORD SamplingEventId(WORD n);

}  // namespace Kiv
