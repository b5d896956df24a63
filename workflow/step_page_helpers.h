// step_page_helpers.h — the window side of the step pages' shared helpers: numbers written into
// edit boxes, warning balloons at a control, and the two questions a volume calibration asks
// before it rewrites the volume channel's units (which the saline and cuvette calibration views
// ask too).
//
// The window-free helpers (numbers, units, choice lists, the selection and units tests) are the
// document library's (document/edit_numbers.h, document/step_helpers.h). Message boxes are owned
// by the host's main window (GetTopmostWindow) and have the caption "Cardyx" (string 174). A
// balloon is a WTL::CBalloonHelp with the system warning icon that deletes itself when it closes.
// User-interface thread only.
#pragma once
#include <vector>

#include "controls/balloon_help.h"
#include "document/model_base.h"
#include "foundation/qor_string.h"
#include "platform/win/user/winuser.h"

namespace Cardyx {

class CardyxDocument;

// Writes `value` into the edit box: the empty text for EmptyNumber, FormatDoubleForEdit(value)
// for any number (infinities included); any other NaN (InvalidNumber among them) leaves the box's
// text as it is, so that what the user typed stays visible. The text is set with the ordinary
// window-text call (an edit subclassed with SuppressEditChangeOnSetText does not notify it).
void SetEditDouble(double value, HWND edit);

// Adds the texts to the drop-down list in order, measuring each in the default GUI font on a DC
// of `owner` (GetTextExtentExPointW, at most kDropWidthMeasureLimit pixels): where a text is
// wider than the widest so far (starting from the list's dropped width), the dropped width
// becomes its width + kDropWidthMargin.
inline constexpr int kDropWidthMargin = 8;          // pixels
inline constexpr int kDropWidthMeasureLimit = 400;  // pixels
void FillDropDownList(HWND owner, HWND list, const std::vector<Qor::String>& texts);

// Shows a warning balloon with `title` and `text` at `control`: a check box (window class
// "Button" with style bit 0x2) is pointed at 7 pixels right and down of its top-left corner,
// any other control at its centre. Options 0x7E00 (the balloon deletes itself when it closes),
// format 0x2111. Answers whether the balloon was created.
bool ShowWarningBalloon(HWND control, const Qor::String& title, const Qor::String& text);
// The same on a balloon object the caller made (for a subclass); takes it over: once created it
// owns itself, and one that fails to create is deleted here.
bool ShowWarningBalloonOn(WTL::CBalloonHelp* balloon, HWND control, const Qor::String& title,
                          const Qor::String& text);
// The title and text from the module's string table (product placeholders replaced).
bool ShowWarningBalloonRes(HWND control, UINT titleId, UINT textId);
// The status's title and message.
bool ShowStatusBalloon(HWND control, const ModelStatus& status);

// Before a volume calibration rewrites the volume channel's unit conversion: when the channel's
// blocks have different units objects, asks the user (Yes/No, question icon, text 169 with the
// channel's number) whether to go on. True when the calibration must not go on (the user did not
// answer Yes); false at once, without asking, when the units are uniform.
bool ConfirmVolumeUnitRewrite(CardyxDocument& document);
// When the volume channel carries a channel calculation that does not allow calibration, reports
// it (OK, error icon, text 176 with the channel's number) and answers true: the calibration must
// not go on. False, without a box, otherwise.
bool ReportVolumeChannelCalculation(CardyxDocument& document);

}  // namespace Cardyx
