// bstr.h — BSTR: a length-prefixed, NUL-terminated UTF-16 text owned by the caller that receives
// it.
//
// Layout: a 4-byte byte count immediately before the text, the text, then a NUL unit. A null BSTR
// counts as the empty text (length 0). Allocation failure gives null.
#pragma once
#include "platform/base/windef.h"

using BSTR = WCHAR*;

// A new BSTR holding the NUL-terminated text (null text: null).
BSTR SysAllocString(const WCHAR* text);
// A new BSTR of `units` units copied from `text` (null text: the units are zero-filled).
BSTR SysAllocStringLen(const WCHAR* text, UINT units);
// A new BSTR of `bytes` bytes copied from `data` (null data: zero-filled); it may hold an odd
// count.
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Replaces *target by a new copy of `text`; FALSE (and *target unchanged) when allocation fails.
BOOL SysReAllocString(BSTR* target, const WCHAR* text);
// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
// Length in UTF-16 units (byte count / 2); 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// The number of BSTRs of this copy of the platform allocated and not yet freed (for tests that
// check that every BSTR handed out is freed).
LONG SysLiveStringCount();
