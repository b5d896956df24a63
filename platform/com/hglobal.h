// hglobal.h — global and local memory blocks addressed by handles.
//
// A GMEM_MOVEABLE block is reached through GlobalLock, which returns its bytes and counts a lock;
// a GMEM_FIXED block's handle is the pointer to its bytes. Handles are checked: an unknown handle
// gives null / 0 / FALSE / the handle itself from GlobalFree, never a crash.
// Blocks of 0 bytes are allowed (GlobalLock then returns a non-null pointer to no bytes).
// The Local* forms are the same blocks.
#pragma once
#include "platform/base/windef.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Resizes; GMEM_ZEROINIT zero-fills added bytes. The handle of a moveable block stays the same;
// a fixed block's handle (its pointer) may change. Null on failure (the block is unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL block);
// FALSE when the lock count reaches 0 (or the handle is unknown).
BOOL GlobalUnlock(HGLOBAL block);
// Null on success; the handle itself for an unknown handle.
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// The handle of the block whose bytes start at `pointer` (fixed or locked moveable), or null.
HGLOBAL GlobalHandle(LPCVOID pointer);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);
LPVOID LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
SIZE_T LocalSize(HLOCAL block);

namespace sw::memory {
// The next n GlobalAlloc (and LocalAlloc) calls fail (null), as when memory is short.
void FailNextGlobalAllocs(int n);
// The blocks allocated and not yet freed.
size_t LiveGlobalBlocks();
}  // namespace sw::memory
