// co_init.cpp — per-thread initialisation counters.
#include "platform/com/co_init.h"

namespace {
thread_local LONG g_com = 0;
thread_local LONG g_ole = 0;
}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD) { return g_com++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (g_com > 0) --g_com;
}

HRESULT OleInitialize(void* reserved) {
  CoInitialize(reserved);
  // The result follows the OLE count alone: S_OK on the first call even when CoInitialize already
  // ran on this thread.
  return g_ole++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  // An unmatched call stops here, so it cannot take away a count that CoInitialize added.
  if (g_ole > 0) {
    --g_ole;
    CoUninitialize();
  }
}

LONG CoInitializeCount() { return g_com; }
LONG OleInitializeCount() { return g_ole; }
