// test_support.h — small routines the standard enumerator tests and the event-enumerator data
// getter share: comparing events, writing an event as text, the end-of-record read, scanning a
// formula text for its channel references, and a reproducible uniform random generator.
//
// None of them keeps state of its own: buffers and random states belong to the calling test.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qor_string.h"
#include "hostclient/calc_interfaces.h"

namespace EventHelper {

// Same position (|difference| < 0.001 tick), same kind (both finite or both not) and, for a finite
// first value, a relative difference below 1e-5 unless both values are below 1e-12 in magnitude.
// Only the event bases are compared.
bool same(const QorEventBase& a, const QorEventBase& b);

// "[<position>, <value>]" with default formatting: tick 5, fraction 0.25, value 2 give
// "[5.25, 2]".
std::u16string ToText(const QorEventBase& event);

}  // namespace EventHelper

// One channel reference of a formula text: the 0-based channel and whether it was written with a
// leading "r" (raw values) or "v" (a calculated channel).
struct ChannelRef {
  std::int32_t channel = 0;
  bool r = false;
  bool v = false;
  friend bool operator==(const ChannelRef&, const ChannelRef&) = default;
};

// The references "chN", "rchN", "vchN" and "channelN" (N counted from 1) of a lower-cased formula
// text, in order of first mention, each once.
void ScanChannelRefs(const Qor::String& text, std::vector<ChannelRef>& refs);

// The minimal standard generator (16807 mod 2^31 - 1) with a shuffle table of 32 words: a float in
// (0, 0.99999988]. A seed not above 0 or a last word of 0 asks for initialisation from the seed's
// negation (at least 1). All three parts of the state are updated in place.
inline constexpr int kRan1TableSize = 32;
float Ran1Uniform(std::int32_t& seed, std::int32_t& lastWord, std::int32_t (&table)[kRan1TableSize]);

namespace stdtests {

// The last read of a record that is still being written, made when the host reports its end: Next
// to the end of the record into the caller's buffer; the count, the next unexamined tick and the
// result are left in the caller's variables.
template <class TEvent>
struct tEndOfRecordCallback {
  TEvent* buffer = nullptr;
  LONG* count = nullptr;
  LONG* nextTick = nullptr;
  HRESULT* result = nullptr;
  std::int32_t bufferBytes = 0;
  IEnumEventEx* events = nullptr;

  void operator()() const {
    *result = events->Next(bufferBytes, kRecordEndOffset, buffer, count, nextTick);
  }
};

}  // namespace stdtests
