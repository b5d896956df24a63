/*
 * Checks the memory status query and the working set call against state that the tests steer
 * through helper functions. That state outlives a single call, so the fixture resets it after each
 * test. A test sets a figure or arranges a failure first, then makes the platform call and
 * compares the result.
 */
#include "platform/win/kernel/memory_status.h"

#include <gtest/gtest.h>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

class MemoryStatusTest : public ::testing::Test {
 protected:
  void TearDown() override { sw::kernel::ResetMemoryStatus(); }
};

TEST_F(MemoryStatusTest, ReportsTheSetAvailableVirtualMemoryAndRefusesAWrongLength) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(status.ullAvailVirtual, status.ullTotalVirtual);
  EXPECT_GT(status.ullTotalPhys, 0u);
  sw::kernel::SetAvailableVirtualMemory(12345);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(status.ullAvailVirtual, 12345u);
  // The structure must state its own full size before the call; 4 is refused.
  status.dwLength = 4;
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
  status.dwLength = sizeof(status);
  // One failure is armed, so the first call fails and the second succeeds again.
  sw::kernel::FailNextMemoryStatus(1);
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_TRUE(GlobalMemoryStatusEx(&status));
}

TEST_F(MemoryStatusTest, RecordsWorkingSetCalls) {
  const SIZE_T trim = static_cast<SIZE_T>(-1);
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), trim, trim));
  EXPECT_FALSE(SetProcessWorkingSetSize(reinterpret_cast<HANDLE>(0x40), 1, 2));
  const auto& calls = sw::kernel::WorkingSetCalls();
  // The refused call on the unknown handle is recorded as well.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].process, GetCurrentProcess());
  EXPECT_EQ(calls[0].minimum, trim);
  EXPECT_EQ(calls[0].maximum, trim);
  EXPECT_EQ(calls[1].maximum, 2u);
}

}  // namespace
