// view_window_side.h — the window side of the document's view commands: client areas, the plots
// popup's items and the active window, over the platform's window and menu calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "document/view_commands.h"

namespace Cardyx {

// The window's client rectangle's width and height; false for a window that does not exist.
bool ClientAreaSize(HWND window, std::int32_t* width, std::int32_t* height);
// Deletes every item of the popup by position, from the last down to the first, then appends the
// items as string items with their ids, in order.
void ReplacePopupMenuItems(HMENU popup, const PlotsMenuItem* items, std::size_t count);

// Fills the document's view-command window seams (view_commands.h) with the functions above and
// the platform's active window.
void InstallViewCommandWindowSide();

}  // namespace Cardyx
