// A data pane over the stand-in host's record data source: the records of a host data document
// end to end, a record sampled after them, following and scrolling back, zooming at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "host/trace_record_view.h"
#include "platform/win/user/desktop.h"
#include "testsuite/test_host.h"
#include "tracedraw/tests/pane_fakes.h"
#include "tracedraw/trace_drawers.h"

namespace {

TEST(HostPane, SamplesAfterARecordFollowsScrollsBackAndZoomsAtTheEnd) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"Pressure", u"mmHg");
  data->SetSamples(data->AddRecord(), 0, std::vector<float>(2000, 1.0f));
  Kiv::HostDataDocument* doc = new Kiv::HostDataDocument(std::move(data));
  ComPtr<IHostRecordDataSource> source;
  source.Attach(Kiv::CreateRecordDataSource(doc));
  {
    TraceTest::RecordingDrawer timeDrawer(1);  // outlives the pane, which holds it
    TraceTest::FakePane pane(source.Get());
    EXPECT_EQ(doc->OnlineSinks().size(), 1u);  // the pane is the source's sink
    pane.AttachWindow(nullptr, nullptr);
    pane.AttachDrawer(-1, 0, &timeDrawer);
    pane.SetSize({102, 200});  // W = 100
    pane.Update(TrellDraw::kFullUpdate);
    // Record 0: 2000 samples at 10 per pixel, 200 positions; the view starts at its left end.
    EXPECT_EQ(pane.rightEdge_, 100);
    EXPECT_TRUE(pane.bar->enabled);
    EXPECT_EQ(pane.bar->info.nMax, 200);

    const int record = doc->Document().AddRecord();
    doc->Document().StartSampling(record, 0);
    pane.OnStartSampling(nullptr);
    pane.OnRecordStart(record, 0, 0.001, {}, 0, 0, -1);
    for (std::int32_t available : {300, 1000}) {
      doc->Document().AppendSamples(record, 0, std::vector<float>(700, 2.0f).data(),
                                    static_cast<std::size_t>(available - doc->Document().Available(record)));
      doc->Document().SetAvailable(record, available);
      pane.OnNewData(record, 0, available);
      // Record 1 starts at 200 + 8 and covers available / 10 positions.
      EXPECT_EQ(pane.rightEdge_, 208 + available / 10);
    }
    doc->Document().EndSampling(record);
    pane.OnRecordEnd(record, 1000);
    pane.OnStopSampling(1);

    pane.ScrollByCode(SB_LEFT, 1.0);
    EXPECT_EQ(pane.rightEdge_, 100);
    RecordSample first, last;
    EXPECT_EQ(pane.GetVisibleRecordRange(&first, &last), S_OK);
    EXPECT_EQ(first.record, 0);
    EXPECT_EQ(first.sample, 0);
    EXPECT_EQ(last.sample, 990);

    pane.ScrollByCode(SB_RIGHT, 1.0);
    EXPECT_EQ(pane.rightEdge_, 308);
    pane.StepRatio(true);  // 10 -> 5: the end of the data stays at the right end
    EXPECT_EQ(pane.rightEdge_, 400 + 8 + 200);
  }
  EXPECT_EQ(doc->OnlineSinks().size(), 0u);  // unregistered by the pane's destructor
  source.Reset();
  doc->Release();
}

