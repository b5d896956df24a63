// Lanes: drawer order and layers, removal, dirty ranges, scales from the host's factory (units,
// ranges, show and enable), drags on a lane's axis and scale requests.
#include <gtest/gtest.h>

#include "host/graphscale/scale_control.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/test_host.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;
using TraceTest::RecordingDrawer;
using TrellDraw::ChannelPane;
using TrellDraw::kLayerRerender;

struct LanePane {
  LanePane() {
    sw::ResetDesktop();
    pane = std::make_unique<FakePane>(&source);
    pane->SetLaneCount(1);
    pane->SetSize({402, 200});
  }
  ChannelPane& lane() { return *pane->Lane(0); }
  FakeSource source;
  std::unique_ptr<FakePane> pane;
};

TEST(LaneDrawers, KeysOrderTheDrawersIntoLayersAndEqualKeysKeepTheirOrder) {
  LanePane p;
  RecordingDrawer events(0x402), grid(1), trace(0x201), trace2(0x201);
  p.lane().AddDrawer(0, &events, 255);
  p.lane().AddDrawer(0, &grid, 255);
  p.lane().AddDrawer(0, &trace, 255);
  p.lane().AddDrawer(0, &trace2, 255);
  ASSERT_EQ(p.lane().DrawerCount(), 4u);
  EXPECT_EQ(p.lane().Drawer(0), &grid);
  EXPECT_EQ(p.lane().Drawer(1), &trace);
  EXPECT_EQ(p.lane().Drawer(2), &trace2);
  EXPECT_EQ(p.lane().Drawer(3), &events);
  EXPECT_EQ(p.lane().LayerAt(0).first, 0);
  EXPECT_EQ(p.lane().LayerAt(0).end, 1);
  EXPECT_EQ(p.lane().LayerAt(2).first, 1);
  EXPECT_EQ(p.lane().LayerAt(2).end, 3);
  EXPECT_EQ(p.lane().LayerAt(4).first, 3);
  EXPECT_EQ(p.lane().LayerAt(1).first, -1);
  EXPECT_EQ(grid.paneIndex, 0);
  EXPECT_EQ(grid.refs, 2);  // the lane holds one reference
  // Kind mask 0x200 and a channel pair of another channel: nothing matches.
  p.lane().RemoveDrawers(0x200, (0xC0000000ull << 32) | 9u);
  EXPECT_EQ(p.lane().DrawerCount(), 4u);
  p.lane().RemoveDrawers(0x200, TrellDraw::kNoChannelRef);  // the traces (kind 513)
  EXPECT_EQ(p.lane().DrawerCount(), 2u);
  p.lane().RemoveDrawers(0, TrellDraw::kNoChannelRef);
  EXPECT_EQ(p.lane().DrawerCount(), 0u);
  EXPECT_EQ(grid.refs, 1);
  EXPECT_EQ(p.lane().LayerAt(0).first, -1);
}

TEST(LaneDirtyRanges, StripsScrollsAndWholeRedraws) {
  LanePane p;
  ChannelPane& lane = p.lane();
  const RECT r = lane.Rect();
  ASSERT_EQ(r.left, 1);
  ASSERT_EQ(r.right, 401);
  lane.FinishPass(0x40000000);  // nothing dirty
  p.pane->invalidated.clear();
  lane.InvalidateStrip(100, 110);
  ASSERT_EQ(p.pane->invalidated.size(), 1u);
  EXPECT_EQ(p.pane->invalidated[0].left, 100);
  EXPECT_EQ(p.pane->invalidated[0].right, 110);
  for (int l = 0; l < TrellDraw::kLayerCount; ++l) {
    EXPECT_EQ(lane.LayerAt(l).dirty.left, 100) << l;
    EXPECT_EQ(lane.LayerAt(l).dirty.right, 110) << l;
    const bool rerender = (lane.LayerAt(l).flags & kLayerRerender) != 0;
    EXPECT_EQ(rerender, l == 0 || l == 5) << l;  // a forced strip of layer 5
  }
  // Scrolling by 0 does nothing; by more than the width redraws the whole child.
  lane.FinishPass(0x40000000);
  p.pane->invalidated.clear();
  lane.ScrollBy(0, true);
  EXPECT_TRUE(p.pane->invalidated.empty());
  EXPECT_TRUE(lane.LayerAt(3).DirtyEmpty());
  lane.ScrollBy(-500, true);
  for (int l = 0; l < TrellDraw::kLayerCount; ++l) {
    EXPECT_EQ(lane.LayerAt(l).dirty.left, r.left);
    EXPECT_EQ(lane.LayerAt(l).dirty.right, r.right);
  }
  // A small scroll to the left makes the uncovered strip on the right dirty.
  lane.FinishPass(0x40000000);
  lane.ScrollBy(-30, true);
  EXPECT_EQ(lane.LayerAt(2).dirty.left, r.right - 30);
  EXPECT_EQ(lane.LayerAt(2).dirty.right, r.right);
  // Unbuffered, the window scrolls the child's rectangle.
  p.pane->SetBuffering(false);
  lane.ScrollBy(-30, false);
  ASSERT_EQ(p.pane->scrolled.size(), 1u);
  EXPECT_EQ(p.pane->scrolled[0].first, -30);
  // The pane: a scroll over W marks every child dirty.
  p.pane->SetBuffering(true);
  lane.FinishPass(0x40000000);
  p.pane->ScrollBy(401);
  EXPECT_EQ(lane.LayerAt(6).dirty.right, r.right);
}

