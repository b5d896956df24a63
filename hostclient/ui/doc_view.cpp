#include "hostclient/ui/doc_view.h"

#include <map>

#include "hostclient/kiv_event_handler.h"
#include "hostclient/ui/doc_view_class.h"
#include "hostclient/ui/view_base.h"

namespace {
// The wrappers made for foreign parent handles, shared by every document view whose window is a
// child of the same handle: the wrapper (an OWL window object owns its child objects) lives while
// any of those views holds it, so closing one view never deletes another's window.
struct AliasParent {
  owl::TWindow* window = nullptr;
  int holders = 0;
};
std::map<HWND, AliasParent>& AliasParents() {
  static std::map<HWND, AliasParent> parents;
  return parents;
}

owl::TWindow* HoldAliasParent(HWND handle, owl::TModule* module) {
  AliasParent& entry = AliasParents()[handle];
  if (entry.window == nullptr) entry.window = new owl::TWindow(handle, module);
  ++entry.holders;
  return entry.window;
}

void ReleaseAliasParent(owl::TWindow* window) {
  auto& parents = AliasParents();
  for (auto it = parents.begin(); it != parents.end(); ++it) {
    if (it->second.window != window) continue;
    if (--it->second.holders == 0) {
      delete window;  // its child objects were the views' windows, deleted before
      parents.erase(it);
    }
    return;
  }
}

// The host document's view operations (held for the call only), or null.
IHostDocumentViews* DocumentViews(IUnknown* hostDocument) {
  if (hostDocument == nullptr) return nullptr;
  void* views = nullptr;
  hostDocument->QueryInterface(IID_IHostDocumentViews, &views);
  return static_cast<IHostDocumentViews*>(views);
}
}  // namespace

KivOwlDocView::KivOwlDocView(KivOwlDocViewClass* viewClass, IUnknown* hostDocument,
                             owl::TModule* module)
    : module_(module),
      proxy_(new KivProxyEventHandler()),
      viewClass_(viewClass),
      hostDocument_(hostDocument) {
  proxy_->AddRef();
  viewClass_->AddRef();
  if (hostDocument_ != nullptr) hostDocument_->AddRef();
  viewClass_->AddInstance();
}

KivOwlDocView::~KivOwlDocView() {
  DeleteViewWindow();
  viewClass_->RemoveInstance();
  if (hostDocument_ != nullptr) hostDocument_->Release();
  viewClass_->Release();
  proxy_->Release();
}

void KivOwlDocView::DeleteViewWindow() {
  delete viewWindow_;
  viewWindow_ = nullptr;
  // The wrapper of a foreign parent handle is shared with the other views under that handle; the
  // handle stays the host's.
  if (aliasParent_ != nullptr) ReleaseAliasParent(aliasParent_);
  aliasParent_ = nullptr;
}

