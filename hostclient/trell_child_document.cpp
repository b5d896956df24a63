// trell_child_document.cpp — the data document and its components.
#include "hostclient/trell_child_document.h"

namespace {

// Drops the reference an out-parameter call or a query gave: the pointer stays valid while the
// data document lives.
template <class I>
I* Unreferenced(I* p) {
  if (p != nullptr) p->Release();
  return p;
}

// A null object or a failed query gives null, so a lookup through a component that could not be
// fetched leaves its pointer null and is no error.
template <class I>
I* QueryUnreferenced(IUnknown* object, REFIID iid) {
  if (object == nullptr) return nullptr;
  void* raw = nullptr;
  if (FAILED(object->QueryInterface(iid, &raw))) return nullptr;
  return Unreferenced(static_cast<I*>(raw));
}

// Takes the getter as a member pointer so that the component getters share one rule: a failed call
// yields null and the remaining components are still fetched.
IUnknown* Fetch(HRESULT (ITrellDataDocument::*getter)(IUnknown**), ITrellDataDocument* doc) {
  IUnknown* component = nullptr;
  if (FAILED((doc->*getter)(&component))) return nullptr;
  return Unreferenced(component);
}

}  // namespace

TrellChildDocument::TrellChildDocument(IUnknown* site, KivDocumentClassBase* classObject,
                                       DWORD flags)
    : KivDocument(site, classObject, flags) {
  if (site == nullptr) return;
  void* raw = nullptr;
  if (FAILED(site->QueryInterface(IID_ITrellDataDocument, &raw)) || raw == nullptr) return;
  dataDocument_ = static_cast<ITrellDataDocument*>(raw);
  // The destructor does not run for an object whose constructor throws, so the reference taken by
  // the query is given back here before the exception goes on.
  try {
    FetchComponents();
  } catch (...) {
    dataDocument_->Release();
    dataDocument_ = nullptr;
    throw;
  }
}

void TrellChildDocument::FetchComponents() {
  ITrellDataDocument* doc = dataDocument_;
  channels_ = Fetch(&ITrellDataDocument::GetChannelComponent, doc);
  IUnknown* intermediate = nullptr;
  if (SUCCEEDED(doc->GetViewIntermediate(&intermediate)) && intermediate != nullptr) {
    views_ = QueryUnreferenced<IHostDocumentViews>(intermediate, IID_IHostDocumentViews);
    // The intermediate has to live until the query above has run, hence the release comes last.
    intermediate->Release();
  }
  records_ = Fetch(&ITrellDataDocument::GetRecordComponent, doc);
  calculations_ = Fetch(&ITrellDataDocument::GetCalculationComponent, doc);
  events_ = Fetch(&ITrellDataDocument::GetEventComponent, doc);
  selectionComponent_ = Fetch(&ITrellDataDocument::GetSelectionComponent, doc);
  IUnknown* component = nullptr;
  if (SUCCEEDED(doc->GetComponent(0, &component))) component0_ = Unreferenced(component);
  // The last two queries read members set above, so they must stay behind the fetches of the
  // selection and channel components.
  selection_ = QueryUnreferenced<IHostSelection>(selectionComponent_, IID_IHostSelection);
  positions_ = QueryUnreferenced<IHostDataPositions>(channels_, IID_IHostDataPositions);
}

TrellChildDocument::~TrellChildDocument() {
  if (dataDocument_ != nullptr) {
    dataDocument_->Release();
    dataDocument_ = nullptr;
  }
}

HRESULT TrellChildDocument::DetachFromHost() {
  if (dataDocument_ != nullptr) {
    dataDocument_->Release();
    // Clearing the pointer keeps a second detach, or the destructor, from releasing the same
    // reference again.
    dataDocument_ = nullptr;
  }
  KivMessageSender::Reset();
  return S_OK;
}
