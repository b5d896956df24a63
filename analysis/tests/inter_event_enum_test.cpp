// Tests of the inter-event base: filling, delivery per interval and restarts.
#include "analysis/inter_event_enum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "testsuite/event_source.h"
#include "testsuite/float_source.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace inter_event_enum_test {

namespace {

using TestSuite::VectorEventSource;
using TestSuite::VectorFloatSource;

// Each result is the sample minus the interval's first sample, so results are distinguishable
// from copied samples: tick t of an interval starting at s gives t - s for a ramp input.
class OffsetEnum final : public InterEventEnums::InterEventDataEnumBase {
 public:
  using InterEventDataEnumBase::InterEventDataEnumBase;
  // Counts the runs of ComputeInterval, so a test can tell how many intervals were worked out.
  int intervals = 0;

 protected:
  void ComputeInterval() override {
    ++intervals;
    // Gives one result per input sample. An empty interval is harmless, since the loop body that
    // reads input_[0] does not run.
    output_.resize(input_.size());
    for (std::size_t i = 0; i < input_.size(); ++i) output_[i] = input_[i] - input_[0];
  }
  // The copy constructor carries over the base's state along with the counter, which is what lets
  // a clone go on in the middle of an interval.
  CalcEnumBase2* CopySelf() const override { return new OffsetEnum(*this); }
};

std::vector<float> Ramp(int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0.0f);
  return v;
}

std::vector<QorEventBase> EventsAt(std::initializer_list<int> ticks) {
  std::vector<QorEventBase> e;
  for (int t : ticks) e.push_back(QorEventBase{t, 0, 1.0});
  return e;
}

// Connects a calculator to a tick source and an event source and owns one reference to each. A
// test can change the sources through the pointers between reads.
struct Rig {
  OffsetEnum* calc = new OffsetEnum(nullptr, nullptr);
  VectorFloatSource* ticks;
  VectorEventSource* events;
  Rig(std::vector<float> data, std::vector<QorEventBase> ev, LONG startTick = 0)
      : ticks(new VectorFloatSource(std::move(data))),
        events(new VectorEventSource(std::move(ev))) {
    LONG skipped = 0;
    // The tick source is moved first and the calculator is then told the same tick through
    // SetPosition, so both start from one place.
    ticks->Skip(startTick, &skipped);
    // The order is fixed: samples first, events second.
    IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ticks), static_cast<IEnumEventEx*>(events)};
    EXPECT_EQ(calc->SetSources(0, 2, sources, nullptr, 0.001, 0), S_OK);
    EXPECT_EQ(calc->SetPosition(startTick), S_OK);
  }
  ~Rig() {
    // The calculator goes first, while the sources it was given are still held by the rig.
    static_cast<ICalcEnum*>(calc)->Release();
    ticks->Release();
    events->Release();
  }
  std::vector<float> Next(LONG count, HRESULT* hr = nullptr) {
    // The slots start at -1, which is neither a result (t - s is at least 0) nor the fill value,
    // so a tick that is counted but not written shows up as a mismatch.
    std::vector<float> out(static_cast<std::size_t>(count), -1.0f);
    LONG n = -1;
    const HRESULT r = static_cast<IEnumFloatEx*>(calc)->Next(count, out.data(), &n);
    if (hr) *hr = r;
    // Cut to the delivered count, so the size of the returned vector tells how many ticks came.
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
};

// The comparison is on bits because the fill value is a NaN: it is not equal even to itself, and a
// different NaN must not pass for it.
bool IsFill(float v) { return std::bit_cast<std::uint32_t>(v) == 0x7F886000u; }

// Checks values against an expectation in which NAN stands for the fill value.
void ExpectValues(const std::vector<float>& got, const std::vector<float>& expected) {
  // A failed ASSERT leaves this helper at once, which keeps the loop from indexing past the
  // shorter vector.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // NaN entries need their own branch, since EXPECT_EQ on a NaN fails even when the bits match.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(IsFill(got[i])) << "tick index " << i << " is " << got[i];
    } else {
      EXPECT_EQ(got[i], expected[i]) << "tick index " << i;
    }
  }
}

