// Tests of the event-detector engine with the threshold-rise toy detector over vector sources.
#include "analysis/eeh3_enumerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/tests/toy_detector.h"
#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

namespace {

using calc_test::ToyEngine;
using TestSuite::VectorFloatSource;

// A square wave: 0 everywhere, 10 on [k*period + up, k*period + up + 5) for every k; the toy finds
// one event per period, at k*period + up.
std::vector<float> Pulses(int length, int period, int up) {
  std::vector<float> v(static_cast<std::size_t>(length), 0.0f);
  for (int k = 0; k * period + up < length; ++k) {
    for (int i = 0; i < 5 && k * period + up + i < length; ++i) {
      v[static_cast<std::size_t>(k * period + up + i)] = 10.0f;
    }
  }
  return v;
}

// An engine wired as the host wires it: settings text, sources, position.
struct Wired {
  ToyEngine* engine;
  VectorFloatSource* source;
  Wired(const char16_t* settings, std::vector<float> data, LONG record = 0, DWORD flags = 0)
      : engine(new ToyEngine(nullptr, nullptr)), source(new VectorFloatSource(std::move(data))) {
    const Qor::String text(settings);
    DWORD outFlags = 0;
    EXPECT_EQ(engine->SetSettingsText(&text, &outFlags), S_OK);
    EXPECT_EQ(outFlags, 0x40000000u);
    IUnknown* sources[] = {static_cast<IEnumFloatEx*>(source)};
    EXPECT_EQ(engine->SetSources(record, 1, sources, nullptr, 0.001, flags), S_OK);
  }
  ~Wired() {
    static_cast<ICalcEnum*>(engine)->Release();
    source->Release();
  }
  IEnumEventEx* Events() { return engine; }
};

struct NextResult {
  HRESULT hr;
  std::vector<QorEventBase> events;
  LONG next;
};

NextResult CallNext(IEnumEventEx* e, LONG capacity, LONG endTick) {
  std::vector<QorEventBase> buf(static_cast<std::size_t>(capacity));
  LONG n = -1, next = -1;
  const HRESULT hr = e->Next(capacity * 16, endTick, buf.data(), &n, &next);
  buf.resize(static_cast<std::size_t>(n));
  return {hr, buf, next};
}

std::vector<LONG> Ticks(const std::vector<QorEventBase>& events) {
  std::vector<LONG> t;
  for (const auto& e : events) t.push_back(e.tick);
  return t;
}

// Pulls every event up to the end of the record, 3 at a time, checking the protocol on the way.
// At the end of the analysis limits the engine stops once at the limit's end tick with S_OK before
// it reports the end, so a short S_OK answer is allowed there (strict = false).
std::vector<LONG> Drain(IEnumEventEx* e, bool strict = true) {
  std::vector<LONG> all;
  for (int guard = 0; guard < 100000; ++guard) {
    NextResult r = CallNext(e, 3, kRecordEndOffset);
    for (LONG t : Ticks(r.events)) all.push_back(t);
    EXPECT_TRUE(r.hr == S_OK || r.hr == S_FALSE);
    EXPECT_EQ(r.hr == S_FALSE, r.next == kRecordEndOffset);
    if (r.hr == S_FALSE) break;
    if (strict) {
      EXPECT_EQ(r.events.size(), 3u) << "S_OK before the end means a full buffer here";
    }
  }
  return all;
}

TEST(EventEngineProtocol, DeliversEveryEventOnceAndEndsWithSFalseExactlyAtTheEnd) {
  Wired w(u"Toy 0 5 0 0 -1 -1", Pulses(1000, 100, 30));
  std::vector<LONG> expected;
  for (int k = 0; k < 10; ++k) expected.push_back(k * 100 + 30);
  EXPECT_EQ(Drain(w.Events()), expected);
  // Once at the end, every later call answers S_FALSE with nothing.
  NextResult again = CallNext(w.Events(), 3, kRecordEndOffset);
  EXPECT_EQ(again.hr, S_FALSE);
  EXPECT_TRUE(again.events.empty());
  EXPECT_EQ(again.next, kRecordEndOffset);
}

TEST(EventEngineProtocol, EndTickBoundsTheSearchAndIsReportedAsNextTick) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  NextResult r = CallNext(w.Events(), 8, 250);
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{30, 130, 230}));
  EXPECT_EQ(r.next, 250);
  // An end tick at or before the position: nothing, S_OK, and the position is set back to it.
  NextResult back = CallNext(w.Events(), 8, 200);
  EXPECT_EQ(back.hr, S_OK);
  EXPECT_TRUE(back.events.empty());
  EXPECT_EQ(back.next, 200);
  LONG pos = 0;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 200);
}

