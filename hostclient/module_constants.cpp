#include "hostclient/module_constants.h"

#include <cmath>

#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/winuser.h"

namespace ModuleConstants {

const ColourMatrix& GreyedImageColourMatrix() {
  static const ColourMatrix matrix = [] {
    const float angle38 = 0.6632251157578453f;
    const float angle45 = 3.14159265358979323846f / 4.0f;
    const float a = 0.4f * std::cos(angle38) * std::cos(angle45);
    const float b = 0.4f * std::cos(angle38) * std::sin(angle45);
    const float c = 0.4f * std::sin(angle38);
    ColourMatrix m{};
    for (int row = 0; row < 3; ++row) m[row] = {a, b, c, 0.0f, 0.0f};
    m[3] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    m[4] = {0.4f, 0.4f, 0.4f, 0.0f, 1.0f};
    return m;
  }();
  return matrix;
}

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
