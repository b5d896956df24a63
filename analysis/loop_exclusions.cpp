// loop_exclusions.cpp — setting and listing excluded loops.
#include "analysis/loop_exclusions.h"

#include "analysis/vchan_data.h"

namespace Cardyx {

// Maps loop indices to event indices, so that a user's exclusions can be written to the
// connection's statistics and collected from them again.
bool SetLoopState(VChanData& loops, std::int32_t loopIndex, std::int32_t state) {
  if (loopIndex < 0 || loopIndex >= loops.LoopCount()) return false;
  CardyxEvent loop;
  // An unreadable loop counts as 3, which differs from statuses 0 to 2, so setting one of those
  // still goes through.
  const std::int32_t current = loops.GetLoop(loopIndex, loop) ? loop.status : 3;
  if (current == state) return false;
  loops.SetEventState(loops.LoopIndexToEventIndex(loopIndex), state);
  return true;
}

void GetExcludedLoops(const VChanData& loops, std::set<std::int32_t>& excluded) {
  excluded.clear();
  const std::int32_t n = loops.LoopCount();
  for (std::int32_t i = 0; i < n; ++i)
    if (loops.GetLoopState(loops.LoopIndexToEventIndex(i)) == kLoopStateExcluded)
      excluded.insert(i);
}

}  // namespace Cardyx
