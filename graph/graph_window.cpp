/*
 * Turns window events into calls on the embedded drawing engine and turns the axis controls'
 * messages into new displayed intervals. Painting goes from EvPaint through the virtual
 * PaintContent into an off-screen bitmap, which is then copied to the screen. The engine gets its
 * window handle in SetupWindow and loses it on destruction. During an axis drag, Receive keeps the
 * window's drag counts and the engine's in step, so that the destructor can give back the counts
 * still held.
 */
#include "graph/graph_window.h"

#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace MGraph1 {

// ---- GraphMenu
// -----------------------------------------------------------------------------------------

bool GraphMenu::Show(HWND window, int x, int y) {
  // A dismissed menu, a failed creation and a command outside the item range all return false, and
  // then no receiver hears OnMenuItemMessage.
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    if (item.id == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Asked before the visibility test, so a receiver can reveal a hidden item as well as hide a
    // shown one. It must not add or clear items here, since the item reference is used again
    // below.
    if (item.receiver != nullptr) item.receiver->Receive(PreDisplayMenuMessage(item.id, &item.state));
    if (!item.state.visible) continue;
    UINT flags = MF_STRING;
    if (item.state.checked) flags |= MF_CHECKED;
    if (!item.state.enabled) flags |= MF_GRAYED;
    // The id carries the item's index, not its position on screen: with a separator at index 1,
    // items 0 and 2 get commands 100 and 102, and 102 leads back to index 2.
    AppendMenuW(menu, flags, kFirstCommand + i, item.state.text.c_str());
  }
  // With TPM_RETURNCMD the call returns the chosen command id, or 0 when nothing was picked.
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, window, nullptr));
  DestroyMenu(menu);
  // The lower bound is tested first because the subtraction is unsigned and would wrap for 0.
  if (command < kFirstCommand || command - kFirstCommand >= items_.size()) return false;
  const Item& chosen = items_[command - kFirstCommand];
  if (chosen.receiver != nullptr) chosen.receiver->Receive(OnMenuItemMessage(chosen.id));
  return true;
}

// ---- GraphWindowBase
// -----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(GraphWindowBase, owl::TWindow)
  EV_WM_RBUTTONDOWN,
  EV_WM_PAINT,
  EV_WM_MOUSEMOVE,
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
  EV_WM_MOUSELEAVE,
END_RESPONSE_TABLE;

