/*
 * Checks event enumerators against the host's rules by running a formula over generated records.
 * Each routine fills a TestWorld from the configuration, creates an enumerator through
 * EventEnumDataGetter and positions it with SetSources, and only then takes its IEnumEventEx with
 * CARDYX_REQUIRE_EVENTS to call Next, Find or GetPosition. A broken rule ends the routine with a
 * thrown failure. BounceTest, OnlineOfflineComparison and TestFind first read a complete list of
 * events and measure later answers against it. The templates are instantiated at the end for four
 * event types.
 */
#include "testsuite/unittesthelperlib/teststandardroutines.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/edp_detector.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "foundation/string_streams.h"
#include "hostclient/cached_service.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/window_seams.h"
#include "platform/com/bstr.h"
#include "testsuite/unittesthelperlib/data_adder.h"
#include "testsuite/unittesthelperlib/enum_getter.h"
#include "testsuite/unittesthelperlib/test_support.h"

using ExtLib::EventEnumDataGetter;

// The expression of every check below is also its failure text ("[hr==S_OK]"), so the checks keep
// the spelling of their reported texts: this file is not reformatted.
// clang-format off

namespace {

// The failure text of an enumerator that cannot be read: the getter made none for the formula
// (CreateEnum failed) or it offers no IEnumEventEx. Reported as the failed creation, so that a
// formula the host refuses fails every routine the same way instead of reaching a null pointer.
#define CARDYX_REQUIRE_EVENTS(events, getter, created)                                         \
  do {                                                                                          \
    if ((created) && (getter).Enum() != nullptr)                                                \
      (getter).Enum()->QueryInterface(IID_IEnumEventEx, (events).ReleaseAndGetVoidAddress());   \
    if (!(created) || !(events))                                                                \
      ::ThrowTestFailure("edg.CreateEnum(config.mEnumID, config.mArithString)", __FILE__,      \
                         __LINE__);                                                             \
  } while (false)

// A record of the calculation under test with the position the checks read.
template <class TRecord, class THelper>
struct EventRecord : TRecord {
  // EventRecord must not gain fields or virtual functions: Next writes plain TRecord events into
  // arrays of it. The helper finds the common base in each record type, so the checks read tick
  // and fraction in one way.
  const QorEventBase& Base() const { return THelper::Base(*this); }
  std::int32_t GetPosition() const { return Base().tick; }
};

// The random state of one routine, seeded with -|t|.
class RandomDraws {
 public:
  // The seed comes from the clock, so jumps and probes differ from run to run and a failure may
  // not repeat. Later draws depend on all three variables below, which Ran1Uniform updates
  // together.
  RandomDraws() : mSeed(-std::abs(stdtests::SeedTime())) {}
  float Uniform() { return Ran1Uniform(mSeed, mLastWord, mTable); }
  // An index in 0..m-1.
  std::int32_t Index(std::int32_t m) {
    // m must be at least 1. For 19 the draw is scaled to just under 19 and cut, giving 0 to 18.
    return static_cast<std::int32_t>(Uniform() * (m - 1 + 0.999999999));
  }

 private:
  std::int32_t mSeed;
  std::int32_t mLastWord = 0;
  std::int32_t mTable[kRan1TableSize] = {};
};

// The record's timing value: -1.0, or what the document's record timing query answers.
double Timing(ITrellRecordData* document, LONG record) {
  double timing = -1.0;
  if (document != nullptr) document->GetRecordTiming(0, record, &timing);
  return timing;
}

// A test document and an adder writing into it; released in reverse order of creation.
struct TestWorld {
  ComPtr<ITrellRecordData> document;
  ComPtr<FormulaDataAdder> adder;

