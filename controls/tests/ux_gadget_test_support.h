// ux_gadget_test_support.h — a frame with a themed gadget window for the gadget tests: it records
// the commands that reach it and answers the command-enable message as a test asks; a second
// monitor at 144 DPI stands to the right of the primary one.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "controls/tests/controls_test_support.h"
#include "controls/ux_gadget_window.h"
#include "controls/ux_sizable_button_gadget.h"

namespace controls_test {

class GadgetFrame : public owl::TWindow {
 public:
  GadgetFrame(int x, int y, int w, int h);
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;

  std::vector<UINT> commands;                           // WM_COMMAND ids, in order
  std::function<void(owl::TCommandEnabler&)> onEnable;  // the command-enable answer
};

class GadgetTest : public ControlsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The frame (at x on the desktop: the second monitor starts at 1920) and a borderless gadget
  // window in it; gadgets inserted before Create take part in the first layout.
  void MakeFrame(int x = 100, int y = 100, int w = 400, int h = 120);
  void Create();
  // Moves the frame so that its top-left corner is at (x, y) on the desktop.
  void MoveFrame(int x, int y);
  RECT ScreenRectOf(const owl::TGadget& gadget) const;
  POINT CentreOf(const owl::TGadget& gadget) const;

  std::unique_ptr<owl::TApplication> app_;
  std::unique_ptr<GadgetFrame> frame_;
  QorControls::UxGadgetWindow* window_ = nullptr;  // owned by the frame's window tree
  HMONITOR second_ = nullptr;
};

}  // namespace controls_test
