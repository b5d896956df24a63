/*
 * Backs the function-pointer seams of the view commands with Win32 calls, so those commands reach
 * windows and menus through the pointers that InstallViewCommandWindowSide stores.
 */
#include "document/ui/view_window_side.h"

#include "platform/win/user/winuser.h"

namespace Cardyx {

namespace {
HWND PlatformActiveWindow() { return ::GetActiveWindow(); }
}  // namespace

bool ClientAreaSize(HWND window, std::int32_t* width, std::int32_t* height) {
  RECT r{};
  if (!::IsWindow(window) || !::GetClientRect(window, &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void ReplacePopupMenuItems(HMENU popup, const PlotsMenuItem* items, std::size_t count) {
  // Deleting from the end keeps the remaining positions valid; a count of -1 (failure) starts at
  // -2 and skips the loop.
  for (int position = ::GetMenuItemCount(popup) - 1; position >= 0; --position)
    ::DeleteMenu(popup, static_cast<UINT>(position), MF_BYPOSITION);
  for (std::size_t i = 0; i < count; ++i)
    ::AppendMenuW(popup, MF_STRING, items[i].id, items[i].text);
}

void InstallViewCommandWindowSide() {
  SetClientSizeSeam(&ClientAreaSize);
  SetReplacePopupItemsSeam(&ReplacePopupMenuItems);
  SetActiveWindowSeam(&PlatformActiveWindow);
}

}  // namespace Cardyx
