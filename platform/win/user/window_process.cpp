// window_process.cpp — top-level window enumeration and the process that owns each window.
#include <unordered_map>

#include "platform/win/user/window_impl.h"

using sw::impl::D;
using sw::impl::Find;

namespace {
std::unordered_map<HWND, DWORD>& Owners() {
  static std::unordered_map<HWND, DWORD> owners;
  return owners;
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  const std::vector<HWND> windows = D().top_level;  // the callback may create or destroy windows
  for (HWND hwnd : windows)
    if (Find(hwnd) && !proc(hwnd, param)) break;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  if (!Find(hwnd)) {
    if (process_id) *process_id = 0;
    return 0;
  }
  auto it = Owners().find(hwnd);
  if (process_id) *process_id = it == Owners().end() ? sw::kOwnProcessId : it->second;
  return 1;
}

namespace sw {
void SetWindowProcess(HWND hwnd, DWORD process_id) { Owners()[hwnd] = process_id; }
}  // namespace sw
