// The graticule drawer against hand-known pixels: background, rows through the pattern raster
// operation, grid styles, thresholds by the pixel transform, record-gap marks, the pre-trigger
// hatch, the metafile copy, and what it sets on the host's pixel map.
#include <gtest/gtest.h>

#include <memory>

#include "host/trace_record_view.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/gdi/wingdi.h"
#include "platform/win/user/desktop.h"
#include "testsuite/imagecheck/canvas.h"
#include "testsuite/imagecheck/golden.h"
#include "foundation/ui/window_utils.h"
#include "testsuite/test_host.h"
#include "tracedraw/drawer_base.h"
#include "tracedraw/tests/pane_fakes.h"
#include "tracedraw/time_axis.h"

namespace {

using TraceTest::FakePane;
using TraceTest::FakeSource;
using TrellDraw::GraticuleDrawer;
using TrellDraw::GridRow;
using TrellDraw::TickLayout;

constexpr COLORREF kGrid = RGB(0, 0, 255);

// One lane without scales (no rows from a scale): the drawer's rows are the test's.
struct Lane {
  Lane() {
    sw::ResetDesktop();
    pane = std::make_unique<FakePane>(&source, false);
    pane->flags_ = 0;  // lanes without scales
    pane->style_ |= TrellDraw::kStyleNoZoomControl;
    pane->AttachWindow(nullptr, nullptr);
    drawer = new GraticuleDrawer((0xC0000000ull << 32) | 0u, 1, kGrid);
    drawer->AddRef();
    pane->AttachDrawer(0, 0, drawer);
    pane->SetSize({202, 62});  // the lane: {1, 1, 201, 59}, 58 high
    drawer->SetRows({{10, 1}, {20, 2}, {30, 1}, {40, 2}});
  }
  ~Lane() {
    pane.reset();
    drawer->Release();
  }
  // Draws record `record` from position 0 at client x `x` over [x, x + 100) on a white canvas.
  void Draw(imagecheck::Canvas& canvas, std::int32_t record = 0, std::int64_t offset = 0,
            LONG x = 1) {
    TickLayout grid;
    grid.firstMinorX = 0;
    grid.firstMajorX = 0;
    grid.pixelsPerMinor = 10;
    grid.minorsPerMajor = 5;
    const RECT clip{x, 0, x + 100, 58};
    drawer->Draw(canvas.dc(), 0, 100, RecordOffset{offset, record}, x, &clip, 0, &grid, nullptr);
  }
  FakeSource source;
  std::unique_ptr<FakePane> pane;
  GraticuleDrawer* drawer = nullptr;
};

TEST(Graticule, RowsAndVerticalsThroughThePatternOperation) {
  Lane lane;
  imagecheck::Canvas canvas(202, 58, RGB(1, 2, 3));
  lane.Draw(canvas);
  imagecheck::WritePicture(canvas.surface(), "graticule_rows");
  const COLORREF major = LightenColor(kGrid, 0.15);
  HsvColor hsv(major);
  const COLORREF minor = LightenColor(major, std::min(hsv.saturation / 1.6, 0.35));
  // The background is filled over the segment (and left of it for record 0: the clip's left).
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(150, 5), RGB(1, 2, 3));  // beyond the segment
  // Rows where the column is black, background elsewhere.
  EXPECT_EQ(canvas.At(5, 10), minor);
  EXPECT_EQ(canvas.At(5, 20), major);
  EXPECT_EQ(canvas.At(5, 40), major);
  EXPECT_EQ(canvas.At(5, 15), RGB(255, 255, 255));
  // Verticals: minors every 10 px from the record's first position (x 1), majors every 50.
  EXPECT_EQ(canvas.At(11, 5), minor);
  EXPECT_EQ(canvas.At(51, 5), major);
  EXPECT_EQ(canvas.At(12, 5), RGB(255, 255, 255));
}

