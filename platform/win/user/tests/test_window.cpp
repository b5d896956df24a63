#include "platform/win/user/tests/test_window.h"

namespace testwin {
namespace {
Hook& CurrentHook() {
  static Hook hook;
  return hook;
}
LRESULT TestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r = 0;
  if (CurrentHook() && CurrentHook()(h, m, w, l, &r)) return r;
  return DefWindowProcW(h, m, w, l);
}
}  // namespace

void SetHook(Hook hook) { CurrentHook() = std::move(hook); }

void Register() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = TestProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(5 + 1));
  wc.lpszClassName = u"TestWnd";
  RegisterClassExW(&wc);
  CurrentHook() = nullptr;
}

HWND CreateTop(DWORD style, RECT r) {
  return CreateWindowExW(0, u"TestWnd", u"top", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

HWND CreateChild(HWND parent, int id, RECT r, DWORD style) {
  return CreateWindowExW(
      0, u"TestWnd", u"child", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

bool Matches(const std::vector<UINT>& actual, const std::vector<Expect>& expected,
             std::string* why) {
  size_t a = 0;
  for (size_t e = 0; e < expected.size(); ++e) {
    if (a < actual.size() && actual[a] == expected[e].message) {
      ++a;
      continue;
    }
    if (expected[e].optional) continue;
    if (why)
      *why = "expected " + sw::MessageName(expected[e].message) + " at " + std::to_string(a) +
             ", got " + (a < actual.size() ? sw::MessageName(actual[a]) : std::string("end"));
    return false;
  }
  if (a != actual.size()) {
    if (why) *why = "unexpected trailing " + sw::MessageName(actual[a]);
    return false;
  }
  return true;
}

}  // namespace testwin
