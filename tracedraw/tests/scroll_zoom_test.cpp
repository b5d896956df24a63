// Scrolling and zoom of a data pane: the scroll bar's units and steps, scroll-bar codes and
// following, the wheel on the virtual clock, zoom steps and the place zooming keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/user/desktop.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;
using TraceTest::RecordingDrawer;

// A pane 800 wide (W = 798) with its controls and a time-axis drawer (the scroll bar needs one).
struct Pane {
  explicit Pane(std::int64_t end) {
    sw::ResetDesktop();
    source.view.endOverride = end;
    pane = std::make_unique<FakePane>(&source);
    pane->AttachWindow(nullptr, nullptr);
    pane->AttachDrawer(-1, 0, &timeDrawer);
    pane->SetSize({800, 300});
  }
  FakeSource source;
  RecordingDrawer timeDrawer{1};
  std::unique_ptr<FakePane> pane;
};

TEST(ScrollBar, UnitsStepsAndInformationForShortAndHugeData) {
  struct Case {
    std::int64_t end;
    int unit, max, page, pageStep, lineStep;
  };
  // u = (end + 1) / 2^31 + 1; page step = 798 × 5 / u / 8; line step = page step / 16.
  const Case cases[] = {{10000000, 1, 10000000, 798, 498, 31},
                        {6442450944LL, 4, 1610612736, 199, 124, 7}};
  for (const Case& c : cases) {
    Pane p(c.end);
    p.pane->rightEdge_ = c.end - 1000;
    p.pane->UpdateScrollBar();
    const SCROLLINFO& si = p.pane->bar->info;
    EXPECT_TRUE(p.pane->bar->enabled);
    EXPECT_EQ(p.pane->ScrollUnit(), c.unit);
    EXPECT_EQ(si.cbSize, 28u);
    EXPECT_EQ(si.fMask, 23u);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, c.max);
    EXPECT_EQ(static_cast<int>(si.nPage), c.page);
    EXPECT_EQ(si.nPos, (c.end - 1000 - 798) / c.unit);
    EXPECT_EQ(p.pane->bar->page, c.pageStep);
    EXPECT_EQ(p.pane->bar->line, c.lineStep);
  }
}

TEST(ScrollBar, ARecordingShorterThanTheDataAreaSitsAtTheRightEndWithTheBarDisabled) {
  Pane p(500);
  p.pane->Update(TrellDraw::kFullUpdate);
  EXPECT_EQ(p.pane->rightEdge_, 500);
  EXPECT_FALSE(p.pane->bar->enabled);
}

TEST(ScrollByCode, TheRightEndTurnsFollowingOnMovingLeftTurnsItOffOnlyWhileSampling) {
  Pane p(10000000);
  p.pane->rightEdge_ = 5000000;
  p.pane->SetFollow(false, false);
  p.pane->UpdateScrollBar();
  p.pane->ScrollByCode(SB_RIGHT, 1.0);
  EXPECT_TRUE(p.pane->Following());
  EXPECT_EQ(p.pane->rightEdge_, 10000000);
  // Not sampling: moving left leaves following on.
  p.pane->ScrollByCode(SB_LINELEFT, 1.0);
  EXPECT_TRUE(p.pane->Following());
  EXPECT_EQ(p.pane->rightEdge_, 10000000 - 31);
  // Sampling: moving left turns it off.
  p.pane->ScrollByCode(SB_RIGHT, 1.0);
  p.pane->SetSampling(true);
  p.pane->ScrollByCode(SB_PAGELEFT, 1.0);
  EXPECT_FALSE(p.pane->Following());
  EXPECT_EQ(p.pane->rightEdge_, 10000000 - 498);
}

TEST(ScrollByCode, EndOfScrollingCallsTheScrollEndedHooksThenViewChanged) {
  Pane p(10000000);
  p.pane->rightEdge_ = 4000000;
  p.pane->UpdateScrollBar();
  std::vector<std::string> order;
  double ratio = 0, time = 0;
  std::int32_t record = -1;
  p.pane->hooks.scrollEnded = [&](int zero, double r, std::int32_t rec, double t) {
    EXPECT_EQ(zero, 0);
    ratio = r;
    record = rec;
    time = t;
    order.push_back("scrollEnded");
  };
  p.pane->hooks.zoomOrScrollEnded = [&](int, double, std::int32_t, double) {
    order.push_back("zoomOrScrollEnded");
  };
  p.pane->hooks.viewChanged = [&](int) { order.push_back("viewChanged"); };
  p.pane->ScrollByCode(SB_ENDSCROLL, 1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"scrollEnded", "zoomOrScrollEnded", "viewChanged"}));
  EXPECT_EQ(ratio, 10.0);
  EXPECT_EQ(record, 0);
  // offset 4,000,000 positions × (1 ms × 10 samples per position)
  EXPECT_DOUBLE_EQ(time, 40000.0);
}

