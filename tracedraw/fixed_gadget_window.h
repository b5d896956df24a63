// fixed_gadget_window.h — TrellDraw::FixedGadgetWindow: an OWL gadget window laid out
// horizontally with the font its creator passes, or without one the gadget text font at the
// window's DPI. Otherwise creation, command enabling, painting, idle action, message
// pre-processing, clean-up and commands are the gadget window's. The base of the sampling control
// pane's window and of the preview's control windows.
#pragma once
#include "platform/owl/gadgets.h"

namespace TrellDraw {

// The font of a gadget window's texts when its creator passes none: the system font its DCs
// start with (16 px high at 96 DPI, bold), at `window`'s DPI, so that a button's text scales as
// the texts around it do. One font for each DPI, kept for the process.
HFONT GadgetTextFont(HWND window);

class FixedGadgetWindow : public owl::TGadgetWindow {
 public:
  // `font` (not owned; null: GadgetTextFont) is the gadgets' font.
  explicit FixedGadgetWindow(owl::TWindow* parent, HFONT font = nullptr,
                             owl::TModule* module = nullptr)
      : owl::TGadgetWindow(parent, Horizontal, font, module) {}

 protected:
  void SetupWindow() override;
};

}  // namespace TrellDraw