// Each lane's scale takes its units from its trace drawer, which asks the view's record data,
// and its label from the channel's title: "Pressure (mmHg)" and "Volume (uL)" for the two lanes,
// "Volume (L)" once the volume's record shows litres. A lane whose drawer's channel has no data in
// the records shown keeps its scale unresolved, hidden and without a label.
TEST(HostPane, LaneScalesShowTheirChannelsTitleAndUnits) {
  sw::ResetDesktop();
  TestSuite::TestHost host;
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"Pressure", u"mmHg");
  data->AddChannel(u"Volume", u"uL");
  data->AddChannel(u"ECG", u"mV");  // no samples in the record
  const int record = data->AddRecord();
  data->SetSamples(record, 0, std::vector<float>(500, 1.0f));
  data->SetSamples(record, 1, std::vector<float>(500, 2.0f));
  Kiv::HostDataDocument* doc = new Kiv::HostDataDocument(std::move(data));
  ComPtr<IHostRecordDataSource> source;
  source.Attach(Kiv::CreateRecordDataSource(doc));
  {
    TraceTest::FakePane pane(source.Get());
    pane.flags_ |= TrellDraw::kLaneFirstScale;
    pane.SetLaneCount(3);
    pane.AttachWindow(nullptr, nullptr);
    ComPtr<TrellDraw::PolyLineTraceDrawer> traces[3];
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t ref = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
      pane.Lane(i)->ChannelId(1) = ref;
      traces[i] =
          ComPtr<TrellDraw::PolyLineTraceDrawer>(new TrellDraw::PolyLineTraceDrawer(ref, 1));
      pane.AttachDrawer(i, 0, traces[i].Get());
    }
    pane.SetSize({202, 300});
    pane.Update(TrellDraw::kFullUpdate);
    auto title = [&](int lane) {
      BSTR units = nullptr;
      GraphScaleTransform t{1, 0};
      pane.Lane(lane)->Scale(1)->GetUnits(&t, &units);
      const std::u16string text = units != nullptr ? std::u16string(units) : std::u16string();
      SysFreeString(units);
      Qor::String name;
      pane.Lane(lane)->GetChannelTitle(&name);
      return std::u16string(name.View()) + u"|" + text;
    };
    EXPECT_EQ(title(0), u"Pressure|mmHg");
    // The recorded unit while no conversion is set, its micro prefix written as the host writes it.
    EXPECT_EQ(title(1), u"Volume|\u00B5L");
    EXPECT_TRUE(pane.Lane(0)->IsResolved());
    EXPECT_FALSE(pane.Lane(2)->IsResolved());
    BOOL hidden = FALSE;
    pane.Lane(2)->Control(1)->IsHidden(&hidden);
    EXPECT_TRUE(hidden);
    pane.Lane(0)->Control(1)->IsHidden(&hidden);
    EXPECT_FALSE(hidden);
    // The drawer answers only for its own scale number.
    DrawerUnitsAnswer answer;
    EXPECT_EQ(traces[0]->GetUnits(2, 0, record, TRUE, &answer, nullptr), S_FALSE);
    EXPECT_EQ(answer.units, nullptr);
    // New units of the volume in its record reach the lane's scale at the next update.
    doc->SetUnitsConversion(1, record, 0.001, 0.0, {u"L", 1});
    pane.Update(TrellDraw::kFullUpdate);
    EXPECT_EQ(title(1), u"Volume|L");
  }
  source.Reset();
  doc->Release();
}

