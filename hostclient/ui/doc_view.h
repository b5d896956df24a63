// doc_view.h — the document view: the host-facing COM object of one open module view.
//
// The host holds its IDocView2 face and drives its IClientWindow face: CreateClientWindow makes
// the module's view window (through the view class's factory) as a child of the window the host's
// client site gives, Close and DestroyClientWindow end it. The document view holds the view class
// and the host document with one reference each, counts itself on the view class from construction
// to destruction, and owns a proxy event handler to which the view window's event handler is
// attached, so host commands, observer events and messages addressed to the document view reach
// the view window's event table. A reference count reaching zero deletes the object.
#pragma once
#include <atomic>

#include "hostclient/view_interfaces.h"

namespace owl {
class TWindow;
class TModule;
}  // namespace owl
class ViewBase;
class KivOwlDocViewClass;
class KivProxyEventHandler;

class KivOwlDocView final : public IDocView2, public IClientWindow {
 public:
  KivOwlDocView(KivOwlDocViewClass* viewClass, IUnknown* hostDocument, owl::TModule* module);

  // IUnknown (shared by both faces)
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IView / IDocView / IDocView2
  HRESULT GetTitle(BSTR* title) override;
  HRESULT CanClose(VARIANT_BOOL* canClose) override;
  HRESULT Close() override;
  HRESULT SetViewIndex(LONG index) override;
  HRESULT GetViewIndex(LONG* index) override;
  HRESULT GetViewAddress(ULONGLONG* address) override;
  HRESULT Activate() override;
  HRESULT GetViewClass(IDocViewClass** viewClass) override;
  HRESULT GetDocument(IUnknown** hostDocument) override;
  HRESULT GetExtension(IUnknown** extension) override;
  HRESULT GetFrameIndex(LONG* index) override;
  HRESULT SetFrameIndex(LONG index) override;

  // IClientWindow
  HRESULT CreateClientWindow(IClientSite* site, HWND* window) override;
  HRESULT DestroyClientWindow() override;
  HRESULT Reserved() override;
  HRESULT GetClientSite(IClientSite** site) override;

  // Makes the view window through the class's factory and attaches its event handler to this
  // document view's proxy; null when the factory gives none. Exceptions propagate.
  ViewBase* CreateViewWindow(owl::TWindow* parent, owl::TModule* module);
  ViewBase* ViewWindow() const { return viewWindow_; }
  KivProxyEventHandler* Proxy() const { return proxy_; }
  bool Closed() const { return closed_; }

 private:
  ~KivOwlDocView();
  void DeleteViewWindow();

  std::atomic<LONG> refs_{0};
  owl::TModule* module_;
  IClientSite* site_ = nullptr;  // no reference
  ViewBase* viewWindow_ = nullptr;
  // The wrapper of a foreign parent handle, shared with the other views under that handle; this
  // view holds it once while its window lives.
  owl::TWindow* aliasParent_ = nullptr;
  bool closed_ = false;
  KivProxyEventHandler* proxy_;
  LONG viewIndex_ = 0;
  LONG frameIndex_ = 0;
  KivOwlDocViewClass* viewClass_;
  IUnknown* hostDocument_;
};
