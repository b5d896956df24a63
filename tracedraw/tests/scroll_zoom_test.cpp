// Scrolling and zoom of a data pane: the scroll bar's units and steps, scroll-bar codes and
// following, the wheel on the virtual clock, zoom steps and the place zooming keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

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

// Scrolling towards an end over data ends to 2^62 px and data widths, each odd or even, so that
// the bar's units (up to 2^31 + 1 px) drop a remainder of both: a move towards the end never
// moves the view back and the moves reach the end (the right end by any of line, page, wheel
// and End; from a few pages before it within as many pages); towards the start likewise. The
// thumb always shows where the view is. Random cases are seeded: the same run each time.
TEST(ScrollByCode, TowardsAnEndNeverMovesBackAndReachesItAtAnyEndAndWidth) {
  struct Case {
    std::int64_t end;
    int width;  // W
  };
  std::vector<Case> cases = {{2147483647, 102},
                             {(std::int64_t{1} << 53) + 1, 798},
                             {(std::int64_t{1} << 56) + 12345, 75},
                             {std::int64_t{1} << 62, 1001},
                             {(std::int64_t{1} << 62) - 1, 1000},
                             {(std::int64_t{1} << 31) - 1, 2},
                             {(std::int64_t{1} << 32) + 1, 3},
                             {4000, 3999}};
  std::mt19937_64 random(116);
  for (int i = 0; i < 120; ++i) {
    // Both parities of the end and of the width, every magnitude of the end from 2^12 to 2^62.
    const int bits = std::uniform_int_distribution<int>(13, 62)(random);
    std::int64_t end = std::uniform_int_distribution<std::int64_t>(
        (std::int64_t{1} << (bits - 1)) + 1, (std::int64_t{1} << bits) - 1)(random);
    end = end / 2 * 2 + (i & 1);
    const int width = std::uniform_int_distribution<int>(1, 1500)(random) * 2 + ((i >> 1) & 1);
    cases.push_back({end, width});
  }
  Pane p(0);
  TrellDraw::DataPane& pane = *p.pane;
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << ", width " << c.width);
    p.source.view.endOverride = c.end;
    pane.SetSize({c.width + 2, 300});
    ASSERT_EQ(pane.DataWidth(), c.width);
    pane.ScrollToEnd();
    ASSERT_EQ(pane.rightEdge_, c.end);
    const SCROLLINFO& bar = p.pane->bar->info;
    const std::int64_t u = pane.ScrollUnit();
    ASSERT_GE(bar.nMax, 0);
    ASSERT_GE(u, 1);
    ASSERT_LE(c.end / u, std::int64_t{0x7FFFFFFF});
    const std::int64_t highest = std::int64_t{bar.nMax} - static_cast<std::int64_t>(bar.nPage);
    ASSERT_GT(highest, 0);
    // The thumb stands for the view: at the end it is at the highest position, elsewhere at the
    // whole units before the view's left edge.
    auto thumbShowsTheView = [&]() {
      const std::int64_t r = pane.rightEdge_;
      if (r == c.end) return bar.nPos == highest;
      return bar.nPos >= 0 && bar.nPos < highest && bar.nPos * u + c.width <= r &&
             r < (bar.nPos + 1) * u + c.width;
    };
    auto thumbTo = [&](std::int64_t position) {
      p.pane->bar->info.nTrackPos = static_cast<int>(position);
      pane.ScrollByCode(SB_THUMBTRACK, 1.0);
    };
    // A move towards the end (sign 1) or the start (-1): a line, a page or a wheel notch or
    // three, the wheel at any speed.
    auto move = [&](int sign, int kind) {
      switch (kind) {
        case 0: pane.ScrollByCode(sign > 0 ? SB_LINERIGHT : SB_LINELEFT, 1.0); break;
        case 1: pane.ScrollByCode(sign > 0 ? SB_PAGERIGHT : SB_PAGELEFT, 1.0); break;
        default:
          sw::clock::Advance(static_cast<DWORD>(pick(1, 3000)));
          pane.OnMouseWheel(0, -sign * 120 * static_cast<int>(pick(1, 3)), POINT{0, 0});
          break;
      }
    };
    for (int sign : {1, -1}) {
      const std::int64_t far = sign > 0 ? c.end : c.width;  // the edge at the end moved towards
      // At that end every move towards it stays there.
      pane.ScrollByCode(sign > 0 ? SB_RIGHT : SB_LEFT, 1.0);
      ASSERT_EQ(pane.rightEdge_, far);
      for (int kind = 0; kind < 3; ++kind) {
        move(sign, kind);
        ASSERT_EQ(pane.rightEdge_, far) << "kind " << kind;
        ASSERT_TRUE(thumbShowsTheView());
      }
      if (sign > 0) {
        EXPECT_TRUE(pane.Following());
      }
      // From a random place: each move goes on towards the end and stays within the data.
      thumbTo(pick(1, highest - 1));
      ASSERT_TRUE(thumbShowsTheView());
      for (int k = 0; k < 12; ++k) {
        const std::int64_t before = pane.rightEdge_;
        const int kind = static_cast<int>(pick(0, 2));
        move(sign, kind);
        const std::int64_t after = pane.rightEdge_;
        ASSERT_TRUE(sign > 0 ? after > before || before == far : after < before || before == far)
            << "kind " << kind << " from " << before << " to " << after;
        ASSERT_GE(after, c.width);
        ASSERT_LE(after, c.end);
        ASSERT_TRUE(thumbShowsTheView()) << "kind " << kind << " at " << after;
      }
      // From a few lines or pages before the end, as many lines or pages reach it.
      for (int kind = 0; kind < 2; ++kind) {
        const std::int64_t stride = kind == 0 ? p.pane->bar->line : p.pane->bar->page;
        const std::int64_t away = std::min(highest, pick(1, 4 * stride));
        thumbTo(sign > 0 ? highest - away : away);
        const std::int64_t steps = (away + stride - 1) / stride;
        for (std::int64_t k = 0; k < steps; ++k) move(sign, kind);
        ASSERT_EQ(pane.rightEdge_, far) << "kind " << kind << ", " << away << " units away";
      }
      // End and Home from anywhere.
      thumbTo(pick(0, highest));
      pane.ScrollByCode(sign > 0 ? SB_RIGHT : SB_LEFT, 1.0);
      ASSERT_EQ(pane.rightEdge_, far);
      ASSERT_TRUE(thumbShowsTheView());
    }
    p.pane->invalidated.clear();
    p.pane->scrolled.clear();
  }
}

// A slow wheel notch moves the view by one unit at least, though its share of a line rounds to
// none: 2 s after the last notch the speed is 1 and 31 × 0.03125 is less than a pixel.
TEST(Wheel, ASlowNotchStillMovesOneUnit) {
  Pane p(10000000);
  p.pane->rightEdge_ = 5000000;
  p.pane->UpdateScrollBar();
  sw::clock::Advance(2000);
  p.pane->OnMouseWheel(0, -120, POINT{0, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000 + 1);
  sw::clock::Advance(2000);
  p.pane->OnMouseWheel(0, 120, POINT{0, 0});
  EXPECT_EQ(p.pane->rightEdge_, 5000000);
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
