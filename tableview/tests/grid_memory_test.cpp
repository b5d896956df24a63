#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>

#include "platform/base/sanitizers.h"
#if defined(CARDYX_ADDRESS_SANITIZER)
// The sanitizer runtime's allocator statistics (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

// The memory this process holds, in bytes: its resident set size (Linux /proc). Under
// AddressSanitizer the resident set also holds the allocator's quarantine of freed blocks (256 MB
// by default), which fills while the grid scrolls and would read as growth; there the bytes of
// live allocations are measured instead, which the quarantine does not count.
long HeldBytes() {
#if defined(CARDYX_ADDRESS_SANITIZER)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
#endif
}

// Scrolls measured. The resident set moves in pages and with the allocator's free lists, so it
// needs many; live allocations are counted to the byte, so a quarter of them shows the same
// growth (a hundred bytes kept per scroll breaks the bound) in a quarter of the sanitizer's time.
#if defined(CARDYX_ADDRESS_SANITIZER)
constexpr int kMeasuredScrolls = 5000;
#else
constexpr int kMeasuredScrolls = 20000;
#endif

TEST_F(GridTest, ScrollingAndPaintingForLongDoesNotGrowMemory) {
  const size_t cap = gdi::DisplayListCap();
  gdi::SetDisplayListCap(1024);
  auto& g = MakeGrid(8, 100000);
  auto scrollAndPaint = [&](int n) {
    for (int i = 0; i < n; ++i) {
      g.ScrollRowsBy(1);
      sw::PumpUntilIdle();
    }
  };
  scrollAndPaint(2000);  // lists and allocator reach their steady state
  const long start = HeldBytes();
  scrollAndPaint(kMeasuredScrolls);
  const long end = HeldBytes();
  EXPECT_EQ(g.Pane()->firstRow, 2000 + kMeasuredScrolls);
  EXPECT_LE(end, start + start / 10) << "start " << start << " end " << end;
  EXPECT_LE(sw::GetWindowDisplayList(Owner())->size(), 1024u + 128u);
  EXPECT_LE(gdi::GetBitmapDisplayList(g.Pane()->Offscreen())->size(), 1024u + 128u);
  EXPECT_LE(sw::ScrollLog().size(), 4096u + 512u);
  gdi::SetDisplayListCap(cap);
}

}  // namespace
}  // namespace tableview_test
