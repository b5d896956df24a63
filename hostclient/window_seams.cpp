#include "hostclient/window_seams.h"

#include <atomic>
#include <ctime>

namespace WindowSeams {
namespace {
// Process-wide by design: one window side per process fills these once, at load.
std::atomic<MessageBoxFn> g_messageBox{nullptr};
std::atomic<ScreenBitsPerPixelFn> g_screenBits{nullptr};
std::atomic<SystemTimeSecondsFn> g_systemTime{nullptr};
std::atomic<OwnedMessageBoxFn> g_ownedMessageBox{nullptr};
std::atomic<RestoreCursorFn> g_restoreCursor{nullptr};
std::atomic<ShowWaitCursorFn> g_showWaitCursor{nullptr};
std::atomic<EventCommentFn> g_eventComment{nullptr};
std::atomic<ShowCommentMessageFn> g_showComment{nullptr};
}  // namespace

void SetMessageBox(MessageBoxFn fn) { g_messageBox.store(fn); }

void ShowMessageBox(const WCHAR* text, const WCHAR* caption) {
  if (MessageBoxFn fn = g_messageBox.load()) fn(text, caption);
}

void SetOwnedMessageBox(OwnedMessageBoxFn fn) { g_ownedMessageBox.store(fn); }

int ShowOwnedMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  OwnedMessageBoxFn fn = g_ownedMessageBox.load();
  return fn != nullptr ? fn(owner, text, caption, type) : 1;  // IDOK
}

void SetScreenBitsPerPixel(ScreenBitsPerPixelFn fn) { g_screenBits.store(fn); }

int ScreenBitsPerPixel() {
  ScreenBitsPerPixelFn fn = g_screenBits.load();
  return fn != nullptr ? fn() : 32;
}

void SetSystemTimeSeconds(SystemTimeSecondsFn fn) { g_systemTime.store(fn); }

double SystemTimeSeconds() {
  SystemTimeSecondsFn fn = g_systemTime.load();
  return fn != nullptr ? fn() : static_cast<double>(std::time(nullptr));
}

void SetRestoreCursor(RestoreCursorFn fn) { g_restoreCursor.store(fn); }

void RestoreSavedCursor(HCURSOR saved) {
  if (RestoreCursorFn fn = g_restoreCursor.load()) fn(saved);
}

void SetShowWaitCursor(ShowWaitCursorFn fn) { g_showWaitCursor.store(fn); }

HCURSOR ShowWaitCursor() {
  ShowWaitCursorFn fn = g_showWaitCursor.load();
  return fn != nullptr ? fn() : nullptr;
}

void SetEventComment(EventCommentFn fn) { g_eventComment.store(fn); }

IUnknown* MakeEventDataComment(IUnknown* recordData, const void* event, LONG value,
                               ULONGLONG reference, DWORD eventTypeId) {
  EventCommentFn fn = g_eventComment.load();
  return fn != nullptr ? fn(recordData, event, value, reference, eventTypeId) : nullptr;
}

void SetShowCommentMessage(ShowCommentMessageFn fn) { g_showComment.store(fn); }

IMessage* MakeShowCommentMessage(IUnknown* comment, DWORD flags) {
  ShowCommentMessageFn fn = g_showComment.load();
  return fn != nullptr ? fn(comment, flags) : nullptr;
}

}  // namespace WindowSeams
