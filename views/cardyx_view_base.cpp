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
      document_ = static_cast<CardyxDocument*>(docInterface);
      docInterface->Release();  // the view never outlives the document
    }
  }
  Attr.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void CardyxViewBase::SetupWindow() {
  if (document_ != nullptr) AddSubject(document_->Subject());
  if (model_) AddSubject(static_cast<ISubject*>(static_cast<Model*>(model_.get())));
  ViewBase::SetupWindow();
  if (model_) {
    // Every setting the model binds, as if all had just changed: the view initialises its
    // controls through its ordinary model-changed handler.
    ModelChangedPayload payload{model_.get(), model_->GetBoundSettingIds()};
    if (KivProxyEventHandler* proxy = Proxy())
      static_cast<IObserver*>(proxy)->OnEvent(static_cast<ISubject*>(model_.get()),
                                              GetModelChangedEventId(), 0,
                                              reinterpret_cast<LONG_PTR>(&payload));
  }
}

void CardyxViewBase::EvDestroy() {
  if (Proxy() != nullptr) AttachProxy(nullptr);
  ViewBase::EvDestroy();
}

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
  HFONT& font = g_viewFonts[ViewFontDpi()];
  if (font == nullptr) font = CreateViewFont();
  return font;
}

HFONT CardyxViewBase::CreateViewFont() {
  const UINT dpi = ViewFontDpi();
  LOGFONTW lf{};
  lf.lfHeight = static_cast<LONG>(13u * dpi / 96u);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return ::CreateFontIndirectW(&lf);
}

}  // namespace Cardyx
