// text_fit.h — whether the text of a static, button, check box, radio button or group box fits
// the room its control gives it, measured as the control paints it: in the control's own font
// (WM_GETFONT), with the same DrawText layout and the control's margins (a check box's or radio
// button's glyph and the gap after it, a push button's edges, a group box's caption inset). For
// tests of layouts: a label that does not fit is cut short on screen.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/winuser.h"

namespace sw {

// Margins of the built-in buttons' text, in pixels (the platform's look, control_paint.cpp).
inline constexpr int kCheckGlyphSize = 13;    // a check box's or radio button's glyph
inline constexpr int kCheckTextOffset = 17;   // the text's left edge from the control's left
inline constexpr int kPushTextMargin = 3;     // a push button's edge and a pixel, on each side
inline constexpr int kGroupCaptionInset = 8;  // a group box's caption from either side

struct TextFit {
  HWND control = nullptr;
  int id = 0;
  std::u16string className;
  std::u16string text;  // the window text as the control shows it (prefixes unprocessed)
  SIZE needed{0, 0};    // pixels the laid-out text takes
  SIZE room{0, 0};      // pixels the control gives its text
  bool Fits() const { return needed.cx <= room.cx && needed.cy <= room.cy; }
};

// The fit of one control's text; nullopt for a control that shows no text of its own this way
// (another class, an image or frame static, owner-drawn, an image button, an ellipsis static,
// empty text). A word-wrapped static is laid out at its width: its needed width exceeds the room
// only when one word is wider than the control.
std::optional<TextFit> MeasureControlText(HWND control);

// Where the last glyph of the control's text is drawn when its text lays out on one line: the
// glyph's advance box in the control's client coordinates (left-aligned statics and check boxes
// at their text offset, push buttons centred, a single-line or check box text centred
// vertically, other statics at the top). nullopt when MeasureControlText has nothing or the text
// takes more than one line. A box that reaches past the client rectangle is cut off on screen.
std::optional<RECT> LastGlyphRect(HWND control);

// Whether `picture`, a rendering of `pictured` (a window and its children, `pictured`'s client
// origin at the picture's 0, 0), shows the last glyph of the control's one-line text inside the
// control: LastGlyphRect lies within the control's client rectangle and holds ink (its pixels'
// luminance spans at least 80 of 255: glyph and ground). On false, `why` says what failed.
bool LastGlyphShown(const gdi::Surface& picture, HWND pictured, HWND control, std::string* why);

// The controls among `root`'s descendants (all of them, or only those visible on screen when
// `visibleOnly`) whose text does not fit, in window order.
std::vector<TextFit> ClippedTexts(HWND root, bool visibleOnly);

}  // namespace sw
