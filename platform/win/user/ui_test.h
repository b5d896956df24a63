// ui_test.h — input simulation for tests: mouse, keys and characters as a user would give them,
// plus helpers that click, type and select in controls. Every call posts the messages Windows
// would post (sending WM_SETCURSOR and WM_MOUSEACTIVATE as Windows does), then pumps until
// idle, so hooks, the message filters (OWL pre-translate chain, accelerators) and
// IsDialogMessage all take part. Points are client coordinates of the given window; the message
// goes to the window under that point (or to the capture window), like a real pointer would.
#pragma once
#include <string_view>

#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"

namespace ui {

// Mouse. `button` is VK_LBUTTON, VK_RBUTTON or VK_MBUTTON.
void MouseMove(HWND hwnd, POINT client);
void MouseDown(HWND hwnd, POINT client, int button = VK_LBUTTON);
void MouseUp(HWND hwnd, POINT client, int button = VK_LBUTTON);
// Down, up, down, up with no time passing: the second down becomes WM_xBUTTONDBLCLK when the
// window's class has CS_DBLCLKS.
void DoubleClick(HWND hwnd, POINT client, int button = VK_LBUTTON);
// One wheel notch is 120; positive rolls away from the user.
void Wheel(HWND hwnd, POINT client, int delta);
// Move, down and up at a point (default: the centre of the client area).
void Click(HWND hwnd, POINT client, int button = VK_LBUTTON);
void Click(HWND hwnd);
void RightClick(HWND hwnd, POINT client);

// Keys go to the focus window. KeyDown/KeyUp keep the async key state.
void KeyDown(int vk);
void KeyUp(int vk);
void Key(int vk);  // down and up
// Holds or releases the left Shift/Ctrl/Alt keys (without sending key messages).
void SetModifiers(bool shift, bool ctrl, bool alt = false);
// One character to the focus window (WM_CHAR through the input path).
void Char(char16_t c);
// Focuses hwnd, then gives each character of text.
void Type(HWND hwnd, std::u16string_view text);
// Selects the index-th item of a combo box, list box or report list view as a user would (a
// drop-down list opens, the item is clicked, the list closes), so the parent receives the user
// notifications.
void Select(HWND control, int index);
// In a report list view (several rows selectable), adds the index-th row to the selection as a
// user does with Ctrl+click (a selected row is taken out); nothing for other controls.
void SelectMore(HWND control, int index);
// A user's action on a scroll bar: `bar` SB_HORZ/SB_VERT for a window's own bars (the window is
// the owner), SB_CTL for a SCROLLBAR control (its parent is the owner). SB_THUMBTRACK drags the
// thumb to pos (SB_THUMBTRACK then SB_THUMBPOSITION); every action ends with SB_ENDSCROLL.
void Scroll(HWND hwnd, int bar, UINT code, int pos = 0);

}  // namespace ui
