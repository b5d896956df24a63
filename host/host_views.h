// host_views.h — the host's side of the module's views, event drawing and comments: the view-class
// service (numbered service 0x8000000F) with one companion per view class, a client site that
// gives a frame window as parent of a view, a host document that answers its views' operations
// and holds a print object, and the lookup of an event type's draw class among the registered
// classes. The record data that trace labels and comments read is the data document's
// (host_data_document.h).
//
// These objects hold no windows of their own: a frame window is made by whoever drives the host
// (the vireonix command or a test) and handed to the client site as a handle. Everything runs on
// the host's user-interface thread; each object records what it was asked, for tests.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hostclient/run_interfaces.h"
#include "hostclient/view_interfaces.h"

namespace Kiv {

// A reference-counted object (count 1 for the creator) deleting itself at zero.
template <class... Faces>
class HostObject : public Faces... {
 public:
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  LONG RefCount() const { return refs_.load(); }

 protected:
  virtual ~HostObject() = default;
  std::atomic<LONG> refs_{1};
};

// The companion of one view class: answers IViewClassCompanion and IKivCommandHandler (commands
// of the class's views reach it first; it takes none).
class ViewClassCompanion final : public HostObject<IViewClassCompanion, IKivCommandHandler> {
 public:
  explicit ViewClassCompanion(IUnknown* viewClass) : viewClass_(viewClass) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT Initialise() override;
  HRESULT ActivateView(IDocView2* view) override;
  LONG Execute(DWORD) override { return 1; }
  LONG Update(DWORD, IKivCommandEnabler*) override { return 1; }
  LONG Popup(DWORD, DWORD, LONG_PTR, DWORD) override { return 1; }

  IUnknown* ViewClass() const { return viewClass_; }  // no reference
  int Initialisations() const { return initialisations_; }
  const std::vector<IDocView2*>& Activations() const { return activations_; }

 private:
  IUnknown* viewClass_;
  int initialisations_ = 0;
  std::vector<IDocView2*> activations_;
};

// The view-class service: creates and keeps (with a reference) one companion per call.
class ViewClassService final : public HostObject<IViewClassService> {
 public:
  static ViewClassService& Instance();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT CreateCompanion(IUnknown* viewClass, REFIID iid, void** companion) override;
  // The companion made for a view class, or null.
  ViewClassCompanion* CompanionOf(IUnknown* viewClass) const;

 private:
  std::vector<ViewClassCompanion*> companions_;
};

// Answers the numbered services of this file: 0x8000000F (the view-class service). Any other
// number: E_NOINTERFACE.
HRESULT GetViewService(DWORD number, REFIID iid, void** out);

// A frame's client site: gives `parent` as the parent window and answers CloseClient with the
// configured result (S_OK by default), recording each call. When it agrees to a close, the
// handler set with OnClose (if any) is told which view closes; the handler must not release the
// site, which is still in use.
class ClientSite final : public HostObject<IClientSite> {
 public:
  explicit ClientSite(HWND parent) : parent_(parent) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetParentWindow(HWND* parent) override;
  HRESULT CloseClient(IDocView2* view) override;
  void SetCloseAnswer(HRESULT answer) { closeAnswer_ = answer; }
  void OnClose(std::function<void(IDocView2*)> handler) { onClose_ = std::move(handler); }
  int CloseRequests() const { return closeRequests_; }

 private:
  HWND parent_;
  HRESULT closeAnswer_ = S_OK;
  int closeRequests_ = 0;
  std::function<void(IDocView2*)> onClose_;
};

// The print object of a host document: a state and a count of performed actions.
class PrintObject final : public HostObject<IHostPrintObject> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetState(VARIANT_BOOL* enabled) override;
  HRESULT Perform() override;
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int Performed() const { return performed_; }

 private:
  bool enabled_ = true;
  int performed_ = 0;
};

// A host document as its views see it: answers IHostDocumentViews and IHostDocumentExtra, and
// hands out its print object (through itself as the intermediate object). Views are recorded as
// they are activated and removed; CanCloseView answers the configured value (true by default).
class HostViewDocument final : public HostObject<IHostDocumentViews, IHostDocumentExtra> {
 public:
  HostViewDocument();
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT CanCloseView(IDocView2* view, VARIANT_BOOL* canClose) override;
  HRESULT ActivateView(IDocView2* view) override;
  HRESULT RemoveView(IDocView2* view) override;
  HRESULT GetPrintHost(IUnknown** printHost) override;

  void SetCanClose(bool canClose) { canClose_ = canClose; }
  PrintObject& Print() { return *print_; }
  const std::vector<IDocView2*>& Activated() const { return activated_; }
  const std::vector<IDocView2*>& Removed() const { return removed_; }

 private:
  ~HostViewDocument() override;
  bool canClose_ = true;
  PrintObject* print_;
  std::vector<IDocView2*> activated_;
  std::vector<IDocView2*> removed_;
};

