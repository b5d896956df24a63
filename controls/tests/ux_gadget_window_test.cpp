// The themed gadget windows: class, styles, background erasing and theme changes.
#include "controls/ux_gadget_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/tests/controls_test_support.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"

namespace {

using controls_test::ControlsTest;
using QorControls::UxBorderlessGadgetWindow;
using QorControls::UxGadgetWindow;
using QorControls::UxNoEraseGadgetWindow;

class Frame : public owl::TWindow {
 public:
  Frame() : TWindow(nullptr, u"frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 200;
  }
};

class UxGadgetWindowTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    app_ = std::make_unique<owl::TApplication>();
    frame_ = std::make_unique<Frame>();
  }
  void TearDown() override {
    frame_.reset();
    app_.reset();
    ControlsTest::TearDown();
  }
  void Create() {
    ASSERT_TRUE(frame_->Create());
    app_->SetMainWindow(frame_.get());
    sw::PumpUntilIdle();
  }
  static std::u16string ClassOf(HWND hwnd) {
    WCHAR name[64] = {};
    const int n = GetClassNameW(hwnd, name, 64);
    return std::u16string(name, static_cast<size_t>(n));
  }
  std::unique_ptr<owl::TApplication> app_;
  std::unique_ptr<Frame> frame_;
};

TEST_F(UxGadgetWindowTest, ClassAndStyles) {
  auto* plain = new UxGadgetWindow(frame_.get());
  auto* borderless = new UxBorderlessGadgetWindow(frame_.get());
  plain->Attr.Style |= WS_BORDER;
  Create();
  EXPECT_EQ(ClassOf(*plain), u"UxGadgetWindow");
  EXPECT_EQ(ClassOf(*borderless), u"UxGadgetWindow");
  const LONG_PTR style = GetWindowLongPtrW(*borderless, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE(style & WS_BORDER);
  EXPECT_EQ(std::u16string(plain->ThemeClassName()), u"TOOLBAR");
  EXPECT_EQ(std::u16string(borderless->ThemeClassName()), u"BUTTON");
}

TEST_F(UxGadgetWindowTest, NoEraseWindowAnswersEraseAsDoneWithoutDrawing) {
  auto* window = new UxNoEraseGadgetWindow(frame_.get());
  Create();
  const size_t before = sw::GetWindowDisplayList(*window)->size();
  HDC dc = GetDC(*window);
  EXPECT_EQ(SendMessageW(*window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  ReleaseDC(*window, dc);
  EXPECT_EQ(sw::GetWindowDisplayList(*window)->size(), before);  // nothing drawn
}

TEST_F(UxGadgetWindowTest, ThemeChangeReopensTheThemeAndAnswersWhetherOneIsOpen) {
  auto* window = new UxBorderlessGadgetWindow(frame_.get());
  Create();
  EXPECT_EQ(window->Theme(), nullptr);  // not themed by default
  theme::SetThemed(true);
  EXPECT_EQ(SendMessageW(*window, WM_THEMECHANGED, 0, 0), 1);
  EXPECT_NE(window->Theme(), nullptr);
  const auto& log = theme::CallLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "OpenThemeData BUTTON");
  theme::SetThemed(false);
  EXPECT_EQ(SendMessageW(*window, WM_THEMECHANGED, 0, 0), 0);
  EXPECT_EQ(window->Theme(), nullptr);
}

}  // namespace