// Three records laid end to end by the stand-in host's record view, each preceded by its 8-pixel
// gap but the first, in a pane whose data area is 100 pixels wide (client x 1 to 100; the middle,
// client x 51, shows position right edge - 50).
struct GappedPane {
  // `samples` per record at 1 ms; the view's ratio `ratio` samples per pixel.
  GappedPane(std::int64_t samples, Qor::Rational ratio, int records = 3) {
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddChannel(u"Volume", u"uL");
    for (int r = 0; r < records; ++r) {
      const int record = data->AddRecord();
      data->SetSamples(record, 0, std::vector<float>(static_cast<std::size_t>(samples), 1.0f));
      data->SetSamples(record, 1, std::vector<float>(static_cast<std::size_t>(samples), 2.0f));
    }
    doc = new Kiv::HostDataDocument(std::move(data));
    source.Attach(Kiv::CreateRecordDataSource(doc));
    source->CreateRecordView(0, probe.ReleaseAndGetAddressOf());
    pane = std::make_unique<TraceTest::FakePane>(source.Get());
    pane->AttachWindow(nullptr, nullptr);
    pane->AttachDrawer(-1, 0, &timeDrawer);
    pane->SetSize({102, 200});
    pane->SetRatio(ratio, nullptr, false);
    pane->Update(TrellDraw::kFullUpdate);
  }
  ~GappedPane() {
    pane.reset();
    probe.Reset();
    source.Reset();
    doc->Release();
  }
  // The position client x shows.
  std::int64_t PositionAt(int x) const { return pane->rightEdge_ - 101 + x; }
  // The record and sample at a position, at the pane's current ratio.
  RecordSample SampleAt(std::int64_t position) {
    const Qor::Rational ratio = pane->GetRatio();
    probe->SetRatio(&ratio, 0);
    RecordSample at{-1, -1};
    probe->PositionToSample(position, &at);
    return at;
  }
  std::int64_t StartOf(std::int32_t record) {
    const Qor::Rational ratio = pane->GetRatio();
    probe->SetRatio(&ratio, 0);
    std::int64_t position = -1;
    probe->RecordToPosition(RecordOffset{0, record}, &position);
    return position;
  }
  // The thumb dragged so that the data area's right edge shows `right`.
  void Thumb(std::int64_t right) {
    pane->UpdateScrollBar();
    const std::int64_t unit = pane->ScrollUnit();
    pane->bar->info.nTrackPos = static_cast<int>((right - pane->DataWidth()) / unit);
    pane->ScrollByCode(SB_THUMBTRACK, 1.0);
  }
  // A fresh desktop, then the host the lanes' scale controls come from; both outlive the pane.
  struct Desktop {
    Desktop() { sw::ResetDesktop(); }
  } desktop;
  TestSuite::TestHost host;
  Kiv::HostDataDocument* doc = nullptr;
  ComPtr<IHostRecordDataSource> source;
  ComPtr<IHostRecordView> probe;
  TraceTest::RecordingDrawer timeDrawer{1};
  std::unique_ptr<TraceTest::FakePane> pane;
};

