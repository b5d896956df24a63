#include <gtest/gtest.h>

#include <limits>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/snap_gadget_window.h"
#include "tableview/tests/grid_test_support.h"
#include "testsuite/imagecheck/golden.h"

namespace tableview_test {
namespace {

using TVF_Grid::GridPos;

RECT ChildRect(HWND child) {
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(child, &r);
  POINT tl{r.left, r.top};
  ::ScreenToClient(::GetParent(child), &tl);
  return {tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
}

void ExpectRect(HWND child, int x, int y, int w, int h, const char* what) {
  RECT r = ChildRect(child);
  EXPECT_EQ(r.left, x) << what;
  EXPECT_EQ(r.top, y) << what;
  EXPECT_EQ(r.right - r.left, w) << what;
  EXPECT_EQ(r.bottom - r.top, h) << what;
}

SCROLLINFO Info(HWND bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(bar, SB_CTL, &info);
  return info;
}

TEST_F(GridTest, LayoutPlacesPanesAndBarsAroundTheRowLabelsAndTitle) {
  auto& g = MakeGrid(8, 100);
  ASSERT_EQ(g.TitleFontHeight(), 13);
  ASSERT_EQ(g.CellFontHeight(), 13);
  ASSERT_TRUE(g.vbarShown);
  ASSERT_TRUE(g.hbarShown);
  ExpectRect(g.TitleBar()->HWindow, 41, 1, 342, 16, "title bar");
  ExpectRect(g.Pane()->HWindow, 41, 17, 342, 266, "pane");
  ExpectRect(g.RowLabels()->HWindow, 1, 17, 40, 266, "row labels");
  // The vertical bar ends where the horizontal one starts (it once ran 2 px into it, its lower
  // arrow cut).
  ExpectRect(g.VScrollBar()->HWindow, 383, 17, 17, 266, "vertical bar");
  ExpectRect(g.HScrollBar()->HWindow, 41, 283, 342, 17, "horizontal bar");
  EXPECT_EQ(g.Pane()->visibleRows, 16);  // 266 / 16
}

TEST_F(GridTest, HidingTheHorizontalBarLaysTheControlOutAgain) {
  auto& g = MakeGrid(2, 100);  // two columns fit: no horizontal bar needed
  EXPECT_FALSE(g.hbarShown);
  EXPECT_FALSE(::IsWindowVisible(g.HScrollBar()->HWindow));
  ExpectRect(g.Pane()->HWindow, 41, 17, 342, 283, "pane without the horizontal bar");
  ExpectRect(g.VScrollBar()->HWindow, 383, 17, 17, 283, "vertical bar to the control's bottom");
  g.SetRowCount({5 + 1, 1});  // five rows fit: the vertical bar goes too
  EXPECT_FALSE(g.vbarShown);
  ExpectRect(g.Pane()->HWindow, 41, 17, 359, 283, "pane without bars");
}

// The toggle window at the foot of the vertical bar's strip, the strip as wide as the toggle so
// that its button shows whole: its glyph (the 16-px PNG, 24 px at 144 DPI) plus the button's
// margins (1 + 1) and borders (2 + 2) and the window's margins (2 + 2), wider than the 17-px bar.
class GridToggleDpi : public GridTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    SetDpi(96);
    GridTest::TearDown();
  }
  static void SetDpi(int dpi) {
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = dpi;
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = static_cast<UINT>(dpi);
    sw::SetMonitorSpec(primary, spec);
  }
};

TEST_P(GridToggleDpi, TheToggleWindowSitsWholeAtTheFootOfTheVerticalBar) {
  const int dpi = GetParam();
  SetDpi(dpi);
  auto& g = MakeGrid(8, 100, 100, true);
  ASSERT_NE(g.ToggleWindow(), nullptr);
  HWND toggle = g.ToggleWindow()->HWindow;
  ASSERT_NE(toggle, nullptr);
  const SIZE glyph = g.ToggleWindow()->Button()->GetGlyphDesiredSize();
  EXPECT_EQ(glyph.cx, MulDiv(16, dpi, 96));
  const int strip = glyph.cx + 10;
  EXPECT_EQ(g.vbarWidth, strip);
  RECT r = ChildRect(toggle);
  const int h = r.bottom - r.top;
  ASSERT_GT(h, 0);
  const int g0 = g.dataHeight - g.hbarHeight;  // the pane's height
  ExpectRect(toggle, 400 - strip - 1, g.TitleFontHeight() + g0 - h + 5, strip, h, "toggle");
  ExpectRect(g.VScrollBar()->HWindow, 400 - strip, g.titleHeight + 1, strip, g0 - h + 2,
             "vertical bar above the toggle");
  // The button lies whole inside its window.
  const owl::TRect button = g.ToggleWindow()->Button()->GetBounds();
  EXPECT_GE(button.left, 0);
  EXPECT_LE(button.right, strip);
  EXPECT_GE(button.top, 0);
  EXPECT_LE(button.bottom, h);
  imagecheck::WritePicture(sw::RenderWindow(g.HWindow), "grid_toggle_" + std::to_string(dpi) + "dpi");
}

// A low grid with the toggle and more rows than it shows, at 96 and 144 DPI, from 40 to 200 px
// high: the vertical bar tells that there are more rows wherever its strip is at least as long
// as the bar is thick (at 144 DPI and 280x300 the table's loop rows showed 4 of 188 rows with no
// bar: the toggle had taken its room). The toggle stands only where the bar keeps both its arrows
// whole above it; a shorter bar has arrows of half its length. The bar lies inside the control.
TEST_P(GridToggleDpi, ALowGridShowsItsBarBeforeTheToggle) {
  const int dpi = GetParam();
  SetDpi(dpi);
  auto& g = MakeGrid(2, 188, 100, true);
  for (int height = 40; height <= 200; height += 5) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi, " << height << " px high");
    ::MoveWindow(g.HWindow, 0, 0, 400, height, TRUE);
    ASSERT_TRUE(g.vbarShown);
    const HWND bar = g.VScrollBar()->HWindow;
    const HWND toggle = g.ToggleWindow()->HWindow;
    const RECT b = ChildRect(bar);
    const int thickness = b.right - b.left, length = b.bottom - b.top;
    const int strip = height - (g.titleHeight + 1);  // below the titles
    EXPECT_EQ(::IsWindowVisible(bar) != FALSE, strip >= thickness) << "length " << length;
    if (::IsWindowVisible(bar)) {
      EXPECT_GE(b.top, 0);
      EXPECT_LE(b.bottom, height);
    }
    if (::IsWindowVisible(toggle)) {
      const RECT t = ChildRect(toggle);
      EXPECT_GE(length, 2 * thickness);
      EXPECT_GE(t.top, b.bottom - 2);
    }
    if (height == 100)
      imagecheck::WritePicture(sw::RenderWindow(g.HWindow),
                               "grid_low_toggle_" + std::to_string(dpi) + "dpi");
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, GridToggleDpi, ::testing::Values(96, 144),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// A row far past the table's (the largest index a row holds), in an empty table or a long one,
// scrolls to the table's last page without overflowing on the way.
class GridRowsPastTheTable : public GridTest, public ::testing::WithParamInterface<int> {};

TEST_P(GridRowsPastTheTable, ScrollToItsLastPage) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const int rows = GetParam();
  auto& g = MakeGrid(8, rows);
  for (const int index : {kMax, kMax - 1, rows + 1, rows + 2}) {
    g.ScrollToRow({0 + 1, 1});
    g.EnsureRowVisible({index, 1});
    EXPECT_EQ(g.Pane()->firstRow, rows <= 16 ? 0 : rows - 16) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GridRowsPastTheTable, ::testing::Values(0, 1, 50000),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_F(GridTest, VerticalScrollingOverFiftyThousandRows) {
  auto& g = MakeGrid(8, 50000);
  SCROLLINFO info = Info(g.VScrollBar()->HWindow);
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 49999);
  EXPECT_EQ(info.nPage, 16u);

  g.ScrollToRow({70000, 1});  // beyond the end: the last full page
  EXPECT_EQ(g.Pane()->firstRow, 49984);
  EXPECT_EQ(g.Pane()->vOffset, 49984 * 16);
  EXPECT_EQ(Info(g.VScrollBar()->HWindow).nPos, 49984);
  EXPECT_TRUE(g.IsRowVisible({49999 + 1, 1}));
  EXPECT_FALSE(g.IsRowVisible({49983 + 1, 1}));

  g.allowPastLastPage = true;
  g.ScrollToRow({70000, 1});
  EXPECT_EQ(g.Pane()->firstRow, 49999);
  g.allowPastLastPage = false;

  g.ScrollToRow({0 + 1, 1});
  g.EnsureRowVisible({100 + 1, 1});  // row 100 becomes the bottom line
  EXPECT_EQ(g.Pane()->firstRow, 85);
  g.EnsureRowVisible({3 + 1, 1});  // on the first page
  EXPECT_EQ(g.Pane()->firstRow, 0);

  g.ScrollRowsBy(-1);  // at the top: nothing
  EXPECT_EQ(g.Pane()->firstRow, 0);
  g.ScrollRowsBy(3);
  EXPECT_EQ(g.Pane()->firstRow, 3);
  g.ScrollToRow({0, 1});  // the title row: nothing
  EXPECT_EQ(g.Pane()->firstRow, 3);
  g.ScrollToRow({-1, -1});
  EXPECT_EQ(g.Pane()->firstRow, 3);

  g.ScrollToRow({49984 + 1, 1});
  g.SetRowCount({1000 + 1, 1});  // shrinking below the first row scrolls back
  EXPECT_EQ(g.Pane()->firstRow, 984);
  EXPECT_EQ(g.RowLabels()->firstRow, 984);
  EXPECT_EQ(Info(g.VScrollBar()->HWindow).nMax, 999);
}

TEST_F(GridTest, NeverShowFlagShowsTheVerticalBarOnlyWhileScrolled) {
  auto& g = MakeGrid(2, 1000);
  g.neverShowVBar = true;
  g.UpdateScrollBarVisibility(true);
  EXPECT_FALSE(g.vbarShown);
  g.ScrollToRow({10 + 1, 1});
  g.UpdateScrollBarVisibility(true);
  EXPECT_TRUE(g.vbarShown);
  EXPECT_TRUE(::IsWindowVisible(g.VScrollBar()->HWindow));
  g.ScrollToRow({0 + 1, 1});
  g.UpdateScrollBarVisibility(true);
  EXPECT_FALSE(g.vbarShown);
}

TEST_F(GridTest, HorizontalScrollingOverFiveColumns) {
  auto& g = MakeGrid(5, 100);
  auto& p = *g.Pane();
  ASSERT_EQ(p.ClientWidth(), 342);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.Column(i)->x, i * 101);
  SCROLLINFO info = Info(g.HScrollBar()->HWindow);
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 505);
  EXPECT_EQ(info.nPage, 303u);
  EXPECT_EQ(p.LastPageFirstColumn(), 2);
  EXPECT_EQ(p.VisibleColumnCount(), 3);
  EXPECT_TRUE(g.IsColumnVisible({0 + 1, 1}));
  EXPECT_TRUE(g.IsColumnVisible({3 + 1, 1}));  // partly visible
  EXPECT_FALSE(g.IsColumnVisible({4 + 1, 1}));

