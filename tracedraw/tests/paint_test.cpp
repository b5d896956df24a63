// The data pane's layout and painting: lane rectangles, the window's placement, the segments
// each child's drawers are asked to draw over a two-record recording of the stand-in host,
// comments, and painting through refused bitmaps and transparent copies.
#include <gtest/gtest.h>

#include <memory>

#include "host/trace_record_view.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"
#include "tracedraw/tests/pane_fakes.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;
using TraceTest::RecordingDrawer;
using TrellDraw::kStyleNoZoomControl;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
#define EXPECT_RECT(r, l, t, ri, b) EXPECT_TRUE(Same((r), RECT{l, t, ri, b})) \
  << (r).left << "," << (r).top << "," << (r).right << "," << (r).bottom

// A pane 300 x 200 with `lanes` lanes and a time scale without height.
struct LayoutPane {
  explicit LayoutPane(int lanes) {
    sw::ResetDesktop();
    pane.style_ |= kStyleNoZoomControl;
    pane.AttachWindow(nullptr, nullptr);
    pane.SetLaneCount(lanes);
    pane.SetSize({300, 200});
  }
  FakeSource source;
  FakePane pane{&source, false};
};

TEST(PaneLayout, ThreeLanesShareTheHeightAboveATimeScaleWithoutHeight) {
  LayoutPane p(3);
  FakePane& pane = p.pane;
  EXPECT_RECT(pane.Lane(0)->Rect(), 1, 1, 299, 65);
  EXPECT_RECT(pane.Lane(1)->Rect(), 1, 67, 299, 131);
  EXPECT_RECT(pane.Lane(2)->Rect(), 1, 133, 299, 197);
  EXPECT_NE(pane.Lane(0)->LaneFlags() & 0x80000000u, 0u);
  EXPECT_EQ(pane.Lane(1)->LaneFlags() & 0x80000000u, 0u);
  EXPECT_RECT(pane.TimeScale()->Rect(), 1, 199, 299, 199);
}

TEST(PaneLayout, WithItsHeightTheTimeScaleTakesTheBottom) {
  sw::ResetDesktop();
  FakeSource source;
  FakePane pane(&source, false);
  pane.AttachWindow(nullptr, nullptr);
  const int h = pane.TimeScale()->AxisHeight();
  ASSERT_GT(h, 10);
  pane.SetSize({300, 200});
  // One lane: from 1 down to the time scale's band (t = 2 + h).
  EXPECT_RECT(pane.Lane(0)->Rect(), 1, 1, 299, 200 - 1 - (2 + h));
  EXPECT_RECT(pane.TimeScale()->Rect(), 1, 1 + (200 - 2 - (2 + h)) + 2, 299, 199);
}

TEST(PaneLayout, GivenTopsAndHeights) {
  LayoutPane p(3);
  FakePane& pane = p.pane;
  pane.SetLaneRects({0, 40, 120}, {0, 60, 50});
  // The first lane has no height: the second is the first visible one. The last runs down to the
  // time scale's band.
  EXPECT_RECT(pane.Lane(0)->Rect(), 1, 0, 299, 0);
  EXPECT_RECT(pane.Lane(1)->Rect(), 1, 40, 299, 100);
  EXPECT_RECT(pane.Lane(2)->Rect(), 1, 120, 299, 197);
  EXPECT_EQ(pane.Lane(0)->LaneFlags() & 0x80000000u, 0u);
  EXPECT_NE(pane.Lane(1)->LaneFlags() & 0x80000000u, 0u);
  EXPECT_RECT(pane.TimeScale()->Rect(), 1, 198, 299, 199);
  // A later size keeps the given rectangles.
  pane.SetSize({300, 220});
  EXPECT_RECT(pane.Lane(1)->Rect(), 1, 40, 299, 100);
  EXPECT_RECT(pane.Lane(2)->Rect(), 1, 120, 299, 217);
}

