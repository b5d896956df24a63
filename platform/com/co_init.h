// co_init.h — COM and OLE initialisation counters.
//
// There is no apartment machinery on this platform; the calls only count, per thread, so that
// code that pairs them can be checked. The first CoInitialize(Ex)/OleInitialize on a thread
// returns S_OK, later ones S_FALSE; each must be paired with CoUninitialize/OleUninitialize.
// OleInitialize also counts as one CoInitialize.
#pragma once
#include "platform/base/windef.h"
#include "platform/base/winerror.h"

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// The calling thread's current counts (for tests and checks).
LONG CoInitializeCount();
LONG OleInitializeCount();
