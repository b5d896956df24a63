#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

// Resident set size of this process in bytes (Linux /proc).
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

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
  const long start = ResidentBytes();
  scrollAndPaint(20000);
  const long end = ResidentBytes();
  EXPECT_EQ(g.Pane()->firstRow, 22000);
  EXPECT_LE(end, start + start / 10) << "start " << start << " end " << end;
  EXPECT_LE(sw::GetWindowDisplayList(Owner())->size(), 1024u + 128u);
  EXPECT_LE(gdi::GetBitmapDisplayList(g.Pane()->Offscreen())->size(), 1024u + 128u);
  EXPECT_LE(sw::ScrollLog().size(), 4096u + 512u);
  gdi::SetDisplayListCap(cap);
}

}  // namespace
}  // namespace tableview_test
