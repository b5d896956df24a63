/*
 * Turns view messages into real windows and keeps one list of the views opened for module
 * documents. Handle decodes a message, looks for an open view of that document and type, has Open
 * create one if there is none, and then places it. The windows nest as frame, view client window,
 * one frame per view, and the view's own client window. Closing marks an entry when a view closes
 * itself, while CloseViewsOf removes entries and gives their references back. The list and each
 * document's view container must change together, so both closing paths also update the container.
 */
#include "host/host_view_area.h"

#include <algorithm>
#include <cstring>

#include "host/host_documents.h"
#include "host/host_objects.h"
#include "host/host_views.h"
#include "host/kiv_host.h"
#include "hostclient/kiv_guids.h"
#include "platform/com/com_object.h"
#include "platform/win/user/winuser.h"

namespace Kiv {

namespace {

constexpr char16_t kAreaClass[] = u"VireonixViewArea";

LRESULT CALLBACK AreaProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Without a parent the window is a popup that lacks WS_VISIBLE, so it stays hidden until someone
// shows it; children are visible at once. Neither style has a border or caption, so width and
// height are also the client size and need no adjustment.
HWND MakeWindow(HWND parent, int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &AreaProc;
  wc.lpszClassName = kAreaClass;
  RegisterClassW(&wc);  // fails harmlessly when the class exists
  const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_POPUP;
  return CreateWindowExW(0, kAreaClass, parent != nullptr ? u"Views" : u"Vireonix", style, 0, 0,
                         width, height, parent, nullptr, nullptr, nullptr);
}

// An int32 of the payload at `offset`; 0 past its end.
std::int32_t PayloadInt(const std::vector<BYTE>& payload, std::size_t offset) {
  std::int32_t v = 0;
  // The whole value must fit: in a 16-byte payload offset 12 reads bytes 12 to 15, while offset 16
  // gives 0. Copying the bytes avoids an unaligned read.
  if (offset + sizeof v <= payload.size()) std::memcpy(&v, payload.data() + offset, sizeof v);
  return v;
}

// Two distinct handle objects match when their property id and both keys are equal. Null matches
// nothing, not even null, so a view without a property is never found by one.
bool SameProperty(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a == b) return true;
  auto* ha = dynamic_cast<PropertyHandle*>(a);
  auto* hb = dynamic_cast<PropertyHandle*>(b);
  return ha != nullptr && hb != nullptr && ha->PropertyId() == hb->PropertyId() &&
         ha->Key1() == hb->Key1() && ha->Key2() == hb->Key2();
}

}  // namespace

// Each pass removes at least the front entry, so the loop ends. Views go before the frame because
// their windows lie beneath it; destroying the frame then takes the view client window along.
HostViewArea::~HostViewArea() {
  while (!views_.empty()) CloseViewsOf(views_.front().document);
  if (IsWindow(frame_)) DestroyWindow(frame_);
}

HRESULT HostViewArea::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IHostViewClientWindow) return E_NOINTERFACE;
  *out = static_cast<IHostViewClientWindow*>(this);
  return S_OK;
}

HRESULT HostViewArea::GetViewClientWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = ViewClientWindow();
  return *window != nullptr ? S_OK : E_FAIL;
}

HWND HostViewArea::FrameWindow() {
  if (HWND main = host_.MainWindow()) return main;
  // IsWindow is false both for a null handle and for a destroyed window, so either case makes a
  // new one.
  if (!IsWindow(frame_)) frame_ = MakeWindow(nullptr, frameWidth_, frameHeight_);
  return frame_;
}

HWND HostViewArea::ViewClientWindow() {
  if (!IsWindow(viewClient_)) {
    if (!IsWindow(frame_)) frame_ = MakeWindow(nullptr, frameWidth_, frameHeight_);
    viewClient_ = MakeWindow(frame_, viewWidth_, viewHeight_);
  }
  return viewClient_;
}

