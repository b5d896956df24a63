// step_page_helpers.h — the window side of the step pages' shared helpers: warning balloons at a
// control, a text's width in a control's font, and (from views/volume_calibration.h, shared with
// the calibration views) numbers written into edit boxes and the two questions a volume
// calibration asks before it rewrites the volume channel's units.
//
// The window-free helpers (numbers, units, choice lists, the selection and units tests) are the
// document library's (document/edit_numbers.h, document/step_helpers.h). Message boxes are owned
// by the host's main window (GetTopmostWindow) and have the caption "Cardyx" (string 174). A
// balloon is a WTL::CBalloonHelp with the system warning icon that deletes itself when it closes.
// User-interface thread only.
#pragma once
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "document/model_base.h"
#include "foundation/qor_string.h"
#include "platform/win/user/winuser.h"
#include "views/volume_calibration.h"

namespace Cardyx {

class CardyxDocument;

// Shows a warning balloon with `title` and `text` at `control`: a check box (window class
// "Button" with style bit 0x2) is pointed at 7 pixels right and down of its top-left corner,
// any other control at its centre. Options 0x7E00 (the balloon deletes itself when it closes),
// format 0x2111. Besides the mouse moving away, the balloon closes at the user's next key, mouse
// press (on it or anywhere) or focus move, and after 10 s. Answers whether it was created.
bool ShowWarningBalloon(HWND control, const Qor::String& title, const Qor::String& text);
// The same on a balloon object the caller made (for a subclass); takes it over: once created it
// owns itself, and one that fails to create is deleted here.
bool ShowWarningBalloonOn(WTL::CBalloonHelp* balloon, HWND control, const Qor::String& title,
                          const Qor::String& text);
// The title and text from the module's string table (product placeholders replaced).
bool ShowWarningBalloonRes(HWND control, UINT titleId, UINT textId);
// The status's title and message.
bool ShowStatusBalloon(HWND control, const ModelStatus& status);

// Sends scriptable command `number` without arguments ({code, flags, data kind 0}) through the
// document's message sender, as a menu command or a macro would.
void SendStepCommand(CardyxDocument& document, WORD number, DWORD flags = 0);

// The width in pixels `text` takes in the control's own font (0 without a DC).
int TextWidth(HWND control, const std::u16string& text);

}  // namespace Cardyx
