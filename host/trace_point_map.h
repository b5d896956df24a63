// trace_point_map.h — what the record service of a data document builds for the trace drawers:
// the per-channel-and-record min/max summaries of the samples, the per-pixel point maps drawn from
// them, and the event iterators over the document's event sources.
//
// Point maps (host/README.md says the same): the map of a record at a ratio of R samples per
// pixel gives pixel column p (a pixel offset in the record) the samples [floor(p R), floor((p+1) R)).
// With R >= 1 each column is one vertical segment from the lowest to the highest value among its
// samples and the sample just before them (so successive columns join), as the two points
// (p, top) and (p, bottom + 1) of pixel rows. With R < 1 the column where a sample starts gives
// the segment from that sample to the next (the last sample gives a one-pixel segment); the first
// column asked for also gives the segment of the sample that covers it. A pixel row is
// floor((value + offset) × scale + 0.5) of the map's transform. Columns whose samples are all NaN
// give no points. Shift by d moves the start; it is refused when the new start lies before the
// record or beyond its last column. Points' x are columns counted from the map's start.
//
// Summaries: blocks of 64 samples, then blocks of 16 blocks of the level below, each keeping its
// lowest and highest value (NaN left out); a range query reads the samples at its two ends and
// whole blocks in between, so a column costs O(log n). Built on first use and kept per channel
// and record while the record's data version is unchanged; a record being sampled is extended as
// samples arrive.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "hostclient/trace_draw_interfaces.h"

namespace Kiv {

class HostDataDocument;

// The min/max summary of one sample sequence.
class MinMaxSummary {
 public:
  static constexpr std::int64_t kLeaf = 64;
  static constexpr std::int64_t kFan = 16;
  // Adds the complete blocks of samples[0, n) not yet summarised.
  void Extend(const float* samples, std::int64_t n);
  void Clear() { levels_.clear(); }
  // Lowest and highest value of samples[first, end), NaN left out; false when there is none.
  bool Range(const float* samples, std::int64_t first, std::int64_t end, float* low,
             float* high) const;
  // Bytes the summary holds.
  std::size_t Bytes() const;

 private:
  struct Pair {
    float low, high;
  };
  void Blocks(int level, std::int64_t first, std::int64_t end, float* low, float* high) const;
  std::vector<std::vector<Pair>> levels_;
};

// The summaries of a document, per channel and record.
class SampleSummaries {
 public:
  // The summary of (channel, record), brought up to the record's current data.
  const MinMaxSummary& Get(const HostDataDocument& document, int channel, int record);
  std::size_t Bytes() const;

 private:
  struct Entry {
    std::uint64_t version = ~0ull;
    std::int64_t covered = 0;
    MinMaxSummary summary;
  };
  std::map<std::pair<int, int>, Entry> entries_;
};

// A point map of `channel` in `record` (one reference; the document held).
IHostPointMap* CreatePointMap(HostDataDocument* document, int channel, int record,
                              std::int64_t numerator, std::int64_t denominator, std::int64_t start,
                              std::int64_t maxPosition, const GraphScaleTransform& transform);

// An event iterator over the events of calculation type `typeId` (tag `typeTag`) in `record`
// (one reference), from sample `start`; its colour id is the document's for the type.
HRESULT CreateEventIterator(HostDataDocument* document, LONG typeId, DWORD typeTag, int record,
                            std::int64_t start, IHostEventIterator** iterator);

}  // namespace Kiv