void HostViewArea::SetFrameClientSize(int width, int height) {
  frameWidth_ = width;
  frameHeight_ = height;
  if (IsWindow(frame_))
    SetWindowPos(frame_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The size is kept for a window made later and applied at once to an existing one. Frames of views
// already open keep their size; views opened afterwards start with the new one.
void HostViewArea::SetViewClientSize(int width, int height) {
  viewWidth_ = width;
  viewHeight_ = height;
  if (IsWindow(viewClient_))
    SetWindowPos(viewClient_, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HostViewArea::IsViewMessage(DWORD id) {
  return id == KIV_MSG_SHOW_VIEW_TYPE || id == KIV_MSG_PLACE_VIEW || id == KIV_MSG_RESTORE_VIEW ||
         id == KIV_MSG_WORKFLOW_PANE || id == KIV_MSG_VIEW_STATE || id == KIV_MSG_ARRANGE_VIEWS;
}

// The result points into the list, so it is valid only until an entry is added or removed. Entries
// marked closed are skipped, which lets a document have several entries of one type.
HostViewArea::OpenView* HostViewArea::FindOpen(ICustomDocument* document, LONG typeId) {
  for (OpenView& v : views_)
    if (!v.closed && v.document == document && v.typeId == typeId) return &v;
  return nullptr;
}

namespace {
// The view's title, or empty.
std::u16string TitleOf(IDocView2* view) {
  BSTR title = nullptr;
  if (FAILED(view->GetTitle(&title))) return {};
  std::u16string text = title != nullptr ? std::u16string(title, SysStringLen(title)) : u"";
  SysFreeString(title);
  return text;
}
}  // namespace

HostViewArea::OpenView* HostViewArea::Open(ICustomDocument* document, LONG typeId) {
  ComPtr<IDocViewClass> viewClass;
  for (const Host::ClassRecord& record : host_.RegisteredClasses()) {
    if (record.category == nullptr || *record.category != KivViewCategoryGUID ||
        record.typeId != typeId)
      continue;
    record.object->QueryInterface(IID_IDocViewClass, viewClass.ReleaseAndGetVoidAddress());
    // The first record with this category and type decides; if its object has no IDocViewClass, no
    // later record is tried.
    break;
  }
  IDocView2* view = nullptr;
  if (!viewClass || FAILED(viewClass->CreateView(0, document, &view)) || view == nullptr)
    return nullptr;
  OpenView open{document, typeId, view, nullptr, nullptr, nullptr};
  ComPtr<IClientWindow> client;
  view->QueryInterface(IID_IClientWindow, client.ReleaseAndGetVoidAddress());
  if (client) {
    // A frame of the view's own: views never share a parent window, so one view's window going
    // never takes another's with it.
    open.frame = MakeWindow(ViewClientWindow(), viewWidth_, viewHeight_);
    auto* site = new ClientSite(open.frame);
    site->OnClose([this](IDocView2* closing) { Closing(closing); });
    open.site = site;
    // A view whose client window cannot be created still counts as open; it just has an empty
    // frame.
    if (FAILED(client->CreateClientWindow(open.site, &open.window))) open.window = nullptr;
    if (open.window != nullptr) MoveWindow(open.window, 0, 0, viewWidth_, viewHeight_, TRUE);
  }
  views_.push_back(open);
  // The document's views are what its host document's container enumerates.
  if (HostDocument* host = DocumentAttachService::Instance().Find(document))
    host->Views().AddDocView(view, TitleOf(view));
  return &views_.back();
}

// The entry is only marked and its frame hidden; CloseViewsOf destroys and releases later. A
// second call for the same view finds no unmarked entry and does nothing.
void HostViewArea::Closing(IDocView2* view) {
  for (OpenView& v : views_) {
    if (v.closed || v.view != view) continue;
    v.closed = true;
    if (v.frame != nullptr) ShowWindow(v.frame, SW_HIDE);
    if (HostDocument* host = DocumentAttachService::Instance().Find(v.document))
      host->Views().RemoveView(view);
    return;
  }
}

void HostViewArea::Handle(IMessage* message, IMessageHandler* target) {
  ViewMessage record;
  message->GetId(&record.id);
  message->GetFlags(&record.flags);
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (SUCCEEDED(message->GetData(&data, &size)) && data != nullptr)
    record.payload.assign(data, data + size);
  ComPtr<IUnknown> attached;
  if (message->GetAttachedObject(attached.ReleaseAndGetAddressOf()) == S_OK && attached) {
    record.withProperty = true;
    if (auto* handle = dynamic_cast<PropertyHandle*>(attached.Get())) {
      record.propertyId = handle->PropertyId();
      record.key1 = handle->Key1();
      record.key2 = handle->Key2();
    }
  }
  ComPtr<ICustomDocument> document;
  if (target != nullptr)
    target->QueryInterface(IID_ICustomDocument, document.ReleaseAndGetVoidAddress());
  const bool opens = record.id == KIV_MSG_SHOW_VIEW_TYPE || record.id == KIV_MSG_PLACE_VIEW;
  if (opens && document) {
    // A payload too short to hold the type id is treated as type 0.
    const LONG typeId = PayloadInt(record.payload, 4);
    OpenView* view = FindOpen(document.Get(), typeId);
    if (view == nullptr) {
      view = Open(document.Get(), typeId);
      record.opened = view != nullptr;
    }
    if (view != nullptr && record.id == KIV_MSG_PLACE_VIEW) {
      // The first property attached by a placement stays; later placements move the view but do
      // not replace it.
      if (attached && view->property == nullptr) {
        view->property = attached.Get();
        view->property->AddRef();
      }
      if (view->frame != nullptr) {
        // The payload holds edges, not a size: left 100, top 50, right 500, bottom 350 gives a
        // frame of 400 by 300. The client window then starts at 0, 0 because its position is
        // relative to that frame.
        const std::int32_t left = PayloadInt(record.payload, 12);
        const std::int32_t top = PayloadInt(record.payload, 16);
        const std::int32_t width = PayloadInt(record.payload, 20) - left;
        const std::int32_t height = PayloadInt(record.payload, 24) - top;
        MoveWindow(view->frame, left, top, width, height, TRUE);
        if (view->window != nullptr) MoveWindow(view->window, 0, 0, width, height, TRUE);
      }
    }
  }
  // Recorded last, so that the entry already tells whether a view was opened.
  messages_.push_back(std::move(record));
}

IDocView2* HostViewArea::FindView(ICustomDocument* document, IUnknown* property) const {
  for (const OpenView& v : views_)
    if (!v.closed && v.document == document && SameProperty(v.property, property)) return v.view;
  return nullptr;
}

void HostViewArea::CloseViewsOf(ICustomDocument* document) {
  std::vector<OpenView> closing;
  // The entries leave the list before any view is called, so a view that reports its closing
  // during the teardown finds no entry here. They are plain copies: the references move along
  // without a count change.
  auto keep = std::stable_partition(views_.begin(), views_.end(),
                                    [&](const OpenView& v) { return v.document != document; });
  closing.assign(keep, views_.end());
  views_.erase(keep, views_.end());
  HostDocument* host = DocumentAttachService::Instance().Find(document);
  for (OpenView& v : closing) {
    // A view that closed itself has already left the container.
    if (!v.closed && host != nullptr) host->Views().RemoveView(v.view);
    ComPtr<IClientWindow> client;
    v.view->QueryInterface(IID_IClientWindow, client.ReleaseAndGetVoidAddress());
    // The view destroys its own client window first; destroying the frame before that would take
    // the child window away from under it.
    if (client && v.window != nullptr) client->DestroyClientWindow();
    if (v.frame != nullptr && IsWindow(v.frame)) DestroyWindow(v.frame);
    v.view->Release();
    if (v.property != nullptr) v.property->Release();
    if (v.site != nullptr) v.site->Release();
  }
}

}  // namespace Kiv
