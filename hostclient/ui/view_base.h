// view_base.h — ViewBase, the window base of every module view, and
// ContextualWindowDecorated::SubclassedWindow, a window that answers the host's
// "KivGetWindowContext" message for the view that made it.
//
// A ViewBase is an OWL window that a document view (doc_view.h) creates inside the host's document
// window. It keeps the host objects of its view without references (the document view keeps them
// alive for the window's whole life), has an event table for the host's copy, print and third
// standard commands and the print action message, draws a size grip in its bottom-right corner and
// answers the corner as the bottom-right sizing border in non-client hit testing (both only while
// the host frame, the window two levels up, is not maximised).
#pragma once
#include <atomic>

#include "foundation/qor_string.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/view_interfaces.h"
#include "platform/owl/controls.h"
#include "platform/owl/window.h"

class ViewBase : public owl::TWindow, public KivCppEventHandler {
  KIV_DECLARE_EVENT_TABLE(ViewBase, KivCppEventHandler)
  DECLARE_RESPONSE_TABLE(ViewBase);

 public:
  // viewClass, docView and hostDocument may be null. The view name is the view class's title.
  ViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
           IUnknown* hostDocument, LPCWSTR title, owl::TModule* module);
  ~ViewBase() override;

  // Text of the host copy and print commands while this view is active.
  virtual Qor::String GetCopyCommandText() = 0;
  virtual Qor::String GetPrintCommandText() = 0;
  virtual bool IsPrintEnabled();
  virtual bool IsCopyEnabled() { return true; }
  virtual bool IsThirdCommandEnabled() { return false; }

  // Low 32 bits the view class's type id, high 32 bits (frame index << 16) | (view index & 0xFFFF)
  // as the document view reports them; 0 without a view class.
  ULONGLONG GetViewAddress() const;
  // The host's print object of the view's document, or null (no reference).
  IHostPrintObject* GetHostPrintObject() const;

  const Qor::String& ViewName() const { return viewName_; }
  owl::TModule* ResourceModule() const { return resourceModule_; }
  IUnknown* HostDocument() const { return hostDocument_; }
  IDocViewClass* ViewClass() const { return viewClass_; }
  IDocView2* DocView() const { return docView_; }
  IHostDocumentExtra* HostDocumentExtra() const { return hostDocumentExtra_; }

  // The size-grip rectangle (client coordinates): the larger of SM_CYVSCROLL and SM_CXHSCROLL,
  // square, in the bottom-right corner.
  RECT GripRect() const;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  LRESULT EvNcHitTest(WPARAM wparam, LPARAM lparam);

 protected:
  bool showSizeGrip_ = true;
  bool sizeGripSizesFrame_ = true;

 private:
  bool FrameMaximised() const;
  void OnUpdateCopy(IKivCommandEnabler* enabler);
  void OnUpdatePrint(IKivCommandEnabler* enabler);
  void OnUpdateThird(IKivCommandEnabler* enabler);
  LONG OnPrintAction();

  owl::TModule* resourceModule_;
  IUnknown* hostDocument_;
  IDocViewClass* viewClass_;
  IDocView2* docView_;
  IHostDocumentExtra* hostDocumentExtra_ = nullptr;
  Qor::String viewName_;
};

// The print command's text in the user-interface language: with primary language 10 (Spanish) a
// text that begins with "&Print" gets "&Imprimir" in place of those six characters; any other text
// or language is returned unchanged.
Qor::String LocalisePrintText(const Qor::String& text, LANGID language);

// Where the user-interface language of the host comes from (null query: the print text is not
// localised).
using ViewUiLanguageQuery = bool (*)(LANGID* language);
void SetViewUiLanguageQuery(ViewUiLanguageQuery query);

// A check box child of `parent` with control id `id` and the caption string `textId` of the
// module's string table (product placeholders replaced): an OWL child object that the parent owns,
// its window made at once when the parent already has one (else when the parent is set up).
owl::TCheckBox* CreateCheckBoxWithResourceText(owl::TWindow* parent, int id, UINT textId,
                                               owl::TModule* module = nullptr);

// The part of a view that owns a subclassed window answering "KivGetWindowContext".
class ContextualWindowDecorated {
 public:
  class SubclassedWindow;
  virtual ~ContextualWindowDecorated();
  // The value the subclassed window answers for the registered message.
  LRESULT WindowContext() const { return windowContext_; }
  void SetWindowContext(LRESULT value) { windowContext_ = value; }
  // Called on WM_SHOWWINDOW of the subclassed window.
  virtual void OnShowChanged(bool shown) = 0;
  // Subclasses `window` (replacing and deleting a previous subclassed window).
  void SubclassWindow(HWND window);
  SubclassedWindow* Subclassed() const { return subclassed_; }

 private:
  LRESULT windowContext_ = 0;
  SubclassedWindow* subclassed_ = nullptr;
};

class ContextualWindowDecorated::SubclassedWindow : public owl::TWindow {
 public:
  SubclassedWindow(HWND window, ContextualWindowDecorated* owner);
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  ContextualWindowDecorated* owner_;
};
