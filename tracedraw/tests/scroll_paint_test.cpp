// A scrolled pane looks exactly like a pane painted afresh at the same place: two lanes with
// graticule and trace over the stand-in host's recording, the time axis under them, scrolled by
// pages and lines in both directions with a paint after each step, then compared pixel for pixel
// with a new pane that shows the same stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graph/graph_scale.h"
#include "host/host_data_document.h"
#include "host/trace_record_view.h"
#include "platform/base/utf.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_pane.h"
#include "tracedraw/time_scale.h"
#include "tracedraw/trace_drawers.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace scroll_paint_test {

namespace {

constexpr int kRateHz = 2000;
constexpr int kSamples = 200 * kRateHz;
constexpr int kWidth = 402, kHeight = 240;

// How a scene draws: the samples per pixel, and whether the traces are rendered into a bitmap of
// their own and composed over the graticule's (white transparent) or drawn on the lane's.
struct Drawing {
  Qor::Rational ratio{10, 1};
  bool traceLayerOfItsOwn = false;
};

// One record of pressure (a squared sine, 500 beats/min) and volume (a cosine) in a pane of two
// lanes, each with a graticule and a trace; the right edge at `right`.
struct Scene {
  explicit Scene(std::int64_t right, Drawing drawing = {}) {
    auto data = std::make_unique<HostDoc::DataDocument>(1.0 / kRateHz);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Volume", u"uL");
    data->AddRecord();
    std::vector<float> p(kSamples), v(kSamples);
    const double beat = 2.0 * M_PI * 500.0 / 60.0 / kRateHz;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const double s = std::sin(beat * static_cast<double>(i));
      p[i] = static_cast<float>(10.0 + 100.0 * (s > 0 ? s * s : 0.0));
      v[i] = static_cast<float>(120.0 + 40.0 * std::cos(beat * static_cast<double>(i)));
    }
    data->SetSamples(0, 0, std::move(p));
    data->SetSamples(0, 1, std::move(v));
    doc = new Kiv::HostDataDocument(std::move(data));
    source.Attach(Kiv::CreateRecordDataSource(doc));
    pane = std::make_unique<TrellDraw::DataPane>(source.Get(), 0);
    pane->SetLaneCount(2);
    pane->AttachWindow(nullptr, nullptr);
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t ref = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
      if (pane->Lane(i)->Scale(1) == nullptr) {
        ComPtr<IGraphScale> scale;
        MGraph1::CreateGraphScale(scale.ReleaseAndGetAddressOf(), 0, 0, 0);
        pane->Lane(i)->SetScale(1, scale.Get());
      }
      pane->Lane(i)->ChannelId(1) = ref;
      // The lane keeps the range set below: not the channel's full-scale range.
      pane->Lane(i)->rangeWord &= ~TrellDraw::kRangeAutomaticFirst;
      grid[i] = new TrellDraw::GraticuleDrawer(ref, 1, RGB(160, 160, 160));
      grid[i]->AddRef();
      pane->AttachDrawer(i, 0, grid[i]);
      trace[i] = new TrellDraw::PolyLineTraceDrawer(ref, 1);
      trace[i]->AddRef();
      const std::uint32_t ownLayer = TrellDraw::kLayerBuffered | TrellDraw::kLayerWhiteTransparent;
      pane->AttachDrawer(i, drawing.traceLayerOfItsOwn ? static_cast<LONG>(ownLayer) : 0, trace[i]);
    }
    pane->SetSize({kWidth, kHeight});
    pane->Update(TrellDraw::kFullUpdate);
    pane->SetRatio(drawing.ratio, nullptr, false);
    for (int i = 0; i < 2; ++i) {
      const RECT lane = pane->Lane(i)->Rect();
      const RECT scaleRect{-40, 0, 0, lane.bottom - lane.top};
      IGraphScale* scale = pane->Lane(i)->Scale(1);
      scale->SetRect(&scaleRect);
      const GraphScaleRange range = i == 0 ? GraphScaleRange{120, 0} : GraphScaleRange{170, 70};
      scale->SetRange(&range);
      trace[i]->AcceptTransform(1, 0.0, 0, scale);
      grid[i]->AcceptTransform(1, 0.0, 0, scale);
    }
    pane->rightEdge_ = right;
    pane->MarkChildrenDirty();
  }
  ~Scene() {
    pane.reset();
    for (int i = 0; i < 2; ++i) {
      grid[i]->Release();
      trace[i]->Release();
    }
    source.Reset();
    doc->Release();
  }
  void Paint(const imagecheck::Canvas& c) {
    pane->Paint(c.dc(), RECT{0, 0, kWidth, kHeight}, nullptr);
  }
  void Scroll(int dx) {  // dx > 0: later data comes into view from the right
    pane->rightEdge_ += dx;
    pane->ScrollBy(-dx);
  }

  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  ComPtr<IHostRecordDataSource> source;
  std::unique_ptr<TrellDraw::DataPane> pane;
  TrellDraw::GraticuleDrawer* grid[2] = {nullptr, nullptr};
  TrellDraw::PolyLineTraceDrawer* trace[2] = {nullptr, nullptr};
};

