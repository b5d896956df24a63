// data_window.h — the windows of a data pane: DataWinBase (the OWL window every data window is
// built on) and DataWin<P> (that window joined with a pane class P, which it serves).
//
// DataWinBase loads the accelerators "TRELLDRAWACCELS" (arrows scroll by a line, Shift+arrows by
// a page), routes the messages a pane needs to virtual handlers, and creates the pane's scroll bar
// and zoom control as children of its own parent. The first data window of the process installs
// a keyboard hook on its thread: while the mouse is over a data window, holding Ctrl shows the
// four-way move cursor and releasing it restores the cursor shown before. The hook is removed
// when the library unloads (RemoveKeyboardHook), so that no hook outlives its procedure.
//
// DataWin<P> hands every message to the pane, paints the pane under the pane's data lock and
// turns the accelerator commands into WM_HSCROLL requests to the pane's scroll bar. Nothing
// thrown by the pane or a drawer leaves the window procedure: a failed paint fills the painted
// rectangle with the pane's background, any other message is answered 0.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <utility>

#include "platform/owl/dc.h"
#include "platform/owl/window.h"
#include "platform/win/gdi/wingdi.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {

// The accelerator commands and the scroll request each becomes.
inline constexpr int kCmdScrollLineLeft = 16802;   // SB_LINEUP
inline constexpr int kCmdScrollLineRight = 16803;  // SB_LINEDOWN
inline constexpr int kCmdScrollPageLeft = 16804;   // SB_PAGEUP
inline constexpr int kCmdScrollPageRight = 16805;  // SB_PAGEDOWN
inline constexpr int kScrollBarId = 100;

// The window's rectangle in its parent's client coordinates (empty for no window).
RECT WindowRectInParent(HWND window);

class DataWinBase : public owl::TWindow {
 public:
  // An untitled child of `parent`; installs the keyboard hook when the process has none.
  explicit DataWinBase(owl::TWindow* parent);
  ~DataWinBase() override;

  // The controls, children of this window's parent (created at once when the parent exists).
  virtual ScrollBarElement* CreateScrollBarFor(DataPane& pane);
  virtual ZoomControlElement* CreateZoomControlFor(DataPane& pane, std::int32_t flags);
  // Window operations; each does nothing (or leaves `rect` unchanged) without a handle.
  virtual void MoveWindowTo(int x, int y, int width, int height, bool repaint);
  // ScrollWindowEx by dx over `rect`, clipped to it, invalidating what is uncovered.
  virtual void ScrollWindowBy(int dx, const RECT& rect);
  virtual void InvalidateWindow(bool erase);
  virtual void InvalidateWindowRect(const RECT& rect, bool erase);
  virtual void GetClientRectangle(RECT* rect) const;

  // Base handlers: the OWL defaults except erase (answered as done without erasing), wheel (not
  // handled), left button up (focus first), mouse move and leave (the mouse-inside flag) and set
  // cursor (handled, untouched, when the message is for another window).
  bool EvEraseBkgnd(HDC dc) override;
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point) override;
  void EvMouseWheel(owl::uint keys, int delta, const owl::TPoint& point) override;
  void EvMouseMove(owl::uint keys, const owl::TPoint& point) override;
  void EvMouseLeave() override;
  bool EvSetCursor(HWND window, owl::uint hitTest, owl::uint message) override;
  LRESULT EvNotify(owl::uint id, NMHDR& info) override;
  virtual LRESULT EvInitMenuPopup(WPARAM menu, LPARAM position);
  virtual LRESULT EvUninitMenuPopup(WPARAM menu, LPARAM);
  virtual LRESULT EvMenuSelect(WPARAM item, LPARAM menu);

  // Catches what a handler throws (see above).
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // Process-wide state: the installed hook (null when none) and whether the mouse is in a data
  // window. RemoveKeyboardHook unhooks it; the next data window installs it again.
  static HHOOK KeyboardHook();
  static void RemoveKeyboardHook();
  static bool MouseInside();

 protected:
  static void SetMouseInside(bool inside);
  // Paints the fault fallback: `rect` filled with `colour`.
  static void FillFaulted(HDC dc, const RECT& rect, COLORREF colour);
  // What a caught exception leaves on the screen for a failed paint; the base fills with white.
  virtual void PaintAfterFault(HDC dc, const RECT& rect);

  DECLARE_RESPONSE_TABLE(DataWinBase);
};

