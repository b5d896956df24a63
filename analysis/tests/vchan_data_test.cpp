// The internal calculated channels: registration with the host, formulas, the analysed-channel
// mark and reading loop, PVA and without-Vp events back with read-ahead across records.
#include "analysis/vchan_data.h"

#include <gtest/gtest.h>

#include "analysis/tests/results_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vchan_data_test {

namespace {

using namespace results_test;
using Cardyx::CardyxEvent;
using Cardyx::PVAEvent;

TEST(VChanDataTest, RegistersAndUnregistersBothSetsOfInternalChannels) {
  ResultsFixture f;  // registers both connections
  for (const char16_t* name :
       {u"cardyx", u"pva", u"pvvolumewithoutvp", u"pveventwithoutvp", u"cardyx_echo", u"pva_echo",
        u"pvvolumewithoutvp_echo", u"pveventwithoutvp_echo"})
    EXPECT_EQ(f.host.types.count(name), 1u);
  EXPECT_EQ(f.host.types.size(), 8u);
  EXPECT_EQ(f.data.First().LoopType().id, f.host.types.at(u"cardyx"));
  EXPECT_EQ(f.data.Second().PvaType().id, f.host.types.at(u"pva_echo"));
  // The loop types carry the value 0xFFFF and the display name "Cardyx".
  const auto& props = f.host.properties.at(f.host.types.at(u"cardyx"));
  EXPECT_EQ(props.first, 0xFFFF);
  EXPECT_EQ(props.second, u"Cardyx");
  EXPECT_EQ(f.host.properties.count(f.host.types.at(u"cardyx_echo")), 1u);

  // A second registration is a no-op: a connection registers once in its life.
  f.data.RegisterInternalChannels();
  EXPECT_EQ(f.host.types.size(), 8u);

  f.data.UnregisterInternalChannels();
  EXPECT_EQ(f.host.unregistered.size(), 8u);
  EXPECT_EQ(f.host.unregistered.front(), f.host.types.at(u"cardyx"));
  EXPECT_TRUE(f.data.First().LoopType().Registered());  // ids stay stored
}

TEST(VChanDataTest, InstallsAndRemovesTheAnalysisFormulas) {
  ResultsFixture f;
  Cardyx::VChanData& c = f.data.First();
  EXPECT_FALSE(c.RemoveAnalysisCalculations(0));  // nothing installed yet
  ASSERT_TRUE(c.InstallAnalysisCalculations(u"ANALYZER", u"", u"EVENT"));
  EXPECT_EQ(f.host.installed.at(c.LoopType().id), u"ANALYZER");
  EXPECT_EQ(f.host.installed.count(c.VolumeWithoutVpType().id), 0u);  // empty text skipped
  EXPECT_EQ(f.host.installed.at(c.EventWithoutVpType().id), u"EVENT");

  c.RetagAnalysisChannel(3, -1, true);
  EXPECT_EQ(f.host.marks.at(3), c.LoopType().id);
  c.RetagAnalysisChannel(4, 3, true);
  EXPECT_EQ(f.host.marks.count(3), 0u);
  EXPECT_EQ(f.host.marks.at(4), c.LoopType().id);

  EXPECT_TRUE(c.RemoveAnalysisCalculations(4));
  EXPECT_EQ(f.host.marks.count(4), 0u);
  const std::vector<std::int32_t> order = {c.LoopType().id, c.VolumeWithoutVpType().id,
                                           c.EventWithoutVpType().id, c.PvaType().id};
  EXPECT_EQ(f.host.removed, order);
  EXPECT_FALSE(c.Installed());

  // A refused analyzer text leaves the flag set, so a later removal still clears.
  f.host.acceptFormulas = false;
  EXPECT_FALSE(c.InstallAnalysisCalculations(u"BAD", u"V", u"E"));
  EXPECT_TRUE(c.Installed());
  EXPECT_EQ(f.host.installed.count(c.VolumeWithoutVpType().id), 0u);
}

TEST(VChanDataTest, ConnectionWithoutEventsReadsNothing) {
  ResultsFixture f;
  Cardyx::VChanData& c = f.data.First();
  CardyxEvent loop;
  PVAEvent pva;
  EXPECT_EQ(c.LoopCount(), 0);
  EXPECT_EQ(c.EventCount(), 0);
  EXPECT_FALSE(c.GetLoop(0, loop));
  EXPECT_FALSE(c.GetLoopByEventIndex(0, loop));
  EXPECT_FALSE(c.GetPva(0, pva));
  EXPECT_EQ(c.EventIndexAt(0, 0), -1);
}

class VChanReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Record 0: 10 loops (more than one block of 8), record 1: 3 loops. Ves encodes the order.
    std::vector<LoopSpec> r0, r1;
    for (int i = 0; i < 10; ++i) r0.push_back({150, 5, 100.0 + i, 80});
    for (int i = 0; i < 3; ++i) r1.push_back({150, 5, 200.0 + i, 80});
    f.AddRecord(0, r0);
    f.AddRecord(1, r1);
    f.Analyse();
  }
  ResultsFixture f;
};

TEST_F(VChanReadTest, SequentialReadsOpenEachRecordOnce) {
  Cardyx::VChanData& c = f.data.First();
  ASSERT_EQ(c.LoopCount(), 13);
  ASSERT_EQ(c.EventCount(), 15);
  f.host.opens.clear();
  for (int i = 0; i < 13; ++i) {
    CardyxEvent loop;
    std::int32_t record = -1;
    ASSERT_TRUE(c.GetLoop(i, loop, &record)) << i;
    EXPECT_EQ(loop.ves, i < 10 ? 100.0 + i : 200.0 + (i - 10)) << i;
    EXPECT_EQ(record, i < 10 ? 0 : 1);
  }
  const std::int32_t type = f.LoopType();
  EXPECT_EQ((f.host.opens[{type, 0}]), 1);
  EXPECT_EQ((f.host.opens[{type, 1}]), 1);
  CardyxEvent loop;
  EXPECT_FALSE(c.GetLoop(13, loop));
  EXPECT_FALSE(c.GetLoop(-1, loop));
}

