// last_error.cpp — the calling thread's last-error value, one per thread as on the platform.
#include "platform/win/kernel/last_error.h"

namespace {
thread_local DWORD g_lastError = 0;
}

void SetLastError(DWORD error) { g_lastError = error; }
DWORD GetLastError() { return g_lastError; }
