// volume_calibration.h — the questions a volume calibration asks before it rewrites the volume
// channel's unit conversion, shared by the saline and cuvette calibration views and the workflow's
// step pages, and SetEditDouble, the number writer of their edit boxes.
//
// Message boxes are owned by the host's main window (GetTopmostWindow) and have the caption
// "Cardyx" (string 174). User-interface thread only.
#pragma once
#include "platform/win/user/winuser.h"

namespace Cardyx {

class CardyxDocument;

// Writes `value` into the edit box: the empty text for EmptyNumber, FormatDoubleForEdit(value)
// for any number (infinities included); any other NaN (InvalidNumber among them) leaves the box's
// text as it is, so that what the user typed stays visible. The text is set with the ordinary
// window-text call (an edit subclassed with SuppressEditChangeOnSetText does not notify it).
void SetEditDouble(double value, HWND edit);

// Before a volume calibration rewrites the volume channel's unit conversion: when the channel's
// blocks have different units objects, asks the user (Yes/No, question icon, text 169 with the
// channel's number) whether to go on. True when the calibration must not go on (the user did not
// answer Yes); false at once, without asking, when the units are uniform.
bool ConfirmVolumeUnitRewrite(CardyxDocument& document);
// When the volume channel carries a channel calculation that does not allow calibration, reports
// it (OK, error icon, text 176 with the channel's number) and answers true: the calibration must
// not go on. False, without a box, otherwise.
bool ReportVolumeChannelCalculation(CardyxDocument& document);

// Whether a calibration view may apply a volume calibration now. True in workflow mode (the
// workflow's own pages asked already). Otherwise false when ReportVolumeChannelCalculation reports
// a calculation on the volume channel, or when ConfirmVolumeUnitRewrite is refused (asked only
// after the first test passed); true otherwise. A refusal changes nothing: the user has been told
// why.
bool MayApplyVolumeCalibration(CardyxDocument& document);

}  // namespace Cardyx
