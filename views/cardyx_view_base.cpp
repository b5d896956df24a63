/*
 * Connects a view window to its recording's document and, where it has one, a setting model.
 * Construction resolves both, SetupWindow subscribes to them and replays the model's settings as
 * one change, and from then on document event 33 ends in Refresh. Separately, Paint hides row
 * controls that an edge cuts before the base class draws, and view fonts come from a cache shared
 * by the whole process.
 */
#include "views/cardyx_view_base.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "document/cardyx_document.h"
#include "foundation/ui/window_utils.h"
#include "document/model_events.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {

namespace {
const DWORD* ViewsRefreshEventId() {
  return RunTimeIdPointer<CardyxDocumentGUID, kViewsRefreshEvent>();
}

// The view fonts made so far, one for each vertical DPI: the views at one DPI share one, and a
// view at another DPI (a picture drawn at 144 DPI after one at 96) gets its own.
std::map<UINT, HFONT> g_viewFonts;
}  // namespace

EventTableEntry CardyxViewBase::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<CardyxViewBase, LONG_PTR>(&ViewsRefreshEventId,
                                              &CardyxViewBase::OnDocumentEvent33),
    EventTableEnd()};

DEFINE_RESPONSE_TABLE1(CardyxViewBase, ViewBase)
EV_WM_DESTROY, END_RESPONSE_TABLE;

CardyxViewBase::CardyxViewBase(owl::TWindow* parent, IDocViewClass* viewClass,
                               IDocView2* docView, IUnknown* hostDocument,
                               const Qor::String& viewName, owl::TModule* module, int modelId)
    : ViewBase(parent, viewClass, docView, hostDocument, viewName.c_str(), module),
      name_(viewName),
      modelId_(modelId) {
  // Must come before the model lookup, which needs document_. Without a document, or with
  // kNoViewModel, model_ stays empty.
  BindDocument(hostDocument);
  if (document_ != nullptr && modelId_ != kNoViewModel) model_ = document_->GetModel(modelId_);
}

CardyxViewBase::~CardyxViewBase() = default;