template <class P>
class DataWin : public DataWinBase, public P {
 public:
  // The pane is built from `paneArgs`.
  template <class... A>
  explicit DataWin(owl::TWindow* parent, A&&... paneArgs)
      : DataWinBase(parent), P(std::forward<A>(paneArgs)...) {}
  // The window goes first, while the pane it serves still exists.
  ~DataWin() override {
    if (HWindow != nullptr && ::IsWindow(HWindow)) ::DestroyWindow(HWindow);
    if (updateRegion_ != nullptr) ::DeleteObject(updateRegion_);
  }

  // ---- The pane's window services
  UINT_PTR SetTimer(UINT_PTR id, UINT ms) override {
    return HWindow != nullptr ? ::SetTimer(HWindow, id, ms, nullptr) : 0;
  }
  void KillTimer(UINT_PTR id) override {
    if (HWindow != nullptr) ::KillTimer(HWindow, id);
  }
  void InvalidateRect(const RECT& rect, bool erase) override {
    InvalidateWindowRect(rect, erase);
  }
  void InvalidateAll(bool erase) override { InvalidateWindow(erase); }
  void ScrollWindow(int dx, const RECT& rect) override { ScrollWindowBy(dx, rect); }
  // Whatever the question: whether the window is enabled (true without one).
  bool IsEnabled(int) override { return HWindow == nullptr || ::IsWindowEnabled(HWindow); }
  ScrollBarElement* CreateScrollBar() override { return CreateScrollBarFor(*this); }
  ZoomControlElement* CreateZoomControl(std::int32_t flags) override {
    return CreateZoomControlFor(*this, flags);
  }
  void MoveWindow(int x, int y, int width, int height, bool repaint) override {
    MoveWindowTo(x, y, width, height, repaint);
  }
  void UpdateWindow() override {
    if (HWindow != nullptr) ::UpdateWindow(HWindow);
  }

