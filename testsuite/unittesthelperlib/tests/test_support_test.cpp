// Event comparison and text, channel-reference scanning, the random generator and the
// end-of-record read.
#include "testsuite/unittesthelperlib/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QorEventBase At(double position, double value) {
  const auto tick = static_cast<std::int32_t>(std::floor(position));
  return {tick, static_cast<float>(position - tick), value};
}

// The pairs bracket the tolerances: a position 0.0009 away still matches and 0.002 does not; a
// value off by 1e-6 of itself matches and by 1e-4 does not. Against 0 a difference of 5e-13 is let
// through. Two values that are not finite match each other, so infinity equals NaN, but their
// positions must still agree.
TEST(EventHelper, SameComparesPositionKindAndRelativeValue) {
  struct Case {
    QorEventBase a, b;
    bool same;
  } const cases[] = {
      {At(10.0, 3.0), At(10.0009, 3.0), true},
      {At(10.0, 3.0), At(10.002, 3.0), false},
      {At(10.0, 3.0), At(10.0, kNaN), false},
      {At(10.0, kNaN), At(10.0, 3.0), false},
      {At(10.0, kNaN), At(10.0, kNaN), true},
      {At(10.0, kNaN), At(11.0, kNaN), false},
      {At(4.0, 1.0), At(4.0, 1.000001), true},
      {At(4.0, 1.0), At(4.0, 1.0001), false},
      {At(4.0, 0.0), At(4.0, 5e-13), true},
      {At(4.0, 0.0), At(4.0, 1.0), false},
      {At(4.0, INFINITY), At(4.0, kNaN), true},  // both not finite
  };
  for (const Case& c : cases)
    EXPECT_EQ(EventHelper::same(c.a, c.b), c.same)
        << c.a.tick + c.a.fraction << " " << c.a.value << " / " << c.b.tick + c.b.fraction << " "
        << c.b.value;
}

TEST(EventHelper, ToTextWritesPositionAndValue) {
  EXPECT_EQ(EventHelper::ToText({5, 0.25f, 2.0}), u"[5.25, 2]");
  EXPECT_EQ(EventHelper::ToText({-3, 0.5f, -1.5}), u"[-2.5, -1.5]");
}

// A ChannelRef starts with the channel number less one; its first flag is set for the r prefix and
// its second for the v prefix. ch3 and rch3 are therefore different references, while the second
// ch3 is dropped. Letters without a number after them, as in echo, give nothing, and a number too
// large for 32 bits is held at 2147483647, listed as 2147483646.
TEST(ScanChannelRefs, FindsEachReferenceOnceInOrder) {
  using Refs = std::vector<ChannelRef>;
  struct Case {
    const char16_t* text;
    Refs refs;
  } const cases[] = {
      {u"", {}},
      {u"ch", {}},
      {u"c1", {}},
      {u"ch1", {{0, false, false}}},
      {u"channel1", {{0, false, false}}},
      {u"rchannel2", {{1, true, false}}},
      {u"pvedpdet(ch1,vch1)", {{0, false, false}, {0, false, true}}},
      {u"channel12*ch3+rch3+ch3", {{11, false, false}, {2, false, false}, {2, true, false}}},
      {u"cmpeakdet(echo)", {}},
      {u"ch1+ch", {{0, false, false}}},
      {u"chx+ch22", {{21, false, false}}},
      {u"ch99999999999", {{2147483646, false, false}}},
  };
  for (const Case& c : cases) {
    Refs refs{{7, true, true}};  // emptied first
    ScanChannelRefs(Qor::String(c.text), refs);
    EXPECT_EQ(refs, c.refs) << Qor::String(c.text).ToUtf8();
  }
}