  TestWorld() : document(CreateTestDocument()) {
    CARDYX_TEST_CHECK(document);
    document->AddRef();  // the adder takes over a counted pointer and keeps the raw one
    adder = ComPtr<FormulaDataAdder>(new FormulaDataAdder(document.Get()));
  }
  // A routine that failed while writing leaves its record open. The open record's writer holds
  // the adder and the channel readers it was given, and those readers hold the document, so the
  // record is ended here: otherwise that cycle keeps the document alive for good.
  ~TestWorld() {
    // A null mSink means the record is closed already; OnlineOfflineComparison closes its own and
    // clears the pointer for this test.
    if (adder && adder->mSink != nullptr) adder->CloseRecord();
  }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;
  ITrellRecordData* Doc() const { return document.Get(); }
};

Qor::String Text(const std::u16string& text) { return Qor::String(std::u16string_view(text)); }

}  // namespace

namespace EventHelper {
// Lets the checks pass EventRecords directly. The inner call takes the overload for QorEventBase,
// as this template cannot be matched from a base event, so there is no recursion.
template <class TRecord, class THelper>
bool same(const EventRecord<TRecord, THelper>& a, const EventRecord<TRecord, THelper>& b) {
  return same(a.Base(), b.Base());
}
template <class TRecord, class THelper>
std::u16string ToText(const EventRecord<TRecord, THelper>& record) {
  return ToText(record.Base());
}
}  // namespace EventHelper

// ---- Helpers --------------------------------------------------------------------------------------

namespace stdtests {
std::int32_t SeedTime() {
  const auto seconds = static_cast<std::int64_t>(WindowSeams::SystemTimeSeconds());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds & 0xFFFFFFFF));
}
}  // namespace stdtests

ComPtr<ITrellRecordData> CreateTestDocument() {
  static hostclient_detail::ServiceSlot<IDocumentFactory> slot;
  ComPtr<ITrellRecordData> document;
  IDocumentFactory* factory = hostclient_detail::NumberedServiceAccessor(
      slot, GetDocumentFactoryServiceId(), IID_IDocumentFactory);
  if (factory != nullptr)
    factory->CreateDocument(0, IID_ITrellRecordData, document.ReleaseAndGetVoidAddress());
  return document;
}

// Adds one channel per expression and gives it the expression as its calculation. A null document,
// or one that has no channel list, fails on the first expression with E_NOINTERFACE; with no
// expressions nothing is needed and nothing fails.
void InstallVirtualChannels(const EnumTestConfig& config, ITrellRecordData* document) {
  ComPtr<IUnknown> dataDocument;
  ComPtr<IChannelList> channels;
  if (document != nullptr) {
    document->QueryInterface(IID_ITrellDataDocument, dataDocument.ReleaseAndGetVoidAddress());
    document->QueryInterface(IID_IChannelList, channels.ReleaseAndGetVoidAddress());
  }
  for (const std::u16string& expression : config.mVirtualChannelExpressions) {
    BSTR name = nullptr;
    // Passed in as the request for a new channel and then used as the place to install the text,
    // so CreateChannel must have succeeded first.
    ULONGLONG position = kNewChannelPosition;
    const HRESULT hr = channels ? channels->CreateChannel(0, 0, 0, &name, &position) : E_NOINTERFACE;
    // Freed before the check, which may throw.
    SysFreeString(name);
    CARDYX_TEST_CHECK(hr==S_OK);
    InstallChannelCalculationText(dataDocument.Get(), Text(expression), Qor::String(), position,
                                  GetChannelCalcServiceId());
  }
}

// Sends the tick to an absolute position and back, and returns where the document puts it. Only
// the low 32 bits of the absolute position make the return trip, and the record of the answer is
// dropped, so the result can differ from the tick given.
std::int32_t MapTickThroughDocument(std::int32_t record, std::int32_t tick,
                                    ITrellRecordData* document) {
  LONGLONG absolute = 0;
  document->PositionToAbsolute(TickPosition(record, tick), &absolute);
  TickPositionValue position = 0;
  document->AbsoluteToPosition(static_cast<LONGLONG>(static_cast<std::uint32_t>(absolute)),
                               &position);
  return static_cast<std::int32_t>(position & 0xFFFFFFFFu);
}