TEST(EventEngineProtocol, EventsWithTheDropValueAreNeverDelivered) {
  std::vector<float> v = Pulses(600, 100, 10);
  v[210] = 999.0f;  // the rise at 210 carries the drop value
  Wired w(u"Toy 0 5", v);
  EXPECT_EQ(Drain(w.Events()), (std::vector<LONG>{10, 110, 310, 410, 510}));
}

TEST(EventEngineFind, ForwardFindThenNextReturnsTheFoundEventFirstAndOnce) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  EXPECT_EQ(w.Events()->Find(0, 150, 0, kRecordEndOffset), S_OK);
  LONG pos = 0;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 230);
  NextResult r = CallNext(w.Events(), 3, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{230, 330, 430}));
}

TEST(EventEngineFind, BackwardFindPositionsOnTheLastEventBeforeFrom) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  EXPECT_EQ(w.Events()->Find(1, 530, 0, kRecordEndOffset), S_OK);  // 530 itself is excluded
  LONG pos = 0;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 430);
  NextResult r = CallNext(w.Events(), 2, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{430, 530}));
}

TEST(EventEngineFind, BackwardFindFromZeroAndEmptyRangesAnswerSFalseWithoutSearching) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  EXPECT_EQ(w.Events()->Find(1, 0, 40, 900), S_FALSE);
  LONG pos = 0;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 40);
  EXPECT_EQ(w.Events()->Find(0, 10, 70, 70), S_FALSE);
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 70);
  EXPECT_EQ(w.engine->StepCount(), 0);
}

TEST(EventEngineFind, BackwardFindBeforeTheStartAnswersSFalse) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  EXPECT_EQ(w.Events()->Find(1, 25, 0, kRecordEndOffset), S_FALSE);
}

TEST(EventEngineFind, EventAtTickZeroIsFoundBackwardsAndDeliveredOnce) {
  std::vector<float> v = Pulses(500, 100, 50);
  v[0] = 10.0f;  // the first sample lies above the threshold: an event at tick 0
  Wired w(u"Toy 0 5", v);
  EXPECT_EQ(w.Events()->Find(1, 40, 0, kRecordEndOffset), S_OK);
  LONG pos = -1;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 0);
  NextResult r = CallNext(w.Events(), 3, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{0, 50, 150}));
  // Forwards from 0 the same event comes first, once.
  EXPECT_EQ(w.Events()->Find(0, 0, 0, kRecordEndOffset), S_OK);
  r = CallNext(w.Events(), 2, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{0, 50}));
}

TEST(EventEngineCheckpoints, StoredAtEveryBlockEndAndReusedAfterAFind) {
  // One event every 1000 ticks over 350000 ticks.
  Wired w(u"Toy 0 5", Pulses(350000, 1000, 500));
  const std::vector<LONG> all = Drain(w.Events());
  ASSERT_EQ(all.size(), 350u);
  EXPECT_EQ(all.back(), 349500);
  for (std::size_t slot = 0; slot < 3; ++slot)
    EXPECT_TRUE(w.engine->HasCheckpoint(0, slot)) << slot;
  // A search inside block 2 replays from the checkpoint at 200000, not from the record start:
  // about 50 events' worth of steps rather than 250.
  const std::int64_t before = w.engine->StepCount();
  EXPECT_EQ(w.Events()->Find(0, 250200, 0, kRecordEndOffset), S_OK);
  const std::int64_t replayed = w.engine->StepCount() - before;
  EXPECT_LT(replayed, 60);
  EXPECT_GT(replayed, 40);
  NextResult r = CallNext(w.Events(), 2, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{250500, 251500}));
  // Backwards across the block boundary: the last event before 200100 is 199500, in block 1.
  EXPECT_EQ(w.Events()->Find(1, 200100, 0, kRecordEndOffset), S_OK);
  LONG pos = 0;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, 199500);
}