// In device units the rows and verticals go out as lines, one call per pass; in any other mapping
// mode as column copies through the pattern operation. With unit extents the two must set the
// same pixels, also where a clip cuts the grid and over a coloured background.
TEST(Graticule, GridLinesSetTheSamePixelsAsTheColumnCopies) {
  Lane lane;
  lane.drawer->SetRows({{0, 2}, {10, 1}, {20, 2}, {30, 1}, {40, 2}, {57, 1}, {58, 2}, {-3, 1}});
  imagecheck::Canvas lines(202, 58, RGB(1, 2, 3)), copies(202, 58, RGB(1, 2, 3));
  SetMapMode(copies.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(copies.dc(), 1, 1, nullptr);
  SetViewportExtEx(copies.dc(), 1, 1, nullptr);
  for (imagecheck::Canvas* c : {&lines, &copies}) {
    c->ClearOps();
    TickLayout grid;
    grid.firstMinorX = 3.4;
    grid.firstMajorX = 3.4;
    grid.pixelsPerMinor = 7.3;
    grid.minorsPerMajor = 4;
    const RECT clip{20, 0, 161, 58};  // cuts the segment [1, 201) on both sides
    lane.drawer->Draw(c->dc(), 0, 200, RecordOffset{0, 0}, 1, &clip, 0, &grid, nullptr);
  }
  int differing = 0, gridPixels = 0;
  for (int y = 0; y < 58; ++y) {
    for (int x = 0; x < 202; ++x) {
      differing += lines.At(x, y) != copies.At(x, y) ? 1 : 0;
      gridPixels += lines.At(x, y) != RGB(255, 255, 255) && lines.At(x, y) != RGB(1, 2, 3);
    }
  }
  EXPECT_EQ(differing, 0);
  // 19 verticals of 58 rows plus 5 rows of 141 columns minus their crossings, at least.
  EXPECT_GT(gridPixels, 19 * 58 + 5 * 100);
  // Lines: no blits; copies: one per vertical and row pass.
  const gdi::DrawLog lineLog(lines.ops()), copyLog(copies.ops());
  EXPECT_EQ(lineLog.OfKind(gdi::OpKind::kBlit).size(), 0u);
  EXPECT_EQ(lineLog.OfKind(gdi::OpKind::kPolyline).size(), 4u);  // rows and verticals, twice
  EXPECT_GT(copyLog.OfKind(gdi::OpKind::kBlit).size(), 19u);
}

TEST(Graticule, StyleOneDrawsDotsAtTheCrossingsAndNoRows) {
  Lane lane;
  lane.drawer->gridStyle = 1;
  imagecheck::Canvas canvas(202, 58);
  lane.Draw(canvas);
  const COLORREF major = LightenColor(kGrid, -0.3);
  HsvColor hsv(major);
  const COLORREF minor = LightenColor(major, std::min(hsv.saturation / 1.6, 0.35));
  EXPECT_EQ(canvas.At(5, 20), RGB(255, 255, 255));  // no rows
  EXPECT_EQ(canvas.At(11, 10), minor);              // a minor-row dot on a vertical
  EXPECT_EQ(canvas.At(11, 5), RGB(255, 255, 255));  // the vertical itself is dots only
  EXPECT_EQ(canvas.At(51, 10), major);              // the major pass copies the minor-row column too
}

TEST(Graticule, PixelMapParametersAndARecordWithoutData) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"Pressure", u"mmHg");
  data->AddRecord();
  data->AddRecord();
  data->SetSamples(0, 0, std::vector<float>(500, 1.0f));  // record 1 has no samples
  data->SetSamples(1, 0, std::vector<float>());
  auto* doc = new Kiv::HostDataDocument(std::move(data));
  ComPtr<IHostRecordDataSource> source;
  source.Attach(Kiv::CreateRecordDataSource(doc));
  {
    auto* drawer = new GraticuleDrawer((0xC0000000ull << 32) | 0u, 1, kGrid);
    drawer->AddRef();
    {
      FakePane pane(source.Get(), false);
      pane.flags_ = 0;
      pane.AttachWindow(nullptr, nullptr);
      pane.Lane(0)->ChannelId(1) = (0xC0000000ull << 32) | 0u;
      pane.AttachDrawer(0, 0, drawer);
      pane.SetSize({202, 62});
      ComPtr<IRecordDataPixMap> map;
      pane.RecordView()->QueryInterface(IID_IRecordDataPixMap, map.ReleaseAndGetVoidAddress());
      ASSERT_TRUE(map);
      std::int32_t v = -1;
      EXPECT_EQ(map->GetParameter(0, &v), S_OK);
      EXPECT_EQ(v, 0);
      EXPECT_EQ(map->GetParameter(kPixMapTickRoom, &v), S_OK);
      EXPECT_EQ(v, 7);  // int(7 s) at device scale 1
      EXPECT_EQ(map->GetParameter(kPixMapGapMarkRoom, &v), S_OK);
      EXPECT_EQ(v, 7);  // gap width 2 + 5
      EXPECT_EQ(map->GetParameter(kPixMapGapsShown, &v), S_OK);
      EXPECT_EQ(v, 0);
      EXPECT_EQ(map->GetParameter(kPixMapGapsHidden, &v), S_FALSE);
      EXPECT_EQ(drawer->RecordGapWidth(), 2);
      // The map's axis: record 0 covers 0-49, record 1 (no samples) has only its gap 50-57.
      PixMapPlace place;
      std::int64_t end = 0;
      EXPECT_EQ(map->Locate(52, &place, &end), S_OK);
      EXPECT_EQ(place.record, 1);
      EXPECT_EQ(place.offset, -6);
      EXPECT_EQ(end, 58);
      EXPECT_EQ(map->Locate(58, &place, &end), S_FALSE);
      std::int64_t first = 0;
      EXPECT_EQ(map->GetRecordRange(1, &first, &end), S_OK);
      EXPECT_EQ(first, -8);
      EXPECT_EQ(map->GetRecordRange(2, &first, &end), S_FALSE);
      double since = -1, day = -1, date = -1;
      EXPECT_EQ(map->GetRecordTimes(1, &since, &day, &date), S_OK);
      EXPECT_DOUBLE_EQ(since, 0.5);  // 500 samples of 1 ms before it
      std::int64_t num = 0, den = 0;
      EXPECT_EQ(map->GetSizeAnswers(&num, &den), S_OK);
      EXPECT_EQ(num / den, 29);  // 58 positions over 2 records
      // Its record service.
      ComPtr<IUnknown> unknown;
      ASSERT_EQ(map->GetRecordService(unknown.ReleaseAndGetAddressOf()), S_OK);
      ComPtr<IHostRecordService> service;
      unknown->QueryInterface(IID_IHostRecordService, service.ReleaseAndGetVoidAddress());
      ASSERT_TRUE(service);
      const std::uint64_t channel0 = (0xC0000000ull << 32) | 0u;
      EXPECT_EQ(service->HasData(channel0, 0), S_OK);
      EXPECT_EQ(service->HasData(channel0, 1), S_FALSE);
      GraphScaleRange range{0, 0};
      EXPECT_EQ(service->GetDataRange(channel0, 0, 1, &range), S_OK);
      EXPECT_EQ(range.maximum, 1.0);
      EXPECT_EQ(range.minimum, 1.0);
      EXPECT_EQ(service->GetDataRange(channel0, 1, 1, &range), S_FALSE);
      ULONGLONG flagged = 99;
      EXPECT_EQ(service->GetRecordStartChannels(1, &flagged), S_OK);
      EXPECT_EQ(flagged, 0u);  // no conversion changes at record 1

      drawer->SetRows({{10, 2}});
      imagecheck::Canvas canvas(202, 58);
      TickLayout grid;
      grid.pixelsPerMinor = 10;
      grid.minorsPerMajor = 5;
      const RECT clip{1, 0, 101, 58};
      drawer->Draw(canvas.dc(), 58, 108, RecordOffset{0, 1}, 1, &clip, 0, &grid, nullptr);
      EXPECT_EQ(canvas.At(5, 5), GetSysColor(COLOR_3DLIGHT));
      EXPECT_EQ(canvas.At(5, 10), GetSysColor(COLOR_3DLIGHT));  // no grid
      EXPECT_EQ(canvas.At(11, 5), GetSysColor(COLOR_3DLIGHT));
    }
    drawer->Release();
  }
  source.Reset();
  doc->Release();
}