// ---- Conformance routines -------------------------------------------------------------------------

namespace stdtests {

// Starts at a third of the record, reads in small blocks to 10 ticks before the end, then reads on
// to the end itself. With 20000 ticks and an event each 1000, it starts at 6666 and receives 5, 5
// and 3 events before tick 19990. eventSize is the byte size of the tested event type and sets the
// buffer.
void TestNextOffline(const EnumTestConfig& config, std::int32_t eventSize) {
  const LONG n = config.mNumSamplesToTest;
  CARDYX_TEST_CHECK(config.mNumSamplesToTest > 200);
  constexpr LONG numbufelems = 5;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(numbufelems * eventSize));

  TestWorld world;
  world.adder->AddRecord(config.mSourceExpressions, n, 1000.0, 0.0);
  InstallVirtualChannels(config, world.Doc());

  EventEnumDataGetter edg(world.Doc(), 1);
  const bool created = edg.CreateEnum(config.mEnumID, config.mArithString);
  LONG startTick = n / 3;
  if (config.mFilling) startTick = MapTickThroughDocument(0, startTick, world.Doc());
  edg.SetSources(TickPosition(0, startTick), Timing(world.Doc(), 0));
  ComPtr<IEnumEventEx> theenum;
  CARDYX_REQUIRE_EVENTS(theenum, edg, created);

  LONG nut = 0;
  LONG nRetd = 0;
  const LONG endTick = n - 10;
  HRESULT hr = S_OK;
  const LONG bytes = numbufelems * eventSize;
  if (endTick > 0) {
    for (;;) {
      hr = theenum->Next(bytes, endTick, buffer.data(), &nRetd, &nut);
      CARDYX_TEST_CHECK(hr==S_OK || hr==S_FALSE, u"Bad HResult from Next.");
      CARDYX_TEST_CHECK(nut==kRecordEndOffset || hr==S_OK, u"Bad HResult from Next.");
      CARDYX_TEST_CHECK(nut<=endTick || nut==kRecordEndOffset, u"Bad nextUnexaminedTick from Next.");
      // A full buffer may have stopped the call early, so reading goes on while nut is short of
      // endTick. A buffer with room left means the whole range was searched, and then nut must be
      // endTick or the record end.
      if (nRetd == numbufelems) {
        if (nut < endTick) continue;
        break;
      }
      CARDYX_TEST_CHECK(nRetd == numbufelems || nut == endTick || nut == kRecordEndOffset,
                        u"nRetd and nextUnexaminedTick inconsistent in Next.");
      break;
    }
  }
  if (nut != kRecordEndOffset) {
    CARDYX_TEST_CHECK(nut == kRecordEndOffset || nut == endTick,
                      u"Enumerators must be positioned either at endTick or at kRecordEndOffset "
                      u"following a completed call to next.");
    // Counts answers that stay at tick n. Three are tolerated; the fourth fails, which also keeps
    // the loop from running for ever.
    int preventinfiniteloop = 0;
    while (nut != kRecordEndOffset && nut <= n) {
      hr = theenum->Next(bytes, kRecordEndOffset, buffer.data(), &nRetd, &nut);
      CARDYX_TEST_CHECK(hr==S_OK || hr==S_FALSE, u"Bad HResult from Next.");
      CARDYX_TEST_CHECK(nut==kRecordEndOffset || hr==S_OK, u"Bad HResult from Next.");
      if (nut == n) {
        ++preventinfiniteloop;
        CARDYX_TEST_CHECK(preventinfiniteloop<4,
                          u"Enumerator isn't returning kRecordEndOffset at end of record");
      }
    }
  }
  // hr and nut are from the last call made above. A filling document may still grow, so its
  // enumerator need not report the end.
  if (!config.mFilling) {
    CARDYX_TEST_CHECK(hr == S_FALSE,
                      u"Enumerators should return S_FALSE when out of data and not filling.");
    CARDYX_TEST_CHECK(nut==kRecordEndOffset,
                      u"When no more events are going to be available Enumerators are supposed "
                      u"to return kRecordEndOffset as their position. See IEventEnums.idl.");
  }
}