// ---- The view container of a host document ----------------------------------------------------
// A host document as a container of views and of child containers (IHostViewContainer). The host
// puts its own views in it (HostView: a view of a view class with a type id, such as the trace
// view) and every view it opens for the document from a module's view class (host_view_area.h),
// so that the document finds its own open views by type as it finds the host's. A view closed
// through HostView::Close, or a module view whose close the host was told of (RemoveView), leaves
// its container; every close is recorded in the container tree's log (the name given to the
// view).

class HostViewContainer;

// A host view class answering only its type id (IDocViewClass; the rest E_NOTIMPL).
class HostViewClass final : public HostObject<IDocViewClass> {
 public:
  explicit HostViewClass(LONG typeId) : typeId_(typeId) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetTypeId(LONG* typeId) override;
  HRESULT GetCategory(const GUID**) override { return E_NOTIMPL; }
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT IsCategory(const GUID*) override { return S_FALSE; }
  HRESULT GetTitle(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetModuleInstance(HINSTANCE*) override { return E_NOTIMPL; }
  HRESULT GetFlags(DWORD*) override { return E_NOTIMPL; }
  HRESULT InstallCommands() override { return S_OK; }
  HRESULT CreateView(DWORD, IUnknown*, IDocView2**) override { return E_NOTIMPL; }
  HRESULT GetDocumentInterfaces(IEnumInterface**) override { return E_NOTIMPL; }
  HRESULT AddInstance() override { return S_OK; }
  HRESULT RemoveInstance() override { return S_OK; }
  HRESULT GetInstanceCount(DWORD, LONG*) override { return E_NOTIMPL; }

 private:
  LONG typeId_;
};

// A view the host shows in a container: its name, its class (type id) and Close, which takes it
// out of its container and records the name there.
class HostView final : public HostObject<IDocView2, IHostTraceScroll> {
 public:
  HostView(std::u16string name, LONG typeId);
  // IHostTraceScroll: recorded (the host's trace view scrolls; the others ignore it).
  HRESULT ScrollToPosition(HostPosition position, const HostSelectionKind* kind) override;
  struct Scroll {
    HostPosition position;
    HostSelectionKind kind;
  };
  const std::vector<Scroll>& Scrolls() const { return scrolls_; }
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetTitle(BSTR* title) override;
  HRESULT CanClose(VARIANT_BOOL* canClose) override;
  HRESULT Close() override;
  HRESULT SetViewIndex(LONG) override { return S_OK; }
  HRESULT GetViewIndex(LONG* index) override;
  HRESULT GetViewAddress(ULONGLONG*) override { return E_NOTIMPL; }
  HRESULT Activate() override { return S_OK; }
  HRESULT GetViewClass(IDocViewClass** viewClass) override;
  HRESULT GetDocument(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetExtension(IUnknown** extension) override;
  HRESULT GetFrameIndex(LONG*) override { return E_NOTIMPL; }
  HRESULT SetFrameIndex(LONG) override { return S_OK; }

  const std::u16string& Name() const { return name_; }
  void SetContainer(HostViewContainer* container) { container_ = container; }

 private:
  ~HostView() override;
  std::u16string name_;
  std::vector<Scroll> scrolls_;
  HostViewClass* class_;                    // one reference
  HostViewContainer* container_ = nullptr;  // not held
};

class HostViewContainer final : public HostObject<IHostViewContainer> {
 public:
  HostViewContainer() = default;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetViewCount(LONG* count) override;
  HRESULT GetView(LONG index, IDocView2** view) override;
  HRESULT GetChildCount(LONG* count) override;
  HRESULT GetChild(LONG index, IHostViewContainer** child) override;

  // Adds a host view (held) named `name` of the type id; the view, no added reference.
  HostView* AddView(const std::u16string& name, LONG typeId);
  // Adds any view (one reference of its own) named `name`, after the views already there.
  void AddDocView(IDocView2* view, const std::u16string& name);
  // Adds a child container (held) that shares this container's log; the child.
  HostViewContainer* AddChild();
  // Takes a view out (its reference dropped) and records its name as closed.
  void CloseView(HostView* view);
  // Takes the view out of this container or one of its children (its reference dropped) and
  // records its name as closed; false when the tree does not hold it.
  bool RemoveView(IDocView2* view);
  // The names of the views closed in this container and its children, in order.
  const std::vector<std::u16string>& Closed() const { return log_->closed; }
  // The names of the views left in this container (not its children), in order.
  std::vector<std::u16string> ViewNames() const;

 private:
  ~HostViewContainer() override;
  struct Log {
    std::vector<std::u16string> closed;
  };
  struct Entry {
    IDocView2* view;     // one reference
    HostView* hostView;  // the same object when it is a host view, else null
    std::u16string name;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  std::vector<Entry> views_;
  std::vector<HostViewContainer*> children_;  // one reference each
};

// The registered class object whose IKivClassObject type id is `typeId`, queried for `iid`
// (how the host finds the draw class of an event type); E_NOINTERFACE when none is registered.
HRESULT FindEventDrawClass(DWORD typeId, REFIID iid, void** out);

}  // namespace Kiv
