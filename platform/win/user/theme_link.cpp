// theme_link.cpp — connects the theme library to this window manager's monitors: every process
// that loads the window manager answers GetDpiForMonitor and SPI_GETWORKAREA from the monitors
// the desktop holds (tests add and change them through sw::AddMonitor).
#include "platform/theme/system_parameters.h"
#include "platform/win/user/desktop.h"

namespace {

bool MonitorDpiOf(HMONITOR monitor, UINT* dpi_x, UINT* dpi_y) {
  auto spec = sw::GetMonitorSpec(monitor);
  if (!spec) return false;
  *dpi_x = spec->dpi_x;
  *dpi_y = spec->dpi_y;
  return true;
}

bool PrimaryWorkArea(RECT* area) {
  auto monitors = sw::Monitors();
  if (monitors.empty()) return false;
  auto spec = sw::GetMonitorSpec(monitors.front());  // monitor 0 is the primary
  if (!spec) return false;
  *area = spec->work;
  return true;
}

// Installed when the library is loaded, before any caller can ask.
const bool kInstalled = [] {
  theme::SetMonitorDpiProvider(MonitorDpiOf);
  theme::SetWorkAreaProvider(PrimaryWorkArea);
  return true;
}();

}  // namespace