// At ratio 10 the records lie on [0, 200], [208, 408] and [416, 616]; at 5 on [0, 400], [408, 808]
// and [816, 1216]; at 20 on [0, 100], [108, 208] and [216, 316]. A zoom keeps the data at its
// anchor where it was: the middle for the buttons (the left or right end when the view shows the
// data's start or end), the mouse for Ctrl+wheel. An anchor in a gap keeps its distance from the
// nearer record's edge (the gap does not scale), so the view never jumps to the end of the
// recording; one at the first or last data keeps its place too.
TEST(HostPane, ZoomKeepsAnAnchorInAGapBetweenRecordsOrAtEitherEnd) {
  struct Case {
    const char* name;
    std::int64_t right;  // the right edge before, at ratio 10
    int how;             // 0 expand button, 1 compress button, 2 Ctrl+wheel up, 3 Ctrl+wheel down
    int x;               // the anchor's client x (the mouse's for Ctrl+wheel)
    std::int64_t rightAfter;
    std::int64_t anchorAfter;  // the position then at client x
  };
  const Case cases[] = {
      // The middle 3 px into the 8 px gap after record 0 (position 203): record 0's end plus 3.
      {"expand, middle in the gap near record 0", 253, 0, 51, 453, 403},
      {"compress, middle in the gap near record 0", 253, 1, 51, 153, 103},
      // 6 px into the gap (206): 2 px before record 1's start, which moves to 408 at ratio 5.
      {"expand, middle in the gap near record 1", 256, 0, 51, 456, 406},
      // The mouse over the gap after record 1 at 410 (2 px after its end): 810 at ratio 5.
      {"Ctrl+wheel up, mouse in the gap after record 1", 500, 2, 11, 900, 810},
      {"Ctrl+wheel down, mouse in the gap after record 1", 500, 3, 11, 300, 210},
      // The mouse on record 1's first sample (208) with the middle in record 0: the gap in
      // between does not move the sample under the mouse.
      {"Ctrl+wheel up, mouse on record 1's start across a gap", 250, 2, 59, 450, 408},
      {"Ctrl+wheel down, mouse on record 1's start across a gap", 250, 3, 59, 150, 108},
      // The first position of the first record at the left end and the last position of the
      // last record at the right end stay there.
      {"Ctrl+wheel up, mouse on the first data", 100, 2, 1, 100, 0},
      {"Ctrl+wheel up, mouse on the last data", 616, 2, 100, 1215, 1214},
      {"expand at the start", 100, 0, 1, 100, 0},
      {"expand at the end", 616, 0, 101, 1216, 1216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GappedPane p(2000, MakeRational(10, 1));
    p.Thumb(c.right);
    ASSERT_EQ(p.pane->rightEdge_, c.right);
    const RecordSample before = p.SampleAt(p.PositionAt(c.x));
    switch (c.how) {
      case 0: p.pane->StepRatio(true); break;
      case 1: p.pane->StepRatio(false); break;
      case 2: p.pane->OnMouseWheel(MK_CONTROL, 120, POINT{c.x, 50}); break;
      default: p.pane->OnMouseWheel(MK_CONTROL, -120, POINT{c.x, 50}); break;
    }
    EXPECT_EQ(p.pane->GetRatio().numerator, c.how == 0 || c.how == 2 ? 5 : 20);
    EXPECT_EQ(p.pane->rightEdge_, c.rightAfter);
    EXPECT_EQ(p.PositionAt(c.x), c.anchorAfter);
    // The same sample at the anchor (in a gap: the nearer edge's sample).
    const RecordSample after = p.SampleAt(p.PositionAt(c.x));
    EXPECT_EQ(after.record, before.record);
    EXPECT_EQ(after.sample, before.sample);
  }
}

// A new display scheme re-centres the view on the data at its middle: with the middle in a gap
// (3 or 6 px into it) or on data, the view stays where it was.
TEST(HostPane, ANewDisplaySchemeKeepsTheViewWithItsMiddleInAGap) {
  for (std::int64_t right : {253, 256, 300}) {
    SCOPED_TRACE(right);
    GappedPane p(2000, MakeRational(10, 1));
    p.Thumb(right);
    ASSERT_EQ(p.pane->rightEdge_, right);
    p.pane->SetDisplayScheme(nullptr, 0, 0);
    EXPECT_EQ(p.pane->rightEdge_, right);
  }
}

// The view's left or right edge in a gap is not beyond the data: the visible range runs from the
// nearer record's edge, and every lane takes its units from the records shown. Record 1's volume
// is in litres, so the volume lane's scale tells the first record shown.
TEST(HostPane, AnEdgeInAGapKeepsTheVisibleRangeAndTheLanes) {
  struct Case {
    std::int64_t right;  // client x 1 shows right - 100, client x 100 shows right - 1
    RecordSample first, last;
    const char16_t* volume;
  };
  const Case cases[] = {
      {302, {0, 1999}, {1, 930}, u"Volume|\u00B5L"},  // left 202: 2 px after record 0's end
      {306, {1, 0}, {1, 970}, u"Volume|L"},           // left 206: 2 px before record 1
      {204, {0, 1040}, {0, 1999}, u"Volume|\u00B5L"},  // right 203: 3 px after record 0's end
      {207, {0, 1070}, {1, 0}, u"Volume|\u00B5L"},     // right 206: 2 px before record 1
      {616, {2, 1000}, {2, 1990}, u"Volume|\u00B5L"},  // the last record's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    GappedPane p(2000, MakeRational(10, 1));
    p.pane->flags_ |= TrellDraw::kLaneFirstScale;
    p.pane->SetLaneCount(2);
    p.pane->AttachWindow(nullptr, nullptr);
    ComPtr<TrellDraw::PolyLineTraceDrawer> traces[2];
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t ref = (0xC0000000ull << 32) | static_cast<std::uint32_t>(i);
      p.pane->Lane(i)->ChannelId(1) = ref;
      traces[i] =
          ComPtr<TrellDraw::PolyLineTraceDrawer>(new TrellDraw::PolyLineTraceDrawer(ref, 1));
      p.pane->AttachDrawer(i, 0, traces[i].Get());
    }
    p.doc->SetUnitsConversion(1, 1, 0.001, 0.0, {u"L", 1});
    p.pane->Update(TrellDraw::kFullUpdate);
    p.Thumb(c.right);
    ASSERT_EQ(p.pane->rightEdge_, c.right);
    RecordSample first, last;
    ASSERT_EQ(p.pane->GetVisibleRecordRange(&first, &last), S_OK);
    EXPECT_EQ(first.record, c.first.record);
    EXPECT_EQ(first.sample, c.first.sample);
    EXPECT_EQ(last.record, c.last.record);
    EXPECT_EQ(last.sample, c.last.sample);
    EXPECT_TRUE(p.pane->Lane(1)->IsResolved());
    BSTR units = nullptr;
    GraphScaleTransform t{1, 0};
    p.pane->Lane(1)->Scale(1)->GetUnits(&t, &units);
    Qor::String name;
    p.pane->Lane(1)->GetChannelTitle(&name);
    EXPECT_EQ(std::u16string(name.View()) + u"|" + (units != nullptr ? units : u""), c.volume);
    SysFreeString(units);
  }
}

