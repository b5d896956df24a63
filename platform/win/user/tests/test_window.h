// test_window.h — a window class for tests that records nothing itself (the desktop trace does)
// and lets a test hook its procedure, plus a matcher for message sequences with optional entries.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/user/desktop.h"
#include "platform/win/user/winuser.h"

namespace testwin {

// Handler for the test class; return true to answer with *result instead of DefWindowProc.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)>;
void SetHook(Hook hook);
// Registers "TestWnd" (CS_DBLCLKS, arrow cursor, a background brush) after sw::ResetDesktop.
void Register();
HWND CreateTop(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT r = {100, 100, 500, 400});
HWND CreateChild(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE);

struct Expect {
  UINT message;
  bool optional = false;
};
// Whether `actual` is `expected` with optional entries possibly missing; on mismatch `why`
// tells where.
bool Matches(const std::vector<UINT>& actual, const std::vector<Expect>& expected,
             std::string* why);

}  // namespace testwin