std::vector<float> Expect(int from, int to, int intervalStart, int firstEvent, int lastEvent) {
  // Expected output for ticks [from, to) of a ramp with events firstEvent..lastEvent spaced so
  // that intervalStart is the start of the interval holding `from` (only one interval here).
  std::vector<float> v;
  for (int t = from; t < to; ++t) {
    // The last event's tick is already outside, because it starts no complete interval. With from
    // 0, to 30 and events at 10 and 20, ticks 0 to 9 are fill, 10 to 19 give 0 to 9, and 20 to 29
    // are fill again.
    if (t < firstEvent || t >= lastEvent) {
      v.push_back(NAN);
    } else {
      v.push_back(static_cast<float>(t - intervalStart));
    }
  }
  return v;
}

TEST(InterEventEnum, NanBeforeTheFirstEventResultsBetweenEventsNanAfterTheSourceEnds) {
  Rig r(Ramp(30), EventsAt({10, 20}));
  HRESULT hr = E_FAIL;
  ExpectValues(r.Next(30, &hr), Expect(0, 30, 10, 10, 20));
  EXPECT_EQ(hr, S_OK);
  // Two events bound a single interval; the ticks before 10 and from 20 on are filled without a
  // computation.
  EXPECT_EQ(r.calc->intervals, 1);
  LONG pos = 0;
  static_cast<IEnumFloatEx*>(r.calc)->GetPosition(&pos);
  // Fill ticks move the position just as results do.
  EXPECT_EQ(pos, 30);
}

TEST(InterEventEnum, ConsecutiveIntervalsEachStartFromTheirOwnEvent) {
  Rig r(Ramp(40), EventsAt({5, 15, 30}));
  std::vector<float> expected;
  for (int t = 0; t < 40; ++t) {
    // Tick 15 belongs to the interval it opens, so the expected value drops from 9 at tick 14 to 0
    // at tick 15.
    if (t < 5 || t >= 30)
      expected.push_back(NAN);
    else
      expected.push_back(static_cast<float>(t < 15 ? t - 5 : t - 15));
  }
  // Small calls cross the interval boundaries.
  std::vector<float> all;
  // Ten calls of four ticks cover all 40. The calls for ticks 4 to 7, 12 to 15 and 28 to 31 each
  // have an event inside them.
  for (int i = 0; i < 10; ++i) {
    auto part = r.Next(4);
    all.insert(all.end(), part.begin(), part.end());
  }
  ExpectValues(all, expected);
}

TEST(InterEventEnum, EventSourceWithoutEventsGivesOnlyFillValues) {
  Rig r(Ramp(12), {});
  ExpectValues(r.Next(7), std::vector<float>(7, NAN));
}

TEST(InterEventEnum, PartialIntervalIsCompletedByTheNextCall) {
  Rig r(Ramp(30), EventsAt({10, 20}));
  r.ticks->available = 15;  // the interval 10..19 has only arrived up to 14
  r.ticks->filling = true;
  HRESULT hr = E_FAIL;
  // Samples up to tick 14 are there, but only the ten fill ticks before the event come out: an
  // interval is held back until all of its samples have arrived.
  ExpectValues(r.Next(30, &hr), std::vector<float>(10, NAN));
  EXPECT_EQ(hr, S_OK);  // the tick source's own answer while it fills
  SHORT filling = 0;
  static_cast<IEnumFloatEx*>(r.calc)->IsFilling(&filling);
  // The calculator passes on the filling state of its tick source, with -1 as the true value.
  EXPECT_EQ(filling, -1);
  r.ticks->available = 30;
  r.ticks->filling = false;
  // Delivery goes on at tick 10, where the short call stopped: ten results from 0 to 9, then fill
  // from tick 20.
  ExpectValues(r.Next(20), Expect(10, 30, 10, 10, 20));
}

TEST(InterEventEnum, EventBehindTheTickSourceStartsTheIntervalThere) {
  // Tick 15 must give 5 and not 0, because the offset counts from the event at 10 even though
  // delivery starts later.
  Rig r(Ramp(30), EventsAt({10, 20}), 15);
  // The interval 10..19 is read from 10 (the tick source goes back), its results delivered from 15.
  ExpectValues(r.Next(10), Expect(15, 25, 10, 10, 20));
}