// Reads a record while it grows by 100 ticks at a time and checks that no answer runs ahead of the
// ticks written.
void TestNextOnline(const EnumTestConfig& config, std::int32_t eventSize) {
  const LONG numsamples = config.mNumSamplesToTest;
  CARDYX_TEST_CHECK(config.mNumSamplesToTest > 200);
  constexpr LONG numbufelems = 50;
  std::vector<unsigned char> buffer(static_cast<std::size_t>(numbufelems * eventSize));
  LONG nut = 0;

  TestWorld world;
  InstallVirtualChannels(config, world.Doc());
  world.adder->BeginRecord(config.mSourceExpressions, numsamples, 1000.0, 0.0);
  world.adder->AddTicks(100);
  LONG itot = 100;

  EventEnumDataGetter edg(world.Doc(), 0);
  const bool created = edg.CreateEnum(config.mEnumID, config.mArithString);
  edg.SetSources(TickPosition(0, 0), Timing(world.Doc(), 0));
  ComPtr<IEnumEventEx> theenum;
  CARDYX_REQUIRE_EVENTS(theenum, edg, created);

  // Starts as a full buffer so the first call reads the 100 ticks already written before more are
  // added.
  LONG nRetd = numbufelems;
  // Runs until all ticks are written and a call has returned no event, so events of the last block
  // are fetched too.
  while (itot < numsamples || nRetd != 0) {
    if (nRetd < numbufelems) {
      world.adder->AddTicks(100);
      itot += 100;
    }
    // A filling document is asked only for ticks that exist; otherwise the end tick is open and
    // the enumerator must stop at the written data by itself.
    const LONG endTick = config.mFilling ? itot : kRecordEndOffset;
    const HRESULT hr =
        theenum->Next(numbufelems * eventSize, endTick, buffer.data(), &nRetd, &nut);
    if (hr == S_OK) {
      // With 100 ticks written an answer of 600 fails here: the enumerator cannot have examined
      // ticks that do not exist.
      CARDYX_TEST_CHECK(nut==kRecordEndOffset || nut <= itot,
                        u"NextUnusedTick returned by Next is bad.");
    } else if (hr == S_FALSE) {
      CARDYX_TEST_CHECK(hr==S_OK || nut==kRecordEndOffset,
                        u"S_FALSE and kRecordEndOffset must go together.");
    } else {
      CARDYX_TEST_CHECK(hr==S_OK || hr==S_FALSE, u"Unexpected HResult from Next");
    }
  }
  CARDYX_TEST_CHECK(nut<=numsamples || nut==kRecordEndOffset);
  edg.ReleaseSources();
  world.adder->CloseRecord();
}

// ---- Standard tests -------------------------------------------------------------------------------

