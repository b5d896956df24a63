// analysis_manager.cpp — the host document's analysis manager and its service provider.
#include "host/analysis_manager.h"

#include "host/host_documents.h"
#include "host/kiv_host.h"
#include "hostclient/kiv_guids.h"

namespace Kiv {

namespace {

// The pointer is stored with the interface type the caller cast to, so the cast decides which
// vtable the client gets. The reference added here belongs to the client, who must release it.
template <class I>
HRESULT Give(I* face, void** out) {
  *out = face;
  face->AddRef();
  return S_OK;
}

}  // namespace

// ---- HostAnalysisManager ------------------------------------------------------------------------

DWORD HostAnalysisManager::EventId(WORD number) {
  // The registered index fills the high word and the number the low word: index 3 with number 5
  // gives 0x00030005.
  return (static_cast<DWORD>(Host::Instance().RegisterGuid(AnalysisManagerGUID)) << 16) | number;
}

HRESULT HostAnalysisManager::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IAnalysisManager)
    return Give(static_cast<IAnalysisManager*>(this), out);
  return E_NOINTERFACE;
}

bool HostAnalysisManager::Known(LONG cookie) const {
  for (const Client& c : clients_)
    if (c.cookie == cookie) return true;
  return false;
}

HRESULT HostAnalysisManager::RegisterClient(LPCWSTR caption, LPCWSTR key, LONG* cookie) {
  if (cookie == nullptr) return E_POINTER;
  // Cookies follow from the list's length, so they stay unique only as long as clients are never
  // removed from it.
  const LONG id = static_cast<LONG>(clients_.size()) + 1;
  clients_.push_back({caption != nullptr ? std::u16string(caption) : std::u16string(),
                      key != nullptr ? std::u16string(key) : std::u16string(), id});
  *cookie = id;
  return S_OK;
}

HRESULT HostAnalysisManager::HandOverSettings(LONG cookie, LONG kind, IPersistStreamInit* object,
                                              VARIANT_BOOL loaded) {
  // An unknown cookie leaves no record, but a null or refused object is recorded together with its
  // failure. E_POINTER takes precedence over a refusal set for the kind.
  if (!Known(cookie)) return E_INVALIDARG;
  HRESULT answer = object == nullptr ? E_POINTER : S_OK;
  if (auto it = refusals_.find(kind); answer == S_OK && it != refusals_.end()) answer = it->second;
  handOvers_.push_back({cookie, kind, object, loaded, answer});
  return answer;
}

HRESULT HostAnalysisManager::GetClientState(LONG cookie, SHORT* state) {
  if (state == nullptr) return E_POINTER;
  *state = 0;
  if (!Known(cookie)) return E_INVALIDARG;
  // Only queries with a known cookie are counted, including those answered with a scripted
  // failure, which leave the state at 0. A success code other than S_OK is passed on along with
  // the state.
  ++stateQueries_;
  if (FAILED(stateResult_)) return stateResult_;
  *state = state_;
  return stateResult_;
}

HRESULT HostAnalysisManager::ReportRange(LONG cookie, DWORD request, HostPosition start,
                                         HostPosition end) {
  if (!Known(cookie)) return E_INVALIDARG;
  reports_.push_back({cookie, request, start, end});
  return S_OK;
}

HRESULT HostAnalysisManager::SettingsChanged(LONG cookie) {
  if (!Known(cookie)) return E_INVALIDARG;
  ++settingsChanged_;
  return S_OK;
}

LONG HostAnalysisManager::Raise(WORD number, LONG_PTR data) {
  // After Forget the document pointer is null, and each request answers -1 instead of reaching a
  // document that is gone.
  if (document_ == nullptr) return -1;
  return document_->RaiseDocumentEvent(EventId(number), data);
}

LONG HostAnalysisManager::RequestClear() { return Raise(kAnalysisManagerClearEvent, 0); }
LONG HostAnalysisManager::RequestReapply() { return Raise(kAnalysisManagerReapplyEvent, 0); }
LONG HostAnalysisManager::RequestRange(DWORD request) {
  return Raise(kAnalysisManagerReportEvent, static_cast<LONG_PTR>(request));
}

// ---- HostDocumentServiceProvider ----------------------------------------------------------------

HostDocumentServiceProvider::HostDocumentServiceProvider(HostAnalysisManager* manager)
    : manager_(manager) {
  // This reference keeps the manager alive as long as the provider, and the destructor gives it
  // back.
  if (manager_ != nullptr) manager_->AddRef();
}

HostDocumentServiceProvider::~HostDocumentServiceProvider() {
  if (manager_ != nullptr) manager_->Release();
}

HRESULT HostDocumentServiceProvider::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IKivServiceProvider)
    return Give(static_cast<IKivServiceProvider*>(this), out);
  return E_NOINTERFACE;
}

HRESULT HostDocumentServiceProvider::CreateObject(REFCLSID, IUnknown*, REFIID, void** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT HostDocumentServiceProvider::GetService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (manager_ == nullptr ||
      !Host::Instance().IsServiceNumber(number, AnalysisManagerGUID, kAnalysisManagerServiceNumber))
    return E_NOINTERFACE;
  // QueryInterface adds the client's reference, so the provider adds none of its own. A known
  // number with an unsupported interface also answers E_NOINTERFACE.
  return manager_->QueryInterface(iid, out);
}

}  // namespace Kiv
