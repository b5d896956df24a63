// eeh3_params.h — parameters and state bases of the event-detector engine's algorithms.
//
// ParamsBase holds the analysis limits (start/end record and tick), the integer read from the
// settings text, what SetSources gave (source count, sample interval in seconds, record index),
// the creation context and the algorithm's source readers. StateBase holds what every algorithm
// state shares: the saved reader positions, the step limit, the finished flag, the waiting source
// and the online flag. An algorithm derives its own parameters and state classes from these.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "analysis/eeh_source.h"

namespace EEH3 {

class ParamsBase {
 public:
  ParamsBase() = default;
  // A copy takes every member but the readers, which start empty.
  ParamsBase(const ParamsBase& other)
      : startTick(other.startTick),
        startRecord(other.startRecord),
        endTick(other.endTick),
        endRecord(other.endRecord),
        integer(other.integer),
        sourceCount(other.sourceCount),
        sampleInterval(other.sampleInterval),
        recordIndex(other.recordIndex),
        context(other.context) {}
  ParamsBase& operator=(const ParamsBase&) = delete;
  virtual ~ParamsBase() = default;

  // The algorithm's own items of the settings text (classic locale), after the leading word and
  // integer that the engine reads.
  virtual void ReadText(std::istream& in) = 0;
  // The algorithm's items, written with the stream's default formatting and no separators.
  virtual void WriteText(std::ostream& out) const = 0;
  // Appends the algorithm's readers for the sources (count pointers, in parameter order).
  virtual void BindSources(std::int32_t count, IUnknown* const* sources,
                           IUnknown* const* timeInfoHolder) = 0;

  // Reads the four limits in the order start record, start tick, end record, end tick. Each is
  // read as a double (a missing third or fourth counts as 2147483647), rounded half away from
  // zero and clamped to int32; negative starts become 0, negative ends 2147483647.
  void ReadLimits(std::istream& in);
  // Writes the four limits as doubles, start record, start tick, end record, end tick.
  void WriteLimits(std::ostream& out) const;

  // Low and high end of the ticks of the current record that lie inside the limits.
  std::int32_t RangeLow() const;
  std::int32_t RangeHigh() const;

  std::int32_t startTick = -1;
  std::int32_t startRecord = -1;
  std::int32_t endTick = -1;
  std::int32_t endRecord = -1;
  std::int32_t integer = 0;
  std::int32_t sourceCount = 0;
  double sampleInterval = 0.0;
  std::int32_t recordIndex = 0;
  void* context = nullptr;
  // Held in place up to four (no algorithm has more sources): an enumerator is opened for
  // every record, and a block of its own for these would cost a short record more than its
  // samples.
  boost::container::small_vector<std::unique_ptr<eeh_SourceEnum>, 4> readers;
};

struct SavedSource {
  std::int32_t position;
  std::int32_t horizon;
};

class StateBase {
 public:
  StateBase() = default;
  StateBase(const StateBase&) = default;
  StateBase& operator=(const StateBase&) = default;
  virtual ~StateBase() = default;

  // The first tick the algorithm has not finished with (kRecordEndOffset when it is done).
  virtual std::int32_t NextTick() const = 0;
  virtual void MarkFinished() { finished = true; }

  boost::container::small_vector<SavedSource, 4> saved;  // one per reader, held in place
  std::int32_t stepLimit = -1;
  bool finished = false;
  std::int32_t waitingSource = -1;
  bool online = false;
};

}  // namespace EEH3