TEST(InterEventEnum, SkipRestartsAtTheNewPosition) {
  Rig r(Ramp(30), EventsAt({10, 20}));
  ExpectValues(r.Next(3), std::vector<float>(3, NAN));
  LONG skipped = 0;
  // The skip is relative to the 3 ticks already delivered, so the position becomes 8.
  static_cast<IEnumFloatEx*>(r.calc)->Skip(5, &skipped);
  LONG pos = 0;
  static_cast<IEnumFloatEx*>(r.calc)->GetPosition(&pos);
  EXPECT_EQ(pos, 8);
  // Ticks 8 and 9 are fill and ticks 10 and 11 give 0 and 1, so the interval is still found after
  // the jump.
  ExpectValues(r.Next(4), Expect(8, 12, 10, 10, 20));
}

TEST(InterEventEnum, SetSourcesRejectsWrongCountsMissingSourcesAndOtherTimeBases) {
  OffsetEnum* calc = new OffsetEnum(nullptr, nullptr);
  auto* ticks = new VectorFloatSource(Ramp(10));
  auto* events = new VectorEventSource(EventsAt({2}));
  IUnknown* one[] = {static_cast<IEnumFloatEx*>(ticks)};
  // A wrong count or a null source gives E_FAIL, while sources with different time bases give
  // E_INVALIDARG further down.
  EXPECT_EQ(calc->SetSources(0, 1, one, nullptr, 0.001, 0), E_FAIL);
  IUnknown* noTicks[] = {nullptr, static_cast<IEnumEventEx*>(events)};
  EXPECT_EQ(calc->SetSources(0, 2, noTicks, nullptr, 0.001, 0), E_FAIL);
  IUnknown* noEvents[] = {static_cast<IEnumFloatEx*>(ticks), nullptr};
  EXPECT_EQ(calc->SetSources(0, 2, noEvents, nullptr, 0.001, 0), E_FAIL);
  ticks->timeBase = {2, 1, 0};
  IUnknown* both[] = {static_cast<IEnumFloatEx*>(ticks), static_cast<IEnumEventEx*>(events)};
  EXPECT_EQ(calc->SetSources(0, 2, both, nullptr, 0.001, 0), E_INVALIDARG);
  ticks->timeBase = {1, 1, 99};  // the third number is not compared
  // The same calculator accepts its sources now, so the refusals before it have left it usable.
  EXPECT_EQ(calc->SetSources(0, 2, both, nullptr, 0.001, 0), S_OK);
  static_cast<ICalcEnum*>(calc)->Release();
  ticks->Release();
  events->Release();
}

TEST(InterEventEnum, CloneContinuesFromTheSameStateWithItsOwnEventSource) {
  Rig r(Ramp(30), EventsAt({10, 20}));
  // Ten fill ticks and the results 0 and 1 have gone out, so the copy must begin with 2 at tick
  // 12.
  ExpectValues(r.Next(12), Expect(0, 12, 10, 10, 20));  // now delivering the interval 10..19
  IEnumFloatEx* copy = nullptr;
  ASSERT_EQ(static_cast<IEnumFloatEx*>(r.calc)->Clone(&copy), S_OK);
  std::vector<float> out(8);
  LONG n = 0;
  // Eight ticks take the copy exactly to the end of the interval, at tick 19.
  copy->Next(8, out.data(), &n);
  out.resize(static_cast<std::size_t>(n));
  ExpectValues(out, Expect(12, 20, 10, 10, 20));
  copy->Release();
}

TEST(InterEventEnum, ReportsKindFlagsAndSettingsText) {
  Rig r(Ramp(5), EventsAt({1}));
  ICalcEnum* c = r.calc;
  const Qor::String text(u"PSineFit 0 2");
  DWORD flags = 0;
  c->SetSettingsText(&text, &flags);
  // SetSettingsText also writes the flags when it is given a place for them.
  EXPECT_EQ(flags, 0x20000000u);
  Qor::String back;
  c->GetSettingsText(&back);
  EXPECT_EQ(back, u"PSineFit 0 2");
  // Bit 0x1 is set beforehand to show whether earlier content survives. Here it is gone, while the
  // second request ends as 0x30000001, without the 0x4 that was asked for.
  DWORD out = 0x1;
  c->GetOutputFlags(0x80000000u, &out);
  EXPECT_EQ(out, 0x40000000u);
  out = 0x1;
  c->GetOutputFlags(0x30000005u, &out);
  EXPECT_EQ(out, 0x30000001u);
  DWORD kind = 0;
  c->GetKind(&kind);
  EXPECT_EQ(kind, 0x801b0001u);
  LONG hint = 0;
  c->GetBlockHint(&hint);
  EXPECT_EQ(hint, 0x20008000);
}

}  // namespace