template <class TRecord, class THelper>
void BounceTest(const EnumTestConfig& config, bool secondVariant) {
  using TBufType = EventRecord<TRecord, THelper>;
  using std::fabs;
  // Reads each record whole, then 50 times starts at a random tick between two known events and
  // expects the first event read from there to be the next known one.
  RandomDraws random;
  const LONG numsamples = config.mNumSamplesToTest;
  const std::int32_t records = config.mNumRecords;

  TestWorld world;
  for (std::int32_t i = 0; i < records; ++i)
    world.adder->AddRecord(config.mSourceExpressions, numsamples, config.mSourceSampleRates, 0.0);
  InstallVirtualChannels(config, world.Doc());

  std::vector<std::vector<TBufType>> results(static_cast<std::size_t>(std::max(records, 0)));
  {
    EventEnumDataGetter edg(world.Doc(), 1);
    CARDYX_TEST_CHECK(edg.CreateEnum(config.mEnumID, config.mArithString));
    for (std::int32_t i = 0; i < records; ++i) {
      CARDYX_TEST_CHECK(edg.GetRecordData<TBufType>(i,results[i]));
      const std::size_t nn = results[static_cast<std::size_t>(i)].size();
      CARDYX_TEST_CHECK(nn>0);
    }
  }

  EventEnumDataGetter edg(world.Doc(), 1);
  bool created = false;
  if (secondVariant) created = edg.CreateEnum(config.mEnumID, config.mArithString);
  std::vector<TBufType> buf(10);
  for (int jump = 0; jump < 50; ++jump) {
    const std::int32_t rec = random.Index(records);
    const std::vector<TBufType>& known = results[static_cast<std::size_t>(rec)];
    if (known.empty()) continue;
    std::int32_t t = random.Index(static_cast<std::int32_t>(known.size()));
    const LONG low = t == 0 ? 0 : known[t - 1].GetPosition() + 1;
    // The start must lie after event t - 1 and not after event t. With events at 1000 and 2000 it
    // is drawn from 1001 to 2000. A negative fraction puts the event just before its tick, so the
    // last usable start is one tick earlier.
    const LONG high = known[t].GetPosition() - (known[t].Base().fraction < 0.0f ? 1 : 0);
    LONG start = high;
    if (low < high) start = low + static_cast<LONG>((high - low + 0.999999999) * random.Uniform());
    if (config.mFilling) {
      // The document may move the start back past earlier events, so t moves back as well, to the
      // first event after the start.
      start = MapTickThroughDocument(rec, start, world.Doc());
      while (t > 0 && known[t - 1].GetPosition() > start) --t;
    }
    if (!secondVariant) {
      // A fresh enumerator for every jump (the getter's sources were released by the last one).
      created = edg.CreateEnum(config.mEnumID, std::u16string(config.mArithString));
    }
    edg.SetSources(TickPosition(rec, start), Timing(world.Doc(), rec));
    ComPtr<IEnumEventEx> theenum;
    CARDYX_REQUIRE_EVENTS(theenum, edg, created);
    LONG n = 0;
    LONG nut = 0;
    theenum->Next(static_cast<LONG>(buf.size() * sizeof(TBufType)), kRecordEndOffset, buf.data(),
                  &n, &nut);
    CARDYX_TEST_CHECK(n>0);
    edg.ReleaseSources();
    const LONG tp1 = known[t].GetPosition();
    const LONG tp2 = buf[0].GetPosition();
    Qor::Automation::ClassicOStringStream message;
    message << u"Bounce gave different result! Peak was at " << tp1
            << u", but bouncing put it at " << tp2 << u".";
    CARDYX_TEST_CHECK(tp1 == tp2, message.GetString());
    const float to1 = known[t].Base().fraction;
    const float to2 = buf[0].Base().fraction;
    // Ticks must agree exactly, but fractions only to 0.01 of a tick.
    CARDYX_TEST_CHECK(fabs( to1 - to2 ) < 0.01);
  }
}

