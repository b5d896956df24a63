#include "hostclient/ui/ui_seams.h"

#include "hostclient/module_state.h"
#include "hostclient/ui/resource_module.h"
#include "hostclient/window_seams.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/winuser.h"

namespace {

void PlatformMessageBox(const WCHAR* text, const WCHAR* caption) {
  try {
    MessageBoxW(nullptr, text, caption, MB_OK);
  } catch (...) {
    // A headless process without a scripted answer: the caller has reported on standard error.
  }
}

int ScreenDcBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 32;
  if (dc) ReleaseDC(nullptr, dc);
  return bits;
}

}  // namespace

void InstallHostclientUiSeams() {
  WindowSeams::SetMessageBox(&PlatformMessageBox);
  WindowSeams::SetScreenBitsPerPixel(&ScreenDcBitsPerPixel);
  ModuleState::SetProcessHooks(&ModuleState::CreateResourceModule,
                               &ModuleState::DeleteResourceModule);
}
