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

// Record 0 of 200 loops and record 1 of 50, read as the loop traces read them (a loop, then the
// event after it) and the other way round: each reader goes on from where it stands in either
// index space, so each record is opened once and read once in blocks of 8.
TEST(VChanLongReadTest, ReadsInBothIndexSpacesGoOnFromTheReadersPlace) {
  ResultsFixture f;
  std::vector<LoopSpec> r0(200, LoopSpec{150, 5, 100.0, 80}), r1(50, LoopSpec{150, 5, 100.0, 80});
  for (int i = 0; i < 200; ++i) r0[static_cast<std::size_t>(i)].ves = 1000.0 + i;
  for (int i = 0; i < 50; ++i) r1[static_cast<std::size_t>(i)].ves = 2000.0 + i;
  f.AddRecord(0, r0);
  f.AddRecord(1, r1);
  f.Analyse();
  Cardyx::VChanData& c = f.data.First();
  ASSERT_EQ(c.LoopCount(), 250);
  ASSERT_EQ(c.EventCount(), 252);
  const std::int32_t type = f.LoopType();
  for (const bool eventFirst : {false, true}) {
    SCOPED_TRACE(eventFirst ? "the following event first" : "the loop first");
    f.Analyse();  // every reader closed
    f.host.opens.clear();
    f.host.nextCalls = 0;
    for (std::int32_t i = 0; i < 250; ++i) {
      const std::int32_t e = c.LoopIndexToEventIndex(i);
      CardyxEvent loop, next;
      const auto readLoop = [&] { ASSERT_TRUE(c.GetLoop(i, loop)) << i; };
      const auto readNext = [&] { ASSERT_TRUE(c.GetLoopByEventIndex(e + 1, next)) << i; };
      if (eventFirst) {
        readNext();
        readLoop();
      } else {
        readLoop();
        readNext();
      }
      EXPECT_EQ(loop.ves, i < 200 ? 1000.0 + i : 2000.0 + (i - 200));
      EXPECT_EQ(next.firstSample, loop.firstSample + 100);
    }
    EXPECT_EQ((f.host.opens[{type, 0}]), 1);
    EXPECT_EQ((f.host.opens[{type, 1}]), 1);
    // 201 and 51 events in blocks of 8, and the empty read that ends each record at most.
    EXPECT_LE(f.host.nextCalls, 26 + 7 + 2);
  }
}

// A jump forward in a record passes over the events in between inside the host's enumerator when
// it offers that: none of them is copied; without it they are read in blocks and dropped. Either
// way the record is not opened again, and a jump back behind the buffered block opens it again.
TEST(VChanLongReadTest, AJumpForwardSkipsInsideTheEnumerator) {
  for (const bool skipping : {true, false}) {
    SCOPED_TRACE(skipping ? "a source that skips" : "a source that does not skip");
    ResultsFixture f;
    f.host.skippingSources = skipping;
    std::vector<LoopSpec> r0(1000, LoopSpec{150, 5, 100.0, 80});
    for (int i = 0; i < 1000; ++i) r0[static_cast<std::size_t>(i)].ves = i;
    f.AddRecord(0, r0);
    f.Analyse();
    Cardyx::VChanData& c = f.data.First();
    const std::int32_t type = f.LoopType();
    f.host.opens.clear();
    f.host.nextCalls = 0;
    CardyxEvent loop;
    ASSERT_TRUE(c.GetLoop(3, loop));
    ASSERT_TRUE(c.GetLoop(900, loop));
    EXPECT_EQ(loop.ves, 900.0);
    ASSERT_TRUE(c.GetLoop(901, loop));
    EXPECT_EQ(loop.ves, 901.0);
    ASSERT_TRUE(c.GetLoop(999, loop));
    EXPECT_EQ(loop.ves, 999.0);
    EXPECT_EQ((f.host.opens[{type, 0}]), 1);
    if (skipping) {
      EXPECT_EQ(f.host.skippedEvents, (900 - 8) + (999 - 901 - 7));
      EXPECT_EQ(f.host.nextCalls, 3);
    } else {
      EXPECT_EQ(f.host.skippedEvents, 0);
      EXPECT_EQ(f.host.nextCalls, 125);  // the blocks up to event 999
    }
    ASSERT_TRUE(c.GetLoop(10, loop));  // back behind the block: opened again
    EXPECT_EQ(loop.ves, 10.0);
    EXPECT_EQ((f.host.opens[{type, 0}]), 2);
    EXPECT_FALSE(c.GetLoop(1000, loop));
  }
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

// The loops of a long record looked up by their ticks in order, as a trace labels its loop
// events, between loop reads and a step back: each lookup goes on from the reader's place, so
// the record is opened once for the pass and read once in blocks of 8.
TEST(VChanLongReadTest, EventIndexAtGoesOnFromTheReadersPlace) {
  for (const bool skipping : {true, false}) {
    SCOPED_TRACE(skipping ? "a source that skips" : "a source that does not skip");
    ResultsFixture f;
    f.host.skippingSources = skipping;
    f.AddRecord(0, std::vector<LoopSpec>(3, LoopSpec{150, 5, 100.0, 80}));
    f.AddRecord(1, std::vector<LoopSpec>(1000, LoopSpec{150, 5, 100.0, 80}));
    f.Analyse();
    Cardyx::VChanData& c = f.data.First();
    const std::int32_t type = f.LoopType();
    f.host.opens.clear();
    f.host.nextCalls = 0;
    // Record 1's events start at event 4 (record 0: 3 loops and its closing event), every 100
    // ticks; the closing event is at tick 100000.
    for (std::int32_t i = 0; i <= 1000; ++i) {
      ASSERT_EQ(c.EventIndexAt(1, 100 * i), 4 + i) << i;
      if (i % 100 == 50) {
        EXPECT_EQ(c.EventIndexAt(1, 100 * i + 1), -1) << i;  // between loops
      }
      if (i % 250 == 0 && i < 1000) {
        Cardyx::CardyxEvent loop;
        ASSERT_TRUE(c.GetLoopByEventIndex(4 + i, loop));
        EXPECT_EQ(loop.firstSample, 100 * i);
      }
    }
    EXPECT_EQ((f.host.opens[{type, 1}]), 1);
    EXPECT_LE(f.host.nextCalls, 1001 / 8 + 2);
    EXPECT_EQ(c.EventIndexAt(1, 100001), -1);  // past the last event

    // A tick behind the reader's place is searched from the record's start again.
    EXPECT_EQ(c.EventIndexAt(1, 300), 7);
    EXPECT_EQ((f.host.opens[{type, 1}]), 2);
    EXPECT_EQ(c.EventIndexAt(0, 200), 2);
    EXPECT_EQ(c.EventIndexAt(1, -100), -1);
  }
}

TEST_F(VChanReadTest, CopyKeepsTypesButNoLoops) {
  const Cardyx::VChanData copy(f.data.First());
  EXPECT_EQ(copy.LoopType().id, f.LoopType());
  EXPECT_EQ(copy.LoopCount(), 0);
}

}  // namespace

}  // namespace vchan_data_test