template <class TRecord, class THelper>
void OnlineOfflineComparison(const EnumTestConfig& config) {
  using TBufType = EventRecord<TRecord, THelper>;
  const LONG numsamples = config.mNumSamplesToTest;

  // The events of a finished record, against which those of the same source written 10 ticks at a
  // time are matched in order.
  std::vector<TBufType> vec;
  {
    TestWorld offline;
    offline.adder->AddRecord(config.mSourceExpressions, numsamples, config.mSourceSampleRates,
                             0.0);
    InstallVirtualChannels(config, offline.Doc());
    EventEnumDataGetter edg(offline.Doc(), 1);
    CARDYX_TEST_CHECK(edg.CreateEnum(config.mEnumID, config.mArithString));
    CARDYX_TEST_CHECK(edg.GetRecordData<TBufType>(0,vec));
    CARDYX_TEST_CHECK(vec.size()>0, u"OnlineOffline Comparison needs some events to work with.");
  }

  constexpr LONG kBufferRecords = 20;
  std::vector<TBufType> buf(kBufferRecords);
  LONG count = 0;
  LONG nut = 0;
  HRESULT hr = S_OK;
  // Shares buf, count, nut and hr with the loop below, so an end-of-record read appears there as
  // if the loop had made it. It is declared before the getter, whose lambda refers to it.
  tEndOfRecordCallback<TBufType> callback{buf.data(), &count, &nut, &hr,
                                           static_cast<std::int32_t>(kBufferRecords * sizeof(TBufType)),
                                           nullptr};
  TestWorld online;
  InstallVirtualChannels(config, online.Doc());
  EventEnumDataGetter edg(online.Doc(), [&callback](LONG, LONG) {
    // events is null until the enumerator exists; an end reported earlier is ignored.
    if (callback.events != nullptr) callback();
  });
  online.adder->BeginRecord(config.mSourceExpressions, numsamples, config.mSourceSampleRates, 0.0);
  online.adder->AddTicks(10);
  LONG ticks = 10;
  const bool created = edg.CreateEnum(config.mEnumID, config.mArithString);
  edg.SetSources(TickPosition(0, 0), Timing(online.Doc(), 0));
  ComPtr<IEnumEventEx> theenum;
  CARDYX_REQUIRE_EVENTS(theenum, edg, created);
  callback.events = theenum.Get();

  std::size_t ndx = 0;
  // The returned events against the finished record's, from ndx on.
  const auto compare = [&]() {
    for (LONG i = 0; i < count; ++i) {
      // Must come before vec is indexed: it fails when the online reading has more events than the
      // finished record.
      CARDYX_TEST_CHECK(vec.size() > ndx+i);
      std::u16string message = u"Event #" + Qor::ToWide(std::to_string(ndx + i).c_str()).ToStdString() +
                               u" differs between online and offline (" +
                               EventHelper::ToText(buf[i]) + u" vs " +
                               EventHelper::ToText(vec[ndx + i]) + u").";
      CARDYX_TEST_CHECK(EventHelper::same(buf[i],vec[ndx+i]), Text(message));
    }
    ndx += static_cast<std::size_t>(count);
  };
  bool ended = false;
  while (ticks < numsamples || !ended) {
    hr = theenum->Next(callback.bufferBytes, kRecordEndOffset, buf.data(), &count, &nut);
    if (ticks >= numsamples && !ended) {
      // The events just read are compared before the record is closed, because the callback
      // overwrites buf and count. The compare at the foot of the loop then covers what the
      // callback read.
      compare();
      // Closing the record makes the host report its end: the getter's callback reads the rest
      // into buf, count, nut and hr, and the getter releases its sources.
      ITrellRecordWriter* sink = online.adder->mSink;
      LONG written = 0;
      sink->EndRecord(0, &written);
      sink->Finish(-1);
      online.adder->mSink = nullptr;
      ended = true;
    }
    CARDYX_TEST_CHECK(hr==S_OK || nut==kRecordEndOffset);
    // A full buffer may have left events behind, so it is read again before ticks are added.
    if (count < kBufferRecords && !ended) {
      online.adder->AddTicks(10);
      ticks += 10;
    }
    compare();
  }
  Qor::Automation::ClassicOStringStream message;
  message << u"Offline found " << static_cast<std::uint64_t>(vec.size())
          << u" events, but online found " << static_cast<std::uint64_t>(ndx) << u" events!";
  // Too many events fail in compare; too few are caught here.
  CARDYX_TEST_CHECK(ndx==vec.size(), message.GetString());
}