class MovedPane : public FakePane {
 public:
  using FakePane::FakePane;
  RECT moved{0, 0, 0, 0};
  void MoveWindow(int x, int y, int w, int h, bool) override { moved = {x, y, x + w, y + h}; }
};

TEST(PaneLayout, EveryLaneGetsItsScaleControlNotOnlyTheFirstVisibleOne) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  FakeSource source;
  FakePane pane(&source, true);
  pane.SetLaneCount(3);
  pane.SetSize({300, 220});  // laid out first: bit 31 of the lane flags now marks lane 0 only
  pane.AttachWindow(nullptr, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(pane.Lane(i)->Scale(1), nullptr) << i;
    EXPECT_NE(pane.Lane(i)->Control(1), nullptr) << i;
  }
  EXPECT_NE(pane.Lane(0)->LaneFlags() & 0x80000000u, 0u);
  EXPECT_EQ(pane.Lane(1)->LaneFlags() & 0x80000000u, 0u);
}

TEST(PaneLayout, PaneRectLeavesRoomForScalesAndTheZoomControl) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  FakeSource source;
  MovedPane pane(&source, true);
  pane.AttachWindow(nullptr, nullptr);  // a zoom control 17 high, a lane with its left scale
  ASSERT_NE(pane.Lane(0)->Control(1), nullptr);
  LONG w = 0;
  pane.Lane(0)->Control(1)->GetLabelWidth(&w);
  ASSERT_GT(w, 0);
  pane.minimumLeft_ = 0;
  pane.minimumRight_ = 10;
  pane.SetPaneRect({5, 8, 405, 308});
  EXPECT_RECT(pane.moved, 5 + w, 8, 5 + w + 400 - w - 10, 8 + 300 - 17);
  pane.minimumLeft_ = w + 30;
  pane.SetPaneRect({5, 8, 405, 308});
  EXPECT_RECT(pane.moved, 5 + w, 8, 5 + w + 400 - (w + 30) - 10, 8 + 300 - 17);
  // Wider than the room: no negative width.
  pane.minimumLeft_ = 500;
  pane.SetPaneRect({5, 8, 405, 308});
  EXPECT_EQ(pane.moved.right - pane.moved.left, 0);
}

TEST(PaneLayout, DataRectangleEndsAtTheLastTallLane) {
  LayoutPane p(2);
  FakePane& pane = p.pane;
  pane.SetLaneRects({1, 100}, {90, 5});
  RECT r{};
  EXPECT_EQ(pane.GetDataRect(0, &r), S_OK);
  EXPECT_RECT(r, 1, 0, 299, 200);
  // The last lane runs down to 197 and is tall; make it 12 high and the first lane decides.
  EXPECT_EQ(pane.GetDataRect(-1, &r), S_OK);
  EXPECT_EQ(r.bottom, 197);
  pane.SetLaneRects({1, 185}, {90, 5});
  EXPECT_EQ(pane.GetDataRect(-1, &r), S_OK);
  EXPECT_EQ(r.bottom, 91);
  pane.SetLaneRects({1, 185}, {12, 5});
  EXPECT_EQ(pane.GetDataRect(-1, &r), E_FAIL);
}

// ---- Painting over two records -------------------------------------------------------------

// A drawer that records its calls and fills its clip with a colour.
class FillDrawer : public RecordingDrawer {
 public:
  FillDrawer(LONG key, COLORREF colour) : RecordingDrawer(key), colour_(colour) {}
  HRESULT Draw(HDC dc, std::int64_t from, std::int64_t to, RecordOffset at, LONG x,
               const RECT* clip, DWORD flags, void* axis, void* data) override {
    RecordingDrawer::Draw(dc, from, to, at, x, clip, flags, axis, data);
    HBRUSH brush = CreateSolidBrush(colour_);
    FillRect(dc, clip, brush);
    DeleteObject(brush);
    return S_OK;
  }

 private:
  COLORREF colour_;
};

