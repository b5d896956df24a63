// module_constants.h — constants of the module that the drawing and control code of several
// libraries shares. Those read from the window system live in hostclient/ui/module_ui_constants.h.
#pragma once
#include <array>

#include "platform/base/windef.h"

namespace ModuleConstants {

// Disabled look of bitmap buttons: a 5×5 colour matrix applied to {red, green, blue, alpha, 1}.
// Rows 1–3 are (a, b, c, 0, 0) with a = 0.4·cos 38°·cos 45°, b = 0.4·cos 38°·sin 45°,
// c = 0.4·sin 38°, in single precision (38° taken as 0.6632251157578453 rad); row 4 keeps alpha;
// row 5 adds 0.4 to each colour.
using ColourMatrix = std::array<std::array<float, 5>, 5>;
const ColourMatrix& GreyedImageColourMatrix();

inline constexpr COLORREF kPopupTipBackground = RGB(255, 255, 225);
inline constexpr std::array<COLORREF, 3> kPaneColours = {RGB(245, 242, 230), RGB(235, 235, 220),
                                                         RGB(0, 0, 0)};
inline constexpr COLORREF kHighlightColour = RGB(255, 239, 210);
inline constexpr std::array<COLORREF, 4> kMarkerColours = {
    RGB(137, 137, 137), RGB(254, 194, 194), RGB(177, 254, 197), RGB(254, 194, 194)};
inline constexpr COLORREF kGridTextColour = RGB(16, 16, 16);

inline constexpr const WCHAR* kToolbarClassName = u"TOOLBAR";
inline constexpr const WCHAR* kButtonClassName = u"BUTTON";
inline constexpr const WCHAR* kUnitsCaption = u"Units";
inline constexpr const WCHAR* kSeparatorOne = u" ";
inline constexpr const WCHAR* kSeparatorTwo = u"  ";
inline constexpr const WCHAR* kApplicationVisibleKey = u"qor\\application\\visible";
inline constexpr const WCHAR* kNoMonitorModeKey = u"qor\\application\\nomonitormode";

// The name of the registered window message "KivGetWindowContext" (registered by
// GetWindowContextMessage, hostclient/ui/module_ui_constants.h).
inline constexpr const WCHAR* kGetWindowContextMessageName = u"KivGetWindowContext";

}  // namespace ModuleConstants
