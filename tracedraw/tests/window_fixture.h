// window_fixture.h — a data window in a frame for the window tests: a pane that shows channel i
// in lane i, joined with its window (DataWin), inside a top-level OWL frame with an application,
// a fresh desktop, theme and host per test, and the process's keyboard hook removed before and
// after each test (the desktop reset drops hooks).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/owl/window.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/test_host.h"
#include "tracedraw/data_window.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/zoom_control_window.h"

namespace TraceTest {

// Lane i shows channel i.
class LanePane : public TrellDraw::DataPane {
 public:
  explicit LanePane(IHostRecordDataSource* source) : DataPane(source, 0) {}

 protected:
  LONG ChannelOfLane(int lane, LONG* kind) const override {
    if (kind != nullptr) *kind = 0;
    return lane >= 0 && lane < LaneCount() ? lane : -1;
  }
  int LaneOfChannel(LONG channel) const override {
    return channel >= 0 && channel < LaneCount() ? static_cast<int>(channel) : -1;
  }
};

using LaneWindow = TrellDraw::DataWin<LanePane>;

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    theme::Reset();
    gdi::ResetSysColors();
    TrellDraw::DataWinBase::RemoveKeyboardHook();
    host_.emplace();
    app_ = std::make_unique<owl::TApplication>();
  }
  void TearDown() override {
    frame_.reset();
    app_.reset();
    TrellDraw::DataWinBase::RemoveKeyboardHook();
    sw::ResetDesktop();
    theme::Reset();
    host_.reset();
  }
  // The frame: a top-level window at (100, 100) of the given size, the application's main window.
  void MakeFrame(int frameWidth, int frameHeight) {
    frame_ = std::make_unique<owl::TWindow>(nullptr, u"frame");
    frame_->Attr.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    frame_->Attr.X = 100;
    frame_->Attr.Y = 100;
    frame_->Attr.W = frameWidth;
    frame_->Attr.H = frameHeight;
    EXPECT_TRUE(frame_->Create());
    app_->SetMainWindow(frame_.get());
  }
  // A frame at (100, 100) of the given size; the data window at `place` in it (its controls go
  // below it). `prepare` runs on the window before it is created.
  template <class Prepare>
  LaneWindow* MakeWindow(IHostRecordDataSource* source, RECT place, int frameWidth,
                         int frameHeight, Prepare prepare) {
    MakeFrame(frameWidth, frameHeight);
    auto* window = new LaneWindow(frame_.get(), source);
    prepare(*window);
    EXPECT_TRUE(window->Create());
    // As a pane's owner places it: move first, then size (the controls follow both).
    ::MoveWindow(window->HWindow, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, TRUE);
    sw::PumpUntilIdle();
    return window;
  }
  LaneWindow* MakeWindow(IHostRecordDataSource* source, RECT place, int frameWidth = 620,
                         int frameHeight = 300) {
    return MakeWindow(source, place, frameWidth, frameHeight, [](LaneWindow&) {});
  }

  std::optional<TestSuite::TestHost> host_;
  std::unique_ptr<owl::TApplication> app_;
  std::unique_ptr<owl::TWindow> frame_;
};

}  // namespace TraceTest
