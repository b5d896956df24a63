// clipboard.h — the clipboard: text (CF_UNICODETEXT, a GlobalAlloc block holding the text and
// its NUL) and enhanced metafiles (CF_ENHMETAFILE). Data set while the clipboard is open and
// emptied belongs to the clipboard (freed by the next EmptyClipboard). Tests can make the next
// open fail, read what was put there, and check that nothing left it open.
#pragma once
#include <string>

#include "platform/win/user/winuser.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;

// FALSE when another window holds it open (or a failure was injected).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// FALSE unless opened; frees the data held.
BOOL EmptyClipboard();
// Null (and the data stays the caller's) unless opened and emptied by the caller.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetOpenClipboardWindow();

namespace sw::clipboard {
// The next n OpenClipboard calls fail.
void FailNextOpens(int n);
bool IsOpen();
// The text held (CF_UNICODETEXT, up to its NUL), empty when none.
std::u16string Text();
HENHMETAFILE EnhMetaFile();
// Forgets everything (without freeing: ResetDesktop-time use).
void Reset();
}  // namespace sw::clipboard
