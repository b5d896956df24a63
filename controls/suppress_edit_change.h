// suppress_edit_change.h — SuppressEditChangeOnSetText makes an edit control take text set by the
// program (WM_SETTEXT, SetWindowText) without an EN_CHANGE notification to its parent, while text
// the user types still notifies.
//
// The edit is subclassed for its lifetime (until WM_NCDESTROY, when its previous procedure is put
// back). For the duration of each WM_SETTEXT the parent is subclassed as well: its temporary
// procedure drops WM_COMMAND with EN_CHANGE and passes everything else on; its previous procedure
// is put back on every path, also when WM_SETTEXT nests. The records live in window properties, so
// the windows' user data stay their owners'. Applying it twice to an edit changes nothing.
// User-interface thread only.
#pragma once
#include "platform/win/user/winuser.h"

namespace QorControls {

// False when `edit` is not a window.
bool SuppressEditChangeOnSetText(HWND edit);

}  // namespace QorControls
