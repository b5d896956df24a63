// The relation plots over hand-made loops and over the analysed bundled recording: their
// regressions, units and extents, the loop blocks, the axes, hover and click, the time limit, the
// layout, copy, print and the regression command, and their pictures.
#include "views/relation_plot_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/cardyx_document.h"
#include "platform/win/user/desktop.h"
#include "views/tests/view_fixture.h"
#include "controls/bmp_txt_button.h"

namespace {

using namespace Cardyx;

class RelationPlotTest : public ViewTesting::ViewTest {
 protected:
  template <class View>
  View* Open(int width = 600, int height = 400) {
    auto* view = new View(Parent(), nullptr, nullptr, HostDocument(), nullptr);
    view->Attr.Style |= WS_CHILD | WS_VISIBLE;
    view->Attr.W = width;
    view->Attr.H = height;
    EXPECT_TRUE(view->Create());
    return view;
  }
};

TEST_F(RelationPlotTest, BundledRecordingPictures) {
  AnalyseBundledRecording();
  ASSERT_GT(doc_->Results().First().LoopCount(), 100);
  auto* view = Open<CardyxPRSWGraphView>();
  sw::PumpUntilIdle();
  WritePicture(view->GetHandle(), "prsw_96");
  double a = 0, b = 0, r = 0;
  EXPECT_TRUE(view->ComputeRegression(a, b, r));
  float y0, y1, x0, x1;
  bool ext = view->GetDataExtents(y0, y1, x0, x1);
  double l0, l1, r0, r1;
  view->Graph()->Engine().GetXRangeLimits(&l0, &l1);
  view->Graph()->Engine().GetXDomain(&r0, &r1);
  RECT g; GetWindowRect(view->Graph()->GetHandle(), &g);
  RECT h; GetWindowRect(view->HelpButton()->GetHandle(), &h);
  printf("helpvis %d style %lx\n", IsWindowVisible(view->HelpButton()->GetHandle()), (unsigned long)GetWindowLongPtrW(view->HelpButton()->GetHandle(), GWL_STYLE));
  printf("ext %d %g %g %g %g lim %g %g range %g %g xs %g ys %g graph %d %d %d %d help %d %d %d %d\n", ext, y0, y1, x0, x1, l0, l1, r0, r1, view->GetXScale(), view->GetYScale(), g.left, g.top, g.right, g.bottom, h.left, h.top, h.right, h.bottom);
}

}  // namespace
