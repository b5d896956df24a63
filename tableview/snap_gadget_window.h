// snap_gadget_window.h — TVF_Grid::SnapGadgetWindowBase: the small borderless gadget window at
// the foot of the grid's vertical scroll bar holding the show-latest toggle (command 1006, the
// module's PNG 1005). Pressing it sends command 1006 to the grid.
#pragma once
#include "controls/ux_gadget_window.h"
#include "controls/ux_sizable_button_gadget.h"

namespace TVF_Grid {

class SnapGadgetWindowBase : public QorControls::UxBorderlessGadgetWindow {
 public:
  explicit SnapGadgetWindowBase(owl::TWindow* parent);
  void SetupWindow() override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;
  UxSizableButtonGadget* Button() const { return button_; }
  // WM_ERASEBKGND: the parent's themed background, counted as erased.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

 private:
  UxSizableButtonGadget* button_ = nullptr;
};

}  // namespace TVF_Grid