  g.TrackHScroll(120, false);  // dragged
  EXPECT_EQ(p.firstColumn, 1);
  EXPECT_EQ(p.hOffset, 101);
  EXPECT_EQ(Info(g.HScrollBar()->HWindow).nPos, 120);
  g.TrackHScroll(120, true);  // released
  EXPECT_EQ(Info(g.HScrollBar()->HWindow).nPos, 101);
  g.TrackHScroll(480, true);
  EXPECT_EQ(p.firstColumn, 2);
  EXPECT_TRUE(g.IsColumnVisible({4 + 1, 1}));
  EXPECT_FALSE(g.IsColumnVisible({1 + 1, 1}));

  EXPECT_EQ(g.ScrollColumnsBy(5), 0);  // clamped to the last column, then to the last page
  EXPECT_EQ(p.firstColumn, 2);
  EXPECT_EQ(g.ScrollColumnsBy(-9), 0);  // clamped to the first data column
  EXPECT_EQ(p.firstColumn, 0);
  EXPECT_EQ(g.ScrollColumnsBy(-1), 0);
  g.ScrollToColumn({0, 1});  // the row-label column clamps to the first data column
  EXPECT_EQ(p.firstColumn, 0);
}

TEST_F(GridTest, ColumnWidthsAndResizing) {
  auto& g = MakeGrid(0, 10);
  g.AddColumn(0, u"HR", -1);
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, g.CellFont());
  SIZE extent{};
  ::GetTextExtentPoint32W(screen, u"HR", 2, &extent);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  auto& p = *g.Pane();
  EXPECT_EQ(p.Column(0)->width, extent.cx + 10);
  EXPECT_EQ(p.Column(0)->minWidth, 5);
  g.AddColumn(1, u"B", 50);
  g.AddColumn(2, u"C", 50);
  g.AddColumn(3, u"D", 50);
  const int x1 = extent.cx + 10 + 1;
  EXPECT_EQ(p.Column(1)->x, x1);
  EXPECT_EQ(p.Column(3)->x, x1 + 2 * 51);

  // Growing a non-resizable column gives the width to the nearest resizable one on its left.
  p.Column(2)->resizable = false;
  p.dirtyLeft = 0x7FFFFFFF, p.dirtyRight = 0;
  p.ResizeColumn(2, p.Column(2)->Right() + 30);
  EXPECT_EQ(p.Column(2)->width, 50);
  EXPECT_EQ(p.Column(1)->width, 80);
  EXPECT_EQ(p.Column(2)->x, x1 + 81);
  EXPECT_EQ(p.Column(2)->Right(), x1 + 101 + 30);  // the dragged edge lands where it was let go
  EXPECT_EQ(p.Column(3)->x, x1 + 81 + 51);
  EXPECT_EQ(p.dirtyLeft, x1);
  EXPECT_EQ(p.dirtyRight, p.Column(3)->Right());

  // Shrinking below the minimum shrinks the resizable columns to the left.
  p.Column(2)->resizable = true;
  p.dirtyLeft = 0x7FFFFFFF, p.dirtyRight = 0;
  const int e = x1 + 2;  // 2 pixels into column 1, far left of column 2's minimum
  p.ResizeColumn(2, e);
  ASSERT_GT(x1, 16);
  EXPECT_EQ(p.Column(2)->width, 5);
  EXPECT_EQ(p.Column(1)->width, 5);          // too narrow as well: its minimum
  EXPECT_EQ(p.Column(0)->width, x1 - 10);    // the first that can take it
  EXPECT_EQ(p.Column(1)->x, x1 - 9);
  EXPECT_EQ(p.Column(2)->Right(), e);
  EXPECT_EQ(p.Column(3)->x, e + 1);
  EXPECT_EQ(p.dirtyLeft, 0);
  EXPECT_EQ(p.dirtyRight, p.Column(3)->Right());
}

TEST_F(GridTest, CellRectAndColumnAtForVisibleClippedAndOffScreenCells) {
  auto& g = MakeGrid(5, 100);
  auto& p = *g.Pane();
  RECT r{};
  ASSERT_TRUE(p.CellRect(2, 1, &r));
  EXPECT_EQ(r.left, 101);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.right, 201);
  EXPECT_EQ(r.bottom, 47);
  ASSERT_TRUE(p.CellRect(0, 3, &r));  // clipped by the pane's right edge
  EXPECT_EQ(r.left, 303);
  EXPECT_EQ(r.right, 403);
  EXPECT_FALSE(p.CellRect(0, 4, &r));   // wholly right of the pane
  EXPECT_FALSE(p.CellRect(17, 0, &r));  // beyond the visible rows
  EXPECT_EQ(p.ColumnAt(150), 1);
  EXPECT_EQ(p.ColumnAt(0), 0);
  EXPECT_EQ(p.ColumnAt(2000), 4);  // beyond every column: the last
  g.ScrollToColumn({2 + 1, 1});
  EXPECT_EQ(p.ColumnAt(0), 2);
  EXPECT_FALSE(p.CellRect(0, 0, &r));  // wholly left of the pane
}

}  // namespace
}  // namespace tableview_test