TEST(EventEngineCheckpoints, SearchAcrossABoundaryStoresTheSlotOfThatBoundary) {
  Wired w(u"Toy 0 5", Pulses(250000, 1000, 500));
  CallNext(w.Events(), 8, 150000);              // stops at 8 events, well before the first boundary
  EXPECT_EQ(w.engine->CheckpointSlots(0), 1u);  // only the record's initial state
  w.Events()->Find(0, 0, 0, 150000);
  std::vector<QorEventBase> buf(200);
  LONG n = 0, next = 0;
  w.Events()->Next(200 * 16, 150000, buf.data(), &n, &next);
  EXPECT_EQ(n, 150);
  EXPECT_EQ(next, 150000);
  EXPECT_GE(w.engine->CheckpointSlots(0), 1u);
  EXPECT_TRUE(w.engine->HasCheckpoint(0, 0));  // boundary 100000 -> slot 0
  EXPECT_FALSE(w.engine->HasCheckpoint(0, 1));
}

struct LimitCase {
  const char* name;
  LONG record;
  LONG position;
  LONG expectedPosition;
  std::vector<LONG> expected;
};

class EventEngineLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EventEngineLimits, RecordRangeFollowsTheLimits) {
  const LimitCase& c = GetParam();
  // Limits: start record 2, start tick 500, end record 3, end tick 350.
  Wired w(u"Toy 7 5 2 500 3 350", Pulses(1000, 100, 30), c.record);
  EXPECT_EQ(w.engine->SetPosition(c.position), S_OK);
  LONG pos = -1;
  w.Events()->GetPosition(&pos);
  EXPECT_EQ(pos, c.expectedPosition);
  EXPECT_EQ(Drain(w.Events(), false), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EventEngineLimits,
    ::testing::Values(LimitCase{"BeforeStartRecordHasNothing", 1, 0, 0, {}},
                      LimitCase{
                          "StartRecordBeginsAtStartTick", 2, 100, 500, {530, 630, 730, 830, 930}},
                      LimitCase{"EndRecordEndsAtEndTick", 3, 0, 0, {30, 130, 230, 330}},
                      LimitCase{"AfterEndRecordHasNothing", 4, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventEngineLimits, MiddleRecordStartsAtZero) {
  Wired w(u"Toy 7 5 2 500 9 350", Pulses(400, 100, 30), 3);
  w.engine->SetPosition(0);
  EXPECT_EQ(Drain(w.Events()), (std::vector<LONG>{30, 130, 230, 330}));
}

TEST(EventEngineOnline, OnlineStopsWhereTheDataEndsOfflineReportsTheLimit) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    Wired w(u"Toy 0 5", Pulses(1000, 100, 30), 0, online ? 0x80000000u : 0u);
    w.source->available = 450;  // samples beyond 450 have not arrived yet
    w.source->filling = true;
    NextResult r = CallNext(w.Events(), 8, 800);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{30, 130, 230, 330, 430}));
    EXPECT_EQ(r.next, online ? 450 : 800);
    if (online) {
      // More data arrives: the search resumes where it stopped.
      w.source->available = 1000;
      w.source->filling = false;
      r = CallNext(w.Events(), 8, kRecordEndOffset);
      EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{530, 630, 730, 830, 930}));
    }
  }
}

TEST(EventEngineSettings, TextIsParsedInTheClassicLocaleAndWrittenWithoutSeparators) {
  ToyEngine* e = new ToyEngine(nullptr, nullptr);
  const Qor::String text(u"PVEdpDet 42 2.5 1 -7 2.4");
  DWORD flags = 0;
  e->SetSettingsText(&text, &flags);
  const auto& p = e->GetParams();
  EXPECT_EQ(p.integer, 42);
  EXPECT_EQ(p.threshold, 2.5);
  EXPECT_EQ(p.startRecord, 1);
  EXPECT_EQ(p.startTick, 0);               // negative start becomes 0
  EXPECT_EQ(p.endRecord, 2);               // 2.4 rounds to 2
  EXPECT_EQ(p.endTick, kRecordEndOffset);  // missing fourth number
  Qor::String written;
  e->GetSettingsText(&written);
  // Default formatting: 2147483647 as a double is written "2.14748e+09".
  EXPECT_EQ(written.ToUtf8(), "2.51022.14748e+09");
  // An absent text keeps the defaults.
  e->SetSettingsText(nullptr, &flags);
  EXPECT_EQ(e->GetParams().startRecord, 0);
  EXPECT_EQ(e->GetParams().endTick, kRecordEndOffset);
  static_cast<ICalcEnum*>(e)->Release();
}

