// A data pane over the stand-in host's record data source: the records of a host data document
// end to end, a record sampled after them, following and scrolling back, zooming at the end.
#include <gtest/gtest.h>

#include <memory>

#include "host/trace_record_view.h"
#include "platform/win/user/desktop.h"
#include "testsuite/test_host.h"
#include "tracedraw/tests/pane_fakes.h"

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

}  // namespace
