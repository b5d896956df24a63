#include "hostclient/window_seams.h"

#include <atomic>

namespace WindowSeams {
namespace {
// Process-wide by design: one window side per process fills these once, at load.
std::atomic<MessageBoxFn> g_messageBox{nullptr};
std::atomic<ScreenBitsPerPixelFn> g_screenBits{nullptr};
}  // namespace

void SetMessageBox(MessageBoxFn fn) { g_messageBox.store(fn); }

void ShowMessageBox(const WCHAR* text, const WCHAR* caption) {
  if (MessageBoxFn fn = g_messageBox.load()) fn(text, caption);
}

void SetScreenBitsPerPixel(ScreenBitsPerPixelFn fn) { g_screenBits.store(fn); }

int ScreenBitsPerPixel() {
  ScreenBitsPerPixelFn fn = g_screenBits.load();
  return fn != nullptr ? fn() : 32;
}

}  // namespace WindowSeams