TEST(Graticule, ThresholdRowsFollowThePixelTransform) {
  Lane lane;
  lane.drawer->SetRows({});
  auto& t = lane.drawer->Thresholds();
  // y = (value - 50) * -2: level 40 -> row 20, level 10 -> row 80 (beyond the 58 rows), a level of
  // 30000 milli-units is 30 -> row 40.
  lane.drawer->SetPixelTransform(-2.0, -50.0);
  t.level[0] = 40.0;
  t.level[1] = 30000.0;
  t.prefix[1].assign(1, u'm');
  EXPECT_EQ(lane.drawer->LevelRow(0), 20);
  EXPECT_EQ(lane.drawer->LevelRow(1), 40);
  t.flags = TrellDraw::kLine1 | TrellDraw::kLine2 | TrellDraw::kBand4 | TrellDraw::kBand8 |
            TrellDraw::kBandMiddle;
  t.line[0] = RGB(200, 0, 0);
  t.line[1] = RGB(0, 200, 0);
  imagecheck::Canvas canvas(202, 58);
  lane.Draw(canvas);
  imagecheck::WritePicture(canvas.surface(), "graticule_thresholds");
  // Values grow upwards: band 0x04 above line 1 (row 20), the middle band between the lines,
  // band 0x08 below line 2 (row 40).
  EXPECT_EQ(canvas.At(5, 5), t.band4);
  EXPECT_EQ(canvas.At(5, 30), t.middle);
  EXPECT_EQ(canvas.At(5, 50), t.band8);
  EXPECT_EQ(canvas.At(5, 20), RGB(200, 0, 0));
  EXPECT_EQ(canvas.At(5, 40), RGB(0, 200, 0));
  // A positive factor: band 0x04 below the lower row, band 0x08 above the upper, the middle band
  // between them. y = (value - 50) * 2 + ...: level 40 -> -20 (clamped out), use offsets that land
  // inside: y = (value + 0) * 1.
  lane.drawer->SetPixelTransform(1.0, 0.0);
  t.level[0] = 15.0;
  t.level[1] = 45000.0;  // 45
  t.band4 = RGB(10, 10, 10);
  t.band8 = RGB(20, 20, 20);
  t.middle = RGB(30, 30, 30);
  imagecheck::Canvas positive(202, 58);
  lane.Draw(positive);
  EXPECT_EQ(positive.At(5, 5), RGB(20, 20, 20));
  EXPECT_EQ(positive.At(5, 30), RGB(30, 30, 30));
  EXPECT_EQ(positive.At(5, 50), RGB(10, 10, 10));
  // Only band flags without a line: nothing.
  t.flags = TrellDraw::kBand4;
  imagecheck::Canvas none(202, 58);
  lane.Draw(none);
  EXPECT_EQ(none.At(5, 50), RGB(255, 255, 255));
}