// A host document of two records of 500 samples (50 positions each at 10 per pixel; record 1
// starts at 58 after the gap of 8), a pane 202 wide showing positions 0 to 199 at client x 1 on.
struct TwoRecords {
  TwoRecords() {
    sw::ResetDesktop();
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Volume", u"uL");
    for (int r = 0; r < 2; ++r) {
      const int record = data->AddRecord();
      std::vector<float> samples(500);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100);
      data->SetSamples(record, 0, samples);
      data->SetSamples(record, 1, samples);
    }
    doc = new Kiv::HostDataDocument(std::move(data));
    source.Attach(Kiv::CreateRecordDataSource(doc));
    pane = std::make_unique<FakePane>(source.Get(), false);
    pane->AttachWindow(nullptr, nullptr);
    pane->SetLaneCount(2);
    pane->AttachDrawer(0, 0, &lane0);
    pane->AttachDrawer(1, 0, &lane1);
    pane->AttachDrawer(-1, 0, &axis);
    pane->SetSize({202, 100});
    pane->Update(TrellDraw::kFullUpdate);
    pane->rightEdge_ = 200;
  }
  ~TwoRecords() {
    pane.reset();
    source.Reset();
    doc->Release();
  }
  TestSuite::TestHost host;
  FillDrawer lane0{1, RGB(200, 220, 240)}, lane1{1, RGB(240, 220, 200)}, axis{2, RGB(250, 250, 250)};
  Kiv::HostDataDocument* doc = nullptr;
  ComPtr<IHostRecordDataSource> source;
  std::unique_ptr<FakePane> pane;
};

void ExpectSegment(const RecordingDrawer::DrawCall& d, std::int64_t from, std::int64_t to,
                   std::int64_t offset, std::int32_t record, LONG x, LONG clipRight, DWORD flags) {
  EXPECT_EQ(d.from, from);
  EXPECT_EQ(d.to, to);
  EXPECT_EQ(d.at.offset, offset);
  EXPECT_EQ(d.at.record, record);
  EXPECT_EQ(d.x, x);
  EXPECT_EQ(d.clip.left, x);
  EXPECT_EQ(d.clip.right, clipRight);
  EXPECT_EQ(d.clip.top, 0);
  EXPECT_EQ(d.flags, flags);
  EXPECT_TRUE(d.axis);
}

TEST(PanePaint, OneSegmentPerRecordPerChildUnbuffered) {
  TwoRecords t;
  t.pane->SetBuffering(false);
  imagecheck::Canvas canvas(202, 100);
  t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr);
  for (RecordingDrawer* d : {&t.lane0, &t.lane1, &t.axis}) {
    ASSERT_EQ(d->draws.size(), 2u);
    ExpectSegment(d->draws[0], 0, 50, 0, 0, 1, 51, 0x0A000000);
    // Record 1's segment starts in its gap: offset -8 from its first data position.
    ExpectSegment(d->draws[1], 50, 108, -8, 1, 51, 109, 0x0A000000);
  }
  EXPECT_EQ(t.lane0.draws[0].clip.bottom, t.pane->Lane(0)->Rect().bottom - t.pane->Lane(0)->Rect().top);
}

TEST(PanePaint, BufferedSegmentsAndTheSampledRecord) {
  TwoRecords t;
  t.doc->Document().StartSampling(1, 500);
  t.pane->SetSampling(true);
  imagecheck::Canvas canvas(202, 100);
  t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr);
  ASSERT_EQ(t.lane0.draws.size(), 2u);
  ExpectSegment(t.lane0.draws[0], 0, 50, 0, 0, 1, 51, 0x0A000000 | 0x04000000);
  ExpectSegment(t.lane0.draws[1], 50, 108, -8, 1, 51, 109, 0x82000000 | 0x04000000);
  t.pane->SetSampling(false);
  t.doc->Document().EndSampling(1);
}

