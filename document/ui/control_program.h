// control_program.h — finds the pressure–volume control program and brings it forward or starts
// it. The program is looked for among the running processes (by image name), then under the
// program-files folder, then as a shortcut in the user's or all users' Start-menu programs.
// A found path is cached for the process; a search that finds nothing leaves the cache empty.
// Everything runs on the user-interface thread with COM initialised; failures give an empty path
// or false, nothing is shown to the user.
#pragma once
#include <string>

#include "platform/base/windef.h"

namespace Cardyx {

// True when a window of the running program was brought forward or the installed program was
// started (with ShellExecuteW, no parameters, from its folder); false when neither was possible.
bool LaunchOrvuControlSoftware();
// The program's path (cached after the first success), or empty when it cannot be found.
std::u16string FindOrvuControlSoftwarePath();
// Whether the program counts as installed: its path (FindOrvuControlSoftwarePath) is not empty
// and its file-system status is neither an error nor "not found". Asked anew on every call.
bool IsOrvuControlSoftwarePresent();
// Full path of the first entry of the folder's tree named like the shortcut (letter case aside);
// empty when there is none or the folder is unknown.
std::u16string FindShortcutInFolder(int folder_id);
// The target path of a shortcut file, or empty when it does not resolve.
std::u16string ResolveShortcut(const std::u16string& file);
// The enumeration callback: adds `hwnd` to the std::vector<HWND> at `list` when the window's
// process image is the control program; always continues.
BOOL CollectControlProgramWindows(HWND hwnd, LPARAM list);

// Installs the launcher as the document's seam of message 284.
void InstallControlProgramLauncher();

// Empties the process-wide path cache (tests).
void ResetControlProgramPathCacheForTest();

}  // namespace Cardyx
