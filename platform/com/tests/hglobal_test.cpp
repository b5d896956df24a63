/*
 * Checks that a freed moveable handle is not recognised or handed out again at once, and that
 * injected failures hit GlobalAlloc and LocalAlloc alike.
 */
#include "platform/com/hglobal.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalMemory, AFreedMoveableHandleStaysUnknown) {
  // Equal sizes and many rounds make it likely that a reused address would show up.
  for (int i = 0; i < 50; ++i) {
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 112);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GlobalFree(first), nullptr);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 112);
    EXPECT_NE(second, first);
    EXPECT_EQ(GlobalSize(first), 0u);
    EXPECT_EQ(GlobalSize(second), 112u);
    GlobalFree(second);
  }
}

TEST(GlobalMemory, InjectedFailuresRefuseTheNextAllocations) {
  // Counts are compared with this baseline, so blocks left live elsewhere do not matter.
  const size_t live = sw::memory::LiveGlobalBlocks();
  sw::memory::FailNextGlobalAllocs(2);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
  HGLOBAL block = GlobalAlloc(GPTR, 8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(sw::memory::LiveGlobalBlocks(), live + 1);
  GlobalFree(block);
  EXPECT_EQ(sw::memory::LiveGlobalBlocks(), live);
}

}  // namespace