HRESULT KivOwlDocView::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IView || iid == IID_IDocView || iid == IID_IDocView2) {
    *out = static_cast<IDocView2*>(this);
  } else if (iid == IID_IClientWindow) {
    *out = static_cast<IClientWindow*>(this);
  } else if (iid == IID_IKivCommandHandler || iid == IID_IObserver || iid == IID_IMessageHandler) {
    return proxy_->QueryInterface(iid, out);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
ULONG KivOwlDocView::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG KivOwlDocView::Release() {
  const LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT KivOwlDocView::GetTitle(BSTR* title) {
  if (title == nullptr) return S_OK;
  const Qor::String& text = viewWindow_ ? viewWindow_->ViewName() : viewClass_->Title();
  SysFreeString(*title);
  *title = text.Length() == 0 ? nullptr
                              : SysAllocStringLen(text.c_str(), static_cast<UINT>(text.Length()));
  return S_OK;
}

HRESULT KivOwlDocView::CanClose(VARIANT_BOOL* canClose) {
  *canClose = VARIANT_FALSE;
  if (viewWindow_ == nullptr || !viewWindow_->CanClose()) return S_FALSE;
  IHostDocumentViews* views = DocumentViews(hostDocument_);
  if (views == nullptr) return S_FALSE;
  views->CanCloseView(this, canClose);
  views->Release();
  return *canClose ? S_OK : S_FALSE;
}

HRESULT KivOwlDocView::Close() {
  if (closed_) return S_OK;
  if (site_ != nullptr) {
    const HRESULT hr = site_->CloseClient(this);
    if (hr != S_OK) return hr;
  }
  site_ = nullptr;
  closed_ = true;
  DeleteViewWindow();
  if (IHostDocumentViews* views = DocumentViews(hostDocument_)) {
    views->RemoveView(this);
    views->Release();
  }
  if (hostDocument_ != nullptr) {
    hostDocument_->Release();
    hostDocument_ = nullptr;
  }
  return S_OK;
}

HRESULT KivOwlDocView::SetViewIndex(LONG index) {
  viewIndex_ = index;
  return S_OK;
}
HRESULT KivOwlDocView::GetViewIndex(LONG* index) {
  *index = viewIndex_;
  return S_OK;
}
HRESULT KivOwlDocView::GetViewAddress(ULONGLONG* address) {
  LONG typeId = 0;
  viewClass_->GetTypeId(&typeId);
  const ULONGLONG high = (static_cast<ULONGLONG>(static_cast<DWORD>(frameIndex_)) << 16) |
                         (static_cast<DWORD>(viewIndex_) & 0xFFFF);
  *address = (high << 32) | static_cast<DWORD>(typeId);
  return S_OK;
}

HRESULT KivOwlDocView::Activate() {
  void* companion = nullptr;
  if (SUCCEEDED(viewClass_->QueryInterface(IID_IViewClassCompanion, &companion)) && companion) {
    static_cast<IViewClassCompanion*>(companion)->ActivateView(this);
    static_cast<IViewClassCompanion*>(companion)->Release();
  }
  if (IHostDocumentViews* views = DocumentViews(hostDocument_)) {
    views->ActivateView(this);
    views->Release();
  }
  return S_OK;
}

HRESULT KivOwlDocView::GetViewClass(IDocViewClass** viewClass) {
  if (viewClass == nullptr) return S_OK;
  viewClass_->AddRef();
  *viewClass = viewClass_;
  return S_OK;
}
HRESULT KivOwlDocView::GetDocument(IUnknown** hostDocument) {
  if (hostDocument == nullptr) return S_OK;
  if (hostDocument_ != nullptr) hostDocument_->AddRef();
  *hostDocument = hostDocument_;
  return S_OK;
}
HRESULT KivOwlDocView::GetExtension(IUnknown** extension) {
  if (extension != nullptr) *extension = nullptr;
  return S_FALSE;
}
HRESULT KivOwlDocView::GetFrameIndex(LONG* index) {
  *index = frameIndex_;
  return S_OK;
}
HRESULT KivOwlDocView::SetFrameIndex(LONG index) {
  frameIndex_ = index;
  return S_OK;
}

HRESULT KivOwlDocView::CreateClientWindow(IClientSite* site, HWND* window) {
  site_ = site;
  HWND parentHandle = nullptr;
  if (site_ != nullptr) site_->GetParentWindow(&parentHandle);
  if (viewWindow_ != nullptr) return E_FAIL;
  // A parent that is no OWL window of its own gets the wrapper shared by every view under it.
  owl::TWindow* parent = owl::TWindow::GetWindowPtr(parentHandle);
  const auto shared = AliasParents().find(parentHandle);
  if (parent == nullptr || (shared != AliasParents().end() && shared->second.window == parent)) {
    aliasParent_ = HoldAliasParent(parentHandle, module_);
    parent = aliasParent_;
  }
  try {
    if (CreateViewWindow(parent, module_) == nullptr) return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
  bool made = false;
  try {
    made = viewWindow_->Create();
  } catch (...) {
    // A failure thrown while the window was made (memory refused): the platform destroyed the
    // half-made window; its object goes as when it cannot be made, and the failure goes on.
    DeleteViewWindow();
    throw;
  }
  if (!made) {
    DeleteViewWindow();
    return E_FAIL;
  }
  if (window != nullptr) *window = viewWindow_->GetHandle();
  return S_OK;
}

HRESULT KivOwlDocView::DestroyClientWindow() {
  if (viewWindow_ != nullptr && aliasParent_ != nullptr &&
      viewWindow_->GetParentO() == aliasParent_)
    DeleteViewWindow();
  viewWindow_ = nullptr;
  site_ = nullptr;
  return S_OK;
}

HRESULT KivOwlDocView::Reserved() { return S_OK; }

HRESULT KivOwlDocView::GetClientSite(IClientSite** site) {
  if (site_ != nullptr) site_->AddRef();
  *site = site_;
  return S_OK;
}

ViewBase* KivOwlDocView::CreateViewWindow(owl::TWindow* parent, owl::TModule* module) {
  ViewWindowFactory factory = viewClass_->Factory();
  if (factory == nullptr) factory = ViewWindowFactoryFor(viewClass_->TypeNumber());
  if (factory == nullptr) return nullptr;
  viewWindow_ = factory(parent, viewClass_, this, hostDocument_, module);
  if (viewWindow_ != nullptr) viewWindow_->AttachProxy(proxy_);
  return viewWindow_;
}
