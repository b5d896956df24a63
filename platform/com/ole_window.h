// ole_window.h — IOleWindow: an object that has a window answers its handle.
#pragma once
#include "platform/com/unknown.h"
#include "platform/base/windef.h"

inline constexpr IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;
};
