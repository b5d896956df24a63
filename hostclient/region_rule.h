// region_rule.h — the one rule of a region of a recording (the host's selection that `--select`
// and the workflow's selection line make, and the analysis region's start and end settings the
// module keeps): each end in a record the recording has, at a sample within that record (its
// length is the position just past its last sample), and the end not before the start.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Why the region from {startRecord, startTick} to {endRecord, endTick} (records counted from 0,
// ticks within them) is no region of a recording of `records` records whose record r holds
// `length(r)` samples, in words that follow the caller's own prefix; empty when it is one.
// `recordBase` is how the caller counts records in its words (1 for `--select`, which takes them
// from 1; 0 for a setting's record:sample). `emptyAllowed`: a region that ends where it starts
// passes (a setting not given yet); otherwise it is refused.
inline std::string RegionRefusal(std::int64_t startRecord, std::int64_t startTick,
                                 std::int64_t endRecord, std::int64_t endTick,
                                 std::int64_t records,
                                 const std::function<std::int64_t(std::int64_t)>& length,
                                 int recordBase, bool emptyAllowed) {
  const auto plural = [](std::int64_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  const std::int64_t ends[2][2] = {{startRecord, startTick}, {endRecord, endTick}};
  for (const auto& end : ends) {
    if (end[0] < 0 || end[0] >= records)
      return "record " + std::to_string(end[0] + recordBase) +
             " does not exist: the recording has " + plural(records, "record");
    const std::int64_t samples = length(end[0]);
    if (end[1] < 0)
      return "sample " + std::to_string(end[1]) + " is before the start of record " +
             std::to_string(end[0] + recordBase) + " (sample 0)";
    if (end[1] > samples)
      return "sample " + std::to_string(end[1]) + " is past the end of record " +
             std::to_string(end[0] + recordBase) + " (sample " + std::to_string(samples) + ")";
  }
  if (endRecord == startRecord && endTick == startTick) {
    if (emptyAllowed) return {};
    return "the selection ends where it starts";
  }
  if (endRecord < startRecord || (endRecord == startRecord && endTick < startTick))
    return "the selection ends before it starts";
  return {};
}
