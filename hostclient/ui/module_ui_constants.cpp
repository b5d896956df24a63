/*
 * Reads window system values once, on first use, and keeps them in function-local statics, whose
 * initialisation is thread-safe; a later change of the system colours is therefore not seen.
 */
#include "hostclient/ui/module_ui_constants.h"

#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/winuser.h"

namespace ModuleConstants {

const std::array<COLORREF, 6>& SystemColourSnapshot() {
  static const std::array<COLORREF, 6> snapshot = {
      GetSysColor(COLOR_BTNTEXT),      GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE),
      GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255),           GetSysColor(COLOR_WINDOW)};
  return snapshot;
}

UINT GetWindowContextMessage() {
  static const UINT message = RegisterWindowMessageW(kGetWindowContextMessageName);
  return message;
}

}  // namespace ModuleConstants
