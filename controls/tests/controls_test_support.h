// controls_test_support.h — what the controls tests share: a clean desktop, theme and host state
// for each test, and a plain owner window.
#pragma once
#include <gtest/gtest.h>

#include <optional>

#include "platform/win/gdi/gdi.h"
#include "testsuite/test_host.h"
#include "platform/win/user/winuser.h"

namespace controls_test {

// Resets the desktop (one 1920 x 1080 monitor at 96 DPI, work area 1920 x 1040), the theme
// switches and settings, the shell log, the system colours and the cached DPI; each test has a
// stand-in host of its own.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A visible top-level window of the given screen rectangle.
  HWND MakeOwner(RECT r = {100, 100, 400, 300});
  // Sets the primary monitor's DPI and refreshes the process-wide DPI cache from it.
  void SetDpi(UINT dpi);
  Kiv::Host& Host() { return host_->host(); }

 private:
  std::optional<TestSuite::TestHost> host_;
};

}  // namespace controls_test
