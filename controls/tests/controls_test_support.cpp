/*
 * Puts the process-wide desktop, theme, shell and colour state back to a known start before each
 * test, around a host that lives for one test. SetUp ends with SetDpi because resetting the
 * monitors does not by itself refresh the cached DPI; the cache is refreshed here by asking for
 * the DPI of a window.
 */
#include "controls/tests/controls_test_support.h"

#include "foundation/ui/window_utils.h"
#include "platform/images/image_codecs.h"
#include "platform/theme/system_parameters.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"

namespace controls_test {

void ControlsTest::SetUp() {
  sw::ResetDesktop();
  theme::Reset();
  theme::ResetSystemParameters();
  sw::shell::Reset();
  gdi::ResetSysColors();
  host_.emplace();
  SetDpi(96);
}

void ControlsTest::TearDown() {
  sw::ResetDesktop();
  theme::Reset();
  theme::ResetSystemParameters();
  sw::shell::Reset();
  img::SetSvgDeviceContextFailsForTest(false);
  host_.reset();
}

HWND ControlsTest::MakeOwner(RECT r) {
  return CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

void ControlsTest::SetDpi(UINT dpi) {
  HMONITOR primary = sw::Monitors().front();
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  // Both axes get the same value; the monitor's other settings are kept.
  spec.dpi_x = spec.dpi_y = dpi;
  sw::SetMonitorSpec(primary, spec);
  HWND probe = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 10, 10, 5, 5, nullptr, nullptr, nullptr,
                               nullptr);
  GetWindowDpi(probe);  // the window-less callers read the cache this refreshes
  DestroyWindow(probe);
}

}  // namespace controls_test
