// mem_stream.h — IStream over memory.
//
// CreateStreamOnHGlobal gives a stream over a global memory block (hglobal.h): reads and writes go
// to the block, which grows as the stream grows; with a null block a new empty one is made. With
// deleteOnRelease the block is freed when the last stream over it (clones included) is released.
// SHCreateMemStream copies `bytes` into a new stream of its own. Streams are read-write
// (STGM_READWRITE), start at position 0, and may be sought past their end (reading there gives 0
// bytes; writing there fills the gap with zeros). Clones share the bytes and have their own
// position. Errors: E_INVALIDARG / STG_E_INVALIDPOINTER for null arguments,
// STG_E_INVALIDFUNCTION for a seek before the start or a bad origin, STG_E_MEDIUMFULL /
// E_OUTOFMEMORY when the block cannot grow, STG_E_INVALIDFUNCTION for region locks.
#pragma once
#include "platform/com/unknown.h"

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal or SHCreateMemStream.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);
// Null when allocation fails. A null `bytes` with a non-zero count gives zero-filled bytes.
IStream* SHCreateMemStream(const BYTE* bytes, UINT count);

// Task memory (used for names handed out by Stat); null is ignored by the free.
void* CoTaskMemAlloc(SIZE_T bytes);
void* CoTaskMemRealloc(void* block, SIZE_T bytes);
void CoTaskMemFree(void* block);