namespace {

// An object that only counts references.
struct Counted final : IUnknown {
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

// An object-event source over fixed ticks, every record carrying the same object.
class ObjectEvents final : public IEnumObjectEvent {
 public:
  // The source takes no reference of its own to the object, so the count reflects only the records
  // handed out. The object must outlive the source.
  ObjectEvents(std::vector<LONG> ticks, IUnknown* object)
      : ticks_(std::move(ticks)), object_(object) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IEnumObjectEvent || riid == IID_IUnknown
               ? static_cast<IEnumObjectEvent*>(this)
               : nullptr;
    if (*ppv) AddRef();
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(LONG max, LONG endTick, ObjectEventRecord* records, LONG* count,
               LONG* next) override {
    *count = 0;
    while (*count < max && i_ < ticks_.size() && ticks_[i_] < endTick) {
      // Each delivered record carries its own reference, which the receiver has to release.
      object_->AddRef();
      records[(*count)++] = ObjectEventRecord{ticks_[i_++], 0, object_};
    }
    *next = i_ < ticks_.size() ? ticks_[i_] : kRecordEndOffset;
    // S_FALSE comes with the read that uses up the ticks, even if that read delivered records; a
    // stop at endTick gives S_OK.
    return *next == kRecordEndOffset ? S_FALSE : S_OK;
  }
  // The search restarts at index 0, so it can also go back. With ticks 3 and 8 and from 5,
  // direction 0 stops at 8 and any other direction steps back to 3. The last two arguments are
  // ignored.
  HRESULT Find(LONG direction, LONG from, LONG, LONG) override {
    i_ = 0;
    while (i_ < ticks_.size() && ticks_[i_] < from) ++i_;
    if (direction != 0 && i_ > 0) --i_;
    return S_OK;
  }
  HRESULT GetPosition(LONG* p) override {
    *p = i_ < ticks_.size() ? ticks_[i_] : kRecordEndOffset;
    return S_OK;
  }
  HRESULT Clone(IEnumObjectEvent** copy) override {
    // The copy has its own position and a count of 1, but shares the object.
    auto* c = new ObjectEvents(ticks_, object_);
    c->i_ = i_;
    *copy = c;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* tb) override {
    *tb = CalcTimeBase{};
    return S_OK;
  }

 private:
  std::vector<LONG> ticks_;
  IUnknown* object_;
  std::size_t i_ = 0;
  std::atomic<ULONG> refs_{1};
};

TEST(InterEventEnum, ObjectEventSourcesDelimitIntervalsAndTheirReferencesAreReleased) {
  Counted object;
  {
    OffsetEnum* calc = new OffsetEnum(nullptr, nullptr);
    auto* ticks = new VectorFloatSource(Ramp(12));
    auto* events = new ObjectEvents({3, 8}, &object);
    IUnknown* sources[] = {static_cast<IEnumFloatEx*>(ticks),
                           static_cast<IEnumObjectEvent*>(events)};
    ASSERT_EQ(calc->SetSources(0, 2, sources, nullptr, 0.001, 0), S_OK);
    calc->SetPosition(0);
    std::vector<float> out(12);
    LONG n = 0, m = 0;
    // Five ticks end the call at tick 4, inside the interval from 3 to 7, so the event records are
    // still held when the count is checked.
    static_cast<IEnumFloatEx*>(calc)->Next(5, out.data(), &n);
    EXPECT_EQ(object.refs, 3u);  // both buffered records hold a reference
    static_cast<IEnumFloatEx*>(calc)->Next(7, out.data() + 5, &m);
    ASSERT_EQ(n + m, 12);
    // The two calls together must read as one run: fill for 0 to 2, then 0 to 4, then fill from
    // tick 8.
    ExpectValues(out, Expect(0, 12, 3, 3, 8));
    static_cast<ICalcEnum*>(calc)->Release();
    ticks->Release();
    events->Release();
  }
  // Only the test's own first reference is left, so each record's reference was released exactly
  // once.
  EXPECT_EQ(object.refs, 1u);
}

}  // namespace

}  // namespace inter_event_enum_test
