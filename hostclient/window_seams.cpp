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

}  // namespace WindowSeams