  // ---- Messages
  LRESULT EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override {
    int code = -1;
    switch (static_cast<int>(id)) {
      case kCmdScrollLineLeft: code = SB_LINEUP; break;
      case kCmdScrollLineRight: code = SB_LINEDOWN; break;
      case kCmdScrollPageLeft: code = SB_PAGEUP; break;
      case kCmdScrollPageRight: code = SB_PAGEDOWN; break;
      default: return owl::TWindow::EvCommand(id, control, notifyCode);
    }
    ScrollBarElement* bar = P::ScrollBar();
    HWND barWindow = bar != nullptr ? bar->Handle() : nullptr;
    if (barWindow == nullptr) return 1;  // no scroll bar: consumed
    ::SendMessageW(barWindow, WM_HSCROLL, static_cast<WPARAM>(code),
                   reinterpret_cast<LPARAM>(barWindow));
    return 0;
  }
  LRESULT EvNotify(owl::uint, NMHDR& info) override {
    P::OnNotify(static_cast<int>(info.code), &info);
    return 0;
  }
  void SetupWindow() override {
    DataWinBase::SetupWindow();
    ::SetFocus(HWindow);
    P::AttachWindow(::GetParent(HWindow), HWindow);
  }
  void CleanupWindow() override {
    P::DetachWindow();
    DataWinBase::CleanupWindow();
  }
  void EvMove(const owl::TPoint& origin) override {
    DataWinBase::EvMove(origin);
    const POINT old = P::WindowOrigin();
    P::SetWindowOrigin(POINT{origin.x, origin.y});
    // The controls sit under the window and the lanes' scales beside it: a move without a new
    // size takes them along.
    if ((old.x != origin.x || old.y != origin.y) && P::Height() > 0) {
      P::LayoutLanes();
      P::LayoutControls();
    }
  }
  void EvSize(owl::uint type, const owl::TSize& size) override {
    DataWinBase::EvSize(type, size);
    if (size.cx >= 0 && size.cy > 0) P::SetSize(SIZE{size.cx, size.cy});
  }
  void EvPaint() override {
    typename P::Locked lock(*this);
    P::PollChanges();
    if (updateRegion_ == nullptr) updateRegion_ = ::CreateRectRgn(0, 0, 0, 0);
    ::GetUpdateRgn(HWindow, updateRegion_, FALSE);
    RECT box{0, 0, 0, 0};
    ::GetRgnBox(updateRegion_, &box);
    owl::TPaintDC dc(HWindow);
    const RECT painted = dc.Ps.rcPaint;
    try {
      if (P::drawingDisabled_ != 0) {
        P::PaintBackground(dc.GetHDC(), &box);
      } else {
        P::Paint(dc.GetHDC(), painted, &box);
      }
    } catch (...) {
      PaintAfterFault(dc.GetHDC(), painted);
    }
  }
  void EvLButtonDown(owl::uint keys, const owl::TPoint& p) override {
    DataWinBase::EvLButtonDown(keys, p);
    P::OnLButtonDown(keys, POINT{p.x, p.y});
  }
  void EvLButtonDblClk(owl::uint keys, const owl::TPoint& p) override {
    DataWinBase::EvLButtonDblClk(keys, p);
    P::OnLButtonDblClk(keys, POINT{p.x, p.y});
  }
  void EvLButtonUp(owl::uint keys, const owl::TPoint& p) override {
    DataWinBase::EvLButtonUp(keys, p);  // focus first
    P::OnLButtonUp(keys, POINT{p.x, p.y});
  }
  void EvRButtonDown(owl::uint keys, const owl::TPoint& p) override {
    DataWinBase::EvRButtonDown(keys, p);
    P::OnRButtonDown(keys, POINT{p.x, p.y});
  }
  void EvRButtonUp(owl::uint keys, const owl::TPoint& p) override {
    DataWinBase::EvRButtonUp(keys, p);
    P::OnRButtonUp(keys, POINT{p.x, p.y});
  }
  void EvTimer(owl::uint id) override {
    DataWinBase::EvTimer(id);
    P::OnTimer(id);
  }
  void EvMouseWheel(owl::uint keys, int delta, const owl::TPoint& p) override {
    P::OnMouseWheel(keys, delta, POINT{p.x, p.y});
  }
  void EvMouseMove(owl::uint keys, const owl::TPoint& p) override {
    if (tracking_ == 0) {
      TRACKMOUSEEVENT request{};
      request.cbSize = sizeof(request);
      request.dwFlags = TME_LEAVE;
      request.hwndTrack = HWindow;
      request.dwHoverTime = HOVER_DEFAULT;
      ::TrackMouseEvent(&request);
      tracking_ = -1;
    }
    DataWinBase::EvMouseMove(keys, p);  // the mouse-inside flag, the OWL default
    P::OnMouseMove(keys, POINT{p.x, p.y});
  }
  void EvMouseLeave() override {
    tracking_ = 0;
    DataWinBase::EvMouseLeave();
    P::OnMouseLeave();
  }
  bool EvSetCursor(HWND window, owl::uint hitTest, owl::uint message) override {
    if (P::OnSetCursor(window, static_cast<int>(hitTest), static_cast<int>(message))) return true;
    if (window == HWindow) return owl::TWindow::EvSetCursor(window, hitTest, message);
    return true;
  }

  // 0 without a leave request; -1 once TrackMouseEvent asked for one.
  std::int32_t MouseTracking() const { return tracking_; }

 protected:
  void PaintAfterFault(HDC dc, const RECT& rect) override {
    FillFaulted(dc, rect, P::GetBackgroundColour());
  }

 private:
  HRGN updateRegion_ = nullptr;
  std::int32_t tracking_ = 0;
};

}  // namespace TrellDraw
