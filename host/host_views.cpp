#include "host/host_views.h"

#include "host/kiv_host.h"

namespace Kiv {

namespace {
template <class Face, class Self>
HRESULT Answer(Self* self, void** out) {
  *out = static_cast<Face*>(self);
  self->AddRef();
  return S_OK;
}
}  // namespace

// ---- View classes -----------------------------------------------------------------------------

HRESULT ViewClassCompanion::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IViewClassCompanion)
    return Answer<IViewClassCompanion>(this, out);
  if (iid == IID_IKivCommandHandler) return Answer<IKivCommandHandler>(this, out);
  return E_NOINTERFACE;
}
HRESULT ViewClassCompanion::Initialise() {
  ++initialisations_;
  return S_OK;
}
HRESULT ViewClassCompanion::ActivateView(IDocView2* view) {
  activations_.push_back(view);
  return S_OK;
}

ViewClassService& ViewClassService::Instance() {
  static ViewClassService* service = new ViewClassService();  // lives until the process ends
  return *service;
}
HRESULT ViewClassService::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IViewClassService)
    return Answer<IViewClassService>(this, out);
  return E_NOINTERFACE;
}
HRESULT ViewClassService::CreateCompanion(IUnknown* viewClass, REFIID iid, void** companion) {
  if (companion == nullptr) return E_POINTER;
  auto* made = new ViewClassCompanion(viewClass);
  const HRESULT hr = made->QueryInterface(iid, companion);
  companions_.push_back(made);  // the creator's reference stays with the service
  return hr;
}
ViewClassCompanion* ViewClassService::CompanionOf(IUnknown* viewClass) const {
  for (auto it = companions_.rbegin(); it != companions_.rend(); ++it)
    if ((*it)->ViewClass() == viewClass) return *it;
  return nullptr;
}

HRESULT GetViewService(DWORD number, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (number == KIV_SERVICE_VIEW_CLASS_COMPANION)
    return ViewClassService::Instance().QueryInterface(iid, out);
  return E_NOINTERFACE;
}

// ---- Client site and host document ------------------------------------------------------------

HRESULT ClientSite::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IClientSite) return Answer<IClientSite>(this, out);
  return E_NOINTERFACE;
}
HRESULT ClientSite::GetParentWindow(HWND* parent) {
  *parent = parent_;
  return S_OK;
}
HRESULT ClientSite::CloseClient(IDocView2*) {
  ++closeRequests_;
  return closeAnswer_;
}

HRESULT PrintObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHostPrintObject)
    return Answer<IHostPrintObject>(this, out);
  return E_NOINTERFACE;
}
HRESULT PrintObject::GetState(VARIANT_BOOL* enabled) {
  *enabled = enabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT PrintObject::Perform() {
  ++performed_;
  return S_OK;
}

HostViewDocument::HostViewDocument() : print_(new PrintObject()) {}
HostViewDocument::~HostViewDocument() { print_->Release(); }

HRESULT HostViewDocument::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHostDocumentViews)
    return Answer<IHostDocumentViews>(this, out);
  if (iid == IID_IHostDocumentExtra) return Answer<IHostDocumentExtra>(this, out);
  // The intermediate object of the print object is the document itself.
  if (iid == IID_IHostPrintObject) return print_->QueryInterface(iid, out);
  return E_NOINTERFACE;
}
HRESULT HostViewDocument::CanCloseView(IDocView2*, VARIANT_BOOL* canClose) {
  *canClose = canClose_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT HostViewDocument::ActivateView(IDocView2* view) {
  activated_.push_back(view);
  return S_OK;
}
HRESULT HostViewDocument::RemoveView(IDocView2* view) {
  removed_.push_back(view);
  return S_OK;
}
HRESULT HostViewDocument::GetPrintHost(IUnknown** printHost) {
  AddRef();
  *printHost = static_cast<IHostDocumentViews*>(this);
  return S_OK;
}

HRESULT FindEventDrawClass(DWORD typeId, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  for (const Host::ClassRecord& c : Host::Instance().RegisteredClasses()) {
    if (static_cast<DWORD>(c.typeId) != typeId) continue;
    void* face = nullptr;
    if (SUCCEEDED(c.object->QueryInterface(IID_IPODEventDrawClass, &face)) && face != nullptr) {
      static_cast<IUnknown*>(face)->Release();
      return c.object->QueryInterface(iid, out);
    }
  }
  return E_NOINTERFACE;
}

}  // namespace Kiv
