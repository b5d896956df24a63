/*
 * Gives a document view its window inside the host: answers the host's command and print messages,
 * draws and hit-tests the corner grip, and packs the view's address. The constructor takes the
 * title and extra interface from the host objects once. Later the event table runs the update
 * handlers, which ask the virtual text and enable methods and pass the answers to the host's
 * enabler. Print state and print action both start from GetHostPrintObject, which looks the object
 * up afresh on each call.
 */
#include "hostclient/ui/view_base.h"

#include <algorithm>

#include "foundation/branded_string.h"
#include "platform/owl/dc.h"
#include "platform/win/kernel/module.h"

namespace {
ViewUiLanguageQuery uiLanguageQuery = nullptr;
}  // namespace

void SetViewUiLanguageQuery(ViewUiLanguageQuery query) { uiLanguageQuery = query; }

Qor::String LocalisePrintText(const Qor::String& text, LANGID language) {
  // Built once per process: the English prefix and its Spanish replacement.
  static const Qor::String english(u"&Print");
  static const Qor::String spanish(u"&Imprimir");
  // The low byte is the primary language, so regional variants match too: 0x0C0A gives 10 and goes
  // on, 0x0409 gives 9 and returns the text as it came.
  if ((language & 0xFF) != 10) return text;
  const std::u16string_view view = text.View();
  // Only a match at the very start counts: "&Print Loop" becomes "&Imprimir Loop", while
  // "Re&Print" is found at 2 and stays unchanged.
  if (view.find(english.View()) != 0) return text;
  std::u16string result(spanish.View());
  result.append(view.substr(english.Length()));
  return Qor::String(std::u16string_view(result));
}

// Host commands and the print action arrive through this table, window messages through the
// response table below; a handler is reached only from the table that lists it.
EventTableEntry ViewBase::kivEventTable[] = {
    EventTableHeader(),
    OnCommandUpdate<ViewBase>(&FixedId<KIV_CMD_COPY>, &ViewBase::OnUpdateCopy),
    OnCommandUpdate<ViewBase>(&FixedId<KIV_CMD_PRINT>, &ViewBase::OnUpdatePrint),
    OnCommandUpdate<ViewBase>(&FixedId<KIV_CMD_THIRD>, &ViewBase::OnUpdateThird),
    OnMessage<ViewBase>(&FixedId<KIV_MSG_PRINT_ACTION>, 0xFFFF, &ViewBase::OnPrintAction),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(ViewBase, owl::TWindow)
EV_MESSAGE(WM_NCHITTEST, EvNcHitTest), END_RESPONSE_TABLE;

ViewBase::ViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, LPCWSTR title, owl::TModule* module)
    : owl::TWindow(parent, title, module),
      resourceModule_(module),
      hostDocument_(hostDocument),
      viewClass_(viewClass),
      docView_(docView) {
  if (viewClass_ != nullptr) {
    BSTR name = nullptr;
    // The result code is not consulted; a name still null afterwards leaves viewName_ empty.
    viewClass_->GetTitle(&name);
    if (name != nullptr) {
      viewName_ = Qor::String(std::u16string_view(name, SysStringLen(name)));
      SysFreeString(name);
    }
  }
  if (hostDocument_ != nullptr) {
    void* extra = nullptr;
    if (SUCCEEDED(hostDocument_->QueryInterface(IID_IHostDocumentExtra, &extra)) && extra) {
      hostDocumentExtra_ = static_cast<IHostDocumentExtra*>(extra);
      hostDocumentExtra_->Release();  // kept without a reference
    }
  }
}

// The first child is fetched anew on each pass, because a deleted child leaves the list and would
// invalidate an iterator.
ViewBase::~ViewBase() {
  // Child windows may hold this view's event handler (a table window adds itself as a child of
  // it and removes itself when it goes). ~TWindow would delete them only after the handler base
  // is gone, so they go here, while the handler is still whole.
  while (!Children().empty()) delete Children().front();
}

ULONGLONG ViewBase::GetViewAddress() const {
  if (viewClass_ == nullptr) return 0;
  LONG typeId = 0, frame = 0, view = 0;
  viewClass_->GetTypeId(&typeId);
  // Without a document view both indexes stay 0 and the address still carries the type id.
  if (docView_ != nullptr) {
    docView_->GetFrameIndex(&frame);
    docView_->GetViewIndex(&view);
  }
  // Frame 2, view 3 and type id 0x105 give high 0x00020003 and the address 0x0002000300000105. The
  // DWORD casts stop a negative LONG from sign-extending into the neighbouring fields. Only the
  // low 16 bits of the frame survive the later shift by 32.
  const ULONGLONG high = (static_cast<ULONGLONG>(static_cast<DWORD>(frame)) << 16) |
                         (static_cast<DWORD>(view) & 0xFFFF);
  return (high << 32) | static_cast<DWORD>(typeId);
}

// Walks from the document to its views interface, then to the print host and its print object; a
// missing link on the way gives null. Callers must not release the result.
IHostPrintObject* ViewBase::GetHostPrintObject() const {
  if (hostDocument_ == nullptr) return nullptr;
  void* views = nullptr;
  if (FAILED(hostDocument_->QueryInterface(IID_IHostDocumentViews, &views)) || !views)
    return nullptr;
  IUnknown* printHost = nullptr;
  static_cast<IHostDocumentViews*>(views)->GetPrintHost(&printHost);
  static_cast<IHostDocumentViews*>(views)->Release();
  if (printHost == nullptr) return nullptr;
  void* print = nullptr;
  printHost->QueryInterface(IID_IHostPrintObject, &print);
  printHost->Release();
  // Both references are dropped; the objects live as long as the host document.
  if (print != nullptr) static_cast<IHostPrintObject*>(print)->Release();
  return static_cast<IHostPrintObject*>(print);
}