TEST_F(VChanReadTest, JumpsReopenAndSkipToThePosition) {
  Cardyx::VChanData& c = f.data.First();
  CardyxEvent loop;
  ASSERT_TRUE(c.GetLoop(9, loop));  // beyond the first block of 8
  EXPECT_EQ(loop.ves, 109.0);
  ASSERT_TRUE(c.GetLoop(2, loop));  // backwards: reopen
  EXPECT_EQ(loop.ves, 102.0);
  ASSERT_TRUE(c.GetLoop(2, loop));  // the same index again
  EXPECT_EQ(loop.ves, 102.0);
}

TEST_F(VChanReadTest, LoopAndEventIndexSpacesNeverAlias) {
  Cardyx::VChanData& c = f.data.First();
  CardyxEvent loop;
  // Event 11 is loop 10 (record 1, position 0). Loop 12 lies in the same record and its index is
  // the cached event index + 1, yet it is position 2, not the next event.
  ASSERT_TRUE(c.GetLoopByEventIndex(11, loop));
  EXPECT_EQ(loop.ves, 200.0);
  ASSERT_TRUE(c.GetLoop(12, loop));
  EXPECT_EQ(loop.ves, 202.0);
  ASSERT_TRUE(c.GetLoop(11, loop));
  EXPECT_EQ(loop.ves, 201.0);
  ASSERT_TRUE(c.GetLoopByEventIndex(12, loop));
  EXPECT_EQ(loop.ves, 201.0);
  ASSERT_TRUE(c.GetLoopByEventIndex(10, loop));  // the closing event of record 0
  EXPECT_EQ(loop.status, Cardyx::kLoopStatusClosing);
}

TEST_F(VChanReadTest, ExcludedLoopsReadWithStatusOne) {
  Cardyx::VChanData& c = f.data.First();
  c.SetEventState(c.LoopIndexToEventIndex(11), Cardyx::kLoopStateExcluded);
  CardyxEvent loop;
  ASSERT_TRUE(c.GetLoop(11, loop));
  EXPECT_EQ(loop.status, Cardyx::kLoopStatusExcluded);
  ASSERT_TRUE(c.GetLoopByEventIndex(12, loop));
  EXPECT_EQ(loop.status, Cardyx::kLoopStatusExcluded);
  ASSERT_TRUE(c.GetLoop(10, loop));
  EXPECT_EQ(loop.status, Cardyx::kLoopStatusComputed);
}

TEST_F(VChanReadTest, PvaAndWithoutVpReadersAreIndependent) {
  Cardyx::VChanData& c = f.data.First();
  const std::int32_t pvaType = f.PvaType();
  const std::int32_t wvpType = f.host.types.at(u"pveventwithoutvp");
  for (int r = 0; r < 2; ++r) {
    const int n = r == 0 ? 10 : 3;
    for (int i = 0; i <= n; ++i) {
      PVAEvent p{};
      p.base.tick = i * 100;
      p.pva = 1000.0 * r + i;
      f.host.AddEvent(pvaType, r, p);
      CardyxEvent w = MakeLoop(i * 100, {140, 4, 90.0 + 100 * r + i, 70});
      if (i == n) w.status = Cardyx::kLoopStatusClosing;
      f.host.AddEvent(wvpType, r, w);
    }
  }
  PVAEvent pva;
  CardyxEvent loop;
  ASSERT_TRUE(c.GetPva(3, pva));
  EXPECT_EQ(pva.pva, 3.0);
  ASSERT_TRUE(c.GetLoopWithoutVp(4, loop));
  EXPECT_EQ(loop.ves, 94.0);
  ASSERT_TRUE(c.GetPva(4, pva));
  EXPECT_EQ(pva.pva, 4.0);
  ASSERT_TRUE(c.GetPvaByEventIndex(12, pva));  // record 1, position 1
  EXPECT_EQ(pva.pva, 1001.0);
  ASSERT_TRUE(c.GetLoopWithoutVp(5, loop));
  EXPECT_EQ(loop.ves, 95.0);
  EXPECT_EQ((f.host.opens[{wvpType, 0}]), 1);

  // A loop excluded in the loop channel is excluded in its without-Vp twin.
  c.SetEventState(c.LoopIndexToEventIndex(6), Cardyx::kLoopStateExcluded);
  ASSERT_TRUE(c.GetLoopWithoutVp(6, loop));
  EXPECT_EQ(loop.status, Cardyx::kLoopStatusExcluded);
}

TEST_F(VChanReadTest, EventIndexAtFindsTheLoopStartingAtATick) {
  Cardyx::VChanData& c = f.data.First();
  EXPECT_EQ(c.EventIndexAt(0, 0), 0);
  EXPECT_EQ(c.EventIndexAt(0, 900), 9);
  EXPECT_EQ(c.EventIndexAt(1, 200), 13);
  EXPECT_EQ(c.EventIndexAt(1, 250), -1);  // no loop starts there
  EXPECT_EQ(c.EventIndexAt(5, 0), -1);    // no such record
}

TEST_F(VChanReadTest, CopyKeepsTypesButNoLoops) {
  const Cardyx::VChanData copy(f.data.First());
  EXPECT_EQ(copy.LoopType().id, f.LoopType());
  EXPECT_EQ(copy.LoopCount(), 0);
}

}  // namespace

}  // namespace vchan_data_test
