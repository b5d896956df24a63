// process_test.cpp — the processors a job may share its work over.
#include "platform/win/kernel/process.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

// At least one, and never more than the affinity mask allows: pinned to one processor, one.
TEST(IdleProcessors, WithinTheAffinityMask) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  const unsigned idle = sw::process::IdleProcessors();
  EXPECT_GE(idle, 1u);
  EXPECT_LE(idle, static_cast<unsigned>(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(sw::process::IdleProcessors(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