TEST(PanePaint, BufferedWithNothingDirtyOnlyCopiesTheBitmaps) {
  TwoRecords t;
  imagecheck::Canvas canvas(202, 100);
  t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr);
  ASSERT_EQ(t.lane0.draws.size(), 2u);
  const COLORREF before = canvas.At(30, 20);
  imagecheck::Canvas again(202, 100, RGB(9, 9, 9));
  again.ClearOps();
  t.pane->Paint(again.dc(), t.pane->DataRect(), nullptr);
  EXPECT_EQ(t.lane0.draws.size(), 2u);  // no drawer asked again
  EXPECT_EQ(again.At(30, 20), before);
  bool blits = false;
  for (const gdi::Op& op : again.ops()) blits = blits || op.kind == gdi::OpKind::kBlit;
  EXPECT_TRUE(blits);
}

TEST(PanePaint, ALeftBeforePositionZeroStartsAtTheFirstDataPixel) {
  TwoRecords t;
  t.pane->SetBuffering(false);
  t.pane->rightEdge_ = 150;  // position 0 at client x 51
  imagecheck::Canvas canvas(202, 100);
  t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr);
  ASSERT_FALSE(t.lane0.draws.empty());
  ExpectSegment(t.lane0.draws[0], 0, 50, 0, 0, 51, 101, 0x0A000000);
}

TEST(PanePaint, WithoutLanesOnlyTheBackgroundAndFrame) {
  TwoRecords t;
  t.pane->SetBuffering(false);
  t.pane->SetLaneCount(0);
  t.pane->SetBackgroundColour(RGB(10, 20, 30));
  imagecheck::Canvas canvas(202, 100, RGB(200, 0, 200));
  t.pane->Paint(canvas.dc(), RECT{0, 0, 202, 100}, nullptr);
  EXPECT_TRUE(t.axis.draws.empty());
  EXPECT_EQ(canvas.At(50, 50), RGB(10, 20, 30));
  EXPECT_EQ(canvas.At(0, 50), RGB(195, 195, 195));  // the frame
}

TEST(PaneComments, StripsOfTheCommentsLanes) {
  TwoRecords t;
  t.pane->Lane(0)->ChannelId(1) = (0xC0000000ull << 32) | 0u;
  t.pane->Lane(1)->ChannelId(1) = (0xC0000000ull << 32) | 1u;
  t.pane->invalidated.clear();
  // A channel no lane shows: nothing.
  t.pane->OnCommentChanged(0, {7, 200});
  EXPECT_TRUE(t.pane->invalidated.empty());
  // All channels: sample 200 of record 1 is position 58 + 20 = 78, client x 79; the strip in every
  // lane and the time scale (no event drawers: extent 0).
  t.pane->OnCommentChanged(1, {-1, 200});
  ASSERT_EQ(t.pane->invalidated.size(), 3u);
  for (const RECT& r : t.pane->invalidated) {
    EXPECT_EQ(r.left, 79);
    EXPECT_EQ(r.right, 79);
  }
  // One channel: its lane alone.
  t.pane->invalidated.clear();
  t.pane->OnCommentChanged(0, {1, 100});
  ASSERT_EQ(t.pane->invalidated.size(), 1u);
  EXPECT_EQ(t.pane->invalidated[0].top, t.pane->Lane(1)->Rect().top);
}

// An event-mark drawer on the time scale that reaches 4 pixels either side.
class EventDrawer : public RecordingDrawer {
 public:
  EventDrawer() : RecordingDrawer(0x402) {}
  HRESULT GetLayer(LONG* key, LONG* l, LONG* r) override {
    *key = 0x402;
    *l = 4;
    *r = 3;
    return S_OK;
  }
};

TEST(PaneComments, TheEventMarkExtentWidensTheStrip) {
  EventDrawer events;  // outlives the pane, whose time scale holds it to the end
  TwoRecords t;
  t.pane->AttachDrawer(-1, 0, &events);
  t.pane->invalidated.clear();
  t.pane->OnCommentChanged(1, {-1, 200});
  ASSERT_EQ(t.pane->invalidated.size(), 3u);
  EXPECT_EQ(t.pane->invalidated[0].left, 75);
  EXPECT_EQ(t.pane->invalidated[0].right, 83);
}