TEST(Graticule, RecordGapMarkBeforeALaterRecord) {
  Lane lane;
  lane.drawer->SetRows({});
  imagecheck::Canvas canvas(202, 58);
  // Record 1 whose data starts 8 positions into the segment: x0 = 1 + 8 = 9.
  lane.Draw(canvas, 1, -8, 1);
  EXPECT_EQ(canvas.At(6, 30), TrellDraw::kRecordGapColour);  // x0 - 3
  EXPECT_EQ(canvas.At(6, 1), RGB(255, 255, 255));            // from y 2
  // Two pixels wide.
  EXPECT_TRUE(canvas.At(5, 30) == TrellDraw::kRecordGapColour ||
              canvas.At(7, 30) == TrellDraw::kRecordGapColour);
  // No mark for the first record, nor with gaps hidden.
  imagecheck::Canvas first(202, 58);
  lane.Draw(first, 0, -8, 1);
  EXPECT_EQ(first.At(6, 30), RGB(255, 255, 255));
  lane.drawer->gapsShown = false;
  imagecheck::Canvas hidden(202, 58);
  lane.Draw(hidden, 1, -8, 1);
  EXPECT_EQ(hidden.At(6, 30), RGB(255, 255, 255));
}

TEST(Graticule, PreTriggerTilesAndTheHatchOfTheCurrentRecord) {
  for (auto [height, width] : {std::pair{20, 20}, std::pair{21, 40}, std::pair{58, 60}}) {
    TrellDraw::DrawPreTriggerBackground hatch;
    hatch.Prepare(height);
    EXPECT_EQ(hatch.TileWidth(), width) << height;
  }
  Lane lane;
  lane.drawer->SetRows({});
  lane.drawer->EnablePreTrigger();
  lane.drawer->SetCurrentRecord(0);
  lane.drawer->Select(-5, FALSE, 0);
  imagecheck::Canvas canvas(202, 58);
  lane.Draw(canvas);
  imagecheck::WritePicture(canvas.surface(), "graticule_pretrigger");
  int hatched = 0;
  for (int x = 1; x < 101; ++x) hatched += canvas.At(x, 30) == TrellDraw::kPreTriggerColour ? 1 : 0;
  EXPECT_GT(hatched, 20);  // 8 of every 20 pixels along a row
  EXPECT_LT(hatched, 60);
  // The current record's background is (235, 235, 220) between the hatch lines.
  int current = 0;
  for (int x = 1; x < 101; ++x) current += canvas.At(x, 30) == TrellDraw::kCurrentRecordColour ? 1 : 0;
  EXPECT_GT(current, 20);
}

TEST(Graticule, MetafileCopyDrawsWithDottedPensAndNoBackground) {
  Lane lane;
  ITrellRecordDrawerFace* copy = nullptr;
  ASSERT_EQ(lane.drawer->Clone(0x40000000, &copy), S_OK);
  auto* meta = static_cast<GraticuleDrawer*>(copy);
  EXPECT_NE(meta->rowFlags & TrellDraw::kRowsNoBackground, 0u);
  meta->SetRows({{10, 1}, {20, 2}});
  imagecheck::Canvas canvas(202, 58, RGB(1, 2, 3));
  TickLayout grid;
  grid.pixelsPerMinor = 10;
  grid.minorsPerMajor = 5;
  const RECT clip{1, 0, 101, 58};
  canvas.ClearOps();
  meta->Draw(canvas.dc(), 0, 100, RecordOffset{0, 0}, 1, &clip, 0, &grid, nullptr);
  EXPECT_EQ(canvas.At(5, 5), RGB(1, 2, 3));  // no background
  int dotted = 0;
  for (const gdi::Op& op : canvas.ops()) {
    EXPECT_NE(op.kind, gdi::OpKind::kBlit);
    if ((op.pen.style & PS_GEOMETRIC) != 0 && op.pen.Dash() == PS_DOT) ++dotted;
  }
  EXPECT_GT(dotted, 10);
  copy->Release();
}

}  // namespace