TEST(Wheel, SpeedFromTheVirtualClockScalesTheLineStep) {
  Pane p(10000000);
  p.pane->rightEdge_ = 5000000;
  p.pane->UpdateScrollBar();
  // 50 ms after the last wheel: speed 20, amount 20 × 0.25 × 0.125 = 0.625; 31 × 0.625 → 19.
  sw::clock::Advance(50);
  p.pane->OnMouseWheel(0, -120, POINT{0, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000 + 19);
  // 5 ms: speed 200 clamped to 100, amount 3.125; 31 × 3.125 → 96.
  sw::clock::Advance(5);
  p.pane->OnMouseWheel(0, -120, POINT{0, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000 + 19 + 96);
  // Up scrolls left; less than a notch does nothing, scrolling or zooming.
  sw::clock::Advance(50);
  p.pane->OnMouseWheel(0, 120, POINT{0, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000 + 96);
  p.pane->OnMouseWheel(0, -119, POINT{0, 0});
  p.pane->OnMouseWheel(MK_CONTROL, 119, POINT{400, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000 + 96);
  EXPECT_EQ(p.pane->GetRatio().numerator, 10);
}

// One record of 100,000 samples: 10,000 positions at ratio 10.
struct ZoomPane : Pane {
  ZoomPane() : Pane(-1) {
    source.view.samples = 100000;
    pane->hooks.zoomChanged = [this](int, double r, std::int32_t, double) {
      zoomed.push_back(r);
    };
  }
  // The sample shown at client x.
  std::int64_t SampleAt(int x) const {
    const auto r = pane->GetRatio();
    return (pane->rightEdge_ - 800 + 1 + x) * r.numerator / r.denominator;
  }
  std::vector<double> zoomed;
};

TEST(Zoom, StepsFollowTheSeriesWithinItsLimitsAndTheSameRatioCallsNoHook) {
  ZoomPane p;
  p.pane->rightEdge_ = 5000;
  p.pane->StepRatio(true);
  EXPECT_EQ(p.pane->GetRatio().numerator, 5);
  p.pane->SetRatio(MakeRational(10, 1), nullptr, false);
  p.pane->StepRatio(false);
  EXPECT_EQ(p.pane->GetRatio().numerator, 20);
  EXPECT_EQ(p.zoomed, (std::vector<double>{5.0, 20.0}));
  p.pane->SetRatio(MakeRational(20, 1), nullptr, true);  // the same ratio
  EXPECT_EQ(p.zoomed.size(), 2u);
  p.pane->SetRatio(MakeRational(1, 10), nullptr, false);
  p.pane->StepRatio(true);
  EXPECT_EQ(p.pane->GetRatio().denominator, 10);
  p.pane->OnMouseWheel(MK_CONTROL, 120, POINT{400, 0});
  EXPECT_EQ(p.pane->GetRatio().denominator, 10);
  p.pane->SetRatio(MakeRational(500000, 1), nullptr, false);
  p.pane->StepRatio(false);
  p.pane->OnMouseWheel(MK_CONTROL, -120, POINT{400, 0});
  EXPECT_EQ(p.pane->GetRatio().numerator, 500000);
  EXPECT_EQ(p.source.view.ratio.numerator, 500000);  // the view has the ratio too
}

TEST(Zoom, CtrlWheelKeepsTheSampleUnderTheMouseWithinOnePixel) {
  ZoomPane p;
  p.pane->rightEdge_ = 5000;
  const std::int64_t before = p.SampleAt(600);
  p.pane->OnMouseWheel(MK_CONTROL, 120, POINT{600, 0});
  ASSERT_EQ(p.pane->GetRatio().numerator, 5);
  EXPECT_LE(std::llabs(p.SampleAt(600) - before), 5);  // one pixel is 5 samples now
  EXPECT_EQ(p.zoomed, (std::vector<double>{5.0}));
}

TEST(Zoom, ButtonsKeepTheStartTheEndOrTheMiddle) {
  struct Case {
    std::int64_t right;        // before
    std::int64_t rightAfter;   // at ratio 5
  };
  // Left end at position 0 (right edge 798) stays; the end of the data (10,000) stays at the
  // right end (20,000 at ratio 5); otherwise the middle (client x 400) keeps its sample.
  const Case cases[] = {{798, 798}, {10000, 20000}, {5000, 2 * (5000 - 399) + 399}};
  for (const Case& c : cases) {
    ZoomPane p;
    p.pane->rightEdge_ = c.right;
    const std::int64_t middle = p.SampleAt(400);
    p.pane->StepRatio(true);
    EXPECT_EQ(p.pane->rightEdge_, c.rightAfter) << c.right;
    if (c.right == 5000) {
      EXPECT_EQ(p.SampleAt(400), middle);
    }
  }
  ZoomPane p;  // compressing keeps the middle too
  p.pane->rightEdge_ = 5000;
  const std::int64_t middle = p.SampleAt(400);
  p.pane->StepRatio(false);
  EXPECT_LE(std::llabs(p.SampleAt(400) - middle), 20);
}

TEST(ScrollToPosition, AlignmentsPlaceTheSampleAndShowLatestGoesToTheEnd) {
  struct Case {
    std::int64_t sample;
    int alignment;
    std::int64_t right;  // sample / 10 shown at client x 399 (1), 0 (2), 798 (3)
  };
  const Case cases[] = {{45000, 0, 5000}, {30000, 0, 3400}, {30000, 1, 3400},
                        {30000, 2, 3799}, {30000, 3, 3001}};
  for (const Case& c : cases) {
    ZoomPane p;
    p.pane->rightEdge_ = 5000;
    p.pane->ScrollToPosition(RecordSample{0, c.sample}, c.alignment);
    EXPECT_EQ(p.pane->rightEdge_, c.right) << c.sample << " " << c.alignment;
  }
  ZoomPane p;
  p.pane->rightEdge_ = 5000;
  p.pane->SetFollow(false, false);
  std::vector<std::string> heard;
  p.pane->hooks.showLatestRequested = [&] { heard.push_back("showLatest"); };
  p.pane->hooks.followingChanged = [&](bool f) { heard.push_back(f ? "following" : "not"); };
  p.pane->ShowLatest();
  EXPECT_EQ(p.pane->rightEdge_, 10000);
  EXPECT_TRUE(p.pane->Following());
  EXPECT_TRUE(p.pane->zoom->latest);
  EXPECT_EQ(heard, (std::vector<std::string>{"showLatest"}));  // already following when set
}

}  // namespace
