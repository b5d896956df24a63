// scroll_bar_window.h — TrellDraw::ScrollBarWin: the horizontal scroll bar of a data window, a
// child (id 100) of the data window's parent that hands its WM_HSCROLL to the pane. The pane
// places and drives it through ScrollBarElement; without a window each operation does nothing
// (or answers what it was last given).
#pragma once
#include "platform/owl/controls.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {

class ScrollBarWin : public owl::TScrollBar, public ScrollBarElement {
 public:
  ScrollBarWin(owl::TWindow* parent, DataPane& pane);

  void EvHScroll(owl::uint code, owl::uint position, HWND control) override;

  // ---- ScrollBarElement
  // Moves the window there without repainting.
  void SetRect(const RECT& rect) override;
  // The window's rectangle in its parent's client coordinates (the last one set without a window).
  RECT GetRect() const override;
  // The system's horizontal scroll bar height; the width is the pane's to give.
  SIZE GetDesiredSize() const override;
  bool IsEnabled() const override;
  void Enable(bool enable) override;
  void GetScrollInfo(SCROLLINFO* info) const override;
  void SetScrollInfo(const SCROLLINFO& info, bool redraw) override;
  void SetPosition(int position, bool redraw) override;
  int GetLineStep() const override { return LineMagnitude; }
  void SetLineStep(int step) override { LineMagnitude = step; }
  int GetPageStep() const override { return PageMagnitude; }
  void SetPageStep(int step) override;
  void Invalidate(bool erase) override;
  HWND Handle() const override { return HWindow; }

 private:
  DataPane& pane_;
  RECT rect_{0, 0, 0, 0};

  DECLARE_RESPONSE_TABLE(ScrollBarWin);
};

}  // namespace TrellDraw