// ---- Refused bitmaps and copies ------------------------------------------------------------

TEST(PaneFailures, ARefusedLayerBitmapPaintsUnbufferedAndTheNextPaintBuffersAgain) {
  TwoRecords t;
  imagecheck::Canvas reference(202, 100);
  t.pane->Paint(reference.dc(), t.pane->DataRect(), nullptr);
  t.pane->MarkChildrenDirty();
  t.pane->SetSize({203, 100});  // new bitmaps for every child...
  gdi::FailNextCalls(gdi::FailingCall::kCreateCompatibleBitmap, 100, 8);
  t.pane->SetSize({202, 100});  // ...which are refused
  t.pane->rightEdge_ = 200;
  EXPECT_FALSE(t.pane->Lane(0)->BuffersReady());
  t.lane0.draws.clear();
  imagecheck::Canvas canvas(202, 100);
  EXPECT_NO_THROW(t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr));
  gdi::FailNextCalls(gdi::FailingCall::kCreateCompatibleBitmap, 0, 0);
  ASSERT_FALSE(t.lane0.draws.empty());
  EXPECT_EQ(t.lane0.draws[0].flags & 0x04000000u, 0u);  // drawn straight onto the window
  imagecheck::WritePicture(reference.surface(), "pane_refused_bitmap_reference");
  imagecheck::WritePicture(canvas.surface(), "pane_refused_bitmap");
  EXPECT_EQ(imagecheck::Compare(canvas.surface(), reference.surface(), 0).mismatched, 0u);
  // The next paint makes the bitmaps and buffers again.
  t.lane0.draws.clear();
  imagecheck::Canvas next(202, 100, RGB(9, 9, 9));
  t.pane->Paint(next.dc(), t.pane->DataRect(), nullptr);
  EXPECT_TRUE(t.pane->Lane(0)->BuffersReady());
  ASSERT_FALSE(t.lane0.draws.empty());
  EXPECT_NE(t.lane0.draws[0].flags & 0x04000000u, 0u);
}

TEST(PaneFailures, ARefusedTransparentCopyRepaintsTheLaneStraightOntoTheWindow) {
  // A layer of its own, copied with white transparent; it outlives the pane that holds it.
  FillDrawer traces(0x201, RGB(0, 128, 0));
  TwoRecords t;
  t.pane->AttachDrawer(0, TrellDraw::kLayerBuffered | TrellDraw::kLayerWhiteTransparent, &traces);
  imagecheck::Canvas reference(202, 100);
  t.pane->Paint(reference.dc(), t.pane->DataRect(), nullptr);
  t.pane->MarkChildrenDirty();
  gdi::FailNextCalls(gdi::FailingCall::kTransparentBlt, 1, 1450);
  imagecheck::Canvas canvas(202, 100);
  traces.draws.clear();
  EXPECT_NO_THROW(t.pane->Paint(canvas.dc(), t.pane->DataRect(), nullptr));
  gdi::FailNextCalls(gdi::FailingCall::kTransparentBlt, 0, 0);
  // The refused copy: the lane is drawn again, unbuffered.
  ASSERT_GE(traces.draws.size(), 2u);
  EXPECT_EQ(traces.draws.back().flags & 0x04000000u, 0u);
  imagecheck::WritePicture(reference.surface(), "pane_refused_copy_reference");
  imagecheck::WritePicture(canvas.surface(), "pane_refused_copy");
  EXPECT_EQ(imagecheck::Compare(canvas.surface(), reference.surface(), 0).mismatched, 0u);
}

}  // namespace

// The macro is this file's own: the files compiled after it in its unity batch do not see it.
#undef EXPECT_RECT