// The first pixel where the two canvases differ, as "x,y", or "" when they are equal.
std::string FirstDifference(const imagecheck::Canvas& a, const imagecheck::Canvas& b,
                            int* count) {
  std::string first;
  *count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      if (first.empty()) first = std::to_string(x) + "," + std::to_string(y);
      ++*count;
    }
  }
  return first;
}

TEST(ScrolledPaint, LooksExactlyLikeAFreshPaintOfTheSameStretch) {
  sw::ResetDesktop();
  const int w = kWidth - 2;            // the data width
  const int page = w * 5 / 8, line = std::max(1, page / 16);
  const Drawing tenToOne{}, ownTraceLayer{Qor::Rational{10, 1}, true},
      twoPixelsPerSample{Qor::Rational{1, 2}, false};
  const struct {
    const char* name;
    std::int64_t start;
    std::vector<int> steps;
    Drawing drawing;
  } cases[] = {
      {"page right", 1000, {page}, tenToOne},
      {"page left", 3000, {-page}, tenToOne},
      {"pages right, then back", 1000, {page, page, -page}, tenToOne},
      {"lines right", 1000, {line, line, line, line, line}, tenToOne},
      {"odd steps both ways", 2000, {37, 1, -113, 249, -2}, tenToOne},
      {"by the whole width", 1000, {w}, tenToOne},
      // The bitmaps turn as rings: pages and lines run past the ring's end several times.
      {"many pages and lines", 1000, {page, page, page, line, page, -line, -page, page}, tenToOne},
      {"trace composed from a bitmap of its own",
       1000,
       {page, 37, -113, page, line},
       ownTraceLayer},
      {"two pixels per sample (lines between samples)",
       1000,
       {page, 37, -113, page, line},
       twoPixelsPerSample},
      // Over whole minutes the labels grow ("55", then "1:00"): their interval is the record's,
      // whatever stretch a paint starts from. 100:1 shows 20 px a second, 500:1 4 px, 1000:1
      // 2 px; the steps carry the view past the first and second minute.
      {"100:1, lines past a minute",
       1100,
       {line, line, line, line, 37, line, line},
       Drawing{Qor::Rational{100, 1}, false}},
      {"250:1, pages and lines",
       400,
       {page, line, 37, page, -113, page},
       Drawing{Qor::Rational{250, 1}, false}},
      {"500:1, lines from the record's start",
       400,
       {line, line, line, line, line, line, line, line, line, line},
       Drawing{Qor::Rational{500, 1}, false}},
      {"500:1, back to the start",
       500,
       {-line, -37, -line, -line},
       Drawing{Qor::Rational{500, 1}, false}},
      {"1000:1, by lines", 200, {line, 1, line, line}, Drawing{Qor::Rational{1000, 1}, false}},
      // The record's start and its number box leave the view a few pixels at a time; its "0"
      // stays where it was beside the box.
      {"500:1, the record's start out of view by pixels",
       400,
       {2, 2, 2, 2, 2, 2, 2, 2},
       Drawing{Qor::Rational{500, 1}, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scrolled(c.start, c.drawing);
    imagecheck::Canvas a(kWidth, kHeight, RGB(240, 240, 240));
    scrolled.Paint(a);
    std::int64_t right = c.start;
    for (int dx : c.steps) {
      scrolled.Scroll(dx);
      right += dx;
      scrolled.Paint(a);
    }
    Scene fresh(right, c.drawing);
    imagecheck::Canvas b(kWidth, kHeight, RGB(240, 240, 240));
    fresh.Paint(b);
    int count = 0;
    const std::string first = FirstDifference(a, b, &count);
    EXPECT_EQ(count, 0) << "first difference at " << first;
    if (count != 0) {
      imagecheck::WritePicture(a.surface(), "scrolled_pane");
      imagecheck::WritePicture(b.surface(), "fresh_pane");
    }
  }
}

// The time axis shows only whole labels: one its edge would cut is left out (its tick stays). A
// pane scrolled a few pixels at a time, both ways, brings labels to both edges; after every paint
// each label's box lies inside the axis, labels left out at the edges leave a labelled tick
// without its label, and the scrolled pane still looks like a fresh one at its place.
TEST(ScrolledPaint, TimeLabelsLieWholeInsideTheAxisAtEveryStep) {
  sw::ResetDesktop();
  const Drawing hundredToOne{Qor::Rational{100, 1}, false};
  Scene scrolled(1100, hundredToOne);
  imagecheck::Canvas a(kWidth, kHeight, RGB(240, 240, 240));
  scrolled.Paint(a);
  const TrellDraw::TimeScale* axis = scrolled.pane->TimeScale();
  const RECT edges = axis->Rect();
  const TrellDraw::TimeLabelDrawer* drawer = axis->LabelDrawer();
  ASSERT_NE(drawer, nullptr);
  std::int64_t right = 1100;
  int leftOut = 0;
  std::vector<int> steps(24, 3);
  steps.insert(steps.end(), 24, -5);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    scrolled.Scroll(steps[i]);
    right += steps[i];
    scrolled.Paint(a);
    ASSERT_GE(drawer->labels.size(), 2u);
    for (const auto& label : drawer->labels) {
      EXPECT_GE(label.box.left, edges.left) << Utf16ToUtf8(label.text);
      EXPECT_LE(label.box.right, edges.right) << Utf16ToUtf8(label.text);
    }
    // A labelled tick before the first label or after the last one, inside the axis.
    const int apart = drawer->labels[1].x - drawer->labels[0].x;
    leftOut += drawer->labels.front().x - apart >= edges.left ? 1 : 0;
    leftOut += drawer->labels.back().x + apart < edges.right ? 1 : 0;
    if (i % 8 != 7) continue;
    Scene fresh(right, hundredToOne);
    imagecheck::Canvas b(kWidth, kHeight, RGB(240, 240, 240));
    fresh.Paint(b);
    int count = 0;
    const std::string first = FirstDifference(a, b, &count);
    EXPECT_EQ(count, 0) << "first difference at " << first;
  }
  EXPECT_GT(leftOut, 4);
}

// A window paint that shows only part of the pane copies only that part of the lane bitmaps: the
// rest of the target keeps what it had.
TEST(ScrolledPaint, APaintOfPartOfThePaneCopiesOnlyThatPart) {
  sw::ResetDesktop();
  Scene scene(1000);
  imagecheck::Canvas whole(kWidth, kHeight, RGB(240, 240, 240));
  scene.Paint(whole);
  imagecheck::Canvas part(kWidth, kHeight, RGB(240, 240, 240));
  const RECT region{100, 0, 160, kHeight};
  scene.pane->Paint(part.dc(), RECT{0, 0, kWidth, kHeight}, &region);
  for (int i = 0; i < 2; ++i) {
    const RECT lane = scene.pane->Lane(i)->Rect();
    for (int y = lane.top; y < lane.bottom; y += 3) {
      EXPECT_EQ(part.At(99, y), RGB(240, 240, 240)) << y;
      EXPECT_EQ(part.At(160, y), RGB(240, 240, 240)) << y;
      for (int x = 100; x < 160; ++x) ASSERT_EQ(part.At(x, y), whole.At(x, y)) << x << "," << y;
    }
  }
}

}  // namespace

}  // namespace scroll_paint_test
