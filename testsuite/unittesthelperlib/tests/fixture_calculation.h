// A calculation of the tests' own, registered with the stand-in host's class registry, whose
// enumerator keeps the host's enumerator rules, or breaks one of them on purpose, so that the
// standard routines can be shown to pass a correct enumerator and to catch each fault.
//
// The formula "StdFixture(ch1, fault, arg)" gives 16-byte events at every multiple of `period`
// (1000 ticks) after tick 0 that lies in the data of ch1 written so far (the source is read to
// learn how far the record goes and whether it is still being written). `fault` picks the rule
// that is broken (Fault below), `arg` a number some faults use. What the routines asked is logged
// in FixtureLog().
#pragma once
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace Fixture {

enum Fault : int {
  kNone = 0,
  kOkAtEnd = 1,           // S_OK instead of S_FALSE with kRecordEndOffset
  kRepeatRecordEnd = 2,   // arg answers S_OK with the record's length before kRecordEndOffset
  kBeyondEndTick = 3,     // a next unexamined tick one beyond the end tick asked for
  kFalseWithoutEnd = 4,   // online: S_FALSE with the ticks written so far
  kBeyondWritten = 5,     // online: S_OK with a tick 500 beyond the ticks written
  kSkipAfterJump = 6,     // the first event after a jump (a position above 0) is left out
  kExtraOnline = 7,       // online: one more event, half a period in
  kWrongForwardFind = 8,  // forward Find lands one event too far (unless it found the last)
  kPositionOneShort = 9,  // SetPosition on tick arg lands one tick before it
  kNoEvents = 10,         // never an event
};

inline constexpr int kPeriod = 1000;

struct Log {
  std::vector<LONG> positions;  // every SetPosition
  std::vector<LONG> endTicks;   // every Next's end tick
};
Log& FixtureLog();

// The class object (a static; registering it again is harmless).
ICalcEnumClass2* FixtureClass();

}  // namespace Fixture
