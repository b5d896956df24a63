// window_seams.h — the few answers the window-free libraries need from the window side.
//
// The window-free libraries (foundation, hostclient, analysis) link no window, drawing or OWL
// library. Where they need one answer from that side, they ask through a seam here; the window
// side (hostclient/ui, InstallHostclientUiSeams) fills the seams when it is loaded, as it is in the
// module. An unfilled seam gives the stated fallback, so a program without the window side (the
// analysis tests, the benchmarks) runs headless.
//
// Each seam is one function pointer, set and read atomically; setting null restores the fallback.
#pragma once
#include "hostclient/kiv_interfaces.h"
#include "platform/base/windef.h"

namespace WindowSeams {

// A message box with no owner and an OK button. Fallback: nothing is shown (the callers report
// on standard error themselves). The seam must not throw.
using MessageBoxFn = void (*)(const WCHAR* text, const WCHAR* caption);
void SetMessageBox(MessageBoxFn fn);
void ShowMessageBox(const WCHAR* text, const WCHAR* caption);

// The screen's colour depth in bits per pixel. Fallback: 32 (a true-colour screen).
using ScreenBitsPerPixelFn = int (*)();
void SetScreenBitsPerPixel(ScreenBitsPerPixelFn fn);
int ScreenBitsPerPixel();

// The system time in whole seconds since 1 January 1970 (UTC). The window side answers from the
// platform's clock (a virtual clock in this platform). Fallback: the C library's time().
using SystemTimeSecondsFn = double (*)();
void SetSystemTimeSeconds(SystemTimeSecondsFn fn);
double SystemTimeSeconds();

// A message box owned by `owner` (may be null) with the MB_ flags `type`; its result (IDOK, …).
// Fallback: nothing is shown and the answer is IDOK (1). The seam must not throw.
using OwnedMessageBoxFn = int (*)(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);
void SetOwnedMessageBox(OwnedMessageBoxFn fn);
int ShowOwnedMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

// Makes `saved` the cursor again (when not null) and sets the cursor to its own position, so the
// system redraws it: the end of an operation that showed the wait cursor. Fallback: nothing.
using RestoreCursorFn = void (*)(HCURSOR saved);
void SetRestoreCursor(RestoreCursorFn fn);
void RestoreSavedCursor(HCURSOR saved);

// Shows the wait cursor; the cursor it replaced (to be handed to RestoreSavedCursor). Fallback:
// nothing is shown and the answer is null.
using ShowWaitCursorFn = HCURSOR (*)();
void SetShowWaitCursor(ShowWaitCursorFn fn);
HCURSOR ShowWaitCursor();

// The host comment of one event (TrellClient::EventDataCommentTP): the record data, the event's
// bytes, its value, its reference (record in the high half, sample offset in the low half) and
// its event type; one reference for the caller. Fallback: no comment (null).
using EventCommentFn = IUnknown* (*)(IUnknown* recordData, const void* event, LONG value,
                                     ULONGLONG reference, DWORD eventTypeId);
void SetEventComment(EventCommentFn fn);
IUnknown* MakeEventDataComment(IUnknown* recordData, const void* event, LONG value,
                               ULONGLONG reference, DWORD eventTypeId);

// The message that asks the host to show a comment (ShowComment2Msg) with the flags; one
// reference for the caller; the comment must outlive the message. Fallback: no message (null).
using ShowCommentMessageFn = IMessage* (*)(IUnknown* comment, DWORD flags);
void SetShowCommentMessage(ShowCommentMessageFn fn);
IMessage* MakeShowCommentMessage(IUnknown* comment, DWORD flags);

}  // namespace WindowSeams