// A calculation's calls are opened again on every record with the same texts, and a fresh engine
// given the text the last fresh one read takes that one's settings instead of reading the numbers
// again. What an engine reads must not depend on that: fresh engines get each text's own values,
// and an engine that was given a text or sources before reads the text over what it has (a text
// with the word alone keeps the integer and threshold it had; the record of its sources stays).
TEST(EventEngineSettings, FreshEnginesAndUsedEnginesReadTheSameTextAlike) {
  struct Expected {
    const char16_t* text;
    std::int32_t integer;
    double threshold;
    std::int32_t startRecord, startTick, endRecord;
  };
  // The same text twice in a row (the second from the first's reading), another text, the first
  // again, and a text with only the word.
  const Expected fresh[] = {{u"Toy 7 2.5 1 3", 7, 2.5, 1, 3, kRecordEndOffset},
                            {u"Toy 7 2.5 1 3", 7, 2.5, 1, 3, kRecordEndOffset},
                            {u"Toy 7 4.5", 7, 4.5, 0, 0, kRecordEndOffset},
                            {u"Toy 7 2.5 1 3", 7, 2.5, 1, 3, kRecordEndOffset},
                            {u"Toy 7 2.5 1 3 4", 7, 2.5, 1, 3, 4},
                            {u"Toy", 0, 0.0, 0, 0, kRecordEndOffset},
                            {u"Toy", 0, 0.0, 0, 0, kRecordEndOffset}};
  DWORD flags = 0;
  for (const Expected& x : fresh) {
    SCOPED_TRACE(Qor::String(x.text).ToUtf8());
    ToyEngine* e = new ToyEngine(nullptr, nullptr);
    const Qor::String text(x.text);
    ASSERT_EQ(e->SetSettingsText(&text, &flags), S_OK);
    EXPECT_EQ(flags, 0x40000000u);
    const auto& p = e->GetParams();
    EXPECT_EQ(p.integer, x.integer);
    EXPECT_EQ(p.threshold, x.threshold);
    EXPECT_EQ(p.startRecord, x.startRecord);
    EXPECT_EQ(p.startTick, x.startTick);
    EXPECT_EQ(p.endRecord, x.endRecord);
    EXPECT_EQ(p.endTick, kRecordEndOffset);
    static_cast<ICalcEnum*>(e)->Release();
  }

  // Used engines, each given "Toy" right after a fresh engine read it.
  const Qor::String word(u"Toy"), first(u"Toy 42 1 2");
  auto freshReadsWord = [&] {
    ToyEngine* f = new ToyEngine(nullptr, nullptr);
    f->SetSettingsText(&word, &flags);
    EXPECT_EQ(f->GetParams().integer, 0);
    static_cast<ICalcEnum*>(f)->Release();
  };
  // An engine that read an integer and a threshold keeps them; so does its clone.
  ToyEngine* used = new ToyEngine(nullptr, nullptr);
  used->SetSettingsText(&first, &flags);
  IEnumEventEx* copy = nullptr;
  ASSERT_EQ(used->Clone(&copy), S_OK);
  freshReadsWord();
  used->SetSettingsText(&word, &flags);
  EXPECT_EQ(used->GetParams().integer, 42);
  EXPECT_EQ(used->GetParams().threshold, 1.0);
  EXPECT_EQ(used->GetParams().startRecord, 0);
  ICalcEnum* copied = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&copied)), S_OK);
  freshReadsWord();
  copied->SetSettingsText(&word, &flags);
  EXPECT_EQ(static_cast<ToyEngine*>(copied)->GetParams().integer, 42);
  copied->Release();
  copy->Release();
  static_cast<ICalcEnum*>(used)->Release();
  // An engine given its sources first keeps their record and count.
  ToyEngine* bound = new ToyEngine(nullptr, nullptr);
  auto* source = new VectorFloatSource(Pulses(1000, 100, 30));
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(source)};
  ASSERT_EQ(bound->SetSources(3, 1, sources, nullptr, 0.001, 0), S_OK);
  freshReadsWord();
  bound->SetSettingsText(&word, &flags);
  EXPECT_EQ(bound->GetParams().recordIndex, 3);
  EXPECT_EQ(bound->GetParams().sourceCount, 1);
  EXPECT_EQ(bound->GetParams().readers.size(), 1u);
  static_cast<ICalcEnum*>(bound)->Release();
  source->Release();
}

