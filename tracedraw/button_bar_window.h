// button_bar_window.h — TrellDraw::ButtonBarWindow: a fixed gadget window of glyph buttons that a
// data pane lays out as one of its elements. What the preview control and the trace control share:
// placement (moved without repainting, hidden for an empty rectangle), the desired size of the
// gadgets, the tooltip switched off while a mouse button is down, and the module's texts loaded
// once each. User-interface thread only.
#pragma once
#include <map>

#include "foundation/qor_string.h"
#include "tracedraw/fixed_gadget_window.h"
#include "tracedraw/ui_element.h"

namespace TrellDraw {

class ButtonBarWindow : public FixedGadgetWindow, public Qor::UIElement {
 public:
  using FixedGadgetWindow::FixedGadgetWindow;

  // The tooltip is off from a left button press to its release.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // ---- Qor::UIElement
  // Moved there without repainting; shown for a non-empty rectangle, hidden for an empty one.
  void SetRect(const RECT& rect) override;
  RECT GetRect() const override;
  using FixedGadgetWindow::GetDesiredSize;
  SIZE GetDesiredSize() const override;
  bool IsEnabled() const override;
  HWND Handle() const override { return HWindow; }

 protected:
  // The module's (branded) text of a string id, loaded on first use.
  const Qor::String& Text(int id);

 private:
  void ActivateTooltip(bool active);

  std::map<int, Qor::String> texts_;
};

}  // namespace TrellDraw