TEST(Ran1Uniform, MatchesTheMinimalStandardGeneratorWithItsShuffle) {
  // Expected values from an independent computation of the generator.
  struct Case {
    std::int32_t seed;
    float values[3];
  } const cases[] = {{-1, {0.41599935f, 0.09196489f, 0.75641048f}},
                     {0, {0.41599935f, 0.09196489f, 0.75641048f}},
                     {-5, {0.17286055f, 0.68040943f, 0.91707826f}}};
  for (const Case& c : cases) {
    // A zero last word and an empty table are the starting state; each draw updates all three
    // variables. Seed 0 must act like -1.
    std::int32_t seed = c.seed, last = 0, table[kRan1TableSize] = {};
    for (float expected : c.values) EXPECT_FLOAT_EQ(Ran1Uniform(seed, last, table), expected);
  }
}

TEST(Ran1Uniform, EqualStatesGiveEqualSequencesInsideTheOpenInterval) {
  std::int32_t seed = -17, last = 0, table[kRan1TableSize] = {};
  // One draw first, so that the copied state is one already in use.
  Ran1Uniform(seed, last, table);
  // Seed, last word and table are the whole state: a copy of them must continue with the same
  // numbers.
  std::int32_t seed2 = seed, last2 = last, table2[kRan1TableSize];
  std::copy(std::begin(table), std::end(table), std::begin(table2));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Ran1Uniform(seed, last, table), Ran1Uniform(seed2, last2, table2));

  float lowest = 1.0f, highest = 0.0f;
  double sum = 0.0;
  constexpr int kDraws = 1000000;
  for (int i = 0; i < kDraws; ++i) {
    const float x = Ran1Uniform(seed, last, table);
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    sum += x;
  }
  EXPECT_GT(lowest, 0.0f);
  EXPECT_LE(highest, 0.99999988f);
  // The mean of a million even draws strays by about 0.0003, so 0.002 leaves ample room, and the
  // fixed seed repeats the same result on every run.
  EXPECT_NEAR(sum / kDraws, 0.5, 0.002);
}

// An event source of the test's own: every call hands out its next block of events.
struct ScriptedEvents final : IEnumEventEx {
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts, as the object lives on the test's stack.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override {
    askedBytes = bufferBytes;
    askedEnd = endTick;
    auto* events = static_cast<QorEventBase*>(buffer);
    events[0] = {42, 0.5f, 7.0};
    *count = 1;
    *nextTick = kRecordEndOffset;
    return S_FALSE;
  }
  HRESULT Find(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetPosition(LONG*) override { return E_NOTIMPL; }
  HRESULT Unsupported1(LONG*) override { return E_NOTIMPL; }
  HRESULT Clone(IEnumEventEx**) override { return E_NOTIMPL; }
  HRESULT GetEventSize(LONG* bytes) override {
    *bytes = 16;
    return S_OK;
  }
  HRESULT GetEventTypeId(LONG*) override { return E_NOTIMPL; }
  HRESULT Unsupported2(LONG*) override { return E_NOTIMPL; }
  HRESULT GetTimeBase(CalcTimeBase*) override { return E_NOTIMPL; }
  LONG askedBytes = 0, askedEnd = 0;
};

TEST(EndOfRecordCallback, ReadsToTheEndOfTheRecordIntoTheCallersVariables) {
  ScriptedEvents events;
  QorEventBase buffer[4] = {};
  // Start values that differ from the expected answers, so a variable the callback fails to write
  // shows up.
  LONG count = -1, next = -1;
  HRESULT result = E_FAIL;
  // The callback holds the addresses of these variables, so they must outlive it.
  const stdtests::tEndOfRecordCallback<QorEventBase> callback{buffer, &count, &next, &result,
                                                               static_cast<std::int32_t>(sizeof buffer),
                                                               &events};
  callback();
  EXPECT_EQ(events.askedBytes, static_cast<LONG>(sizeof buffer));
  EXPECT_EQ(events.askedEnd, kRecordEndOffset);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(next, kRecordEndOffset);
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(buffer[0].tick, 42);
}

}  // namespace