GraphWindowBase::GraphWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : owl::TWindow(parent, title, module) {
  // WS_CLIPCHILDREN keeps the copy in EvPaint from painting over child windows such as the axis
  // controls.
  Attr.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

GraphWindowBase::~GraphWindowBase() {
  if (backBuffer_ != nullptr) DeleteObject(backBuffer_);
}

void GraphWindowBase::Layout(const RECT&, bool erase) {
  if (erase) Invalidate(true);
}

void GraphWindowBase::PaintContent(HDC dc, bool, const RECT& rect) {
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
}

// With the default insets a 200 by 100 client area gives (5, 5, 195, 95). A client narrower than
// 10 pixels gives a right edge left of the left one, which GraphWindow::Layout tests for.
RECT GraphWindowBase::Deflated(const RECT& rect) const {
  return RECT{rect.left + insetLeft_, rect.top + insetTop_, rect.right - insetRight_,
              rect.bottom - insetBottom_};
}

void GraphWindowBase::EvPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(HWindow, &ps);
  RECT client{0, 0, 0, 0};
  ::GetClientRect(HWindow, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // A bitmap of the wrong size is dropped even if the new client area is empty; in that case
  // nothing is drawn until there is an area again.
  if (backBuffer_ != nullptr && (width != backWidth_ || height != backHeight_)) {
    DeleteObject(backBuffer_);
    backBuffer_ = nullptr;
  }
  if (backBuffer_ == nullptr && width > 0 && height > 0) {
    // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would
    // yield a monochrome buffer.
    backBuffer_ = CreateCompatibleBitmap(dc, width, height);
    // The size is recorded only on success; after a failure the pointer stays null and the next
    // paint tries again.
    if (backBuffer_ != nullptr) {
      backWidth_ = width;
      backHeight_ = height;
      ++backBufferCreations_;
    }
  }
  if (backBuffer_ != nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, backBuffer_);
    // The buffer still holds the previous frame, so it is cleared before the content is drawn.
    FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PaintContent(memory, true, client);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // The bitmap outlives this DC and must be deselected, since DeleteObject fails on a bitmap
    // that is still selected.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  // Runs even when nothing was drawn, because BeginPaint must be paired with EndPaint.
  EndPaint(HWindow, &ps);
}

// Returning true reports the background as handled; EvPaint covers the whole client area from the
// buffer, so a separate erase would only flicker.
bool GraphWindowBase::EvEraseBkgnd(HDC) { return true; }

void GraphWindowBase::EvSize(owl::uint, const owl::TSize& size) {
  // A minimised window reports size 0 by 0; skipping it keeps the last layout.
  if (size.cx != 0 && size.cy != 0) Layout(RECT{0, 0, size.cx, size.cy}, true);
}

void GraphWindowBase::TrackMouseLeave() {
  if (mouseTracked_) return;
  TRACKMOUSEEVENT request{};
  request.cbSize = sizeof(request);
  request.dwFlags = TME_LEAVE;
  request.hwndTrack = HWindow;
  request.dwHoverTime = HOVER_DEFAULT;
  // Stays false if the request fails, so the next mouse move asks again.
  mouseTracked_ = TrackMouseEvent(&request) != FALSE;
}

void GraphWindowBase::EvMouseMove(owl::uint, const owl::TPoint&) { TrackMouseLeave(); }

void GraphWindowBase::EvRButtonDown(owl::uint, const owl::TPoint& point) {
  if (!menuEnabled_) return;
  owl::TPoint screen = point;
  // TrackPopupMenu expects screen coordinates, while the mouse message gives client ones.
  ClientToScreen(screen);
  menu_.Show(HWindow, screen.x, screen.y);
}

void GraphWindowBase::EvMouseLeave() {
  // Windows drops the tracking request once it has sent the leave message, so the flag is cleared
  // to let the next move ask anew.
  mouseTracked_ = false;
  OnMouseLeave();
}

// ---- GraphWindow
// ---------------------------------------------------------------------------------------

GraphWindow::GraphWindow(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : GraphWindowBase(parent, title, module) {}

GraphWindow::~GraphWindow() { engine_.SetWindow(nullptr); }

void GraphWindow::Layout(const RECT& rect, bool erase) {
  if (erase) Invalidate(true);
  const RECT inner = Deflated(rect);
  // An empty rectangle still passes: a client 10 pixels wide gives width 0 and is laid out, one 9
  // wide gives -1 and is skipped.
  if (inner.right - inner.left >= 0 && inner.bottom - inner.top >= 0) engine_.Layout(inner);
}

void GraphWindow::PaintContent(HDC dc, bool erase, const RECT& rect) {
  engine_.Redraw(dc, erase, Deflated(rect));
}

void GraphWindow::OnMouseLeave() { engine_.OnMouseLeave(); }

void GraphWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  // The window handle exists only from here on, and the engine receives it before its first
  // layout.
  engine_.SetWindow(HWindow);
  Layout(GetClientRect(), false);
}

// ---- Graph2DWindowBase
// ---------------------------------------------------------------------------------

Graph2DWindowBase::Graph2DWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : GraphWindow(parent, title, module) {
  xDrag_ = new GraphDragScaleWindow(this, kGraphScaleXControl, kXAxisId, 0, -1);
  yDrag_ = new GraphDragScaleWindow(this, kGraphScaleYControl, kYAxisId, 0, -1);
  xDrag_->AddReceiver(this);
  yDrag_->AddReceiver(this);
}

Graph2DWindowBase::~Graph2DWindowBase() {
  // Unregistered first, so that deleting the controls cannot send a message into a window that is
  // being destroyed.
  xDrag_->RemoveReceiver(this);
  yDrag_->RemoveReceiver(this);
  // Gives back only this window's share: with an engine count of 3 and 2 drags open here, 1
  // remains.
  engine_.SetXDragCount(engine_.XDragCount() - static_cast<std::int32_t>(xDrags_));
  engine_.SetYDragCount(engine_.YDragCount() - static_cast<std::int32_t>(yDrags_));
  xDrags_ = yDrags_ = 0;
  delete xDrag_;
  delete yDrag_;
}

void Graph2DWindowBase::SetupWindow() {
  GraphWindow::SetupWindow();
  // The controls' axis objects become the engine's axes; a host without axis controls leaves
  // the engine its own windowless axes.
  IGraphScale* x = xDrag_->GetScale();
  IGraphScale* y = yDrag_->GetScale();
  // The axes are replaced as a pair; if either control has none, neither is passed on.
  if (x != nullptr && y != nullptr) {
    engine_.SetScales(x, y, xDrag_->DrivesRange(), yDrag_->DrivesRange());
    Layout(GetClientRect(), false);
  }
  if (!engine_.Initialised()) engine_.Init();
}

void Graph2DWindowBase::ApplyControlRange(bool xAxis) {
  double minimum = 0.0, maximum = 0.0;
  (xAxis ? xDrag_ : yDrag_)->GetRange(&minimum, &maximum);
  engine_.ApplyDomainFromAxis(xAxis, minimum, maximum);
}

// Returns true only for a message it handled; other message types and unknown axis ids return
// false and change nothing.
bool Graph2DWindowBase::Receive(const MessSys::Message& message) {
  if (const auto* begin = dynamic_cast<const MsgBeginDrag*>(&message)) {
    const bool xAxis = begin->axisId == kXAxisId;
    if (!xAxis && begin->axisId != kYAxisId) return false;
    IGraphScale* axis = xAxis ? engine_.XScale() : engine_.YScale();
    // Stays null if the axis is missing or the query fails; the drag is then still counted, with
    // no frozen scale for that axis.
    IGraphScale* frozen = nullptr;
    if (axis != nullptr) {
      void* out = nullptr;
      if (SUCCEEDED(axis->QueryInterface(IID_IGraphScaleRange, &out))) {
        auto* range = static_cast<IGraphScaleRange*>(out);
        range->CreateFrozenCopy(0, &frozen);
        range->Release();
      }
    }
    if (xAxis) {
      // Both frozen scales are set in one call, so the other axis's current one is passed back
      // unchanged.
      engine_.SetFrozenScales(frozen, engine_.FrozenY());
      engine_.SetXDragCount(engine_.XDragCount() + 1);
      ++xDrags_;
    } else {
      engine_.SetFrozenScales(engine_.FrozenX(), frozen);
      engine_.SetYDragCount(engine_.YDragCount() + 1);
      ++yDrags_;
    }
    // Drops the reference this function received from CreateFrozenCopy.
    if (frozen != nullptr) frozen->Release();
    return true;
  }
  if (const auto* end = dynamic_cast<const MsgEndDrag*>(&message)) {
    const bool xAxis = end->axisId == kXAxisId;
    if (!xAxis && end->axisId != kYAxisId) return false;
    // An end without a begin leaves the counts alone and still takes the control's range.
    std::size_t& drags = xAxis ? xDrags_ : yDrags_;
    if (drags > 0) {
      --drags;
      if (xAxis) {
        engine_.SetXDragCount(engine_.XDragCount() - 1);
      } else {
        engine_.SetYDragCount(engine_.YDragCount() - 1);
      }
    }
    ApplyControlRange(xAxis);
    return true;
  }
  if (const auto* scaling = dynamic_cast<const MsgScalingChanged*>(&message)) {
    const bool xAxis = scaling->axisId == kXAxisId;
    if (!xAxis && scaling->axisId != kYAxisId) return false;
    // Copied with a fallback, so a message without a transform sets a default one instead of
    // dereferencing null.
    const Transform pixel = scaling->pixel != nullptr ? *scaling->pixel : Transform{};
    const Transform unit = scaling->unit != nullptr ? *scaling->unit : Transform{};
    if (xAxis) {
      engine_.SetXPixelTransform(pixel);
      engine_.SetXUnitTransform(unit);
    } else {
      engine_.SetYPixelTransform(pixel);
      engine_.SetYUnitTransform(unit);
    }
    ApplyControlRange(xAxis);
    return true;
  }
  if (const auto* autoScale = dynamic_cast<const MsgAutoScale*>(&message)) {
    double minimum = 0.0, maximum = 0.0;
    if (autoScale->axisId == kYAxisId) {
      // Here the interval comes from the engine's own range, not from the control as in the drag
      // branches.
      engine_.GetYRange(&minimum, &maximum);
      engine_.SetYDomain(minimum, maximum);
      return true;
    }
    if (autoScale->axisId == kXAxisId) {
      engine_.GetXRange(&minimum, &maximum);
      engine_.SetXDomain(minimum, maximum);
      return true;
    }
    return false;
  }
  return false;
}

// ---- Graph2DWindow
// -------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(Graph2DWindow, Graph2DWindowBase)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_MOUSEMOVE,
END_RESPONSE_TABLE;

void Graph2DWindow::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  engine_.OnButtonDown(POINT{point.x, point.y});
}

void Graph2DWindow::EvLButtonUp(owl::uint keys, const owl::TPoint& point) {
  engine_.OnButtonUp(keys, POINT{point.x, point.y});
}

void Graph2DWindow::EvMouseMove(owl::uint, const owl::TPoint& point) {
  // This override replaces the base handler, so it must request the leave notification itself;
  // otherwise OnMouseLeave would not be reached.
  TrackMouseLeave();
  engine_.OnMouseDrag(POINT{point.x, point.y});
}

}  // namespace MGraph1
