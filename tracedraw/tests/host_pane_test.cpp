// A data pane over the stand-in host's record data source: the records of a host data document
// end to end, a record sampled after them, following and scrolling back, zooming at the end.
#include <gtest/gtest.h>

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

}  // namespace
