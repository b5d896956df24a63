// fixed_gadget_window.h — TrellDraw::FixedGadgetWindow: an OWL gadget window laid out
// horizontally with the font its creator passes. It adds no state: creation, set-up, command
// enabling, painting, idle action, message pre-processing, clean-up and commands are the gadget
// window's. The base of the sampling control pane's window and of the preview's control windows.
#pragma once
#include "platform/owl/gadgets.h"

namespace TrellDraw {

class FixedGadgetWindow : public owl::TGadgetWindow {
 public:
  // `font` (not owned; null: the window's default font) is the gadgets' font.
  explicit FixedGadgetWindow(owl::TWindow* parent, HFONT font = nullptr,
                             owl::TModule* module = nullptr)
      : owl::TGadgetWindow(parent, Horizontal, font, module) {}
};

}  // namespace TrellDraw
