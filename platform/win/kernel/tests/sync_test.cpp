// Tests of critical sections and interlocked operations.
#include "platform/win/kernel/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_EQ(cs.spinCount, 4000u);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  // Starts as true so that the later check proves the other thread really was refused.
  bool otherEntered = true;
  // The attempt needs a second thread, because the owner would be let in again.
  std::thread other([&] { otherEntered = TryEnterCriticalSection(&cs) != FALSE; });
  other.join();
  EXPECT_FALSE(otherEntered);
  // Each enter needs its own leave; the section is free for others after the second one.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread later([&] {
    otherEntered = TryEnterCriticalSection(&cs) != FALSE;
    // The thread that entered must also leave, so that nobody owns the section when it is deleted.
    if (otherEntered) LeaveCriticalSection(&cs);
  });
  later.join();
  EXPECT_TRUE(otherEntered);
  DeleteCriticalSection(&cs);
}

TEST(InterlockedTest, ReturnValuesFollowThePlatform) {
  volatile LONG v = 5;
  // Increment and decrement return the new value, while exchange, add and compare-exchange return
  // the one before.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  // The new value comes before the one compared with: 12 is not 7, so 1 is not stored.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  int a = 0, b = 0;
  void* volatile p = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(p, &b);
}

TEST(InterlockedTest, ConcurrentIncrementsAreNotLost) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  // All threads must finish before the total of 4 times 10000 is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
