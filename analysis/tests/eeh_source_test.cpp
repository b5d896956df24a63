// Tests of the engine's source readers over vector sources.
#include "analysis/eeh_source.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

namespace {

using TestSuite::VectorEventSource;
using TestSuite::VectorFloatSource;

// Sample i holds the value i, so a test can compare a value read directly with the tick it was
// read at.
std::vector<float> Ramp(int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0.0f);
  return v;
}

// The end tick of 100 lies inside the first block of 1024 samples, so the reader has to stop in
// the middle of data it already holds. The limit is exclusive: ticks 0 to 99 come out, 100 in all.
TEST(FloatExWrapper, EndTickBoundsTheTicksWhateverTheBlockBoundaries) {
  auto* src = new VectorFloatSource(Ramp(3000));
  EEH3::FloatExWrapper r(static_cast<IEnumFloatEx*>(src));
  src->Release();  // the reader holds its own reference
  r.endTick = 100;
  std::vector<int> ticks;
  while (r.HasData()) {
    EXPECT_EQ(r.Value(), static_cast<float>(r.Position()));
    ticks.push_back(r.Position());
    r.Advance();
  }
  // This must be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_EQ(ticks.size(), 100u);
  EXPECT_EQ(ticks.back(), 99);
  // Reaching endTick counts as finished even though the source still has 2900 samples.
  EXPECT_TRUE(r.finished);
}

TEST(FloatExWrapper, SeekInsideTheBlockMovesOnlyTheCursor) {
  auto* src = new VectorFloatSource(Ramp(3000));
  EEH3::FloatExWrapper r(static_cast<IEnumFloatEx*>(src));
  ASSERT_TRUE(r.HasData());  // reads the first block of 1024
  EXPECT_EQ(src->nextCalls, 1);
  r.Seek(700);
  EXPECT_EQ(r.Position(), 700);
  EXPECT_EQ(r.Value(), 700.0f);
  // A seek to the tick already held must not cost a host read either, so the count below stays at
  // 1.
  r.Seek(700);
  EXPECT_EQ(src->nextCalls, 1);
  // Outside the block: the host is skipped and read again.
  r.Seek(2000);
  // Tick 2000 is past the first block's ticks 0 to 1023, so a second Next is needed; the count of
  // 2 below shows that one more is enough.
  ASSERT_TRUE(r.HasData());
  EXPECT_EQ(r.Value(), 2000.0f);
  EXPECT_EQ(src->nextCalls, 2);
  // The test keeps its reference to the end because it reads the source's counters until here.
  src->Release();
}

TEST(FloatExWrapper, LiveSourceWithoutDataIsNotFinished) {
  auto* src = new VectorFloatSource(Ramp(10));
  // Only 4 of the 10 samples have arrived and the source is still filling, so the loop below ends
  // for lack of data, which must not be taken for the end of the record.
  src->available = 4;
  src->filling = true;
  EEH3::FloatExWrapper r(static_cast<IEnumFloatEx*>(src));
  int n = 0;
  while (r.HasData()) {
    ++n;
    r.Advance();
  }
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(r.finished);
  src->filling = false;
  src->available = 10;
  // The same reader resumes at tick 4, so n climbs from 4 to 10; a restart from tick 0 would give
  // 14.
  while (r.HasData()) {
    ++n;
    r.Advance();
  }
  EXPECT_EQ(n, 10);
  EXPECT_TRUE(r.finished);
  src->Release();
}

// With a null enumerator Advance still succeeds and moves the position, here from 0 to 2, and the
// time base has a numerator of 1.
TEST(FloatExWrapper, WithoutAHostEnumeratorTicksAreCountedWithoutData) {
  EEH3::FloatExWrapper r(nullptr);
  EXPECT_TRUE(r.Advance());
  EXPECT_TRUE(r.Advance());
  EXPECT_EQ(r.Position(), 2);
  EXPECT_EQ(r.GetTimeBase().numerator, 1);
}

std::vector<QorEventBase> Events(std::initializer_list<int> ticks) {
  std::vector<QorEventBase> e;
  for (int t : ticks) e.push_back(QorEventBase{t, 0, static_cast<double>(t) / 10});
  return e;
}

