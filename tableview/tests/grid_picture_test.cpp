#include <gtest/gtest.h>

#include "testsuite/imagecheck/golden.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "tableview/snap_gadget_window.h"
#include "tableview/tests/grid_test_support.h"

namespace tableview_test {
namespace {

TEST_F(GridTest, PictureOfABasicGrid) {
  auto& g = MakeGrid(8, 20, 70, true);
  g.Pane()->Column(2)->title = u"End-systolic pressure (mmHg)";
  g.Pane()->Column(2)->shortTitle = u"ESP";
  g.Selection()->range = {{3, 1}, {6, 1}, {2, 1}, {4, 1}};  // rows 2-4 of columns 1-2
  g.InvalidateAll();
  gdi::Surface s = sw::RenderWindow(g.HWindow);
  imagecheck::WritePicture(s, "grid_basic");
  ASSERT_EQ(s.width, 400);
  ASSERT_EQ(s.height, 300);
  // A selected cell (row 3, column 1: pane x 71..141, y 48..63) on the highlight colour; an
  // unselected one white; a selected row's label on the shadow colour; the corner box face.
  EXPECT_EQ(s.ColorAt(41 + 71 + 40, 17 + 48 + 1), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(s.ColorAt(41 + 60, 17 + 8), RGB(255, 255, 255));
  EXPECT_EQ(s.ColorAt(3, 17 + 48 + 8), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(s.ColorAt(10, 8), ::GetSysColor(COLOR_BTNFACE));
  // The selected columns' titles on the shadow colour.
  EXPECT_EQ(s.ColorAt(41 + 71 + 3, 3), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_TRUE(::IsWindowVisible(g.ToggleWindow()->HWindow));
}

TEST_F(GridTest, PictureOfTheEndOfFiftyThousandRows) {
  auto& g = MakeGrid(8, 50000);
  g.ScrollToRow({50000 + 1, 1});
  gdi::Surface s = sw::RenderWindow(g.HWindow);
  imagecheck::WritePicture(s, "grid_end");
  gdi::DrawLog log(*sw::GetWindowDisplayList(g.HWindow));
  EXPECT_NE(log.Labelled("DrawText").size(), 0u);
  std::u16string labels;
  for (const gdi::Op* op : log.Labelled("DrawText")) labels += op->text + u"|";
  EXPECT_NE(labels.find(u"50000|"), std::u16string::npos);
  EXPECT_NE(labels.find(u"49985|"), std::u16string::npos);
  EXPECT_EQ(g.Pane()->firstRow, 49984);
}

}  // namespace
}  // namespace tableview_test