// Data ends near 2^31 and 2^32 pixels (records of a few samples at a small fraction of a sample
// per pixel): the wheel at the end and at the start, a page, the thumb, and zooms with the anchor
// in a gap or on the last data keep the view inside the data; nothing wraps round.
TEST(HostPane, ScrollAndZoomAtDataEndsNearTwoToThe31And32Pixels) {
  struct Case {
    int records;
    std::int64_t samples;  // per record
    std::int32_t q;        // ratio 1 / q: a record covers samples × q pixels
    std::int64_t end;      // records × samples × q + 8 × (records - 1)
  };
  const Case cases[] = {{1, 2, 1073741823, 2147483646},
                        {3, 4, 178956969, 2147483644},
                        {1, 2, 2147483647, 4294967294},
                        {3, 16, 89478485, 4294967296}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    GappedPane p(c.samples, MakeRational(1, c.q), c.records);
    std::int64_t end = 0;
    p.SampleAt(0);  // the probe at the pane's ratio
    p.probe->GetEnd(&end);
    ASSERT_EQ(end, c.end);
    const std::int64_t length = c.samples * c.q;
    const int unit = static_cast<int>((c.end + 1) / (std::int64_t{1} << 31) + 1);
    ASSERT_EQ(p.pane->ScrollUnit(), unit);
    // The thumb at the end; ten notches to the right leave it there.
    p.Thumb(c.end);
    ASSERT_EQ(p.pane->rightEdge_, c.end);
    sw::clock::Advance(5);
    p.pane->OnMouseWheel(0, -1200, POINT{50, 50});
    EXPECT_EQ(p.pane->rightEdge_, c.end);
    // Ten notches to the left 5 ms later: 100 × 0.25 × 10 × 0.125 = 31.25 line steps, a line
    // being a 16th of 5/8 of the 100 px data area in the bar's units.
    const std::int64_t line = std::max(1, std::max(1, 100 * 5 / unit / 8) / 16);
    sw::clock::Advance(5);
    p.pane->OnMouseWheel(0, 1200, POINT{50, 50});
    const std::int64_t highest = c.end / unit - 100 / unit;
    EXPECT_EQ(p.pane->rightEdge_, (highest - line * 125 / 4) * unit + 100);
    // From the start the most notches a message carries (17,895,697: 55,924,053.125 line steps
    // at full speed) to the left stay at the start, to the right move that far in the bar's
    // units; a page of any size stays within the data.
    p.pane->ScrollByCode(SB_LEFT, 1.0);
    EXPECT_EQ(p.pane->rightEdge_, 100);
    sw::clock::Advance(5);
    p.pane->OnMouseWheel(0, 0x7FFFFFFF / 120 * 120, POINT{50, 50});
    EXPECT_EQ(p.pane->rightEdge_, 100);
    sw::clock::Advance(5);
    p.pane->OnMouseWheel(0, -(0x7FFFFFFF / 120 * 120), POINT{50, 50});
    EXPECT_EQ(p.pane->rightEdge_,
              std::min(c.end, static_cast<std::int64_t>(line * 55924053.125) * unit + 100));
    p.pane->ScrollByCode(SB_RIGHT, 1.0);
    EXPECT_EQ(p.pane->rightEdge_, c.end);
    p.pane->ScrollByCode(SB_PAGELEFT, 1e30);
    EXPECT_EQ(p.pane->rightEdge_, 100);
    p.pane->ScrollByCode(SB_PAGERIGHT, 1e30);
    EXPECT_EQ(p.pane->rightEdge_, c.end);
    if (c.records == 3) {
      // The middle in the gap after record 1, [2L + 8, 2L + 16), a few pixels from its end (the
      // thumb moves in the bar's units): compressing twofold keeps its distance from that end,
      // which moves to 2L' + 8 with L' = ceil(L / 2).
      p.Thumb(2 * length + 8 + 3 + 50);
      const std::int64_t middle = p.PositionAt(51);
      ASSERT_GE(middle - (2 * length + 8), 0);
      ASSERT_LE(middle - (2 * length + 8), 4);
      p.pane->SetRatio(MakeRational(2, c.q), nullptr, true);
      const std::int64_t half = (length + 1) / 2;
      EXPECT_EQ(p.PositionAt(51), 2 * half + 8 + (middle - (2 * length + 8)));
      // Expanding by the button from there comes back to where it started.
      p.pane->SetRatio(MakeRational(1, c.q), nullptr, true);
      EXPECT_EQ(p.PositionAt(51), middle);
    }
    // Ctrl+wheel down with the mouse on the last record's last data position: the view zooms
    // out and the last sample stays under the mouse at the right end.
    p.Thumb(c.end);
    ASSERT_EQ(p.pane->rightEdge_, c.end);
    p.pane->OnMouseWheel(MK_CONTROL, -120, POINT{100, 50});
    const Qor::Rational after = p.pane->GetRatio();
    EXPECT_GT(static_cast<double>(after.numerator) / after.denominator, 1.0 / c.q);
    const RecordSample last = p.SampleAt(p.PositionAt(100));
    EXPECT_EQ(last.record, c.records - 1);
    EXPECT_EQ(last.sample, c.samples - 1);
  }
}

