// ui_element.h — Qor::UIElement, the control interface a data pane lays out (its scroll bar and
// zoom control), and the two kinds of control the pane drives through it.
#pragma once
#include <cstdint>

#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "platform/base/windef.h"
#include "platform/win/user/winuser.h"

namespace Qor {

// A control that a pane places and enables. The pane owns it and deletes it.
class UIElement {
 public:
  virtual ~UIElement() = default;
  virtual void SetRect(const RECT& rect) = 0;
  virtual RECT GetRect() const = 0;
  virtual SIZE GetDesiredSize() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void Enable(bool enable) = 0;
  // Repaints the control's window (erasing its background when asked); nothing without one.
  virtual void Invalidate(bool /*erase*/) {}
  // The control's window; null while it has none (or is window-less).
  virtual HWND Handle() const { return nullptr; }
};

}  // namespace Qor

namespace TrellDraw {

// The horizontal scroll bar of a data pane.
class ScrollBarElement : public Qor::UIElement {
 public:
  virtual void GetScrollInfo(SCROLLINFO* info) const = 0;
  virtual void SetScrollInfo(const SCROLLINFO& info, bool redraw) = 0;
  virtual void SetPosition(int position, bool redraw) = 0;
  virtual int GetLineStep() const = 0;
  virtual void SetLineStep(int step) = 0;
  virtual int GetPageStep() const = 0;
  virtual void SetPageStep(int step) = 0;
};

// The zoom control of a data pane.
class ZoomControlElement : public Qor::UIElement {
 public:
  virtual void ShowRatio(const Qor::Rational& ratio) = 0;
  virtual void SetLatestData(bool following) = 0;
  // The ratio of a menu command; false for a command that names none.
  virtual bool RatioOfCommand(int command, Qor::Rational* ratio) const = 0;
  virtual Qor::String RatioText(const Qor::Rational& ratio) const = 0;
  // Shows `text` on the ratio button as it is; the auto-scale button's tooltip (empty: its own).
  virtual void SetRatioText(const Qor::String& /*text*/) {}
  virtual void SetAutoScaleTooltip(const Qor::String& /*text*/) {}
};

}  // namespace TrellDraw
