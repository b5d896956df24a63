// loop_exclusions.h — the user's exclusions of loops, kept in a connection's statistics.
//
// Loops are numbered by loop index (the connection's loops whose status is not 2). A loop's state
// is kLoopStateNone or kLoopStateExcluded (event_stats.h); the statistics hold it by event index.
#pragma once
#include <cstdint>
#include <set>

namespace Cardyx {

class VChanData;

// Sets the state of loop `loopIndex`. True when it changed; false (nothing changes) for an index
// out of range or a state the loop already has.
bool SetLoopState(VChanData& loops, std::int32_t loopIndex, std::int32_t state);

// The loop indices whose state is kLoopStateExcluded, in `excluded` (emptied first).
void GetExcludedLoops(const VChanData& loops, std::set<std::int32_t>& excluded);

}  // namespace Cardyx