template <class TRecord, class THelper>
void TestFind(const EnumTestConfig& config) {
  using TBufType = EventRecord<TRecord, THelper>;
  RandomDraws random;
  const LONG numsamples = config.mNumSamplesToTest;

  TestWorld world;
  world.adder->AddRecord(config.mSourceExpressions, numsamples, config.mSourceSampleRates, 0.0);
  InstallVirtualChannels(config, world.Doc());

  std::vector<TBufType> vec;
  {
    EventEnumDataGetter edg(world.Doc(), 1);
    CARDYX_TEST_CHECK(edg.CreateEnum(config.mEnumID, config.mArithString));
    CARDYX_TEST_CHECK(edg.GetRecordData<TBufType>(0,vec));
    CARDYX_TEST_CHECK(vec.size() > 2, u"EventEnumTestFind Comparison needs > 2 events to work with.");
  }

  {
    EventEnumDataGetter edg(world.Doc(), 1);
    const bool created = edg.CreateEnum(config.mEnumID, config.mArithString);
    // Find has to give the same answers wherever the enumerator stands, so the start is random.
    const LONG startTick = random.Index(numsamples);
    edg.SetSources(TickPosition(0, startTick), Timing(world.Doc(), 0));
    ComPtr<IEnumEventEx> theenum;
    CARDYX_REQUIRE_EVENTS(theenum, edg, created);
    const std::int32_t size = static_cast<std::int32_t>(vec.size());
    for (int probe = 0; probe < 100; ++probe) {
      const std::int32_t k = random.Index(size - 1);
      const LONG pos0 = vec[k].GetPosition();
      const LONG pos1 = vec[k + 1].GetPosition();
      // For events at 1000 and 2000 this gives 1001 to 1999, strictly between the two.
      const LONG mid = pos0 + 1 + static_cast<LONG>((pos1 - pos0 - 2 + 0.999999999) * random.Uniform());
      // Cutting toward zero gives 0, -1, -2 or -3 with equal chance. Kind -3 runs only the
      // backward search that must miss, kind -2 also the ones that must hit.
      const int kind = static_cast<int>(random.Uniform() * -3.999999999);
      LONG nPos = 0;
      HRESULT hr = S_OK;
      if (kind == 0) {
        hr = theenum->Find(0, mid, pos0 + 1, kRecordEndOffset);
        CARDYX_TEST_CHECK(hr==S_OK);
        theenum->GetPosition(&nPos);
        CARDYX_TEST_CHECK(nPos == pos1, u"Find fails to find known event going forwards.");
        // The end is exclusive, so pos1 + 1 is the tightest end that still admits the event.
        hr = theenum->Find(0, mid, pos0 + 1, pos1 + 1);
        CARDYX_TEST_CHECK(hr==S_OK);
        theenum->GetPosition(&nPos);
        CARDYX_TEST_CHECK(nPos == pos1, u"Find fails to find known event going forwards.");
      } else if (kind == -1) {
        // With pos1 as end the gap holds no event: Find must answer S_FALSE and leave the position
        // inside the gap or on its end.
        hr = theenum->Find(0, pos0 + 1, pos0 + 1, pos1);
        CARDYX_TEST_CHECK(hr==S_FALSE);
        theenum->GetPosition(&nPos);
        CARDYX_TEST_CHECK(nPos>pos0 && nPos<=pos1);
      } else {
        if (kind == -2) {
          hr = theenum->Find(1, mid, 0, pos1);
          CARDYX_TEST_CHECK(hr==S_OK);
          theenum->GetPosition(&nPos);
          CARDYX_TEST_CHECK(nPos == pos0, u"Find fails to find known event going backwards.");
          // The start is inclusive: pos0 itself still counts.
          hr = theenum->Find(1, mid, pos0, pos1);
          CARDYX_TEST_CHECK(hr==S_OK);
          theenum->GetPosition(&nPos);
          CARDYX_TEST_CHECK(nPos == pos0, u"Find fails to find known event going backwards.");
        }
        // Starting the range one tick after pos0 leaves nothing to find.
        hr = theenum->Find(1, pos1 - 1, pos0 + 1, pos1);
        CARDYX_TEST_CHECK(hr==S_FALSE);
        theenum->GetPosition(&nPos);
        CARDYX_TEST_CHECK(nPos>pos0 && nPos<=pos1,
                          u"Bad position returned by Find when going backwards and no event found.");
      }
    }
  }

  EventEnumDataGetter edg(world.Doc(), 1);
  const bool created = edg.CreateEnum(config.mEnumID, config.mArithString);
  edg.SetSources(TickPosition(0, numsamples - 1), Timing(world.Doc(), 0));
  ComPtr<IEnumEventEx> theenum;
  CARDYX_REQUIRE_EVENTS(theenum, edg, created);
  LONG startpos = 0;
  CARDYX_TEST_CHECK(theenum->GetPosition(&startpos)==S_OK);
  CARDYX_TEST_CHECK(startpos==numsamples-1);
  // From the last tick backwards the last event must be found: 20000 ticks and an event each 1000
  // give start 19999 and result 19000.
  const HRESULT hr = theenum->Find(1, startpos, 0, numsamples);
  CARDYX_TEST_CHECK(hr==S_OK);
  LONG pos = 0;
  CARDYX_TEST_CHECK(theenum->GetPosition(&pos)==S_OK);
  CARDYX_TEST_CHECK(pos==vec[vec.size()-1].GetPosition());
}

