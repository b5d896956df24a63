#include "controls/tests/ux_gadget_test_support.h"

#include "platform/win/user/desktop.h"

namespace controls_test {

GadgetFrame::GadgetFrame(int x, int y, int w, int h) : owl::TWindow(nullptr, u"frame") {
  Attr.Style = WS_POPUP | WS_VISIBLE;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
}

LRESULT GadgetFrame::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COMMAND) commands.push_back(static_cast<UINT>(LOWORD(wparam)));
  return owl::TWindow::WindowProc(msg, wparam, lparam);
}

void GadgetFrame::EvCommandEnable(owl::TCommandEnabler& enabler) {
  if (onEnable) onEnable(enabler);
}

void GadgetTest::SetUp() {
  ControlsTest::SetUp();
  sw::MonitorSpec spec;
  spec.rect = RECT{1920, 0, 3840, 1080};
  spec.work = RECT{1920, 0, 3840, 1040};
  spec.dpi_x = spec.dpi_y = 144;
  second_ = sw::AddMonitor(spec);
  app_ = std::make_unique<owl::TApplication>();
}

void GadgetTest::TearDown() {
  frame_.reset();
  app_.reset();
  ControlsTest::TearDown();
}

void GadgetTest::MakeFrame(int x, int y, int w, int h) {
  frame_ = std::make_unique<GadgetFrame>(x, y, w, h);
  window_ = new QorControls::UxBorderlessGadgetWindow(frame_.get());
  window_->Attr.X = window_->Attr.Y = 0;
  window_->Attr.W = w;
  window_->Attr.H = h;
}

void GadgetTest::Create() {
  ASSERT_TRUE(frame_->Create());
  app_->SetMainWindow(frame_.get());
  sw::PumpUntilIdle();
}

void GadgetTest::MoveFrame(int x, int y) {
  SetWindowPos(*frame_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT GadgetTest::ScreenRectOf(const owl::TGadget& gadget) const {
  RECT r = gadget.GetBounds();
  MapWindowPoints(*window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT GadgetTest::CentreOf(const owl::TGadget& gadget) const {
  const owl::TRect& b = gadget.GetBounds();
  return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

}  // namespace controls_test
