// host_view_area.h — the host's view area: its frame window and the window that holds the views,
// the module's view messages (KIV_MSG_SHOW_VIEW_TYPE, …_PLACE_VIEW, …_RESTORE_VIEW,
// …_WORKFLOW_PANE, …_VIEW_STATE, …_ARRANGE_VIEWS) and the views it opens for them.
//
// Windows. The frame window is the host's main window when one is set, else a top-level window
// of the view area's own; the view client window is a child of the view area's own frame. Both
// are made on first use, with client areas of the set sizes (1000 x 700 until set).
//
// Messages. A view message that no handler took is recorded with its flags, payload and the
// property object attached to it (the property and key words of a host property handle). A
// show (…SHOW_VIEW_TYPE) or placement (…PLACE_VIEW) of a view type the module document has no
// open view of opens one through the registered view class of that type id when there is one
// (IDocViewClass::CreateView with the module document); as in the host, each view gets a frame
// of its own, a child of the view client window, and its client window fills that frame. A
// placement moves the view's frame to its rectangle and remembers the attached property object,
// by which IHostViewLookup finds the view. Without a registered class the message is only
// recorded.
//
// Every view opened for a module document is also one of the views of its host document's view
// container (host_documents.h), named by its title, so the document finds it there as it finds
// the host's own views. A view that closes itself (IDocView2::Close, which asks its client site)
// leaves the container and no longer counts as open: a later show opens a new one. The views of
// a module document close with it (CloseModuleDocument). Everything runs on the host's
// user-interface thread.
#pragma once
#include <cstdint>
#include <vector>

#include "hostclient/view_interfaces.h"

struct ICustomDocument;

namespace Kiv {

class Host;

class HostViewArea final : public IHostViewClientWindow {
 public:
  static constexpr int kDefaultWidth = 1000;
  static constexpr int kDefaultHeight = 700;

  explicit HostViewArea(Host& host) : host_(host) {}
  ~HostViewArea();
  HostViewArea(const HostViewArea&) = delete;
  HostViewArea& operator=(const HostViewArea&) = delete;

  // IHostViewClientWindow (a face of the host application services; not counted).
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetViewClientWindow(HWND* window) override;

  // The frame window (the main window when the host has one), made on first use.
  HWND FrameWindow();
  HWND ViewClientWindow();
  // The client sizes of the view area's own frame and of the view client window.
  void SetFrameClientSize(int width, int height);
  void SetViewClientSize(int width, int height);

  // Whether `id` is one of the view messages.
  static bool IsViewMessage(DWORD id);
  // Records a view message sent to `target` that nobody took, and opens or places a view.
  void Handle(IMessage* message, IMessageHandler* target);

  struct ViewMessage {
    DWORD id = 0;
    DWORD flags = 0;
    std::vector<BYTE> payload;
    bool withProperty = false;
    DWORD propertyId = 0, key1 = 0, key2 = 0;  // of the attached property handle
    bool opened = false;                      // a view was opened for it
  };
  const std::vector<ViewMessage>& Messages() const { return messages_; }

  // An open view of a module document.
  struct OpenView {
    ICustomDocument* document;  // no reference
    LONG typeId;
    IDocView2* view;           // one reference
    IUnknown* property;        // one reference, or null
    IClientSite* site;         // one reference, or null
    HWND window;               // the view's client window
    HWND frame = nullptr;      // the view's frame in the view client window
    bool closed = false;  // closed itself; released with the document's other views
  };
  const std::vector<OpenView>& OpenViews() const { return views_; }
  // The document's open view placed with `property`, or null (no reference).
  IDocView2* FindView(ICustomDocument* document, IUnknown* property) const;
  // Takes the document's views out of its host document's view container, destroys their
  // windows and releases them.
  void CloseViewsOf(ICustomDocument* document);

 private:
  OpenView* FindOpen(ICustomDocument* document, LONG typeId);
  OpenView* Open(ICustomDocument* document, LONG typeId);
  // A view closing itself: no longer open, out of its document's view container. Its references
  // stay until the document's views are closed, as the view is still in its Close.
  void Closing(IDocView2* view);

  Host& host_;
  HWND frame_ = nullptr;
  HWND viewClient_ = nullptr;
  int frameWidth_ = kDefaultWidth, frameHeight_ = kDefaultHeight;
  int viewWidth_ = kDefaultWidth, viewHeight_ = kDefaultHeight;
  std::vector<ViewMessage> messages_;
  std::vector<OpenView> views_;
};

}  // namespace Kiv