void CardyxViewBase::BindDocument(IUnknown* hostDocument) {
  document_ = nullptr;
  if (hostDocument != nullptr) {
    void* face = nullptr;
    if (SUCCEEDED(hostDocument->QueryInterface(IID_ICardyxDocInterface, &face)) && face) {
      auto* docInterface = static_cast<ICardyxDocInterface*>(face);
      // The downcast requires the object behind the interface to be a CardyxDocument. The
      // reference that QueryInterface added is given back straight after.
      document_ = static_cast<CardyxDocument*>(docInterface);
      docInterface->Release();  // the view never outlives the document
    }
  }
  Attr.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void CardyxViewBase::SetupWindow() {
  if (document_ != nullptr) AddSubject(document_->Subject());
  if (model_) AddSubject(static_cast<ISubject*>(static_cast<Model*>(model_.get())));
  // Creates the child controls, so it has to precede the replayed event below, whose handler fills
  // them.
  ViewBase::SetupWindow();
  if (model_) {
    // Every setting the model binds, as if all had just changed: the view initialises its
    // controls through its ordinary model-changed handler.
    ModelChangedPayload payload{model_.get(), model_->GetBoundSettingIds()};
    // The payload lives on this stack frame, so a handler may use it only during the call. Without
    // a proxy the initial fill is skipped.
    if (KivProxyEventHandler* proxy = Proxy())
      static_cast<IObserver*>(proxy)->OnEvent(static_cast<ISubject*>(model_.get()),
                                              GetModelChangedEventId(), 0,
                                              reinterpret_cast<LONG_PTR>(&payload));
  }
}

namespace {

// Whether the window is a single-row control whose text an edge can cut.
bool IsRowControl(HWND window) {
  // A failed call leaves the buffer empty and a longer class name is cut to 31 characters; neither
  // can match the four names below. Case is folded because window class names are
  // case-insensitive.
  char16_t name[32] = {};
  ::GetClassNameW(window, name, 32);
  std::u16string cls(name);
  for (char16_t& c : cls) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return cls == u"button" || cls == u"static" || cls == u"edit" || cls == u"combobox";
}

}  // namespace

// Compares in screen coordinates, walking from the window's parent up to and including the view.
// Touching an edge still fits: with a client area ending at x = 200, a right edge of 200 passes
// and 201 fails.
bool CardyxViewBase::FitsInside(HWND view, HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  for (HWND area = ::GetParent(window); area != nullptr; area = ::GetParent(area)) {
    RECT client{};
    ::GetClientRect(area, &client);
    ::MapWindowPoints(area, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (r.left < client.left || r.top < client.top || r.right > client.right ||
        r.bottom > client.bottom)
      return false;
    if (area == view) break;
  }
  return true;
}

// Restores first, then hides. Only controls recorded in cutControls_ are ever shown again, so one
// that other code hid stays hidden.
void CardyxViewBase::HideCutControls() {
  if (HWindow == nullptr) return;
  // Those hidden for the edge come back where they fit now (and were not shown meanwhile).
  std::erase_if(cutControls_, [this](HWND control) {
    if (!::IsWindow(control)) return true;
    // Already visible, so it leaves the list; the walk below records it again if it is still cut.
    if (::IsWindowVisible(control)) return true;
    if (!FitsInside(HWindow, control)) return false;
    ::ShowWindow(control, SW_SHOWNA);
    return true;
  });
  struct Walk {
    HWND view;
    std::vector<HWND>* cut;
  } walk{HWindow, &cutControls_};
  ::EnumChildWindows(
      HWindow,
      [](HWND child, LPARAM param) -> BOOL {
        // The callback captures nothing, as Win32 needs a plain function pointer, so its state
        // travels through the LPARAM. The enumeration also reaches nested children.
        auto* w = reinterpret_cast<Walk*>(param);
        if (!::IsWindowVisible(child) || !IsRowControl(child) || FitsInside(w->view, child))
          return TRUE;
        ::ShowWindow(child, SW_HIDE);
        if (std::find(w->cut->begin(), w->cut->end(), child) == w->cut->end())
          w->cut->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
}

void CardyxViewBase::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  HideCutControls();
  ViewBase::Paint(dc, erase, rect);
}

void CardyxViewBase::EvDestroy() {
  if (Proxy() != nullptr) AttachProxy(nullptr);
  ViewBase::EvDestroy();
}

// The cast through DWORD keeps the low 32 bits, so a sign-extended 0xFFFFFFFF80000000 arrives as
// 0x80000000.
void CardyxViewBase::OnDocumentEvent33(LONG_PTR flags) {
  Refresh(static_cast<std::uint32_t>(static_cast<DWORD>(flags)));
}

Qor::String CardyxViewBase::GetChildText(int controlId) const {
  HWND child = HWindow != nullptr ? ::GetDlgItem(HWindow, controlId) : nullptr;
  if (child == nullptr) return Qor::String();
  const int length = ::GetWindowTextLengthW(child);
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
  ::GetWindowTextW(child, buffer.data(), length + 1);
  return Qor::String(std::u16string_view(buffer.data()));
}

UINT CardyxViewBase::ViewFontDpi() {
  return HWindow != nullptr ? GetWindowDpi(HWindow).second : 96;
}

HFONT CardyxViewBase::ViewFont() {
  // A first lookup inserts a null entry, which the reference then fills. A failed creation leaves
  // it null, so the next call tries again. Callers must not delete the shared font.
  HFONT& font = g_viewFonts[ViewFontDpi()];
  if (font == nullptr) font = CreateViewFont();
  return font;
}

HFONT CardyxViewBase::CreateViewFont() {
  const UINT dpi = ViewFontDpi();
  LOGFONTW lf{};
  // A positive height asks for the cell height. 96 DPI gives 13, 120 gives 16 (16.25 truncated)
  // and 144 gives 19.
  lf.lfHeight = static_cast<LONG>(13u * dpi / 96u);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return ::CreateFontIndirectW(&lf);
}

}  // namespace Cardyx
