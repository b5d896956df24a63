/*
 * Implements the reference-counted objects a host shows to view modules, and records what is asked
 * of them. Each QueryInterface clears the output, then hands a matching face to Answer, which adds
 * the caller's reference. GetViewService leads to the single ViewClassService, which makes
 * companions and finds them again by view class. A HostViewContainer owns references to its views
 * and children, while a HostView points back to its container without one; closing a view
 * therefore runs through the container, which unlinks it, logs its name and then drops the
 * reference. The vectors and counters have no locking of their own.
 */
#include "host/host_views.h"

#include <algorithm>

#include "host/kiv_host.h"

namespace Kiv {

namespace {
// The cast to Face has to happen before the pointer becomes void*: an object with several
// interfaces has a different address for each, and the caller will use the result as exactly that
// face. The added reference belongs to the caller.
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
  // Stored without a reference, so an entry may outlast its view: compare these pointers, but do
  // not call through them.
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
  // The new object starts at count 1. A successful query makes it 2, one for the service and one
  // for the caller. When iid is not answered, the companion is still recorded and the caller gets
  // null with the error.
  auto* made = new ViewClassCompanion(viewClass);
  const HRESULT hr = made->QueryInterface(iid, companion);
  companions_.push_back(made);  // the creator's reference stays with the service
  return hr;
}
ViewClassCompanion* ViewClassService::CompanionOf(IUnknown* viewClass) const {
  // Searches from the newest, so a view class given two companions yields the later one. The match
  // is by pointer value, so the same interface pointer that was passed to CreateCompanion is
  // needed.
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
HRESULT ClientSite::CloseClient(IDocView2* view) {
  ++closeRequests_;
  // Only S_OK itself counts as agreement; another success code such as S_FALSE is returned without
  // calling the handler. The request is counted in either case.
  if (closeAnswer_ == S_OK && onClose_) onClose_(view);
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

// The print object's creation reference is the document's own and is dropped in the destructor. A
// caller that queried for the print object can thus keep it beyond the document.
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
  // The reference is the caller's to release. The pointer goes through IHostDocumentViews, the
  // same face QueryInterface gives for IUnknown, so identity comparisons agree.
  AddRef();
  *printHost = static_cast<IHostDocumentViews*>(this);
  return S_OK;
}

// ---- The view container -------------------------------------------------------------------------

HRESULT HostViewClass::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocViewClass) return Answer<IDocViewClass>(this, out);
  return E_NOINTERFACE;
}

HRESULT HostViewClass::GetTypeId(LONG* typeId) {
  if (typeId == nullptr) return E_POINTER;
  *typeId = typeId_;
  return S_OK;
}

HostView::HostView(std::u16string name, LONG typeId)
    : name_(std::move(name)), class_(new HostViewClass(typeId)) {}

HostView::~HostView() { class_->Release(); }

HRESULT HostView::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDocView2) return Answer<IDocView2>(this, out);
  if (iid == IID_IHostTraceScroll) return Answer<IHostTraceScroll>(this, out);
  return E_NOINTERFACE;
}

HRESULT HostView::ScrollToPosition(HostPosition position, const HostSelectionKind* kind) {
  // A null kind is stored as a value-initialised one, so each call leaves exactly one record.
  scrolls_.push_back({position, kind != nullptr ? *kind : HostSelectionKind{}});
  return S_OK;
}

HRESULT HostView::GetTitle(BSTR* title) {
  if (title == nullptr) return E_POINTER;
  *title = SysAllocString(name_.c_str());
  return S_OK;
}

HRESULT HostView::CanClose(VARIANT_BOOL* canClose) {
  if (canClose == nullptr) return E_POINTER;
  *canClose = VARIANT_TRUE;
  return S_OK;
}

HRESULT HostView::Close() {
  // The container may hold the last reference, so this object can be gone when CloseView returns:
  // touch no member after it. If the view survives, its container pointer is null and a second
  // Close does nothing.
  if (container_ != nullptr) container_->CloseView(this);
  return S_OK;
}

HRESULT HostView::GetViewIndex(LONG* index) {
  if (index == nullptr) return E_POINTER;
  *index = 0;
  return S_OK;
}

HRESULT HostView::GetViewClass(IDocViewClass** viewClass) {
  if (viewClass == nullptr) return E_POINTER;
  class_->AddRef();
  *viewClass = class_;
  return S_OK;
}

