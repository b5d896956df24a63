// sync.cpp — critical sections over std::recursive_mutex; interlocked operations over GCC atomics.
#include "platform/win/kernel/sync.h"

#include <atomic>
#include <mutex>

// Critical sections keep their lock in a heap-allocated object behind an opaque pointer, so the
// public struct stays free of standard library types. Initialization allocates that object, the
// enter, try and leave calls go straight through the pointer without checking it, and deletion
// frees it, so calls must come in that order. The interlocked functions need no such state: each
// is one atomic builtin applied directly to the caller's storage. Thread numbers come from a
// process-wide counter read once per thread.
struct CardyxCriticalSectionImpl {
  std::recursive_mutex mutex;
};

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->impl = new CardyxCriticalSectionImpl;
  cs->spinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  InitializeCriticalSection(cs);
  // Must follow the plain initialization, which resets the count to 0.
  cs->spinCount = spinCount;
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->mutex.lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return cs->impl->mutex.try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->mutex.unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete cs->impl;
  // With the pointer null a second delete does nothing, but entering again needs a new
  // initialization first.
  cs->impl = nullptr;
}

LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* p, LONG value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(volatile LONG* p, LONG value) {
  return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into comparand; on a match comparand
  // already equals it. With *p = 5, comparand 3 and exchange 9, *p stays 5 and 5 is returned. The
  // false argument picks the strong form, which does not fail spuriously.
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // holds the previous value whether or not the exchange happened
}
LONGLONG InterlockedIncrement64(volatile LONGLONG* p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedDecrement64(volatile LONGLONG* p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
void* InterlockedExchangePointer(void* volatile* p, void* value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
void* InterlockedCompareExchangePointer(void* volatile* p, void* exchange, void* comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

DWORD GetCurrentThreadId() {
  // Numbers handed out in the order threads first ask; the first thread is 1.
  static std::atomic<DWORD> next{1};
  // The initializer runs once per thread, on its first call here, so later calls return the same
  // number.
  thread_local const DWORD id = next.fetch_add(1);
  return id;
}
