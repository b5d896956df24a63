// graph_window.h — the child window in which a view shows one XY graph.
//
// GraphWindowBase is the OWL window: it paints through a back buffer (kept while the client size
// stays the same), lays out on WM_SIZE, asks for the mouse-leave notification on the first move,
// never erases its background, and shows its context menu on the right button when enabled.
// GraphWindow embeds the drawing engine (5-pixel insets between the client area and the engine's
// client rectangle) and Graph2DWindowBase adds the two axis drag-scaling controls, whose axis
// objects become the engine's axes so the user can drag an axis to pan or zoom it; it hears their
// drag messages. Graph2DWindow passes the left button and the mouse moves on to the engine.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/qor_string.h"
#include "graph/graph_2d_drawer.h"
#include "graph/graph_drag_scale.h"
#include "graph/graph_messages.h"
#include "graph/mess_sys.h"
#include "platform/owl/window.h"

namespace MGraph1 {

// The context menu: items filled by the owner. An item of id 0 is a separator; every other item
// asks its receiver (PreDisplayMenuMessage) just before the menu is built and hears
// OnMenuItemMessage when chosen. Item i has the command id i + 100, hidden items included.
class GraphMenu {
 public:
  struct Item {
    std::int32_t id = 0;
    MessSys::MessageReceiver* receiver = nullptr;
    MenuItemState state;
  };
  static constexpr UINT kFirstCommand = 100;

  void Add(const Item& item) { items_.push_back(item); }
  void Clear() { items_.clear(); }
  std::vector<Item>& Items() { return items_; }
  // Shows the menu at the screen point for `window`; true when an item was chosen and told.
  bool Show(HWND window, int x, int y);

 private:
  std::vector<Item> items_;
};

class GraphWindowBase : public owl::TWindow {
 public:
  GraphWindowBase(owl::TWindow* parent, LPCWSTR title = nullptr, owl::TModule* module = nullptr);
  ~GraphWindowBase() override;

  // Repaints the window (erasing) when `erase` is set.
  virtual void Layout(const RECT& rect, bool erase);
  // Fills the rectangle with the stock light-grey brush.
  virtual void PaintContent(HDC dc, bool erase, const RECT& rect);
  virtual void OnMouseLeave() {}

  GraphMenu& Menu() { return menu_; }
  void EnableMenu(bool enable) { menuEnabled_ = enable; }
  bool MenuEnabled() const { return menuEnabled_; }
  bool MouseTracked() const { return mouseTracked_; }
  // How many back buffers were created (a buffer lives while the client size stays the same).
  int BackBufferCreations() const { return backBufferCreations_; }

  void EvPaint() override;
  bool EvEraseBkgnd(HDC dc) override;
  void EvSize(owl::uint type, const owl::TSize& size) override;
  void EvMouseMove(owl::uint keys, const owl::TPoint& point) override;
  void EvRButtonDown(owl::uint keys, const owl::TPoint& point) override;
  void EvMouseLeave() override;

 protected:
  // Asks for WM_MOUSELEAVE once per stay of the mouse in the window.
  void TrackMouseLeave();
  RECT Deflated(const RECT& rect) const;

  std::int32_t insetLeft_ = 5, insetTop_ = 5, insetRight_ = 5, insetBottom_ = 5;

 private:
  bool mouseTracked_ = false;
  HBITMAP backBuffer_ = nullptr;
  int backWidth_ = -1, backHeight_ = -1;
  int backBufferCreations_ = 0;
  GraphMenu menu_;
  bool menuEnabled_ = false;

  DECLARE_RESPONSE_TABLE(GraphWindowBase);
};

class GraphWindow : public GraphWindowBase {
 public:
  GraphWindow(owl::TWindow* parent, LPCWSTR title = nullptr, owl::TModule* module = nullptr);
  ~GraphWindow() override;

  Graph2DDrawer& Engine() { return engine_; }
  void Layout(const RECT& rect, bool erase) override;
  void PaintContent(HDC dc, bool erase, const RECT& rect) override;
  void OnMouseLeave() override;
  void SetupWindow() override;

 protected:
  Graph2DDrawer engine_;
};

class Graph2DWindowBase : public GraphWindow, public MessSys::MessageReceiver {
 public:
  Graph2DWindowBase(owl::TWindow* parent, LPCWSTR title = nullptr, owl::TModule* module = nullptr);
  ~Graph2DWindowBase() override;

  void SetupWindow() override;
  // The drag-scaling controls' messages (begin and end drag, scaling changed, auto-scale).
  bool Receive(const MessSys::Message& message) override;

  GraphDragScaleWindow* XDragScale() const { return xDrag_; }
  GraphDragScaleWindow* YDragScale() const { return yDrag_; }
  std::size_t XDrags() const { return xDrags_; }
  std::size_t YDrags() const { return yDrags_; }

 private:
  // The control's range becomes the displayed interval, without going back to the control.
  void ApplyControlRange(bool xAxis);

  GraphDragScaleWindow* xDrag_ = nullptr;
  GraphDragScaleWindow* yDrag_ = nullptr;
  // Drags in progress per axis; each holds one count of the engine's drag count.
  std::size_t xDrags_ = 0, yDrags_ = 0;
};

class Graph2DWindow : public Graph2DWindowBase {
 public:
  using Graph2DWindowBase::Graph2DWindowBase;

  void EvLButtonDown(owl::uint keys, const owl::TPoint& point) override;
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point) override;
  void EvMouseMove(owl::uint keys, const owl::TPoint& point) override;

  DECLARE_RESPONSE_TABLE(Graph2DWindow);
};

}  // namespace MGraph1
