// teststandardroutines.h — the standard checks of a calculation's event enumerator, run as the
// cases of the module's calculation tests (selftest/calculations/).
//
// Conformance routines: TestNextOffline and TestNextOnline drive IEnumEventEx::Next over a
// finished record and over a record being written 100 ticks at a time, and check after every
// call what Next may answer (S_OK or S_FALSE, S_FALSE only with kRecordEndOffset), how the next
// unexamined tick moves and how the end of a record is signalled.
// Standard tests: BounceTest (jumps must find the known events), OnlineOfflineComparison (events
// read while the record fills equal those of the finished record), TestFind (Find finds the
// neighbouring events both ways) and TestSetSources (SetSources leaves the enumerator where it
// was put), for each record type the calculations yield.
//
// Each routine builds its own test document (CreateTestDocument), fills it from the
// configuration's formulas (FormulaDataAdder), installs its calculated channels
// (InstallVirtualChannels) and reads the formula under test through EventEnumDataGetter. The
// first check that does not hold throws UnitTestException with "teststandardroutines.cpp, Line N
// [expression], [message]"; a routine that returns has passed. Everything a routine builds is
// released when it returns or throws. Random choices use Ran1Uniform seeded with -|t|, t the
// system time in whole seconds (the platform's clock in the module, so runs repeat unless the
// clock moves). One thread: the one that runs the test.
#pragma once
#include <cstdint>

#include "hostclient/calc_interfaces.h"
#include "hostclient/record_writer_interfaces.h"
#include "platform/com/com_object.h"
#include "selftest/unit_test_base.h"

namespace Cardyx {
struct CardyxEdpEvent;
struct CardyxEvent;
struct PVAEvent;
}  // namespace Cardyx

namespace stdtests {

// The event base at the start of a record of type T (every event record begins with one).
template <class T>
struct GenericHelper {
  static const QorEventBase& Base(const T& record) {
    return *reinterpret_cast<const QorEventBase*>(&record);
  }
};
struct QorEventBasehelper {
  static const QorEventBase& Base(const QorEventBase& event) { return event; }
};

// The time t the random choices are seeded from (-|t|): the low 32 bits of the system time in
// whole seconds, as a signed number.
std::int32_t SeedTime();

// Next over one finished record of mNumSamplesToTest ticks, from a third of it to 10 ticks before
// its end in blocks of 5 events, then to its end. `eventSize` is the record size in bytes.
void TestNextOffline(const EnumTestConfig& config, std::int32_t eventSize);
// Next in blocks of 50 events while the record is written 100 ticks at a time.
void TestNextOnline(const EnumTestConfig& config, std::int32_t eventSize);

// 50 jumps just before known events of mNumRecords records; the first event after each jump must
// be the known one. `secondVariant` keeps one enumerator and only gives it new sources.
template <class TRecord, class THelper>
void BounceTest(const EnumTestConfig& config, bool secondVariant);
// Events read while the record is written 10 ticks at a time equal, one for one, those of the
// finished record.
template <class TRecord, class THelper>
void OnlineOfflineComparison(const EnumTestConfig& config);
// 100 Find probes between known events, forwards and backwards, then backwards from the last tick.
template <class TRecord, class THelper>
void TestFind(const EnumTestConfig& config);
// SetSources on the last tick of a record of 17000 ticks leaves the enumerator on that tick.
template <class TRecord, class THelper>
void TestSetSources(const EnumTestConfig& config);

// The record types of the module's calculations (instantiated in teststandardroutines.cpp).
#define CARDYX_STDTESTS_EXTERN(TRecord, THelper)                                         \
  extern template void BounceTest<TRecord, THelper>(const EnumTestConfig&, bool);        \
  extern template void OnlineOfflineComparison<TRecord, THelper>(const EnumTestConfig&); \
  extern template void TestFind<TRecord, THelper>(const EnumTestConfig&);                \
  extern template void TestSetSources<TRecord, THelper>(const EnumTestConfig&);
CARDYX_STDTESTS_EXTERN(QorEventBase, QorEventBasehelper)
CARDYX_STDTESTS_EXTERN(Cardyx::CardyxEdpEvent, GenericHelper<Cardyx::CardyxEdpEvent>)
CARDYX_STDTESTS_EXTERN(Cardyx::CardyxEvent, GenericHelper<Cardyx::CardyxEvent>)
CARDYX_STDTESTS_EXTERN(Cardyx::PVAEvent, GenericHelper<Cardyx::PVAEvent>)
#undef CARDYX_STDTESTS_EXTERN

}  // namespace stdtests

// A new, empty data document from the host's document factory (cached on first use), or null
// without a host.
ComPtr<ITrellRecordData> CreateTestDocument();

// Installs mVirtualChannelExpressions as calculated channels of `document`, in order (the first
// is vch1). A channel the document refuses fails the check "hr==S_OK".
void InstallVirtualChannels(const EnumTestConfig& config, ITrellRecordData* document);

// The tick of (record, tick) after a round trip through the document's absolute tick count, cut to
// its low 32 bits (the routines use it only for a document still being filled).
std::int32_t MapTickThroughDocument(std::int32_t record, std::int32_t tick,
                                    ITrellRecordData* document);

// The packed position of a tick in a record.
constexpr TickPositionValue TickPosition(std::int32_t record, std::int32_t tick) {
  return (static_cast<TickPositionValue>(static_cast<std::uint32_t>(record)) << 32) |
         static_cast<std::uint32_t>(tick);
}