bool ViewBase::IsPrintEnabled() {
  IHostPrintObject* print = GetHostPrintObject();
  // Starts as false, so a missing print object disables the command. The test is against 0 because
  // VARIANT_TRUE is -1.
  VARIANT_BOOL state = VARIANT_FALSE;
  if (print != nullptr) print->GetState(&state);
  return state != 0;
}

void ViewBase::OnUpdateCopy(IKivCommandEnabler* enabler) {
  // The local keeps the buffer behind c_str() alive until SetText has returned.
  const Qor::String text = GetCopyCommandText();
  enabler->SetText(text.c_str());
  enabler->Enable(IsCopyEnabled() ? VARIANT_TRUE : VARIANT_FALSE);
}

void ViewBase::OnUpdatePrint(IKivCommandEnabler* enabler) {
  Qor::String text = GetPrintCommandText();
  LANGID language = 0;
  if (uiLanguageQuery != nullptr && uiLanguageQuery(&language))
    text = LocalisePrintText(text, language);
  enabler->SetText(text.c_str());
  enabler->Enable(IsPrintEnabled() ? VARIANT_TRUE : VARIANT_FALSE);
}

void ViewBase::OnUpdateThird(IKivCommandEnabler* enabler) {
  enabler->Enable(IsThirdCommandEnabled() ? VARIANT_TRUE : VARIANT_FALSE);
}

LONG ViewBase::OnPrintAction() {
  // Without a print object nothing is performed, and the message still counts as handled.
  if (IHostPrintObject* print = GetHostPrintObject()) print->Perform();
  return 0;  // handled
}

RECT ViewBase::GripRect() const {
  // With metrics of 17 and 20 and a 400 x 300 client area, the grip runs from (380, 280) to (400,
  // 300).
  const int g = std::max(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXHSCROLL));
  // The client rectangle rather than the creation attributes, so that the grip follows the
  // window after the host frame has resized it.
  const owl::TRect client = GetClientRect();
  return RECT{client.right - g, client.bottom - g, client.right, client.bottom};
}

bool ViewBase::FrameMaximised() const {
  // A window not yet created, or one with no grandparent, counts as not maximised.
  HWND parent = HWindow ? GetParent(HWindow) : nullptr;
  HWND frame = parent ? GetParent(parent) : nullptr;
  return frame != nullptr && IsZoomed(frame);
}

void ViewBase::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  if (showSizeGrip_) {
    RECT grip = GripRect();
    // A maximised frame cannot be sized by its corner, so plain button colour covers the place of
    // the grip.
    if (FrameMaximised())
      FillRect(dc, &grip, GetSysColorBrush(COLOR_BTNFACE));
    else
      DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  owl::TWindow::Paint(dc, erase, rect);
}

LRESULT ViewBase::EvNcHitTest(WPARAM, LPARAM lparam) {
  if (!FrameMaximised() && sizeGripSizesFrame_) {
    // Hit-test coordinates are screen based and signed, negative on monitors left of or above the
    // primary one; they must become client coordinates before the comparison with GripRect.
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ::ScreenToClient(HWindow, &p);
    const RECT grip = GripRect();
    if (p.x >= grip.left && p.x < grip.right && p.y >= grip.top && p.y < grip.bottom)
      return 17;  // HTBOTTOMRIGHT: the host frame is sized from its corner
  }
  return DefaultProcessing();
}

// ---- ContextualWindowDecorated ----------------------------------------------------------------

ContextualWindowDecorated::~ContextualWindowDecorated() { delete subclassed_; }

void ContextualWindowDecorated::SubclassWindow(HWND window) {
  // The previous object goes before the new one hooks its window, so the two are never in place
  // together.
  delete subclassed_;
  subclassed_ = new SubclassedWindow(window, this);
}

ContextualWindowDecorated::SubclassedWindow::SubclassedWindow(HWND window,
                                                              ContextualWindowDecorated* owner)
    : owl::TWindow(window), owner_(owner) {
  // Must follow the setting of owner_: from here on messages can reach WindowProc, which uses
  // owner_ unchecked.
  Subclass();
}

LRESULT ContextualWindowDecorated::SubclassedWindow::WindowProc(UINT msg, WPARAM wparam,
                                                                LPARAM lparam) {
  // Registering the same text again returns the same id, so the repeated call is harmless. This
  // answer skips default handling, whereas WM_SHOWWINDOW notifies the owner and then continues to
  // the base.
  if (msg == RegisterWindowMessageW(u"KivGetWindowContext")) return owner_->WindowContext();
  if (msg == WM_SHOWWINDOW) owner_->OnShowChanged(wparam != 0);
  return owl::TWindow::WindowProc(msg, wparam, lparam);
}

// ---- CreateCheckBoxWithResourceText ----------------------------------------------------------

owl::TCheckBox* CreateCheckBoxWithResourceText(owl::TWindow* parent, int id, UINT textId,
                                               owl::TModule* module) {
  // A module without an instance handle falls back to this module's own string table.
  HMODULE resources = module != nullptr && module->GetInstance() != nullptr
                          ? module->GetInstance()
                          : ThisModuleHandle();
  const Qor::String caption = LoadBrandedString(resources, textId, true);
  // Position and size are all 0, so the caller has to lay the box out before it can be seen.
  auto* box = new owl::TCheckBox(parent, id, caption.c_str(), 0, 0, 0, 0, module);
  if (parent != nullptr && parent->GetHandle() != nullptr) box->Create();
  return box;
}
