// sync.h — critical sections and interlocked operations.
//
// A critical section is a recursive mutex: the owning thread may enter it again, and must leave it
// as often as it entered. Interlocked operations are sequentially consistent atomic operations on
// 32-bit and 64-bit values and pointers, usable on plain (non-std::atomic) storage.
#pragma once
#include "platform/base/windef.h"

struct CardyxCriticalSectionImpl;

// The caller owns the storage; InitializeCriticalSection* must run before first use and
// DeleteCriticalSection after last use.
struct CRITICAL_SECTION {
  CardyxCriticalSectionImpl* impl = nullptr;
  DWORD spinCount = 0;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
// The spin count is recorded only (there is no spinning); always returns TRUE.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
// TRUE when the section was entered without waiting (or is already owned by this thread).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
// Frees what Initialize allocated; the section must not be owned. Safe on a deleted section.
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Each returns the resulting value, except Exchange / CompareExchange / ExchangeAdd, which return
// the value before the operation, as on the original platform.
LONG InterlockedIncrement(volatile LONG* p);
LONG InterlockedDecrement(volatile LONG* p);
LONG InterlockedExchange(volatile LONG* p, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* p, LONG value);
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand);
LONGLONG InterlockedIncrement64(volatile LONGLONG* p);
LONGLONG InterlockedDecrement64(volatile LONGLONG* p);
LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG value);
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand);
void* InterlockedExchangePointer(void* volatile* p, void* value);

// A number of the calling thread, distinct among the threads alive (never 0).
DWORD GetCurrentThreadId();
void* InterlockedCompareExchangePointer(void* volatile* p, void* exchange, void* comparand);
