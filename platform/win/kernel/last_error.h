// last_error.h — the calling thread's last-error value.
#pragma once
#include "platform/base/windef.h"

void SetLastError(DWORD error);
DWORD GetLastError();