TEST(EventWrapper, ReadsInBlocksOfEightAndFinishesAtTheEnd) {
  auto* src = new VectorEventSource(Events({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EEH3::EventWrapperEx<QorEventBase> r(static_cast<IEnumEventEx*>(src));
  std::vector<int> ticks;
  while (r.HasData()) {
    ticks.push_back(r.Event().tick);
    r.Advance();
  }
  EXPECT_EQ(ticks.size(), 10u);
  EXPECT_EQ(src->nextCalls, 3);  // 8, 2, and the empty read that reports the end
  EXPECT_TRUE(r.finished);
  // Once finished, the reader stands at the end-of-record offset, not at the last event's tick of
  // 10.
  EXPECT_EQ(r.Position(), kRecordEndOffset);
  src->Release();
}

// A host whose Next gives nothing, with a chosen answer; it keeps the range of the last Find.
struct EmptyEvents final : IEnumEventEx {
  // Returned by each Next; it is the one thing that tells an ended host from a live one that has
  // no events yet.
  HRESULT answer;
  // -1 marks that Find has not been called.
  LONG findStart = -1, findEnd = -1;
  explicit EmptyEvents(HRESULT a) : answer(a) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IEnumEventEx || riid == IID_IUnknown ? static_cast<IEnumEventEx*>(this)
                                                            : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The counts are fixed and nothing is deleted, because the tests create these hosts on the
  // stack.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Next(LONG, LONG, void*, LONG* n, LONG* next) override {
    *n = 0;
    *next = 50;
    return answer;
  }
  HRESULT Find(LONG, LONG, LONG start, LONG end) override {
    findStart = start;
    findEnd = end;
    return S_FALSE;
  }
  HRESULT GetPosition(LONG* p) override {
    *p = 50;
    return S_OK;
  }
  HRESULT Unsupported1(LONG*) override { return E_NOTIMPL; }
  HRESULT Clone(IEnumEventEx**) override { return E_NOTIMPL; }
  HRESULT GetEventSize(LONG* s) override {
    *s = 16;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG* id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT Unsupported2(LONG*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }
};

TEST(EventWrapper, EmptyReadFinishesOnlyWhenTheHostSaysSo) {
  EmptyEvents ended(S_FALSE), live(S_OK);
  // The hosts are declared before the readers, so they are destroyed after them and the readers'
  // pointers stay valid throughout.
  EEH3::EventWrapper a(&ended), b(&live);
  EXPECT_FALSE(a.HasData());
  EXPECT_TRUE(a.finished);
  EXPECT_FALSE(b.HasData());
  EXPECT_FALSE(b.finished);
  EEH3::EventWrapper none(nullptr);
  EXPECT_TRUE(none.finished);
}

TEST(EventWrapper, PositioningTheHostAsksForTheOneTickThereAndNothingPastTheEndOfData) {
  EmptyEvents host(S_FALSE);
  EEH3::EventWrapper r(&host);
  // The S_FALSE is the answer of the host's Find, handed back to the caller. Tick 300 becomes the
  // half-open range 300 to 301.
  EXPECT_EQ(r.SetHostPosition(300), S_FALSE);
  EXPECT_EQ(host.findStart, 300);
  EXPECT_EQ(host.findEnd, 301);
  // The end-of-data tick, where an analysis range may start: an empty range, no overflow.
  r.SetHostPosition(0x7FFFFFFF);
  EXPECT_EQ(host.findStart, 0x7FFFFFFF);
  EXPECT_EQ(host.findEnd, 0x7FFFFFFF);
}

TEST(EventWrapper, SeekWithinTheBlockGoesToTheFirstEventAtOrAfterTheTick) {
  auto* src = new VectorEventSource(Events({10, 20, 30, 40}));
  EEH3::EventWrapper r(static_cast<IEnumEventEx*>(src));
  ASSERT_TRUE(r.HasData());
  r.Seek(25);
  // Tick 25 falls between the events at 20 and 30, so the later one is chosen. The zero Find count
  // below shows that the block alone was enough.
  EXPECT_EQ(r.Position(), 30);
  EXPECT_EQ(src->findCalls, 0);
  r.Seek(45);  // beyond the block: the host is asked
  EXPECT_EQ(src->findCalls, 1);
  src->Release();
}

}  // namespace
