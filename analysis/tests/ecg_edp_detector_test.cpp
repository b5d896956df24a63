// Tests of the end-diastolic detector from ECG events and of the loop-maximum detector, over a
// synthetic recording through the host's formula engine.
#include "analysis/ecg_edp_detector.h"

#include <gtest/gtest.h>

#include "analysis/max_detector.h"
#include "analysis/tests/loop_test_support.h"

namespace {

using Cardyx::CardyxEdpEvent;

struct EcgFixture : ::testing::Test {
  void SetUp() override {
    Cardyx::PvGen::Parameters p;
    p.durationS = 4.0;
    rec = Cardyx::PvGen::Generate(p);
    doc = loops_test::MakeDocument(rec);
  }
  template <class T>
  std::vector<T> Events(const char16_t* formula, LONG blockTicks = kRecordEndOffset) {
    return EventsIn<T>(*doc, 0, formula, blockTicks);
  }
  template <class T>
  static std::vector<T> EventsIn(const HostDoc::DataDocument& in, int record,
                                 const char16_t* formula, LONG blockTicks = kRecordEndOffset) {
    IEnumEventEx* e = loops_test::OpenEvents(formula, in, 0, record);
    if (!e) return {};
    auto v = loops_test::Pull<T>(e, 8, blockTicks);
    e->Release();
    return v;
  }
  Cardyx::PvGen::Recording rec;
  std::unique_ptr<HostDoc::DataDocument> doc;
};

TEST_F(EcgFixture, EachEcgEventFromTheLimitStartOnBecomesOneEndDiastolicEvent) {
  const auto qrs = Events<QorEventBase>(u"threshold(ch3, 0.5)");
  ASSERT_GE(qrs.size(), 20u);  // one per beat
  const auto edp =
      Events<CardyxEdpEvent>(u"PVEcgEdpDet(threshold(ch3, 0.5), 0, 500, 2147483647, 2147483647)");
  std::vector<QorEventBase> expected;
  for (const auto& q : qrs) {
    if (q.tick >= 500) expected.push_back(q);
  }
  ASSERT_EQ(edp.size(), expected.size());
  for (std::size_t k = 0; k < edp.size(); ++k) {
    EXPECT_EQ(edp[k].edp.tick, expected[k].tick);
    EXPECT_EQ(edp[k].edp.fraction, expected[k].fraction);
    EXPECT_EQ(edp[k].edp.value, expected[k].value);
    EXPECT_EQ(edp[k].loopMax.tick, 0);
    EXPECT_EQ(edp[k].loopMax.fraction, 0.0f);
    EXPECT_EQ(edp[k].loopMax.value, 0.0);
  }
  // Against the model's beats: every R peak after the limit start has exactly one event on its
  // upstroke (the threshold is crossed a few milliseconds before the peak), and no event is left.
  const double dt = rec.sampleIntervalS;
  std::size_t matched = 0;
  for (const auto& beat : rec.beats) {
    if (beat.rPeakS < 0.52) continue;
    int hits = 0;
    for (const auto& e : edp) {
      const double lead = beat.rPeakS - e.edp.tick * dt;
      hits += lead >= 0.0 && lead < 0.01;
    }
    EXPECT_EQ(hits, 1) << "beat at " << beat.rPeakS << " s";
    matched += hits == 1;
  }
  EXPECT_GE(matched + 2, edp.size());  // at most the partial beats at the two ends are extra
  // Read in blocks that end between events: a pending event is emitted later, never lost.
  const auto inBlocks = Events<CardyxEdpEvent>(
      u"PVEcgEdpDet(threshold(ch3, 0.5), 0, 500, 2147483647, 2147483647)", 333);
  ASSERT_EQ(inBlocks.size(), edp.size());
  for (std::size_t k = 0; k < edp.size(); ++k) EXPECT_EQ(inBlocks[k].edp.tick, edp[k].edp.tick);
}

TEST_F(EcgFixture, RecordsStartingAtAnyPhaseKeepEveryEcgEvent) {
  // The points come from the ECG events alone: a record that starts during a beat (even during
  // its upstroke, where the pressure detector leaves the beat out) gives one point per ECG event
  // of the record, from its first one on, and one per R peak inside it.
  std::vector<std::size_t> starts;
  for (std::size_t r = 0; r < std::size(loops_test::kAllPhases); ++r)
    starts.push_back(loops_test::SampleAtPhase(rec, 2 + 6 * r, loops_test::kAllPhases[r]));
  const double dt = rec.sampleIntervalS;
  const auto length = static_cast<std::size_t>(0.5 / dt);
  const auto records = loops_test::MakeDocument(rec, starts, length);
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const char* what = loops_test::PhaseName(loops_test::kAllPhases[r]);
    const int record = static_cast<int>(r);
    const auto qrs = EventsIn<QorEventBase>(*records, record, u"threshold(ch3, 0.5)");
    const auto edp =
        EventsIn<CardyxEdpEvent>(*records, record, u"PVEcgEdpDet(threshold(ch3, 0.5))");
    ASSERT_GE(qrs.size(), 3u) << what;
    ASSERT_EQ(edp.size(), qrs.size()) << what;
    for (std::size_t k = 0; k < edp.size(); ++k) {
      EXPECT_EQ(edp[k].edp.tick, qrs[k].tick) << what;
      EXPECT_EQ(edp[k].edp.value, qrs[k].value) << what;
    }
    std::size_t peaksInside = 0;
    for (const auto& beat : rec.beats) {
      const double tick = beat.rPeakS / dt - static_cast<double>(starts[r]);
      peaksInside += tick >= 2 && tick < static_cast<double>(length) - 2;
    }
    EXPECT_EQ(edp.size(), peaksInside) << what;
  }
}

TEST_F(EcgFixture, LoopMaximaRepeatTheSecondHalfOfTheEndDiastolicEvents) {
  const auto edp = Events<CardyxEdpEvent>(u"PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10)");
  ASSERT_FALSE(edp.empty());
  for (LONG block : {kRecordEndOffset, 250}) {
    const auto maxima =
        Events<QorEventBase>(u"PVMaxDet(PVEdpDet(ch1, CMPeakDet(ch1, 10, 0.05), 10))", block);
    ASSERT_EQ(maxima.size(), edp.size()) << "block " << block;
    for (std::size_t k = 0; k < edp.size(); ++k) {
      EXPECT_EQ(maxima[k].tick, edp[k].loopMax.tick);
      EXPECT_EQ(maxima[k].fraction, edp[k].loopMax.fraction);
      EXPECT_EQ(maxima[k].value, edp[k].loopMax.value);
      EXPECT_GT(maxima[k].value, 50.0);  // a systolic peak
    }
  }
  // Over ECG-derived events every maximum is the zero record.
  const auto zeros = Events<QorEventBase>(u"PVMaxDet(PVEcgEdpDet(threshold(ch3, 0.5)))");
  ASSERT_FALSE(zeros.empty());
  for (const auto& z : zeros) {
    EXPECT_EQ(z.tick, 0);
    EXPECT_EQ(z.value, 0.0);
  }
}

}  // namespace