// As found: the data's end at 2,147,483,646 px, a 4,002 px pane (W = 4,000) with the thumb at the
// end (bar position 2,147,479,646); wheel messages of ten notches to the right, the second at full
// speed (31.25 line steps of 156: 4,875 past the bar's end), stay at the end.
TEST(HostPane, TenWheelNotchesAtTheEndOfDataNearTwoToThe31PixelsStayThere) {
  GappedPane p(2, MakeRational(1, 1073741823), 1);
  p.pane->SetSize({4002, 200});
  p.pane->Update(TrellDraw::kFullUpdate);
  p.Thumb(2147483646);
  ASSERT_EQ(p.pane->rightEdge_, 2147483646);
  ASSERT_EQ(p.pane->bar->info.nPos, 2147479646);
  ASSERT_EQ(p.pane->bar->line, 156);
  for (int i = 0; i < 2; ++i) {
    sw::clock::Advance(5);
    p.pane->OnMouseWheel(0, -1200, POINT{2000, 50});
    EXPECT_EQ(p.pane->rightEdge_, 2147483646);
    EXPECT_EQ(p.pane->bar->info.nPos, 2147479646);
  }
}


// An anchor left of the data's start: Ctrl+wheel with the mouse on the pane's left border (client
// x 0) or left of the pane while the view shows the start, and a zoom button while the data is
// narrower than the pane (the view's left edge before 0). The start stays where it is, at the
// left end of the data area, whatever the records; the view never jumps to the recording's end.
TEST(HostPane, ZoomWithTheAnchorLeftOfTheDataKeepsTheStart) {
  struct Case {
    const char* name;
    int records;
    std::int64_t samples;
    int how;  // 0 expand button, 1 compress button, 2 Ctrl+wheel up, 3 Ctrl+wheel down
    int x;    // the mouse's client x
  };
  const Case cases[] = {
      {"Ctrl+wheel up, mouse on the left border", 3, 2000, 2, 0},
      {"Ctrl+wheel down, mouse on the left border", 3, 2000, 3, 0},
      {"Ctrl+wheel up, mouse left of the pane", 3, 2000, 2, -5},
      {"Ctrl+wheel down, mouse far left of the pane", 3, 2000, 3, -400},
      {"Ctrl+wheel up, one record, mouse on the left border", 1, 2000, 2, 0},
      {"Ctrl+wheel down, one record, mouse on the left border", 1, 2000, 3, 0},
      // 60 samples at 10 per pixel: 6 px, then 12 px at ratio 5, the rest of the area empty.
      {"expand, data narrower than the pane", 3, 60, 0, 51},
      {"Ctrl+wheel up, data narrower than the pane", 1, 500, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GappedPane p(c.samples, MakeRational(10, 1), c.records);
    ASSERT_EQ(p.pane->LeftEdge() <= 0, true);
    switch (c.how) {
      case 0: p.pane->StepRatio(true); break;
      case 1: p.pane->StepRatio(false); break;
      case 2: p.pane->OnMouseWheel(MK_CONTROL, 120, POINT{c.x, 50}); break;
      default: p.pane->OnMouseWheel(MK_CONTROL, -120, POINT{c.x, 50}); break;
    }
    EXPECT_EQ(p.pane->GetRatio().numerator, c.how == 0 || c.how == 2 ? 5 : 20);
    std::int64_t end = 0;
    p.SampleAt(0);  // the probe at the pane's ratio
    p.probe->GetEnd(&end);
    // The data's first position at client x 1 (the whole data in view when it is narrower).
    EXPECT_EQ(p.pane->rightEdge_, std::min<std::int64_t>(100, end));
    if (end >= 100) {
      EXPECT_EQ(p.PositionAt(1), 0);
    }
  }
}


// Records of 2001 samples: 101 px at ratio 20 ([0, 101], [109, 210], ...), 201 px at ratio 10
// ([0, 201], [209, 410], ...). A record's end in pixels is rounded up at each ratio, so it is not
// its old offset scaled: an anchor on a record's end, or in the gap after it, keeps its distance
// from that end (4 px into the gap stays 4 px, nearer record 0 than record 1, whose start keeps
// its own distance), and the sample there stays the same.
TEST(HostPane, ZoomKeepsAnAnchorsDistanceFromARecordsRoundedEnd) {
  struct Case {
    const char* name;
    std::int32_t ratio;  // before
    std::int64_t right;  // before
    int how;             // 0 expand button, 1 compress button, 2 Ctrl+wheel up
    int x;               // the anchor's client x
    std::int64_t anchorAfter;
    RecordSample sample;  // at the anchor, before and after
  };
  const Case cases[] = {
      {"expand, middle on record 0's end", 20, 151, 0, 51, 201, {0, 2000}},
      {"expand, middle 4 px after record 0's end", 20, 155, 0, 51, 205, {0, 2000}},
      {"expand, middle 3 px before record 1's start", 20, 156, 0, 51, 206, {1, 0}},
      {"compress, middle 4 px after record 0's end", 10, 255, 1, 51, 105, {0, 2000}},
      {"Ctrl+wheel up, mouse 4 px after record 1's end", 20, 250, 2, 65, 414, {1, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GappedPane p(2001, MakeRational(c.ratio, 1));
    p.Thumb(c.right);
    ASSERT_EQ(p.pane->rightEdge_, c.right);
    RecordSample at = p.SampleAt(p.PositionAt(c.x));
    EXPECT_EQ(at.record, c.sample.record);
    EXPECT_EQ(at.sample, c.sample.sample);
    switch (c.how) {
      case 0: p.pane->StepRatio(true); break;
      case 1: p.pane->StepRatio(false); break;
      default: p.pane->OnMouseWheel(MK_CONTROL, 120, POINT{c.x, 50}); break;
    }
    EXPECT_EQ(p.pane->GetRatio().numerator, c.how == 1 ? 20 : 10);
    EXPECT_EQ(p.PositionAt(c.x), c.anchorAfter);
    at = p.SampleAt(p.PositionAt(c.x));
    EXPECT_EQ(at.record, c.sample.record);
    EXPECT_EQ(at.sample, c.sample.sample);
  }
}

}  // namespace