template <class TRecord, class THelper>
void TestSetSources(const EnumTestConfig& config) {
  using TBufType = EventRecord<TRecord, THelper>;
  if (config.mFilling) return;
  constexpr LONG kTicks = 17000;
  TestWorld world;
  world.adder->AddRecord(config.mSourceExpressions, kTicks, config.mSourceSampleRates, 0.0);
  InstallVirtualChannels(config, world.Doc());

  EventEnumDataGetter edg1(world.Doc(), 1);
  CARDYX_TEST_CHECK(edg1.CreateEnum(config.mEnumID, config.mArithString));
  std::vector<TBufType> vec;
  CARDYX_TEST_CHECK(edg1.GetRecordData<TBufType>(0,vec));

  EventEnumDataGetter edg2(world.Doc(), 1);
  CARDYX_TEST_CHECK(edg2.CreateEnum(config.mEnumID, config.mArithString));
  const LONG ticknum = kTicks - 1;
  // Thrown directly, so that the text names the call without its timing argument.
  if (!edg2.SetSources(TickPosition(0,ticknum), Timing(world.Doc(), 0)))
    ::ThrowTestFailure("edg2.SetSources(TickPosition(0,ticknum))", __FILE__, __LINE__);
  ComPtr<IEnumEventEx> theenum;
  CARDYX_REQUIRE_EVENTS(theenum, edg2, true);
  LONG pos = 0;
  theenum->GetPosition(&pos);
  // Held in a variable because its name is the reported text, [posok].
  const bool posok = pos == ticknum;
  Qor::Automation::ClassicOStringStream message;
  message << u"Incorrect position after SetSources (" << pos << u" instead of " << ticknum
          << u" in record with " << kTicks << u" ticks).";
  CARDYX_TEST_CHECK(posok, message.GetString());
  edg2.ReleaseSources();
}

// The template bodies are in this source file, so a record type without a line here fails at link
// time when another file uses these routines.
#define CARDYX_STDTESTS_INSTANCES(TRecord, THelper)                                \
  template void BounceTest<TRecord, THelper>(const EnumTestConfig&, bool);         \
  template void OnlineOfflineComparison<TRecord, THelper>(const EnumTestConfig&); \
  template void TestFind<TRecord, THelper>(const EnumTestConfig&);                \
  template void TestSetSources<TRecord, THelper>(const EnumTestConfig&);
CARDYX_STDTESTS_INSTANCES(QorEventBase, QorEventBasehelper)
CARDYX_STDTESTS_INSTANCES(Cardyx::CardyxEdpEvent, GenericHelper<Cardyx::CardyxEdpEvent>)
CARDYX_STDTESTS_INSTANCES(Cardyx::CardyxEvent, GenericHelper<Cardyx::CardyxEvent>)
CARDYX_STDTESTS_INSTANCES(Cardyx::PVAEvent, GenericHelper<Cardyx::PVAEvent>)
#undef CARDYX_STDTESTS_INSTANCES

}  // namespace stdtests
// clang-format on