// ---- Layer bitmaps -------------------------------------------------------------------------------

SIZE BitmapSize(const ScreenBitMapDC* dc) {
  BITMAP bm{};
  if (dc == nullptr || GetObjectW(dc->Bitmap(), sizeof(bm), &bm) == 0) return {-1, -1};
  return {bm.bmWidth, bm.bmHeight};
}

TEST(LaneLayerBitmaps, BufferedLayersGetABitmapOfTheLaneSizeMadeAgainWhenItChanges) {
  const size_t live = gdi::LiveObjectCount();
  {
    RecordingDrawer plain(0x101), buffered(0x201);  // outlive the pane
    LanePane p;
    ChannelPane& lane = p.lane();
    const RECT r = lane.Rect();
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_GT(h, 0);
    // The base layer is buffered by the layout; a buffered drawer buffers its own layer.
    lane.AddDrawer(0, &plain, 255);
    lane.AddDrawer(TrellDraw::kLayerBuffered, &buffered, 255);
    for (int l : {0, 2}) {
      const SIZE s = BitmapSize(lane.LayerDc(l));
      EXPECT_EQ(s.cx, w) << l;
      EXPECT_EQ(s.cy, h) << l;
    }
    EXPECT_EQ(lane.LayerDc(1), nullptr);
    // The same size keeps the DCs; another size makes them again.
    const ScreenBitMapDC* base = lane.LayerDc(0);
    p.pane->SetSize({402, 200});
    EXPECT_EQ(lane.LayerDc(0), base);
    p.pane->SetSize({302, 120});
    const RECT r2 = lane.Rect();
    ASSERT_NE(r2.right - r2.left, w);
    for (int l : {0, 2}) {
      const SIZE s = BitmapSize(lane.LayerDc(l));
      EXPECT_EQ(s.cx, r2.right - r2.left) << l;
      EXPECT_EQ(s.cy, r2.bottom - r2.top) << l;
    }
    // Unbuffered (printing), the base layer gives its bitmap back.
    p.pane->SetBuffering(false);
    p.pane->SetSize({402, 200});
    EXPECT_EQ(lane.LayerDc(0), nullptr);
    EXPECT_EQ(lane.LayerAt(0).flags & TrellDraw::kLayerBuffered, 0u);
  }
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

TEST(LaneLayerBitmaps, ALayerWhoseBitmapCannotBeMadeIsLeftUnbufferedAndNothingIsThrown) {
  const size_t live = gdi::LiveObjectCount();
  {
    RecordingDrawer buffered(0x201);  // outlives the pane
    LanePane p;
    p.lane().AddDrawer(TrellDraw::kLayerBuffered, &buffered, 255);
    // 20000 x 20000 pixels is more than any bitmap the system hands out.
    EXPECT_NO_THROW(p.pane->SetSize({20002, 20000}));
    for (int l : {0, 2}) {
      EXPECT_EQ(p.lane().LayerDc(l), nullptr) << l;
      // The layer still wants its bitmap: the next paint tries again.
      EXPECT_NE(p.lane().LayerAt(l).flags & TrellDraw::kLayerBuffered, 0u) << l;
    }
    EXPECT_FALSE(p.lane().BuffersReady());
    // Back to a size that fits: both layers are buffered again.
    p.pane->SetSize({402, 200});
    EXPECT_NE(p.lane().LayerDc(0), nullptr);
    EXPECT_NE(p.lane().LayerDc(2), nullptr);
    EXPECT_TRUE(p.lane().BuffersReady());
  }
  EXPECT_EQ(gdi::LiveObjectCount(), live);
}

// ---- Data limits ---------------------------------------------------------------------------------

TEST(LaneDataLimits, TheWidestRangeOverTheDrawersThatAnswerAndTheIdentityFlag) {
  RecordingDrawer silent(1), a(0x201), b(0x202);  // outlive the pane
  LanePane p;
  ChannelPane& lane = p.lane();
  GraphScaleRange limits{7, 7};
  BOOL identity = FALSE;
  // No data shown: the pane's answer, nothing asked of the drawers.
  lane.AddDrawer(0, &silent, 255);
  EXPECT_EQ(lane.GetDataLimits(1, &limits, &identity), S_FALSE);
  EXPECT_TRUE(a.rangeQueries.empty());
  EXPECT_EQ(lane.GetDataLimits(1, nullptr, &identity), E_POINTER);

  p.source.view.samples = 4000;  // 400 pixels at 10 samples per pixel
  p.pane->SetSize({402, 200});
  p.pane->rightEdge_ = 400;
  // Only a drawer that does not answer: S_FALSE and the limits untouched.
  EXPECT_EQ(lane.GetDataLimits(1, &limits, &identity), S_FALSE);
  EXPECT_EQ(limits.maximum, 7);
  ASSERT_EQ(silent.rangeQueries.size(), 1u);
  EXPECT_EQ(silent.rangeQueries[0], (std::array<std::int64_t, 3>{0x10000, 0, 0}));

  a.rangeAnswer = S_OK;
  a.dataRange = {12.5, -3};
  b.rangeAnswer = S_OK;
  b.dataRange = {4, -8.25};
  lane.AddDrawer(0, &a, 255);
  lane.AddDrawer(0, &b, 255);
  EXPECT_EQ(lane.GetDataLimits(1, &limits, &identity), S_OK);
  EXPECT_EQ(limits.maximum, 12.5);
  EXPECT_EQ(limits.minimum, -8.25);
  EXPECT_TRUE(identity);
  // One conversion that is not the identity clears the flag; so does any other unit mode.
  b.identityConversion = FALSE;
  EXPECT_EQ(lane.GetDataLimits(2, &limits, &identity), S_OK);
  EXPECT_FALSE(identity);
  b.identityConversion = TRUE;
  lane.unitMode = 1;
  EXPECT_EQ(lane.GetDataLimits(1, &limits, &identity), S_OK);
  EXPECT_FALSE(identity);
}

// ---- Scales through the host's factory ---------------------------------------------------------

struct ScalePane : LanePane {
  ScalePane() {
    pane->AttachWindow(reinterpret_cast<HWND>(0x10), reinterpret_cast<HWND>(0x20));
    pane->SetSize({402, 200});  // places the new scales beside the lane
  }
  IHostScaleControl* control() { return lane().Control(1); }
  std::u16string Units() {
    BSTR text = nullptr;
    GraphScaleTransform t{1, 0};
    lane().Scale(1)->GetUnits(&t, &text);
    std::u16string s = text ? std::u16string(text) : u"";
    SysFreeString(text);
    return s;
  }
  TestSuite::TestHost host;
};

TEST(LaneScales, ALaneWithoutDrawersHidesAndDisablesItsFirstScale) {
  ScalePane p;
  ASSERT_NE(p.control(), nullptr);
  EXPECT_EQ(p.lane().UpdateScales(0, 0), TrellDraw::kNoRecord);
  BOOL hidden = FALSE, enabled = TRUE;
  p.control()->IsHidden(&hidden);
  p.control()->IsEnabled(&enabled);
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(p.lane().IsResolved());
  // The lane-units messages: +1 and +2 with what was found.
  ASSERT_EQ(p.pane->unitMessages.size(), 2u);
  EXPECT_EQ(p.pane->messages[0].first, (RunTimeIdOf<TrellLaneUnitsGUID, 1>()));
  EXPECT_EQ(p.pane->messages[1].first, (RunTimeIdOf<TrellLaneUnitsGUID, 2>()));
  EXPECT_FALSE(p.pane->unitMessages[0].firstResolved);
  EXPECT_EQ(p.pane->unitMessages[1].extra, -1);
}

TEST(LaneScales, TheFirstDrawerWithUnitsDecidesAndASpaceIsNoUnits) {
  struct Case {
    std::u16string first, second;
    bool prefixed;
    std::u16string expected;
  };
  const Case cases[] = {{u"", u"mmHg", false, u"mmHg"},
                        {u"L", u"mmHg", true, u"mL"},
                        {u" ", u"", true, u" "}};
  for (const Case& c : cases) {
    RecordingDrawer a(0x201, c.first, true), b(0x202, c.second, true);  // outlive the pane
    ScalePane p;
    p.lane().AddDrawer(0, &a, 255);
    p.lane().AddDrawer(0, &b, 255);
    if (c.prefixed) p.lane().Conversion(1) = {u'm', 1000.0, 2};  // a prefix mode
    p.pane->unitMessages.clear();
    EXPECT_EQ(p.lane().UpdateScales(4, 6), 4);
    EXPECT_EQ(p.Units(), c.expected);
    BOOL hidden = TRUE, enabled = FALSE;
    p.control()->IsHidden(&hidden);
    p.control()->IsEnabled(&enabled);
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(enabled);
    ASSERT_EQ(p.pane->unitMessages.size(), 2u);
    EXPECT_TRUE(p.pane->unitMessages[0].firstResolved);
  }
}

TEST(LaneScales, RangesFromTheRecordDataAndSetScaleRange) {
  ScalePane p;
  GraphScaleRange range{0, 0};
  EXPECT_FALSE(p.lane().SetScaleRange(1, GraphScaleRange{3, 3}, true, true));
  EXPECT_TRUE(p.lane().SetScaleRange(1, GraphScaleRange{3, -3}, false, true));
  p.lane().Scale(1)->GetRange(&range);
  EXPECT_EQ(range.maximum, 3);
  // Scale 0.01, offset 0: the channel's full scale {(0 + 32000) × 0.01, (0 − 32000) × 0.01}.
  p.source.view.unitScale = 0.01;
  EXPECT_TRUE(p.pane->UpdateLaneRange(&p.source.view, 0, 0));
  p.lane().Scale(1)->GetRange(&range);
  EXPECT_DOUBLE_EQ(range.maximum, 320.0);
  EXPECT_DOUBLE_EQ(range.minimum, -320.0);
  EXPECT_FALSE(p.pane->UpdateLaneRange(&p.source.view, 0, 3));
  EXPECT_EQ(p.pane->SetLaneScaleRange(1, GraphScaleRange{10, -10}), S_OK);
}

// A drawer that notes whether the pane was drag-scaling when the scale change reached it.
class DragDrawer : public RecordingDrawer {
 public:
  explicit DragDrawer(TrellDraw::DataPane* pane) : RecordingDrawer(0x201), pane_(pane) {}
  HRESULT AcceptTransform(LONG n, double v, LONG_PTR a, IGraphScale* s) override {
    duringDrag = pane_->DragScaling();
    return RecordingDrawer::AcceptTransform(n, v, a, s);
  }
  bool duringDrag = false;

 private:
  TrellDraw::DataPane* pane_;
};

TEST(LaneDrag, ADragRescalesTheLaneAndEndsWithTheScaleChangedMessage) {
  ScalePane p;
  DragDrawer drawer(p.pane.get());
  p.lane().AddDrawer(0, &drawer, 255);
  p.lane().ChannelId(1) = (0xC0000000ull << 32) | 3u;
  p.lane().SetScaleRange(1, GraphScaleRange{10, -10}, false, true);
  p.lane().FinishPass(0x40000000);
  p.pane->invalidated.clear();
  ASSERT_EQ(Kiv::DragScaleControl(p.lane().Scale(1), 50, 60), S_OK);
  ASSERT_EQ(drawer.transforms.size(), 1u);
  EXPECT_TRUE(drawer.duringDrag);
  EXPECT_FALSE(p.pane->DragScaling());
  EXPECT_FALSE(p.pane->invalidated.empty());  // re-rendered
  EXPECT_NE(p.lane().LayerAt(2).flags & kLayerRerender, 0u);
  ASSERT_EQ(p.pane->scaleMessages.size(), 1u);
  EXPECT_EQ(p.pane->messages.back().first,
            (RunTimeIdOf<KivHostNotificationGUID, kLaneScaleChangedMessage>()));
  EXPECT_EQ(p.pane->scaleMessages[0].channel, 3);
  EXPECT_EQ(p.pane->scaleMessages[0].scaleNumber, 1);
  EXPECT_DOUBLE_EQ(p.pane->scaleMessages[0].value, 20.0);  // the span of the range
  // With the hook set, the hook hears it instead.
  LONG hooked = -1;
  p.pane->hooks.laneScaleChanged = [&](LONG channel, LONG, double, IHostScaleControl* c) {
    hooked = channel;
    EXPECT_EQ(c, p.control());
  };
  Kiv::DragScaleControl(p.lane().Scale(1), 60, 50);
  EXPECT_EQ(hooked, 3);
  EXPECT_EQ(p.pane->scaleMessages.size(), 1u);
  // A scale request sends +47 {channel, scale number}.
  p.lane().AutoScaleRequest(1);
  ASSERT_EQ(p.pane->scaleMessages.size(), 2u);
  EXPECT_EQ(p.pane->messages.back().first,
            (RunTimeIdOf<KivHostNotificationGUID, kScaleRequestMessage>()));
  EXPECT_EQ(p.pane->scaleMessages[1].scaleNumber, 1);
  p.pane.reset();  // the pane releases the drawer while it still exists
}

}  // namespace