TEST(EventEngineFailures, AnExceptionInAStepBecomesItsHresult) {
  Wired w(u"Toy 0 -12345", Pulses(1000, 100, 30));
  std::vector<QorEventBase> buf(4);
  LONG n = -1, next = -1;
  EXPECT_EQ(w.Events()->Next(4 * 16, kRecordEndOffset, buf.data(), &n, &next), E_OUTOFMEMORY);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(w.Events()->Find(0, 10, 0, 1000), E_OUTOFMEMORY);
}

TEST(EventEngineClone, CloneSharesThePendingEventAndNeedsItsOwnSources) {
  Wired w(u"Toy 0 5", Pulses(1000, 100, 30));
  w.Events()->Find(0, 300, 0, kRecordEndOffset);
  IEnumEventEx* copy = nullptr;
  ASSERT_EQ(w.Events()->Clone(&copy), S_OK);
  LONG pos = 0;
  copy->GetPosition(&pos);
  EXPECT_EQ(pos, 330);
  ICalcEnum* calc = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc)), S_OK);
  IUnknown* sources[] = {static_cast<IEnumFloatEx*>(w.source)};
  calc->SetSources(0, 1, sources, nullptr, 0.001, 0);
  calc->SetPosition(330);
  NextResult r = CallNext(copy, 2, kRecordEndOffset);
  EXPECT_EQ(Ticks(r.events), (std::vector<LONG>{330, 430}));
  calc->Release();
  copy->Release();
}

TEST(EventEngineInterface, ReportsKindTimingAndTimeBase) {
  Wired w(u"Toy 0 5", Pulses(100, 50, 10));
  ICalcEnum* c = w.engine;
  LONG hint = 0;
  DWORD kind = 0, flags = 0;
  c->GetBlockHint(&hint);
  c->GetKind(&kind);
  EXPECT_EQ(hint, 0x8000);
  EXPECT_EQ(kind, 0x801b0002u);
  c->GetOutputFlags(0x20000000u, &flags);
  EXPECT_EQ(flags, 0x40000000u);
  c->GetOutputFlags(0, &flags);
  EXPECT_EQ(flags, 0u);
  double interval = 0;
  c->GetTiming(&interval, nullptr);
  EXPECT_EQ(interval, 0.001);
  w.source->timeBase = {3, 7, 0};
  CalcTimeBase tb;
  c->GetTimeBase(&tb);
  EXPECT_EQ(tb.numerator, 3);
  EXPECT_EQ(tb.denominator, 7);
  LONG size = 0;
  w.Events()->GetEventSize(&size);
  EXPECT_EQ(size, 16);
  c->ReleaseSources();
  c->GetTimeBase(&tb);
  EXPECT_EQ(tb.numerator, 1);
}

}  // namespace

// A settings text is read as by a fresh classic-locale stream: whatever an earlier text left (a
// failed read, text not read to its end) is gone, and a reader made while another reads (one
// calculation's settings read inside another's) reads its own text.
TEST(SettingsTextReaderTest, EachReaderReadsItsOwnTextFromItsStart) {
  {
    const Qor::String bad(u"x");
    EEH3::SettingsTextReader reader(&bad);
    double value = 0;
    EXPECT_FALSE(reader.Stream() >> value);
  }
  const Qor::String outer(u"Edp 8 1.5 2 tail"), inner(u"Det 3 -0.25");
  EEH3::SettingsTextReader first(&outer);
  std::string word;
  int integer = 0;
  double value = 0;
  ASSERT_TRUE(first.Stream() >> word >> integer >> value);
  EXPECT_EQ(word, "Edp");
  EXPECT_EQ(integer, 8);
  EXPECT_EQ(value, 1.5);
  {
    EEH3::SettingsTextReader second(&inner);
    ASSERT_TRUE(second.Stream() >> word >> integer >> value);
    EXPECT_EQ(word, "Det");
    EXPECT_EQ(integer, 3);
    EXPECT_EQ(value, -0.25);
    EXPECT_FALSE(second.Stream() >> value);
  }
  ASSERT_TRUE(first.Stream() >> value >> word);
  EXPECT_EQ(value, 2.0);
  EXPECT_EQ(word, "tail");
  EEH3::SettingsTextReader none(nullptr);
  EXPECT_FALSE(none.Stream() >> word);
}