HRESULT HostView::GetExtension(IUnknown** extension) {
  if (extension != nullptr) *extension = nullptr;
  return S_FALSE;
}

HostViewContainer::~HostViewContainer() {
  for (Entry& e : views_) {
    // A view held elsewhere can outlive the container. Clearing its back pointer first keeps a
    // later Close from reaching a destroyed container.
    if (e.hostView != nullptr) e.hostView->SetContainer(nullptr);
    e.view->Release();
  }
  for (HostViewContainer* child : children_) child->Release();
}

HRESULT HostViewContainer::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHostViewContainer)
    return Answer<IHostViewContainer>(this, out);
  return E_NOINTERFACE;
}

HRESULT HostViewContainer::GetViewCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<LONG>(views_.size());
  return S_OK;
}

HRESULT HostViewContainer::GetView(LONG index, IDocView2** view) {
  if (view == nullptr) return E_POINTER;
  *view = nullptr;
  // The sign is tested before the cast, which would turn -1 into a huge index. With two views, 0
  // and 1 are valid, while -1 and 2 give E_INVALIDARG and a null view.
  if (index < 0 || static_cast<size_t>(index) >= views_.size()) return E_INVALIDARG;
  views_[static_cast<size_t>(index)].view->AddRef();
  *view = views_[static_cast<size_t>(index)].view;
  return S_OK;
}

HRESULT HostViewContainer::GetChildCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<LONG>(children_.size());
  return S_OK;
}

HRESULT HostViewContainer::GetChild(LONG index, IHostViewContainer** child) {
  if (child == nullptr) return E_POINTER;
  *child = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= children_.size()) return E_INVALIDARG;
  children_[index]->AddRef();
  *child = children_[index];
  return S_OK;
}

HostView* HostViewContainer::AddView(const std::u16string& name, LONG typeId) {
  auto* view = new HostView(name, typeId);
  view->SetContainer(this);
  // The creation reference passes to the entry, so the returned pointer is borrowed: a caller that
  // needs the view after its removal must AddRef it.
  views_.push_back({view, view, name});
  return view;
}

void HostViewContainer::AddDocView(IDocView2* view, const std::u16string& name) {
  if (view == nullptr) return;
  view->AddRef();
  // The null hostView means no back pointer is set or cleared for this view, so its closing must
  // be reported through RemoveView.
  views_.push_back({view, nullptr, name});
}

HostViewContainer* HostViewContainer::AddChild() {
  auto* child = new HostViewContainer();
  // Sharing must come before the child gets children of its own, since each takes its parent's log
  // at creation. Closes anywhere in the tree then land in one list, in the order they happen.
  child->log_ = log_;
  children_.push_back(child);
  return child;
}

void HostViewContainer::CloseView(HostView* view) { RemoveView(view); }

bool HostViewContainer::RemoveView(IDocView2* view) {
  // Looks here first, then depth-first through the children, and stops at the first match. A view
  // added twice loses one entry and one reference per call.
  auto it = std::find_if(views_.begin(), views_.end(),
                         [&](const Entry& e) { return e.view == view; });
  if (it == views_.end()) {
    for (HostViewContainer* child : children_)
      if (child->RemoveView(view)) return true;
    return false;
  }
  // Copied because erase invalidates the iterator. The release comes last, when the list, log and
  // back pointer are already settled, as it may destroy the view.
  const Entry gone = *it;
  views_.erase(it);
  log_->closed.push_back(gone.name);
  if (gone.hostView != nullptr) gone.hostView->SetContainer(nullptr);
  gone.view->Release();
  return true;
}

std::vector<std::u16string> HostViewContainer::ViewNames() const {
  std::vector<std::u16string> names;
  for (const Entry& e : views_) names.push_back(e.name);
  return names;
}

HRESULT FindEventDrawClass(DWORD typeId, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  for (const Host::ClassRecord& c : Host::Instance().RegisteredClasses()) {
    if (static_cast<DWORD>(c.typeId) != typeId) continue;
    void* face = nullptr;
    // Matching the type id is not enough: a class without the draw-class interface is passed over
    // and the search goes on. The probe's reference is dropped at once, and the first class that
    // passes decides the result, even if it refuses iid.
    if (SUCCEEDED(c.object->QueryInterface(IID_IPODEventDrawClass, &face)) && face != nullptr) {
      static_cast<IUnknown*>(face)->Release();
      return c.object->QueryInterface(iid, out);
    }
  }
  return E_NOINTERFACE;
}

}  // namespace Kiv
